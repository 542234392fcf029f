#pragma once
// The eight unit shapes, built once as vertex buffers and shared by every view (the views'
// GL contexts share objects). Each view that sets up GL is one user: createPrimitiveBuffers
// builds the shapes for the first user, releasePrimitiveBuffers deletes them when the last
// user goes, so closing one view never takes them from another.

#include "Vexor/OGLVertexBuffer.h"

extern OGLVertexBuffer* g_unitCylinderBuffer; // side along x from 0 to 1, radius 0.5, 10 sides
extern OGLVertexBuffer* g_unitConeBuffer;     // base radius 0.5 at x = 0, apex (1, 0, 0)
extern OGLVertexBuffer* g_unitSphereBuffer;   // radius 1, poles on y, 50 slices, 25 stacks
extern OGLVertexBuffer* g_unitSphere20Buffer; // radius 1, poles on z, 20 slices, 10 stacks
extern OGLVertexBuffer* g_unitCubeBuffer;     // -1..1, faces coloured by axis
extern OGLVertexBuffer* g_unitTubeBuffer;     // outline of the square -1..1, degenerate quads
extern OGLVertexBuffer* g_unitRingBuffer;     // circle of radius 1, degenerate quads
extern OGLVertexBuffer* g_unitSquareBuffer;   // the square -1..1 at z = 0

// Counts one user; builds the shapes when there is none yet. Needs a current context.
void createPrimitiveBuffers();
// Counts one user less; deletes the shapes with the last one (under a current context).
void releasePrimitiveBuffers();
// Users counted now.
int primitiveBufferUsers();
