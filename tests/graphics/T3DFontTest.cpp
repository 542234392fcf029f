// The 3D text font: metrics without GL, then loading and drawing on a real GL context.

#include "GLTestSupport.h"

#include "graphics/T3DFont.h"

#include <QDir>
#include <QOpenGLFunctions_4_5_Compatibility>
#include <fstream>
#include <sstream>

using kova::test::GLTest;
using kova::test::RenderTarget;

namespace {

std::string shippedCharset()
{
    std::ifstream in(KOVA_CHARSET, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts a charset where the views look for it ("../Resources/charset").
void installCharset(const std::string& bytes)
{
    QDir().mkpath("../Resources");
    kova::test::writeFile("../Resources/charset", bytes);
}

// Magic, space advance 1.0 and 94 empty glyphs of advance 3/2.
std::string minimalCharset()
{
    T3DFontData font;
    font.spaceAdvance = T3DPackedReal::fromValue(1.0);
    for (T3DGlyphData& g : font.glyphs) {
        g.scale = T3DPackedReal::fromValue(1.0);
        g.advance = 3;
        g.unit = 2;
        g.faceWords = {t3d::kStrip, t3d::kEnd};
        g.wallWords = {t3d::kStrip, t3d::kEnd};
    }
    return writeT3DFontData(font);
}

int litPixels(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qGreen(image.pixel(x, y)) > 128 ? 1 : 0;
    return lit;
}

} // namespace

TEST(T3DFontMetrics, HeightsAndWidthsOfLines)
{
    T3DFont font;
    font.spaceAdvance = 0.25f;
    for (int k = 0; k < t3d::kGlyphCount; ++k)
        font.advances[k] = 0.5f;
    font.advances['a' - 33] = 1.0f;
    font.advances['b' - 33] = 2.0f;
    font.advances['c' - 33] = 4.0f;

    EXPECT_EQ(T3DFont::textHeight("ab\nc", 1.5f), 2.5f);
    EXPECT_EQ(T3DFont::textHeight("", 1.5f), 1.0f);
    EXPECT_EQ(font.textWidth("ab\nc"), 4.0f);
    EXPECT_EQ(font.textWidth("ab\nca"), 5.0f);
    EXPECT_EQ(font.textWidth("abb\nc"), 5.0f);
    // Space and every byte outside '!'..'~' advance by the space advance.
    EXPECT_EQ(font.textWidth(" \x7f\xc8\t"), 1.0f);
    EXPECT_EQ(font.advance('~'), 0.5f);
}

class T3DFontTest : public GLTest
{
protected:
    void TearDown() override
    {
        while (T3DFont::users() > 0)
            T3DFont::unload();
        GLTest::TearDown();
    }
};

TEST_F(T3DFontTest, LoadsOnceForAllUsersAndUnloadsWithTheLast)
{
    installCharset(minimalCharset());
    T3DFont::load();
    ASSERT_NE(g_t3dFont, nullptr);
    T3DFont* first = g_t3dFont;
    EXPECT_EQ(first->advance('A'), 1.5f);
    EXPECT_EQ(first->spaceAdvance, 1.0f);
    EXPECT_NE(first->flatBase, 0u);
    EXPECT_TRUE(kova::test::drainGLErrors().empty());

    // The second load does not read the file again: a broken file now changes nothing.
    installCharset("broken");
    EXPECT_NO_THROW(T3DFont::load());
    EXPECT_EQ(g_t3dFont, first);
    EXPECT_EQ(T3DFont::users(), 2);

    T3DFont::unload();
    EXPECT_EQ(g_t3dFont, first) << "the other view still uses the font";
    EXPECT_TRUE(gl()->glIsList(first->flatBase));
    const GLuint lists = first->flatBase;
    T3DFont::unload();
    EXPECT_EQ(g_t3dFont, nullptr);
    EXPECT_FALSE(gl()->glIsList(lists));
}

TEST_F(T3DFontTest, FaultyCharsetLeavesNoFontAndTextDrawsNothing)
{
    std::istringstream shipped(shippedCharset());
    T3DFontData damaged = readT3DFontData(shipped);
    damaged.glyphs[0].faceWords[1] = std::uint16_t(damaged.glyphs[0].vertices.size());
    installCharset(writeT3DFontData(damaged));
    try {
        T3DFont::load();
        FAIL() << "a face index past the vertices was accepted";
    } catch (const T3DLoadException& e) {
        EXPECT_EQ(e.message().rfind("Invalid font file", 0), 0u) << e.message();
    }
    EXPECT_EQ(g_t3dFont, nullptr);
    T3DFont::unload();

    // A missing charset, loaded as a view loads it: one console line and the view goes on.
    QFile::remove("../Resources/charset");
    EXPECT_FALSE(T3DFont::loadReporting());
    EXPECT_EQ(kova::test::countLines(kova::test::log(), "Invalid font file"), 1) << kova::test::log().dump();

    RenderTarget target(16, 16);
    gl()->glClearColor(0, 0, 0, 1);
    gl()->glClear(GL_COLOR_BUFFER_BIT);
    T3DFont::draw3D("Kova", 0, 0, 1, 1.5f);
    T3DFont::draw2D("Kova", 0, 0, 1.5f);
    EXPECT_EQ(litPixels(target.image()), 0);
}

TEST_F(T3DFontTest, ShippedCharsetDrawsSolidText)
{
    installCharset(shippedCharset());
    ASSERT_TRUE(T3DFont::loadReporting()) << kova::test::log().dump();

    RenderTarget target(200, 100);
    ASSERT_TRUE(target.valid());
    QOpenGLFunctions_4_5_Compatibility* f = gl();
    f->glMatrixMode(GL_PROJECTION);
    f->glLoadIdentity();
    f->glOrtho(-4, 4, -2, 2, -10, 10);
    f->glMatrixMode(GL_MODELVIEW);
    f->glLoadIdentity();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f->glEnable(GL_DEPTH_TEST);
    f->glDisable(GL_LIGHTING);
    f->glColor3f(0, 1, 0);
    f->glFrontFace(GL_CW);

    // Turned a little so the walls show; centred on the origin.
    f->glRotatef(-25, 0, 1, 0);
    f->glRotatef(20, 1, 0, 0);
    T3DFont::draw3D("Kova 3D", 0, 0, 0.5f, 1.5f);
    GLint frontFace = 0;
    f->glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CW) << "the winding is restored";
    EXPECT_FALSE(f->glIsEnabled(GL_CULL_FACE));
    const QImage solid = target.image();
    solid.save(QString::fromStdString(kova::test::scratchRoot() + "/text3d.png"));
    EXPECT_TRUE(kova::test::drainGLErrors().empty());

    // The text sits around the centre, within its width: 7 advances of 2/3 of the 8 units.
    const int lit = litPixels(solid);
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(qGreen(solid.pixel(2, 50)), 0);
    EXPECT_EQ(qGreen(solid.pixel(197, 50)), 0);

    // Flat text, left-aligned at the anchor and standing above it.
    f->glLoadIdentity();
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    T3DFont::draw2D("Kova", -1, 1, 1.5f);
    const QImage flat = target.image();
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGreen(flat.pixel(x, y)) > 128)
                ++(x >= 100 && y < 50 ? inside : outside);
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0) << "left-aligned text above the anchor";
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}
