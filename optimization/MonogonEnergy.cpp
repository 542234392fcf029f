/*
 * Scores monogon loops, each placed at distance g_monogonLength from its one entity in the
 * direction of its angle. The score is either weight over squared distance to each adjacent
 * relationship's point, or squared distance to the loop's dual element. A MonogonPlan, made per
 * call or held in a static by MonogonPlanScope, lists the loops first and then one point per
 * relationship, with flat neighbour lists and fixed task groups. evalMonogonEnergy places the
 * loops, works out each share and angle derivative in those groups, then adds the shares exactly.
 * turnLoopsDownhill takes greedy per-loop steps on the same plan.
 */
#include "optimization/MonogonEnergy.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyThreads.h"
#include "optimization/ExactSum.h"
#include "optimization/OrderTerms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fixed shares of the work, so that results never depend on the number of threads.
constexpr int kTermsPerTask = 16384;
constexpr int kLoopsPerTask = 64;

// Derivative factors: d(w / s) / dP = 2 w (Q - P) / s^2 for the loop's own term, twice that
// for an adjacent loop, whose term of this pair is the same.
constexpr double kCentrePull = 2.0;
constexpr double kLoopPull = 4.0;

// The plan a scope holds (GUI thread only).
std::unique_ptr<MonogonPlan>& heldPlan()
{
    // One plan for the whole program: MonogonPlanScope sets and clears it, and planFor only reads
    // it.
    static std::unique_ptr<MonogonPlan> plan;
    return plan;
}

// Working storage of the evaluations (which never nest).
struct Workspace
{
    std::vector<MonogonPlan::Point> points;
    std::vector<double> cosines, sines, shares;
};

Workspace& workspace()
{
    // Shared by every evaluation so its vectors keep their capacity from call to call; hence the
    // rule that evaluations never nest.
    static Workspace w;
    return w;
}

double refused(int count, double* g)
{
    if (g)
        std::fill(g, g + std::max(count, 0), kNaN);
    return kNaN;
}

// The plan a scope holds for data, or one made for this call into own.
const MonogonPlan& planFor(const ERData& data, std::unique_ptr<MonogonPlan>& own)
{
    const MonogonPlan* held = heldPlan().get();
    // A held plan that does not fit is left in place; the new one lives only as long as own.
    if (held && held->fits(data))
        return *held;
    own = std::make_unique<MonogonPlan>(data);
    return *own;
}

} // namespace

MonogonPlan::MonogonPlan(const ERData& d)
    : data(d)
    , entityCount(d.entityCount())
    , relationshipCount(d.relationshipCount())
{
    const std::size_t relationships = static_cast<std::size_t>(relationshipCount);
    // Maps a relationship index to its loop ordinal, or -1 for every relationship of other
    // cardinality.
    std::vector<int> ordinal(relationships, -1);
    std::vector<const Relationship*> loops;
    for (const Relationship* r : d.relationshipList)
        if (r->getCardinality() == 1) {
            // Loops are numbered in relationshipList order; count ends as the number of monogons.
            ordinal[static_cast<std::size_t>(r->getIndex())] = count++;
            loops.push_back(r);
        }
    // After the loops, one point for every relationship: the centre of each that is not a
    // monogon (the mean of its stored member positions, summed in member order).
    points.assign(static_cast<std::size_t>(count) + relationships,
                  Point{0.0, 0.0, kMonogonLoopWeight, kLoopPull});
    // A monogon's own slot at count + index keeps the loop defaults; nothing refers to it, since a
    // loop neighbour is named by its ordinal.
    for (const Relationship* h : d.relationshipList) {
        if (h->getCardinality() == 1)
            continue;
        double sx = 0.0, sy = 0.0;
        for (const Entity* m : h->entityList()) {
            sx += m->x;
            sy += m->y;
        }
        // With 3 loops, a relationship of index 5 with members at (0,0) and (2,4) gets point 8 at
        // (1,2). Centres are taken once, when the plan is made.
        points[static_cast<std::size_t>(count + h->getIndex())] =
            Point{sx / h->getCardinality(), sy / h->getCardinality(), kMonogonCentreWeight, kCentrePull};
    }
    for (const Relationship* r : loops) {
        const Entity* e = r->getEntity(0);
        entityX.push_back(e->x);
        entityY.push_back(e->y);
        const Entity* counterpart = r->getDualElement();
        // Only the first loop lacking a dual is recorded; any such loop makes the towards-dual
        // energy refuse.
        if (!counterpart && missingDual < 0)
            missingDual = r->getIndex();
        dualX.push_back(counterpart ? counterpart->x : kNaN);
        dualY.push_back(counterpart ? counterpart->y : kNaN);
    }
    // Each loop's neighbours as points, in the order of its adjacency list: counted, then
    // listed, loop by loop on the energy's threads.
    const std::size_t loopTasks = static_cast<std::size_t>((count + kLoopsPerTask - 1) / kLoopsPerTask);
    neighbourStart.assign(static_cast<std::size_t>(count) + 1, 0);
    // Each task writes only the counts of its own loops, at slot o + 1, leaving slot 0 at zero for
    // the prefix sum below.
    runEnergyTasks(loopTasks, [&](std::size_t task) {
        const int first = static_cast<int>(task) * kLoopsPerTask;
        for (int o = first; o < std::min(first + kLoopsPerTask, count); ++o) {
            const Relationship* r = loops[static_cast<std::size_t>(o)];
            neighbourStart[static_cast<std::size_t>(o) + 1] = static_cast<int>(
                r->adjacentRelationships.size() -
                std::count(r->adjacentRelationships.begin(), r->adjacentRelationships.end(), r));
        }
    });
    // Prefix sum: counts 2, 0, 3 give starts 0, 2, 2, 5, so loop o's neighbours lie in [start[o],
    // start[o+1]). The second pass needs this finished.
    for (std::size_t o = 0; o < static_cast<std::size_t>(count); ++o)
        neighbourStart[o + 1] += neighbourStart[o];
    neighbours.resize(static_cast<std::size_t>(neighbourStart.back()));
    runEnergyTasks(loopTasks, [&](std::size_t task) {
        const int first = static_cast<int>(task) * kLoopsPerTask;
        for (int o = first; o < std::min(first + kLoopsPerTask, count); ++o) {
            const Relationship* r = loops[static_cast<std::size_t>(o)];
            int at = neighbourStart[static_cast<std::size_t>(o)];
            for (const Relationship* h : r->adjacentRelationships) {
                if (h == r)
                    continue;
                const int j = h->getIndex();
                const int loop = ordinal[static_cast<std::size_t>(j)];
                // A loop neighbour becomes its ordinal and any other relationship becomes count +
                // its index: with 3 loops, the loop of ordinal 1 is entry 1 and relationship 5 is
                // entry 8.
                neighbours[static_cast<std::size_t>(at++)] = loop >= 0 ? loop : count + j;
            }
        }
    });
    taskStart.push_back(0);
    int terms = 0;
    // Each loop costs 1 plus its neighbour count, and a task closes at 16384 or at the last loop;
    // loops with 3 neighbours close one every 4096 loops. With no loops, taskStart stays {0}.
    for (int o = 0; o < count; ++o) {
        terms += 1 + neighbourStart[static_cast<std::size_t>(o) + 1] - neighbourStart[static_cast<std::size_t>(o)];
        if (terms >= kTermsPerTask || o + 1 == count) {
            taskStart.push_back(o + 1);
            terms = 0;
        }
    }
}

bool MonogonPlan::fits(const ERData& d) const
{
    // Fits only the same ERData object with unchanged entity, relationship and monogon counts;
    // positions are not compared.
    if (&d != &data || d.entityCount() != entityCount || d.relationshipCount() != relationshipCount)
        return false;
    int monogons = 0;
    for (const Relationship* r : d.relationshipList)
        if (r->getCardinality() == 1)
            ++monogons;
    return monogons == count;
}

MonogonPlanScope::MonogonPlanScope(const ERData& data)
{
    // Replaces any plan already held, and the destructor clears the slot whatever plan it holds
    // then.
    heldPlan() = std::make_unique<MonogonPlan>(data);
}

MonogonPlanScope::~MonogonPlanScope()
{
    heldPlan().reset();
}

namespace {

// Two doubles worked on at once (one instruction each where the processor has them).
using Pair = double __attribute__((vector_size(16)));

// Two terms of a loop at (px, py): the terms into part, their derivatives by the loop's centre
// into gx and gy.
template <bool Gradient>
inline void twoTerms(const MonogonPlan::Point& q0, const MonogonPlan::Point& q1, Pair px, Pair py, Pair& part,
                     Pair& gx, Pair& gy)
{
    const Pair one = {1.0, 1.0};
    const Pair dx = Pair{q0.x, q1.x} - px;
    const Pair dy = Pair{q0.y, q1.y} - py;
    const Pair d2 = dx * dx + dy * dy;
    // term is w / s, with s the squared distance. c * dx = pull * w * (Q - P) / s^2, the
    // derivative by P scaled by the point's pull.
    const Pair inverse = one / d2;
    const Pair term = Pair{q0.weight, q1.weight} * inverse;
    part += term;
    if constexpr (Gradient) {
        const Pair c = Pair{q0.pull, q1.pull} * term * inverse;
        gx += c * dx;
        gy += c * dy;
    }
}

// One loop's share (the term functions' order of summation) and, with Gradient, the
// derivative of the energy by its centre.
template <bool Gradient>
void loopShare(const MonogonPlan::Point* points, const int* neighbours, int count, double x, double y,
               double& share, double& gx, double& gy)
{
    const Pair px = {x, x};
    const Pair py = {y, y};
    Pair parts01 = {0.0, 0.0}, parts23 = {0.0, 0.0};
    Pair gx01 = {0.0, 0.0}, gy01 = {0.0, 0.0}, gx23 = {0.0, 0.0}, gy23 = {0.0, 0.0};
    int k = 0;
    // Four neighbours per step in two lanes each, so part[k % 4] gets terms k, k + 4, ...; six
    // neighbours give share ((t0 + t4) + (t1 + t5)) + (t2 + t3).
    for (; k + 4 <= count; k += 4) {
        twoTerms<Gradient>(points[neighbours[k]], points[neighbours[k + 1]], px, py, parts01, gx01, gy01);
        twoTerms<Gradient>(points[neighbours[k + 2]], points[neighbours[k + 3]], px, py, parts23, gx23, gy23);
    }
    double part[4] = {parts01[0], parts01[1], parts23[0], parts23[1]};
    double restX = 0.0, restY = 0.0;
    for (; k < count; ++k) {
        const MonogonPlan::Point& q = points[neighbours[k]];
        const double dx = q.x - x;
        const double dy = q.y - y;
        const double d2 = dx * dx + dy * dy;
        const double inverse = 1.0 / d2;
        const double term = q.weight * inverse;
        // The tail starts at a multiple of 4, so k % 4 continues the lane the vector steps used;
        // the tail's gradient is summed apart.
        part[k % 4] += term;
        if constexpr (Gradient) {
            const double c = q.pull * term * inverse;
            restX += c * dx;
            restY += c * dy;
        }
    }
    share = (part[0] + part[1]) + (part[2] + part[3]);
    if constexpr (Gradient) {
        gx = ((gx01[0] + gx01[1]) + (gx23[0] + gx23[1])) + restX;
        gy = ((gy01[0] + gy01[1]) + (gy23[0] + gy23[1])) + restY;
    }
}

} // namespace

double evalMonogonEnergy(const ERData& data, int count, const double* angles, double* g, bool towardsDual)
{
    std::unique_ptr<MonogonPlan> own;
    const MonogonPlan* plan = &planFor(data, own);
    // Extra angles beyond the loops are allowed and get zero derivatives; too few refuse the call
    // with NaN.
    if (count < plan->count) {
        printError("wrong input x");
        return refused(count, g);
    }
    if (towardsDual && plan->missingDual >= 0) {
        printError("monogon %d has no dual element", plan->missingDual);
        return refused(count, g);
    }
    const double length = g_monogonLength;
    const int loops = plan->count;
    Workspace& w = workspace();
    // A fresh copy of the plan's points on every call: the loop slots are overwritten below, while
    // the relationship centres stay as planned.
    w.points = plan->points;
    w.cosines.resize(static_cast<std::size_t>(loops));
    w.sines.resize(static_cast<std::size_t>(loops));
    w.shares.resize(static_cast<std::size_t>(loops));
    MonogonPlan::Point* points = w.points.data();
    double* cosines = w.cosines.data();
    double* sines = w.sines.data();
    double* shares = w.shares.data();
    // Tasks of 64 loops each place their loops. runEnergyTasks returns only once all are placed,
    // which the shares below need, since they read other loops' points.
    runEnergyTasks(static_cast<std::size_t>((loops + kLoopsPerTask - 1) / kLoopsPerTask), [&](std::size_t task) {
        const int first = static_cast<int>(task) * kLoopsPerTask;
        const int end = std::min(first + kLoopsPerTask, loops);
        for (int o = first; o < end; ++o) {
            const std::size_t slot = static_cast<std::size_t>(o);
            cosines[o] = std::cos(angles[o]);
            sines[o] = std::sin(angles[o]);
            points[o].x = plan->entityX[slot] + length * cosines[o];
            points[o].y = plan->entityY[slot] + length * sines[o];
        }
    });
    // By P = e + length (cos t, sin t): dE/dt = length (cos t dE/dPy - sin t dE/dPx).
    auto byAngle = [&](int o, double gx, double gy) {
        g[o] = gx * (-length * sines[o]) + gy * (length * cosines[o]);
    };
    if (towardsDual) {
        // Each dual share depends on its own loop alone, so this runs on the calling thread with
        // derivative 2 (P - dual).
        for (int o = 0; o < loops; ++o) {
            const std::size_t slot = static_cast<std::size_t>(o);
            const double dx = points[o].x - plan->dualX[slot];
            const double dy = points[o].y - plan->dualY[slot];
            shares[o] = dx * dx + dy * dy;
            if (g)
                byAngle(o, 2.0 * dx, 2.0 * dy);
        }
    } else {
        const int* neighbours = plan->neighbours.data();
        const int* start = plan->neighbourStart.data();
        const int* tasks = plan->taskStart.data();
        // Each task writes shares and g only for its own loops, in the plan's fixed grouping.
        runEnergyTasks(plan->taskStart.size() - 1, [&](std::size_t task) {
            for (int o = tasks[task]; o < tasks[task + 1]; ++o) {
                double gx = 0.0, gy = 0.0;
                if (g) {
                    loopShare<true>(points, neighbours + start[o], start[o + 1] - start[o], points[o].x, points[o].y,
                                    shares[o], gx, gy);
                    byAngle(o, gx, gy);
                } else {
                    loopShare<false>(points, neighbours + start[o], start[o + 1] - start[o], points[o].x,
                                     points[o].y, shares[o], gx, gy);
                }
            }
        });
    }
    if (g)
        std::fill(g + loops, g + count, 0.0);
    // Exact summation makes the total independent of the task count and of the order of the
    // shares.
    ExactSum sum;
    for (int o = 0; o < loops; ++o)
        sum.add(shares[o]);
    return sum.value();
}

AutoDiffResult recordMonogonEnergy(const ERData& data, int count, const double* angles, double* g, bool towardsDual)
{
    // The same energy through the ActiveReal term functions, recorded over all count angles;
    // finish turns it into the result and is handed g.
    AutoDiffRecording recording(count, angles);
    const ActiveReal energy = towardsDual ? monogonEnergyDual(data, count, recording.variables())
                                          : monogonEnergy(data, count, recording.variables());
    return recording.finish(energy, g);
}

int turnLoopsDownhill(const ERData& data, int count, double* angles, double turn, bool towardsDual)
{
    std::unique_ptr<MonogonPlan> own;
    const MonogonPlan& plan = planFor(data, own);
    // Refuses silently: nothing is turned and the angles are left untouched.
    if (count < plan.count || (towardsDual && plan.missingDual >= 0))
        return 0;
    const double length = g_monogonLength;
    // A private copy, so the evaluation workspace is not touched and moved loops update here as
    // the walk goes.
    std::vector<MonogonPlan::Point> points = plan.points;
    auto place = [&](int o, double angle, MonogonPlan::Point& p) {
        p.x = plan.entityX[static_cast<std::size_t>(o)] + length * std::cos(angle);
        p.y = plan.entityY[static_cast<std::size_t>(o)] + length * std::sin(angle);
    };
    for (int o = 0; o < plan.count; ++o)
        place(o, angles[o], points[static_cast<std::size_t>(o)]);
    // The terms of loop o with its centre at p, the other loops where they are now: its share and,
    // where a neighbour is a loop, that loop's term with it (the same value, in its share).
    // Their sum is added to size, against which rounding is judged.
    auto termsAt = [&](int o, const MonogonPlan::Point& p, double& size) {
        const std::size_t slot = static_cast<std::size_t>(o);
        double sum = 0.0;
        if (towardsDual) {
            const double dx = p.x - plan.dualX[slot];
            const double dy = p.y - plan.dualY[slot];
            sum = dx * dx + dy * dy;
        } else {
            for (int k = plan.neighbourStart[slot]; k < plan.neighbourStart[slot + 1]; ++k) {
                const int j = plan.neighbours[static_cast<std::size_t>(k)];
                const MonogonPlan::Point& q = points[static_cast<std::size_t>(j)];
                const double dx = q.x - p.x;
                const double dy = q.y - p.y;
                // A neighbour loop's share holds the same term, so a loop neighbour counts twice
                // and a relationship centre once.
                sum += (j < plan.count ? 2.0 : 1.0) * q.weight / (dx * dx + dy * dy);
            }
        }
        // size gathers all three evaluations' sums, the scale against which a change counts as
        // real.
        size += sum;
        return sum;
    };
    // Far beyond the rounding of a loop's terms, however many.
    constexpr double kRounding = 1e-10;
    int turned = 0;
    for (int o = 0; o < plan.count; ++o) {
        MonogonPlan::Point& p = points[static_cast<std::size_t>(o)];
        double size = 0.0;
        const double now = termsAt(o, p, size);
        MonogonPlan::Point ahead = p, back = p;
        place(o, angles[o] + turn, ahead);
        place(o, angles[o] - turn, back);
        const double changeAhead = termsAt(o, ahead, size) - now;
        const double changeBack = termsAt(o, back, size) - now;
        const bool byAhead = !(changeBack < changeAhead);
        // Turns only on a fall beyond rounding: with size 30, the better change must be below
        // -3e-9. A NaN anywhere makes size NaN, so the loop is left as it is.
        if (!(std::min(changeAhead, changeBack) < -kRounding * size))
            continue;
        angles[o] += byAhead ? turn : -turn;
        // Later loops are judged against this loop's new point, so the outcome depends on loop
        // order.
        p = byAhead ? ahead : back;
        ++turned;
    }
    return turned;
}
