#pragma once
// Energy terms on polygon geometry, against the expected edge length (erdata/ExpectedLength.h):
// AR, the regularity of every polygon, and LD, every boundary edge against the expected length.
//
// Each term takes the data set, its variable count and its variables (or a context shared by
// the terms of one evaluation) and returns one number; T is ActiveReal or double
// (ActiveGeometry.h). A variable count other than the data set's free variable count logs
// "wrong input x" and gives NaN, never a value.

#include "optimization/ActiveGeometry.h"

// Sum of the regularity of every relationship of three or more entities whose optimizable flag
// is set, each in its drawing order.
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

// The share of relationship i in AR and in LD (0 where the term leaves it out).
template <class T>
T regularityTermOf(BasicActiveGeometryContext<T>& context, int i);
template <class T>
T edgeLengthTermOf(BasicActiveGeometryContext<T>& context, int i);
