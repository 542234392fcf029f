#pragma once
// The order of the entities two adjacent relationships share (TO = ARSubTO + ConTO, and its
// discrete relative gapPenalty), and the orientation energies of monogon loops.
//
// T is ActiveReal or double (ActiveGeometry.h). A variable count other than the data set's free
// variable count logs "wrong input x" and gives NaN.

#include "optimization/ActiveGeometry.h"

#include <vector>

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
// Both parts in one walk: adds ARSubTO to subTO and ConTO to conTO, each as summed alone.
template <class T>
void calcTOParts(BasicActiveGeometryContext<T>& context, T& subTO, T& conTO);

// The share of relationship b in TO (ARSubTO + ConTO of b against its adjacent relationships),
// on plain values.
double orderTermOf(BasicActiveGeometryContext<double>& context, int b);

// Orientation energies of the monogon loops over one angle per monogon (in the order of the
// monogons): loop centres pushed away from the centres of adjacent relationships (weight 1,
// 0.1 for an adjacent monogon's loop), or drawn to the monogon's dual counterpart. Fewer
// angles than monogons, or a monogon without a dual counterpart, log an error and give NaN.
template <class T>
T monogonEnergy(const ERData& data, int count, const T* angles);
template <class T>
T monogonEnergyDual(const ERData& data, int count, const T* angles);
