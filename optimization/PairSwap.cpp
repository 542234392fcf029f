#include "optimization/PairSwap.h"

#include "elements/Entity.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/ThreadWorkspaces.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"
#include "optimization/EnergyPlan.h"
#include "optimization/EnergyThreads.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/RunAnimation.h"
#include "optimization/SwapJudge.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

ERData* g_swapPrimeData = nullptr;
ERData* g_swapDualData = nullptr;
EnergyTerms g_lastSwapEnergyTerms;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A one-set or prime-pass swap must lower the energy by more than this.
constexpr double kMinimumDrop = 1e-8;

double judged(const EnergyTerms& t)
{
    // A failed evaluation keeps TO at 0: judging it by TO would take it for a drop.
    if (t.failed)
        return kNaN;
    switch (g_swapEnergyType) {
    case ReorderWithOnlyTO:
        return t.TO;
    case ReorderWithOnlyGeometry:
        return t.GeoEny;
    default:
        return t.Energy;
    }
}

bool isFree(int e, const std::vector<int>& sortedFixed)
{
    return xVariableIndex(e, sortedFixed) != -1 && yVariableIndex(e, sortedFixed) != -1;
}

// The pairs to try in one relationship, from its order at the vector's positions, one at a time:
// a relationship of c members offers up to c(c - 1)/2 of them, too many to list at once when c
// is in the thousands. The order is taken once, so a kept swap does not change the pairs that
// follow it.
class RelationshipPairs
{
public:
    RelationshipPairs(const ERData& data, const Relationship& r, int n, const double* x,
                      const std::vector<int>& sortedFixed)
        : order_(relationshipOrderFromVariables(data, r, n, x))
    {
        if (order_.size() <= 1) {
            order_.clear();
            return;
        }
        free_.reserve(order_.size());
        lone_.reserve(order_.size());
        for (int e : order_) {
            free_.push_back(isFree(e, sortedFixed));
            lone_.push_back(data.entityDegree(e) == 1);
        }
    }

    // The next pair, in the order of the order's positions; false past the last.
    bool next(int& a, int& b)
    {
        const std::size_t size = order_.size();
        for (; i_ < size; ++i_, k_ = i_ + 1) {
            if (!free_[i_])
                continue;
            while (k_ < size) {
                const std::size_t k = k_++;
                if (!free_[k])
                    continue;
                // Two entities of this relationship alone: exchanging them changes nothing else.
                if (lone_[i_] && lone_[k])
                    continue;
                a = order_[i_];
                b = order_[k];
                return true;
            }
        }
        return false;
    }

private:
    std::vector<int> order_;
    std::vector<char> free_;
    std::vector<char> lone_;
    std::size_t i_ = 0;
    std::size_t k_ = 1;
};

std::vector<double> vectorOf(int n, const double* x)
{
    return n > 0 ? std::vector<double>(x, x + n) : std::vector<double>();
}

} // namespace

double swapEnergy(ERData& data, int n, const double* x)
{
    g_lastSwapEnergyTerms = evalEnergy(data, n, x, nullptr, true);
    return judged(g_lastSwapEnergyTerms);
}

double swapEnergyDual(ERData& prime, ERData& dual, int n, int m, const double* x)
{
    g_lastSwapEnergyTerms = evalDualEnergy(prime, dual, n, m, x, nullptr, true);
    return judged(g_lastSwapEnergyTerms);
}

LayoutArray swappedCoordinates(const ERData& data, int a, int b, int n, const double* x)
{
    LayoutArray out(n);
    if (n > 0)
        std::copy(x, x + n, out.values);
    return swappedCoordinatesFrom(data, a, b, out);
}

LayoutArray swappedCoordinatesFrom(const ERData& data, int a, int b, LayoutArray source)
{
    Places p;
    if (swapPlaces(a, b, source.size, data.sortedFixedVariables(), p))
        swapAt(source.values, p);
    return source;
}

void concatenateVariables(double* out, int n, int m, const double* xPrime, const double* xDual)
{
    if (n > 0)
        std::copy(xPrime, xPrime + n, out);
    if (m > 0)
        std::copy(xDual, xDual + m, out + n);
}

namespace {

// One candidate of a pass, and its judgement when it was made ahead.
struct Candidate
{
    std::size_t relationship = 0;
    int a = 0;
    int b = 0;
    Places p{};
    bool ahead = false;
    SwapJudge::Judged judged;
};

// The candidates of one pass in the order they are tried: relationship by relationship, each
// relationship's pairs taken from its order at the vector as the pass reaches it. Candidates of
// later relationships may be taken earlier to look ahead; after a kept swap they are taken again.
// Only the candidates looked at are held.
class CandidateStream
{
public:
    CandidateStream(const ERData& set, int n, const double* orderValues, const std::vector<int>& fixed)
        : set_(set)
        , n_(n)
        , values_(orderValues)
        , fixed_(fixed)
    {
    }

    // The candidate `ahead` places after the present one (0: the present one); null past the last.
    Candidate* at(std::size_t ahead)
    {
        while (queue_.size() <= ahead && loadNext()) {
        }
        return ahead < queue_.size() ? &queue_[ahead] : nullptr;
    }
    void advance() { queue_.pop_front(); }
    // The present candidate was kept: what was taken or judged ahead no longer holds, but for the
    // present relationship's pairs, which come from its order as the pass reached it.
    void keptSwap()
    {
        const std::size_t present = queue_.front().relationship;
        while (queue_.back().relationship != present)
            queue_.pop_back();
        if (pairs_ && pairsOf_ != present)
            pairs_.reset();
        next_ = present + 1;
        for (Candidate& c : queue_)
            c.ahead = false;
    }

private:
    // Takes one more candidate; false past the last.
    bool loadNext()
    {
        for (;;) {
            if (pairs_) {
                Candidate c;
                c.relationship = pairsOf_;
                while (pairs_->next(c.a, c.b))
                    if (swapPlaces(c.a, c.b, n_, fixed_, c.p)) {
                        queue_.push_back(c);
                        return true;
                    }
                pairs_.reset();
            }
            if (next_ >= set_.relationshipList.size())
                return false;
            pairsOf_ = next_++;
            pairs_ = std::make_unique<RelationshipPairs>(set_, *set_.relationshipList[pairsOf_], n_, values_, fixed_);
        }
    }

    const ERData& set_;
    int n_;
    const double* values_;
    const std::vector<int>& fixed_;
    std::deque<Candidate> queue_;
    // The pairs still to take of relationship pairsOf_; the next relationship to reach.
    std::unique_ptr<RelationshipPairs> pairs_;
    std::size_t pairsOf_ = 0;
    std::size_t next_ = 0;
};

// The side of a search a pass swaps in: its set, the count of its variables, the copy of its
// part of the vector its orders are made from, and its part of the search's vector with the
// length a full evaluation copies from there.
struct PassSide
{
    const ERData& set;
    int count;
    const double* orderValues;
    double* values;
    std::size_t length;
    const std::vector<int>& fixed;
};

// Candidates judged ahead at once, for each of the energy's threads: enough that the threads
// seldom wait for one another at the end of a batch (a dense set's candidates differ in cost
// many times over), few enough that the window's events wait for a batch no longer than they
// wait between candidates judged one by one, some tens of milliseconds.
constexpr std::size_t kAheadPerThread = 32;

// Judges the candidates ahead of the present one that will be judged by difference, several at
// once on the energy's threads. A candidate the pass will keep changes the vector: the threads
// begin none after it, so that a kept swap throws away only the judgements already under way.
void judgeAhead(SwapJudge& judge, CandidateStream& stream, std::vector<std::pair<int, int>>& pairs,
                std::vector<Candidate*>& slots, std::vector<SwapJudge::Judged>& results, std::vector<char>& made,
                const SwapJudge::Verdict& verdict, const std::function<bool(const SwapJudge::Judged&)>& keeps)
{
    const std::size_t wanted = kAheadPerThread * static_cast<std::size_t>(energyThreadCount());
    pairs.clear();
    slots.clear();
    for (std::size_t k = 0; pairs.size() < wanted; ++k) {
        Candidate* c = stream.at(k);
        if (!c)
            break;
        double known = 0.0;
        if (c->ahead || judge.knownJudgement(c->a, c->b, known) || judge.touchesMost(c->a, c->b))
            continue;
        // A pair met twice is judged once; the second meeting finds the first's judgement.
        if (std::find(pairs.begin(), pairs.end(), std::pair<int, int>(c->a, c->b)) != pairs.end())
            continue;
        pairs.emplace_back(c->a, c->b);
        slots.push_back(c);
    }
    judge.judgeAll(pairs, results, made, verdict, keeps);
    for (std::size_t k = 0; k < slots.size(); ++k)
        if (made[k]) {
            slots[k]->judged = results[k];
            slots[k]->ahead = true;
        }
}

// The window's events during a search while the run is animated: between candidates, about
// every 50 ms of work, so that the window answers and a stop request reaches the search whether
// its swaps are shown or not (a driver's search shows none, a swap command those a frame is due
// for). Never during a judgement: the judges' threads are done before the next candidate is
// taken. Silent runs let none through.
class PassEvents
{
public:
    PassEvents()
        : pace_(g_animateOptimization ? host().clockMs() : 0.0)
    {
    }
    void betweenCandidates()
    {
        if (g_animateOptimization)
            eventsWhenDue(pace_);
    }

private:
    EventPace pace_;
};

// One pass over the side's candidates from the vector whose judged energy is current: a
// candidate is kept when its energy is lower by more than kMinimumDrop (by any amount when
// anyDrop), keep(candidate, energy, tried, kept) making the swap and giving the new energy.
// Between candidates the events may run; a stop request ends the pass after the present
// candidate when honourStop. The judged energy comes from the judge (by difference, made ahead
// on the energy's threads when there are several) or from full(copy of the swapped values)
// where the judge cannot judge or a full evaluation is cheaper; a pair judged at the present
// vector already is counted but not judged again.
template <class Full, class Keep>
int runPass(SwapJudge& judge, const PassSide& side, double& current, bool anyDrop, bool honourStop, int& tried,
            PassEvents& events, std::vector<double>& copy, Full full, Keep keep)
{
    CandidateStream stream(side.set, side.count, side.orderValues, side.fixed);
    const bool ahead = energyThreadCount() > 1;
    std::vector<std::pair<int, int>> pairs;
    std::vector<Candidate*> slots;
    std::vector<SwapJudge::Judged> results;
    std::vector<char> made;
    int kept = 0;
    const SwapJudge::Verdict verdict = [&](const SwapJudge::Judged& j) {
        return SwapJudge::verdictOf(j, current, anyDrop ? 0.0 : kMinimumDrop);
    };
    // The judged energy of a judgement: of an estimated one only the verdict is known, and an
    // energy that gives it stands for it.
    auto energyOf = [&](const SwapJudge::Judged& j) {
        if (j.estimated)
            return verdict(j) > 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return judged(j.terms);
    };
    auto keeps = [&](double energy) { return anyDrop ? current > energy : current - energy > kMinimumDrop; };
    const std::function<bool(const SwapJudge::Judged&)> keptAhead = [&](const SwapJudge::Judged& j) {
        return keeps(energyOf(j));
    };
    auto inFull = [&](const Candidate& c) {
        copy.assign(side.values, side.values + side.length);
        swapAt(copy.data(), c.p);
        return full(copy.data());
    };
    while (Candidate* c = stream.at(0)) {
        double energy = kNaN;
        if (!judge.local()) {
            energy = inFull(*c);
        } else if (judge.knownJudgement(c->a, c->b, energy)) {
            host().countEnergyEvaluation();
        } else {
            if (judge.touchesMost(c->a, c->b)) {
                g_lastSwapEnergyTerms = judge.wholeSide(c->a, c->b);
                energy = judged(g_lastSwapEnergyTerms);
            } else {
                if (!c->ahead && ahead)
                    judgeAhead(judge, stream, pairs, slots, results, made, verdict, keptAhead);
                const SwapJudge::Judged j = c->ahead ? c->judged : judge.judgeOne(c->a, c->b, verdict);
                const EnergyTerms terms = judge.report(j);
                if (!j.estimated)
                    g_lastSwapEnergyTerms = terms;
                energy = energyOf(j);
            }
            judge.rememberJudgement(c->a, c->b, energy);
        }
        if (keeps(energy)) {
            ++kept;
            current = keep(*c, energy, tried, kept);
            stream.keptSwap();
        }
        ++tried;
        events.betweenCandidates();
        if (honourStop && mainSettings().stopRequested)
            break;
        stream.advance();
    }
    return kept;
}

// The record of the vector a pass starts from: a full evaluation, counted as one.
double passStart(SwapJudge& judge)
{
    host().countEnergyEvaluation();
    g_lastSwapEnergyTerms = judge.rebase();
    return judged(g_lastSwapEnergyTerms);
}

// After a kept swap: the record of the kept vector in full, as the next judgements start from
// it (a candidate evaluated in full is that record already).
double keptSwap(SwapJudge& judge, double energy, const Candidate& c)
{
    if (!judge.local())
        return energy;
    g_lastSwapEnergyTerms = judge.rebaseAfterSwap(c.a, c.b);
    return judged(g_lastSwapEnergyTerms);
}

} // namespace

int pairSwapSearch(ERData& data, int n, double* x, bool callbackOnAccept)
{
    const EnergyPlanScope plans(data);
    const std::vector<int> fixed = data.sortedFixedVariables();
    const std::size_t length = static_cast<std::size_t>(std::max(n, 0));
    std::vector<double> copy;
    SwapSide side(data, n, x);
    SwapJudge judge(side, nullptr, true);
    const PassSide passSide{data, n, x, x, length, fixed};
    auto full = [&](const double* v) { return swapEnergy(data, n, v); };
    PassEvents events;
    int total = 0;
    int tried = 0;
    for (;;) {
        double current = passStart(judge);
        const int kept = runPass(judge, passSide, current, false, true, tried, events, copy, full,
                                 [&](const Candidate& c, double energy, int triedSoFar, int keptSoFar) {
                                     swapAt(x, c.p);
                                     printMessage("swap %d, %d", c.a, c.b);
                                     energy = keptSwap(judge, energy, c);
                                     if (callbackOnAccept)
                                         swapAcceptedCallback(data, triedSoFar, keptSoFar, x, energy);
                                     return energy;
                                 });
        // Leaves g_lastSwapEnergyTerms describing the final vector.
        swapEnergy(data, n, x);
        total += kept;
        if (kept == 0 || mainSettings().stopRequested)
            return total;
    }
}

int pairSwapSearchDual(ERData& prime, ERData& dual, int n, int m, double* x, bool callbackOnAccept)
{
    std::vector<double> xPrime = vectorOf(n, x);
    std::vector<double> xDual = vectorOf(m, x + std::max(n, 0));
    auto hasNaN = [](const std::vector<double>& v) {
        return std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); });
    };
    if (hasNaN(xPrime) || hasNaN(xDual)) {
        printError("[NOTE]nan x value");
        return 0;
    }
    const std::size_t length = static_cast<std::size_t>(std::max(n + m, 0));
    std::vector<double> copy;
    const EnergyPlanScope plans(prime, dual);
    // Swaps happen in x itself; xPrime and xDual follow every kept one.
    SwapSide primeSide(prime, n, x);
    SwapSide dualSide(dual, m, x + std::max(n, 0));
    auto full = [&](const double* v) { return swapEnergyDual(prime, dual, n, m, v); };
    // A kept swap goes into the search's vector and into the copy the side's orders come from.
    auto keepIn = [&](SwapJudge& judge, double* values, std::vector<double>& orderValues) {
        return [&, values](const Candidate& c, double energy, int triedSoFar, int keptSoFar) {
            swapAt(values, c.p);
            swapAt(orderValues.data(), c.p);
            energy = keptSwap(judge, energy, c);
            if (callbackOnAccept)
                swapAcceptedDualCallback(prime, dual, n, m, xPrime.data(), xDual.data(), triedSoFar, keptSoFar, energy);
            return energy;
        };
    };
    PassEvents events;
    int total = 0;
    int tried = 0;

    // Prime passes.
    {
        const std::vector<int> primeFixed = prime.sortedFixedVariables();
        SwapJudge judge(primeSide, &dualSide, true);
        const PassSide passSide{prime, n, xPrime.data(), x, length, primeFixed};
        for (;;) {
            double current = passStart(judge);
            const int kept =
                runPass(judge, passSide, current, false, true, tried, events, copy, full, keepIn(judge, x, xPrime));
            swapEnergyDual(prime, dual, n, m, x);
            total += kept;
            if (kept == 0 || mainSettings().stopRequested)
                break;
        }
    }

    // A driver's search ends on a stop request in its dual passes too: there the request can only
    // come from the events it lets through, from a person waiting for the run to end. The search
    // that shows its swaps runs its dual passes to their end.
    const bool stopEndsDualPasses = !callbackOnAccept;
    if (stopEndsDualPasses && mainSettings().stopRequested)
        return total;

    // Dual passes: the dual part goes by the dual set's own fixed list and degrees.
    const std::vector<int> dualFixed = dual.sortedFixedVariables();
    SwapJudge judge(dualSide, &primeSide, false);
    double* xd = x + std::max(n, 0);
    const PassSide passSide{dual, m, xDual.data(), xd, static_cast<std::size_t>(std::max(m, 0)), dualFixed};
    auto fullOfDualPart = [&](const double* candidateDual) {
        // The full vector with the swapped dual part.
        std::vector<double> whole(x, x + length);
        std::copy(candidateDual, candidateDual + m, whole.begin() + std::max(n, 0));
        return full(whole.data());
    };
    for (;;) {
        double current = passStart(judge);
        const int kept = runPass(judge, passSide, current, true, stopEndsDualPasses, tried, events, copy,
                                 fullOfDualPart, keepIn(judge, xd, xDual));
        swapEnergyDual(prime, dual, n, m, x);
        total += kept;
        if (kept == 0 || (stopEndsDualPasses && mainSettings().stopRequested))
            break;
    }
    return total;
}

int pairSwapOptimize(ERData* data)
try {
    if (!data)
        return 0;
    g_swapPrimeData = data;
    // A refusal evaluates nothing: the record must not stay an earlier run's.
    if (data->entityCount() == 0) {
        printError("No data to optimize");
        g_lastSwapEnergyTerms = EnergyTerms();
        return 0;
    }
    const int n = data->freeVariableCount();
    LayoutArray x(n);
    fillPrimeVariables(*data, x.values);
    RunLayouts layouts(*data);
    const int pairs = pairSwapSearch(*data, n, x.values, true);
    printMessage("Swap %d pairs", pairs);
    layouts.write([&] { showFreePositions(*data, n, x.values); });
    g_swapPrimeData = nullptr;
    return pairs;
} catch (const std::bad_alloc&) {
    // What the run grew on every thread goes back, to be grown again by the next.
    releaseThreadWorkspaces();
    throw;
}

int pairSwapOptimizeDual(ERData* prime, ERData* dual)
try {
    if (!prime)
        return 0;
    g_swapPrimeData = prime;
    g_swapDualData = dual;
    const int n = prime->freeVariableCount();
    const char* refusal = nullptr;
    if (prime->entityCount() == 0 || n == 0)
        refusal = "No data to optimize";
    else if (!dual || dual->entityCount() == 0)
        refusal = "No Dual Data to optimize";
    if (refusal) {
        printError("%s", refusal);
        g_lastSwapEnergyTerms = EnergyTerms();
        return 0;
    }
    // The dual part holds the dual set's free coordinates: its fixed vertices stay.
    const int m = dual->freeVariableCount();
    LayoutArray x(n + m);
    fillPrimeVariables(*prime, x.values);
    fillPrimeVariables(*dual, x.values + n);
    RunLayouts layouts(*prime, *dual);
    const int pairs = pairSwapSearchDual(*prime, *dual, n, m, x.values, true);
    printMessage("Swap %d pairs", pairs);

    layouts.write([&] { writeBackDualPositions(*prime, n, x.values, *dual, m, x.values + n); });

    g_swapPrimeData = nullptr;
    g_swapDualData = nullptr;
    return pairs;
} catch (const std::bad_alloc&) {
    // What the run grew on every thread goes back, to be grown again by the next.
    releaseThreadWorkspaces();
    throw;
}

// A kept swap is shown only for a frame the views draw (or save), as a minimiser iteration is:
// a search keeps swaps every few milliseconds, and rebuilding every shape for each would cost
// the run several times its work. The events run at the search's own pace (PassEvents).
bool swapAcceptedCallback(ERData& data, int /*tried*/, int /*kept*/, const double* x, double /*energy*/)
{
    host().onOptimizationIteration();
    if (g_animateOptimization && animationFrameWanted()) {
        showFreePositions(data, data.freeVariableCount(), x);
        showAnimationFrame({HostView::Focused});
    }
    return !mainSettings().stopRequested;
}

bool swapAcceptedDualCallback(ERData& prime, ERData& dual, int n, int m, const double* xPrime, const double* xDual,
                              int /*tried*/, int /*kept*/, double /*energy*/)
{
    host().onOptimizationIteration();
    if (g_animateOptimization && animationFrameWanted()) {
        showDualPositions(prime, n, xPrime, dual, m, xDual);
        showAnimationFrame({HostView::Prime, HostView::Dual});
    }
    return !mainSettings().stopRequested;
}

double currentTOEnergy(ERData* data)
{
    if (!data)
        return 0.0;
    g_swapPrimeData = data;
    const int n = data->freeVariableCount();
    LayoutArray x(n);
    fillPrimeVariables(*data, x.values);
    swapEnergy(*data, n, x.values);
    return g_lastSwapEnergyTerms.TO;
}

Entity* entityAtOrderPosition(ERData& data, int n, const double* x, const Relationship& rel, int k)
{
    const std::vector<int> order = relationshipOrderFromVariables(data, rel, n, x);
    if (k < 0 || k >= static_cast<int>(order.size()))
        return nullptr;
    return data.entityAt(order[static_cast<std::size_t>(k)]);
}
