#pragma once
// The optimisation vector and what a plain vector of it says about the layout.
//
// Prime vector: x and y of every entity at its places in the free vector (VariableIndex.h:
// the full layout without the data set's fixed variables). Dual vector: the prime vector of a
// data set followed by x and y of every entity of its dual. Monogon vector: one rotation angle
// per monogon, in relationship list order.

#include "elements/LayoutArray.h"
#include "erdata/VariableIndex.h"

#include <vector>

class ERData;
class Relationship;

// A vector of one of the three layouts above is a plain counted array.
using OptimizationVector = LayoutArray;

// Full index of vector position v (the inverse of freeVariableIndex); the list may come in
// any order.
int fullVariableIndex(int v, std::vector<int> fixed);
// Sets entity to the entity owning position v (to -1 when v < 0) and answers whether v is its
// x (true for v < 0).
bool variableEntity(int v, std::vector<int> fixed, int& entity);

// x (y) of entity i: the vector's value at its place, or the stored coordinate when fixed.
// values holds the data set's free variable count.
double entityXFromVariables(int i, const ERData& data, const double* values);
double entityYFromVariables(int i, const ERData& data, const double* values);

// The relationship's entity indices in drawing order at the positions the vector gives.
// A vector whose length n is not the free variable count logs "wrong input x" and gives an
// empty order.
std::vector<int> relationshipOrderFromVariables(const ERData& data, const Relationship& rel, int n,
                                                const double* values);

// Writes x and y of every free entity at its places (data.freeVariableCount() values); an
// entity with a fixed coordinate writes nothing.
void fillPrimeVariables(const ERData& data, double* x);

// A dual vector into both sets: the prime's n free variables from xPrime, the dual's m from
// xDual, each entity placed as ERData::setFreeLocations places it. Both sets or neither: all the
// write needs is allocated before either set changes, so memory running out leaves the pair as
// it was, never one set moved and the other not. Centres and shapes are left to the caller.
void setDualVectorLocations(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual);
