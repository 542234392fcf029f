#pragma once
// The text of one frame. A painter over GL resets GL state, so what is drawn after it would
// lose blending; the text primitives therefore only queue their text, and the frame paints it
// all with one painter at its end, on the frame buffer the frame was drawn into.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QVector>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

class OGLWidget;

struct QueuedText
{
    enum Kind : unsigned char
    {
        // Text in rect with flags.
        Boxed,
        // A painter path of the text from its baseline origin, filled and outlined.
        Outlined,
        // The tool tip box (rect) with its text in textRect.
        Tooltip,
        // A red GL triangle under the matrices of entry `triangle`.
        Triangle
    };
    Kind kind = Boxed;
    int flags = 0;
    QRect rect;
    QRect textRect;
    QPoint origin;
    QString text;
    QFont font;
    QColor color;
    QColor outline;
    double radius = 0.0;
    int triangle = -1;
};

struct TextQueue
{
    std::vector<QueuedText> items;
    // Model-view and projection matrices of each queued triangle.
    std::vector<std::array<std::array<double, 16>, 2>> triangleMatrices;
    // While false the primitives paint at once (a painter per call).
    bool frameOpen = false;
    // Glyphs of the texts drawn in one run, kept with their capacity from frame to frame.
    QVector<quint32> glyphIndexes;
    QVector<QPointF> glyphPositions;
    std::vector<double> glyphAdvances;

    // Empties the queue; the storage stays for the next frame.
    void clear()
    {
        items.clear();
        triangleMatrices.clear();
        glyphIndexes.clear();
        glyphPositions.clear();
        glyphAdvances.clear();
    }
};

// Opens a text frame for its scope; paint() paints the frame's text at its end. Frames nest:
// an inner frame (an image drawn during a paint) paints only its own text on its own target.
// A frame that ends early (out of memory) leaves its text unpainted.
class FrameText
{
public:
    FrameText(OGLWidget& view, int w, int h);
    ~FrameText();
    void paint();
    FrameText(const FrameText&) = delete;
    FrameText& operator=(const FrameText&) = delete;

private:
    OGLWidget& view;
    int width;
    int height;
    TextQueue outer;
};
