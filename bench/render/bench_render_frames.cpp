// Whole frames of the 10,000 / 5,000 data set at 1280 x 800, each after an edit of the data (as
// during an animated run): the defaults (lit spheres and cylinders), flat mode (discs and
// lines), labels on and the composed dual scene; then frames of the defaults after no change at
// all and after a pan.

#include "RenderBench.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <memory>

namespace kova::bench {
namespace {

void BM_FrameDefaults(benchmark::State& state)
{
    runFrames(state, renderView());
}

void BM_FrameFlat(benchmark::State& state)
{
    OGLWidget& view = renderView();
    mainSettings().drawNodesAsSphere = false;
    mainSettings().drawNodeSphereShader = false;
    mainSettings().drawCylinders = false;
    mainSettings().drawEdgeCylinderShader = false;
    mainSettings().drawPolygonWithPlaneShading = false;
    runFrames(state, view);
}

void BM_FrameLabels(benchmark::State& state)
{
    OGLWidget& view = renderView();
    view.showEntityLabels = true;
    view.showRelationshipLabels = true;
    runFrames(state, view);
}

void BM_FrameComposed(benchmark::State& state)
{
    OGLWidget& view = renderView();
    ERData& data = renderData();
    static std::unique_ptr<ERData> dual;
    if (!dual) {
        data.computeBoundingBox(false, true);
        dual.reset(data.buildDualData());
        dual->refreshRelationships();
    }
    view.composedDualVis = true;
    runFrames(state, view);
    view.composedDualVis = false;
}

void BM_FrameUnchanged(benchmark::State& state)
{
    runFrames(state, renderView(), BetweenFrames::Nothing);
}

void BM_FramePan(benchmark::State& state)
{
    runFrames(state, renderView(), BetweenFrames::Pan);
}

} // namespace

BENCHMARK(BM_FrameDefaults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FrameFlat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FrameLabels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FrameComposed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FrameUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FramePan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace kova::bench
