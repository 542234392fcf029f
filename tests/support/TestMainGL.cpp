// Test main for tests that render with GL or make widgets: one QApplication for the process,
// made as the program makes its own (shared GL contexts: the unit shapes and the font are
// shared by every view).

#include "GLTestSupport.h"

#include "vis/Application.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kova::test {
void setUpTestProcess();
void tearDownTestProcess();
} // namespace kova::test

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
