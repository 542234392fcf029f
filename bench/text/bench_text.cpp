// Frames of a 1280 x 800 view with the label overlays on, against the same frame without
// them: 10,000 entities and 5,000 relationships, each frame timed with glFinish before the
// clock stops. Counters: median and worst frame in milliseconds.

#include "support/GeneratedData.h"

#include "vis/OGLWidget.h"

#include <QApplication>
#include <QOpenGLFramebufferObject>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// The widget and the offscreen framebuffer share this size, so drawScene fills the whole buffer.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Scene
{
    std::unique_ptr<ERData> data;
    std::unique_ptr<OGLWidget> view;
};

Scene& scene()
{
    // A function-local static, built on the first call and shared by all four label cases, so
    // building 10,000 entities and the widget is never inside a timed loop.
    static Scene s = [] {
        Scene made;
        made.data = kova::bench::randomHypergraph(10000, 5000);
        for (Entity* e : made.data->entityList) {
            e->resetLabel();
            e->size = 0.2;
        }
        for (Relationship* r : made.data->relationshipList) {
            r->resetLabel();
            r->setObserver(computeCentroid(r->entityList()));
        }
        made.view = std::make_unique<OGLWidget>();
        made.view->resize(kWidth, kHeight);
        made.view->show();
        // Lets the newly shown widget handle its pending events before the data is attached and
        // fitted.
        QApplication::processEvents();
        made.view->erData = made.data.get();
        made.view->fitViewToData(false);
        return made;
    }();
    return s;
}

// Each value is passed as the benchmark's argument and cast back from state.range(0).
enum Labels
{
    kNone,
    kEntityLabels,
    kAllLabelsAndIndices,
    kAutoResized
};

void BM_LabelFrame(benchmark::State& state)
{
    Scene& s = scene();
    OGLWidget& view = *s.view;
    if (!view.glReady()) {
        state.SkipWithError("no GL 4.5 compatibility context (run under a display)");
        return;
    }
    const auto labels = static_cast<Labels>(state.range(0));
    // kNone turns every overlay off, kEntityLabels shows entity labels only, kAllLabelsAndIndices
    // shows all four, and kAutoResized shows entity labels with auto-resizing.
    view.showEntityLabels = labels != kNone;
    view.showEntityIndices = labels == kAllLabelsAndIndices;
    view.showRelationshipLabels = labels == kAllLabelsAndIndices;
    view.showRelationshipIndices = labels == kAllLabelsAndIndices;
    view.autoResizeEntityLabels = labels == kAutoResized;

    // The context must be current before the framebuffer is created and bound, so frames go into a
    // 4-sample offscreen buffer rather than the window.
    view.makeCurrent();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(4);
    QOpenGLFramebufferObject fbo(kWidth, kHeight, format);
    fbo.bind();
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.drawScene(kWidth, kHeight);
        // Waits for the GPU to finish, so the time covers the drawing and not just issuing its
        // commands.
        view.glFunctions->glFinish();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        frames.push_back(took.count());
    }
    fbo.release();
    view.doneCurrent();
    std::sort(frames.begin(), frames.end());
    // With 10 iterations, index 5 is the sixth fastest frame.
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
}

BENCHMARK(BM_LabelFrame)
    ->ArgName("labels")
    ->Arg(kNone)
    ->Arg(kEntityLabels)
    ->Arg(kAllLabelsAndIndices)
    ->Arg(kAutoResized)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Destroys the widget while the QApplication still exists; the static Scene would otherwise
    // outlive it.
    scene().view.reset();
    return 0;
}
