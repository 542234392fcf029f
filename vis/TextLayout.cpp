/*
 * Turns the view's text rules into plain values: colour channels, box placement for Qt alignment
 * flags, the caption list and the tops of its lines, label colours and point sizes, tool tip
 * strings, and a gluProject-style projection that screenPixel turns into top-down pixels. Nothing
 * here draws. layoutCaption reaches the painter only through its heightOf callback, and
 * tooltipGeometry only moves and pads a rectangle measured elsewhere.
 */
#include "vis/TextLayout.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"

#include <algorithm>
#include <cmath>

namespace {

// Maps 0..1 to 0..255 by truncation, so only 1.0 or more gives 255: 0.999 gives 254.
int channel(double v)
{
    // NaN and out-of-range values land on an end instead of being undefined.
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return 255;
    return static_cast<int>(255.0 * v);
}

} // namespace

QColor textColor(double r, double g, double b)
{
    return QColor(channel(r), channel(g), channel(b), 255);
}

QColor textColor(const double rgb[3])
{
    return textColor(rgb[0], rgb[1], rgb[2]);
}

QFont labelFont(int pointSize, bool bold)
{
    // Weight 75 is QFont::Bold's value; -1 leaves the weight to Qt's default.
    return QFont(QStringLiteral("Times"), pointSize, bold ? 75 : -1);
}

QRect textBoxAt(int x, int y, int side, int flags)
{
    // With side 20 at (100, 50), AlignHCenter|AlignVCenter gives the box (90, 40, 20, 20); with no
    // flags it is (100, 30, 20, 20), above and to the right of the pixel.
    int left = x;
    if (flags & Qt::AlignHCenter)
        left = x - side / 2;
    else if (flags & Qt::AlignRight)
        left = x - side;
    // The default top of y - side puts the box's bottom edge at y, which matches the AlignBottom
    // that textBoxFlags adds.
    int top = y - side;
    if (flags & Qt::AlignVCenter)
        top = y - side / 2;
    else if (flags & Qt::AlignTop)
        top = y;
    return QRect(left, top, side, side);
}

int textBoxFlags(int flags)
{
    // A vertical flag already set is kept as it is; only the case with none gets AlignBottom, the
    // same case in which textBoxAt ends the box at y.
    if (flags & (Qt::AlignVCenter | Qt::AlignTop))
        return flags;
    return flags | Qt::AlignBottom;
}

void appendCaptionLine(std::vector<std::string>& lines, std::string line, int maxLines)
{
    lines.push_back(std::move(line));
    // A negative maxLines counts as 0, so the new line is dropped at once and the list ends empty.
    const size_t keep = static_cast<size_t>(std::max(maxLines, 0));
    // With maxLines 3 and three lines held, a fourth push gives size 4 and erases one line from
    // the front.
    if (lines.size() > keep)
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - keep));
}

std::vector<QPoint> layoutCaption(const std::vector<std::string>& lines, int w, int h,
                                  const std::function<int(const std::string&, QPoint)>& heightOf)
{
    std::vector<QPoint> tops;
    if (lines.empty())
        return tops;
    // The first top sits 1% of the view in from its top-left corner, and spacing follows the
    // heights heightOf reports rather than a fixed line height.
    const int x = static_cast<int>(0.01 * w);
    int y = static_cast<int>(0.01 * h);
    int height = 0;
    for (const std::string& line : lines) {
        // height is 0 on the first pass, so the first top is the margin itself: with w 800, h 600
        // and heights of 20 the tops are (8, 6), (8, 28), (8, 50).
        y = static_cast<int>(y + 1.1 * height);
        tops.emplace_back(x, y);
        height = heightOf(line, QPoint(x, y));
    }
    return tops;
}

std::array<double, 3> entityLabelColor(const ColorRGBA& c, bool autoResize, bool black)
{
    if (black)
        return {0.0, 0.0, 0.0};
    if (autoResize)
        return {1.0, 1.0, 1.0};
    return {c.r * 0.5, c.g * 0.5, c.b * 0.5};
}

std::array<double, 3> relationshipLabelColor(const ColorRGBA& c, bool black)
{
    if (black)
        return {0.0, 0.0, 0.0};
    return {c.r * 0.5, c.g * 0.5, c.b * 0.5};
}

int autoLabelPointSize(double r, double fontScale, double pixelSize, double dpi)
{
    // A zero, negative or NaN pixel size or dpi gives 0 instead of dividing by it.
    if (!(pixelSize > 0.0) || !(dpi > 0.0))
        return 0;
    // With r 1, fontScale 1 and pixelSize 0.01 the diameter is 200 pixels, 180 after the 0.9, and
    // at 96 dpi trunc(180 * 72 / 96) = 135 points.
    const double pixels = std::trunc(2.0 * r * fontScale / pixelSize);
    const double points = std::trunc(std::trunc(pixels * 0.9) * 72.0 / dpi);
    // A label wider than any screen is as unreadable as none; keep it a valid int.
    return static_cast<int>(std::clamp(points, -1e6, 1e6));
}

QString labelText(int index, const std::string& label, bool indices)
{
    return indices ? QString::number(index) : QString::fromLocal8Bit(label.c_str());
}

QString entityTooltipText(const Entity& e)
{
    return QStringLiteral("Node:%1\nLabel:%2\nDegree:%3\nCard:%4")
        .arg(e.getIndex())
        .arg(QString::fromLocal8Bit(e.getLabel().c_str()))
        .arg(e.getDegree())
        .arg(e.getCard());
}

QString relationshipTooltipText(const Relationship& r)
{
    return QStringLiteral("Relationship:%1\nLabel:%2\nDegree:%3\nCard:%4")
        .arg(r.getIndex())
        .arg(QString::fromLocal8Bit(r.getLabel().c_str()))
        .arg(r.getDegree())
        .arg(r.getCardinality());
}

// Both matrices are column-major as GL keeps them: element (row r, column c) sits at index 4c + r,
// so each loop takes row r times the vector.
bool projectPoint(const std::array<double, 16>& m, const std::array<double, 16>& p, const std::array<int, 4>& vp,
                  const Point3& pt, double& wx, double& wy, double& wz)
{
    double eye[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = m[r] * pt.x + m[4 + r] * pt.y + m[8 + r] * pt.z + m[12 + r];
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
    // A zero w cannot be divided by; the caller is told the point has no window position.
    if (clip[3] == 0.0)
        return false;
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    // Normalised coordinates -1..1 are spread over the viewport and depth over 0..1: on viewport
    // (0, 0, 800, 600), nx 0 gives wx 400.
    wx = vp[0] + (nx * 0.5 + 0.5) * vp[2];
    wy = vp[1] + (ny * 0.5 + 0.5) * vp[3];
    wz = nz * 0.5 + 0.5;
    return true;
}

QPoint screenPixel(const std::array<double, 16>& modelView, const std::array<double, 16>& projection,
                   const std::array<int, 4>& viewport, const Point3& p)
{
    double wx = 0.0, wy = 0.0, wz = 0.0;
    if (!projectPoint(modelView, projection, viewport, p, wx, wy, wz))
        return QPoint(0, 0);
    // Far off-screen points stay far off-screen instead of overflowing the int.
    const double x = std::clamp(wx, -1e8, 1e8);
    // GL window y grows upward from the viewport's bottom; subtracting it from the viewport height
    // gives a row counted from the top.
    const double y = std::clamp(viewport[3] - wy, -1e8, 1e8);
    // std::clamp returns NaN unchanged, so NaN is still caught after clamping.
    if (std::isnan(x) || std::isnan(y))
        return QPoint(0, 0);
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

TooltipGeometry tooltipGeometry(const QRect& boundingAtOrigin, const QPoint& pos)
{
    TooltipGeometry g;
    g.textRect = boundingAtOrigin.translated(pos);
    // Three pixels on each side make the box 6 wider and taller: a 100-wide text gives a 106-wide
    // box and a radius of 5.3.
    g.box = g.textRect.adjusted(-3, -3, 3, 3);
    g.radius = 0.05 * g.box.width();
    return g;
}
