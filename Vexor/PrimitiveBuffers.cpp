/*
 * Builds eight unit shapes as shared vertex buffers and counts their users. Each builder gets a
 * Building buffer from begin. It sets the current normal, colour and texture coordinate, which
 * stick to every later addVertex until changed, then adds its vertices and returns the buffer.
 * createPrimitiveBuffers runs all builders on the first call and uploads every buffer through
 * kAll. Later calls only count, with a non-null g_unitSphereBuffer serving as the built flag.
 * releasePrimitiveBuffers deletes everything when the count returns to zero.
 */
#include "Vexor/PrimitiveBuffers.h"

#include <cmath>

OGLVertexBuffer* g_unitCylinderBuffer = nullptr;
OGLVertexBuffer* g_unitConeBuffer = nullptr;
OGLVertexBuffer* g_unitSphereBuffer = nullptr;
OGLVertexBuffer* g_unitSphere20Buffer = nullptr;
OGLVertexBuffer* g_unitCubeBuffer = nullptr;
OGLVertexBuffer* g_unitTubeBuffer = nullptr;
OGLVertexBuffer* g_unitRingBuffer = nullptr;
OGLVertexBuffer* g_unitSquareBuffer = nullptr;

namespace {

int g_primitiveUsers = 0;
const double kTwoPi = 2.0 * M_PI;

// The upload loop and deleteAll both walk this list, so a new shape must be added here too.
OGLVertexBuffer** const kAll[] = {&g_unitCylinderBuffer, &g_unitConeBuffer, &g_unitSphereBuffer,
                                  &g_unitSphere20Buffer, &g_unitCubeBuffer, &g_unitTubeBuffer,
                                  &g_unitRingBuffer,     &g_unitSquareBuffer};

OGLVertexBuffer* begin(GLenum mode)
{
    OGLVertexBuffer* b = new OGLVertexBuffer(mode, GL_STATIC_DRAW);
    // Leaves the buffer in Building with the four standard slots, which addVertex requires.
    b->setupStandardAttributes();
    return b;
}

// There are 10 segments of two triangles each, 60 vertices in all, with no end caps. The normal
// (0, sin, cos) points outward in y-z. u runs from 0 to 1 around the side; v is 0 at x = 0 and 1
// at x = 1.
OGLVertexBuffer* cylinder()
{
    OGLVertexBuffer* b = begin(GL_TRIANGLES);
    b->setColor(1, 1, 1, 1);
    for (int k = 0; k < 10; ++k) {
        // For k = 0, a = 0 and c is about 0.628.
        const double a = kTwoPi * k / 10, c = a + kTwoPi / 10;
        const double sa = std::sin(a), ca = std::cos(a), sc = std::sin(c), cc = std::cos(c);
        b->setNormal(0, sa, ca);
        b->setTexCoord(a / kTwoPi, 0, 0);
        b->addVertex(0, 0.5 * sa, 0.5 * ca);
        b->setTexCoord(a / kTwoPi, 1, 0);
        b->addVertex(1, 0.5 * sa, 0.5 * ca);
        b->setNormal(0, sc, cc);
        b->setTexCoord(c / kTwoPi, 1, 0);
        b->addVertex(1, 0.5 * sc, 0.5 * cc);
        b->setNormal(0, sa, ca);
        b->setTexCoord(a / kTwoPi, 0, 0);
        // The normal and texture coordinate are set again because the previous vertex changed
        // them.
        b->addVertex(0, 0.5 * sa, 0.5 * ca);
        b->setNormal(0, sc, cc);
        b->setTexCoord(c / kTwoPi, 1, 0);
        b->addVertex(1, 0.5 * sc, 0.5 * cc);
        b->setTexCoord(c / kTwoPi, 0, 0);
        b->addVertex(0, 0.5 * sc, 0.5 * cc);
    }
    return b;
}

OGLVertexBuffer* cone()
{
    OGLVertexBuffer* b = begin(GL_TRIANGLES);
    b->setColor(1, 1, 1, 1);
    // The side drops radius 0.5 over length 1, so phi is about 1.107. At a = 0 the normal is
    // (0.447, 0, 0.894), which has unit length and is perpendicular to the side.
    const double phi = std::atan2(1.0, 0.5);
    const double cp = std::cos(phi), sp = std::sin(phi);
    for (int k = 0; k < 10; ++k) {
        const double a = kTwoPi * k / 10, c = a + kTwoPi / 10;
        b->setNormal(cp, sp * std::sin(a), sp * std::cos(a));
        b->setTexCoord(a / kTwoPi, 0, 0);
        b->addVertex(0, 0.5 * std::sin(a), 0.5 * std::cos(a));
        b->setNormal(cp, sp * std::sin(c), sp * std::cos(c));
        b->setTexCoord(c / kTwoPi, 1, 0);
        // The apex vertex takes the normal of edge c. There are 30 vertices and no base cap.
        b->addVertex(1, 0, 0);
        b->setTexCoord(c / kTwoPi, 0, 0);
        b->addVertex(0, 0.5 * std::sin(c), 0.5 * std::cos(c));
    }
    return b;
}

// A vertex whose normal is its own position.
void radial(OGLVertexBuffer* b, double x, double y, double z, double u, double v)
{
    // On the unit sphere a point is its own unit outward normal.
    b->setNormal(x, y, z);
    b->setTexCoord(u, v, 0);
    b->addVertex(x, y, z);
}

OGLVertexBuffer* sphereY50()
{
    OGLVertexBuffer* b = begin(GL_QUADS);
    b->setColor(1, 1, 1, 1);
    // i steps by 2, giving 25 stacks from latitude -pi/2 (v = 0) to pi/2 (v = 1). With 50 slices
    // that makes 1250 quads and 5000 vertices.
    for (int i = 0; i < 50; i += 2) {
        const double p = i * M_PI / 50 - M_PI / 2, q = (i + 2) * M_PI / 50 - M_PI / 2;
        for (int j = 0; j < 50; ++j) {
            const double s = 2 * j * M_PI / 50, t = (2 * j + 2) * M_PI / 50;
            radial(b, std::cos(q) * std::cos(s), std::sin(q), std::cos(q) * std::sin(s), j / 50.0, (i + 2) / 50.0);
            radial(b, std::cos(p) * std::cos(s), std::sin(p), std::cos(p) * std::sin(s), j / 50.0, i / 50.0);
            radial(b, std::cos(p) * std::cos(t), std::sin(p), std::cos(p) * std::sin(t), (j + 1) / 50.0, i / 50.0);
            radial(b, std::cos(q) * std::cos(t), std::sin(q), std::cos(q) * std::sin(t), (j + 1) / 50.0,
                   (i + 2) / 50.0);
        }
    }
    return b;
}

OGLVertexBuffer* sphereZ20()
{
    OGLVertexBuffer* b = begin(GL_QUADS);
    b->setColor(1, 1, 1, 1);
    // p is measured from the +z pole (v = 0), giving 10 stacks and 20 slices: 200 quads and 800
    // vertices.
    for (int i = 0; i < 20; i += 2) {
        const double p = i * M_PI / 20, q = (i + 2) * M_PI / 20;
        for (int j = 0; j < 20; ++j) {
            const double s = 2 * j * M_PI / 20, t = (2 * j + 2) * M_PI / 20;
            radial(b, std::sin(q) * std::cos(s), std::sin(q) * std::sin(s), std::cos(q), j / 20.0, (i + 2) / 20.0);
            radial(b, std::sin(p) * std::cos(s), std::sin(p) * std::sin(s), std::cos(p), j / 20.0, i / 20.0);
            radial(b, std::sin(p) * std::cos(t), std::sin(p) * std::sin(t), std::cos(p), (j + 1) / 20.0, i / 20.0);
            radial(b, std::sin(q) * std::cos(t), std::sin(q) * std::sin(t), std::cos(q), (j + 1) / 20.0,
                   (i + 2) / 20.0);
        }
    }
    return b;
}

OGLVertexBuffer* cube()
{
    OGLVertexBuffer* b = begin(GL_QUADS);
    struct Face
    {
        double color[3]; // set before the first face of each axis
        double normal[3];
        double corners[4][3];
    };
    const Face faces[6] = {
        {{1, 0, 0}, {1, 0, 0}, {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}},
        {{}, {-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
        {{0, 1, 0}, {0, 1, 0}, {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}}},
        {{}, {0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
        {{0, 0, 1}, {0, 0, 1}, {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}}},
        {{}, {0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
    };
    for (int f = 0; f < 6; ++f) {
        // Colour is set only on even faces, so each odd face reuses it: both x faces are red, both
        // y faces green, both z faces blue.
        if (f % 2 == 0)
            b->setColor(faces[f].color[0], faces[f].color[1], faces[f].color[2], 1);
        b->setNormal(faces[f].normal);
        for (const auto& c : faces[f].corners)
            b->addVertex(c);
    }
    return b;
}

OGLVertexBuffer* outline()
{
    // No setColor is called, so every vertex keeps the zero-initialised colour (0, 0, 0, 0). Each
    // side repeats its start corner and its end corner, so every quad has zero area. u runs from 0
    // to 4 along the perimeter, and v is 0 or 1.
    OGLVertexBuffer* b = begin(GL_QUADS);
    // Per side: outward normal, start and end corner; u runs along the perimeter.
    const double sides[4][6] = {
        {-1, 0, -1, -1, -1, 1}, {0, 1, -1, 1, 1, 1}, {1, 0, 1, 1, 1, -1}, {0, -1, 1, -1, -1, -1}};
    for (int k = 0; k < 4; ++k) {
        const double* s = sides[k];
        b->setNormal(s[0], s[1], 0);
        b->setTexCoord(k, 0, 0);
        b->addVertex(s[2], s[3], 0);
        b->setTexCoord(k, 1, 0);
        b->addVertex(s[2], s[3], 0);
        b->setTexCoord(k + 1, 1, 0);
        b->addVertex(s[4], s[5], 0);
        b->setTexCoord(k + 1, 0, 0);
        b->addVertex(s[4], s[5], 0);
    }
    return b;
}

OGLVertexBuffer* ring()
{
    OGLVertexBuffer* b = begin(GL_QUADS);
    // Eight segments of 2 pi / 7: the eighth overlaps the first.
    for (int k = 0; k < 8; ++k) {
        // For k = 7, a = 2 pi and c is 16 pi / 7, so u reaches about 1.143.
        const double a = kTwoPi * k / 7, c = a + kTwoPi / 7;
        b->setNormal(std::cos(a), std::sin(a), 0);
        b->setTexCoord(a / kTwoPi, 1, 0);
        b->addVertex(std::cos(a), std::sin(a), 0);
        b->setTexCoord(a / kTwoPi, 0, 0);
        b->addVertex(std::cos(a), std::sin(a), 0);
        b->setNormal(std::cos(c), std::sin(c), 0);
        b->setTexCoord(c / kTwoPi, 0, 0);
        b->addVertex(std::cos(c), std::sin(c), 0);
        b->setTexCoord(c / kTwoPi, 1, 0);
        b->addVertex(std::cos(c), std::sin(c), 0);
    }
    return b;
}

OGLVertexBuffer* square()
{
    OGLVertexBuffer* b = begin(GL_QUADS);
    b->setColor(1, 1, 1, 1);
    // The normal is zero and the texture coordinate is never set, so all four vertices carry (0,
    // 0, 0).
    b->setNormal(0, 0, 0);
    b->addVertex(1, 1, 0);
    b->addVertex(1, -1, 0);
    b->addVertex(-1, -1, 0);
    b->addVertex(-1, 1, 0);
    return b;
}

void deleteAll()
{
    for (OGLVertexBuffer** b : kAll) {
        // Deleting null does nothing, and resetting the pointer lets the next create rebuild the
        // shapes.
        delete *b;
        *b = nullptr;
    }
}

} // namespace

void createPrimitiveBuffers()
{
    // Every call counts, including those made after the shapes exist.
    ++g_primitiveUsers;
    if (g_unitSphereBuffer)
        return;
    g_unitCylinderBuffer = cylinder();
    g_unitConeBuffer = cone();
    g_unitSphereBuffer = sphereY50();
    g_unitSphere20Buffer = sphereZ20();
    g_unitCubeBuffer = cube();
    g_unitTubeBuffer = outline();
    g_unitRingBuffer = ring();
    g_unitSquareBuffer = square();
    // Uploads need the current context, and they free each buffer's CPU arrays.
    for (OGLVertexBuffer** b : kAll)
        (*b)->upload();
    CHECK_GL_ERROR();
}

void releasePrimitiveBuffers()
{
    // A release with no users is ignored, so the count never goes below zero.
    if (g_primitiveUsers == 0)
        return;
    if (--g_primitiveUsers == 0)
        deleteAll();
}

int primitiveBufferUsers()
{
    return g_primitiveUsers;
}
