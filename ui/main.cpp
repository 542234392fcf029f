// Program entry: one main window, the event loop, and the window gone before the application.

#include "ui/MainWindow.h"

#include <QApplication>
#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // QApplication adopts the user's locale; numbers in files are always in the C locale.
    std::setlocale(LC_NUMERIC, "C");

    MainWindow window;
    window.show();
    return app.exec();
}
