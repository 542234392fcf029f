#pragma once
// The 3D text font: the 94 printable ASCII glyphs '!'..'~' as GL display lists, a flat and an
// extruded (solid) one each, read from "../Resources/charset". One font per process in
// g_t3dFont, shared by every view (the views' GL contexts share objects).
//
// Layout units: a text line is 1 high and centred on its line position; an extruded glyph is
// 1 deep, from z = -0.5 to z = +0.5. Alignments: horizontal < 0 left, 0 centred, > 0 right;
// vertical < 0 below the anchor, 0 centred on it, > 0 above it.

#include "Vexor/GLFunctions.h"
#include "graphics/T3DFontFile.h"

#include <istream>

class T3DFont;
extern T3DFont* g_t3dFont;

class T3DFont
{
public:
    using GlyphDrawer = void (T3DFont::*)(unsigned char) const;

    // Counts one user (a view setting up GL) and reads the font when none is loaded. A faulty
    // or missing file throws T3DLoadException and leaves no font, the user still counted.
    static void load();
    // Counts one user less; the last one releases the font and its display lists (under a
    // current context of the share group).
    static void unload();
    // load for a view: a fault of the font file is reported on the console and the view goes
    // on without 3D text. True when the font is loaded.
    static bool loadReporting();
    static int users();

    // Reads the whole file (T3DLoadException on any fault) and builds the 188 display lists.
    static T3DFont* read(T3DFont* font, std::istream& in);

    // Draw with g_t3dFont at the current GL origin; nothing while no font is loaded.
    static void draw2D(const char* text, int hAlign, int vAlign, float lineSpacing);
    static void draw3D(const char* text, int hAlign, int vAlign, float depth, float lineSpacing);

    // (lines - 1) x lineSpacing + 1.
    static float textHeight(const char* text, float lineSpacing);
    // The widest line: the sum of its characters' advances.
    float textWidth(const char* text) const;
    float advance(unsigned char c) const;

    void layoutText(const char* text, int hAlign, int vAlign, float lineSpacing, GlyphDrawer drawer) const;
    void drawLine(const char* text, int hAlign, GlyphDrawer drawer) const;
    void drawFlatGlyph(unsigned char c) const;
    void drawExtrudedGlyph(unsigned char c) const;

    // The metrics of a read file; display lists are left as they are.
    void setMetrics(const T3DFontData& data);

    float spaceAdvance = 0;
    float advances[t3d::kGlyphCount] = {};
    GLuint flatBase = 0;
    GLuint extrudedBase = 0;

private:
    void buildLists(const T3DFontData& data);
    void deleteLists();
};
