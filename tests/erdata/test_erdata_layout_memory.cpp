// The force-directed layouts with each of their allocations failing in turn: refused whole or
// finished, never half moved.

#include "DataFixtures.h"
#include "DataInvariants.h"
#include "FailingAllocation.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "erdata/TaskTeam.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::log;
using kova::test::makeData;
using kova::test::occurrences;

namespace {

std::string printed()
{
    std::string text;
    for (const auto& line : log().lines)
        text += line.text + "\n";
    return text;
}

} // namespace

namespace {

// Everything a layout changes of a set: every position, and of every relationship its member
// order, centre, observer, loop rotation and shape.
std::vector<double> geometryOf(const ERData& data)
{
    std::vector<double> out;
    for (const Entity* e : data.entityList)
        out.insert(out.end(), {e->x, e->y, e->z});
    for (const Relationship* r : data.relationshipList) {
        for (const Entity* e : r->entities)
            out.push_back(e->getIndex());
        out.insert(out.end(), {r->center.x, r->center.y, r->observer.x, r->observer.y, double(r->monogonRotation)});
        for (const Scaffold& s : r->scaffolds) {
            out.insert(out.end(), {double(s.flag), s.controlPoint.x, s.controlPoint.y});
            for (const Point3& p : s.points)
                out.insert(out.end(), {p.x, p.y});
        }
    }
    return out;
}

// A host whose frames take memory, as the window's do: each keeps the positions it shows.
class FramesTakingMemory : public kova::test::RecordingHost
{
public:
    explicit FramesTakingMemory(const ERData& data) : data(data) {}
    void refreshVisWidgets() override
    {
        RecordingHost::refreshVisWidgets();
        std::vector<double> frame;
        for (const Entity* e : data.entityList)
            frame.insert(frame.end(), {e->x, e->y});
        shown = std::move(frame);
    }

    const ERData& data;
    std::vector<double> shown;
};

// n entities on a jittered lattice: triangles along it every `spacing` entities, a digon and a
// loop on each tenth.
std::unique_ptr<ERData> latticeOf(int n, int spacing)
{
    std::vector<Point3> points;
    for (int i = 0; i < n; ++i)
        points.push_back({double(i % 16) + 0.013 * (i % 7), double(i / 16) + 0.011 * (i % 5), 0});
    std::vector<std::vector<int>> lists;
    for (int i = 0; i + 2 < n; i += spacing)
        lists.push_back({i, i + 1, i + 2});
    for (int i = 0; i + 9 < n; i += 10) {
        lists.push_back({i, i + 9});
        lists.push_back({i + 3});
    }
    auto data = makeData(points, lists);
    data->refreshRelationships();
    data->updateMonogonAngles({});
    // Steps short enough that no two entities come near each other.
    data->fdStep = 0.02;
    return data;
}

} // namespace

// The force-directed layouts running out of memory at each of their allocations in turn (in
// their start, their iterations, their frames and their closing refresh), with the task team's
// helpers counted on a set large enough to start them: the layout is refused whole, every
// position, centre and shape as before, in one line; or it finishes at its result.
TEST(OutOfMemory, AForceDirectedLayoutIsRefusedWhole)
{
    using kova::test::Counted;
    const std::string refusal = "[ERROR!]cannot make the force-directed layout: not enough memory";
    struct Case
    {
        const char* name;
        int entities;
        // Entities from one triangle to the next.
        int spacing;
        bool linear;
        int iterations;
        // The entity that stays where it is; -1 for none.
        int fixed;
        unsigned threads;
        Counted counted;
    };
    const Case cases[] = {
        {"spring-electrical, one entity fixed", 40, 2, false, 6, 5, 1, Counted::TestThread},
        {"linear", 40, 2, true, 4, -1, 1, Counted::TestThread},
        // Enough entities to start helpers (256), few relationships to keep it short.
        {"spring-electrical on three threads", 260, 20, false, 1, -1, 3, Counted::TestThreadAndTeams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLayoutThreadCount(c.threads);
        std::unique_ptr<ERData> data;
        // The lists the layout is handed, made before it as the command makes them.
        std::vector<Entity*> entities, fixed;
        const auto make = [&] {
            data = latticeOf(c.entities, c.spacing);
            entities = data->entityList;
            fixed.clear();
            if (c.fixed >= 0)
                fixed.push_back(data->entityList[static_cast<size_t>(c.fixed)]);
        };
        bool laidOut = false;
        const auto layout = [&] {
            FramesTakingMemory host(*data);
            kova::test::HostScope scope(&host);
            // Animated: every iteration refreshes the shapes and shows a frame.
            laidOut = c.linear ? data->forceDirectedLayoutLinear(std::move(entities), c.iterations, true)
                               : data->forceDirectedLayout(std::move(entities), c.iterations, true, std::move(fixed));
        };
        make();
        const std::vector<double> before = geometryOf(*data);
        const double step = data->fdStep;
        layout();
        ASSERT_TRUE(laidOut);
        const std::vector<double> result = geometryOf(*data);
        ASSERT_NE(result, before);

        long refused = 0;
        const long failures = kova::test::failEachAllocation(
            [&] {
                make();
                log().clear();
            },
            layout,
            [&] {
                const std::string text = printed();
                const std::vector<double> now = geometryOf(*data);
                if (now == before) {
                    ++refused;
                    EXPECT_FALSE(laidOut);
                    EXPECT_EQ(occurrences(text, refusal), 1u) << text;
                    EXPECT_EQ(data->fdStep, step);
                } else {
                    // Memory ran out past the layout's end, in its report.
                    EXPECT_TRUE(laidOut);
                    EXPECT_TRUE(now == result) << "the layout is neither as before nor at its result";
                    EXPECT_EQ(occurrences(text, refusal), 0u) << text;
                }
                EXPECT_EQ(kova::test::staleShapes(*data), "") << (now == before ? "refused" : "finished");
            },
            c.counted);
        EXPECT_GT(failures, 0);
        EXPECT_GT(refused, 0);
    }
    setLayoutThreadCount(0);
}
