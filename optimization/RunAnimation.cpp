#include "optimization/RunAnimation.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"

void showFreePositions(ERData& data, int n, const double* x)
{
    data.setFreeLocations(n, x);
    data.updateRelationshipCenters();
    data.updateRelationshipShapes(-1);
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
