// The pacing of a run's frames: which asks are drawn at once, which wait, and what the run's
// end still draws. Times are given, never waited for.

#include "ui/FrameGate.h"

#include <gtest/gtest.h>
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

} // namespace

TEST(FrameGate, DrawsAtABoundedRateAndAlwaysTheLastState)
{
    const std::vector<GateCase> cases = {
        {"the start counts as a frame of no cost", {{10.0, false, 5.0}, {35.0, true, 5.0}}, false},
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
        for (const Ask& a : c.asks) {
            const bool now = gate.ask(a.at);
            EXPECT_EQ(now, a.drawn) << "ask at " << a.at;
            if (now)
                gate.drawn(a.at, a.at + a.cost);
        }
        EXPECT_EQ(gate.endRun(), c.endDraws);
    }
}

TEST(FrameGate, ARunStartsAfterTheGapOfTheLastFrameDrawn)
{
    FrameGate gate(35.0, 4.0);
    gate.startRun(0.0);
    ASSERT_TRUE(gate.ask(35.0));
    gate.drawn(35.0, 135.0);
    EXPECT_FALSE(gate.ask(140.0));
    EXPECT_TRUE(gate.endRun());
    // Nothing waits after the end.
    EXPECT_FALSE(gate.endRun());
    // Frames of 100 ms: the next run's first frame comes 400 ms after its start.
    gate.startRun(1000.0);
    EXPECT_FALSE(gate.ask(1035.0));
    EXPECT_EQ(gate.nextFrameTime(), 1400.0);
    EXPECT_TRUE(gate.ask(1400.0));
}
