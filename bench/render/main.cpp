// The render benchmarks need a GUI application and a display (xvfb-run).

#include "RenderBench.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <QApplication>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace kova::bench {

namespace {
std::unique_ptr<ERData> g_data;
std::unique_ptr<OGLWidget> g_view;
} // namespace

ERData& renderData()
{
    if (!g_data)
        g_data = viewDataSet(10000, 5000);
    return *g_data;
}

OGLWidget& renderView()
{
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    if (!g_view) {
        g_view = std::make_unique<OGLWidget>();
        g_view->resize(kFrameWidth, kFrameHeight);
        g_view->show();
        QCoreApplication::processEvents();
        g_view->erData = &renderData();
    }
    OGLWidget& v = *g_view;
    v.composedDualVis = false;
    v.composedDualRegularStyle = false;
    v.showEntityLabels = false;
    v.showRelationshipLabels = false;
    v.fitViewToData(false);
    return v;
}

void releaseRenderView()
{
    g_view.reset();
}

void FrameClock::report(benchmark::State& state)
{
    if (times.empty())
        return;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["worst_ms"] = sorted.back();
}

double timeFrame(OGLWidget& view)
{
    const auto start = std::chrono::steady_clock::now();
    view.makeCurrent();
    view.glFunctions->glEnable(GL_MULTISAMPLE);
    view.drawScene(view.viewportWidth, view.viewportHeight);
    view.glFunctions->glFinish();
    const auto end = std::chrono::steady_clock::now();
    view.doneCurrent();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void runFrames(benchmark::State& state, OGLWidget& view)
{
    if (!view.glReady()) {
        state.SkipWithError("no GL context");
        return;
    }
    timeFrame(view); // the first frame builds caches
    FrameClock clock;
    for (auto _ : state) {
        const double ms = timeFrame(view);
        clock.add(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    clock.report(state);
}

} // namespace kova::bench

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_render needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kova::bench::releaseRenderView();
    return 0;
}
