#include "FailingAllocation.h"
#include "Fixtures.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/ThreadWorkspaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <new>
#include <thread>
#include <vector>

using kova::test::ElementSet;

namespace {

struct Probe
{
    std::vector<int> values;
};

} // namespace

// A thread's own workspaces are made on its first use and freed as it ends; releasing gives back
// those of every thread, a thread still running included, and the next use makes them afresh.
TEST(ThreadWorkspaces, AThreadsOwnGoAsItEndsAndEveryThreadsGoWhenReleased)
{
    releaseThreadWorkspaces();
    ASSERT_EQ(madeThreadWorkspaces(), 0u);
    threadWorkspace<Probe>().values.assign(10, 1);
    EXPECT_EQ(madeThreadWorkspaces(), 1u);
    std::thread([] {
        EXPECT_TRUE(threadWorkspace<Probe>().values.empty());
        threadWorkspace<Probe>().values.push_back(2);
        EXPECT_EQ(madeThreadWorkspaces(), 2u);
    }).join();
    EXPECT_EQ(madeThreadWorkspaces(), 1u);
    EXPECT_EQ(threadWorkspace<Probe>().values.size(), 10u);

    std::promise<void> grown, released;
    std::thread running([&] {
        threadWorkspace<Probe>().values.assign(3, 7);
        grown.set_value();
        released.get_future().wait();
        EXPECT_TRUE(threadWorkspace<Probe>().values.empty());
    });
    grown.get_future().wait();
    EXPECT_EQ(madeThreadWorkspaces(), 2u);
    releaseThreadWorkspaces();
    EXPECT_EQ(madeThreadWorkspaces(), 0u);
    released.set_value();
    running.join();
    EXPECT_TRUE(threadWorkspace<Probe>().values.empty());
    releaseThreadWorkspaces();
}

// Memory running out at each allocation in turn (through the C library's functions, its own
// registrations included) as a thread that never drew a shape draws bent shared sides, a lens
// and monogon loops: nothing but std::bad_alloc ends it, and the shapes the thread draws next are
// those of a fresh program, to the last bit.
TEST(ThreadWorkspaces, ShapesDrawnAfterMemoryRanOutOnAFreshThreadAreAFreshProgramsShapes)
{
    enum { A, B, Up, Down, C, D };
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {0.5, 0.6, 0}, {0.5, -0.7, 0}, {2, 1, 0}, {2.5, 1.5, 0}};
    std::vector<Relationship*> relationships{set.addRelationship({A, B, Up}), set.addRelationship({A, B, Down}),
                                             set.addRelationship({C, D}), set.addRelationship({C}),
                                             set.addRelationship({D})};
    auto drawn = [&] {
        for (Relationship* r : relationships)
            r->updateGeometry();
        std::vector<Point3> points;
        for (const Relationship* r : relationships)
            for (const Scaffold& s : r->scaffolds)
                points.insert(points.end(), s.points.begin(), s.points.end());
        return points;
    };
    auto same = [](const std::vector<Point3>& a, const std::vector<Point3>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Point3)) == 0;
    };
    const std::vector<Point3> fresh = drawn();
    ASSERT_GT(fresh.size(), 60u);
    long failures = 0;
    for (long n = 1; n < 2000; ++n) {
        bool failed = false;
        std::vector<Point3> next;
        std::thread([&] {
            {
                kova::test::FailingAllocation failing(n, kova::test::Counted::TestThread, kova::test::Outage::Once,
                                                      kova::test::Through::CLibrary);
                try {
                    drawn();
                } catch (const std::bad_alloc&) {
                }
                failed = failing.failed();
            }
            next = drawn();
        }).join();
        SCOPED_TRACE("allocation " + std::to_string(n));
        EXPECT_TRUE(same(next, fresh));
        if (!failed)
            break;
        ++failures;
    }
    EXPECT_GT(failures, 0);
}
