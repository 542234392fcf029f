#pragma once
// Paces the frames of a run. A run asks for a repaint after every step; drawing each one would
// cost more than the steps themselves, so an ask is drawn at once only when the last frame ended
// long enough ago, and otherwise waits, merged with the asks after it. The run's end draws what
// still waits, so its last state is always shown. Plain code: the caller passes the times
// (milliseconds of one steady clock, such as frameClockMs).

class FrameGate
{
public:
    // The gap after a frame: at least minGapMs, and at least costFactor times what the frame
    // took, so slow frames take no larger share of the run than fast ones.
    explicit FrameGate(double minGapMs = 40.0, double costFactor = 8.0);

    // A run begins: its start counts as the end of a frame that took as long as the last one
    // drawn, so a short run spends nothing on frames before its last.
    void startRun(double nowMs);
    // True: draw now, then report the frame with drawn(). False: the ask waits.
    bool ask(double nowMs);
    void drawn(double startMs, double endMs);
    // The run has ended: true when an ask still waits, which the caller draws now.
    bool endRun();
    // When the next ask will be drawn at once.
    double nextFrameTime() const { return nextFrameAt; }

private:
    double gapAfter(double cost) const;

    double minGap;
    double factor;
    double lastCost = 0.0;
    double nextFrameAt = 0.0;
    bool waiting = false;
};

// Milliseconds of the steady clock.
double frameClockMs();
