#pragma once
// Judging a pair swap by difference rather than by a full evaluation. A full evaluation of the
// present vector (rebase) keeps every polygon's shares and every contributing PS pair
// (EnergyEngine.h); a candidate then re-evaluates only what the swap can change: the shares of the
// polygons holding either entity (from what each keeps, SwapPolygons.h), the PS pairs of the
// polygons whose centre can move (those holding one of the two; a polygon holding both, each as
// often, keeps its centre, the sum of its members' coordinates taken in the order of their
// values), and the DD shares that read either entity.
// The sums are exact, so a candidate's record is bit for bit the one a full evaluation of the
// swapped vector gives. The swap search (PairSwap.h) uses it.

#include "optimization/EnergyEngine.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/EnergyPlan.h"
#include "optimization/SwapPolygons.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class ERData;

// The vector places of the x and y of entities a and b.
struct Places
{
    int ax, ay, bx, by;
};

// The free places of a and b among n, or false when either coordinate of either is fixed.
bool swapPlaces(int a, int b, int n, const std::vector<int>& sortedFixed, Places& p);
// Exchanges the values at the places.
void swapAt(double* v, const Places& p);

// One data set of a swap search: its part of the search's vector (swaps happen in place there)
// and its evaluation at the vector of the last rebase.
struct SwapSide
{
    SwapSide(ERData& set, int count, const double* values);

    ERData& data;
    int n;
    const double* values;
    std::shared_ptr<const EnergyPlan> plan;
    SetEnergy energy;
};

// Judges the candidate swaps of one side (with the other side for a dual search; prime tells
// whether the judged side is the prime set). Candidates can be judged several at once on the
// energy's threads (judgeAll), each on its own copy of the positions; the search then takes
// their results in its own order (report), as if judged one by one.
class SwapJudge
{
public:
    SwapJudge(SwapSide& side, SwapSide* other, bool prime);
    // Sharers (below) a judge keeps in all, some 64 MB at most; beyond, a moved polygon finds its
    // partners anew at every judgement. Set only while nothing is judged.
    static std::size_t mostSharers;
    ~SwapJudge();
    SwapJudge(const SwapJudge&) = delete;
    SwapJudge& operator=(const SwapJudge&) = delete;

    // The full record of the present vector, not counted, as evalEnergy (or evalDualEnergy)
    // gives it; the judgements that follow start from it. Local judging is off when the record
    // failed or evaluated layouts are being saved (then every evaluation is made in full).
    EnergyTerms rebase();
    // The same after the swap of a and b was made in the vector: only the judged set changed, and
    // of it only what holds a or b.
    EnergyTerms rebaseAfterSwap(int a, int b);
    bool local() const { return local_; }
    // Judging the swap of a and b locally would cost more than a full evaluation: the polygons
    // holding either entity are a large share of all.
    bool touchesMost(int a, int b);
    // The record of the vector with a and b exchanged, the judged set evaluated in full and the
    // other as kept (for the swaps that touch most of the set). Counts one evaluation and logs
    // what a full evaluation logs.
    EnergyTerms wholeSide(int a, int b);

    // The record of the vector with a and b exchanged. Counts one evaluation and logs a pair
    // penalty that is not finite ("energy invalid", with the stop flag), as a full evaluation
    // does.
    EnergyTerms candidate(int a, int b);

    // A judgement: the record and the count of penalties that are not finite. An estimated one
    // (the large polygons' shares estimated, SwapPolygons.h) holds the judged energy (by
    // g_swapEnergyType) within `bound` of the exact one, and is taken only where that leaves no
    // doubt about the verdict; every other judgement is exact.
    struct Judged
    {
        EnergyTerms terms;
        int invalid = 0;
        bool estimated = false;
        double bound = 0.0;
    };
    // The pass's rule on an estimated judgement: 1 the swap is kept, -1 it is not, 0 the bound
    // leaves it open.
    using Verdict = std::function<int(const Judged&)>;
    // The rule of a pass from the judged energy `current`: kept on a drop of more than
    // minimumDrop (0: any drop). The comparisons round: the rule leaves room for that.
    static int verdictOf(const Judged& j, double current, double minimumDrop);
    // The judgement of the swap of a and b: estimated where the verdict can be told from the
    // estimate, else exact. Nothing is counted or logged.
    Judged judgeOne(int a, int b, const Verdict& verdict);
    // The same for several pairs at the present vector, on the energy's threads; made[k] tells
    // whether pair k was judged. A pair after one whose judgement passes `last` (the search will
    // keep that one: the vector changes there) is judged only if a thread began it before that
    // judgement ended: which pairs are made depends on timing, what a judgement holds never.
    void judgeAll(const std::vector<std::pair<int, int>>& pairs, std::vector<Judged>& out, std::vector<char>& made,
                  const Verdict& verdict, const std::function<bool(const Judged&)>& last);
    // The judgements made so far by every judge, one by one or several at once (for the
    // benchmarks that weigh what judging ahead throws away).
    static std::uint64_t judgementsMade();
    // CPU the keeping of swaps has taken so far on the thread that keeps them, by part (for the
    // benchmarks that model a pass on idle processors from a one-thread run, where every part runs
    // on that thread): the kept swap's findings judged, taken in, and the polygons it moved made
    // anew: their loops, then their groups and value orders (longestLoops, longestParts: of each
    // kept swap the one that took longest).
    struct KeepingCpu
    {
        double judged = 0.0, taken = 0.0, loops = 0.0, longestLoops = 0.0, parts = 0.0, longestParts = 0.0;
    };
    static KeepingCpu keepingCpu();
    // Counts one evaluation and logs what a full evaluation would log of a judgement; its record.
    EnergyTerms report(const Judged& judged);

    // The judged energy of a pair already judged at the present vector (same vector, same value).
    bool knownJudgement(int a, int b, double& energy) const;
    void rememberJudgement(int a, int b, double energy);

private:
    struct Work;
    struct WholeSideValues;
    Work& workOfThisThread();
    void collectTouched(int a, int b, Work& w);
    void prepareTouched(Work& w);
    // What a judgement changes, kept when the swap is kept: the touched polygons' shares, the
    // moved polygons' PS records, the DD shares and the new sums.
    struct Commit
    {
        struct Shares
        {
            int polygon;
            double ar, ld, to;
        };
        std::vector<Shares> shares;
        std::vector<PairRecord> records;
        std::vector<std::pair<int, double>> ownShares, otherShares;
        // The moved polygons' PS measures, in the order of the work's moved list.
        std::vector<RelationshipSizes> sizes;
        ExactSum AR, LD, TO, PS, DD;
        int invalid = 0;
        void clear();
    };
    // The findings of the swap of a and b at generation, made by the thread that judged it ahead
    // (judgeAll) while the others ended their candidates; index: its place among the pairs.
    struct AheadCommit
    {
        Commit commit;
        int a = -1, b = -1;
        std::uint64_t generation = 0;
        std::size_t index = 0;
    };
    // A thread's commit, made before it is known to be the one the search keeps.
    struct CommitSpace
    {
        Commit commit;
    };
    void commitAhead(int a, int b, std::size_t index, const std::atomic<std::size_t>& first, Work& w);
    // What an estimated judgement leaves the exact one that follows it for the same pair at the
    // same positions: the polygons it judged exactly (those not estimated, estimatedMark not
    // equal to token; their results kept in the work), and its separation sum (the moved
    // polygons' measures are exact in both) with its count of penalties that are not finite.
    struct Settled
    {
        std::int64_t token = 0;
        ExactSum PS;
        int invalid = 0;
    };
    Judged judge(int a, int b, Work& w, Commit* commit = nullptr, bool estimate = false, Settled* settled = nullptr,
                 const Settled* after = nullptr);
    Judged judgeWith(int a, int b, Work& w, const Verdict& verdict);
    // The part of a full rebase that follows the judged set's evaluation.
    EnergyTerms finishRebase();
    // The polygons sharing entities with polygon p, each with what its PS pair with p needs that
    // stays while the settings do (positions aside): its kind (none: a pair PS leaves out), and
    // the entity they share (one shared) or the expected distance (two). Made for a polygon when
    // it first moves, while nothing is judged, up to mostSharers in all.
    struct Sharer
    {
        int other;
        int entity; // one shared: the entity; else kNoPair or kTwoShared
        double value; // one shared: the cosine of the opening; two shared: the expected distance
    };
    static constexpr int kNoPair = -1;
    static constexpr int kTwoShared = -2;
    void prepareSharers(int p);
    // Takes out (before) the kept PS records of the pairs with a moved polygon, or puts in their
    // records at the work's positions (the moved polygons measured in its fresh sizes).
    void movedPairs(ExactSum& sum, bool before, Work& w);
    // The same for the DD shares that read a or b; bound gathers the estimated ones' bounds.
    void dualShares(ExactSum& sum, int a, int b, bool before, Work& w, double* bound = nullptr);
    // A bound on the judged energy's distance from the exact one, from the terms' bounds.
    double judgedBound(const EnergyTerms& t, double ar, double ld, double to, double dd) const;
    // DD share of entity e of the judged set at (x, y): its distance to its counterpart's centre.
    double ownShare(int e, double x, double y) const;

    SwapSide& side_;
    SwapSide* other_;
    bool prime_;
    std::shared_ptr<const DualPlan> dualPlan_;
    EvaluationSettings settings_;
    DualDistance distance_;
    EnergyTerms base_;
    bool local_ = false;
    // Which judge, and how many rebases: a thread's copy of the positions knows when it is stale.
    std::uint64_t id_ = 0;
    std::uint64_t generation_ = 0;
    std::unordered_map<long long, double> judged_;
    // Polygons naming a member more than once (by their members in index order).
    std::vector<char> repeats_;
    // What is kept of the judged set's polygons; the centre of each judged entity's counterpart
    // (the other set does not move while a side is judged).
    SwapPolygons polygons_;
    std::vector<double> counterpartX_, counterpartY_;
    Commit commit_;
    AheadCommit ahead_;
    std::mutex aheadMutex_;
    std::vector<std::vector<Sharer>> sharers_;
    std::vector<char> sharersMade_;
    std::size_t sharerCount_ = 0;
    // Making a polygon's sharers: by polygon, the entities shared (counted under a token) and the
    // lowest of them; the polygons met.
    std::vector<std::int64_t> sharedMark_;
    std::int64_t sharedToken_ = 0;
    std::vector<int> sharedWith_, firstShared_, sharing_;
    SetEnergy whole_;
    DualDistance wholeDistance_;
};
