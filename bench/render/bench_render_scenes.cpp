// Frames of two larger shapes of data at 1280 x 800: a dense set shaped like a real one (17
// entities, 2,000 loops, 1,300 lenses, 500 larger relationships), fitted; and an edge list of
// 50,000 lines (100,000 entities, 50,000 lenses) as it opens, in the view's start camera. Each
// is timed on its first frame (a data set just installed) and on frames built again after a
// wheel notch of zoom; and on building its scene alone, without GL (what the program's own
// thread does for a built frame before the driver's part), whose medians the program prints
// as "SCENE <set> = <ms>" lines at its end.

#include "RenderBench.h"

#include "elements/Entity.h"
#include "erdata/ERData.h"

#include <chrono>
#include <memory>
#include <string>

namespace kova::bench {
namespace {

enum SetShape
{
    Dense,
    Edges100k
};

std::unique_ptr<ERData> makeSet(int shape)
{
    return shape == Dense ? loopsAndLensesSet(17, 2000, 1300, 500) : edgeListSet(50000);
}

// The camera a set is shown in: the dense set fitted, the edge list in the start camera (the
// edge-list import does not fit the view).
OGLWidget& showSet(ERData& data, int shape)
{
    OGLWidget& view = renderViewOf(data);
    if (shape == Dense)
        view.fitViewToData(false);
    else
        view.resetView();
    return view;
}

ERData& keptSet(int shape)
{
    static std::unique_ptr<ERData> sets[2];
    if (!sets[shape])
        sets[shape] = makeSet(shape);
    return *sets[shape];
}

void BM_FrameFirst(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    FrameClock clock;
    int frame = 0;
    for (auto _ : state) {
        std::unique_ptr<ERData> data = makeSet(shape);
        // A set of the same values would find the last one's scene kept.
        data->entityList.front()->x += 1e-9 * ++frame;
        OGLWidget& view = showSet(*data, shape);
        if (!view.glReady()) {
            state.SkipWithError("no GL context");
            break;
        }
        const FrameTime t = timeFrame(view);
        clock.add(t.wallMs);
        clock.addCpu(t.cpuMs);
        state.SetIterationTime(t.wallMs / 1000.0);
        view.erData = nullptr;
    }
    clock.report(state);
}

void BM_SceneBuild(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    OGLWidget& view = showSet(keptSet(shape), shape);
    OGLWidget::SceneCapture capture;
    FrameClock clock;
    for (auto _ : state) {
        // Kept storage: the capture's copy costs about what the upload of a frame does.
        capture.positions.clear();
        capture.colours.clear();
        capture.glSteps.clear();
        const auto start = std::chrono::steady_clock::now();
        view.captureScene(capture, kFrameWidth, kFrameHeight);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        clock.add(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    clock.report(state);
    state.counters["vertices"] = static_cast<double>(capture.positions.size() / 3);
    reportLine(std::string("SCENE ") + (shape == Dense ? "dense" : "edges100k"), clock.median());
}

void BM_FrameRebuilt(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    runFrames(state, showSet(keptSet(shape), shape), BetweenFrames::Zoom);
}

} // namespace

BENCHMARK(BM_FrameFirst)->ArgName("set")->Arg(Dense)->Arg(Edges100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SceneBuild)->ArgName("set")->Arg(Dense)->Arg(Edges100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FrameRebuilt)->ArgName("set")->Arg(Dense)->Arg(Edges100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace kova::bench
