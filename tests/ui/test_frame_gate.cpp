// The pacing of the views' frames during a run: which asks are drawn at once, which wait, what
// the run's end still draws, and what share of a run the frames take. Times are given, never
// waited for.

#include "ui/FrameGate.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Ask
{
    double at;   // ms since the run began
    bool drawn;  // expected: drawn at once
    double cost; // ms the frame takes when drawn
};

struct GateCase
{
    std::string name;
    std::vector<Ask> asks;
    bool endDraws;
};

void expectAsks(FrameGate& gate, const std::vector<Ask>& asks)
{
    for (const Ask& a : asks) {
        const bool now = gate.ask(a.at);
        EXPECT_EQ(now, a.drawn) << "ask at " << a.at;
        if (now)
            gate.drawn(a.at, a.at + a.cost);
    }
}

} // namespace

TEST(FrameGate, DrawsAtABoundedRateAndAlwaysTheLastState)
{
    const std::vector<GateCase> cases = {
        {"the first frame comes after the least gap", {{10.0, false, 5.0}, {35.0, true, 5.0}}, false},
        {"asks inside the gap wait, the first after it draws",
         {{35.0, true, 5.0}, {50.0, false, 5.0}, {74.9, false, 5.0}, {75.0, true, 5.0}, {76.0, false, 5.0}},
         true},
        {"a slow frame widens the gap to four times its cost",
         {{35.0, true, 100.0}, {300.0, false, 100.0}, {534.0, false, 100.0}, {535.0, true, 100.0}},
         false},
        {"a run without asks draws nothing at its end", {}, false},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameGate gate(35.0, 4.0);
        gate.startRun(0.0);
        expectAsks(gate, c.asks);
        EXPECT_EQ(gate.endRun(), c.endDraws);
        // Nothing waits after the end.
        EXPECT_FALSE(gate.endRun());
    }
}

// The program's gate: 40 ms at least, and eight times what the frame took.
TEST(FrameGate, TheDefaultGapIsFortyMillisecondsOrEightFrames)
{
    struct Case
    {
        double cost;
        double gap;
    };
    for (const Case& c : {Case{0.0, 40.0}, Case{4.0, 40.0}, Case{5.0, 40.0}, Case{6.0, 48.0}, Case{250.0, 2000.0}}) {
        SCOPED_TRACE(c.cost);
        FrameGate gate;
        gate.startRun(0.0);
        EXPECT_EQ(gate.nextFrameTime(), 40.0);
        ASSERT_TRUE(gate.ask(40.0));
        gate.drawn(40.0, 40.0 + c.cost);
        EXPECT_EQ(gate.nextFrameTime(), 40.0 + c.cost + c.gap);
        EXPECT_FALSE(gate.ask(40.0 + c.cost + c.gap - 0.5));
        EXPECT_TRUE(gate.ask(40.0 + c.cost + c.gap));
    }
}

// A run of 20 s that asks every 30 ms, as an animated run does, with frames of several costs:
// the views are drawn all through it, never more than a gap (and the ask that waits for it)
// apart, and take at most a ninth of it. (Its end's frame, which a silent run draws as well, is
// left out.)
TEST(FrameGate, ARunOfRealisticLengthShowsItsViewsAtABoundedShare)
{
    const double runLength = 20000.0, step = 30.0;
    for (double cost : {1.0, 8.0, 45.0, 300.0, 1500.0}) {
        SCOPED_TRACE(cost);
        FrameGate gate;
        gate.startRun(0.0);
        std::vector<double> frames;
        double now = 0.0, drawing = 0.0;
        while (now < runLength) {
            now += step;
            if (gate.ask(now)) {
                frames.push_back(now);
                gate.drawn(now, now + cost);
                now += cost;
                drawing += cost;
            }
        }
        ASSERT_GE(frames.size(), 2u);
        EXPECT_LE(frames.front(), 40.0 + step);
        const double gap = std::max(40.0, 8.0 * cost);
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_LE(frames[i] - frames[i - 1], cost + gap + step) << "frame " << i;
        // A ninth of the run, and the first frame, which comes before its cost is known.
        EXPECT_LE(drawing, now / 9.0 + cost);
        // Not far below the ninth either for slow frames: they are drawn as often as allowed.
        if (cost >= 45.0) {
            EXPECT_GE(drawing, 0.8 * now / 9.0);
        }
    }
}

// An ask that waits stays waiting, however often it is asked again before its turn; asked
// again at its turn it is drawn, and then nothing waits.
TEST(FrameGate, AWaitingRepaintAskedAgainIsDrawnAtItsTurn)
{
    FrameGate gate;
    gate.startRun(1000.0);
    EXPECT_FALSE(gate.waiting());
    EXPECT_FALSE(gate.ask(1010.0));
    EXPECT_TRUE(gate.waiting());
    EXPECT_FALSE(gate.ask(1039.0));
    EXPECT_TRUE(gate.waiting());
    EXPECT_EQ(gate.nextFrameTime(), 1040.0);
    ASSERT_TRUE(gate.ask(gate.nextFrameTime()));
    gate.drawn(1040.0, 1050.0);
    EXPECT_FALSE(gate.waiting());
    EXPECT_FALSE(gate.endRun());

    // Waiting at the run's end: drawn then, once.
    gate.startRun(2000.0);
    EXPECT_FALSE(gate.ask(2001.0));
    EXPECT_TRUE(gate.endRun());
    EXPECT_FALSE(gate.waiting());
    EXPECT_FALSE(gate.endRun());
}

// After a run whose frames took 3.5 s, the next run (other data, other views) starts from the
// cost of a frame of its own data, or from nothing when that is unknown: its first frame comes
// after that cost's gap, not after eight times 3.5 s, and nothing that waited in the earlier run
// is carried over.
TEST(FrameGate, EveryRunStartsFromTheCostOfItsOwnData)
{
    struct Case
    {
        double cost;      // of a frame of the new run's data
        double firstGap;  // from the run's start to its first frame
    };
    for (const Case& c : {Case{0.0, 40.0}, Case{5.0, 40.0}, Case{20.0, 160.0}, Case{3500.0, 28000.0}}) {
        SCOPED_TRACE(c.cost);
        FrameGate gate;
        gate.startRun(0.0, 3500.0);
        ASSERT_TRUE(gate.ask(28000.0));
        gate.drawn(28000.0, 31500.0);
        EXPECT_FALSE(gate.ask(31600.0));
        EXPECT_EQ(gate.nextFrameTime(), 31500.0 + 28000.0);

        gate.startRun(40000.0, c.cost);
        EXPECT_FALSE(gate.waiting());
        EXPECT_FALSE(gate.ask(40000.0 + c.firstGap - 1.0));
        EXPECT_TRUE(gate.ask(40000.0 + c.firstGap));
        gate.drawn(40000.0 + c.firstGap, 40000.0 + c.firstGap + 10.0);
        EXPECT_EQ(gate.nextFrameTime(), 40000.0 + c.firstGap + 90.0);
    }
}

// A highlight pulse of ten steps (the tenth back at rest) given one second: which of the nine
// grown steps are drawn when every drawn frame costs `cost` and a step whose frame is skipped
// takes no time, and when the frame back at rest, drawn after the last of them, ends.
TEST(PulseGate, FitsThePulsesFramesIntoItsSecond)
{
    struct Case
    {
        double cost;
        std::vector<int> drawn;
        double restEnds; // when the frame back at rest ends; 0: not drawn (nothing grown shown)
    };
    const Case cases[] = {
        {0.0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0.0},   // cost unknown: drawn
        {16.0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 160.0}, // a graphics card: every step, as ever
        {150.0, {2, 4, 5, 7, 8}, 900.0},            // spread over the pulse, its top kept
        {400.0, {6}, 800.0},
        {500.0, {9}, 1000.0},
        {600.0, {}, 0.0}, // more than half the pulse: not drawn
        {3000.0, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost);
        PulseGate gate;
        gate.start(5000.0);
        double now = 5000.0;
        std::vector<int> drawn;
        for (int step = 1; step < 10; ++step)
            if (gate.ask(step, now, c.cost)) {
                drawn.push_back(step);
                now += c.cost;
            }
        EXPECT_EQ(drawn, c.drawn);
        if (c.cost > 0.0)
            EXPECT_EQ(drawn.empty() ? 0.0 : now + c.cost - 5000.0, c.restEnds);
    }
}

// A pulse that waited for another keeps the time it was asked for: started late it draws only
// what still fits, and nothing once that time is over.
TEST(PulseGate, APulseThatWaitedDrawsOnlyWhatStillFits)
{
    PulseGate gate;
    gate.start(0.0);
    std::vector<int> drawn;
    for (int step = 1; step < 10; ++step)
        if (gate.ask(step, 850.0, 16.0))
            drawn.push_back(step);
    EXPECT_EQ(drawn, (std::vector<int>{8, 9}));
    for (int step = 1; step < 10; ++step)
        EXPECT_FALSE(gate.ask(step, 1001.0, 0.0)) << step;
}
