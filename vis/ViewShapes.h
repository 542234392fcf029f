#pragma once
// Geometry a view builds once and keeps: the monogon outline template, the stream-tube
// capsule mesh and the jittered sample tables. Plain code: no GL.

#include "elements/VectorMath.h"

#include <vector>

// Monogon outline template for an outline width: a tube from the origin along the monogon
// arc (pointing along +x, of size g_monogonSize at distance g_monogonLength) and back, with
// a 48-sided cross-section of radius width x 0.05 x g_vertexSize.
Pipe monogonTemplate(double width);

// One vertex of the stream-tube capsule: a unit-radius shape whose texture coordinate t
// says which end (0 or 1) the shader stretches it to.
struct TubeVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoord[2];
};
// Quads (four vertices each): 12 side quads around the axis, then for each of the 12
// sectors two caps of 8 latitude bands, the end-0 cap towards -z and the end-1 cap towards +z.
std::vector<TubeVertex> tubeMeshVertices();

// Jittered samples of an n x n grid (k = i n + j): x = i/n - 0.5 + r1/(RAND_MAX n), y likewise
// with j, r1 and r2 drawn from the C library's rand, so each sample stays in its own cell.
void jitterTable(int n, std::vector<double>& x, std::vector<double>& y);
