// The force-directed command running out of memory at each of its allocations in turn, with
// two vertices fixed so that it first sets the second beside the first: the layout is refused
// whole, that vertex back where it was too, or the command finishes.

#include "DataFixtures.h"
#include "DataInvariants.h"
#include "FailingAllocation.h"
#include "GLTestSupport.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui_dockcontrol.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::makeData;
using kova::test::occurrences;

namespace {

std::vector<double> positionsOf(const ERData& data)
{
    std::vector<double> out;
    for (const Entity* e : data.entityList)
        out.insert(out.end(), {e->x, e->y, e->z});
    return out;
}

} // namespace

TEST(OutOfMemory, TheForceDirectedCommandWithFixedVerticesIsRefusedWhole)
{
    MainWindow w;
    g_animateOptimization = true;
    g_autoFixedVertsForInitialLayouts = true;
    const std::string refusal = "[ERROR!]cannot make the force-directed layout: not enough memory";
    // Lines go to the test's log, not to the console, whose text would grow with every attempt.
    installLogSink(&kova::test::log());
    auto install = [&w] {
        auto data = makeData({{0, 0, 0}, {1.2, 1.1, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 1.8, 0}, {2, 0.3, 0}},
                             {{0, 1, 2, 3}, {3, 2, 4}, {4}, {1, 5}});
        data->refreshRelationships();
        w.set_ERdata(data.release(), w.primeVis, true);
        w.focusedVis = w.primeVis;
        // Vertex 3 is set beside vertex 0 before the layout starts.
        w.fix_verts(w.primeERdata, {0, 3});
        w.dockControl->ui->spinBox_FD_Iterations->setValue(2);
        w.dockControl->ui->doubleSpinBox_forceDirectedStep->setValue(0.05);
    };
    install();
    const std::vector<double> before = positionsOf(*w.primeERdata);
    w.on_pushButton_FDMaxent_FixVerts_clicked();
    const std::vector<double> result = positionsOf(*w.primeERdata);
    ASSERT_NE(result, before);

    long refused = 0;
    const long failures = kova::test::failEachAllocation(
        [&] {
            install();
            kova::test::log().clear();
        },
        [&] { w.on_pushButton_FDMaxent_FixVerts_clicked(); },
        [&] {
            std::string text;
            for (const auto& line : kova::test::log().lines)
                text += line.text + "\n";
            const std::vector<double> now = positionsOf(*w.primeERdata);
            if (now == before) {
                refused += occurrences(text, refusal) > 0 ? 1 : 0;
            } else {
                EXPECT_TRUE(now == result) << "the layout is neither as before nor at its result\n" << text;
                EXPECT_EQ(occurrences(text, refusal), 0u) << text;
            }
            EXPECT_LE(occurrences(text, refusal), 1u) << text;
            EXPECT_EQ(kova::test::staleShapes(*w.primeERdata), "");
        });
    installLogSink(g_consoleDock);
    g_animateOptimization = false;
    EXPECT_GT(failures, 0);
    EXPECT_GT(refused, 0);
}
