// The Selection panel on a dense set shaped like a real one, hubSet(17, 2070, 1300, 511): 17
// entities and 3,881 relationships, each adjacent to some 1,400 to 3,000 others, so that each
// relationship's block in the panel has that many lines.
//   Panel/SelectRe/n:<n>: "Select Re" with the indices of n relationships spread over the set
//     (every 3881/n-th: loops, lenses and larger ones), the window hidden and the panel shown
//     on its own, so that no frame is drawn;
//   Panel/SelectEn/label:<n>: "Select En" of entity 0 of a set of three entities whose label
//     has n characters (the data file takes lines up to 16 MB), the panel shown on its own;
//   Panel/CtrlClick/selected:100: one more relationship toggled into a selection of 100 and
//     the view's signal, as a Ctrl-click does once its pick has found the relationship;
//   Panel/Lasso/dual: a lasso closed around every entity of the set's dual view (3,881
//     entities, each listing some 1,270 neighbours: about 4.9 million lines in all);
//   Window/SelectRe/n:<n>: "Select Re" clicked in the shown window, the set opened from a data
//     file, "Relations" shown, the software renderer; until the prime view's next frame;
//   Window/Frame/relations:<0|1>: one frame of the prime view of that window, with "Relations"
//     on the Vis tab ticked or not;
//   Window/HighLight/entities:17, Window/HighLight/relationships:1: "HighLight" clicked in that
//     window with "Relations" shown and all 17 entities, or the last relationship (3 to 8
//     entities), selected in the panel; from the click until the last pulse has ended and the
//     window is idle. The time here is the wall time (the pulses are timed, four one second
//     apart), the target 4 s plus two of the window's frames; counters: pulses_s, the wall time
//     until the last pulse's last step (without the wait for the idle window, which on a loaded
//     machine can take a second); cpu_s, the program thread's CPU time (most of it the benchmark's own
//     polling of the events while the pulses wait for their timers); frames, the window's
//     compositions of the prime view; rest, 1 when the view ends at the sizes it had.
// The time is the program thread's CPU time from the command until the window is idle again:
// the command, its frame, and the panel's layout of its text, which runs in steps between
// other events once the command has returned. Counters: answer_s, the thread's CPU time until
// the window first answers (the command and the events it left queued, the first paint
// included); wall_s, the wall time until idle; lines, the panel's lines afterwards. Each case
// runs five times; the report gives medians.
// Targets on a quiet machine: Panel/SelectEn 2,000,000 <= 0.1 s; Panel/SelectRe 15 <= 0.1 s, 100 <= 0.5 s, 500 <= 1 s and within
// the panel's bound; CtrlClick <= 0.1 s; Lasso <= 1 s; Window/SelectRe 15 <= 0.5 s, 100 <= 2 s.

#include "FilePrompt.h"
#include "GeneratedData.h"

#include "io/ERDataFile.h"
#include "ui/DockControl.h"
#include "ui/DockSelectElement.h"
#include "ui/MainWindow.h"
#include "ui_DockSelectElement.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/Application.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace {

std::unique_ptr<ERData> denseSet()
{
    return kova::bench::hubSet(17, 2070, 1300, 511);
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the events until 30 rounds in a row, a millisecond apart, find nothing to do.
void runUntilIdle()
{
    for (int quiet = 0; quiet < 30;) {
        const double before = threadSeconds();
        QApplication::processEvents();
        quiet = threadSeconds() - before < 2e-4 ? quiet + 1 : 0;
        QThread::usleep(1000);
    }
}

QTextEdit* panelText(MainWindow& window)
{
    return window.ui->dockWidgetContents_Information->ui->textEdit;
}

// A hidden window holding the set (the dense one by default), with the Selection panel shown
// on its own.
std::unique_ptr<MainWindow> panelWindow(std::unique_ptr<ERData> set = denseSet())
{
    auto window = std::make_unique<MainWindow>();
    ERData* data = set.release();
    data->refreshRelationships();
    window->set_ERdata(data, window->primeVis, true);
    QDockWidget* dock = window->ui->dockWidget_Information;
    dock->setFloating(true);
    dock->resize(320, 700);
    dock->show();
    runUntilIdle();
    return window;
}

// Indices of n relationships spread over the set.
QString spreadIndices(int n, int count)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QString::number(i * (count / n)) + ' ';
    return text;
}

// Times command, then the events until idle; the manual time is the thread's CPU time.
void measure(benchmark::State& state, MainWindow& window, const std::function<void()>& command)
{
    const double cpu0 = threadSeconds(), wall0 = wallSeconds();
    command();
    QApplication::processEvents();
    const double answer = threadSeconds() - cpu0;
    runUntilIdle();
    state.SetIterationTime(threadSeconds() - cpu0);
    state.counters["answer_s"] = answer;
    state.counters["wall_s"] = wallSeconds() - wall0;
    state.counters["lines"] = panelText(window)->document()->blockCount();
}

void BM_SelectRe(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto window = panelWindow();
    Ui::DockSelectElement* form = window->ui->dockWidgetContents_Information->ui;
    form->radioButton_indices->setChecked(true);
    form->lineEdit_SelectInput->setText(spreadIndices(n, window->primeERdata->relationshipCount()));
    for (auto _ : state) {
        // From an empty panel: one that shows the text already has nothing to write.
        window->primeVis->clearSelectedRelationships();
        window->primeVis->showSelectedElementInfo();
        runUntilIdle();
        measure(state, *window, [&] { window->select_relationships_fromInput(); });
    }
}

void BM_LongLabel(benchmark::State& state)
{
    auto set = kova::bench::build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1}, {1, 2}});
    for (Entity* e : set->entityList)
        e->resetLabel();
    for (Relationship* r : set->relationshipList)
        r->resetLabel();
    set->entityList[0]->label = std::string(size_t(state.range(0)), 'a');
    auto window = panelWindow(std::move(set));
    Ui::DockSelectElement* form = window->ui->dockWidgetContents_Information->ui;
    form->radioButton_indices->setChecked(true);
    form->lineEdit_SelectInput->setText("0");
    for (auto _ : state) {
        window->primeVis->clearSelectedEntities();
        window->primeVis->showSelectedElementInfo();
        runUntilIdle();
        measure(state, *window, [&] { window->select_entities_fromInput(); });
    }
}

void BM_CtrlClick(benchmark::State& state)
{
    const int selected = int(state.range(0));
    auto window = panelWindow();
    OGLWidget* view = window->primeVis;
    const std::vector<Relationship*>& list = window->primeERdata->relationshipList;
    const int step = int(list.size()) / (selected + 1);
    for (auto _ : state) {
        view->clearSelectedRelationships();
        for (int i = 0; i < selected; ++i)
            view->toggleRelationshipSelection(list[size_t(i * step)]);
        emit view->selectedElementsChanged(PRIME_VIS);
        runUntilIdle();
        measure(state, *window, [&] {
            view->toggleRelationshipSelection(list[size_t(selected * step)]);
            emit view->selectedElementsChanged(PRIME_VIS);
        });
    }
}

void BM_LassoDual(benchmark::State& state)
{
    auto window = panelWindow();
    window->createDualERdata();
    OGLWidget* view = window->dualVis;
    ERData* dual = window->dualERdata;
    dual->computeBoundingBox(false, true);
    const double margin = 1.0 + 0.1 * std::max(dual->maxX - dual->minX, dual->maxY - dual->minY);
    for (auto _ : state) {
        view->clearSelectedEntities();
        view->clearLasso();
        view->showSelectedElementInfo();
        runUntilIdle();
        for (const Point3& p : {Point3{dual->minX - margin, dual->minY - margin, 0}, Point3{dual->maxX + margin, dual->minY - margin, 0},
                                Point3{dual->maxX + margin, dual->maxY + margin, 0}, Point3{dual->minX - margin, dual->maxY + margin, 0}})
            view->addLassoPoint(p);
        measure(state, *window, [&] {
            view->selectInLasso();
            emit view->selectedElementsChanged(DUAL_VIS);
        });
        state.counters["selected"] = double(view->selectedEntityList.size());
    }
}

kova::bench::FilePrompt g_prompt;
QString g_denseFile;

// The shown window, the dense set opened from its data file through the Open command.
std::unique_ptr<MainWindow> openedWindow()
{
    installPrompt(&g_prompt);
    g_prompt.file = g_denseFile;
    auto window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    window->show();
    window->on_actionOpen_Kova_Data_triggered();
    return window;
}

void BM_WindowSelectRe(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto window = openedWindow();
    window->ui->dockWidget_Information->show();
    runUntilIdle();
    Ui::DockSelectElement* form = window->ui->dockWidgetContents_Information->ui;
    form->radioButton_indices->setChecked(true);
    form->lineEdit_SelectInput->setText(spreadIndices(n, window->primeERdata->relationshipCount()));
    int frames = 0;
    QObject::connect(window->primeVis, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
    for (auto _ : state) {
        window->primeVis->clearSelectedRelationships();
        window->primeVis->showSelectedElementInfo();
        runUntilIdle();
        frames = 0;
        measure(state, *window, [&] { form->pushButton_SelectRelationships->click(); });
        state.counters["frames"] = frames;
    }
    window.reset();
    installPrompt(nullptr);
}

// One frame of the prime view, with "Relations" on the Vis tab ticked (1) or not (0).
void BM_WindowFrame(benchmark::State& state)
{
    auto window = openedWindow();
    // As a person unticks it: the switch answers clicks only.
    QCheckBox* relations = window->dockControl->ui->checkBox_ShowRelationships;
    if (relations->isChecked() != (state.range(0) != 0))
        relations->click();
    runUntilIdle();
    for (auto _ : state)
        measure(state, *window, [&] { window->primeVis->repaint(); });
    window.reset();
    installPrompt(nullptr);
}

void BM_WindowHighLight(benchmark::State& state)
{
    auto window = openedWindow();
    window->ui->dockWidget_Information->show();
    runUntilIdle();
    // Selected as a person does, in the panel.
    OGLWidget* view = window->primeVis;
    Ui::DockSelectElement* form = window->ui->dockWidgetContents_Information->ui;
    form->radioButton_indices->setChecked(true);
    const int count = state.range(0) > 0 ? window->primeERdata->entityCount() : window->primeERdata->relationshipCount();
    form->lineEdit_SelectInput->setText(state.range(0) > 0 ? spreadIndices(count, count) : QString::number(count - 1));
    (state.range(0) > 0 ? form->pushButton_SelectEntities : form->pushButton_SelectRelationships)->click();
    runUntilIdle();
    int frames = 0;
    QObject::connect(view, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
    QPushButton* button = form->pushButton_HighlightSelectedElements;
    // The pulses read the window's clock at every step: the last reading is their end.
    double pulsesEnd = 0.0;
    window->frameClock = [&] {
        if (window->pulseRunning)
            pulsesEnd = wallSeconds();
        return frameClockMs();
    };
    for (auto _ : state) {
        frames = 0;
        const double cpu0 = threadSeconds(), wall0 = wallSeconds();
        button->click();
        // The last pulse is due 3 s after the click.
        while (wallSeconds() - wall0 < 3.05) {
            QApplication::processEvents();
            QThread::usleep(1000);
        }
        runUntilIdle();
        state.SetIterationTime(wallSeconds() - wall0);
        state.counters["pulses_s"] = pulsesEnd - wall0;
        state.counters["cpu_s"] = threadSeconds() - cpu0;
        state.counters["frames"] = frames;
        state.counters["rest"] = view->highlightFactor == 1.0 && view->shownHighlightFactor == 1.0;
    }
    window.reset();
    installPrompt(nullptr);
}

BENCHMARK(BM_SelectRe)->Name("Panel/SelectRe")->ArgName("n")->Arg(15)->Arg(100)->Arg(500)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLabel)->Name("Panel/SelectEn")->ArgName("label")->Arg(300000)->Arg(2000000)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtrlClick)->Name("Panel/CtrlClick")->ArgName("selected")->Arg(100)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LassoDual)->Name("Panel/Lasso/dual")->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFrame)->Name("Window/Frame")->ArgName("relations")->Arg(1)->Arg(0)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowSelectRe)->Name("Window/SelectRe")->ArgName("n")->Arg(15)->Arg(100)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowHighLight)->Name("Window/HighLight")->ArgNames({"entities", "relationships"})
    ->Args({17, 0})->Args({0, 1})
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<QApplication> app = createApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    g_denseFile = folder.filePath("dense.er");
    const std::unique_ptr<ERData> data = denseSet();
    if (!saveERDataFile(g_denseFile.toStdString(), data.get())) {
        std::fprintf(stderr, "cannot write %s\n", g_denseFile.toLocal8Bit().constData());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
