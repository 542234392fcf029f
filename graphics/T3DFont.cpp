/*
 * Loads one shared 3D font on first use and draws text with it through GL display lists. load
 * reads the charset file through read, which checks the whole file with readT3DFontData before
 * setMetrics copies the advances and buildLists compiles a flat and an extruded list for each
 * glyph. unload frees the font once the user count g_fontUsers falls to zero. draw2D and draw3D
 * set up culling, layoutText stacks the lines, and drawLine places each glyph by calling the flat
 * or extruded drawer through a member pointer. The lists belong to the GL share group, so loading,
 * unloading and drawing need a current context, and the drawing calls do nothing while
 * g_glFunctions is null.
 */
#include "graphics/T3DFont.h"

#include <cmath>
#include <cstring>
#include <fstream>

T3DFont* g_t3dFont = nullptr;

namespace {

const char* const kCharsetPath = "../Resources/charset";
int g_fontUsers = 0;

bool isGlyph(unsigned char c)
{
    // Only 33 to 126 have lists; space, control bytes and bytes from 127 up fall outside this
    // range, take spaceAdvance and draw nothing.
    return c >= t3d::kFirstChar && c < t3d::kFirstChar + t3d::kGlyphCount;
}

// Emits the vertices of a validated face or wall list; walls give index n + i on z = -1.
void emitList(GLFunctions* gl, const T3DGlyphData& g, const std::vector<std::uint16_t>& words, bool walls)
{
    // Words below n name a vertex on the z = 0 plane. The list's first word opened the primitive,
    // so the loop starts at 1. Each later strip or triangle word closes the open primitive before
    // it starts the next, which keeps glBegin and glEnd paired.
    const unsigned n = unsigned(g.vertices.size());
    gl->glBegin(words.front() == t3d::kStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::uint16_t w = words[i];
        if (w == t3d::kEnd)
            break;
        if (w == t3d::kStrip || w == t3d::kTriangles) {
            gl->glEnd();
            gl->glBegin(w == t3d::kStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
        } else if (walls && w == t3d::kNormal) {
            // The angle word maps 0..65535 onto one full turn: 16384 gives pi / 2 and the normal
            // (0, 1, 0). The ++i consumes that word so it is not also emitted as a vertex.
            const double theta = words[++i] * 2.0 * M_PI / 65536.0;
            gl->glNormal3f(float(std::cos(theta)), float(std::sin(theta)), 0.0f);
        } else if (w < n) {
            gl->glVertex3f(g.x(w), g.y(w), 0.0f);
        } else {
            gl->glVertex3f(g.x(w - n), g.y(w - n), -1.0f);
        }
    }
    gl->glEnd();
}

} // namespace

void T3DFont::load()
{
    // The user is counted before the early return and before reading, so a failed load still
    // leaves a count that unload must undo.
    ++g_fontUsers;
    if (g_t3dFont)
        return;
    std::ifstream in(kCharsetPath, std::ios::binary);
    T3DFont* font = new T3DFont;
    // On a faulty file the half-built font is freed and the exception passes on with g_t3dFont
    // still null. A stream that failed to open fails the same way on its first read.
    try {
        read(font, in);
    } catch (...) {
        delete font;
        throw;
    }
    g_t3dFont = font;
}

bool T3DFont::loadReporting()
{
    // Only T3DLoadException is caught and reported; any other exception reaches the caller.
    try {
        load();
    } catch (const T3DLoadException& e) {
        printError("The 3D text font \"%s\" could not be loaded (%s); 3D text is not drawn.", kCharsetPath,
                   e.message().c_str());
    }
    return g_t3dFont != nullptr;
}

void T3DFont::unload()
{
    // The count never goes below zero, so an unload with no matching load leaves it at 0. The
    // lists are deleted before the object because deleteLists needs its bases.
    if (g_fontUsers > 0)
        --g_fontUsers;
    if (g_fontUsers > 0 || !g_t3dFont)
        return;
    g_t3dFont->deleteLists();
    delete g_t3dFont;
    g_t3dFont = nullptr;
}

int T3DFont::users()
{
    return g_fontUsers;
}

T3DFont* T3DFont::read(T3DFont* font, std::istream& in)
{
    // The whole file is checked before any list is made, so a bad file leaves no lists.
    const T3DFontData data = readT3DFontData(in);
    font->setMetrics(data);
    font->buildLists(data);
    return font;
}

void T3DFont::setMetrics(const T3DFontData& data)
{
    // spaceAdvance also serves every character that has no glyph (see advance).
    spaceAdvance = data.spaceAdvance.value();
    for (int k = 0; k < t3d::kGlyphCount; ++k)
        advances[k] = data.glyphs[k].advanceWidth();
}

void T3DFont::buildLists(const T3DFontData& data)
{
    GLFunctions* gl = g_glFunctions;
    // Without GL functions the font keeps only its metrics: both bases stay 0 and the draw calls
    // skip every glyph.
    if (!gl)
        return;
    flatBase = gl->glGenLists(t3d::kGlyphCount);
    extrudedBase = gl->glGenLists(t3d::kGlyphCount);
    // glGenLists returns 0 when it cannot reserve the range. Whichever base did succeed is
    // released and both are zeroed, so the font is left with metrics only.
    if (!flatBase || !extrudedBase) {
        deleteLists();
        CHECK_GL_ERROR();
        return;
    }
    for (int k = 0; k < t3d::kGlyphCount; ++k) {
        const T3DGlyphData& g = data.glyphs[k];
        gl->glNewList(flatBase + k, GL_COMPILE);
        gl->glNormal3f(0, 0, 1);
        emitList(gl, g, g.faceWords, false);
        gl->glEndList();

        // Front face at z = +0.5 facing +z, back face at z = -0.5 facing -z, then the walls
        // under the back face's mirror.
        gl->glNewList(extrudedBase + k, GL_COMPILE);
        gl->glPushMatrix();
        gl->glTranslatef(0, 0, 0.5f);
        gl->glFrontFace(GL_CCW);
        // The extruded list calls the flat list by name, so the flat lists must exist as long as
        // the extruded ones do; deleteLists drops both together.
        gl->glCallList(flatBase + k);
        gl->glTranslatef(0, 0, -1);
        // Mirroring in z flips the winding of the reused face, which is why the back copy uses
        // clockwise front faces. Under this transform world z is -0.5 - z, so wall vertices below
        // n land at z = -0.5 and those from n up land at z = +0.5.
        gl->glScalef(1, 1, -1);
        gl->glFrontFace(GL_CW);
        gl->glCallList(flatBase + k);
        gl->glFrontFace(GL_CCW);
        emitList(gl, g, g.wallWords, true);
        gl->glPopMatrix();
        gl->glEndList();
    }
    CHECK_GL_ERROR();
}

void T3DFont::deleteLists()
{
    if (g_glFunctions) {
        if (flatBase)
            g_glFunctions->glDeleteLists(flatBase, t3d::kGlyphCount);
        if (extrudedBase)
            g_glFunctions->glDeleteLists(extrudedBase, t3d::kGlyphCount);
    }
    flatBase = extrudedBase = 0;
}

float T3DFont::advance(unsigned char c) const
{
    return isGlyph(c) ? advances[c - t3d::kFirstChar] : spaceAdvance;
}

float T3DFont::textHeight(const char* text, float lineSpacing)
{
    // Null or empty text counts as one line and gives a height of 1. For example, "a\nb\nc" with
    // spacing 1.2 gives 2 x 1.2 + 1 = 3.4.
    int lines = 1;
    for (const char* p = text; p && *p; ++p)
        if (*p == '\n')
            ++lines;
    return (lines - 1) * lineSpacing + 1;
}

float T3DFont::textWidth(const char* text) const
{
    float widest = 0, width = 0;
    for (const char* p = text; p && *p; ++p) {
        // A newline restarts the running width, so the result is the width of the widest line;
        // null text gives 0.
        if (*p == '\n') {
            width = 0;
            continue;
        }
        width += advance((unsigned char)*p);
        if (width > widest)
            widest = width;
    }
    return widest;
}

void T3DFont::drawFlatGlyph(unsigned char c) const
{
    if (isGlyph(c) && flatBase && g_glFunctions)
        g_glFunctions->glCallList(flatBase + (c - t3d::kFirstChar));
}

void T3DFont::drawExtrudedGlyph(unsigned char c) const
{
    if (isGlyph(c) && extrudedBase && g_glFunctions)
        g_glFunctions->glCallList(extrudedBase + (c - t3d::kFirstChar));
}

void T3DFont::drawLine(const char* text, int hAlign, GlyphDrawer drawer) const
{
    GLFunctions* gl = g_glFunctions;
    // Draws only up to the first newline, and the caller moves down for each further line. text
    // must not be null and g_glFunctions must be set; layoutText checks both.
    const char* end = std::strchr(text, '\n');
    if (!end)
        end = text + std::strlen(text);
    gl->glPushMatrix();
    if (hAlign >= 0) {
        float w = 0;
        for (const char* p = text; p < end; ++p)
            w += advance((unsigned char)*p);
        // For example, advances of 0.6 and 0.4 give w = 1.0, so a centred line starts at -0.5 and
        // a right-aligned line starts at -1.0.
        gl->glTranslatef(hAlign == 0 ? -w / 2 : -w, 0, 0);
    }
    for (const char* p = text; p < end; ++p) {
        // Each glyph is centred in its own advance. With 0.6 then 0.4 starting from x = 0, the
        // first glyph is drawn at 0.3 and the second at 0.8.
        const float half = advance((unsigned char)*p) / 2;
        gl->glTranslatef(half, 0, 0);
        (this->*drawer)((unsigned char)*p);
        gl->glTranslatef(half, 0, 0);
    }
    gl->glPopMatrix();
}

void T3DFont::layoutText(const char* text, int hAlign, int vAlign, float lineSpacing, GlyphDrawer drawer) const
{
    GLFunctions* gl = g_glFunctions;
    if (!gl || !text)
        return;
    // The shade model and GL_NORMALIZE are saved here and restored at the end. Normalizing is
    // turned on under lighting because a scaled modelview, such as draw3D's depth scale, takes the
    // face normals (0, 0, 1) off unit length.
    GLint shadeModel = GL_SMOOTH;
    gl->glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    gl->glShadeModel(GL_SMOOTH);
    const bool normalize = gl->glIsEnabled(GL_NORMALIZE);
    if (gl->glIsEnabled(GL_LIGHTING))
        gl->glEnable(GL_NORMALIZE);
    else
        gl->glDisable(GL_NORMALIZE);
    gl->glPushMatrix();

    if (vAlign >= 0) {
        float h = textHeight(text, lineSpacing);
        if (vAlign == 0)
            h /= 2;
        // Moving up by the full height puts the last line's bottom on the anchor, and moving up by
        // half puts the block's middle there; for vAlign below zero the first line's top stays on
        // the anchor. The -0.5 then moves from a line's top to its centre. For example, three
        // lines with spacing 1.2, centred, move up 1.7, which puts the line centres at 1.2, 0 and
        // -1.2.
        gl->glTranslatef(0, h, 0);
    }
    gl->glTranslatef(0, -0.5f, 0);
    drawLine(text, hAlign, drawer);
    // Each newline starts a line lineSpacing lower, so a trailing newline adds an empty last line.
    for (const char* p = std::strchr(text, '\n'); p; p = std::strchr(p + 1, '\n')) {
        gl->glTranslatef(0, -lineSpacing, 0);
        drawLine(p + 1, hAlign, drawer);
    }

    gl->glPopMatrix();
    gl->glShadeModel(GLenum(shadeModel));
    if (normalize)
        gl->glEnable(GL_NORMALIZE);
    else
        gl->glDisable(GL_NORMALIZE);
}

void T3DFont::draw2D(const char* text, int hAlign, int vAlign, float lineSpacing)
{
    GLFunctions* gl = g_glFunctions;
    if (!g_t3dFont || !gl)
        return;
    const bool cull = gl->glIsEnabled(GL_CULL_FACE);
    // Culling is turned off so the flat faces show from either side, then put back as it was.
    gl->glDisable(GL_CULL_FACE);
    g_t3dFont->layoutText(text, hAlign, vAlign, lineSpacing, &T3DFont::drawFlatGlyph);
    if (cull)
        gl->glEnable(GL_CULL_FACE);
    CHECK_GL_ERROR();
}

void T3DFont::draw3D(const char* text, int hAlign, int vAlign, float depth, float lineSpacing)
{
    GLFunctions* gl = g_glFunctions;
    if (!g_t3dFont || !gl)
        return;
    const bool cull = gl->glIsEnabled(GL_CULL_FACE);
    GLint frontFace = GL_CCW;
    // Culling is forced on so the hidden sides of the solid glyphs are dropped. The extruded lists
    // change glFrontFace, so the caller's front face is read first and restored afterwards.
    gl->glGetIntegerv(GL_FRONT_FACE, &frontFace);
    gl->glEnable(GL_CULL_FACE);
    gl->glPushMatrix();
    // depth scales the unit-deep glyph: 0.2 gives z from -0.1 to +0.1.
    gl->glScalef(1, 1, depth);
    g_t3dFont->layoutText(text, hAlign, vAlign, lineSpacing, &T3DFont::drawExtrudedGlyph);
    gl->glPopMatrix();
    gl->glFrontFace(GLenum(frontFace));
    if (!cull)
        gl->glDisable(GL_CULL_FACE);
    CHECK_GL_ERROR();
}
