/*
 * Pacing arithmetic for frames: FrameGate spaces a run's frames by their cost, and PulseGate fits
 * a pulse's frames into its time.
 */
#include "ui/FrameGate.h"

#include <algorithm>
#include <chrono>

FrameGate::FrameGate(double minGapMs, double costFactor) : minGap(minGapMs), factor(costFactor) {}

double FrameGate::gapAfter(double cost) const
{
    // With the defaults, a 3 ms frame gives a 40 ms gap and a 10 ms frame an 80 ms gap.
    return std::max(minGap, factor * cost);
}

void FrameGate::startRun(double nowMs, double frameCostMs)
{
    pending = false;
    nextFrameAt = nowMs + gapAfter(std::max(0.0, frameCostMs));
}

bool FrameGate::ask(double nowMs)
{
    if (!due(nowMs)) {
        pending = true;
        return false;
    }
    return true;
}

void FrameGate::drawn(double startMs, double endMs)
{
    pending = false;
    nextFrameAt = endMs + gapAfter(std::max(0.0, endMs - startMs));
}

bool FrameGate::endRun()
{
    const bool draw = pending;
    pending = false;
    return draw;
}

PulseGate::PulseGate(int stepCount, double pulseMs) : steps(std::max(2, stepCount)), pulse(pulseMs) {}

bool PulseGate::ask(int step, double nowMs, double frameCostMs) const
{
    const double cost = std::max(0.0, frameCostMs);
    // With 10 steps, 1000 ms and 100 ms frames, share is 100, so step 3 is drawn while now is at
    // most 200 ms after the ask.
    const double share = (pulse - cost) / (steps - 1);
    return nowMs + cost <= askedAt + step * share;
}

double frameClockMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
