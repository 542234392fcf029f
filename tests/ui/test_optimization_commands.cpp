// The optimisation dispatcher and commands of the main window: the console frame of a run, the
// busy frame and stop during a run, the calls of the optimise command, fixing vertices, and
// the plain reports behind them.

#include "TestSupport.h"
#include "WindowSystem.h"

#include "DataFixtures.h"
#include "bench/support/GeneratedData.h"
#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/NumberParse.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/OrderTerms.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/OptimizationDrivers.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/PairSwap.h"
#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "ui/FrameGate.h"
#include "ui/MainWindow.h"
#include "ui/OptimizationReports.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>

using kova::test::makeData;

namespace {

QString console()
{
    return g_consoleDock ? g_consoleDock->toPlainText() : QString();
}

bool consoleHas(const std::string& fragment)
{
    return console().contains(QString::fromStdString(fragment));
}

// The "------Start X------" lines of the console, in order.
std::vector<std::string> startedMethods()
{
    std::vector<std::string> out;
    for (const QString& line : console().split('\n')) {
        if (line.startsWith("------Start ") && line.endsWith("------"))
            out.push_back(line.mid(12, line.size() - 18).toStdString());
    }
    return out;
}

// A set of these entities and relationships in the view, shapes built.
void installData(MainWindow& w, const std::vector<Point3>& entities, const std::vector<std::vector<int>>& relationships,
                 OGLWidget* view)
{
    auto data = makeData(entities, relationships);
    data->refreshRelationships();
    w.replaceERdata(data.release(), view);
}

// A square and a triangle sharing a side, with a monogon on the apex.
void installSmallData(MainWindow& w, OGLWidget* view)
{
    installData(w, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 1.8, 0}}, {{0, 1, 2, 3}, {3, 2, 4}, {4}}, view);
}

struct QuickRuns
{
    explicit QuickRuns(MainWindow& w, bool animate = false)
    {
        w.optimizeIterationMax = 15;
        g_animateOptimization = animate;
    }
};

} // namespace

TEST(OptimizationCommands, EveryMethodNameIsFramedOnTheConsole)
{
    MainWindow w;
    QuickRuns quick(w);
    installSmallData(w, w.primeVis);
    w.createDualERdata();
    for (const char* method :
         {"HLBFGS", "Reordering", "DualReordering", "DualHLBFGS", "MonogonHLBFGS", "MonogonHLBFGSDual", "Bogus"}) {
        g_consoleDock->clear();
        const int backups = w.primeERdata->backupLayoutCount();
        double seconds = -1.0, energy = 0.0;
        int iterations = -1, runs = -1;
        w.OptimizeLayout(w.primeERdata, seconds, energy, iterations, runs, method, w.dualERdata);
        const QStringList lines = console().split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << method;
        EXPECT_EQ(startedMethods(), std::vector<std::string>{method});
        EXPECT_EQ(lines.last().toStdString(), "--------END--------") << method;
        EXPECT_TRUE(consoleHas("Optimization costs:")) << method;
        EXPECT_TRUE(consoleHas("Evaluation Times:")) << method;
        EXPECT_TRUE(consoleHas("[Energy]")) << method;
        EXPECT_GE(seconds, 0.0) << method;
        EXPECT_EQ(w.primeERdata->backupLayoutCount(), std::min(backups + 2, 10)) << method;
        if (std::string(method) == "HLBFGS") {
            EXPECT_GE(iterations, 0);
            EXPECT_GE(runs, 1);
        }
        if (std::string(method) == "Bogus") {
            EXPECT_EQ(seconds, 0.0);
        }
        EXPECT_FALSE(w.isRunning()) << method;
        EXPECT_TRUE(w.progressBar->isHidden()) << method;
    }
}

TEST(OptimizationCommands, TheEvaluationCountIsThatRunsAlone)
{
    MainWindow w;
    QuickRuns quick(w);
    installSmallData(w, w.primeVis);
    w.evaluationCount = 100000;
    double seconds, energy;
    int iterations, runs;
    w.OptimizeLayout(w.primeERdata, seconds, energy, iterations, runs, "HLBFGS", nullptr);
    EXPECT_GT(w.evaluationCount, 0);
    EXPECT_LT(w.evaluationCount, 100000);
    EXPECT_TRUE(consoleHas("Evaluation Times: " + std::to_string(w.evaluationCount) + "."));
}

// A zero-time timer fires inside the run's first event pass, as a person's clicks would.
TEST(OptimizationCommands, DuringARunEditsAndRunsAreRefusedAndStopWorks)
{
    MainWindow w;
    QuickRuns quick(w, true);
    w.optimizeIterationMax = 100000;
    installSmallData(w, w.primeVis);
    ERData* data = w.primeERdata;
    const std::string file = kova::test::writeFile(kova::test::scratchRoot() + "/other.er",
                                                   "Kova Relationship Data 2D\nComma Delimiter\n1,0\n0,a,0,0\n");

    bool fired = false;
    bool busyShown = false, groupsOff = false, optimizeOn = false, stopOn = false;
    QTimer::singleShot(0, &w, [&] {
        fired = true;
        busyShown = !w.progressBar->isHidden() && w.progressBar->maximum() == 0;
        groupsOff = !w.dockControl->ui->groupBox_BFGS_Solvers->isEnabled();
        // The tool bar stays enabled; the command itself refuses.
        optimizeOn = w.ui->action_optimize_layout->isEnabled();
        stopOn = w.ui->actionstopOptimization->isEnabled();
        // What a person might press meanwhile: Delete, Open, Optimise again.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&w, &del);
        kova::test::prompt().answer(QString::fromStdString(file));
        w.on_actionOpen_Kova_Data_triggered();
        w.on_pushButton_HLBFGS_ArithOpt_clicked();
        w.on_action_optimize_layout_triggered();
        w.ui->actionstopOptimization->trigger();
    });
    w.on_pushButton_HLBFGS_ArithOpt_clicked();

    EXPECT_TRUE(fired);
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(groupsOff);
    EXPECT_TRUE(optimizeOn);
    EXPECT_TRUE(stopOn);
    EXPECT_TRUE(consoleHas("Delete is refused while an optimization is running"));
    EXPECT_TRUE(consoleHas("Open is refused while an optimization is running"));
    EXPECT_TRUE(consoleHas("L-BFGS Optimize is refused while an optimization is running"));
    EXPECT_TRUE(consoleHas("Optimize is refused while an optimization is running"));
    EXPECT_TRUE(consoleHas("Optimization is stopped"));
    EXPECT_EQ(w.primeERdata, data);
    EXPECT_EQ(w.primeERdata->entityCount(), 5);
    EXPECT_EQ(startedMethods(), std::vector<std::string>{"HLBFGS"});
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(w.progressBar->isHidden());
    EXPECT_TRUE(w.dockControl->ui->groupBox_BFGS_Solvers->isEnabled());
    EXPECT_TRUE(w.ui->action_optimize_layout->isEnabled());
}

namespace {

// The paints a view receives, each with the x of one entity as that paint showed it.
class PaintRecorder : public QObject
{
public:
    PaintRecorder(QWidget* view, const Entity* watched) : view(view), watched(watched)
    {
        view->installEventFilter(this);
    }
    ~PaintRecorder() override { view->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            shownX.push_back(watched->x);
        return false;
    }

    QWidget* view;
    const Entity* watched;
    std::vector<double> shownX;
};

} // namespace

// Pacing that lets only a run's first frame through shows what a run still draws: with
// animation a frame at its start and its last state at its end, not one per iteration; without
// animation its result. The last state is drawn before the command returns, as the run's frames
// are, not left to the next event pass.
TEST(OptimizationCommands, ARunsFramesArePacedAndItsLastStateIsDrawn)
{
    MainWindow w;
    w.show();
    QuickRuns quick(w);
    installSmallData(w, w.primeVis);
    QApplication::processEvents();
    for (bool animate : {true, false}) {
        SCOPED_TRACE(animate ? "animated" : "silent");
        g_animateOptimization = animate;
        w.primeERdata->entityList[2]->setLocXYZ(1.3, 1.2, 0.0);
        w.primeERdata->refreshRelationships();
        w.runFrames = FrameGate(1e12, 0.0);
        PaintRecorder paints(w.primeVis, w.primeERdata->entityList[2]);
        w.on_pushButton_HLBFGS_ArithOpt_clicked();
        ASSERT_GE(g_optIterationCount, 4);
        ASSERT_FALSE(paints.shownX.empty());
        EXPECT_LE(paints.shownX.size(), 2u);
        EXPECT_NE(paints.shownX.back(), 1.3);
        EXPECT_EQ(paints.shownX.back(), w.primeERdata->entityList[2]->x);
        // The window's repaints that waited during the run leave it repainting as before.
        paints.shownX.clear();
        w.primeVis->update();
        QApplication::processEvents();
        EXPECT_EQ(paints.shownX.size(), 1u);
    }
}

namespace {

// The widgets painted while the window runs.
class RunPaints : public QObject
{
public:
    explicit RunPaints(const MainWindow& w) : window(w) { qApp->installEventFilter(this); }
    ~RunPaints() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && window.isRunning() && object->isWidgetType())
            painted.push_back(static_cast<QWidget*>(object));
        return false;
    }
    bool within(const QWidget* root) const
    {
        return std::any_of(painted.begin(), painted.end(),
                           [root](const QWidget* p) { return p == root || root->isAncestorOf(p); });
    }

    const MainWindow& window;
    std::vector<QWidget*> painted;
};

} // namespace

// Only the views wait for their turn: with their frames held back all through an animated run,
// the busy bar, the console's new lines and the panel's greyed groups are still painted during
// it. The tool bar's Optimize fixes its entities first, which the run's frames show.
TEST(OptimizationCommands, TheRestOfTheWindowRepaintsWhileTheViewsWait)
{
    for (bool toolBar : {false, true}) {
        SCOPED_TRACE(toolBar ? "Optimize" : "L-BFGS Optimize");
        MainWindow w;
        w.show();
        w.ui->dockWidget_Console->show();
        QuickRuns quick(w, true);
        installSmallData(w, w.primeVis);
        QApplication::processEvents();
        g_optimizeWithFixedVerts = true;
        w.runFrames = FrameGate(1e12, 0.0);
        RunPaints paints(w);
        if (toolBar)
            w.on_action_optimize_layout_triggered();
        else
            w.on_pushButton_HLBFGS_ArithOpt_clicked();
        ASSERT_GE(g_optIterationCount, 4);
        EXPECT_TRUE(paints.within(w.progressBar));
        EXPECT_TRUE(paints.within(g_consoleDock));
        EXPECT_TRUE(paints.within(w.dockControl));
        EXPECT_FALSE(paints.within(w.primeVis));
        if (toolBar) {
            EXPECT_EQ(w.primeERdata->fixedVariables.size(), 4u);
        }
    }
}

// A view frame that waits is asked for again at its turn, whether or not the run asks again
// (a swap pass asks for none), and the run's end draws it at the latest. The gate reads the
// window's clock, which here is the test's: however long the machine takes over an event pass,
// the turn comes when the test says.
TEST(OptimizationCommands, AWaitingViewFrameIsAskedForAgainAtItsTurn)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(kova::test::waitExposed(&w));
    installSmallData(w, w.primeVis);
    QApplication::processEvents();
    double now = 1000.0;
    w.frameClock = [&now] { return now; };
    PaintRecorder paints(w.primeVis, w.primeERdata->entityList[2]);
    auto run = std::make_unique<MainWindow::RunFrame>(w);
    w.runFrames = FrameGate(500.0, 0.0);
    w.runFrames.startRun(now);
    w.refreshVisWidgets();
    EXPECT_TRUE(w.runFrames.waiting());
    ASSERT_TRUE(w.runFrameTimer->isActive());
    EXPECT_EQ(w.runFrameTimer->interval(), 500);
    // Before its turn: not drawn, even when the timer has fired meanwhile.
    QApplication::processEvents();
    now = 1499.0;
    bool fired = false;
    QObject watch;
    QObject::connect(w.runFrameTimer, &QTimer::timeout, &watch, [&fired] { fired = true; });
    w.runFrameTimer->start(0);
    while (!fired)
        QApplication::processEvents();
    EXPECT_TRUE(paints.shownX.empty());
    EXPECT_TRUE(w.runFrames.waiting());
    ASSERT_TRUE(w.runFrameTimer->isActive());
    EXPECT_EQ(w.runFrameTimer->interval(), 1);

    // At its turn the timer draws it.
    now = 1500.0;
    fired = false;
    w.runFrameTimer->start(0);
    while (!fired)
        QApplication::processEvents();
    EXPECT_EQ(paints.shownX.size(), 1u);
    EXPECT_FALSE(w.runFrames.waiting());
    EXPECT_FALSE(w.runFrameTimer->isActive());

    // Asked for again and waiting when the run ends: the end draws it.
    w.refreshVisWidgets();
    EXPECT_TRUE(w.runFrames.waiting());
    run.reset();
    EXPECT_FALSE(w.runFrameTimer->isActive());
    QApplication::processEvents();
    EXPECT_EQ(paints.shownX.size(), 2u);
}

// A run's first view frame waits for the gap of what the views' last frame of its data cost,
// composing included; a frame that only shows the kept picture again says nothing of that cost.
TEST(OptimizationCommands, ARunStartsFromTheCostOfTheViewsLastFrameOfItsData)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(kova::test::waitExposed(&w));
    QApplication::processEvents();
    installSmallData(w, w.primeVis);
    w.primeVis->update();
    QApplication::processEvents();
    EXPECT_GT(w.viewFrameMs, 0.0);

    w.viewFrameMs = 250.0;
    w.primeVis->update();
    QApplication::processEvents();
    EXPECT_EQ(w.viewFrameMs, 250.0);

    const double now = 7000.0;
    w.frameClock = [now] { return now; };
    MainWindow::RunFrame run(w);
    EXPECT_EQ(w.runFrames.nextFrameTime(), now + 2000.0);
}

// A pass of the window that draws no view composes it all the same: the busy bar's step follows
// what that took. Here painting the bar "takes" 30 ms of the window's clock.
TEST(OptimizationCommands, TheBusyBarLearnsWhatComposingTheWindowCosts)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(kova::test::waitExposed(&w));
    installSmallData(w, w.primeVis);
    QApplication::processEvents();
    double now = 0.0;
    w.frameClock = [&now] { return now; };
    struct SlowPaint : QObject
    {
        double* clock;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                *clock += 30.0;
            return false;
        }
    } slow;
    slow.clock = &now;
    w.progressBar->installEventFilter(&slow);
    w.progressBar->show();
    const int frames = w.viewFrameCount;
    w.progressBar->update();
    QApplication::processEvents();
    EXPECT_EQ(w.progressBar->composeMs, 30.0);
    EXPECT_EQ(w.viewFrameCount, frames);

    // A pass that builds a view's scene is a view frame, not the bar's cost.
    w.progressBar->composeMs = 5.0;
    Entity* moved = w.primeERdata->entityList[0];
    Point3 at = moved->getLoc();
    at.x += 0.5;
    moved->setLoc(at);
    w.primeERdata->updateRelationshipCenters();
    w.primeERdata->updateRelationshipShapes(-1);
    w.primeVis->update();
    QApplication::processEvents();
    EXPECT_NE(w.viewFrameCount, frames);
    EXPECT_EQ(w.progressBar->composeMs, 5.0);
    w.progressBar->removeEventFilter(&slow);
}

TEST(OptimizationCommands, TheOptimiseCommandRunsJointlyWhileTheDualIsShown)
{
    MainWindow w;
    w.show();
    QuickRuns quick(w);
    g_optimizeWithFixedVerts = false;
    installSmallData(w, w.primeVis);
    w.createDualERdata();
    ASSERT_TRUE(w.dualVisVisible());

    w.on_action_optimize_layout_triggered();
    EXPECT_EQ(startedMethods(), (std::vector<std::string>{"DualHLBFGS", "MonogonHLBFGSDual", "MonogonHLBFGSDual"}));

    g_consoleDock->clear();
    g_onlyDoIndividualOptimization = true;
    w.on_action_optimize_layout_triggered();
    EXPECT_EQ(startedMethods(), (std::vector<std::string>{"HLBFGS", "MonogonHLBFGS"}));
}

namespace {

// The x and y of every entity of a set, and its loops' rotations.
struct SetState
{
    std::vector<double> at;
    std::vector<double> rotations;
    bool operator==(const SetState& o) const { return at == o.at && rotations == o.rotations; }
};

SetState stateOf(const ERData& data)
{
    SetState s;
    for (const Entity* e : data.entityList) {
        s.at.push_back(e->x);
        s.at.push_back(e->y);
    }
    s.rotations = data.monogonRotationList();
    return s;
}

// Entity 5 of the set where it was in before.
void expectEntity5Stayed(const ERData& data, const SetState& before)
{
    EXPECT_EQ(data.entityList[5]->x, before.at[10]);
    EXPECT_EQ(data.entityList[5]->y, before.at[11]);
}

// A joint run's console: no energy line reads NaN, the minimiser and its line search report no
// failure, and the error lines are exactly those expected.
void expectCleanConsole(const QStringList& lines, const std::vector<std::string>& errors)
{
    const QRegularExpression nan("\\bnan\\b", QRegularExpression::CaseInsensitiveOption);
    std::vector<std::string> seen;
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(nan)) << line.toStdString();
        EXPECT_FALSE(line.contains("invalid linesearch")) << line.toStdString();
        EXPECT_FALSE(line.contains("Evaluation failed")) << line.toStdString();
        if (line.startsWith("[ERROR!]"))
            seen.push_back(line.toStdString());
    }
    EXPECT_EQ(seen, errors);
}

QStringList recordedLines()
{
    QStringList out;
    for (const auto& line : kova::test::log().lines)
        out.push_back(QString::fromStdString(line.text));
    return out;
}

} // namespace

// An entity in no relationship, a dual out of step after an edit, and a complete dual, through
// the joint driver, the optimise command with the dual view shown and the panel's Joint Pair
// Swap. The lone entity is drawn towards nothing: the run goes ahead and the entity stays where
// it is. A dual out of step is refused in one line before anything runs, the monogon runs after
// it too, and both sets stay as they were.
TEST(OptimizationCommands, AJointRunGoesAheadWithALoneEntityAndRefusesADualOutOfStep)
{
    const std::string outOfStep = "[ERROR!]Entity 1 of the dual data has no matching counterpart in the other data "
                                  "set: the dual data is out of step with the data; rebuild it with Edits > Create "
                                  "Dual Vis";
    struct Case
    {
        const char* name;
        bool loneEntity;
        // Made on the prime data after the dual was built.
        std::function<void(ERData&)> edit;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"lone entity", true, nullptr, {}},
        // The triangle goes: its dual entity has no counterpart any more.
        {"dual out of step after an edit", false, [](ERData& d) { d.removeRelationshipsOfCardinality(3); },
         {outOfStep}},
        {"complete dual", false, nullptr, {}},
    };
    // A square and a triangle sharing a side, a monogon on the apex and, for the first case, an
    // entity far off in no relationship (entity 5).
    auto makePrime = [](bool loneEntity) {
        std::vector<Point3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 1.8, 0}};
        if (loneEntity)
            points.push_back({4, 4, 0});
        auto data = makeData(points, {{0, 1, 2, 3}, {3, 2, 4}, {4}});
        data->refreshRelationships();
        return data;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool refused = !c.errors.empty();

        // The driver.
        {
            mainSettings().optimizeIterationMax = 15;
            auto prime = makePrime(c.loneEntity);
            std::unique_ptr<ERData> dual(prime->buildDualData());
            ASSERT_TRUE(dual);
            if (c.edit)
                c.edit(*prime);
            const SetState primeBefore = stateOf(*prime), dualBefore = stateOf(*dual);
            kova::test::log().lines.clear();
            int runs = -1;
            EXPECT_EQ(hlbfgsOptimizeDual(runs, prime.get(), dual.get()), refused ? RunResult::OutOfStep : RunResult::Ran);
            expectCleanConsole(recordedLines(), c.errors);
            EXPECT_EQ(stateOf(*prime) == primeBefore, refused);
            EXPECT_EQ(stateOf(*dual) == dualBefore, refused);
            EXPECT_EQ(kova::test::log().contains("----Energy After Opt"), !refused);
            if (c.loneEntity)
                expectEntity5Stayed(*prime, primeBefore);
        }

        // The optimise command with the dual view shown.
        {
            MainWindow w;
            w.show();
            QuickRuns quick(w);
            w.replaceERdata(makePrime(c.loneEntity).release(), w.primeVis);
            w.createDualERdata();
            ASSERT_TRUE(w.dualVisVisible());
            if (c.edit)
                c.edit(*w.primeERdata);
            const SetState primeBefore = stateOf(*w.primeERdata), dualBefore = stateOf(*w.dualERdata);
            g_consoleDock->clear();
            w.on_action_optimize_layout_triggered();
            expectCleanConsole(console().split('\n', Qt::SkipEmptyParts), c.errors);
            EXPECT_EQ(startedMethods(), refused ? std::vector<std::string>{"DualHLBFGS"}
                                                : (std::vector<std::string>{"DualHLBFGS", "MonogonHLBFGSDual",
                                                                            "MonogonHLBFGSDual"}));
            // A refused run reports no energy, as it evaluated none.
            EXPECT_EQ(consoleHas("[Energy]"), !refused);
            EXPECT_TRUE(consoleHas("--------END--------"));
            EXPECT_EQ(stateOf(*w.primeERdata) == primeBefore, refused);
            EXPECT_EQ(stateOf(*w.dualERdata) == dualBefore, refused);
            if (c.loneEntity)
                expectEntity5Stayed(*w.primeERdata, primeBefore);
            EXPECT_FALSE(w.isRunning());

            // The panel's Joint Pair Swap, judged by the same joint energy.
            const SetState primeNow = stateOf(*w.primeERdata), dualNow = stateOf(*w.dualERdata);
            g_consoleDock->clear();
            w.optimizeDualOrdering();
            expectCleanConsole(console().split('\n', Qt::SkipEmptyParts), c.errors);
            EXPECT_EQ(startedMethods(), std::vector<std::string>{"DualReordering"});
            EXPECT_EQ(consoleHas(" pairs"), !refused);
            EXPECT_EQ(consoleHas("[Energy]"), !refused);
            if (refused) {
                EXPECT_TRUE(stateOf(*w.primeERdata) == primeNow);
                EXPECT_TRUE(stateOf(*w.dualERdata) == dualNow);
            }
        }
    }
}

namespace {

// The lines of the console from the frame of the run started as method (its n-th, from 0), to
// its "--------END--------".
QStringList frameOf(const std::string& method, int n = 0)
{
    QStringList frame;
    bool in = false;
    for (const QString& line : console().split('\n', Qt::SkipEmptyParts)) {
        if (line == QString::fromStdString("------Start " + method + "------") && n-- == 0)
            in = true;
        if (in)
            frame << line;
        if (in && line == "--------END--------")
            break;
    }
    return frame;
}

bool anyLineStartsWith(const QStringList& lines, const char* text)
{
    return std::any_of(lines.begin(), lines.end(), [text](const QString& l) { return l.startsWith(text); });
}

// A record an earlier run might have left, with an energy no run here gives.
void leaveAnEarlierRecord()
{
    EnergyTerms earlier;
    earlier.Energy = earlier.GeoEny = 12345.678;
    g_lastEnergyTerms = earlier;
    g_lastSwapEnergyTerms = earlier;
}
const char* const kEarlierEnergy = "1.23456780e+04";

// Every value of the record 0: nothing was evaluated.
bool recordOfNothing(const EnergyTerms& t)
{
    for (int k = 0; k < EnergyTerms::fieldCount; ++k)
        if (t.field(k) != 0.0)
            return false;
    return !t.failed;
}

// The lines the run started as method (its n-th) printed itself: its frame after the start line,
// before the cost line, the settings echo of the monogon runs aside.
QStringList runLines(const std::string& method, int n = 0)
{
    QStringList out;
    const QStringList frame = frameOf(method, n);
    for (int i = 1; i < frame.size() && !frame[i].startsWith("Optimization costs:"); ++i)
        if (!frame[i].startsWith("Max iter:") && !frame[i].startsWith("LSearch "))
            out << frame[i];
    return out;
}

QStringList energyLines(const QStringList& lines)
{
    return lines.filter(QRegularExpression("^\\[Energy\\] "));
}

// The energy line of the layout as it stands, of the set alone or with its dual, evaluated as
// the runs evaluate it.
QString layoutEnergyLine(ERData& data, ERData* dual = nullptr)
{
    const int n = data.freeVariableCount();
    const int m = dual ? dual->freeVariableCount() : 0;
    std::vector<double> x(static_cast<std::size_t>(n + m));
    fillPrimeVariables(data, x.data());
    if (dual)
        fillPrimeVariables(*dual, x.data() + n);
    const EnergyTerms t = dual ? evalDualEnergy(data, *dual, n, m, x.data(), nullptr, true)
                               : evalEnergy(data, n, x.data(), nullptr, true);
    return QString::asprintf("[Energy] %.8e", t.Energy);
}

} // namespace

// Fixed vertices of the dual data, fixed by optimize with the dual view focused (as clicking into
// it and pressing optimize does) or by Fix two Verts there, then the joint runs from either
// focus: each goes ahead, the fixed dual vertices stay where they are, the rest of both sets
// moves, no line reads NaN or fails, and a later joint run from the other focus goes as well.
TEST(OptimizationCommands, JointRunsFromEitherFocusKeepTheFixedDualVerticesInPlace)
{
    const std::vector<std::string> optimize{"DualHLBFGS", "MonogonHLBFGSDual", "MonogonHLBFGSDual"};
    struct Case
    {
        const char* name;
        // Fix two Verts with the dual view focused first.
        bool fixOnTheDual;
        bool dualFocused;
        void (MainWindow::*command)();
        std::vector<std::string> methods;
    };
    const Case cases[] = {
        {"optimize, dual focused", false, true, &MainWindow::on_action_optimize_layout_triggered, optimize},
        {"Fix two Verts on the dual, optimize, prime focused", true, false,
         &MainWindow::on_action_optimize_layout_triggered, optimize},
        {"Fix two Verts on the dual, Joint Optimize, dual focused", true, true,
         &MainWindow::on_pushButton_HLBFGS_ArithOpt_WithDual_clicked, {"DualHLBFGS"}},
        {"Fix two Verts on the dual, Joint Optimize, prime focused", true, false,
         &MainWindow::on_pushButton_HLBFGS_ArithOpt_WithDual_clicked, {"DualHLBFGS"}},
        {"Fix two Verts on the dual, Joint Pair Swap, dual focused", true, true, &MainWindow::optimizeDualOrdering,
         {"DualReordering"}},
        {"Fix two Verts on the dual, Joint Pair Swap, prime focused", true, false, &MainWindow::optimizeDualOrdering,
         {"DualReordering"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w;
        w.show();
        QuickRuns quick(w);
        installSmallData(w, w.primeVis);
        // The square's corners 1 and 2 exchanged: a swap undoes it.
        Entity* a = w.primeERdata->entityList[1];
        Entity* b = w.primeERdata->entityList[2];
        const Point3 at = a->getLoc();
        a->setLoc(b->getLoc());
        b->setLoc(at);
        w.primeERdata->refreshRelationships();
        w.createDualERdata();
        ASSERT_TRUE(w.dualVisVisible());
        QApplication::processEvents();
        ERData& dual = *w.dualERdata;
        if (c.fixOnTheDual) {
            w.focusedVisChanged(DUAL_VIS);
            w.on_pushButton_FixVerts_clicked();
        }
        w.focusedVisChanged(c.dualFocused ? DUAL_VIS : PRIME_VIS);
        ASSERT_EQ(w.focusedVis, c.dualFocused ? w.dualVis : w.primeVis);
        const SetState primeBefore = stateOf(*w.primeERdata), dualBefore = stateOf(dual);
        g_consoleDock->clear();
        (w.*c.command)();

        expectCleanConsole(console().split('\n', Qt::SkipEmptyParts), {});
        EXPECT_EQ(startedMethods(), c.methods);
        ASSERT_EQ(dual.fixedVariables.size(), 4u);
        for (int k : dual.fixedVariables)
            EXPECT_EQ(stateOf(dual).at[std::size_t(k)], dualBefore.at[std::size_t(k)]) << k;
        EXPECT_FALSE(stateOf(*w.primeERdata) == primeBefore);
        // The swap search keeps the prime swap; the minimiser moves the free dual vertices too.
        if (c.methods.front() == "DualHLBFGS") {
            EXPECT_FALSE(stateOf(dual).at == dualBefore.at);
        }
        for (double v : stateOf(dual).at)
            EXPECT_TRUE(std::isfinite(v));

        // A later joint run from the other focus.
        w.focusedVisChanged(c.dualFocused ? PRIME_VIS : DUAL_VIS);
        const SetState dualNow = stateOf(dual);
        g_consoleDock->clear();
        w.on_pushButton_HLBFGS_ArithOpt_WithDual_clicked();
        expectCleanConsole(console().split('\n', Qt::SkipEmptyParts), {});
        EXPECT_TRUE(consoleHas("----Energy After Opt"));
        for (int k : dual.fixedVariables)
            EXPECT_EQ(stateOf(dual).at[std::size_t(k)], dualNow.at[std::size_t(k)]) << k;
    }
}

// Every vertex fixed (optimize fixes both entities of a lone digon): the entity run says "No data
// to optimize" and nothing else, and reports no energy; the monogon run after it still turns the
// loop that a turn improves and reports the layout's record, evaluated afresh, never an earlier
// run's or an empty one: neither the record an earlier command printed, which the window held
// for the monogon runs of that command, nor one the optimiser kept.
TEST(OptimizationCommands, WithEveryVertexFixedTheOptimiseCommandReportsNoEarlierEnergy)
{
    for (bool jointly : {true, false}) {
        SCOPED_TRACE(jointly ? "with the dual view shown" : "without the dual view");
        MainWindow w;
        w.show();
        QuickRuns quick(w);
        // L-BFGS Optimize on another set first.
        installSmallData(w, w.primeVis);
        g_consoleDock->clear();
        w.on_pushButton_HLBFGS_ArithOpt_clicked();
        const QStringList earlier = energyLines(console().split('\n'));
        ASSERT_EQ(earlier.size(), 1) << console().toStdString();
        // A digon a-b with a monogon on each end.
        installData(w, {{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {0}, {1}}, w.primeVis);
        ERData& prime = *w.primeERdata;
        Relationship* loop = prime.relationshipList[1];
        if (jointly) {
            w.createDualERdata();
            // The dual places the loop's dual element on its entity, where no turn matters.
            loop->getDualElement()->setLocXYZ(-1.0, 0.5, 0.0);
        }
        ASSERT_EQ(w.dualVisVisible(), jointly);
        loop->setMonogonRotation(2.5);
        prime.refreshRelationships();
        leaveAnEarlierRecord();
        g_consoleDock->clear();
        w.on_action_optimize_layout_triggered();

        EXPECT_EQ(prime.freeVariableCount(), 0);
        EXPECT_FALSE(consoleHas(kEarlierEnergy)) << console().toStdString();
        EXPECT_FALSE(console().contains(earlier.front())) << console().toStdString();
        expectCleanConsole(console().split('\n', Qt::SkipEmptyParts),
                           jointly ? std::vector<std::string>{"[ERROR!]No data to optimize",
                                                              "[ERROR!]No monogon to optimize"}
                                   : std::vector<std::string>{"[ERROR!]No data to optimize"});
        const std::string entityRun = jointly ? "DualHLBFGS" : "HLBFGS";
        const std::string monogonRun = jointly ? "MonogonHLBFGSDual" : "MonogonHLBFGS";
        EXPECT_EQ(startedMethods(), jointly ? (std::vector<std::string>{entityRun, monogonRun, monogonRun})
                                            : (std::vector<std::string>{entityRun, monogonRun}));
        EXPECT_EQ(runLines(entityRun), QStringList{"[ERROR!]No data to optimize"});
        EXPECT_TRUE(frameOf(monogonRun).contains("----Energy After OPT"));
        EXPECT_NE(loop->getMonogonRotation(), 2.5);
        // The one energy reported is the layout's; the dual data has no loop.
        EXPECT_EQ(energyLines(console().split('\n')),
                  QStringList{layoutEnergyLine(prime, jointly ? w.dualERdata : nullptr)});
        if (jointly) {
            EXPECT_EQ(runLines(monogonRun, 1), QStringList{"[ERROR!]No monogon to optimize"});
        }
    }
}

// Runs that do nothing, through their panel commands: each says why in its one line, with no
// minimiser line and no energy, least of all an earlier run's, and nothing moves.
TEST(OptimizationCommands, RunsThatDoNothingSayWhyAndReportNoEnergy)
{
    const std::string nothing = "Nothing to optimize: turning the monogon loops does not lower their energy";
    const std::vector<Point3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 1.8, 0}};
    const std::vector<std::vector<int>> noLoop = {{0, 1, 2, 3}, {3, 2, 4}};
    struct Case
    {
        const char* name;
        std::vector<Point3> entities;
        std::vector<std::vector<int>> relationships;
        bool fixEveryVertex;
        bool withDual;
        void (MainWindow::*command)();
        const char* method;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"L-BFGS Optimize, every vertex fixed", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, true, false,
         &MainWindow::on_pushButton_HLBFGS_ArithOpt_clicked, "HLBFGS", {"[ERROR!]No data to optimize"}},
        {"Monogons, no loop", square, noLoop, false, false, &MainWindow::on_pushButton_HLBFGS_Monogon_clicked,
         "MonogonHLBFGS", {"[ERROR!]No monogon to optimize"}},
        {"Joint Monogons, no loop", square, noLoop, false, true, &MainWindow::on_pushButton_HLBFGS_Monogon_Dual_clicked,
         "MonogonHLBFGSDual", {"[ERROR!]No monogon to optimize"}},
        // Its one neighbour straight behind it.
        {"Monogons, a loop at its least", {{0, 0, 0}, {-1, 0, 0}}, {{0, 1}, {0}}, false, false,
         &MainWindow::on_pushButton_HLBFGS_Monogon_clicked, "MonogonHLBFGS", {nothing}},
        // Its dual element on its entity.
        {"Joint Monogons, a loop no turn changes", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {0}}, false, true,
         &MainWindow::on_pushButton_HLBFGS_Monogon_Dual_clicked, "MonogonHLBFGSDual", {nothing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w;
        w.show();
        QuickRuns quick(w);
        installData(w, c.entities, c.relationships, w.primeVis);
        if (c.withDual)
            w.createDualERdata();
        if (c.fixEveryVertex)
            w.fix_verts(w.primeERdata, {0, 1});
        const SetState before = stateOf(*w.primeERdata);
        leaveAnEarlierRecord();
        g_consoleDock->clear();
        (w.*c.command)();

        EXPECT_EQ(startedMethods(), std::vector<std::string>{c.method});
        QStringList expected;
        for (const std::string& line : c.lines)
            expected << QString::fromStdString(line);
        EXPECT_EQ(runLines(c.method), expected) << console().toStdString();
        EXPECT_FALSE(consoleHas("[Energy]")) << console().toStdString();
        EXPECT_FALSE(consoleHas(kEarlierEnergy));
        EXPECT_TRUE(consoleHas("--------END--------"));
        EXPECT_TRUE(stateOf(*w.primeERdata) == before);
    }
}

// A monogon run's evaluations are of its loops alone; it reports the record of the layout its
// loops turned in, as it stands: the set's, or with the loops drawn to the dual elements the
// pair's. The optimise command's runs report its entity run's record of the layout, which the
// loops leave as it is; a monogon run after an edit, the record of the edited layout; with the
// dual out of step the pair has no record to report.
TEST(OptimizationCommands, AMonogonRunReportsTheRecordOfTheLayoutAsItStands)
{
    struct Road
    {
        const char* name;
        bool withDual;
        // Before the command, after the set (and its dual) is installed.
        std::function<void(MainWindow&)> before;
        void (MainWindow::*command)();
        // Energy lines of the command, each the layout's record; none for a pair out of step.
        int reports;
    };
    // The loop's dual element moved off its entity, where no turn would matter.
    auto offItsEntity = [](MainWindow& w) {
        Entity* d = w.primeERdata->monogons().front()->getDualElement();
        d->setLocXYZ(d->x + 0.3, d->y + 0.3, 0.0);
    };
    const Road roads[] = {
        {"optimize", false, nullptr, &MainWindow::on_action_optimize_layout_triggered, 2},
        {"optimize with the dual shown", true, offItsEntity, &MainWindow::on_action_optimize_layout_triggered, 3},
        {"Monogons after optimize and an edit", false,
         [](MainWindow& w) {
             w.on_action_optimize_layout_triggered();
             ASSERT_EQ(energyLines(console().split('\n')).size(), 2);
             Entity* moved = w.primeERdata->entityList[0];
             moved->setLocXYZ(moved->x - 0.4, moved->y, 0.0);
             w.primeERdata->refreshRelationships();
         },
         &MainWindow::on_pushButton_HLBFGS_Monogon_clicked, 1},
        {"Joint Monogons", true, offItsEntity, &MainWindow::on_pushButton_HLBFGS_Monogon_Dual_clicked, 1},
        {"Joint Monogons, the dual out of step", true,
         [&](MainWindow& w) {
             offItsEntity(w);
             // The square goes: dual entity 0 stands for nothing any more.
             w.primeERdata->deleteRelationship(w.primeERdata->relationshipList[0]);
             w.primeERdata->refreshRelationships();
         },
         &MainWindow::on_pushButton_HLBFGS_Monogon_Dual_clicked, 0},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        MainWindow w;
        w.show();
        QuickRuns quick(w);
        installSmallData(w, w.primeVis);
        if (road.withDual)
            w.createDualERdata();
        ASSERT_EQ(w.dualVisVisible(), road.withDual);
        if (road.before)
            road.before(w);
        const SetState loopsBefore = stateOf(*w.primeERdata);
        leaveAnEarlierRecord();
        g_consoleDock->clear();
        (w.*road.command)();

        expectCleanConsole(console().split('\n', Qt::SkipEmptyParts), {});
        EXPECT_TRUE(consoleHas("----Energy After OPT"));
        EXPECT_NE(stateOf(*w.primeERdata).rotations, loopsBefore.rotations);
        const QStringList reported = energyLines(console().split('\n'));
        QStringList expected;
        for (int k = 0; k < road.reports; ++k)
            expected << layoutEnergyLine(*w.primeERdata, road.withDual ? w.dualERdata : nullptr);
        EXPECT_EQ(reported, expected) << console().toStdString();
    }
}

TEST(OptimizationCommands, VertexPairSwapOnASetWithoutEntitiesReportsNoEarlierEnergy)
{
    MainWindow w;
    w.show();
    w.replaceERdata(new ERData, w.primeVis);
    leaveAnEarlierRecord();
    g_consoleDock->clear();
    w.optimizeOrdering();
    EXPECT_FALSE(consoleHas(kEarlierEnergy)) << console().toStdString();
    EXPECT_FALSE(consoleHas("[Energy]")) << console().toStdString();
    EXPECT_TRUE(consoleHas("[ERROR!]No data to optimize")) << console().toStdString();
    EXPECT_TRUE(recordOfNothing(g_lastSwapEnergyTerms));
}

// Refusals of Joint Pair Swap, two in a row after a run that left a record: each says why in its
// frame, reports no energy and leaves a record of nothing, never the run's.
TEST(OptimizationCommands, JointPairSwapRefusalsReportNoEnergyAndLeaveNoRecord)
{
    struct Refusal
    {
        const char* name;
        std::function<void(MainWindow&)> make, undo;
        std::string line;
    };
    auto rebuildTheDual = [](MainWindow& w) { w.createDualERdata(); };
    const Refusal everyVertexFixed{"every vertex fixed",
                                   [](MainWindow& w) { w.fix_verts(w.primeERdata, {0, 1, 2, 3, 4}); },
                                   [](MainWindow& w) { w.fix_verts(w.primeERdata, {}); },
                                   "[ERROR!]No data to optimize"};
    const Refusal noDualData{"no dual data", [](MainWindow& w) { w.replaceERdata(new ERData, w.dualVis); },
                             rebuildTheDual, "[ERROR!]No Dual Data to optimize"};
    // The square goes: dual entity 0 stands for nothing any more.
    const Refusal outOfStep{"the dual out of step",
                            [](MainWindow& w) {
                                w.primeERdata->deleteRelationship(w.primeERdata->relationshipList[0]);
                                w.primeERdata->refreshRelationships();
                            },
                            rebuildTheDual,
                            "[ERROR!]Entity 0 of the dual data has no matching counterpart in the other data set: the "
                            "dual data is out of step with the data; rebuild it with Edits > Create Dual Vis"};
    const std::pair<const Refusal&, const Refusal&> rows[] = {
        {everyVertexFixed, noDualData}, {noDualData, outOfStep}, {outOfStep, everyVertexFixed}};
    for (const auto& [first, second] : rows) {
        SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
        MainWindow w;
        w.show();
        QuickRuns quick(w);
        installSmallData(w, w.primeVis);
        w.createDualERdata();
        w.optimizeDualOrdering();
        ASSERT_TRUE(consoleHas("[Energy]"));
        ASSERT_FALSE(recordOfNothing(g_lastSwapEnergyTerms));
        for (const Refusal* refusal : {&first, &second}) {
            SCOPED_TRACE(refusal->name);
            refusal->make(w);
            g_consoleDock->clear();
            w.optimizeDualOrdering();
            const QStringList lines = frameOf("DualReordering");
            EXPECT_TRUE(lines.contains(QString::fromStdString(refusal->line))) << console().toStdString();
            EXPECT_FALSE(anyLineStartsWith(lines, "[Energy]"));
            EXPECT_FALSE(anyLineStartsWith(lines, "Swap "));
            EXPECT_TRUE(recordOfNothing(g_lastSwapEnergyTerms));
            refusal->undo(w);
        }
    }
}

// The check before a joint run that refuses a dual out of step with its data, through Joint
// Optimize, Joint Pair Swap and the dual energy report: it finds entity 0 of either set, it does
// not refuse while DD is not weighed (DD is the only term that reads the counterparts), and a
// refused road reports no energy, least of all an earlier run's.
TEST(OptimizationCommands, TheOutOfStepCheckFindsEntityZeroAndHoldsOnlyWhileDDIsWeighed)
{
    auto refusal = [](const char* set) {
        return std::string("[ERROR!]Entity 0 of the ") + set +
               " data has no matching counterpart in the other data set: the dual data is out of step with the "
               "data; rebuild it with Edits > Create Dual Vis";
    };
    struct Case
    {
        const char* name;
        // Made on the prime data after the dual was built.
        std::function<void(ERData&)> edit;
        double wDD;
        std::string refusal;
    };
    // Entity 0 was in no relationship when the dual was built, and now is in one.
    auto joinEntity0 = [](ERData& d) {
        kova::test::prompt().answer(QString("J"));
        ASSERT_TRUE(d.addRelationshipFromSelection({d.entityList[0], d.entityList[1]}));
    };
    // The square goes: dual entity 0 stands for nothing any more.
    auto dropTheSquare = [](ERData& d) { d.deleteRelationship(d.relationshipList[0]); };
    const Case cases[] = {
        {"entity 0 of the prime data", joinEntity0, 1.0, refusal("prime")},
        {"entity 0 of the dual data", dropTheSquare, 1.0, refusal("dual")},
        {"DD not weighed", joinEntity0, 0.0, ""},
    };
    struct Road
    {
        const char* name;
        void (MainWindow::*command)();
        const EnergyTerms& record;
    };
    const Road roads[] = {
        {"Joint Optimize", &MainWindow::on_pushButton_HLBFGS_ArithOpt_WithDual_clicked, g_lastEnergyTerms},
        {"Joint Pair Swap", &MainWindow::optimizeDualOrdering, g_lastSwapEnergyTerms},
        {"dual energy", &MainWindow::calc_dualEnergy, g_lastEnergyTerms},
    };
    for (const Case& c : cases) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(c.name) + ", " + road.name);
            MainWindow w;
            QuickRuns quick(w);
            w.wDD = c.wDD;
            // Entity 0 far off in no relationship; a square and a triangle sharing a side, a
            // monogon on the apex.
            auto data = makeData({{4, 4, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 1.8, 0}},
                                 {{1, 2, 3, 4}, {4, 3, 5}, {5}});
            data->refreshRelationships();
            w.replaceERdata(data.release(), w.primeVis);
            w.createDualERdata();
            c.edit(*w.primeERdata);
            w.primeERdata->refreshRelationships();
            const SetState primeBefore = stateOf(*w.primeERdata), dualBefore = stateOf(*w.dualERdata);
            leaveAnEarlierRecord();
            g_consoleDock->clear();
            (w.*road.command)();

            const bool refused = !c.refusal.empty();
            const QStringList lines = console().split('\n', Qt::SkipEmptyParts);
            EXPECT_EQ(lines.count(QString::fromStdString(c.refusal)), refused ? 1 : 0) << console().toStdString();
            EXPECT_EQ(anyLineStartsWith(lines, "[Energy]"), !refused) << console().toStdString();
            EXPECT_FALSE(consoleHas(kEarlierEnergy));
            EXPECT_NE(road.record.Energy, 12345.678);
            if (refused) {
                EXPECT_TRUE(stateOf(*w.primeERdata) == primeBefore);
                EXPECT_TRUE(stateOf(*w.dualERdata) == dualBefore);
            }
        }
    }
}

namespace {

// The window's host, passed through, on a clock that runs 100 ms at every look: an animated
// monogon run lets the events through at every iteration, a swap search between every two
// candidates. The window paces its views' frames by the same clock, not by the machine's. An
// iteration (a kept swap of a swap command) for which `when` says so queues a click on stop.
class StopClicks : public Host
{
public:
    StopClicks(MainWindow& w, std::function<bool()> when) : window(w), when(std::move(when))
    {
        installHost(this);
        window.frameClock = [this] { return now; };
    }
    ~StopClicks() override
    {
        window.frameClock = frameClockMs;
        installHost(&window);
    }

    void refreshVisWidgets() override { window.refreshVisWidgets(); }
    bool viewFrameDue() override { return window.viewFrameDue(); }
    void fitVisToData(HostView view) override { window.fitVisToData(view); }
    void processEvents() override { window.processEvents(); }
    void countEnergyEvaluation() override { window.countEnergyEvaluation(); }
    double clockMs() override { return now += 100.0; }
    void onOptimizationIteration() override
    {
        window.onOptimizationIteration();
        if (when())
            QTimer::singleShot(0, window.ui->actionstopOptimization, &QAction::trigger);
    }

    MainWindow& window;
    std::function<bool()> when;
    double now = 0.0;
};

} // namespace

// Each call of the optimise command's two clears the stop flag: a stop ends the entity stage,
// the monogon stage runs, and a second stop ends that one at the iteration that takes it.
TEST(OptimizationCommands, AStopInTheOptimiseCommandEndsOneStageASecondStopTheOther)
{
    MainWindow w;
    w.show();
    QuickRuns quick(w, true);
    w.optimizeIterationMax = 100000;
    g_optimizeWithFixedVerts = false;
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 1.8, 0}},
                         {{0, 1, 2, 3}, {3, 2, 4}, {4}, {4}, {2}, {2, 4}});
    data->relationshipList[3]->setMonogonRotation(2.0);
    data->refreshRelationships();
    w.replaceERdata(data.release(), w.primeVis);
    QApplication::processEvents();
    // Once the monogon stage has begun, its first iteration queues the second stop.
    int monogonIterations = 0;
    StopClicks stops(w, [&] { return consoleHas("------Start MonogonHLBFGS------") && ++monogonIterations == 1; });
    g_consoleDock->clear();
    // The first stop is taken at the entity stage's first event pass, in its first line search
    // (the clock says 100 ms of work went by): the stage ends at its start, before an iteration.
    QTimer::singleShot(0, w.ui->actionstopOptimization, &QAction::trigger);
    w.on_action_optimize_layout_triggered();

    EXPECT_EQ(startedMethods(), (std::vector<std::string>{"HLBFGS", "MonogonHLBFGS"}));
    EXPECT_EQ(console().count("Optimization is stopped"), 2);
    EXPECT_TRUE(consoleHas("----Energy After Opt (HLBFGS times 1, iter 0)"));
    EXPECT_EQ(monogonIterations, 1);
    EXPECT_TRUE(consoleHas("----Energy After OPT"));
    EXPECT_FALSE(w.isRunning());
}

// A stop clicked during an animated swap command is taken at the search's next event pass: the
// search ends after the candidate it was trying, here its first kept swap (Joint Pair Swap still
// runs its dual passes to their end), and the views' last frame shows the layout written back.
// The display has shown and sized the window before the command, so that no expose or resize
// of it comes in among the command's events however slowly a busy display answers, and the
// views' frames are paced by the test's clock: nothing the command does waits on the machine.
TEST(OptimizationCommands, AStopEndsAnAnimatedSwapCommandAfterItsCandidateAndItsLayoutIsDrawn)
{
    struct Case
    {
        const char* name;
        void (MainWindow::*command)();
        bool dual;
    };
    const Case cases[] = {{"Vertex Pair Swap", &MainWindow::optimizeOrdering, false},
                          {"Joint Pair Swap", &MainWindow::optimizeDualOrdering, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w;
        w.show();
        ASSERT_TRUE(kova::test::waitExposed(&w));
        QuickRuns quick(w, true);
        auto data = kova::bench::randomHypergraph(24, 24);
        data->refreshRelationships();
        w.replaceERdata(data.release(), w.primeVis);
        if (c.dual)
            w.createDualERdata();
        QApplication::processEvents();
        const SetState start = stateOf(*w.primeERdata);
        std::vector<std::unique_ptr<PaintRecorder>> paints;
        for (const Entity* e : w.primeERdata->entityList)
            paints.push_back(std::make_unique<PaintRecorder>(w.primeVis, e));
        int kept = 0;
        StopClicks stops(w, [&] { return ++kept == 1; });
        g_consoleDock->clear();
        (w.*c.command)();
        QApplication::processEvents();

        EXPECT_TRUE(consoleHas("Optimization is stopped"));
        EXPECT_FALSE(w.isRunning());
        EXPECT_TRUE(consoleHas("Swap " + std::to_string(kept) + " pairs"));
        if (!c.dual) {
            EXPECT_EQ(kept, 1);
        }
        // One swap of the data: two entities exchanged their places.
        int moved = 0;
        for (std::size_t i = 0; i < w.primeERdata->entityList.size(); ++i) {
            const Entity* e = w.primeERdata->entityList[i];
            moved += e->x != start.at[2 * i] || e->y != start.at[2 * i + 1] ? 1 : 0;
            ASSERT_FALSE(paints[i]->shownX.empty());
            EXPECT_EQ(paints[i]->shownX.back(), e->x) << "entity " << i;
        }
        EXPECT_EQ(moved, 2);
    }
}

// Entities a and b; ten monogons on a read without a rotation, whose loops lie on one another;
// a digon a-b; one monogon on b.
std::string stackedLoopsFile()
{
    std::string text = "Kova Relationship Data 2D\nComma Delimiter\n2,12\n0,a,0,0\n1,b,1,0\n";
    for (int i = 0; i < 10; ++i)
        text += std::to_string(i) + ",m" + std::to_string(i) + ",1,0\n";
    text += "10,ab,2,0,1\n11,mb,1,1\n";
    return kova::test::writeFile(kova::test::scratchRoot() + "/stacked.er", text);
}

// The roads to a monogon run whose energy can be infinite: the optimise command without the
// dual view ("HLBFGS", then "MonogonHLBFGS") and the panel's Monogons button. The joint runs
// draw the loops to the dual elements, an energy that is never infinite. (Optimize fixes both
// entities of the set: its entity run has nothing to run on.)
TEST(OptimizationCommands, MonogonRunsFromStackedLoopsSpreadThemAndEndWithoutAnError)
{
    const std::string file = stackedLoopsFile();
    struct Road
    {
        const char* name;
        void (MainWindow::*command)();
        QStringList errors;
    };
    const Road roads[] = {
        {"optimize", &MainWindow::on_action_optimize_layout_triggered, {"[ERROR!]No data to optimize"}},
        {"Monogons", &MainWindow::on_pushButton_HLBFGS_Monogon_clicked, {}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        MainWindow w;
        QuickRuns quick(w, true);
        ASSERT_TRUE(w.OpenERFile(file, w.primeVis));
        ERData* data = w.primeERdata;
        ASSERT_EQ(entitiesWithStackedLoops(*data), std::vector<Entity*>{data->entityList[0]});
        ASSERT_FALSE(w.dualVisVisible());
        g_consoleDock->clear();
        (w.*road.command)();
        EXPECT_EQ(console().split('\n').filter(QRegularExpression("^\\[ERROR!\\]")), road.errors)
            << console().toStdString();
        EXPECT_TRUE(consoleHas("Monogon loops lay on one another at 1 entity: their orientations are initialized"));
        EXPECT_TRUE(consoleHas("----Energy After OPT"));
        EXPECT_TRUE(entitiesWithStackedLoops(*data).empty());
        std::vector<double> angles;
        for (const Relationship* m : data->monogons())
            if (m->getEntity(0) == data->entityList[0])
                angles.push_back(std::remainder(m->getMonogonRotation(), 2 * M_PI));
        ASSERT_EQ(angles.size(), 10u);
        std::sort(angles.begin(), angles.end());
        EXPECT_EQ(std::adjacent_find(angles.begin(), angles.end()), angles.end());
    }
}

TEST(OptimizationCommands, FixingTwoSelectedVerticesFixesExactlyThoseInSelectionOrder)
{
    MainWindow w;
    installSmallData(w, w.primeVis);
    ERData* data = w.primeERdata;
    w.primeVis->selectedEntityList = {data->entityList[3], data->entityList[1]};
    w.updateExpectedLengthWhenFixVerts = true;
    kova::test::prompt().answer(true);
    w.on_pushButton_FixVerts_clicked();
    EXPECT_EQ(data->fixedVariables, (std::vector<int>{6, 7, 2, 3}));
    EXPECT_TRUE(consoleHas("verts 3 1 are fixed"));
    for (int i = 0; i < data->entityCount(); ++i)
        EXPECT_EQ(data->entityList[i]->optimizable, i != 1 && i != 3) << i;
    EXPECT_DOUBLE_EQ(w.expectedLength, std::sqrt(2.0));
    EXPECT_TRUE(consoleHas("expected length:1.414214"));

    // Run with them fixed: they stay in place.
    QuickRuns quick(w);
    const Point3 a = data->entityList[3]->getLoc(), b = data->entityList[1]->getLoc();
    w.on_pushButton_HLBFGS_ArithOpt_clicked();
    EXPECT_EQ(data->entityList[3]->getLoc().x, a.x);
    EXPECT_EQ(data->entityList[1]->getLoc().y, b.y);

    // Cancel: the data set's own choice.
    w.primeVis->selectedEntityList = {data->entityList[0], data->entityList[4]};
    w.on_pushButton_FixVerts_clicked();
    std::vector<int> own;
    for (int v : data->findFixedVertices())
        own.insert(own.end(), {2 * v, 2 * v + 1});
    EXPECT_EQ(data->fixedVariables, own);

    g_consoleDock->clear();
    w.on_pushButton_ClearFixedVert_clicked();
    EXPECT_TRUE(data->fixedVariables.empty());
    EXPECT_TRUE(consoleHas("no fixed verts"));
}

TEST(OptimizationReports, FixedVertInfoLines)
{
    struct Case
    {
        std::vector<int> fixed;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{}, {"no fixed verts"}},
        {{6, 7, 34, 35}, {"verts 3 17 are fixed"}},
        {{35, 34, 7, 6}, {"verts 17 3 are fixed"}},
        {{6, 35}, {"verts are fixed", "vert 3's x is fixed", "vert 17's y is fixed"}},
        {{2, 3, 9}, {"verts 1 are fixed", "vert 4's y is fixed"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedVertInfoLines(c.fixed), c.lines);
}

TEST(OptimizationReports, AFixedCoordinateGivesAZeroArrow)
{
    // Entity 0 has its x fixed, so the free vector holds y0, x1, y1.
    const double v[] = {3.0, 4.0, 0.5};
    GradientArrows a = gradientArrows({0}, 2, 3, v, false);
    ASSERT_EQ(a.arrows.size(), 2u);
    EXPECT_EQ(a.arrows[0].x, 0.0);
    EXPECT_EQ(a.arrows[0].y, 0.0);
    EXPECT_EQ(a.arrows[1].x, 4.0);
    EXPECT_EQ(a.arrows[1].y, 0.5);
    EXPECT_EQ(a.minNorm, 0.0);
    EXPECT_DOUBLE_EQ(a.maxNorm, std::hypot(4.0, 0.5));

    // Nothing fixed, descent directions: negated; a vector too short gives zero arrows.
    GradientArrows d = gradientArrows({}, 2, 3, v, true);
    ASSERT_EQ(d.arrows.size(), 2u);
    EXPECT_EQ(d.arrows[0].x, -3.0);
    EXPECT_EQ(d.arrows[0].y, -4.0);
    EXPECT_EQ(d.arrows[1].x, 0.0);
    EXPECT_EQ(d.arrows[1].y, 0.0);
    EXPECT_DOUBLE_EQ(d.maxNorm, 5.0);
}

TEST(OptimizationReports, EnergySettingsAndTimingCaption)
{
    MainWindowSettings s;
    s.wAR = 0.3;
    s.wAD = 0.0;
    s.wPS = 0.0;
    s.wTO = 0.18;
    s.wDD = 0.0;
    const std::vector<std::string> lines = energySettingsLines(s);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Uniform Energy Evaluation");
    EXPECT_EQ(lines[1], "Expected length:1.000000");
    EXPECT_EQ(lines[2], "Use L power 2 AD and AR");
    EXPECT_EQ(lines[3], "Use Length Diff");
    EXPECT_EQ(lines.back(), "Brent With TO in linesearch");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Digon weights:1.000000")), 0);

    EXPECT_EQ(timingCaptionLines(1.5, s), (std::vector<std::string>{"Opt time:1.5", "AR:0.3", "TO:0.18"}));
}

// Coordinates a data file holds but doubles cannot spread (the 50 members of one relationship on
// one point at (1e15, 1e15)), beside 12 entities near (3, 3), optimised with the dual shown. The
// joint run's next point would leave the range a data file holds: it ends at its last point
// within it, says so in one line and reports no energy. The monogon runs write no NaN, every
// position and rotation stays within the range, and both sets, saved, open again.
TEST(OptimizationCommands, NoRunWritesWhatADataFileCannotHold)
{
    MainWindow w;
    w.show();
    g_optimizeWithFixedVerts = true;
    std::vector<Point3> points(50, Point3{1e15, 1e15, 0});
    for (int k = 0; k < 12; ++k)
        points.push_back({3 + 0.4 * std::cos(k * 0.5236), 3 + 0.4 * std::sin(k * 0.5236), 0});
    std::vector<int> big(50);
    std::iota(big.begin(), big.end(), 0);
    auto data = makeData(points, {big, {50, 51, 52}, {52, 53, 54}, {54, 55, 56, 57}, {58, 59}, {60, 61, 50}, {61},
                                  {49, 58}});
    data->refreshRelationships();
    w.replaceERdata(data.release(), w.primeVis);
    w.createDualERdata();
    ASSERT_TRUE(w.dualVisVisible());
    g_consoleDock->clear();
    w.on_action_optimize_layout_triggered();

    EXPECT_EQ(startedMethods(), (std::vector<std::string>{"DualHLBFGS", "MonogonHLBFGSDual", "MonogonHLBFGSDual"}));
    const QStringList joint = frameOf("DualHLBFGS");
    EXPECT_EQ(joint.filter("[ERROR!]").join('\n').toStdString(),
              "[ERROR!]the run's next point leaves the range a data file holds (finite single-precision numbers): it "
              "ends at its last point within it");
    EXPECT_FALSE(anyLineStartsWith(joint, "[Energy]"));
    EXPECT_FALSE(anyLineStartsWith(joint, "----Energy After"));
    EXPECT_FALSE(console().contains(QRegularExpression("\\bnan\\b", QRegularExpression::CaseInsensitiveOption)));
    for (const ERData* set : {w.primeERdata, w.dualERdata}) {
        for (const Entity* e : set->entityList)
            EXPECT_TRUE(fileHoldsNumber(e->x) && fileHoldsNumber(e->y)) << e->x << ", " << e->y;
        for (double a : set->monogonRotationList())
            EXPECT_TRUE(fileHoldsNumber(a)) << a;
    }

    const std::string primeFile = kova::test::scratchRoot() + "/range.er";
    const std::string dualFile = kova::test::scratchRoot() + "/range-dual.er";
    kova::test::prompt().answer(QString::fromStdString(primeFile));
    w.on_actionSave_Kova_Data_triggered();
    kova::test::prompt().answer(QString::fromStdString(dualFile));
    w.on_actionSave_Dual_Kova_Data_triggered();
    const int primeEntities = w.primeERdata->entityCount();
    const int dualEntities = w.dualERdata->entityCount();
    ASSERT_TRUE(w.OpenERFile(primeFile, w.primeVis));
    EXPECT_EQ(w.primeERdata->entityCount(), primeEntities);
    ASSERT_TRUE(w.OpenERFile(dualFile, w.primeVis));
    EXPECT_EQ(w.primeERdata->entityCount(), dualEntities);
}
