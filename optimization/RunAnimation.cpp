/*
 * Keeps the layout a run started from, so that only a whole run lands and a broken one is put
 * back. Each RunLayouts registers itself while it lives, so frame-showing code can reach the run
 * in progress without being handed it. The show functions call keepBeforeFrame before moving any
 * set. EventPace and eventsWhenDue let the window's events through at a fixed pace of work.
 */
#include "optimization/RunAnimation.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/SetGeometry.h"
#include "optimization/OptimizationVariables.h"

#include <utility>

namespace {

// The innermost live RunLayouts. The constructors push onto it and the destructor pops back to
// outer.
RunLayouts* g_runLayouts = nullptr;

} // namespace

RunLayouts::RunLayouts(ERData& set) : sets{&set, nullptr}, setCount(1), outer(g_runLayouts)
{
    g_runLayouts = this;
}

RunLayouts::RunLayouts(ERData& set, ERData& other) : sets{&set, &other}, setCount(2), outer(g_runLayouts)
{
    g_runLayouts = this;
}

RunLayouts::~RunLayouts()
{
    // A run that never finished write() puts back what its frames changed; nothing is put back if
    // nothing was kept.
    if (!written)
        restore();
    g_runLayouts = outer;
}

void RunLayouts::keep()
{
    if (!kept.empty())
        return;
    // Built aside and moved in only when complete: if a SetGeometry cannot be allocated part way,
    // kept stays empty rather than half filled.
    std::vector<std::unique_ptr<SetGeometry>> taken;
    taken.reserve(static_cast<std::size_t>(setCount));
    for (int k = 0; k < setCount; ++k)
        taken.push_back(std::make_unique<SetGeometry>(*sets[k]));
    kept = std::move(taken);
}

void RunLayouts::keepBeforeFrame()
{
    if (g_runLayouts)
        g_runLayouts->keep();
}

void RunLayouts::restore() noexcept
{
    for (const std::unique_ptr<SetGeometry>& set : kept)
        set->restore();
    // Put back once: a second time would bring the new layout back.
    kept.clear();
}

void showFreePositions(ERData& data, int n, const double* x)
{
    // Must come before the sets move, so the geometry kept is the one from before the run.
    RunLayouts::keepBeforeFrame();
    data.setFreeLocations(n, x);
    data.updateRelationshipCenters();
    data.updateRelationshipShapes(-1);
}

void showDualPositions(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual)
{
    RunLayouts::keepBeforeFrame();
    setDualVectorLocations(prime, n, xPrime, dual, m, xDual);
    for (ERData* set : {&prime, &dual}) {
        set->updateRelationshipCenters();
        set->updateRelationshipShapes(-1);
    }
}

void writeBackDualPositions(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual)
{
    showDualPositions(prime, n, xPrime, dual, m, xDual);
    prime.refreshRelationships();
    dual.refreshRelationships();
}

bool animationFrameWanted()
{
    return mainSettings().automaticSaveAnimation || host().viewFrameDue();
}

void showAnimationFrame(std::initializer_list<HostView> views)
{
    if (mainSettings().autoAdjustViewpoint)
        for (HostView view : views)
            host().fitVisToData(view);
    host().refreshVisWidgets();
    if (mainSettings().automaticSaveAnimation)
        for (HostView view : views)
            host().saveScreenshot(false, view);
}

EventPace::EventPace(double startMs, double intervalMs) : interval(intervalMs), nextAt(startMs + intervalMs) {}

void eventsWhenDue(EventPace& pace)
{
    // Reading the clock again after processEvents means the time spent on events does not count as
    // work. For example, with start 1000 and interval 50, events first run at 1050; if they end at
    // 1070, the next are due at 1120.
    if (!pace.due(host().clockMs()))
        return;
    host().processEvents();
    pace.ran(host().clockMs());
}
