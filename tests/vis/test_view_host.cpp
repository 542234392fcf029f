/*
 * Checks that viewHost() answers no or empty while no host is installed, that a RecordingViewHost
 * answers and records calls while it lives, and that the default answers return once it is
 * destroyed.
 */
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

TEST(ViewHost, DefaultAnswersNoAndAnInstalledHostIsAskedUntilItGoes)
{
    EXPECT_FALSE(viewHost().OpenERFile("a.er", nullptr));
    EXPECT_FALSE(viewHost().dualVisVisible());
    EXPECT_FALSE(viewHost().OpenColorSchemeFile("a.PolyColors"));
    EXPECT_TRUE(viewHost().debugPoints().empty());
    EXPECT_TRUE(viewHost().gradientDirections().empty());
    {
        kova::test::RecordingViewHost host;
        host.dualVisible = true;
        host.directions = {{1.0, 2.0}};
        EXPECT_TRUE(viewHost().OpenERFile("b.er", nullptr));
        EXPECT_TRUE(viewHost().dualVisVisible());
        EXPECT_EQ(viewHost().gradientDirections().size(), 1u);
        viewHost().ERDataChanged(true);
        EXPECT_EQ(host.openedFiles, std::vector<std::string>{"b.er"});
        EXPECT_EQ(host.dataChanges, 1);
    }
    // The host has gone out of scope, so the default's false answer is back.
    EXPECT_FALSE(viewHost().dualVisVisible());
}
