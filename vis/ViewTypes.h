#pragma once
// The kinds, modes and small records a view shares with the main window, the panels and the
// dialogs. Plain types: no GL and no widget behind them.

#include "elements/ValueTypes.h"

// Which data set a view shows.
enum VISTYPE
{
    PRIME_VIS = 0,
    DUAL_VIS = 1,
    BIPARTITE_VIS = 2
};

enum VisMode
{
    // The working mode: 2D orthographic view with all mouse interaction.
    VIS_2D = 0,
    // Depth range +-1000, a left drag turns the view, no scene passes.
    VIS_TRACKBALL = 1,
    // Depth range +-cameraDistance, only axes and caption are drawn.
    VIS_OPT = 2
};

enum SelectionMode
{
    SELECT_NONE = 0,
    SELECT_ENTITY = 1,
    SELECT_RELATIONSHIP = 2,
    SELECT_LASSO = 3,
    SELECT_SCAFFOLD_POINT = 4,
    SELECT_RULER = 5,
    SELECT_ANGLE = 6
};

enum MouseAction
{
    ACTION_NONE = 0,
    ACTION_SELECT = 1,
    ACTION_MOVE = 2,
    ACTION_ADD_ENTITY = 3
};

// One GL light; the position is in eye space (w = 0: a direction).
struct LightSource
{
    bool enabled = false;
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float diffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
};

// A measured distance, in world coordinates.
struct Ruler
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

// An angle: first leg end, vertex, second leg end.
struct AngleMark
{
    Point2 first;
    Point2 vertex;
    Point2 second;
};
