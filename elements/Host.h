#pragma once
// What the core asks of the main window while it works: repaint the views, fit them to the
// data, let pending user events run, count energy evaluations, report iterations, save
// screenshots and tell the time. The default host does nothing but count and tell the time, so
// the core runs without a window; the main window installs itself, tests install recorders.

class ERData;

// Which view a request is about. Focused is the view commands act on.
enum class HostView
{
    Focused,
    Prime,
    Dual
};

class Host
{
public:
    virtual ~Host() = default;

    // Synchronous repaint of the prime view (and the dual view when it is shown).
    virtual void refreshVisWidgets() {}
    // Whether a repaint asked for now would be drawn at once: a run's frames are paced, and a
    // step whose showing costs much is shown only when its frame is due.
    virtual bool viewFrameDue() { return true; }
    // Recomputes the view's data box and fits the view to it.
    virtual void fitVisToData(HostView) {}
    // Lets pending user events run; the stop command can set the stop flag from here.
    virtual void processEvents() {}
    // Called once at the start of every energy evaluation.
    virtual void countEnergyEvaluation() { ++evaluationCount; }
    // Called after every accepted optimiser step.
    virtual void onOptimizationIteration() {}
    // Collects the per-entity arrows of a gradient or search direction (n values of v).
    virtual void computeGradientDirections(ERData*, int /*n*/, const double* /*v*/) {}
    // Saves a numbered screenshot of a view during an animated optimisation.
    virtual void saveScreenshot(bool /*resetFolder*/, HostView) {}
    // Milliseconds of a steady clock; paces the events let run during work that shows nothing.
    virtual double clockMs();

    int evaluationCount = 0;
};

// The installed host (not owned); null restores the default, which does nothing.
void installHost(Host* host);
Host& host();
