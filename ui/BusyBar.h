#pragma once
// The status bar's progress bar. Shown without a range it is a busy indicator, which the style
// animates some 60 times a second; every one of those frames composes the whole window again,
// the views' pictures included, which with a software renderer costs several milliseconds, and
// tens of them on a busy machine. During a run that alone would slow the run by a third or more,
// so the indicator takes at most one frame per step: stepMs, or longer when composing the window
// is slow. It keeps moving, at that pace. Everything else of the bar is the plain progress bar's.

#include <QProgressBar>
#include <functional>

class BusyBar : public QProgressBar
{
public:
    explicit BusyBar(QWidget* parent = nullptr);

    // The least time between two frames of the busy animation: five a second still read as
    // moving, and cost a run about 2% of its time.
    double stepMs = 200.0;
    // What composing the window took at its last pass that drew no view (ms; the window reports
    // it): a frame of the indicator costs that. The step is at least costFactor times as long,
    // so the indicator takes at most about 2% of a run however slow composing is.
    double composeMs = 0.0;
    double costFactor = 50.0;
    // Milliseconds of a steady clock (tests set their own).
    std::function<double()> clock;

protected:
    bool event(QEvent* event) override;

private:
    double nextStepAt = 0.0;
};
