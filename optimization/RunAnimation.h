#pragma once
// What an animated run (minimiser iterations, kept swaps) shows of one step, how a joint run's
// result is written back, and how often a run lets the window's events run during work that has
// no step to show.

#include "elements/Host.h"

#include <initializer_list>

class ERData;

// The set at its n free variables x, centres and shapes following.
void showFreePositions(ERData& data, int n, const double* x);
// A set and its dual at a dual vector (setDualVectorLocations: both or neither), centres and
// shapes following.
void showDualPositions(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual);
// The same, then every relationship of both sets refreshed: the end of a joint run or search.
void writeBackDualPositions(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual);

// Whether a step is worth showing now: the views' frame is due, or every frame is saved.
bool animationFrameWanted();

// After a step moved the layout: the views fitted to the data when autoAdjustViewpoint is set,
// a repaint, then one saved frame of each view when automaticSaveAnimation is set.
void showAnimationFrame(std::initializer_list<HostView> views);

// Paces the window's events through long work that shows nothing (the drivers' swap passes):
// between two pieces of work, the events are due when intervalMs of work have gone by since the
// start or since they last ran. The time spent on the events is not work. Plain code: the caller
// passes the times (host().clockMs()).
class EventPace
{
public:
    explicit EventPace(double startMs, double intervalMs = 50.0);
    bool due(double nowMs) const { return nowMs >= nextAt; }
    // The events have run; the work goes on from nowMs.
    void ran(double nowMs) { nextAt = nowMs + interval; }

private:
    double interval;
    double nextAt;
};

// Lets the window's events through when pace says they are due.
void eventsWhenDue(EventPace& pace);
