// Paints the program's icons into a folder, with the resource list that embeds them under
// ":/icons/icons/". Run at build time: kova_icon_painter <output folder>.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Every icon is a kSize by kSize image, so all the coordinates below lie in 0..64, with y growing
// downward.
constexpr int kSize = 64;

// The palette shared by the icons. kOrange and kInk are the same colours as the fill and stroke
// written into the SVG icon below.
const QColor kInk(43, 58, 74);
const QColor kBlue(58, 123, 213);
const QColor kOrange(232, 131, 58);
const QColor kRed(217, 52, 43);
const QColor kGreen(46, 158, 68);
const QColor kPaper(250, 250, 246);

QPen inkPen(qreal width = 3.0, const QColor& color = kInk)
{
    // Round caps and joins keep line ends and corners soft at icon size. By default the pen is 3
    // pixels wide in kInk.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QColor translucent(QColor c, int alpha = 140)
{
    // Alpha 140 of 255 lets the shapes beneath show through the fill. c is taken by value, so the
    // named colours stay opaque.
    c.setAlpha(alpha);
    return c;
}

void node(QPainter& p, QPointF c, qreal r = 5.5, const QColor& fill = kOrange)
{
    // Sets its own pen and brush, so state left by earlier drawing does not change how a node
    // looks.
    p.setPen(inkPen(2.0));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

void polygon(QPainter& p, const QPolygonF& poly, const QColor& fill = translucent(kBlue), bool nodes = true)
{
    p.setPen(inkPen(2.5));
    p.setBrush(fill);
    // The nodes are drawn after the fill and outline so the vertex circles sit on top of the
    // edges. Pass false when the caller draws its own vertices later or wants none.
    p.drawPolygon(poly);
    if (nodes)
        for (const QPointF& v : poly)
            node(p, v, 4.5);
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& color = kInk, qreal width = 4.0, qreal head = 10.0)
{
    p.setPen(inkPen(width, color));
    // from must differ from to, because len is a divisor. The shaft stops at the head's base so
    // its round cap does not show past the tip. For example, from (32, 32) to (32, 4) with head 10
    // gives u = (0, -1), base (32, 14) and head corners (38, 14) and (26, 14).
    QPointF d = to - from;
    qreal len = std::hypot(d.x(), d.y());
    QPointF u = d / len;
    QPointF n(-u.y(), u.x());
    QPointF base = to - u * head;
    p.drawLine(from, base);
    p.setBrush(color);
    p.setPen(inkPen(1.0, color));
    p.drawPolygon(QPolygonF({to, base + n * head * 0.6, base - n * head * 0.6}));
}

// The classic pointer, its tip at the point.
void cursor(QPainter& p, QPointF tip, qreal scale = 1.0)
{
    // Seven points in a 17 by 26 unit frame with the tip at the origin. At scale 1.2 and tip (30,
    // 28) the outline reaches y = 59.2, and this is the same outline the SVG path uses.
    QPolygonF shape({{0, 0}, {0, 22}, {6, 17}, {10, 26}, {14, 24}, {10, 16}, {17, 16}});
    for (QPointF& v : shape)
        v = tip + v * scale;
    p.setPen(inkPen(2.0));
    p.setBrush(Qt::white);
    p.drawPolygon(shape);
}

void badge(QPainter& p, QPointF c, const QColor& color, bool plus, bool minus = false)
{
    // A circle of radius 11 with a white mark: plus draws both bars, minus alone draws only the
    // horizontal bar, and neither draws a cross. Placed at (48, 48) it reaches 59, still inside
    // the image.
    p.setPen(inkPen(1.5, Qt::white));
    p.setBrush(color);
    p.drawEllipse(c, 11, 11);
    p.setPen(inkPen(4.0, Qt::white));
    if (plus || minus)
        p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
    if (plus)
        p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
    if (!plus && !minus) {
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    }
}

QPolygonF pentagon(QPointF c, qreal r, qreal turn = 0)
{
    QPolygonF poly;
    for (int i = 0; i < 5; ++i) {
        // -pi / 2 puts the first vertex straight above the centre in y-down coordinates, so c =
        // (32, 32) with r = 27 gives (32, 5). turn rotates the whole pentagon from there.
        qreal a = turn - M_PI / 2 + i * 2 * M_PI / 5;
        poly << c + QPointF(std::cos(a), std::sin(a)) * r;
    }
    return poly;
}

void twoSquares(QPainter& p, bool frontHighlighted)
{
    // The squares overlap from 24 to 40 on both axes, so the drawing order decides which one
    // covers the shared corner.
    QRectF back(8, 8, 32, 32), front(24, 24, 32, 32);
    auto draw = [&](const QRectF& r, bool on) {
        p.setPen(inkPen(2.5));
        p.setBrush(on ? kBlue : QColor(210, 216, 224));
        p.drawRect(r);
    };
    if (frontHighlighted) {
        draw(back, false);
        draw(front, true);
    } else {
        // The highlighted one is drawn first, under the other.
        draw(back, true);
        draw(front, false);
    }
}

using Painter = std::function<void(QPainter&)>;

// One output file name and the function that paints it onto a fresh transparent image.
struct Icon
{
    const char* file;
    Painter paint;
};

std::vector<Icon> icons()
{
    // The order here is the order of the files in the resource list. Each icon gets its own
    // QPainter, so pens, brushes and transforms never carry over to the next icon.
    return {
        {"picon.png",
         [](QPainter& p) {
             // Two polygons share the vertex (36, 40). All six vertices are drawn afterwards as
             // nodes so that neither fill covers them.
             polygon(p, QPolygonF({{10, 48}, {30, 10}, {36, 40}}), translucent(kBlue), false);
             polygon(p, QPolygonF({{36, 40}, {54, 20}, {58, 52}, {40, 58}}), translucent(kGreen), false);
             for (QPointF v : {QPointF(10, 48), QPointF(30, 10), QPointF(36, 40), QPointF(54, 20),
                               QPointF(58, 52), QPointF(40, 58)})
                 node(p, v, 5);
         }},
        {"noun_1509580_cc.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5));
             p.setBrush(QColor(214, 170, 80));
             // A back panel with a raised tab, then a lighter front panel drawn over its lower
             // part so the tab stays visible above it.
             p.drawPolygon(QPolygonF({{6, 14}, {24, 14}, {28, 19}, {52, 19}, {52, 50}, {6, 50}}));
             p.setBrush(QColor(246, 206, 110));
             p.drawPolygon(QPolygonF({{14, 28}, {60, 28}, {52, 50}, {6, 50}}));
         }},
        {"noun_603596_cc.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(8, 8, 48, 48), 5, 5);
             p.setBrush(QColor(220, 226, 234));
             // The lighter plate and the dark slot inside it are drawn after the body, and the
             // white panel last, each over the previous fill.
             p.drawRect(QRectF(18, 8, 26, 16));
             p.setBrush(kInk);
             p.drawRect(QRectF(34, 11, 6, 10));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(15, 34, 34, 22));
         }},
        {"noun_save_image_98043.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5));
             p.setBrush(QColor(206, 230, 250));
             p.drawRect(QRectF(6, 8, 46, 36));
             p.setBrush(kGreen);
             p.drawPolygon(QPolygonF({{8, 42}, {22, 22}, {32, 34}, {38, 28}, {50, 42}}));
             p.setBrush(QColor(250, 200, 40));
             p.drawEllipse(QPointF(40, 18), 5, 5);
             // The arrow is drawn last so it crosses the frame's lower edge and reaches y = 60,
             // near the bottom of the image.
             arrow(p, QPointF(48, 36), QPointF(48, 60), kRed, 5, 11);
         }},
        {"noun_778853_cc.png",
         [](QPainter& p) {
             // The grey nodes come first, so the pin is painted over any part they share.
             for (QPointF v : {QPointF(12, 52), QPointF(50, 54), QPointF(14, 22)})
                 node(p, v, 4, QColor(200, 206, 214));
             QPainterPath pin;
             pin.moveTo(32, 58);
             pin.cubicTo(20, 40, 14, 32, 14, 24);
             // Upper half of a circle of radius 18 centred at (32, 24): arcTo from 180 degrees
             // with sweep -180 runs from (14, 24) over the top to (50, 24), and the two cubics
             // close the point at (32, 58). The white circle shares that centre.
             pin.arcTo(QRectF(14, 6, 36, 36), 180, -180);
             pin.cubicTo(50, 32, 44, 40, 32, 58);
             p.setPen(inkPen(2.5));
             p.setBrush(kRed);
             p.drawPath(pin);
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(32, 24), 7, 7);
         }},
        {"noun_565816_cc.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5));
             p.setBrush(Qt::white);
             // Two quads meet along x = 32. The four line pairs at y = 22, 29, 36 and 43 slope
             // down toward that seam on each side.
             p.drawPolygon(QPolygonF({{32, 16}, {8, 10}, {8, 50}, {32, 56}}));
             p.drawPolygon(QPolygonF({{32, 16}, {56, 10}, {56, 50}, {32, 56}}));
             p.setPen(inkPen(2.0, kBlue));
             for (int i = 0; i < 4; ++i) {
                 qreal y = 22 + i * 7;
                 p.drawLine(QPointF(13, y - 1), QPointF(27, y + 3));
                 p.drawLine(QPointF(37, y + 3), QPointF(51, y - 1));
             }
         }},
        {"noun_589621_cc.png",
         [](QPainter& p) {
             polygon(p, QPolygonF({{6, 40}, {24, 6}, {44, 30}}));
             // The pointer's tip at (30, 28) lies inside the triangle, and its body covers the
             // triangle's lower right.
             cursor(p, QPointF(30, 28), 1.2);
         }},
        {"noun_177528_cc.png",
         [](QPainter& p) {
             QPainterPath loop;
             loop.moveTo(10, 30);
             loop.cubicTo(6, 6, 54, 2, 56, 26);
             loop.cubicTo(58, 50, 20, 58, 10, 30);
             QPen dashed = inkPen(2.5);
             // Dash lengths are in pen widths, so 3 on and 2.5 off at width 2.5 gives 7.5 and 6.25
             // pixels.
             dashed.setDashPattern({3, 2.5});
             p.setPen(dashed);
             p.setBrush(translucent(kBlue, 50));
             p.drawPath(loop);
             for (QPointF v : {QPointF(22, 24), QPointF(38, 18), QPointF(32, 40)})
                 node(p, v, 5);
             // The grey node lies outside the loop, while the three orange ones lie inside it.
             node(p, QPointF(56, 56), 4, QColor(200, 206, 214));
         }},
        {"noun_45503_cc.png",
         [](QPainter& p) {
             QPointF c(32, 32);
             arrow(p, c, QPointF(32, 4));
             arrow(p, c, QPointF(32, 60));
             arrow(p, c, QPointF(4, 32));
             arrow(p, c, QPointF(60, 32));
             // The node is drawn last so it covers the start of the four shafts; each tip stops 4
             // pixels inside the image edge.
             node(p, c, 6);
         }},
        {"noun_612655_cc.png",
         [](QPainter& p) {
             node(p, QPointF(26, 28), 16);
             // The badge overlaps the lower right of the large node and is drawn after it, so it
             // stays on top.
             badge(p, QPointF(48, 48), kGreen, true);
         }},
        {"noun_1291736_cc.png",
         [](QPainter& p) {
             for (QPointF v : {QPointF(10, 12), QPointF(30, 8), QPointF(20, 28), QPointF(44, 22), QPointF(8, 44),
                               QPointF(28, 50)})
                 node(p, v, 5);
             badge(p, QPointF(48, 48), kGreen, true);
         }},
        {"noun_189082.png",
         [](QPainter& p) {
             polygon(p, QPolygonF({{8, 20}, {28, 6}, {44, 22}, {30, 42}, {10, 40}}));
             badge(p, QPointF(48, 48), kGreen, true);
         }},
        {"noun_1045985_cc.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5));
             p.setBrush(QColor(200, 206, 214));
             // The three red bars at x = 24, 32 and 40 run from y = 25 to 51, inside the body,
             // which spans y = 18 to 58.
             p.drawPolygon(QPolygonF({{14, 18}, {50, 18}, {46, 58}, {18, 58}}));
             p.drawLine(QPointF(8, 14), QPointF(56, 14));
             p.drawRect(QRectF(24, 7, 16, 7));
             p.setPen(inkPen(2.5, kRed));
             for (qreal x : {24.0, 32.0, 40.0})
                 p.drawLine(QPointF(x, 25), QPointF(x, 51));
         }},
        {"noun_189670_cc.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5));
             p.setBrush(QColor(250, 200, 40));
             // The long body, its end piece and its point are separate polygons that share edges,
             // followed by a blue line along y = 58.
             p.drawPolygon(QPolygonF({{16, 56}, {8, 48}, {44, 12}, {52, 20}}));
             p.setBrush(QColor(240, 140, 150));
             p.drawPolygon(QPolygonF({{44, 12}, {50, 6}, {58, 14}, {52, 20}}));
             p.setBrush(QColor(240, 220, 180));
             p.drawPolygon(QPolygonF({{16, 56}, {8, 48}, {5, 59}}));
             p.setPen(inkPen(2.0, kBlue));
             p.drawLine(QPointF(30, 58), QPointF(58, 58));
         }},
        {"merge2-512.png",
         [](QPainter& p) {
             // NoBrush keeps the open curves unfilled. Both curves end at (32, 40) and the arrow
             // starts at 38, so its shaft overlaps their ends and the join shows no gap.
             p.setPen(inkPen(5, kBlue));
             p.setBrush(Qt::NoBrush);
             QPainterPath a, b;
             a.moveTo(10, 8);
             a.cubicTo(10, 30, 32, 26, 32, 40);
             b.moveTo(54, 8);
             b.cubicTo(54, 30, 32, 26, 32, 40);
             p.drawPath(a);
             p.drawPath(b);
             arrow(p, QPointF(32, 38), QPointF(32, 60), kBlue, 5, 12);
         }},
        {"noun_979068_cc.png",
         [](QPainter& p) {
             polygon(p, QPolygonF({{6, 32}, {20, 8}, {32, 16}, {32, 48}, {18, 56}}), translucent(kBlue), false);
             polygon(p, QPolygonF({{32, 16}, {46, 8}, {58, 32}, {46, 56}, {32, 48}}), translucent(kOrange), false);
             QPen cut = inkPen(3, kRed);
             cut.setDashPattern({2, 2});
             p.setPen(cut);
             // The two polygons share the edge x = 32 from y = 16 to 48, and the dashed red line
             // runs the full height of the image along it.
             p.drawLine(QPointF(32, 2), QPointF(32, 62));
         }},
        {"noun_1112746_cc.png",
         [](QPainter& p) {
             polygon(p, QPolygonF({{6, 28}, {24, 8}, {40, 26}, {22, 44}}));
             node(p, QPointF(52, 12), 5);
             // The short arrow starts at the polygon vertex (40, 26) and points toward the
             // separate node at (52, 12).
             arrow(p, QPointF(40, 26), QPointF(50, 16), kInk, 2.5, 7);
             badge(p, QPointF(48, 48), kRed, false, true);
         }},
        {"noun_503845_cc.png",
         [](QPainter& p) {
             node(p, QPointF(12, 32), 7, kOrange);
             node(p, QPointF(52, 32), 7, kBlue);
             p.setBrush(Qt::NoBrush);
             p.setPen(inkPen(3.5));
             QPainterPath top, bottom;
             top.moveTo(14, 22);
             top.quadTo(32, 2, 48, 18);
             bottom.moveTo(50, 42);
             // The two quadratic curves bow above and below the nodes, and each arrow sits at one
             // curve's end, so the arrows point opposite ways around.
             bottom.quadTo(32, 62, 16, 46);
             p.drawPath(top);
             p.drawPath(bottom);
             arrow(p, QPointF(44, 14), QPointF(50, 22), kInk, 3.5, 9);
             arrow(p, QPointF(20, 50), QPointF(14, 42), kInk, 3.5, 9);
         }},
        {"noun_Bring to Front_1606147.png", [](QPainter& p) { twoSquares(p, true); }},
        {"noun_Bring to back.png", [](QPainter& p) { twoSquares(p, false); }},
        {"video-play-64.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5, QColor(30, 110, 48)));
             p.setBrush(kGreen);
             p.drawEllipse(QPointF(32, 32), 28, 28);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::white);
             // The outline pen is turned off after the circle, so the white triangle has no
             // stroke.
             p.drawPolygon(QPolygonF({{24, 16}, {48, 32}, {24, 48}}));
         }},
        {"stop-flat.png",
         [](QPainter& p) {
             p.setPen(inkPen(2.5, QColor(150, 30, 25)));
             p.setBrush(kRed);
             p.drawEllipse(QPointF(32, 32), 28, 28);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::white);
             // A white square of side 24 centred on (32, 32), drawn with no stroke after the pen
             // is turned off.
             p.drawRect(QRectF(20, 20, 24, 24));
         }},
        {"noun_1519440_cc.png",
         [](QPainter& p) {
             QPointF v[] = {{10, 14}, {34, 8}, {52, 24}, {40, 48}, {14, 44}, {28, 28}};
             p.setPen(inkPen(2.0));
             // Each of the first five points joins v[5] = (28, 28), and two outer edges are added.
             // The nodes are drawn after all the lines so they cover the line ends.
             for (int i = 0; i < 5; ++i)
                 p.drawLine(v[i], v[5]);
             p.drawLine(v[0], v[1]);
             p.drawLine(v[2], v[3]);
             for (QPointF c : v)
                 node(p, c, 5);
             // A spark: made, not loaded.
             p.setPen(inkPen(3, QColor(250, 180, 0)));
             QPointF s(52, 52);
             for (int i = 0; i < 4; ++i) {
                 qreal a = i * M_PI / 4;
                 QPointF d(std::cos(a) * 9, std::sin(a) * 9);
                 p.drawLine(s - d, s + d);
             }
         }},
        {"noun_1103819_cc.png",
         [](QPainter& p) {
             polygon(p, pentagon(QPointF(26, 34), 22), translucent(kBlue), false);
             // The inner pentagon uses alpha 200, so it reads as nearly opaque over the larger
             // translucent one.
             polygon(p, pentagon(QPointF(24, 36), 9), translucent(kOrange, 200), false);
             arrow(p, QPointF(32, 34), QPointF(60, 10), kRed, 3.5, 10);
         }},
        {"noun_478802_cc.png",
         [](QPainter& p) {
             // a and b are the curve's ends and c is its control point. The dashed lines from each
             // end to c are drawn first so the curve and the square marking c lie over them.
             QPointF a(6, 52), b(58, 52), c(32, 6);
             QPen handle = inkPen(1.5, kBlue);
             handle.setDashPattern({3, 3});
             p.setPen(handle);
             p.drawLine(a, c);
             p.drawLine(c, b);
             QPainterPath curve;
             curve.moveTo(a);
             curve.quadTo(c, b);
             p.setPen(inkPen(4));
             p.setBrush(Qt::NoBrush);
             p.drawPath(curve);
             node(p, a, 5);
             node(p, b, 5);
             p.setPen(inkPen(2));
             p.setBrush(kRed);
             p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
         }},
        {"convexhull.png",
         [](QPainter& p) {
             QPolygonF hull({{8, 40}, {22, 8}, {50, 12}, {58, 44}, {30, 58}});
             p.setPen(inkPen(3, kBlue));
             p.setBrush(translucent(kBlue, 40));
             p.drawPolygon(hull);
             for (QPointF v : hull)
                 node(p, v, 4.5);
             // The grey nodes lie inside the hull and are drawn after the blue hull vertices.
             for (QPointF v : {QPointF(28, 28), QPointF(40, 36), QPointF(22, 42)})
                 node(p, v, 4, QColor(200, 206, 214));
         }},
        {"noun_486396_cc.png",
         [](QPainter& p) {
             polygon(p, pentagon(QPointF(26, 30), 24), translucent(kBlue), false);
             polygon(p, pentagon(QPointF(26, 32), 10), translucent(kOrange, 200), false);
             // The badge at (50, 50) reaches 61, just inside the image.
             badge(p, QPointF(50, 50), kRed, false);
         }},
        {"noun_192536_cc.png",
         [](QPainter& p) {
             polygon(p, pentagon(QPointF(32, 32), 27), translucent(kBlue), false);
             polygon(p, pentagon(QPointF(32, 34), 10), translucent(kBlue, 200), false);
             // The two short arrows point inward from either side toward the inner pentagon.
             arrow(p, QPointF(8, 32), QPointF(20, 33), kInk, 3, 7);
             arrow(p, QPointF(56, 32), QPointF(44, 33), kInk, 3, 7);
         }},
        {"noun_870267_cc.png",
         [](QPainter& p) {
             polygon(p, QPolygonF({{8, 20}, {28, 6}, {44, 22}, {30, 42}, {10, 40}}));
             badge(p, QPointF(48, 48), kRed, false);
         }},
        {"noun_select geometry_697409.png",
         [](QPainter& p) {
             polygon(p, pentagon(QPointF(32, 34), 18), translucent(kBlue), true);
             QPen dashed = inkPen(2.5, kRed);
             dashed.setDashPattern({3, 2});
             p.setPen(dashed);
             p.setBrush(Qt::NoBrush);
             // The dashed rectangle runs from (5, 6) to (59, 58) and encloses the whole pentagon
             // with its nodes.
             p.drawRect(QRectF(5, 6, 54, 52));
         }},
        {"noun_shape_2521189.png",
         [](QPainter& p) {
             polygon(p, QPolygonF({{10, 20}, {28, 14}, {26, 40}}), translucent(kBlue), false);
             polygon(p, QPolygonF({{36, 24}, {54, 18}, {50, 46}}), translucent(kOrange), false);
             QPen dashed = inkPen(2.5, kInk);
             dashed.setDashPattern({3, 2});
             p.setPen(dashed);
             p.setBrush(Qt::NoBrush);
             // The ellipse spans x 3..61 and y 6..54, enclosing both triangles.
             p.drawEllipse(QPointF(32, 30), 29, 24);
         }},
        {"noun_Arrow_2841223.png",
         [](QPainter& p) {
             node(p, QPointF(12, 50), 6);
             arrow(p, QPointF(16, 46), QPointF(42, 20), kBlue, 4, 11);
             p.setPen(inkPen(2.5, kRed));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(48, 14), 9, 9);
             // The two lines cross at the circle's centre and extend 13 pixels each way, past its
             // radius of 9.
             p.drawLine(QPointF(48, 1), QPointF(48, 27));
             p.drawLine(QPointF(35, 14), QPointF(61, 14));
         }},
        {"noun_collapse_2167420.png",
         [](QPainter& p) {
             node(p, QPointF(8, 32), 6);
             node(p, QPointF(56, 32), 6);
             arrow(p, QPointF(14, 32), QPointF(27, 32), kInk, 3.5, 8);
             arrow(p, QPointF(50, 32), QPointF(37, 32), kInk, 3.5, 8);
             // The red node is drawn last, between the two arrow tips at x = 27 and 37.
             node(p, QPointF(32, 32), 4, kRed);
         }},
        {"ruler.png",
         [](QPainter& p) {
             // The painter moves to the centre and turns 45 degrees counterclockwise on screen, so
             // the rectangle is drawn centred on the origin. The transform ends with this icon's
             // painter.
             p.translate(32, 32);
             p.rotate(-45);
             p.setPen(inkPen(2.5));
             p.setBrush(QColor(250, 215, 110));
             p.drawRect(QRectF(-28, -9, 56, 18));
             p.setPen(inkPen(2));
             for (int i = 0; i <= 10; ++i) {
                 qreal x = -24 + i * 4.8;
                 // Eleven ticks 4.8 apart run from x = -24 to 24. Ticks 0, 5 and 10 reach y = 1,
                 // and the others stop at -4.
                 p.drawLine(QPointF(x, -9), QPointF(x, i % 5 == 0 ? 1 : -4));
             }
         }},
        {"noun_Angle_1934987.png",
         [](QPainter& p) {
             QPointF o(10, 54);
             p.setPen(inkPen(4));
             p.drawLine(o, QPointF(58, 54));
             p.drawLine(o, QPointF(40, 10));
             p.setPen(inkPen(3, kRed));
             p.setBrush(Qt::NoBrush);
             // drawArc takes sixteenths of a degree, so 67 x 16 = 1072. The arc has radius 24
             // about o, starts along the base line and turns counterclockwise.
             p.drawArc(QRectF(o.x() - 24, o.y() - 24, 48, 48), 0, int(67.0 * 16));
             node(p, o, 4);
             node(p, QPointF(58, 54), 4);
             node(p, QPointF(40, 10), 4);
         }},
    };
}

// The select-entity icon is the one vector icon: a node under the pointer.
const char* kSelectEntitySvg = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <circle cx="22" cy="22" r="16" fill="#e8833a" stroke="#2b3a4a" stroke-width="2.5"/>
  <path d="M30 28 L30 54.4 L37.2 48.4 L42 59.2 L46.8 56.8 L42 47.2 L50.4 47.2 Z"
        fill="#ffffff" stroke="#2b3a4a" stroke-width="2.4" stroke-linejoin="round"/>
</svg>
)";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opens, every byte is written and the flush succeeds. The && chain
    // stops at the first failure, and QFile closes the file when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage, 1 means a folder or file could not be written, and 0 means
    // success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kova_icon_painter <output folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates the output folder itself when it is missing.
    if (!out.mkpath("icons")) {
        std::fprintf(stderr, "cannot make %s/icons\n", argv[1]);
        return 1;
    }
    QStringList files;
    for (const Icon& icon : icons()) {
        QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        // Filled transparent so every pixel that no shape covers stays at alpha 0.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so painting has ended before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            icon.paint(painter);
        }
        QString name = QString::fromUtf8(icon.file);
        // The first failed save ends the run before design.svg or the resource list is written.
        if (!image.save(out.filePath("icons/" + name), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", icon.file);
            return 1;
        }
        files << name;
    }
    // The SVG text is written as it stands. Its path is the cursor outline at scale 1.2 with tip
    // (30, 28), and its colours are kOrange and kInk.
    if (!writeFile(out.filePath("icons/design.svg"), kSelectEntitySvg))
        return 1;
    files << "design.svg";

    // The prefix /icons plus file paths icons/<name> puts each file at :/icons/icons/<name>. Names
    // are HTML-escaped so characters such as & stay valid XML, while spaces pass through
    // unchanged.
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n";
    for (const QString& f : files)
        qrc += "  <file>icons/" + f.toHtmlEscaped().toUtf8() + "</file>\n";
    qrc += "</qresource>\n</RCC>\n";
    // The resource list is written last, so it only exists when every icon file was written.
    return writeFile(out.filePath("icons.qrc"), qrc) ? 0 : 1;
}
