#include "optimization/OptimizationDrivers.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/NumberParse.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/EnergyPlan.h"
#include "optimization/MonogonEnergy.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/OrderTerms.h"
#include "optimization/PairSwap.h"
#include "optimization/RunAnimation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <vector>

namespace {

bool stopRequested()
{
    return mainSettings().stopRequested;
}

void printSettingsEcho(int m, const double parameter[7], const int info[14], bool monogons)
{
    const int limit = mainSettings().optimizeIterationMax;
    if (monogons)
        printMessage("Max iter:%d, min|G|:%f", limit, parameter[6]);
    else
        printMessage("M %d, ITERMAX:%d, min|G|:%.3e", m, limit, parameter[6]);
    printMessage("LSearch IterMax:%d", info[0]);
    printMessage("LSearch ftol:%.4e", parameter[0]);
    printMessage("LSearch xtol:%.4e", parameter[1]);
    printMessage("LSearch gtol:%.4e", parameter[2]);
    printMessage("LSearch stepMin:%.4e", parameter[3]);
    printMessage("LSearch stepMax:%.4e", parameter[4]);
}

// The prime vector followed by the dual set's own (its free coordinates).
LayoutArray dualVector(const ERData& prime, const ERData& dual, int n, int m)
{
    LayoutArray x(n + m, 0.0);
    fillPrimeVariables(prime, x.values);
    fillPrimeVariables(dual, x.values + n);
    return x;
}

// Arrows of the gradient (descent directions) or of the search direction.
void collectDirections(ERData& data, int n, const double* g, const double* direction)
{
    const MainWindowSettings& s = mainSettings();
    if (s.showDescentDirections && g)
        host().computeGradientDirections(&data, n, g);
    else if (s.showSearchDirections && direction)
        host().computeGradientDirections(&data, n, direction);
}

// The window's events during an animated minimiser run, between its evaluations: the iteration
// callbacks let them through at every iteration, but one iteration's line search on a large set
// can take many evaluations of a tenth of a second or more, and a frame drawn at an iteration
// may take as long. Before an evaluation, about every 50 ms of work since the events last ran.
EventPace minimiserEvents(0.0);

void eventsBeforeEvaluation()
{
    if (g_animateOptimization)
        eventsWhenDue(minimiserEvents);
}

// The events of an iteration callback; a frame drawn after them is work.
void iterationEvents()
{
    host().processEvents();
    minimiserEvents.ran(host().clockMs());
}

// Every value of a point is one a data file holds.
bool fileHoldsPoint(int n, const double* x)
{
    return std::all_of(x, x + n, fileHoldsNumber);
}

const char* const kLeftFileRange =
    "the run's next point leaves the range a data file holds (finite single-precision numbers): it ends at its "
    "last point within it";

// The minimiser's result when a run's next point would have left the range a data file holds.
constexpr int kLeftRange = -1;

// The minimiser with the points a data file cannot hold left unevaluated: the run then ends
// quietly at its last accepted point, with kLeftRange. Memory running out in it (its storage, or
// a frame of a point it had just accepted) gives HLBFGS_OUT_OF_MEMORY.
int minimiseWithinFileRange(int n, int m, double* x, const HLBFGSEvaluate& evaluate,
                            const HLBFGSNewIteration& newIteration, const double parameter[7], int info[14])
{
    bool leftRange = false;
    auto checked = [&](int count, const double* point, const double* previous, double* f, double* g) {
        if (!fileHoldsPoint(count, point)) {
            leftRange = true;
            return HLBFGSEvaluation::Stopped;
        }
        return evaluate(count, point, previous, f, g);
    };
    try {
        const int result = HLBFGS(n, m, x, checked, nullptr, updateHessianScaling, newIteration, parameter, info);
        return result == HLBFGS_STOPPED && leftRange ? kLeftRange : result;
    } catch (const std::bad_alloc&) {
        return HLBFGS_OUT_OF_MEMORY;
    }
}

// A run that memory ended: what it grew on every thread goes back, to be grown again by the next.
RunResult endedByMemory()
{
    releaseThreadWorkspaces();
    return RunResult::OutOfMemory;
}

// How a minimiser run ended: the minimiser's result (kLeftRange included), and whether it
// accepted a point (its start counts once evaluated).
struct MinimiserEnd
{
    int result;
    bool accepted;
};

// One minimiser run from x. x ends at the last accepted point; after a stop, a failed evaluation,
// a point out of range or memory running out, g_lastEnergyTerms is put back to that point's
// record, not left at a trial point that was refused or never evaluated. A point out of range is
// not evaluated.
MinimiserEnd runMinimiser(int n, int m, double* x, const HLBFGSEvaluate& evaluate,
                          const HLBFGSNewIteration& newIteration, const double parameter[7], int info[14])
{
    EnergyTerms accepted;
    bool haveAccepted = false;
    minimiserEvents = EventPace(host().clockMs());
    auto evaluateAndNote = [&](int count, const double* point, const double* previous, double* f, double* g) {
        // In a line search only, after the start point's evaluation: a stop taken here refuses
        // the evaluation, and the run ends at its last accepted point.
        if (previous)
            eventsBeforeEvaluation();
        const HLBFGSEvaluation status = evaluate(count, point, previous, f, g);
        if (status == HLBFGSEvaluation::Done && !previous) {
            accepted = g_lastEnergyTerms;
            haveAccepted = true;
        }
        return status;
    };
    // The minimiser reports an iteration at the point it evaluated last.
    auto iterateAndNote = [&](int iteration, int evaluations, const double* point, double* f, double* g,
                              double* gnorm, double* direction) {
        accepted = g_lastEnergyTerms;
        haveAccepted = true;
        return newIteration(iteration, evaluations, point, f, g, gnorm, direction);
    };
    // A refused run must not leave the counts of an earlier one behind.
    info[1] = 0;
    info[2] = 0;
    const int result = minimiseWithinFileRange(n, m, x, evaluateAndNote, iterateAndNote, parameter, info);
    if ((result == HLBFGS_STOPPED || result == HLBFGS_EVALUATION_FAILED || result == HLBFGS_OUT_OF_MEMORY ||
         result == kLeftRange) &&
        haveAccepted)
        g_lastEnergyTerms = accepted;
    return {result, haveAccepted};
}

// Minimiser runs restarted after every swap pass that keeps swaps, all within one iteration
// budget. A restart with no budget left is not made. A run that ends after a pass kept swaps
// (a stop, the budget) ends on the swapped layout: recordSwapped puts its record in
// g_lastEnergyTerms, which otherwise would still be the minimiser's last point before the swaps.
// Memory running out (in an evaluation, the minimiser's storage, a frame or a swap pass) ends the
// run at the last point a minimiser run accepted, the swaps of a pass after it given up; a run
// cut before it accepted any point ends where it started, g_lastEnergyTerms a record of nothing.
// A next point out of range ends the run at the last point accepted, said in one line.
RunResult runWithRestarts(int& runs, int n, double* x, bool dual, const HLBFGSEvaluate& evaluate,
                          const HLBFGSNewIteration& relay, const std::function<int()>& swapPass,
                          const std::function<void()>& showSwap, const std::function<void()>& recordSwapped)
{
    // The point before the last swap pass, which a minimiser run accepted, with its record; empty
    // once a minimiser run after it accepted a point.
    std::vector<double> beforeSwaps;
    EnergyTerms recordBeforeSwaps;
    auto backBeforeSwaps = [&] {
        if (beforeSwaps.empty())
            return;
        std::copy(beforeSwaps.begin(), beforeSwaps.end(), x);
        g_lastEnergyTerms = recordBeforeSwaps;
    };
    try {
        double parameter[7];
        int info[14];
        hlbfgsParametersFromSettings(parameter, info);
        const int m = mainSettings().hlbfgsUpdateNum;
        printSettingsEcho(m, parameter, info, false);

        const int limit = mainSettings().optimizeIterationMax;
        auto exceeded = [&] {
            if (dual)
                printMessage("Exceed Itermax)");
            else
                printMessage("Exceed Iter Max %d", limit);
        };
        bool swapped = false;
        for (;;) {
            const int budget = limit - g_optIterationCount;
            if (budget < 1) {
                exceeded();
                break;
            }
            info[4] = budget;
            const MinimiserEnd end = runMinimiser(n, m, x, evaluate, relay, parameter, info);
            swapped = false;
            ++runs;
            // A restart that accepted nothing is still on the swapped layout.
            if (end.accepted)
                beforeSwaps.clear();
            if (!dual && mainSettings().saveEvaluatedLayouts)
                printMessage("line search:%d", info[1]);
            g_optIterationCount += info[2];
            if (end.result == HLBFGS_OUT_OF_MEMORY) {
                backBeforeSwaps();
                return RunResult::OutOfMemory;
            }
            if (end.result == kLeftRange) {
                printError("%s", kLeftFileRange);
                return RunResult::OutOfRange;
            }
            // After a failed evaluation the layout cannot be judged: no swap pass, no restart.
            if (stopRequested() || end.result == HLBFGS_EVALUATION_FAILED)
                break;
            if (g_optIterationCount >= limit) {
                exceeded();
                break;
            }
            int swaps = 0;
            if (g_optimizeWithReordering) {
                beforeSwaps.assign(x, x + n);
                recordBeforeSwaps = g_lastEnergyTerms;
                swaps = swapPass();
                g_optIterationCount += 1;
                // A stopped run ends here and the command draws the layout it reached: a frame
                // now would only keep the person waiting for that one (on a dense set, a second).
                if (!stopRequested())
                    showSwap();
                printMessage("Swap (%d)", swaps);
            }
            swapped = swaps > 0;
            if (swaps == 0 || stopRequested())
                break;
        }
        if (swapped)
            recordSwapped();
        return RunResult::Ran;
    } catch (const std::bad_alloc&) {
        backBeforeSwaps();
        return RunResult::OutOfMemory;
    }
}

// A prime or joint run's result written back whole. When memory runs out there the sets are back
// as they were before the run, which no record of it describes.
template <typename Write>
void writeBackResult(RunLayouts& layouts, Write write)
{
    try {
        layouts.write(write);
    } catch (const std::bad_alloc&) {
        g_lastEnergyTerms = EnergyTerms();
        throw;
    }
}

// The record an evaluation callback would give the layout a swap search ended on: the search's
// own last record of it when the callbacks take TO in (the same evaluation, without the
// gradient, which changes no value), else one evaluation.
EnergyTerms recordOfSwappedLayout(const std::function<EnergyTerms()>& evaluateWithoutTO)
{
    return g_toInLineSearch ? g_lastSwapEnergyTerms : evaluateWithoutTO();
}

// Points the run state at the pair and counts its variables: n of the prime set, m of the dual
// set (its free coordinates; 0 when every dual vertex is fixed). False when there is nothing to
// run on (saying so unless prime is null), with g_lastEnergyTerms a record of nothing
// evaluated: the report after a refusal must not be an earlier run's.
bool startDualRun(int& runs, ERData* prime, ERData* dual, int& n, int& m)
{
    if (!prime)
        return false;
    g_optPrimeData = prime;
    g_optDualData = dual;
    g_optIterationCount = 0;
    runs = 0;
    n = prime->freeVariableCount();
    m = dual ? dual->freeVariableCount() : 0;
    const char* refusal = nullptr;
    if (n == 0)
        refusal = "No data to optimize";
    else if (!dual || dual->entityCount() == 0)
        refusal = "No Dual Data to optimize";
    if (!refusal)
        return true;
    printError("%s", refusal);
    g_lastEnergyTerms = EnergyTerms();
    return false;
}

// A dual out of step is refused before the run starts (dualOutOfStep), leaving a record of
// nothing evaluated rather than a failed one. Call it inside a plan scope of the pair.
bool refuseOutOfStepDual(const ERData& prime, const ERData& dual)
{
    if (!dualOutOfStep(prime, dual))
        return false;
    g_lastEnergyTerms = EnergyTerms();
    return true;
}

} // namespace

void clearOptimizationData()
{
    g_optPrimeData = nullptr;
    g_optDualData = nullptr;
}

void resetOptimizationData(int& runs)
{
    runs = 0;
    clearOptimizationData();
}

void hlbfgsParametersFromSettings(double parameter[7], int info[14])
{
    hlbfgsDefaults(parameter, info);
    const MainWindowSettings& s = mainSettings();
    parameter[0] = s.lineSearchFtol;
    parameter[1] = s.lineSearchXtol;
    parameter[2] = s.lineSearchGtol;
    parameter[3] = s.lineSearchStepMin;
    parameter[4] = s.lineSearchStepMax;
    parameter[5] = s.minRelativeGradientNorm;
    parameter[6] = s.minGradientNorm;
    info[0] = s.lineSearchIterMax;
    info[3] = 0;
    info[4] = s.optimizeIterationMax;
    info[7] = 0;
    info[10] = 0;
}

RunResult hlbfgsOptimize(int& runs, ERData* data)
try {
    if (!data)
        return RunResult::NothingToRun;
    g_optPrimeData = data;
    g_optIterationCount = 0;
    runs = 0;
    const int n = data->freeVariableCount();
    // Not an earlier run's record, should this one refuse or accept no point.
    g_lastEnergyTerms = EnergyTerms();
    // With every coordinate fixed the minimiser would refuse its input and the swap passes find
    // no pair: nothing would run.
    if (data->entityCount() == 0 || n == 0) {
        printError("No data to optimize");
        return RunResult::NothingToRun;
    }
    LayoutArray x(n);
    fillPrimeVariables(*data, x.values);

    // The set's topology, worked out once for every evaluation of the run.
    const EnergyPlanScope plans(*data);
    RunLayouts layouts(*data);
    const RunResult result = runWithRestarts(
        runs, n, x.values, false, evalCallback, newIterationRelay,
        [&] { return pairSwapSearch(*data, n, x.values, false); },
        [&] { newIterationCallback(g_optIterationCount, 0, x.values, nullptr, nullptr, nullptr, nullptr); },
        [&] {
            g_lastEnergyTerms =
                recordOfSwappedLayout([&] { return evalEnergy(*data, n, x.values, nullptr, false); });
        });

    writeBackResult(layouts, [&] { showFreePositions(*data, n, x.values); });
    g_optPrimeData = nullptr;
    if (result == RunResult::Ran)
        printMessage("----Energy After Opt (HLBFGS times %d, iter %d)", runs, g_optIterationCount);
    return result == RunResult::OutOfMemory ? endedByMemory() : result;
} catch (const std::bad_alloc&) {
    // What the run grew on every thread goes back, to be grown again by the next.
    releaseThreadWorkspaces();
    throw;
}

RunResult hlbfgsOptimizeDual(int& runs, ERData* prime, ERData* dual)
try {
    int n = 0;
    int m = 0;
    if (!startDualRun(runs, prime, dual, n, m))
        return RunResult::NothingToRun;
    // Not an earlier run's record, should this one accept no point.
    g_lastEnergyTerms = EnergyTerms();
    const EnergyPlanScope plans(*prime, *dual);
    if (refuseOutOfStepDual(*prime, *dual)) {
        g_optPrimeData = nullptr;
        g_optDualData = nullptr;
        return RunResult::OutOfStep;
    }
    LayoutArray x = dualVector(*prime, *dual, n, m);
    RunLayouts layouts(*prime, *dual);
    const RunResult result = runWithRestarts(
        runs, n + m, x.values, true, evalDualCallback, newIterationDualRelay,
        [&] { return pairSwapSearchDual(*prime, *dual, n, m, x.values, false); },
        [&] { newIterationDualCallback(g_optIterationCount, 0, x.values, nullptr, nullptr, nullptr, nullptr); },
        [&] {
            g_lastEnergyTerms =
                recordOfSwappedLayout([&] { return evalDualEnergy(*prime, *dual, n, m, x.values, nullptr, false); });
        });

    writeBackResult(layouts, [&] { writeBackDualPositions(*prime, n, x.values, *dual, m, x.values + n); });
    g_optPrimeData = nullptr;
    g_optDualData = nullptr;
    if (result == RunResult::Ran)
        printMessage("----Energy After Opt (HLBFGS times %d, iter %d)", runs, g_optIterationCount);
    return result == RunResult::OutOfMemory ? endedByMemory() : result;
} catch (const std::bad_alloc&) {
    // What the run grew on every thread goes back, to be grown again by the next.
    releaseThreadWorkspaces();
    throw;
}

RunResult pairSwapOptimizeDualInStep(ERData* prime, ERData* dual)
try {
    if (!prime || !dual || prime->freeVariableCount() == 0 || dual->entityCount() == 0) {
        // The search says what is missing, and leaves a record of nothing.
        pairSwapOptimizeDual(prime, dual);
        return RunResult::NothingToRun;
    }
    // The plans of the pair, made once for the check and the search.
    const EnergyPlanScope plans(*prime, *dual);
    if (dualOutOfStep(*prime, *dual)) {
        g_lastSwapEnergyTerms = EnergyTerms();
        return RunResult::OutOfStep;
    }
    pairSwapOptimizeDual(prime, dual);
    return RunResult::Ran;
} catch (const std::bad_alloc&) {
    // What the run grew on every thread goes back, to be grown again by the next.
    releaseThreadWorkspaces();
    throw;
}

namespace {

// The window's events during an animated monogon run, about every 50 ms of work: its iterations
// are too many and too quick to let them through at each one.
EventPace monogonEvents(0.0);

bool monogonEnergyFinite(const ERData& data, const std::vector<double>& angles, bool withDual)
{
    return std::isfinite(evalMonogonEnergy(data, static_cast<int>(angles.size()), angles.data(), nullptr, withDual));
}

// Loops read without a rotation lie on one another, where the energy is infinite and the
// minimiser cannot take a first step. The monogons of the entities with such loops take the
// orientations "Initialize Monogon Orientations" gives them (as a loop stores them, in single
// precision), in angles only: the run writes them back. False, with the angles as they were,
// when the energy is still not finite.
bool spreadStackedLoops(const ERData& data, std::vector<double>& angles, bool withDual)
{
    if (monogonEnergyFinite(data, angles, withDual))
        return true;
    const std::vector<Entity*> stacked = entitiesWithStackedLoops(data);
    if (stacked.empty())
        return false;
    std::vector<int> place(data.relationshipList.size(), -1);
    int k = 0;
    for (const Relationship* r : data.relationshipList)
        if (r->getCardinality() == 1)
            place[static_cast<std::size_t>(r->getIndex())] = k++;
    std::vector<double> spread = angles;
    for (const Entity* e : stacked)
        for (const Relationship* r : e->relationships)
            if (r->getCardinality() == 1)
                spread[static_cast<std::size_t>(place[static_cast<std::size_t>(r->getIndex())])] =
                    static_cast<float>(r->computeMonogonInclination());
    if (!monogonEnergyFinite(data, spread, withDual))
        return false;
    angles = std::move(spread);
    const int count = static_cast<int>(stacked.size());
    printMessage("Monogon loops lay on one another at %d %s: their orientations are initialized", count,
                 count == 1 ? "entity" : "entities");
    return true;
}

// The loops at the angles (one per monogon), every relationship refreshed.
void writeMonogonRotations(ERData& data, const std::vector<double>& angles)
{
    data.setMonogonRotationList(angles);
    data.updateRelationshipCenters();
    data.updateRelationshipShapes(-1);
    data.refreshRelationships();
}

// The gradient at the start is 0: no turn of any loop changes the energy to first order, and the
// minimiser would have no direction to search along.
bool monogonsLevel(const ERData& data, const std::vector<double>& angles, bool withDual)
{
    std::vector<double> g(angles.size());
    evalMonogonEnergy(data, static_cast<int>(angles.size()), angles.data(), g.data(), withDual);
    return std::all_of(g.begin(), g.end(), [](double v) { return v == 0.0; });
}

// A level start may be the most energy as well as the least: a loop pointing straight at its one
// neighbour, or straight away from its dual element. The loops that a small turn of their own
// lowers start the run turned that way. False when none does: there is nothing to turn.
bool turnLevelLoops(const ERData& data, std::vector<double>& angles, bool withDual)
{
    constexpr double kProbeTurn = 0.01;
    return turnLoopsDownhill(data, static_cast<int>(angles.size()), angles.data(), kProbeTurn, withDual) > 0;
}

} // namespace

RunResult hlbfgsOptimizeMonogons(int& /*runs*/, ERData* data, bool withDual)
try {
    if (!data)
        return RunResult::NothingToRun;
    g_monogonWithDual = withDual;
    g_optPrimeData = data;
    if (data->monogons().empty()) {
        printError("No monogon to optimize");
        return RunResult::NothingToRun;
    }
    std::vector<double> x;
    for (const Relationship* r : data->relationshipList) {
        if (r->getCardinality() != 1)
            continue;
        if (withDual && !r->getDualElement()) {
            printError("monogon %d has no dual element", r->getIndex());
            return RunResult::NothingToRun;
        }
        x.push_back(r->getMonogonRotation());
    }
    double parameter[7];
    int info[14];
    hlbfgsParametersFromSettings(parameter, info);
    const int m = mainSettings().hlbfgsUpdateNum;
    printSettingsEcho(m, parameter, info, true);
    const MonogonPlanScope plan(*data);
    RunLayouts layouts(*data);
    monogonEvents = EventPace(host().clockMs());
    const std::vector<double> start = x;
    if (!spreadStackedLoops(*data, x, withDual)) {
        // The minimiser's own refusal of a start without a finite energy, before anything moves.
        hlbfgsMessage(true, HLBFGS_EVALUATION_FAILED, 1, parameter);
        g_optPrimeData = nullptr;
        return RunResult::Ran;
    }
    // Such as loops drawn to dual elements on their own entities, as a dual just built places
    // them: no turn changes their energy.
    if (monogonsLevel(*data, x, withDual) && !turnLevelLoops(*data, x, withDual)) {
        printMessage("Nothing to optimize: turning the monogon loops does not lower their energy");
        // Loops spread apart stay so.
        if (x != start)
            layouts.write([&] { writeMonogonRotations(*data, x); });
        g_optPrimeData = nullptr;
        return RunResult::NothingToRun;
    }

    // Angles a data file cannot hold are not evaluated: the run ends at its last accepted point.
    const int result = minimiseWithinFileRange(static_cast<int>(x.size()), m, x.data(), evalMonogonCallback,
                                               newIterationMonogonCallback, parameter, info);

    layouts.write([&] { writeMonogonRotations(*data, x); });
    g_optPrimeData = nullptr;
    if (result == HLBFGS_OUT_OF_MEMORY)
        return endedByMemory();
    if (result == kLeftRange) {
        printError("%s", kLeftFileRange);
        return RunResult::OutOfRange;
    }
    printMessage("----Energy After OPT");
    return RunResult::Ran;
} catch (const std::bad_alloc&) {
    // What the run grew on every thread goes back, to be grown again by the next.
    releaseThreadWorkspaces();
    throw;
}

bool currentLayoutRecord(ERData& prime, ERData* dual, EnergyTerms& record)
{
    if (!dual) {
        const int n = prime.freeVariableCount();
        LayoutArray x(n);
        fillPrimeVariables(prime, x.values);
        record = evalEnergyUncounted(prime, n, x.values, nullptr, g_toInLineSearch);
        return true;
    }
    if (dual->entityCount() == 0)
        return false;
    const EnergyPlanScope plans(prime, *dual);
    // No run is refused here: no line.
    if (dualOutOfStep(prime, *dual, true))
        return false;
    const int n = prime.freeVariableCount();
    const int m = dual->freeVariableCount();
    const LayoutArray x = dualVector(prime, *dual, n, m);
    record = evalDualEnergyUncounted(prime, *dual, n, m, x.values, nullptr, g_toInLineSearch);
    return true;
}

RunResult computeDualEnergy(int& runs, ERData* prime, ERData* dual)
{
    int n = 0;
    int m = 0;
    if (!startDualRun(runs, prime, dual, n, m))
        return RunResult::NothingToRun;
    const EnergyPlanScope plans(*prime, *dual);
    if (refuseOutOfStepDual(*prime, *dual))
        return RunResult::OutOfStep;
    const LayoutArray x = dualVector(*prime, *dual, n, m);
    std::vector<double> g(static_cast<std::size_t>(n + m), 0.0);
    // Evaluated here rather than through the run's callback, which skips evaluations while a
    // stop request is still set and would leave the record of an earlier run.
    g_lastEnergyTerms = evalDualEnergy(*prime, *dual, n, m, x.values, g.data(), g_toInLineSearch);
    double sum = 0.0;
    for (double v : g)
        sum += v * v;
    g_lastEnergyTerms.gradientNorm = std::sqrt(sum);
    return RunResult::Ran;
}

LayoutArray reportEnergyGradient(ERData* data)
{
    if (!data)
        return LayoutArray();
    g_optPrimeData = data;
    if (data->entityCount() == 0) {
        printError("No data to optimize");
        return LayoutArray();
    }
    const int n = data->freeVariableCount();
    LayoutArray x(n);
    fillPrimeVariables(*data, x.values);
    LayoutArray g(n, 0.0);
    g_lastEnergyTerms = evalEnergy(*data, n, x.values, g.values, true);

    const std::vector<int> fixed = data->sortedFixedVariables();
    for (int i = 0; i < data->entityCount(); ++i) {
        const int xp = xVariableIndex(i, fixed);
        const int yp = yVariableIndex(i, fixed);
        const bool free = xp >= 0 && yp >= 0 && xp < n && yp < n;
        const double gx = free ? g.values[xp] : 0.0;
        const double gy = free ? g.values[yp] : 0.0;
        if (std::isnan(gx))
            printAlert("[!]g[%d]_x:%.16e", i, gx);
        else
            printMessage("g[%d]_x:%.16e", i, gx);
        if (std::isnan(gy))
            printAlert("[!]g[%d]_y:%.16e", i, gy);
        else
            printMessage("g[%d]_y:%.16e", i, gy);
    }
    printStatus("gnorm:%.16e", g.norm());

    LayoutArray result = g;
    if (mainSettings().showSearchDirections && n > 0 && !g_lastEnergyTerms.failed) {
        double parameter[7];
        int info[14];
        hlbfgsParametersFromSettings(parameter, info);
        LayoutArray direction(n, 0.0);
        auto evaluate = [data](int count, const double* point, const double*, double* f, double* gradient) {
            const EnergyTerms t = evalEnergy(*data, count, point, gradient, true);
            *f = t.Energy;
            return t.failed ? HLBFGSEvaluation::Failed : HLBFGSEvaluation::Done;
        };
        if (HLBFGS(n, mainSettings().hlbfgsUpdateNum, x.values, evaluate, nullptr, updateHessianScaling, nullptr,
                   parameter, info, direction.values) == HLBFGS_DIRECTION_ONLY)
            result = direction;
    }
    g_optPrimeData = nullptr;
    return result;
}

HLBFGSEvaluation evalCallback(int n, const double* x, const double* /*previousX*/, double* f, double* g)
{
    if (stopRequested())
        return HLBFGSEvaluation::Stopped;
    if (!g_optPrimeData)
        return HLBFGSEvaluation::Failed;
    g_lastEnergyTerms = evalEnergy(*g_optPrimeData, n, x, g, g_toInLineSearch);
    *f = g_lastEnergyTerms.Energy;
    return g_lastEnergyTerms.failed ? HLBFGSEvaluation::Failed : HLBFGSEvaluation::Done;
}

HLBFGSEvaluation evalDualCallback(int n, const double* x, const double* /*previousX*/, double* f, double* g)
{
    if (stopRequested())
        return HLBFGSEvaluation::Stopped;
    if (!g_optPrimeData || !g_optDualData)
        return HLBFGSEvaluation::Failed;
    const int primeCount = g_optPrimeData->freeVariableCount();
    const int dualCount = g_optDualData->freeVariableCount();
    // The vector must be the one the dual scheme lays out, or the terms would read past it.
    if (n != primeCount + dualCount)
        return HLBFGSEvaluation::Failed;
    g_lastEnergyTerms = evalDualEnergy(*g_optPrimeData, *g_optDualData, primeCount, dualCount, x, g, g_toInLineSearch);
    *f = g_lastEnergyTerms.Energy;
    return g_lastEnergyTerms.failed ? HLBFGSEvaluation::Failed : HLBFGSEvaluation::Done;
}

HLBFGSEvaluation evalMonogonCallback(int n, const double* x, const double* /*previousX*/, double* f, double* g)
{
    host().countEnergyEvaluation();
    if (stopRequested())
        return HLBFGSEvaluation::Stopped;
    if (!g_optPrimeData)
        return HLBFGSEvaluation::Failed;
    const double energy = evalMonogonEnergy(*g_optPrimeData, n, x, g, g_monogonWithDual);
    if (!std::isfinite(energy) || (g && !std::all_of(g, g + n, [](double v) { return std::isfinite(v); })))
        return HLBFGSEvaluation::Failed;
    *f = energy;
    return HLBFGSEvaluation::Done;
}

bool newIterationCallback(int /*iteration*/, int /*evaluations*/, const double* x, double* /*f*/, double* g,
                          double* /*gnorm*/, double* direction)
{
    host().onOptimizationIteration();
    if (g_animateOptimization && g_optPrimeData) {
        iterationEvents();
        // The layout is shown only for a frame the views draw (or save): its shapes rebuilt at
        // every iteration would cost the run more than the frames themselves.
        if (animationFrameWanted()) {
            ERData& data = *g_optPrimeData;
            const int n = data.freeVariableCount();
            showFreePositions(data, n, x);
            collectDirections(data, n, g, direction);
            showAnimationFrame({HostView::Focused});
        }
    }
    return !stopRequested();
}

bool newIterationDualCallback(int /*iteration*/, int /*evaluations*/, const double* x, double* /*f*/, double* g,
                              double* /*gnorm*/, double* direction)
{
    host().onOptimizationIteration();
    if (g_animateOptimization && g_optPrimeData && g_optDualData) {
        iterationEvents();
        if (animationFrameWanted()) {
            ERData& prime = *g_optPrimeData;
            ERData& dual = *g_optDualData;
            const int n = prime.freeVariableCount();
            showDualPositions(prime, n, x, dual, dual.freeVariableCount(), x + n);
            collectDirections(prime, n, g, direction);
            showAnimationFrame({HostView::Prime, HostView::Dual});
        }
    }
    return !stopRequested();
}

bool newIterationMonogonCallback(int /*iteration*/, int /*evaluations*/, const double* x, double* /*f*/,
                                 double* /*g*/, double* /*gnorm*/, double* /*direction*/)
{
    host().onOptimizationIteration();
    if (g_animateOptimization && g_optPrimeData) {
        // The loops are turned and rebuilt only for a frame the views draw (or save): at every
        // iteration that would cost more than the run itself.
        if (animationFrameWanted()) {
            RunLayouts::keepBeforeFrame();
            std::size_t k = 0;
            for (Relationship* r : g_optPrimeData->relationshipList) {
                if (r->getCardinality() != 1)
                    continue;
                r->setMonogonRotation(x[k++]);
                r->updateGeometry();
            }
            host().refreshVisWidgets();
            if (mainSettings().automaticSaveAnimation)
                host().saveScreenshot(false, HostView::Focused);
        }
        eventsWhenDue(monogonEvents);
    }
    return !stopRequested();
}

bool newIterationRelay(int iteration, int evaluations, const double* x, double* f, double* g, double* gnorm,
                       double* direction)
{
    return newIterationCallback(iteration + g_optIterationCount, evaluations, x, f, g, gnorm, direction);
}

bool newIterationDualRelay(int iteration, int evaluations, const double* x, double* f, double* g, double* gnorm,
                           double* direction)
{
    return newIterationDualCallback(iteration + g_optIterationCount, evaluations, x, f, g, gnorm, direction);
}
