// Judging swap candidates, printed so that two builds can be set side by side: scripts/bench
// --compare <revision> judging runs this build's and that revision's alternately and says
// whether their hash lines agree. Two sets, each at the state a joint run's first minimiser run
// leaves (30 iterations, two vertices fixed as the optimise command fixes them, the dual just
// built):
//   Hub: hubSet(17, 2070, 1300, 511), shaped like a real dense set: 17 entities and 3,881
//     relationships of one to eight members; its dual holds 17 polygons of up to some 2,000;
//   Mutations: mutationSet(100, 280), shaped like a real set of gene mutations by sample.
// For each set and side (dual: swaps in the dual set, prime: in the prime set):
//   judged: CPU per candidate on one thread: the first candidates of a pass in the pass's order,
//     each judged at the start vector as a pass judges it (estimated where the estimate settles
//     the verdict; the whole side evaluated where a swap touches most of it), none kept;
//   pass: the side's swap passes as a joint run makes them (the other side's vertices held where
//     they are, which leaves their values and so every judgement as they were), cut after a
//     number of candidates, on 1, 2, 4 and 8 energy threads: candidates per wall second, CPU per
//     candidate (all threads), busy (CPU over threads x wall) and useful (the one-thread run's
//     CPU over threads x wall: the share of the threads doing work one thread would do; work
//     judged ahead and thrown away after a kept swap, threads waiting and their overhead lower
//     it), and the judgements made, of which those beyond the one-thread run's are thrown away
//     (made ahead, then a kept swap changed the vector). Timed from the start of the first pass
//     (its full evaluation included) to the cut.
//   hash lines: judgements (every field of every judgement, bit for bit), verdicts (kept or not,
//     candidate by candidate), pass (the places of the kept swaps among the evaluations, the
//     vector and the record at the cut; the same on every thread count, else a line says so).
//   replayed: the share of 2, 4 and 8 idle processors the pass would use, modelled from the
//     one-thread run's CPU per candidate and its kept swaps, each keeping's CPU by part where the
//     build tells it (replayedShare), with this look-ahead (batches of 32 a thread, none begun
//     after a kept one, the kept one's findings judged by its thread meanwhile, the polygons it
//     moved made anew on the team) and with the former one (batches of 8 a thread, every one
//     judged, the keeping alone): a figure the load of a shared machine does not blur. Also for
//     the same candidates as a pass keeping none, as the later passes of a run do.
// Options: --scale=<f> multiplies every number of candidates (0.1 for a quick look);
// --threads=<a,b,...> the thread counts of the passes (default 1,2,4,8; none: no passes);
// --sets=<Hub,Mutations> and --sides=<dual,prime> run only those named.
// Figures depend on the machine's load: quote it (uptime) with them.

#include "bench/support/GeneratedData.h"
#include "bench/support/JointStart.h"
#include "bench/support/Options.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/EnergyPlan.h"
#include "optimization/EnergyThreads.h"
#include "optimization/OptimizationVariables.h"
#include "optimization/PairSwap.h"
#include "optimization/SwapJudge.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// FNV-1a over the bytes of 64-bit words.
class Hash
{
public:
    void bits(std::uint64_t v)
    {
        for (int k = 0; k < 8; ++k) {
            h_ ^= (v >> (8 * k)) & 0xffu;
            h_ *= 0x100000001b3ull;
        }
    }
    void real(double d)
    {
        std::uint64_t v = 0;
        std::memcpy(&v, &d, sizeof v);
        bits(v);
    }
    void terms(const EnergyTerms& t)
    {
        for (int k = 0; k < EnergyTerms::fieldCount; ++k)
            real(t.field(k));
        bits(t.failed ? 1 : 0);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

std::string hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

class QuietSink : public LogSink
{
public:
    void appendColored(const std::string&, const QColor&) override {}
};

// The program's defaults, animation off.
void defaults()
{
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    g_animateOptimization = false;
}

struct JointState
{
    std::unique_ptr<ERData> data, dual;
    int n = 0, m = 0;
    std::vector<double> x;
};

JointState jointState(std::unique_ptr<ERData> made)
{
    JointState s;
    s.data = std::move(made);
    s.dual = kova::bench::firstJointRun(*s.data);
    s.n = s.data->freeVariableCount();
    s.m = s.dual->freeVariableCount();
    s.x.assign(static_cast<std::size_t>(s.n + s.m), 0.0);
    fillPrimeVariables(*s.data, s.x.data());
    fillPrimeVariables(*s.dual, s.x.data() + s.n);
    return s;
}

// The candidates of a pass over the set at values, in the pass's order; at most limit.
std::vector<std::pair<int, int>> passCandidates(const ERData& set, int count, const double* values, std::size_t limit)
{
    const std::vector<int> fixed = set.sortedFixedVariables();
    std::vector<std::pair<int, int>> pairs;
    for (const Relationship* r : set.relationshipList) {
        const std::vector<int> order = relationshipOrderFromVariables(set, *r, count, values);
        for (std::size_t i = 0; i < order.size() && pairs.size() < limit; ++i)
            for (std::size_t k = i + 1; k < order.size() && pairs.size() < limit; ++k) {
                Places p;
                if (swapPlaces(order[i], order[k], count, fixed, p) &&
                    !(set.entityDegree(order[i]) == 1 && set.entityDegree(order[k]) == 1))
                    pairs.emplace_back(order[i], order[k]);
            }
    }
    return pairs;
}

double judgedEnergy(const EnergyTerms& t)
{
    switch (g_swapEnergyType) {
    case ReorderWithOnlyTO:
        return t.TO;
    case ReorderWithOnlyGeometry:
        return t.GeoEny;
    default:
        return t.Energy;
    }
}

struct Judging
{
    std::size_t candidates = 0;
    int estimated = 0;
    int whole = 0;
    int kept = 0;
    double cpu = 0.0;
    std::uint64_t judgements = 0;
    std::uint64_t verdicts = 0;
};

// The first candidates of a pass of one side, judged one by one on one thread at the start vector.
Judging judgeInOrder(JointState& s, bool primeSide, std::size_t limit)
{
    defaults();
    setEnergyThreadCount(1);
    const EnergyPlanScope plans(*s.data, *s.dual);
    SwapSide prime(*s.data, s.n, s.x.data());
    SwapSide dual(*s.dual, s.m, s.x.data() + s.n);
    SwapJudge judge(primeSide ? prime : dual, primeSide ? &dual : &prime, primeSide);
    const double current = judgedEnergy(judge.rebase());
    if (!judge.local())
        std::printf("  (the start vector is not judged by difference)\n");
    // As the passes judge: a prime pass keeps a drop of more than 1e-8, a dual pass any drop.
    const double minimumDrop = primeSide ? 1e-8 : 0.0;
    const SwapJudge::Verdict verdict = [&](const SwapJudge::Judged& j) {
        return SwapJudge::verdictOf(j, current, minimumDrop);
    };
    const std::vector<std::pair<int, int>> pairs =
        primeSide ? passCandidates(*s.data, s.n, s.x.data(), limit) : passCandidates(*s.dual, s.m, s.x.data() + s.n, limit);

    Judging out;
    out.candidates = pairs.size();
    Hash judgements, verdicts;
    const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (const auto& [a, b] : pairs) {
        SwapJudge::Judged j;
        if (judge.touchesMost(a, b)) {
            j.terms = judge.wholeSide(a, b);
            ++out.whole;
        } else {
            j = judge.judgeOne(a, b, verdict);
        }
        judgements.terms(j.terms);
        judgements.bits(static_cast<std::uint64_t>(j.invalid));
        judgements.bits(j.estimated ? 1 : 0);
        judgements.real(j.bound);
        bool kept = false;
        if (j.estimated) {
            ++out.estimated;
            kept = verdict(j) > 0;
        } else if (!j.terms.failed) {
            const double energy = judgedEnergy(j.terms);
            kept = minimumDrop > 0.0 ? current - energy > minimumDrop : current > energy;
        }
        out.kept += kept ? 1 : 0;
        verdicts.bits(kept ? 1 : 0);
    }
    out.cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    out.judgements = judgements.value();
    out.verdicts = verdicts.value();
    return out;
}

// The judgements made so far (SwapJudge::judgementsMade), or 0 from a build that does not count
// them, so that this benchmark also runs against such a build.
template <class Judge>
auto judgementsMade(int) -> decltype(Judge::judgementsMade())
{
    return Judge::judgementsMade();
}
template <class Judge>
std::uint64_t judgementsMade(long)
{
    return 0;
}

// What keeping swaps has cost so far by part (SwapJudge::keepingCpu), or nothing from a build that
// does not tell, so that this benchmark also runs against such a build.
struct KeepingParts
{
    bool known = false;
    double judged = 0.0, taken = 0.0, loops = 0.0, longestLoops = 0.0, parts = 0.0, longestParts = 0.0;
};
template <class Judge>
auto keepingParts(int) -> decltype(Judge::keepingCpu(), KeepingParts())
{
    const auto k = Judge::keepingCpu();
    return {true, k.judged, k.taken, k.loops, k.longestLoops, k.parts, k.longestParts};
}
template <class Judge>
KeepingParts keepingParts(long)
{
    return {};
}

struct CutShort
{
};

// Counts evaluations as the default host does, notes the clocks when evaluation `startAt` is
// counted, and ends the search (by throwing) at evaluation `cutAt`. Kept swaps come as accepted
// steps, at the count of the candidate kept.
class CuttingHost : public Host
{
public:
    void countEnergyEvaluation() override
    {
        ++evaluationCount;
        countEnergyEvaluationTimed();
        if (evaluationCount == startAt) {
            wall0 = wallSeconds();
            cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        }
        if (evaluationCount == cutAt) {
            stop();
            throw CutShort{};
        }
    }
    void onOptimizationIteration() override
    {
        keptAt.push_back(evaluationCount);
        if (timeEach) {
            keptCpu.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID));
            keptParts.push_back(keepingParts<SwapJudge>(0));
        }
    }
    void stop()
    {
        wall1 = wallSeconds();
        cpu1 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    }
    // Counted evaluations past the start, with the thread's clock at each (timeEach).
    void countEnergyEvaluationTimed()
    {
        if (timeEach && evaluationCount > startAt)
            countedCpu.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID));
    }

    int startAt = 0;
    int cutAt = 0;
    bool timeEach = false;
    double wall0 = 0.0, cpu0 = 0.0, wall1 = 0.0, cpu1 = 0.0;
    std::vector<int> keptAt;
    std::vector<double> countedCpu, keptCpu;
    std::vector<KeepingParts> keptParts;
};

// One candidate of a one-thread pass: the CPU from the previous one's end to its result, and,
// when it was kept, that of taking it into the vector (which nothing overlaps).
struct CandidateCost
{
    double judge = 0.0;
    double keep = -1.0; // below 0: not kept
    // Of keep, where the build tells: judging its findings (made ahead on many threads, by the
    // thread that judged it), taking them in, and making the polygons it moved anew (loops, then
    // the rest, on the team).
    bool split = false;
    double judged = 0.0, taken = 0.0, loops = 0.0, longestLoop = 0.0, parts = 0.0, longestPart = 0.0;
};

struct PassRun
{
    int candidates = 0;
    int kept = 0;
    std::uint64_t made = 0;
    std::vector<CandidateCost> costs;
    double wall = 0.0;
    double cpu = 0.0;
    std::uint64_t hash = 0;
};

// The side's swap passes of a joint search on `threads` threads, the other side held, cut after
// `candidates` candidates.
PassRun runPasses(JointState& s, bool primeSide, unsigned threads, int candidates)
{
    defaults();
    setEnergyThreadCount(threads);
    ERData& held = primeSide ? *s.dual : *s.data;
    const std::vector<int> heldFixed = held.fixedVariables;
    held.fixedVariables.clear();
    for (int v = 0; v < 2 * held.entityCount(); ++v)
        held.fixedVariables.push_back(v);
    const int n = primeSide ? s.n : 0;
    const int m = primeSide ? 0 : s.m;
    std::vector<double> x = primeSide ? std::vector<double>(s.x.begin(), s.x.begin() + s.n)
                                      : std::vector<double>(s.x.begin() + s.n, s.x.end());
    CuttingHost counting;
    // The pass's start: the first evaluation of the prime passes; the dual pass starts after the
    // start and the end of an empty prime pass.
    counting.startAt = primeSide ? 1 : 3;
    counting.cutAt = counting.startAt + candidates;
    counting.timeEach = threads == 1;
    const KeepingParts partsBefore = keepingParts<SwapJudge>(0);
    double previous = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    installHost(&counting);
    const std::uint64_t madeBefore = judgementsMade<SwapJudge>(0);
    try {
        pairSwapSearchDual(*s.data, *s.dual, n, m, x.data(), true);
        counting.stop();
    } catch (const CutShort&) {
    }
    installHost(nullptr);
    held.fixedVariables = heldFixed;
    const std::uint64_t madeAfter = judgementsMade<SwapJudge>(0);

    PassRun out;
    out.candidates = std::max(0, counting.evaluationCount - counting.startAt);
    out.kept = static_cast<int>(counting.keptAt.size());
    out.made = madeAfter - madeBefore;
    // Each result's time from the previous result, or from the keeping of the previous candidate.
    std::size_t nextKept = 0;
    for (std::size_t k = 0; k < counting.countedCpu.size(); ++k) {
        const int at = counting.startAt + 1 + static_cast<int>(k);
        while (nextKept < counting.keptAt.size() && counting.keptAt[nextKept] < at)
            ++nextKept;
        if (k == 0) {
            // The first comes after the pass's start: its start's CPU is not the candidate's.
            previous = counting.countedCpu[0];
        }
        CandidateCost c;
        c.judge = std::max(0.0, counting.countedCpu[k] - previous);
        previous = counting.countedCpu[k];
        if (nextKept < counting.keptAt.size() && counting.keptAt[nextKept] == at) {
            c.keep = std::max(0.0, counting.keptCpu[nextKept] - previous);
            previous = counting.keptCpu[nextKept];
            const KeepingParts& now = counting.keptParts[nextKept];
            const KeepingParts& before = nextKept > 0 ? counting.keptParts[nextKept - 1] : partsBefore;
            if (now.known) {
                c.split = true;
                c.judged = now.judged - before.judged;
                c.taken = now.taken - before.taken;
                c.loops = now.loops - before.loops;
                c.longestLoop = now.longestLoops - before.longestLoops;
                c.longestPart = now.longestParts - before.longestParts;
                c.parts = now.parts - before.parts;
            }
        }
        out.costs.push_back(c);
    }
    out.wall = counting.wall1 - counting.wall0;
    out.cpu = counting.cpu1 - counting.cpu0;
    Hash h;
    h.bits(static_cast<std::uint64_t>(counting.evaluationCount));
    for (int at : counting.keptAt)
        h.bits(static_cast<std::uint64_t>(at));
    for (double v : x)
        h.real(v);
    h.terms(g_lastSwapEnergyTerms);
    out.hash = h.value();
    return out;
}

// The share of `threads` idle processors a pass of these one-thread costs would use, its
// candidates judged ahead in batches of perThread a thread, each thread taking the next when it is
// free, and when stopAtKept none begun after one kept that has been judged; the candidates up to
// the first kept are used, its keeping runs alone, and the next batch starts after it. When
// stopAtKept and the keeping's parts are known (split), as this build keeps a swap: the thread
// that judged the kept one judges its findings at once, overlapping the candidates the others
// end; taking them in runs alone, then the moved polygons' loops and then their other parts,
// spread over the threads, each on one (as long as the longest, or their share of the threads).
// A model: the serial work around a batch and what threads cost one another are left out.
double replayedShare(const std::vector<CandidateCost>& costs, unsigned threads, std::size_t perThread, bool stopAtKept)
{
    double work = 0.0;
    for (const CandidateCost& c : costs)
        work += c.judge + std::max(0.0, c.keep);
    double time = 0.0;
    std::size_t i = 0;
    std::vector<double> free(threads);
    while (i < costs.size()) {
        const std::size_t end = std::min(costs.size(), i + perThread * threads);
        std::fill(free.begin(), free.end(), time);
        double keptEnd = std::numeric_limits<double>::infinity();
        std::size_t firstKept = end;
        for (std::size_t j = i; j < end; ++j) {
            auto thread = std::min_element(free.begin(), free.end());
            // Begun only before a kept one's judgement ends.
            if (stopAtKept && *thread >= keptEnd)
                break;
            *thread += costs[j].judge;
            if (costs[j].keep >= 0.0 && j < firstKept) {
                keptEnd = std::min(keptEnd, *thread);
                firstKept = j;
                if (stopAtKept && costs[j].split)
                    *thread += costs[j].judged;
            }
        }
        time = *std::max_element(free.begin(), free.end());
        if (firstKept < end) {
            const CandidateCost& k = costs[firstKept];
            time += stopAtKept && k.split ? k.taken + std::max(k.longestLoop, k.loops / threads) +
                                                std::max(k.longestPart, k.parts / threads)
                                          : k.keep;
            i = firstKept + 1;
        } else {
            i = end;
        }
    }
    return time > 0.0 ? work / (threads * time) : 0.0;
}

struct Sizes
{
    std::size_t judgedDual, judgedPrime;
    int passDual, passPrime;
};

struct Set
{
    const char* name;
    std::function<std::unique_ptr<ERData>()> make;
    Sizes sizes;
};

void line(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...)
{
    char text[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

void runSet(const Set& set, double scale, const std::vector<unsigned>& threadCounts, const char* sides)
{
    defaults();
    const double made = wallSeconds();
    JointState s = jointState(set.make());
    int largest = 0;
    for (const Relationship* r : s.dual->relationshipList)
        largest = std::max(largest, r->getCardinality());
    line(format("%s: %d entities, %d relationships; dual %d relationships of up to %d members (state made in %.1f s)",
                set.name, s.data->entityCount(), s.data->relationshipCount(), s.dual->relationshipCount(), largest,
                wallSeconds() - made));

    auto scaled = [scale](double count) { return static_cast<std::size_t>(std::max(1.0, std::round(count * scale))); };
    std::vector<std::string> hashes;
    for (bool primeSide : {false, true}) {
        const char* side = primeSide ? "prime" : "dual";
        if (sides && !std::strstr(sides, side))
            continue;
        const Judging j = judgeInOrder(s, primeSide, scaled(primeSide ? set.sizes.judgedPrime : set.sizes.judgedDual));
        const double per = j.candidates ? j.cpu / static_cast<double>(j.candidates) : 0.0;
        line(format("%s %s judged: %zu candidates, %.1f us CPU each (%d estimated, %d whole, %d would be kept)",
                    set.name, side, j.candidates, per * 1e6, j.estimated, j.whole, j.kept));
        hashes.push_back(format("hash %s %s judgements %s", set.name, side, hex(j.judgements).c_str()));
        hashes.push_back(format("hash %s %s verdicts %s", set.name, side, hex(j.verdicts).c_str()));

        const int candidates = static_cast<int>(scaled(primeSide ? set.sizes.passPrime : set.sizes.passDual));
        double oneThreadCpu = 0.0;
        std::uint64_t oneThreadMade = 0;
        std::vector<CandidateCost> oneThreadCosts;
        std::uint64_t passHash = 0;
        std::string differing;
        for (unsigned threads : threadCounts) {
            const PassRun r = runPasses(s, primeSide, threads, candidates);
            if (threads == threadCounts.front()) {
                passHash = r.hash;
            } else if (r.hash != passHash) {
                differing += format(" %u", threads);
            }
            if (threads == 1) {
                oneThreadCpu = r.cpu;
                oneThreadMade = r.made;
                oneThreadCosts = r.costs;
            }
            const double rate = r.wall > 0.0 ? r.candidates / r.wall : 0.0;
            std::string useful = oneThreadCpu > 0.0 ? format(", useful %3.0f%%", 100.0 * oneThreadCpu / (threads * r.wall)) : "";
            // One thread judges each candidate once: what more threads make beyond that is thrown away.
            std::string thrown = r.made > 0 && oneThreadMade > 0
                                     ? format(", %llu judgements made (%.1f%% thrown away)", static_cast<unsigned long long>(r.made),
                                              100.0 * (static_cast<double>(r.made) - static_cast<double>(oneThreadMade)) /
                                                  static_cast<double>(r.made))
                                     : "";
            line(format("%s %s pass, %u thread%s: %d candidates (%d kept), %.0f per wall second, %.1f us CPU each, "
                        "busy %3.0f%%%s%s",
                        set.name, side, threads, threads == 1 ? "" : "s", r.candidates, r.kept, rate,
                        r.candidates ? 1e6 * r.cpu / r.candidates : 0.0, 100.0 * r.cpu / (threads * r.wall),
                        useful.c_str(), thrown.c_str()));
        }
        if (!differing.empty())
            line(format("%s %s pass: the kept swaps or the vector differ on threads%s", set.name, side,
                        differing.c_str()));
        if (!oneThreadCosts.empty()) {
            // The same candidates as a pass that keeps none (as later passes do), their costs
            // after a kept swap taken as the others'.
            std::vector<CandidateCost> keepingNone = oneThreadCosts;
            double judged = 0.0;
            std::size_t counted = 0;
            for (std::size_t k = 0; k < oneThreadCosts.size(); ++k)
                if (k == 0 || oneThreadCosts[k - 1].keep < 0.0) {
                    judged += oneThreadCosts[k].judge;
                    ++counted;
                }
            for (std::size_t k = 0; k < keepingNone.size(); ++k) {
                if (k > 0 && keepingNone[k - 1].keep >= 0.0)
                    keepingNone[k].judge = judged / static_cast<double>(std::max<std::size_t>(counted, 1));
            }
            for (CandidateCost& c : keepingNone)
                c.keep = -1.0;
            for (const auto& [what, costs] : {std::pair<const char*, const std::vector<CandidateCost>*>{"", &oneThreadCosts},
                                              {", keeping none", &keepingNone}}) {
                std::string replayed;
                for (unsigned threads : {2u, 4u, 8u})
                    replayed += format("%s %u threads %.0f%% (8 a thread, all judged: %.0f%%)", threads == 2 ? "" : ",",
                                       threads, 100.0 * replayedShare(*costs, threads, 32, true),
                                       100.0 * replayedShare(*costs, threads, 8, false));
                line(format("%s %s pass replayed on idle processors%s:%s", set.name, side, what, replayed.c_str()));
            }
        }
        if (!threadCounts.empty())
            hashes.push_back(format("hash %s %s pass %s", set.name, side, hex(passHash).c_str()));
    }
    for (const std::string& h : hashes)
        line(h);
}

std::vector<unsigned> threadList(const char* text)
{
    std::vector<unsigned> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (const int t = std::atoi(item.c_str()); t > 0)
            out.push_back(static_cast<unsigned>(t));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    double scale = 1.0;
    if (const char* s = kova::bench::takeOption(argc, argv, "--scale="))
        scale = std::max(1e-3, std::atof(s));
    std::vector<unsigned> threadCounts{1, 2, 4, 8};
    if (const char* t = kova::bench::takeOption(argc, argv, "--threads="))
        threadCounts = threadList(t);
    const char* only = kova::bench::takeOption(argc, argv, "--sets=");
    const char* onlySides = kova::bench::takeOption(argc, argv, "--sides=");
    QuietSink quiet;
    installLogSink(&quiet);

    using kova::bench::hubSet;
    using kova::bench::mutationSet;
    const Set sets[] = {
        {"Hub", [] { return hubSet(17, 2070, 1300, 511); }, {2000, 40, 8000, 40}},
        {"Mutations", [] { return mutationSet(100, 280); }, {5000, 400, 10000, 400}},
    };
    for (const Set& set : sets)
        if (!only || std::strstr(only, set.name))
            runSet(set, scale, threadCounts, onlySides);
    installLogSink(nullptr);
    return 0;
}
