#pragma once
// The order of the entities two adjacent relationships share (TO = ARSubTO + ConTO, and its
// discrete relative gapPenalty), and the orientation energies of monogon loops.
//
// T is ActiveReal or double (ActiveGeometry.h). A variable count other than the data set's free
// variable count logs "wrong input x" and gives NaN.

#include "optimization/ActiveGeometry.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

class Entity;

// The entries of first that also occur in second, in the order of first.
std::vector<int> sharedInOrder(const std::vector<int>& first, const std::vector<int>& second);
// Walking once round the cycle `order` from shared[0]: the runs from one shared entry to the
// next, both ends included (k runs for shared entries in cyclic order). A shared entry missing
// from the order logs "wrong gap series input" and gives no run. shared needs two entries.
std::vector<std::vector<int>> gapSeries(const std::vector<int>& shared, const std::vector<int>& order);
// The same walk, counting the entries passed between consecutive shared entries.
std::vector<int> gapSizes(const std::vector<int>& shared, const std::vector<int>& order);
// Discrete order penalty on a plain vector of n values: for every relationship and adjacent
// relationship sharing k >= 2 entities, how far the gaps between the shared entities are from
// one tight gap and one wide gap (k = 2) or from even gaps (k >= 3).
double gapPenalty(const ERData& data, int n, const double* values);

// For every relationship and adjacent relationship sharing three or more entities: the
// regularity of the shared entities ordered by angle around their centroid.
template <class T>
T calcARSubTO(const ERData& data, int n, const T* x);
template <class T>
T calcARSubTO(BasicActiveGeometryContext<T>& context);

// For every relationship and adjacent relationship sharing two or more entities: the lengths of
// the relationship's boundary runs between consecutive shared entities against multiples of the
// neighbour's expected edge length.
template <class T>
T calcConTO(const ERData& data, int n, const T* x);
template <class T>
T calcConTO(BasicActiveGeometryContext<T>& context);
// TO = ARSubTO + ConTO in one walk: one share per relationship (both parts of it against all its
// adjacent relationships, summed exactly), and the exact sum of the shares.
template <class T>
T calcEnergyTO(BasicActiveGeometryContext<T>& context);

// The ConTO term of a relationship of `members` entries whose boundary runs between shared
// entries have the lengths `runs` (two or more), against the neighbour's expected edge length L:
// one tight run and one wide run (two runs), or even runs.
template <class T>
T conOfRuns(const std::vector<T>& runs, std::size_t members, double L)
{
    const double nb = static_cast<double>(members);
    const std::size_t k = runs.size();
    if (k == 2) {
        const bool firstShorter = !(runs[1] < runs[0]);
        const T& shorter = firstShorter ? runs[0] : runs[1];
        const T& longer = firstShorter ? runs[1] : runs[0];
        T a = shorter - L;
        T c = longer - (nb - 1.0) * L;
        return T(a * a + c * c);
    }
    const double t = nb * L / static_cast<double>(k);
    T sum = 0.0;
    for (const T& run : runs) {
        T d = run - t;
        sum += d * d;
    }
    return sum;
}

// Working storage of sharedSetTerms, kept by the caller.
template <class T>
struct SharedSetScratch
{
    std::vector<T> lengths;
    std::vector<double> sharedX, sharedY;
    std::vector<std::pair<double, int>> byAngle;
    std::vector<int> loop;
};

// The TO terms of one relationship b against one neighbour: b's drawing order (m entries at the
// positions pos gives), the k entries of it the neighbour shares (shared, at their places at in
// the order), the neighbour's expected edge length L. Hands add() the ARSubTO term (the
// regularity of the shared entries ordered by angle around their centroid; k >= 3) when sub is
// set, then the ConTO term (k >= 2) when con is set. edges, when given, holds the length of
// every edge of the order (from entry i to the next), worked out as here.
template <class T, class Positions, class Add>
void sharedSetTerms(const Positions& pos, const int* order, std::size_t m, const int* shared, const std::size_t* at,
                    std::size_t k, double L, bool sub, bool con, double threshold, SharedSetScratch<T>& w, Add add,
                    const double* edges = nullptr)
{
    using std::sqrt;
    if (sub && k >= 3) {
        w.sharedX.resize(k);
        w.sharedY.resize(k);
        for (std::size_t r = 0; r < k; ++r) {
            w.sharedX[r] = valueOf(pos.x(shared[r]));
            w.sharedY[r] = valueOf(pos.y(shared[r]));
        }
        orderAroundCentroid(shared, k, w.sharedX.data(), w.sharedY.data(), w.byAngle, w.loop);
        add(polygonRegularityAt<T>(pos, w.loop.data(), static_cast<int>(k), threshold));
    }
    if (!con || k < 2)
        return;
    // The polyline lengths of the gap series of the shared entries (in the order's own cyclic
    // order), each run walked from one shared place to the next.
    w.lengths.clear();
    w.lengths.reserve(k);
    if constexpr (std::is_same_v<T, double>)
        w.lengths.resize(k, 0.0);
    for (std::size_t r = 0; r < k; ++r) {
        // Active lengths are made one by one, as they are needed.
        if constexpr (!std::is_same_v<T, double>)
            w.lengths.emplace_back(0.0);
        T& length = w.lengths[r];
        const std::size_t end = at[(r + 1) % k];
        std::size_t p = at[r];
        do {
            const std::size_t q = p + 1 == m ? 0 : p + 1;
            if constexpr (std::is_same_v<T, double>) {
                if (edges) {
                    length += edges[p];
                    p = q;
                    continue;
                }
            }
            T dx = pos.x(order[q]) - pos.x(order[p]);
            T dy = pos.y(order[q]) - pos.y(order[p]);
            length += sqrt(dx * dx + dy * dy);
            p = q;
        } while (p != end);
    }
    add(conOfRuns(w.lengths, m, L));
    // Active lengths belong to this recording.
    w.lengths.clear();
}

// Orientation energies of the monogon loops over one angle per monogon (in the order of the
// monogons): loop centres pushed away from the centres of adjacent relationships (weight 1,
// 0.1 for an adjacent monogon's loop), or drawn to the monogon's dual counterpart. Fewer
// angles than monogons, or a monogon without a dual counterpart, log an error and give NaN.
// Each loop's share is summed in the order of its adjacency list, and the shares exactly, so
// the plain evaluation with its gradient (MonogonEnergy.h) gives the same value bit for bit.
constexpr double kMonogonLoopWeight = 0.1;
constexpr double kMonogonCentreWeight = 1.0;
template <class T>
T monogonEnergy(const ERData& data, int count, const T* angles);
template <class T>
T monogonEnergyDual(const ERData& data, int count, const T* angles);

// The entities, in entity order, with a monogon loop lying on the point of an adjacent
// relationship (another loop, or the centre of a larger relationship) at the monogons' current
// rotations: the pairs that make monogonEnergy infinite.
std::vector<Entity*> entitiesWithStackedLoops(const ERData& data);
