#pragma once
// The rules of the text a view puts over its image, as plain code: colours, fonts, where a
// text box goes for its alignment flags, the caption list and its layout, label colours and
// sizes, tool tip texts and window projection. No GL and no painter behind them.

#include "elements/ValueTypes.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

class Entity;
class Relationship;

// An opaque colour from three values in 0..1, each channel trunc(255 v) clamped to 0..255.
QColor textColor(double r, double g, double b);
QColor textColor(const double rgb[3]);

// "Times" at a point size, weight 75 when bold, Qt's default weight otherwise.
QFont labelFont(int pointSize, bool bold);

// The square box of side `side` a text at pixel (x, y) is drawn in, placed by Qt alignment
// flags: centred on x with AlignHCenter, ending at x with AlignRight, else starting at x;
// centred on y with AlignVCenter, starting at y with AlignTop, else ending at y (the caller
// then adds AlignBottom to the flags, see textBoxFlags).
QRect textBoxAt(int x, int y, int side, int flags);
// The flags a text is drawn with in that box: AlignBottom added when no vertical flag is set.
int textBoxFlags(int flags);

// Appends a line; when more than maxLines are held the oldest go, so maxLines remain.
void appendCaptionLine(std::vector<std::string>& lines, std::string line, int maxLines);

// Tops of the caption lines on a view of w x h pixels: the first at (trunc(0.01 w),
// trunc(0.01 h)), each next one trunc(1.1 h) below the previous, h the height the previous
// line took. heightOf draws a line at a top-left pixel and answers its height.
std::vector<QPoint> layoutCaption(const std::vector<std::string>& lines, int w, int h,
                                  const std::function<int(const std::string&, QPoint)>& heightOf);

// The colour of an entity's label: its colour halved; white when labels follow the entity's
// size; black when black labels are asked for (which wins).
std::array<double, 3> entityLabelColor(const ColorRGBA& c, bool autoResize, bool black);
// A relationship's label: its colour halved, or black.
std::array<double, 3> relationshipLabelColor(const ColorRGBA& c, bool black);

// The point size of a label that spans an entity's on-screen diameter: radius r in world
// units, pixelSize world units a pixel, dpi the desktop's horizontal logical resolution.
int autoLabelPointSize(double r, double fontScale, double pixelSize, double dpi);

// The text of a label: the decimal index, or the label as stored.
QString labelText(int index, const std::string& label, bool indices);

// Tool tip texts of an entity and a relationship.
QString entityTooltipText(const Entity& e);
QString relationshipTooltipText(const Relationship& r);

// GL window coordinates of a world point as gluProject computes them (column-major matrices,
// viewport x, y, w, h); false when the point projects to infinity.
bool projectPoint(const std::array<double, 16>& modelView, const std::array<double, 16>& projection,
                  const std::array<int, 4>& viewport, const Point3& p, double& wx, double& wy, double& wz);
// The pixel of a world point, y counted from the top of the viewport; (0, 0) when it does not
// project.
QPoint screenPixel(const std::array<double, 16>& modelView, const std::array<double, 16>& projection,
                   const std::array<int, 4>& viewport, const Point3& p);

// The tool tip box: the text rectangle (the text's bounding rectangle at the origin within
// 100 x 100, word wrapped, moved to pos) and the box around it, 3 pixels larger on every side.
struct TooltipGeometry
{
    QRect textRect;
    QRect box;
    // Both corner radii of the rounded box, absolute.
    double radius = 0.0;
};
TooltipGeometry tooltipGeometry(const QRect& boundingAtOrigin, const QPoint& pos);
