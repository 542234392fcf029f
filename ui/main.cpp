// Program entry. Until the main window exists the program shows a placeholder window.

#include "elements/Log.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // QApplication adopts the user's locale; numbers in files are always in the C locale.
    std::setlocale(LC_NUMERIC, "C");

    QMainWindow window;
    window.setWindowTitle("Kova");
    auto* label = new QLabel("Kova: the main window is not built yet.", &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(800, 600);
    window.show();
    printStatus("Kova started");
    return app.exec();
}
