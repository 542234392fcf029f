#include "vis/Application.h"

#include "elements/Log.h"
#include "elements/MemoryReserve.h"

#include <clocale>
#include <new>

namespace {

// Memory that runs out in an event's work, where no command caught it itself, ends that work,
// not the program (an exception through the event loop would end it, and the user's data with
// it).
class KovaApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        bool handled = false;
        keepRoomBesideTheReserve();
        try {
            handled = QApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            printError("not enough memory to finish the last action");
            memoryRanOut();
        }
        // Once the memory that work ran out of is back, the next shortage finds a reserve again.
        if (!memoryReserveHeld())
            retakeMemoryReserve();
        return handled;
    }
};

} // namespace

std::unique_ptr<QApplication> createApplication(int& argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<KovaApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}
