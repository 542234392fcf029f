// The initial layout and transform commands of the main window and the test-data generator.

#include "TestSupport.h"

#include "DataFixtures.h"
#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "ui/LayoutCommands.h"
#include "ui/MainWindow.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QProgressBar>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using kova::test::makeData;
using kova::test::positionsOf;

namespace {

// Returns false when no console dock exists, so it can be called after the window is gone.
bool consoleHas(const std::string& fragment)
{
    return g_consoleDock && g_consoleDock->toPlainText().contains(QString::fromStdString(fragment));
}

// Six entities, a square, a triangle and a monogon; shapes built.
ERData* installData(MainWindow& w)
{
    // Entity 5 at (4,3) sits alone at the box corner, so each mirror below must move it. The box
    // is x 0..4 and y 0..3, with its centre at (2,1.5).
    auto data = makeData({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {1, 2.5, 0}, {4, 3, 0}},
                         {{0, 1, 2, 3}, {3, 2, 4}, {4, 5}, {5}});
    data->refreshRelationships();
    // The window takes ownership. The returned pointer stays valid only until the window's data is
    // replaced again.
    ERData* raw = data.release();
    w.replaceERdata(raw, w.primeVis);
    return raw;
}

// Only x and y are compared. z is ignored.
void expectSamePositions(const std::vector<Point3>& a, const std::vector<Point3>& b, double tolerance,
                         const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, tolerance) << what << " entity " << i;
        EXPECT_NEAR(a[i].y, b[i].y, tolerance) << what << " entity " << i;
    }
}

} // namespace

TEST(LayoutCommands, RandomLayoutPutsTwoFixedVerticesOnTheAxis)
{
    MainWindow w;
    ERData* data = installData(w);
    w.expectedLength = 3.0;
    // Fixed variables come in x,y pairs at 2i and 2i+1, so {8,9,2,3} names entity 4 and then
    // entity 1. With L = 3 they go to x = -1.5 and x = +1.5 on the x axis, the first named on the
    // negative side.
    data->fixedVariables = {8, 9, 2, 3};
    w.on_pushButton_RandomLayout_clicked();
    EXPECT_EQ(data->entityList[4]->getLoc().x, -1.5);
    EXPECT_EQ(data->entityList[4]->getLoc().y, 0.0);
    EXPECT_EQ(data->entityList[1]->getLoc().x, 1.5);
    EXPECT_EQ(data->entityList[1]->getLoc().y, 0.0);
    // The logged radius for L = 3 is 15, printed in %.3e form.
    EXPECT_TRUE(consoleHas("random layout created with radius:1.500e+01"));
}

TEST(LayoutCommands, ForceDirectedWithTwoFixedVerticesSetsKToL)
{
    MainWindow w;
    ERData* data = installData(w);
    w.expectedLength = 2.5;
    w.dockControl->ui->spinBox_FD_Iterations->setValue(20);
    // The fixed vertices are entity 0 (variables 0,1) and entity 5 (variables 10,11). Entity 0
    // stays put and entity 5 is placed at its x + 2.5, on the same y.
    data->fixedVariables = {0, 1, 10, 11};
    const Point3 a = data->entityList[0]->getLoc();
    w.on_pushButton_FDMaxent_FixVerts_clicked();
    const Point3 b = data->entityList[5]->getLoc();
    EXPECT_EQ(data->entityList[0]->getLoc().x, a.x);
    EXPECT_DOUBLE_EQ(b.x, a.x + 2.5);
    EXPECT_DOUBLE_EQ(b.y, a.y);
    // The force constant, its spin box and the log all take the expected length, 2.5.
    EXPECT_DOUBLE_EQ(data->fdK, 2.5);
    EXPECT_DOUBLE_EQ(w.dockControl->ui->doubleSpinBox_forceDirectedK->value(), 2.5);
    EXPECT_TRUE(consoleHas("L is changed to 2.500000"));
    EXPECT_EQ(data->fdIterations, 20.0);
}

TEST(LayoutCommands, AStopEndsAForceDirectedLayout)
{
    MainWindow w;
    ERData* data = installData(w);
    g_animateOptimization = true;
    // The maximum iteration count and a zero tolerance keep the run from ending by itself. Only
    // the stop button can end it quickly.
    w.dockControl->ui->spinBox_FD_Iterations->setValue(w.dockControl->ui->spinBox_FD_Iterations->maximum());
    w.dockControl->ui->doubleSpinBox_FD_tol->setValue(0.0);
    int passes = 0;
    bool busy = false;
    bool refused = false;
    // Runs at every event pass: the first presses stop; later ones would mean the run went on.
    QTimer ticker;
    // A zero-interval timer fires whenever events are processed. The test relies on the animated
    // run processing them, so the first tick falls inside the run.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++passes == 1) {
            busy = w.isRunning() && !w.progressBar->isHidden();
            w.scaleLayout();
            refused = consoleHas("Scale Layout is refused while an optimization is running");
            w.on_pushButton_StopOptimization_clicked();
        }
    });
    ticker.start(0);
    const std::vector<Point3> before = positionsOf(*data);
    w.on_pushButton_FDMaxent_FixVerts_clicked();
    ticker.stop();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(refused);
    // At most three passes means the run ended soon after the stop.
    EXPECT_LE(passes, 3);
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(w.progressBar->isHidden());
    EXPECT_EQ(positionsOf(*data).size(), before.size());
}

TEST(LayoutCommands, RotationByAFullTurnIsTheIdentityAndMonogonsTurnToo)
{
    MainWindow w;
    ERData* data = installData(w);
    Relationship* monogon = data->relationshipList[3];
    const std::vector<Point3> before = positionsOf(*data);

    w.dockControl->ui->doubleSpinBox_RotateEntitesAngle->setValue(360.0);
    w.rotateLayout();
    expectSamePositions(positionsOf(*data), before, 1e-9, "360");

    const double angle = monogon->getMonogonRotation();
    w.dockControl->ui->doubleSpinBox_RotateEntitesAngle->setValue(90.0);
    w.rotateLayout();
    // std::remainder folds the change into -π..π, so a wrap past 2π does not matter. fabs leaves
    // the direction of the turn unchecked.
    const double turned = std::remainder(monogon->getMonogonRotation() - angle, 2 * M_PI);
    EXPECT_NEAR(std::fabs(turned), M_PI / 2, 1e-5);
}

TEST(LayoutCommands, EachMirrorTwiceIsTheIdentity)
{
    MainWindow w;
    ERData* data = installData(w);
    const std::vector<Point3> before = positionsOf(*data);
    // Pointers to members let one loop run each mirror twice and report failures by name.
    const std::pair<const char*, void (MainWindow::*)()> mirrors[] = {
        {"horizontal", &MainWindow::hreflectLayout},
        {"vertical", &MainWindow::vreflectLayout},
        {"major diagonal", &MainWindow::d1reflectLayout},
        {"minor diagonal", &MainWindow::d2reflectLayout},
    };
    for (const auto& [name, mirror] : mirrors) {
        (w.*mirror)();
        const std::vector<Point3> once = positionsOf(*data);
        EXPECT_GT(std::fabs(once[5].x - before[5].x) + std::fabs(once[5].y - before[5].y), 1e-6) << name;
        (w.*mirror)();
        expectSamePositions(positionsOf(*data), before, 1e-9, name);
    }
    // The horizontal mirror: x about the box centre, y kept.
    w.hreflectLayout();
    // The box spans x 0..4 with centre 2, so entity 5 goes from x = 4 to 2·2 − 4 = 0 and keeps y =
    // 3.
    EXPECT_NEAR(data->entityList[5]->getLoc().x, 0.0, 1e-12);
    EXPECT_NEAR(data->entityList[5]->getLoc().y, 3.0, 1e-12);
}

TEST(LayoutCommands, ScaleByOneChangesNothingAndANegativeFactorActsAsItsSize)
{
    MainWindow w;
    ERData* data = installData(w);
    const std::vector<Point3> before = positionsOf(*data);
    w.dockControl->ui->doubleSpinBox_ScaleEntitiesScalar->setValue(1.0);
    w.scaleLayout();
    // Zero tolerance: a factor of 1 must leave every coordinate exactly as it was.
    expectSamePositions(positionsOf(*data), before, 0.0, "1");

    w.dockControl->ui->doubleSpinBox_ScaleEntitiesScalar->setValue(2.0);
    w.scaleLayout();
    const std::vector<Point3> doubled = positionsOf(*data);
    // Fresh data, so the -2 run starts from the same positions that 2 started from.
    data = installData(w);
    w.dockControl->ui->doubleSpinBox_ScaleEntitiesScalar->setValue(-2.0);
    // This confirms the spin box really holds -2 rather than clamping it, so the comparison tests
    // a negative factor.
    ASSERT_EQ(w.dockControl->ui->doubleSpinBox_ScaleEntitiesScalar->value(), -2.0);
    w.scaleLayout();
    expectSamePositions(positionsOf(*data), doubled, 1e-12, "-2");
}

TEST(LayoutCommands, TheGeneratorWantsASquareAndBuildsATree)
{
    MainWindow w;
    ERData* before = installData(w);
    // 15 is not a square number. The command only logs and leaves the installed data in place.
    w.generateTestData(15, {});
    EXPECT_TRUE(consoleHas("please make sure your vertex num is a squared int"));
    EXPECT_EQ(w.primeERdata, before);

    for (unsigned seed : {1u, 7u, 12345u}) {
        kovaSrand(seed);
        w.generateTestData(16, {});
        ERData* data = w.primeERdata;
        ASSERT_NE(data, nullptr);
        const int n = data->entityCount();
        EXPECT_GE(n, 17) << seed;
        EXPECT_LE(n, 27) << seed;
        // n entities with n − 1 binary relationships, each non-root entity with exactly one parent
        // and entity 0 with none, form a tree rooted at entity 0.
        EXPECT_EQ(data->relationshipCount(), n - 1) << seed;
        std::vector<int> parents(static_cast<size_t>(n), 0);
        for (Relationship* r : data->relationshipList) {
            ASSERT_EQ(r->getCardinality(), 2) << seed;
            // The second member is the child, made after its parent.
            EXPECT_LT(r->getEntity(0)->index, r->getEntity(1)->index) << seed;
            ++parents[static_cast<size_t>(r->getEntity(1)->index)];
        }
        EXPECT_EQ(parents[0], 0);
        for (int i = 1; i < n; ++i)
            EXPECT_EQ(parents[static_cast<size_t>(i)], 1) << seed << " entity " << i;
    }
    EXPECT_EQ(w.primeVis->erData, w.primeERdata);

    w.generateTestData(4, {{3, 2}});
    EXPECT_GE(w.primeERdata->relationshipCount(), w.primeERdata->entityCount() - 1);
}

TEST(LayoutCommands, TreeChildCountsStayInRange)
{
    // Draws are mapped to child counts 1 to 11. The count first steps from 1 to 2 between 3276 and
    // 3277, and the largest possible draw gives 11.
    const std::pair<int, int> cases[] = {{0, 1}, {3276, 1}, {3277, 2}, {32766, 10}, {KOVA_RAND_MAX, 11}};
    for (const auto& [draw, expected] : cases)
        EXPECT_EQ(treeChildCount(draw), expected) << draw;
}

TEST(LayoutCommands, RecenterWithoutAFocusedViewOnlySaysSo)
{
    MainWindow w;
    w.focusedVis = nullptr;
    w.recenterView();
    EXPECT_TRUE(consoleHas("No focused vis"));
    EXPECT_FALSE(consoleHas("The scene is recentered"));
}
