// Program entry: one main window, the event loop, and the window gone before the application.

#include "elements/Log.h"
#include "elements/MemoryReserve.h"
#include "ui/MainWindow.h"
#include "vis/Application.h"

#include <new>

int main(int argc, char* argv[])
{
    setUpProgramMemory();
    const std::unique_ptr<QApplication> app = createApplication(argc, argv);
    MainWindow window;
    window.show();
    for (;;) {
        try {
            return app->exec();
        } catch (const std::bad_alloc&) {
            // Memory ran out in Qt's own work between two events (the application object
            // catches it in the events themselves): the loop goes on with the next event.
            printError("not enough memory to finish the last action");
            memoryRanOut();
        }
    }
}
