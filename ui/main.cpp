// Program entry: one main window, the event loop, and the window gone before the application.

#include "ui/MainWindow.h"
#include "vis/Application.h"

int main(int argc, char* argv[])
{
    const std::unique_ptr<QApplication> app = createApplication(argc, argv);
    MainWindow window;
    window.show();
    return app->exec();
}
