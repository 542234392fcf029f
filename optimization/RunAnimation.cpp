#include "optimization/RunAnimation.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/OptimizationVariables.h"

void showFreePositions(ERData& data, int n, const double* x)
{
    data.setFreeLocations(n, x);
    data.updateRelationshipCenters();
    data.updateRelationshipShapes(-1);
}

void showDualPositions(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual)
{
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
    if (!pace.due(host().clockMs()))
        return;
    host().processEvents();
    pace.ran(host().clockMs());
}
