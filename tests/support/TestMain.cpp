// Test main for tests that need no window system.

#include <clocale>
#include <gtest/gtest.h>

namespace kova::test {
void setUpTestProcess();
void tearDownTestProcess();
} // namespace kova::test

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    kova::test::setUpTestProcess();
    int result = RUN_ALL_TESTS();
    kova::test::tearDownTestProcess();
    return result;
}
