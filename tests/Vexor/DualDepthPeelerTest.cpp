// The depth peeler on llvmpipe: pass counts, render targets, compositing, the opaque layer and
// shader failures.

#include "GLTestSupport.h"

#include "Vexor/DualDepthPeeler.h"
#include "Vexor/OGLFrameBuffer.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <cmath>
#include <string>
#include <vector>

using kova::test::countLines;
using kova::test::log;

namespace {

// Vertices submitted (GL_ARB_pipeline_statistics_query).
constexpr GLenum kVerticesSubmitted = 0x82EE;

// Shader directory under the source tree that makePeeler uses by default; the broken-shader test
// copies every file in it to a scratch directory.
const std::string kShaders = std::string(KOVA_SOURCE_DIR) + "/Resources/shaders/DualDepthPeeling/";

// A full-height rectangle from x0 to x1 at depth z in normalised device coordinates, drawn in one
// colour; the vertex alpha is always 1, so the 0.6 opacity that the expected colours assume does
// not come from the quad.
struct Quad
{
    float x0, x1, z;
    float r, g, b;
};

class DualDepthPeelerTest : public kova::test::GLTest
{
protected:
    // Target and peeler share this size, so a normalised x maps to pixel (x + 1) * 32: a quad from
    // -1 to 0.5 covers pixels 0 to 48, and one from -0.5 to 1 covers 16 to 64.
    static constexpr int kSize = 64;

    // Identity matrices make the quads' coordinates land unchanged in the viewport. The black
    // clear is what later checks expect wherever the peeler drew nothing. g_currentFramebuffer
    // takes the binding that is current once the target has been made.
    void SetUp() override
    {
        GLTest::SetUp();
        target = std::make_unique<kova::test::RenderTarget>(kSize, kSize);
        ASSERT_TRUE(target->valid());
        gl()->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &g_currentFramebuffer);
        gl()->glMatrixMode(GL_PROJECTION);
        gl()->glLoadIdentity();
        gl()->glMatrixMode(GL_MODELVIEW);
        gl()->glLoadIdentity();
        gl()->glClearColor(0, 0, 0, 1);
        gl()->glClear(GL_COLOR_BUFFER_BIT);
    }

    // The target is released before the base teardown runs. The global binding is zeroed so that
    // no later test starts with this test's frame buffer id.
    void TearDown() override
    {
        target.reset();
        g_currentFramebuffer = 0;
        GLTest::TearDown();
    }

    // The target is bound last, so the final image lands in it whatever frame buffer the peeler's
    // creation and sizing left bound.
    std::unique_ptr<DualDepthPeeler> makePeeler(const std::string& dir = kShaders)
    {
        auto peeler = std::make_unique<DualDepthPeeler>(nullptr, dir);
        peeler->resize(0, 0, kSize, kSize);
        target->bind();
        return peeler;
    }

    // Full-height quads in normalised device coordinates; counts the calls.
    void drawQuads(DualDepthPeeler& peeler, std::vector<Quad> quads)
    {
        // The lambda copies the quads, so they outlive this call; sceneCalls rises by one per
        // callback, which counts the peeler's passes.
        peeler.setSceneCallback([this, quads] {
            ++sceneCalls;
            GLFunctions* g = gl();
            g->glBegin(GL_QUADS);
            for (const Quad& q : quads) {
                g->glColor4f(q.r, q.g, q.b, 1);
                g->glVertex3f(q.x0, -1, q.z);
                g->glVertex3f(q.x1, -1, q.z);
                g->glVertex3f(q.x1, 1, q.z);
                g->glVertex3f(q.x0, 1, q.z);
            }
            g->glEnd();
        });
    }

    QColor pixel(int x, int y) { return target->image().pixelColor(x, y); }

    // A tolerance of four 8-bit steps absorbs rounding in the blend.
    static void expectColor(const QColor& p, double r, double g, double b, const char* where)
    {
        const double tol = 4.0 / 255;
        EXPECT_NEAR(p.redF(), r, tol) << where;
        EXPECT_NEAR(p.greenF(), g, tol) << where;
        EXPECT_NEAR(p.blueF(), b, tol) << where;
    }

    std::unique_ptr<kova::test::RenderTarget> target;
    int sceneCalls = 0;
};

TEST_F(DualDepthPeelerTest, WithoutTheQueryPassesOneToSevenRun)
{
    auto peeler = makePeeler();
    ASSERT_TRUE(peeler->enabled()) << log().dump();
    // With the occlusion query off, even a single layer runs the full count of peeling passes.
    peeler->setUseOcclusionQuery(false);
    drawQuads(*peeler, {{-1, 1, 0, 1, 0, 0}});
    peeler->render();
    // The initialisation pass and one call per peeling pass.
    EXPECT_EQ(sceneCalls, 1 + 7);
}

// Layers at distinct depths over the whole view; each pass peels the nearest and the farthest.
TEST_F(DualDepthPeelerTest, WithTheQueryPeelingStopsAfterThePassWithoutABackLayer)
{
    struct Case
    {
        int layers;
        int passes;
    };
    // The layers lie 0.3 apart from z = -0.8 and two are peeled per pass, so the count is layers /
    // 2 rounded down, plus one. Four layers are peeled by two passes and a third finds no back
    // layer; with five, the middle one is left for the third pass.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{4, 3}, Case{5, 3}}) {
        auto peeler = makePeeler();
        ASSERT_TRUE(peeler->enabled()) << log().dump();
        std::vector<Quad> quads;
        for (int i = 0; i < c.layers; ++i)
            quads.push_back({-1, 1, -0.8f + 0.3f * float(i), 0.5f, 0.5f, 0.5f});
        drawQuads(*peeler, quads);
        // The counter belongs to the fixture, which every case of the loop shares, so it is reset
        // per case.
        sceneCalls = 0;
        peeler->render();
        EXPECT_EQ(sceneCalls, 1 + c.passes) << c.layers << " layers";
    }
}

TEST_F(DualDepthPeelerTest, OverlappingQuadsCompositeInDepthOrderWhateverTheDrawingOrder)
{
    // Window depths: red at z = -0.5 lies at 0.25 and blue at 0.5 lies at 0.75, so red is in front
    // whichever order they are drawn in.
    const Quad nearRed{-1, 0.5f, -0.5f, 1, 0, 0};
    const Quad farBlue{-0.5f, 1, 0.5f, 0, 0, 1};
    for (bool nearFirst : {true, false}) {
        auto peeler = makePeeler();
        ASSERT_TRUE(peeler->enabled()) << log().dump();
        drawQuads(*peeler, nearFirst ? std::vector<Quad>{nearRed, farBlue} : std::vector<Quad>{farBlue, nearRed});
        peeler->render();
        const QImage image = target->image();
        // Opacity 0.6 over white: red alone, red over blue, blue alone.
        expectColor(image.pixelColor(4, 32), 1.0, 0.4, 0.4, "red");
        // Worked: blue over white gives (0.4, 0.4, 1), and red at 0.6 over that gives 0.6 + 0.4 *
        // 0.4 = 0.76, 0.4 * 0.4 = 0.16 and 0.4 * 1 = 0.4.
        expectColor(image.pixelColor(32, 32), 0.76, 0.16, 0.4, "red over blue");
        expectColor(image.pixelColor(60, 32), 0.4, 0.4, 1.0, "blue");
    }
}

TEST_F(DualDepthPeelerTest, WithoutACallbackOnlyTheFullScreenQuadsAreDrawn)
{
    auto peeler = makePeeler();
    ASSERT_TRUE(peeler->enabled()) << log().dump();
    peeler->setUseOcclusionQuery(false);
    peeler->setBackgroundColor(0.2f, 0.4f, 0.6f);
    GLFunctions* g = gl();
    GLuint query = 0;
    g->glGenQueries(1, &query);
    // Counts the vertices that one draw submits, using the pipeline statistics query; reading
    // GL_QUERY_RESULT waits until the count is ready.
    auto verticesOf = [&](auto draw) {
        g->glBeginQuery(kVerticesSubmitted, query);
        draw();
        g->glEndQuery(kVerticesSubmitted);
        GLuint n = 0;
        g->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
        return n;
    };
    // The count for one quad is measured on this driver rather than assumed, so the expected
    // totals hold however the driver counts a four-vertex strip.
    const GLuint quad = verticesOf([&] {
        g->glBegin(GL_QUAD_STRIP);
        for (float v : {-1.f, 1.f})
            for (float u : {-1.f, 1.f})
                g->glVertex3f(u, v, 0);
        g->glEnd();
    });
    ASSERT_GT(quad, 0u);
    // Seven blend quads and the final quad.
    EXPECT_EQ(verticesOf([&] { peeler->render(); }), 8 * quad);
    // With nothing drawn, the centre shows the background colour just set.
    expectColor(pixel(32, 32), 0.2, 0.4, 0.6, "background");
    drawQuads(*peeler, {{-1, 1, 0, 1, 0, 0}});
    // Once a scene callback exists, its quads add vertices on top of the full-screen quads.
    EXPECT_GT(verticesOf([&] { peeler->render(); }), 8 * quad);
    g->glDeleteQueries(1, &query);
}

TEST_F(DualDepthPeelerTest, ResizingToTheSameSizeKeepsTheTargetsAndTheOffsetPlacesTheImage)
{
    auto peeler = makePeeler();
    ASSERT_TRUE(peeler->enabled()) << log().dump();
    drawQuads(*peeler, {{-1, 1, -0.5f, 1, 0, 0}, {-1, 1, 0.5f, 0, 0, 1}});
    peeler->render();
    GLFunctions* g = gl();
    // Reads the whole back blender texture into a buffer prefilled with -1, so a read that writes
    // nothing shows up, and returns the first pixel's RGB.
    auto backBlender = [&] {
        std::vector<float> rgb(3 * kSize * kSize, -1.0f);
        g->glBindTexture(GL_TEXTURE_RECTANGLE, peeler->backBlenderTexture());
        g->glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGB, GL_FLOAT, rgb.data());
        g->glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        return std::vector<float>(rgb.begin(), rgb.begin() + 3);
    };
    // Blue at opacity 0.6 over the white background.
    const std::vector<float> blended = backBlender();
    ASSERT_NEAR(blended[0], 0.4, 0.02);
    ASSERT_NEAR(blended[2], 1.0, 0.02);
    // Resizing to the same size must leave the texture and its contents as they were, bit for bit.
    peeler->resize(0, 0, kSize, kSize);
    const std::vector<float> kept = backBlender();
    EXPECT_EQ(kept, blended);

    // A 32 by 32 viewport at (16, 16) resizes the textures to 32 wide and places the image over
    // pixels 16 to 48.
    peeler->resize(16, 16, 32, 32);
    ASSERT_TRUE(peeler->enabled());
    EXPECT_EQ(peeler->width(), 32);
    GLint width = 0;
    g->glBindTexture(GL_TEXTURE_RECTANGLE, peeler->backBlenderTexture());
    g->glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
    g->glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    EXPECT_EQ(width, 32);
    // The target is bound and cleared to black, so the pixels outside the offset image read black.
    target->bind();
    g->glClear(GL_COLOR_BUFFER_BIT);
    peeler->render();
    const QImage image = target->image();
    expectColor(image.pixelColor(32, 32), 0.76, 0.16, 0.4, "inside the offset image");
    expectColor(image.pixelColor(4, 4), 0, 0, 0, "outside");
    expectColor(image.pixelColor(60, 60), 0, 0, 0, "outside");
}

TEST_F(DualDepthPeelerTest, TheOpaqueLayerHidesWhatLiesBehindItAndShowsThroughWhatLiesInFront)
{
    auto peeler = makePeeler();
    ASSERT_TRUE(peeler->enabled()) << log().dump();
    // Opaque green at depth 0.5 on the left half, nothing opaque on the right.
    std::vector<float> depth(kSize * kSize), color(4 * kSize * kSize, 0.0f);
    // Depth 1.0 on the right half marks no opaque surface there; the colour texture is green with
    // alpha 0 everywhere.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            depth[size_t(y * kSize + x)] = x < kSize / 2 ? 0.5f : 1.0f;
            color[size_t(4 * (y * kSize + x) + 1)] = 1.0f;
        }
    GLFunctions* g = gl();
    GLuint textures[2];
    g->glGenTextures(2, textures);
    // Pairs each texture's internal format with its data; the first texture is single-channel and
    // is uploaded as GL_RED.
    const std::pair<GLint, const std::vector<float>*> formats[2] = {{GL_R32F, &depth}, {GL_RGBA32F, &color}};
    for (int i = 0; i < 2; ++i) {
        g->glBindTexture(GL_TEXTURE_2D, textures[i]);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g->glTexImage2D(GL_TEXTURE_2D, 0, formats[i].first, kSize, kSize, 0, i == 0 ? GL_RED : GL_RGBA, GL_FLOAT,
                        formats[i].second->data());
    }
    g->glBindTexture(GL_TEXTURE_2D, 0);
    peeler->setOpaqueLayer(textures[0], textures[1]);
    // Window depths 0.25 (red, in front of the opaque layer) and 0.75 (blue, behind it).
    drawQuads(*peeler, {{-1, 1, -0.5f, 1, 0, 0}, {-1, 1, 0.5f, 0, 0, 1}});
    peeler->render();
    const QImage image = target->image();
    // Worked: on the left, red at 0.6 over the opaque green gives (0.6, 0.4, 0), and blue at depth
    // 0.75 lies behind the opaque 0.5 and is hidden. On the right the green does not show, and the
    // colour matches the one obtained without an opaque layer.
    expectColor(image.pixelColor(8, 32), 0.6, 0.4, 0.0, "red over the opaque green");
    expectColor(image.pixelColor(56, 32), 0.76, 0.16, 0.4, "red over blue");
    g->glDeleteTextures(2, textures);
}

TEST_F(DualDepthPeelerTest, ABrokenShaderFileLeavesThePeelerDisabledWithAnErrorLine)
{
    // The shipped files are copied so that one of them can be broken without touching the source
    // tree; the good text is kept so it can be restored.
    const std::string dir = kova::test::scratchRoot() + "/peeling/";
    QDir().mkpath(QString::fromStdString(dir));
    for (const QString& name : QDir(QString::fromStdString(kShaders)).entryList(QDir::Files))
        QFile::copy(QString::fromStdString(kShaders) + name, QString::fromStdString(dir) + name);
    const std::string broken = dir + "dual_peeling_peel_fragment.glsl";
    const std::string good = kova::test::readFile(broken);
    kova::test::writeFile(broken, "#version 150 compatibility\nvoid main() { this is not GLSL }\n");

    auto peeler = makePeeler(dir);
    // A disabled peeler renders nothing: the callback is never called and the target keeps its
    // black clear.
    EXPECT_FALSE(peeler->enabled());
    EXPECT_EQ(countLines(log(), "Error: Fragment shader failed to compile"), 1) << log().dump();
    drawQuads(*peeler, {{-1, 1, 0, 1, 0, 0}});
    peeler->render();
    EXPECT_EQ(sceneCalls, 0);
    expectColor(pixel(32, 32), 0, 0, 0, "untouched");

    // Restoring the file and reloading enables the same peeler again. The target is bound again
    // before rendering, as makePeeler does.
    kova::test::writeFile(broken, good);
    EXPECT_TRUE(peeler->reloadShaders()) << log().dump();
    EXPECT_TRUE(peeler->enabled());
    target->bind();
    peeler->render();
    expectColor(pixel(32, 32), 1.0, 0.4, 0.4, "red once the shader is mended");
}

} // namespace
