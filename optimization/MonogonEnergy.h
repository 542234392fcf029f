#pragma once
// The monogon energies of OrderTerms.h (monogonEnergy, monogonEnergyDual) with their gradient,
// worked out by hand in plain doubles: nothing is recorded. What they need of the data set (each
// loop's entity, the points of the relationships adjacent to a loop, the dual counterparts) is
// planned once for a run; entities do not move while a monogon run goes on (moves and edits
// are refused then).
//
// Each loop's share and the derivative by its angle are worked out whole by one task of the
// energy's threads (EnergyThreads.h), the tasks cut by the size of the set alone, and the shares
// are summed exactly: the value is the term functions' bit for bit, and neither value nor
// gradient depends on the number of threads. The gradient agrees with the recorded one
// (recordMonogonEnergy) to rounding.

#include "optimization/AutoDiff.h"

#include <vector>

class ERData;

class MonogonPlan
{
public:
    explicit MonogonPlan(const ERData& data);

    // Still the plan of data: the same counts.
    bool fits(const ERData& data) const;

    const ERData& data;
    int entityCount = 0;
    int relationshipCount = 0;
    // Monogons, in the order of their angles.
    int count = 0;
    std::vector<double> entityX, entityY; // of each loop's entity
    // The points loops meet: the loops first (by monogon), then one per relationship (by its
    // index), the centre of each that is not a monogon. Weight of a point's term, and the factor
    // of its derivative: adjacency is mutual, so two adjacent loops meet twice in the same term.
    struct Point
    {
        double x, y, weight, pull;
    };
    std::vector<Point> points;
    // Each loop's neighbours as points, in the order of its adjacency list.
    std::vector<int> neighbourStart, neighbours;
    // Loops of each task, by the count of their terms.
    std::vector<int> taskStart;
    // Each loop's dual counterpart; the first monogon (relationship index) without one, or -1.
    std::vector<double> dualX, dualY;
    int missingDual = -1;
};

// Holds a plan of data for the monogon evaluations of a run (one at a time).
class MonogonPlanScope
{
public:
    explicit MonogonPlanScope(const ERData& data);
    ~MonogonPlanScope();
    MonogonPlanScope(const MonogonPlanScope&) = delete;
    MonogonPlanScope& operator=(const MonogonPlanScope&) = delete;
};

// The energy at count angles (monogonEnergyDual when towardsDual), the gradient (count values)
// into g unless g is null. The term functions' refusals, with their messages, give NaN and a
// gradient of NaN.
double evalMonogonEnergy(const ERData& data, int count, const double* angles, double* g, bool towardsDual);

// The same recorded on the differentiation library (the reference of the plain evaluation).
AutoDiffResult recordMonogonEnergy(const ERData& data, int count, const double* angles, double* g, bool towardsDual);

// Turns the loops one at a time, in monogon order, by turn either way where that turn
// alone lowers the energy by more than rounding, the way that lowers it more (on a tie, by +turn).
// The change is worked out exactly from the loop's own terms and, for a neighbouring loop, that
// loop's term with it, at the angles reached so far: every turn taken lowers the energy. Returns
// the number of loops turned. O(terms).
int turnLoopsDownhill(const ERData& data, int count, double* angles, double turn, bool towardsDual);
