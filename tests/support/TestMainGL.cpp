// Test main for tests that render with GL or make widgets: one QApplication for the process,
// made as the program makes its own (shared GL contexts: the unit shapes and the font are
// shared by every view).

#include "GLTestSupport.h"

#include "vis/Application.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace kova::test {
void setUpTestProcess();
void tearDownTestProcess();
} // namespace kova::test

namespace {

// The virtual display the tests share resets whenever its last client leaves, and a reset drops
// every connection not yet set up: a test process starting just as the others end (which a
// loaded machine makes likely) could not connect. A connection held for the process's life
// keeps the display from resetting under the process's own later connections; only this first
// one can meet a reset, and it is then made again.
class DisplayHold
{
public:
    DisplayHold()
    {
        if (!std::getenv("DISPLAY"))
            return;
        for (int attempt = 0; attempt < 5 && !connection; ++attempt) {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(c))
                xcb_disconnect(c);
            else
                connection = c;
        }
    }
    ~DisplayHold()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;

private:
    xcb_connection_t* connection = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Without a display Qt would abort; the GL tests then fail and say why.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const DisplayHold display;
    int result = 1;
    {
        const std::unique_ptr<QApplication> app = createApplication(argc, argv);
        kova::test::setUpTestProcess();
        result = RUN_ALL_TESTS();
        kova::test::GLTestContext::shutdown();
        kova::test::tearDownTestProcess();
    }
    return result;
}
