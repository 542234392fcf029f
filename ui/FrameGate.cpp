#include "ui/FrameGate.h"

#include <algorithm>
#include <chrono>

FrameGate::FrameGate(double minGapMs, double costFactor) : minGap(minGapMs), factor(costFactor) {}

double FrameGate::gapAfter(double cost) const
{
    return std::max(minGap, factor * cost);
}

void FrameGate::startRun(double nowMs)
{
    waiting = false;
    nextFrameAt = nowMs + gapAfter(lastCost);
}

bool FrameGate::ask(double nowMs)
{
    if (nowMs < nextFrameAt) {
        waiting = true;
        return false;
    }
    return true;
}

void FrameGate::drawn(double startMs, double endMs)
{
    waiting = false;
    lastCost = std::max(0.0, endMs - startMs);
    nextFrameAt = endMs + gapAfter(lastCost);
}

bool FrameGate::endRun()
{
    const bool draw = waiting;
    waiting = false;
    return draw;
}

double frameClockMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
