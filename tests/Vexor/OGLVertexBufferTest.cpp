// Vertex buffers and the unit shapes, on a real GL context.

#include "GLTestSupport.h"

#include "Vexor/OGLVertexBuffer.h"
#include "Vexor/PrimitiveBuffers.h"

#include <QOpenGLFunctions_4_5_Compatibility>
#include <cmath>
#include <vector>

using kova::test::GLTest;
using kova::test::RenderTarget;

namespace {

// A standard buffer with vertex i at (i, 10 + i, 20 + i), normal (i, 0, 1), colour
// (0.1 i, 0.2, 0.3, 1) and texture coordinate (i, 2 i, 0).
void fill(OGLVertexBuffer& b, int vertices)
{
    // Each attribute is set before addVertex, and the readback in the first test finds those
    // values stored with vertex i, so every set call applies to the vertex added after it.
    b.setupStandardAttributes();
    for (int i = 0; i < vertices; ++i) {
        b.setNormal(i, 0, 1);
        b.setColor(0.1 * i, 0.2, 0.3, 1);
        b.setTexCoord(i, 2 * i, 0);
        b.addVertex(i, 10 + i, 20 + i);
    }
}

// Identity projection and modelview put vertex x and y straight into clip space, so a quad with
// corners at ±1 fills the viewport. Lighting, depth test, culling and texturing are off so that
// each pixel takes the vertex colour unchanged.
void resetMatrices(QOpenGLFunctions_4_5_Compatibility* gl)
{
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    gl->glDisable(GL_LIGHTING);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glDisable(GL_TEXTURE_2D);
}

// Counts pixels whose red channel is above 128, so white pixels count and the black clear colour
// does not.
int litPixels(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qRed(image.pixel(x, y)) > 128 ? 1 : 0;
    return lit;
}

} // namespace

using VertexBufferTest = GLTest;

TEST_F(VertexBufferTest, StandardLayoutIsPackedSlotAfterSlot)
{
    OGLVertexBuffer b(GL_QUADS, GL_STATIC_DRAW);
    fill(b, 4);
    b.upload();
    EXPECT_EQ(b.state(), OGLVertexBuffer::Uploaded);
    // Once uploaded, the client-side copy of slot 0 is expected to be empty.
    EXPECT_TRUE(b.data(0).empty());
    // With 4 vertices, positions take 4 × 3 floats × 4 bytes = 48 at offset 0, normals 48 at 48,
    // colours 4 × 4 × 4 = 64 at 96 and texture coordinates 48 at 160, so the slots sit back to
    // back with no padding.
    const int offsets[4] = {0, 48, 96, 160}, sizes[4] = {48, 48, 64, 48};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(b.offset(s), offsets[s]) << s;
        EXPECT_EQ(b.size(s), sizes[s]) << s;
    }
    // Slots past the four standard ones are unused and report offset -1.
    for (int s = 4; s < OGLVertexBuffer::kSlots; ++s)
        EXPECT_EQ(b.offset(s), -1) << s;

    gl()->glBindBuffer(GL_ARRAY_BUFFER, b.id());
    GLint bytes = 0;
    gl()->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    // 160 + 48 = 208 bytes, the end of the last slot, which is the 52 floats read back below.
    EXPECT_EQ(bytes, 208);
    std::vector<float> f(52);
    gl()->glGetBufferSubData(GL_ARRAY_BUFFER, 0, 208, f.data());
    gl()->glBindBuffer(GL_ARRAY_BUFFER, 0);
    const std::vector<float> expected = {
        0, 10, 20, 1, 11, 21, 2, 12, 22, 3, 13, 23,                          // positions
        0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 1,                                  // normals
        0, 0.2f, 0.3f, 1, 0.1f, 0.2f, 0.3f, 1, 0.2f, 0.2f, 0.3f, 1, 0.3f, 0.2f, 0.3f, 1, // colours
        0, 0, 0, 1, 2, 0, 2, 4, 0, 3, 6, 0};                                 // texture coordinates
    ASSERT_EQ(expected.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        EXPECT_FLOAT_EQ(f[i], expected[i]) << "float " << i;
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(VertexBufferTest, TenthVertexDoublesTheCapacityAndKeepsTheFirstNine)
{
    OGLVertexBuffer b(GL_TRIANGLES, GL_STATIC_DRAW);
    b.setupStandardAttributes();
    // Nothing set yet: zero normal, colour (alpha included) and texture coordinate.
    b.addVertex(5, 6, 7);
    // A single vertex already gives arrays for 10 vertices: 10 × 3 = 30 floats for normals and
    // texture coordinates and 10 × 4 = 40 for colours, so the starting capacity is 10.
    EXPECT_EQ(b.data(1), std::vector<float>(30, 0.0f));
    EXPECT_EQ(b.data(2), std::vector<float>(40, 0.0f));
    EXPECT_EQ(b.data(3), std::vector<float>(30, 0.0f));

    OGLVertexBuffer full(GL_TRIANGLES, GL_STATIC_DRAW);
    fill(full, 9);
    // Nine vertices fit in the starting capacity of 10 with no growth.
    EXPECT_EQ(full.capacity(), 10);
    std::vector<float> before[4];
    for (int s = 0; s < 4; ++s)
        before[s] = full.data(s);
    full.addVertex(9, 19, 29);
    EXPECT_EQ(full.vertexCount(), 10);
    // The tenth vertex fills the capacity, and the capacity doubles to 20.
    EXPECT_EQ(full.capacity(), 20);
    for (int s = 0; s < 4; ++s) {
        // Each slot array now holds components × 20 floats, for example 80 for colours.
        ASSERT_EQ(full.data(s).size(), std::size_t(full.components(s) * 20)) << s;
        EXPECT_TRUE(std::equal(before[s].begin(), before[s].begin() + 9 * full.components(s), full.data(s).begin()))
            << s;
    }
    // Vertex 9's position starts at float 9 × 3 = 27, so [27] is its x and [29] its z.
    EXPECT_EQ(full.data(0)[27], 9.0f);
    EXPECT_EQ(full.data(0)[29], 29.0f);
}

TEST_F(VertexBufferTest, DrawsOnlyOnceUploadedAndAnEmptyBufferDrawsNothing)
{
    RenderTarget target(32, 32);
    ASSERT_TRUE(target.valid());
    resetMatrices(gl());
    gl()->glClearColor(0, 0, 0, 1);
    gl()->glClear(GL_COLOR_BUFFER_BIT);

    OGLVertexBuffer empty(GL_QUADS, GL_STATIC_DRAW);
    empty.setupStandardAttributes();
    empty.upload();
    // Uploading and drawing a buffer with no vertices must raise no GL error and must draw
    // nothing.
    empty.draw();
    empty.addVertex(1, 1, 0); // ignored after upload
    EXPECT_EQ(empty.vertexCount(), 0);
    empty.draw();

    // A full-view white square, drawn only once uploaded.
    OGLVertexBuffer square(GL_QUADS, GL_STATIC_DRAW);
    square.setupStandardAttributes();
    // The colour is set once and then holds for all four vertices.
    square.setColor(1, 1, 1, 1);
    const int corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (const auto& c : corners)
        square.addVertex(c[0], c[1], 0);
    // A draw before upload leaves the target black and raises no GL error.
    square.draw();
    EXPECT_EQ(litPixels(target.image()), 0);
    EXPECT_TRUE(kova::test::drainGLErrors().empty());

    square.upload();
    square.draw();
    // Corners at ±1 under identity matrices cover the whole 32 × 32 target, so all 1024 pixels
    // turn white.
    EXPECT_EQ(litPixels(target.image()), 32 * 32);
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(VertexBufferTest, UnitShapesAreBuiltOnceAndSharedByTheirUsers)
{
    // The shape buffers are counted per user, and the test needs a count of 0 to start from.
    ASSERT_EQ(primitiveBufferUsers(), 0);
    createPrimitiveBuffers();
    struct Case
    {
        const char* name;
        OGLVertexBuffer* buffer;
        int vertices;
        GLenum mode;
    } cases[] = {
        {"sphere", g_unitSphereBuffer, 5000, GL_QUADS},     {"sphere20", g_unitSphere20Buffer, 800, GL_QUADS},
        {"cylinder", g_unitCylinderBuffer, 60, GL_TRIANGLES}, {"cone", g_unitConeBuffer, 30, GL_TRIANGLES},
        {"cube", g_unitCubeBuffer, 24, GL_QUADS},           {"outline", g_unitTubeBuffer, 16, GL_QUADS},
        {"ring", g_unitRingBuffer, 32, GL_QUADS},           {"square", g_unitSquareBuffer, 4, GL_QUADS},
    };
    // Each shape must come back built and uploaded, with its expected vertex count and draw mode.
    for (const Case& c : cases) {
        ASSERT_NE(c.buffer, nullptr) << c.name;
        EXPECT_EQ(c.buffer->vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(c.buffer->mode(), c.mode) << c.name;
        EXPECT_EQ(c.buffer->state(), OGLVertexBuffer::Uploaded) << c.name;
    }

    // A second view shares the shapes; the first view going leaves them to the second.
    OGLVertexBuffer* sphere = g_unitSphereBuffer;
    createPrimitiveBuffers();
    EXPECT_EQ(g_unitSphereBuffer, sphere);
    // The second create reuses the same buffers and only raises the user count to 2. One release
    // then keeps the same sphere alive.
    EXPECT_EQ(primitiveBufferUsers(), 2);
    releasePrimitiveBuffers();
    EXPECT_EQ(g_unitSphereBuffer, sphere);

    // The sphere scaled to half the view covers about pi / 16 of it.
    RenderTarget target(64, 64);
    resetMatrices(gl());
    gl()->glClearColor(0, 0, 0, 1);
    gl()->glClear(GL_COLOR_BUFFER_BIT);
    gl()->glScalef(0.5f, 0.5f, 0.5f);
    g_unitSphereBuffer->draw();
    const QImage image = target.image();
    // Scaled by 0.5, the unit sphere has radius 0.5 in clip space, which is 16 of the 64 pixels.
    // Its disc covers π × 16² ≈ 804 pixels, which equals 64 × 64 × π / 16, and the check allows 40
    // pixels either way.
    EXPECT_NEAR(litPixels(image), 64 * 64 * M_PI / 16, 40);
    // The centre lies inside the disc and the corner pixel (2, 2) lies outside it.
    EXPECT_EQ(image.pixel(32, 32), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0));

    // The last release drops the count to 0 and sets all eight shape pointers back to null.
    releasePrimitiveBuffers();
    EXPECT_EQ(primitiveBufferUsers(), 0);
    for (OGLVertexBuffer* b : {g_unitCylinderBuffer, g_unitConeBuffer, g_unitSphereBuffer, g_unitSphere20Buffer,
                               g_unitCubeBuffer, g_unitTubeBuffer, g_unitRingBuffer, g_unitSquareBuffer})
        EXPECT_EQ(b, nullptr);
    releasePrimitiveBuffers(); // one too many changes nothing
    EXPECT_EQ(primitiveBufferUsers(), 0);
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}
