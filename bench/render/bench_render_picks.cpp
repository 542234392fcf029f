// Picks and the selection operations on the 10,000 / 5,000 data set at 1280 x 800: a pick on
// a dense pixel (with the grid kept, and right after a frame, which forgets it), a pick on an
// empty pixel, one move-drag step of the whole layout, a lasso over about 1,000 entities and
// the information panel for 1,000 selected entities.

#include "RenderBench.h"

#include "elements/Entity.h"
#include "erdata/ERData.h"
#include "ui/DockSelectElement.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>

namespace kova::bench {
namespace {

// Times each call of step and reports median and worst.
template <typename Step>
void timeSteps(benchmark::State& state, Step step)
{
    FrameClock clock;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        clock.add(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    clock.report(state);
}

// The pixel of the entity in the middle of the lattice.
QPoint densePixel(OGLWidget& view)
{
    const Point2 p = view.worldToPixel(renderData().entityList[5050]->getLoc());
    return QPoint(int(p.x), int(p.y));
}

// range(0): 0 entity, 1 relationship; range(1): 1 forgets the grid before each pick, as a
// frame drawn between two picks does.
void BM_PickDensePixel(benchmark::State& state)
{
    OGLWidget& view = renderView();
    if (!view.glReady()) {
        state.SkipWithError("no GL context");
        return;
    }
    const bool relationships = state.range(0) == 1;
    const bool afterFrame = state.range(1) == 1;
    const QPoint at = densePixel(view) + (relationships ? QPoint(3, 3) : QPoint(0, 0));
    int hit = -1;
    timeSteps(state, [&] {
        if (afterFrame)
            view.invalidatePickGrid();
        hit = relationships ? view.pickRelationship(at.x(), at.y(), false) : view.pickEntity(at.x(), at.y(), false);
    });
    state.counters["hit"] = hit;
}

void BM_PickEmptyPixel(benchmark::State& state)
{
    OGLWidget& view = renderView();
    view.zoom *= 3.0f; // the layout fills the middle third: the corner is empty
    int hits = 0;
    timeSteps(state, [&] {
        view.invalidatePickGrid();
        hits += view.pickEntity(3, 3, false) >= 0;
        hits += view.pickRelationship(3, 3, false) >= 0;
    });
    state.counters["hits"] = hits;
}

void sendMouse(OGLWidget& view, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

// Move mode with nothing selected: every entity moves and every relationship is updated.
void BM_MoveDragStepWholeLayout(benchmark::State& state)
{
    OGLWidget& view = renderView();
    view.mouseAction = ACTION_MOVE;
    view.clearSelectedEntities();
    view.clearSelectedRelationships();
    sendMouse(view, QEvent::MouseButtonPress, QPointF(600, 400), Qt::LeftButton);
    int step = 0;
    timeSteps(state, [&] {
        sendMouse(view, QEvent::MouseMove, QPointF(600 + (++step % 2 ? 1 : -1), 400), Qt::LeftButton);
    });
    sendMouse(view, QEvent::MouseButtonRelease, QPointF(600 + (step % 2 ? 1 : -1), 400), Qt::NoButton);
    view.mouseAction = ACTION_SELECT;
}

// A lasso over a tenth of the lattice; every run toggles the same entities.
void BM_LassoOverAThousandEntities(benchmark::State& state)
{
    OGLWidget& view = renderView();
    ERData& data = renderData();
    data.computeBoundingBox(false, true);
    const double w = (data.maxX - data.minX) * 0.316, h = (data.maxY - data.minY) * 0.316;
    const double x0 = data.minX, y0 = data.minY;
    view.resetSelections();
    view.clearSelectedEntities();
    view.clearLasso();
    for (const Point3& p : {Point3{x0, y0, 0}, Point3{x0 + w, y0, 0}, Point3{x0 + w, y0 + h, 0}, Point3{x0, y0 + h, 0}})
        view.addLassoPoint(p);
    size_t selected = 0;
    timeSteps(state, [&] {
        view.selectInLasso();
        selected = std::max(selected, view.selectedEntityList.size());
    });
    state.counters["selected"] = double(selected);
    view.clearSelectedEntities();
    view.clearLasso();
}

void BM_InfoPanelForAThousandEntities(benchmark::State& state)
{
    OGLWidget& view = renderView();
    ERData& data = renderData();
    DockSelectElement panel;
    view.infoPanel = &panel;
    view.clearSelectedEntities();
    for (int i = 0; i < 1000; ++i)
        view.toggleEntitySelection(data.entityList[size_t(i * 10)]);
    timeSteps(state, [&] { view.showSelectedElementInfo(); });
    view.infoPanel = nullptr;
    view.clearSelectedEntities();
}

} // namespace

BENCHMARK(BM_PickDensePixel)
    ->ArgNames({"relationship", "afterFrame"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_PickEmptyPixel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_MoveDragStepWholeLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LassoOverAThousandEntities)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_InfoPanelForAThousandEntities)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace kova::bench
