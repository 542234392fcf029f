#pragma once
// The layout optimisations the main window starts: L-BFGS over the free entity positions of a
// data set (hlbfgsOptimize), over a data set with its dual (hlbfgsOptimizeDual) and over the
// monogon angles (hlbfgsOptimizeMonogons), with the minimiser's callbacks; and two one-shot
// evaluations (computeDualEnergy, reportEnergyGradient).
//
// The prime and dual runs alternate the minimiser with pair-swap passes (PairSwap.h) and
// restart it while a pass keeps swaps, sharing one iteration budget. A run writes its result
// back into the data set once, at the end; in between the data set moves only through the
// new-iteration callbacks while animation is on. The run state is in the globals of
// EnergyEvaluation.h.
//
// A run ends early on a stop request, at the iteration budget, when an evaluation gives no
// finite energy and gradient, or when its next point would leave the range a data file holds
// (a value not finite or beyond single precision, which is not evaluated); in every case the
// point written back is the last accepted one, and g_lastEnergyTerms is that point's record.
// Memory that runs out during a run ends it the same way (RunResult::OutOfMemory), the swaps of
// a pass after that point given up; a prime or joint run cut before it accepted any point writes
// back the layout it started from, and g_lastEnergyTerms is then a record of nothing (all zero).
//
// A write-back lands whole: positions, the layout box, every relationship's centre, member order
// and shape, and the loops' rotations are all at the result, or (memory running out while they
// are written) all as they were before the run, in both sets of a joint run (RunLayouts,
// RunAnimation.h).

#include "elements/LayoutArray.h"
#include "optimization/lbfgs/HLBFGS.h"

class ERData;
struct EnergyTerms;

// runs = 0 and both run data pointers null (before every L-BFGS run the main window starts).
void resetOptimizationData(int& runs);
// Both run data pointers null (after every such run).
void clearOptimizationData();

// The minimiser's defaults, then the line-search bounds, gradient bounds, evaluation limit and
// iteration budget of the settings.
void hlbfgsParametersFromSettings(double parameter[7], int info[14]);

// How a run ended, for the window's report and the optimise command's next runs.
enum class RunResult {
    Ran,          // to its end, a stop, its budget or an evaluation that failed
    NothingToRun, // refused before anything ran for want of something to run on, said in one line: no
                  // entity, no free prime coordinate, no dual entity, no monogon (or one without a dual
                  // element), or monogon loops that no turn improves
    OutOfStep,    // refused before anything ran: the dual is out of step with its data (one line)
    OutOfMemory,  // memory ran out during the run, which says nothing of it; the sets were written
                  // back at the last point it accepted (both sets of a joint run at the same point)
    OutOfRange,   // the run's next point would have left the range a data file holds: it ended at
                  // its last point within it, said in one line, with no energy to report as its result
};
// Memory that runs out before a run starts or while its result is written back escapes as
// std::bad_alloc; the sets then are all as they were before the run, or all at its result.

// runs counts the minimiser runs of the call; g_optIterationCount the iterations (plus one per
// swap pass). No entity, or every coordinate fixed: "No data to optimize" alone, NothingToRun,
// and g_lastEnergyTerms a record of nothing evaluated.
RunResult hlbfgsOptimize(int& runs, ERData* data);
// The dual part of the vector holds the free coordinates of the dual set, as the prime part
// those of the prime set: fixed vertices of either set stay where they are. With every dual
// vertex fixed only the prime set moves. OutOfStep when it refused a dual out of step with its
// data (DD weighed), with one line naming the entity, before anything ran. A lone entity does
// not refuse it: DD draws it towards nothing.
RunResult hlbfgsOptimizeDual(int& runs, ERData* prime, ERData* dual);
// "DualReordering": pairSwapOptimizeDual, which judges every candidate by the joint energy, after
// the same refusal of a dual out of step as the joint run's. A pair that the search refuses
// itself (no data, no dual data) goes on to say so. A refusal leaves g_lastSwapEnergyTerms a
// record of nothing evaluated.
RunResult pairSwapOptimizeDualInStep(ERData* prime, ERData* dual);
// One run over the monogon angles, towards the dual elements when withDual; runs unchanged. Its
// evaluations are of the loops alone: g_lastEnergyTerms is left as it was. Where the gradient is
// 0 at the start, the loops that a small turn of their own lowers (turnLoopsDownhill) start the
// run turned; with none, the loops are not run on and one line says there is nothing to turn.
RunResult hlbfgsOptimizeMonogons(int& runs, ERData* data, bool withDual);

// The record of the layout as it stands, for a report of a run whose own evaluations are not of
// it (a monogon run): of the set alone, or of prime with dual (the joint record), evaluated as
// the runs' callbacks evaluate and not counted as a run's evaluation. False, with no record, when
// the pair has none: a dual without entities, or out of step with its data while DD is weighed.
bool currentLayoutRecord(ERData& prime, ERData* dual, EnergyTerms& record);

// One evaluation of the joint energy with its gradient at the current layout, made afresh
// (also while a stop request is still set); g_lastEnergyTerms gets it with the gradient norm. A
// dual out of step is refused as the joint run refuses it. A refusal leaves g_lastEnergyTerms a
// record of nothing evaluated.
RunResult computeDualEnergy(int& runs, ERData* prime, ERData* dual);
// One evaluation with gradient, printed per entity; returns the gradient (the first search
// direction when showSearchDirections is set), empty when nothing was evaluated.
LayoutArray reportEnergyGradient(ERData* data);

// Evaluation callbacks of the three runs. A stop request answers Stopped without evaluating;
// a failed evaluation answers Failed.
HLBFGSEvaluation evalCallback(int n, const double* x, const double* previousX, double* f, double* g);
HLBFGSEvaluation evalDualCallback(int n, const double* x, const double* previousX, double* f, double* g);
HLBFGSEvaluation evalMonogonCallback(int n, const double* x, const double* previousX, double* f, double* g);

// New-iteration callbacks: show the point while animation is on; true while no stop is
// requested. f, g, gnorm and direction may be null (the drivers' calls after a swap pass). The
// prime and dual ones let the window's events run at every iteration; the monogon one, whose
// iterations are many and quick, about every 50 ms of work, and turns the loops only for the
// views' frames.
bool newIterationCallback(int iteration, int evaluations, const double* x, double* f, double* g, double* gnorm,
                          double* direction);
bool newIterationDualCallback(int iteration, int evaluations, const double* x, double* f, double* g, double* gnorm,
                              double* direction);
bool newIterationMonogonCallback(int iteration, int evaluations, const double* x, double* f, double* g,
                                 double* gnorm, double* direction);
// The callbacks above with the iteration number counted over the whole run.
bool newIterationRelay(int iteration, int evaluations, const double* x, double* f, double* g, double* gnorm,
                       double* direction);
bool newIterationDualRelay(int iteration, int evaluations, const double* x, double* f, double* g, double* gnorm,
                           double* direction);
