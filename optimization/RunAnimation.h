#pragma once
// What an animated run (minimiser iterations, kept swaps) shows of one step.

#include "elements/Host.h"

#include <initializer_list>

class ERData;

// The set at its n free variables x, centres and shapes following.
void showFreePositions(ERData& data, int n, const double* x);

// After a step moved the layout: the views fitted to the data when autoAdjustViewpoint is set,
// a repaint, then one saved frame of each view when automaticSaveAnimation is set.
void showAnimationFrame(std::initializer_list<HostView> views);
