#pragma once
// What an animated run (minimiser iterations, kept swaps) shows of one step, how a run's result
// is written back (whole, or not at all), and how often a run lets the window's events run during
// work that has no step to show.

#include "elements/Host.h"

#include <initializer_list>
#include <memory>
#include <vector>

class ERData;
class SetGeometry;

// The set at its n free variables x, centres and shapes following.
void showFreePositions(ERData& data, int n, const double* x);
// A set and its dual at a dual vector (setDualVectorLocations: both or neither), centres and
// shapes following.
void showDualPositions(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual);
// The same, then every relationship of both sets refreshed: the end of a joint run or search.
void writeBackDualPositions(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual);

// The layout of a run's sets (SetGeometry) as it was before the run first changed them, kept from
// that change to the run's end. The first change is the write-back, or in an animated run its
// first frame: a frame that runs out of memory part way leaves the sets half moved, and what the
// write-back then falls back on must be whole. A write-back through write() lands whole or not at
// all: when it throws, the sets are put back and the exception goes on. A run that ends without
// writing back (memory ran out before its end) puts back what its frames changed. One run at a
// time.
class RunLayouts
{
public:
    // Keeps nothing yet.
    explicit RunLayouts(ERData& set);
    RunLayouts(ERData& set, ERData& other);
    ~RunLayouts();
    RunLayouts(const RunLayouts&) = delete;
    RunLayouts& operator=(const RunLayouts&) = delete;

    // Before the sets change: keeps them unless they are kept already. Running out of memory
    // here keeps nothing.
    void keep();
    // The frames' keep(): that of the run going on, if any.
    static void keepBeforeFrame();

    template <typename Write>
    void write(Write change)
    {
        keep();
        try {
            change();
        } catch (...) {
            restore();
            throw;
        }
        written = true;
    }

private:
    void restore() noexcept;

    ERData* sets[2];
    int setCount;
    std::vector<std::unique_ptr<SetGeometry>> kept;
    bool written = false;
    RunLayouts* outer;
};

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
