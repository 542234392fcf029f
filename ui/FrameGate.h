#pragma once
// Paces the views' frames during a run. A run asks for a repaint of the views after every
// step; drawing each one would cost more than the steps themselves, so an ask is drawn at once
// only when the last frame ended long enough ago, and otherwise waits, merged with the asks
// after it, until its turn (the caller asks again then) or the run's end, so the run's last
// state is always shown. Only the views are paced: the rest of the window repaints as usual.
// Plain code: the caller passes the times (milliseconds of one steady clock, such as
// frameClockMs).

class FrameGate
{
public:
    // The gap after a frame: at least minGapMs, and at least costFactor times what the frame
    // took, so the frames take at most about 1 / (costFactor + 1) of a run however slow they
    // are.
    explicit FrameGate(double minGapMs = 40.0, double costFactor = 8.0);

    // A run begins, with what a frame of its data costs as far as that is known (the views'
    // last frame of it, 0 when unknown): the first frame comes after the gap of that cost. What
    // earlier runs' frames cost is not carried over: their data and views may have drawn at
    // quite another cost.
    void startRun(double nowMs, double frameCostMs = 0.0);
    // True: draw now, then report the frame with drawn(). False: the ask waits.
    bool ask(double nowMs);
    // Whether an ask now would be drawn at once (asks nothing).
    bool due(double nowMs) const { return nowMs >= nextFrameAt; }
    void drawn(double startMs, double endMs);
    // Whether an ask waits for its turn.
    bool waiting() const { return pending; }
    // When the next ask will be drawn at once.
    double nextFrameTime() const { return nextFrameAt; }
    // The run has ended: true when an ask still waits, which the caller draws now.
    bool endRun();

private:
    double gapAfter(double cost) const;

    double minGap;
    double factor;
    double nextFrameAt = 0.0;
    bool pending = false;
};

// Paces the frames of one highlight pulse. Unlike a run, a pulse has a time of its own: its
// steps must be seen within pulseMs of when it was asked for, so its frames are not spaced by
// their cost but fitted into that time. Every step runs; a step's frame is drawn only when it
// ends by the step's share of the pulse's time, the room of one more frame kept for the frame
// back at rest that closes the pulse. Fast frames are all drawn, slower ones are spread over
// the pulse, and frames that would take more than half of it are not drawn at all.
class PulseGate
{
public:
    // A pulse of `steps` steps, the last of which is back at rest.
    explicit PulseGate(int steps = 10, double pulseMs = 1000.0);

    // A pulse asked for at askedMs begins (it may begin later, having waited for another).
    void start(double askedMs) { askedAt = askedMs; }
    // Whether the frame of step `step` (1 to steps - 1) is drawn at nowMs, when a frame costs
    // frameCostMs (0 when unknown).
    bool ask(int step, double nowMs, double frameCostMs) const;

private:
    int steps;
    double pulse;
    double askedAt = 0.0;
};

// Milliseconds of the steady clock.
double frameClockMs();
