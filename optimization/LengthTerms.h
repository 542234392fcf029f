#pragma once
// Energy terms on polygon geometry, against the expected edge length (erdata/ExpectedLength.h):
// AR, the regularity of every polygon, and LD, every boundary edge against the expected length.
//
// Each term takes the data set, its variable count and its variables (or a context shared by
// the terms of one evaluation) and returns one number; T is ActiveReal or double
// (ActiveGeometry.h). A variable count other than the data set's free variable count logs
// "wrong input x" and gives NaN, never a value.

#include "optimization/ActiveGeometry.h"

#include <cmath>

// Sum of the regularity of every relationship of three or more entities whose optimizable flag
// is set, each in its drawing order. Like every term, an exact sum of one share per relationship
// (TermSum).
template <class T>
T calcEnergyAR(const ERData& data, int n, const T* x);
template <class T>
T calcEnergyAR(BasicActiveGeometryContext<T>& context);

// Sum over relationships of two or more entities (digons left out when skipDigons is set) of
// the squared differences between every edge of the closed loop and the expected length; a
// digon's sum S becomes S * (digonWeight * S).
template <class T>
T calcEnergyLD(const ERData& data, int n, const T* x);
template <class T>
T calcEnergyLD(BasicActiveGeometryContext<T>& context);

// The LD share of one relationship: its closed loop of m entries (order, at the positions pos
// gives) against the expected length L; a digon's sum S becomes S * (digonWeight * S).
template <class T, class Positions>
T edgeLengthShareAt(const Positions& pos, const int* order, int m, double L, bool digon, double digonWeight)
{
    using std::sqrt;
    T sum = 0.0;
    for (int k = 0; k < m; ++k) {
        const int a = order[k];
        const int b = order[(k + 1) % m];
        T dx = pos.x(b) - pos.x(a);
        T dy = pos.y(b) - pos.y(a);
        T d = sqrt(dx * dx + dy * dy) - L;
        sum += d * d;
    }
    if (digon)
        sum = sum * (digonWeight * sum);
    return sum;
}
