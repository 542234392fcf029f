/*
 * Renders test geometry with shader programs read from the shipped shader directory and checks the
 * colours of chosen pixels in the result. The fixture's setUpScene sets an orthographic view, a
 * white directional light toward the viewer with dim ambient, and clears colour and depth, so it
 * must run before each draw. Each test loads a program through an OGLShaderManager, binds it with
 * use, sets uniforms, draws in immediate mode, calls unuse and then reads the RenderTarget image.
 * The shared log must also be free of "can't find" messages once the uniforms are set.
 */
#include "GLTestSupport.h"

#include "Vexor/OGLShader.h"

#include <QColor>
#include <cmath>
#include <cstdlib>
#include <string>

using kova::test::log;

namespace {

// Builds the path KOVA_SOURCE_DIR/Resources/shaders/<name> from the KOVA_SOURCE_DIR macro.
std::string shipped(const char* name)
{
    return std::string(KOVA_SOURCE_DIR) + "/Resources/shaders/" + name;
}

class ShippedShaderRender : public kova::test::GLTest
{
protected:
    void setUpScene()
    {
        GLFunctions* g = gl();
        g->glMatrixMode(GL_PROJECTION);
        g->glLoadIdentity();
        // The view spans 4 units across and 2 up, so the 64 × 32 target of the tube test maps 16
        // pixels to a unit: x = -1.5 falls at pixel 8 and x = 1.5 at pixel 56.
        g->glOrtho(-2, 2, -1, 1, -10, 10);
        g->glMatrixMode(GL_MODELVIEW);
        g->glLoadIdentity();
        const float white[4] = {1, 1, 1, 1}, dark[4] = {0.1f, 0.1f, 0.1f, 1}, towardsViewer[4] = {0, 0, 1, 0};
        // A w of 0 makes the light directional, shining along +z toward the viewer. The modelview
        // is reset just before, so the direction stays in eye space as given.
        g->glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
        g->glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        g->glLightfv(GL_LIGHT0, GL_AMBIENT, dark);
        g->glEnable(GL_DEPTH_TEST);
        g->glClearColor(0, 0, 0, 1);
        g->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The side of the unit capsule as the view builds it: 12 quads around the z axis, texture t
    // 0 at one end and 1 at the other.
    void drawTubeSide()
    {
        GLFunctions* g = gl();
        g->glBegin(GL_QUADS);
        for (int k = 0; k < 12; ++k) {
            double a0 = k * 2 * M_PI / 11, a1 = (k + 1) * 2 * M_PI / 11;
            const double corners[4][2] = {{a0, 0}, {a1, 0}, {a1, 1}, {a0, 1}};
            for (const auto& c : corners) {
                // Every position lies on the unit circle at z = 0, so where the tube lands in the
                // image comes from the p0, p1 and radius uniforms, as the pixel checks show.
                float x = float(std::cos(c[0])), y = float(std::sin(c[0]));
                g->glNormal3f(x, y, 0);
                g->glTexCoord2f(float(c[0] / (2 * M_PI)), float(c[1]));
                g->glVertex3f(x, y, 0);
            }
        }
        g->glEnd();
    }
};

TEST_F(ShippedShaderRender, StreamTubeSpansItsEndsAndMixesTheirColours)
{
    OGLShaderManager manager;
    OGLShaderProgram* tube = manager.createProgram(shipped("streamtubeDegenNew.vert").c_str(),
                                                   shipped("streamtubeDegenNew.frag").c_str(), true);
    ASSERT_TRUE(tube->isLinked()) << log().dump();
    kova::test::RenderTarget target(64, 32);
    ASSERT_TRUE(target.valid());
    setUpScene();
    tube->use();
    // Red is set at p0 and blue at p1, and the checks below expect the left end red, the right end
    // blue and the middle a mix of both.
    EXPECT_TRUE(tube->setUniform("color0", ColorRGBA{1, 0, 0, 1}));
    EXPECT_TRUE(tube->setUniform("color1", ColorRGBA{0, 0, 1, 1}));
    EXPECT_TRUE(tube->setUniform("radius", 0.3));
    EXPECT_TRUE(tube->setUniform("p0", Point3(-1.5, 0, 0)));
    EXPECT_TRUE(tube->setUniform("p1", Point3(1.5, 0, 0)));
    EXPECT_TRUE(tube->setUniform("L0Enabled", true));
    EXPECT_TRUE(tube->setUniform("L1Enabled", false));
    drawTubeSide();
    tube->unuse();
    QImage image = target.image();
    if (const char* dump = std::getenv("KOVA_DUMP_IMAGES"))
        image.save(QString(dump) + "/streamtube.png");

    // At 16 pixels a unit, column 12 is x = -1.25 near p0, column 32 is x = 0 midway, and column
    // 51 is about x = 1.2 near p1.
    QColor left = image.pixelColor(12, 16), middle = image.pixelColor(32, 16), right = image.pixelColor(51, 16);
    EXPECT_GT(left.red(), 150);
    EXPECT_LT(left.blue(), 80);
    EXPECT_GT(right.blue(), 150);
    EXPECT_LT(right.red(), 80);
    EXPECT_NEAR(middle.red(), middle.blue(), 40);
    // Row 2 is about 0.84 units from the axis, well beyond the radius of 0.3.
    EXPECT_EQ(image.pixelColor(32, 2), QColor(Qt::black));  // beyond the radius
    EXPECT_EQ(image.pixelColor(1, 16), QColor(Qt::black));  // beyond p0 (no caps drawn)
    EXPECT_FALSE(log().contains("can't find")) << log().dump();
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(ShippedShaderRender, PhongColourIsLitOnlyByEnabledLights)
{
    OGLShaderManager manager;
    OGLShaderProgram* phong =
        manager.createProgram(shipped("phongColor.vert").c_str(), shipped("phongColor.frag").c_str(), true);
    ASSERT_TRUE(phong->isLinked()) << log().dump();
    kova::test::RenderTarget target(32, 32);
    // setUpScene clears the target on every call, so the lit and unlit draws do not mix. The
    // centre pixel (16, 16) is the origin, which lies inside the quad.
    auto draw = [&](bool lit) {
        setUpScene();
        phong->use();
        phong->setUniform("color", ColorRGBA{0, 1, 0, 1});
        phong->setUniform("L0Enabled", lit);
        phong->setUniform("L1Enabled", false);
        GLFunctions* g = gl();
        g->glBegin(GL_QUADS);
        // The normal points along +z, the light's direction, so enabling L0 gives the green
        // channel its full diffuse term.
        g->glNormal3f(0, 0, 1);
        g->glVertex3f(-0.5f, -0.5f, 0);
        g->glVertex3f(0.5f, -0.5f, 0);
        g->glVertex3f(0.5f, 0.5f, 0);
        g->glVertex3f(-0.5f, 0.5f, 0);
        g->glEnd();
        phong->unuse();
        return target.image().pixelColor(16, 16);
    };
    QColor lit = draw(true), unlit = draw(false);
    EXPECT_GT(lit.green(), 200);
    EXPECT_EQ(lit.red(), 0);
    EXPECT_LT(unlit.green(), 80); // only the scene's ambient light
    EXPECT_FALSE(log().contains("can't find")) << log().dump();
}

} // namespace
