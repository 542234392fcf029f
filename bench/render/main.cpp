// The render benchmarks need a GUI application and a display (xvfb-run).

#include "RenderBench.h"

#include "elements/Entity.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/Application.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace kova::bench {

namespace {
// Built on the first renderData call and kept for the whole process; the view is likewise created
// once by renderView and shared by every case.
std::unique_ptr<ERData> g_data;
std::unique_ptr<OGLWidget> g_view;
// Keyed by name, so a later reportLine of the same name replaces the earlier value, and
// printReportLines prints the lines in name order.
std::map<std::string, double> g_lines;
} // namespace

void reportLine(const std::string& name, double ms)
{
    g_lines[name] = ms;
}

void printReportLines()
{
    for (const auto& line : g_lines)
        std::printf("%s = %.1f ms\n", line.first.c_str(), line.second);
}

ERData& renderData()
{
    if (!g_data)
        g_data = viewDataSet(10000, 5000);
    return *g_data;
}

// Settings and option globals are reset on every call, but the widget is created only on the
// first; processEvents lets the shown window be handled before any frame is drawn.
OGLWidget& renderView()
{
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    if (!g_view) {
        g_view = std::make_unique<OGLWidget>();
        g_view->resize(kFrameWidth, kFrameHeight);
        g_view->show();
        QCoreApplication::processEvents();
    }
    OGLWidget& v = *g_view;
    v.erData = &renderData();
    v.composedDualVis = false;
    v.composedDualRegularStyle = false;
    v.showEntityLabels = false;
    v.showRelationshipLabels = false;
    v.fitViewToData(false);
    return v;
}

// Goes through renderView so settings are reset, but the camera stays fitted to renderData's set,
// not to data.
OGLWidget& renderViewOf(ERData& data)
{
    OGLWidget& v = renderView();
    v.erData = &data;
    return v;
}

void releaseRenderView()
{
    g_view.reset();
}

namespace {

// Takes a copy, so sorting leaves the clock's order alone; with an even count it returns the upper
// middle, e.g. 10 times give the sixth smallest.
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

double FrameClock::median() const
{
    return medianOf(times);
}

void FrameClock::report(benchmark::State& state)
{
    if (times.empty())
        return;
    state.counters["median_ms"] = medianOf(times);
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
    if (!cpuTimes.empty())
        state.counters["cpu_ms"] = medianOf(cpuTimes);
}

namespace {

// Counts only the calling thread, so work on other threads is left out of cpu_ms.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void changeBetweenFrames(OGLWidget& view, BetweenFrames between, int frame)
{
    // The sign alternates from frame 0, so each pair of frames undoes itself: the nudge by 1e-9,
    // the pan and the zoom factor exp(-1/30) times exp(1/30) all return to the start.
    const double sign = frame % 2 == 0 ? 1.0 : -1.0;
    switch (between) {
    case BetweenFrames::DataEdit:
        renderData().entityList.front()->x += sign * 1e-9;
        break;
    case BetweenFrames::Nothing:
        break;
    case BetweenFrames::Pan:
        view.panX += static_cast<float>(sign * 2.0 * 2.0 * view.zoom / view.viewportHeight);
        break;
    case BetweenFrames::Zoom:
        view.zoom *= static_cast<float>(std::exp(-sign / 30.0));
        break;
    }
}

} // namespace

FrameTime timeFrame(OGLWidget& view)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    view.makeCurrent();
    view.glFunctions->glEnable(GL_MULTISAMPLE);
    view.drawScene(view.viewportWidth, view.viewportHeight);
    // glFinish comes before the end readings, so the wall time includes GL finishing the frame;
    // doneCurrent stays outside the timing.
    view.glFunctions->glFinish();
    const double cpuEnd = threadCpuMs();
    const auto end = std::chrono::steady_clock::now();
    view.doneCurrent();
    return FrameTime{std::chrono::duration<double, std::milli>(end - start).count(), cpuEnd - cpuStart};
}

void runFrames(benchmark::State& state, OGLWidget& view, BetweenFrames between)
{
    if (!view.glReady()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Untimed, so the timed iterations start after the caches exist.
    timeFrame(view); // the first frame builds caches
    FrameClock clock;
    int frame = 0;
    for (auto _ : state) {
        changeBetweenFrames(view, between, frame++);
        const FrameTime t = timeFrame(view);
        clock.add(t.wallMs);
        clock.addCpu(t.cpuMs);
        state.SetIterationTime(t.wallMs / 1000.0);
    }
    clock.report(state);
}

} // namespace kova::bench

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_render needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    // The application must outlive the view, so releaseRenderView runs before it goes out of
    // scope.
    const auto app = createApplication(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kova::bench::printReportLines();
    kova::bench::releaseRenderView();
    return 0;
}
