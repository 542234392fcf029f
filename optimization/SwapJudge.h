#pragma once
// Judging a pair swap by the change in the terms it touches rather than by a full evaluation:
// the regularity, length and order terms of the relationships that hold either entity, the
// separation pairs those relationships take part in, and the distance terms that read either
// entity. The swap search (PairSwap.h) uses it; a candidate's record is the full record of the
// present vector plus the change, so it agrees with a full evaluation up to rounding.

#include "optimization/ActiveGeometry.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/SeparationTerms.h"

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

// One data set of a swap search with what judging a swap locally needs of it: a geometry
// context over the search's own vector (swaps happen in place, so it stays bound to it), the
// separation screening, and for DD, per entity, the entities of the other set whose counterpart
// holds it.
struct SwapSide
{
    SwapSide(ERData& set, int count, const double* values);

    ERData& data;
    int n;
    BasicActiveGeometryContext<double> context;
    LocalSeparation separation;
    std::vector<std::vector<int>> dependents;
};

// Judges the candidate swaps of one side (with the other side for a dual search). rebase() takes
// a full record of the present vector; it falls back to full evaluations (local() false) when
// that record failed or evaluated layouts are being saved.
class SwapJudge
{
public:
    SwapJudge(SwapSide& side, SwapSide* other);

    void rebase(const EnergyTerms& base);
    bool local() const { return local_; }
    // Judging the swap of a and b locally would cost more than a full evaluation: the
    // relationships holding either entity are a large share of all (before and after, each
    // against every relationship near it).
    bool touchesMost(int a, int b);

    // The record of values with a and b exchanged at places p, values being left as they were.
    // Counts one evaluation.
    EnergyTerms candidate(int a, int b, const Places& p, double* values);

    // The judged energy of a pair already judged at the present vector (same vector, same value).
    bool knownJudgement(int a, int b, double& energy) const;
    void rememberJudgement(int a, int b, double energy);

private:
    struct LocalValues
    {
        double AR = 0.0, LD = 0.0, PS = 0.0, TO = 0.0, DD = 0.0;
    };

    void collectTouched(int a, int b);
    void forgetTouched();
    // before: at the base vector, where the shares of each relationship are kept once worked out.
    LocalValues localValues(int a, int b, bool before);

    SwapSide& side_;
    SwapSide* other_;
    EnergyTerms base_;
    bool local_ = false;
    std::vector<int> touched_;
    std::vector<int> touchedMark_;
    std::vector<int> dependentMark_;
    int token_ = 0;
    // AR, LD and TO shares of each relationship at the base vector; known when baseKnown_ holds
    // the present base generation.
    std::vector<double> baseShares_;
    std::vector<int> baseKnown_;
    int generation_ = 0;
    std::unordered_map<long long, double> judged_;
};
