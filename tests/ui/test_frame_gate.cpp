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
        {"first ask of a run at once", {{0.0, true, 5.0}}, false},
        {"asks inside the gap wait, the first after it draws",
         {{0.0, true, 5.0}, {10.0, false, 5.0}, {39.9, false, 5.0}, {40.0, true, 5.0}, {41.0, false, 5.0}},
         true},
        {"a slow frame widens the gap to four times its cost",
         {{0.0, true, 100.0}, {150.0, false, 100.0}, {499.0, false, 100.0}, {500.0, true, 100.0}},
         false},
        {"a run without asks draws nothing at its end", {}, false},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameGate gate(35.0, 4.0);
        gate.startRun();
        for (const Ask& a : c.asks) {
            const bool now = gate.ask(a.at);
            EXPECT_EQ(now, a.drawn) << "ask at " << a.at;
            if (now)
                gate.drawn(a.at, a.at + a.cost);
        }
        EXPECT_EQ(gate.endRun(), c.endDraws);
    }
}

TEST(FrameGate, EveryRunStartsAfresh)
{
    FrameGate gate(35.0, 4.0);
    gate.startRun();
    ASSERT_TRUE(gate.ask(0.0));
    gate.drawn(0.0, 1.0);
    EXPECT_FALSE(gate.ask(2.0));
    EXPECT_TRUE(gate.endRun());
    // Nothing waits after the end, and the next run's first ask draws at once.
    EXPECT_FALSE(gate.endRun());
    gate.startRun();
    EXPECT_TRUE(gate.ask(3.0));
}
