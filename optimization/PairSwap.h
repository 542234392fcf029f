#pragma once
// Pair-swap reordering: inside each relationship, try exchanging the positions of two member
// entities and keep the exchange when the energy drops. Runs on its own (pairSwapOptimize,
// pairSwapOptimizeDual) or between minimiser runs (pairSwapSearch, pairSwapSearchDual, which
// the drivers call with callbackOnAccept false).
//
// Every candidate costs one energy evaluation without gradient. The energy that judges a
// swap is chosen by g_swapEnergyType (Energy, TO or GeoEny of the record); a failed
// evaluation judges as NaN and is never kept.

#include "elements/LayoutArray.h"
#include "optimization/EnergyEvaluation.h"

class ERData;
class Entity;
class Relationship;

// Run state (GUI thread only): the data sets of a running pairSwapOptimize(Dual), and the record
// of the last swap-energy evaluation (it describes the final vector after a search).
extern ERData* g_swapPrimeData;
extern ERData* g_swapDualData;
extern EnergyTerms g_lastSwapEnergyTerms;

// Swaps on the current layout until a pass keeps none; writes the positions back. Returns the
// number of kept swaps; 0 with "No data to optimize" for a set without entities. A refusal
// leaves g_lastSwapEnergyTerms a record of nothing evaluated.
int pairSwapOptimize(ERData* data);
// The same for a data set with its dual; both are written back. "No data to optimize" when the
// data set has no free coordinate, "No Dual Data to optimize" when the dual set is missing or
// empty; a refusal leaves the same record of nothing.
int pairSwapOptimizeDual(ERData* prime, ERData* dual);

// Swap passes on the prime vector x (n values), updated in place with every kept swap; a swap
// is kept when it lowers the energy by more than 1e-8. Ends after a pass that keeps nothing or,
// after the present candidate, on a stop request. Returns the number of kept swaps.
// callbackOnAccept: every kept swap goes to swapAcceptedCallback, which shows those a frame is
// due for; without it (the drivers' passes) nothing is shown. Either way, while the run is
// animated the window's events run between candidates, about every 50 ms of work.
int pairSwapSearch(ERData& data, int n, double* x, bool callbackOnAccept);
// The same on a dual vector of n + m values: prime passes (drop above 1e-8, stop request
// honoured), then dual passes (any drop). Without callbackOnAccept a stop request ends the dual
// passes too, and a stop in the prime passes leaves them out; with it they run to their end.
// A NaN in x: "[NOTE]nan x value", 0, x unchanged.
int pairSwapSearchDual(ERData& prime, ERData& dual, int n, int m, double* x, bool callbackOnAccept);

// The judged energy of a vector; the record goes to g_lastSwapEnergyTerms.
double swapEnergy(ERData& data, int n, const double* x);
double swapEnergyDual(ERData& prime, ERData& dual, int n, int m, const double* x);

// A copy of x (n values) with the coordinates of entities a and b exchanged; unchanged when
// either has no free place.
LayoutArray swappedCoordinates(const ERData& data, int a, int b, int n, const double* x);
LayoutArray swappedCoordinatesFrom(const ERData& data, int a, int b, LayoutArray source);
// out = xPrime (n values) followed by xDual (m values).
void concatenateVariables(double* out, int n, int m, const double* xPrime, const double* xDual);

// Called after every kept swap when the search was asked to. While animation is on they show
// the vector when the views' frame is due (animationFrameWanted); true while no stop is
// requested.
bool swapAcceptedCallback(ERData& data, int tried, int kept, const double* x, double energy);
bool swapAcceptedDualCallback(ERData& prime, ERData& dual, int n, int m, const double* xPrime, const double* xDual,
                              int tried, int kept, double energy);

// TO of the current layout (0 for null), whatever g_swapEnergyType says.
double currentTOEnergy(ERData* data);
// The entity at position k of the relationship's order at the positions x gives; null when
// there is no such position.
Entity* entityAtOrderPosition(ERData& data, int n, const double* x, const Relationship& rel, int k);
