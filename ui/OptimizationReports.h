#pragma once
// Plain parts of the optimisation commands: the console reports of fixed vertices and of the
// energy settings, the per-entity arrows of a gradient, and the caption of a run's time.

#include "elements/ValueTypes.h"

#include <string>
#include <vector>

struct MainWindowSettings;

// "no fixed verts", or "verts a b are fixed" followed by one line per vertex that has only
// one of its coordinates fixed.
std::vector<std::string> fixedVertInfoLines(const std::vector<int>& fixedVariables);

struct GradientArrows
{
    std::vector<Point2> arrows;
    double minNorm = 0.0;
    double maxNorm = 0.0;
};

// One arrow per entity from the n values of v: entity d's x and y sit at 2d and 2d+1, or at
// their places in the free vector when some variables are fixed. A fixed coordinate, or a
// place beyond v, gives the arrow (0, 0). Arrows are negated for descent directions.
GradientArrows gradientArrows(const std::vector<int>& fixedVariables, int entityCount, int n, const double* v,
                              bool negate);

// The lines of the energy settings report (the separator line before them is not included).
std::vector<std::string> energySettingsLines(const MainWindowSettings& s);

// "Opt time:<seconds>" and "AR:<weight>" and so on for every positive weight.
std::vector<std::string> timingCaptionLines(double seconds, const MainWindowSettings& s);
