#include "ui/FrameGate.h"

#include <algorithm>

FrameGate::FrameGate(double minGapMs, double costFactor) : minGap(minGapMs), factor(costFactor) {}

void FrameGate::startRun()
{
    framed = false;
    waiting = false;
}

bool FrameGate::ask(double nowMs)
{
    if (framed && nowMs < nextFrameAt) {
        waiting = true;
        return false;
    }
    return true;
}

void FrameGate::drawn(double startMs, double endMs)
{
    framed = true;
    waiting = false;
    nextFrameAt = endMs + std::max(minGap, factor * (endMs - startMs));
}

bool FrameGate::endRun()
{
    const bool draw = waiting;
    waiting = false;
    framed = false;
    return draw;
}
