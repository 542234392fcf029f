#pragma once
// Energy terms over more than one polygon: PS keeps the centres of relationship pairs at least
// an expected distance apart, DD draws every element of a data set and of its dual towards the
// centre of its counterpart's members.
//
// T is ActiveReal or double (ActiveGeometry.h). A variable count other than the data set's free
// variable count logs "wrong input x" and gives NaN.

#include "optimization/ActiveGeometry.h"

#include <utility>
#include <vector>

// Sum of the pair penalties of g_psType over every pair of relationships (monogons, pairs over
// one entity set, digons sharing two entities and pairs sharing three or more excepted) whose
// centres are closer than their expected distance. An infinite or undefined pair penalty logs
// "energy invalid" and sets the stop flag; it is added all the same.
template <class T>
T calcEnergyPS(const ERData& data, int n, const T* x);
template <class T>
T calcEnergyPS(BasicActiveGeometryContext<T>& context);

// The relationship pairs (i < j) whose PS penalty is not 0 at the positions of the plain
// vector x, in the order PS adds them. Pairs far apart are screened out on their centres first;
// withScreening false tries every pair instead (the same pairs, more slowly).
std::vector<std::pair<int, int>> contributingSeparationPairs(const ERData& data, int n, const double* x,
                                                             bool withScreening = true);

// Sum over the entities of both sets of the squared distance from the entity to the centre of
// the members of its counterpart in the other set. A lone entity (one that belongs to no
// relationship, whose counterpart has no members) is drawn towards nothing: its share is 0 and
// passes no derivative. A dual out of step with its data (counterpartKind) logs an error and
// gives NaN.
template <class T>
T calcEnergyDD(const ERData& prime, const ERData& dual, int n, const T* xPrime, int m, const T* xDual);
template <class T>
T calcEnergyDD(BasicActiveGeometryContext<T>& prime, BasicActiveGeometryContext<T>& dual);

// e's counterpart as DD reads it.
enum class CounterpartKind
{
    WithMembers, // a relationship of other with members, every one an entity of other
    Lone,        // e belongs to no relationship, and its counterpart, a relationship of other, has no members
    OutOfStep    // none, or one that other no longer holds or that does not match e: the dual data is out
                 // of step with the data (an edit made since the dual was built)
};
CounterpartKind counterpartKind(const Entity& e, const ERData& other);
// The error DD logs for entity e of the named set ("prime" or "dual") whose counterpart is out of
// step.
void reportMissingCounterpart(int e, const char* set);
