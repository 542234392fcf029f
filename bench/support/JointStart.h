// The state a joint run's first minimiser run leaves, for the benchmarks and tests that judge
// swaps from where a person's run would judge them.
#pragma once

#include "bench/support/GeneratedData.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "optimization/OptimizationDrivers.h"

#include <memory>

namespace kova::bench {

// Fixes two vertices as the optimise command does, builds and links the dual, and runs the joint
// minimiser 30 iterations without swap passes. Returns the dual; settings are left at their
// defaults, animation off.
inline std::unique_ptr<ERData> firstJointRun(ERData& prime)
{
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    g_animateOptimization = false;
    prime.refreshRelationships();
    fixProposedVertices(prime);
    std::unique_ptr<ERData> dual = linkedDual(prime);
    mainSettings().optimizeIterationMax = 30;
    g_optimizeWithReordering = false;
    int runs = 0;
    resetOptimizationData(runs);
    hlbfgsOptimizeDual(runs, &prime, dual.get());
    clearOptimizationData();
    mainSettings().resetToDefaults();
    resetOptionGlobals();
    g_animateOptimization = false;
    return dual;
}

} // namespace kova::bench
