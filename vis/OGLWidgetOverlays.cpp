// The measurement and diagnostic overlays: rulers, angles, lasso, outlines, boxes, axes,
// paths, gradient arrows, debug points and segments. Their geometry is OverlayGeometry's; this
// file only draws it.

#include "vis/OGLWidget.h"
#include "vis/OverlayGeometry.h"
#include "vis/ViewHost.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>

namespace {

// Finished rulers and angles are drawn in kRulerDrawn, the one being dragged (dragState 1) in
// kBeingDrawn, and shortest paths in kPathColor.
const ColorRGBA kRulerDrawn{0.0, 0.6, 0.2, 1.0};
const ColorRGBA kBeingDrawn{0.0, 0.0, 1.0, 1.0};
const ColorRGBA kPathColor{1.0, 0.5, 0.0, 1.0};

// Passes alpha as well; the helpers that call glColor3d leave alpha at 1.
void setColor(GLFunctions* gl, const ColorRGBA& c)
{
    gl->glColor4d(c.r, c.g, c.b, c.a);
}

void vertex(GLFunctions* gl, const Point3& p)
{
    gl->glVertex3d(p.x, p.y, p.z);
}

// One GL_LINES batch with two vertices per segment; an empty vector gives an empty begin/end pair.
void lineSegments(GLFunctions* gl, const std::vector<OverlaySegment>& segments)
{
    gl->glBegin(GL_LINES);
    for (const OverlaySegment& s : segments) {
        vertex(gl, s.a);
        vertex(gl, s.b);
    }
    gl->glEnd();
}

// Each segment's colour is set before its first vertex, so segments in one batch can each have
// their own colour.
void drawColoredSegments(GLFunctions* gl, const std::vector<ColoredSegment>& segments)
{
    gl->glBegin(GL_LINES);
    for (const ColoredSegment& s : segments) {
        setColor(gl, s.color);
        vertex(gl, s.segment.a);
        vertex(gl, s.segment.b);
    }
    gl->glEnd();
}

// Draws discs and circles through the view's scene at once. The line width the element passes
// carry from one primitive to the next stays theirs.
template <typename Draw>
void drawSceneNow(OGLWidget& view, Draw draw)
{
    // Saved because the scene's own drawing may set currentLineWidth, and the element passes that
    // follow rely on the width they left.
    const double width = view.currentLineWidth;
    view.beginScenePass();
    draw();
    view.flushScene();
    view.currentLineWidth = width;
}

// A red circle one pixel wide; the overlay lines after it are one pixel wide too.
void drawRedCircle(OGLWidget& view, const Point3& centre, double radius)
{
    drawSceneNow(view, [&] { view.drawCircleOutline(centre, radius, {1.0, 0.0, 0.0, 1.0}, 1.0); });
    view.glFunctions->glLineWidth(1.0f);
}

// The shortest path from source to target, when it can be drawn, as an orange line of width 2
// through pointOf(vertex) at z 0; returns the path drawn.
template <typename PathOf, typename PointOf>
std::vector<int> drawPath(GLFunctions* gl, int source, int target, int tableSize, int count, PathOf pathOf,
                          PointOf pointOf)
{
    // An empty path means it cannot be drawn: no colour or width is set and the empty path is
    // returned.
    const std::vector<int> path = drawablePath(source, target, tableSize, count, pathOf);
    if (path.empty())
        return path;
    setColor(gl, kPathColor);
    gl->glLineWidth(2.0f);
    gl->glBegin(GL_LINE_STRIP);
    for (int i : path) {
        const Point3 p = pointOf(i);
        gl->glVertex3d(p.x, p.y, 0.0);
    }
    gl->glEnd();
    return path;
}

} // namespace

// Through the frame's text queue: painted at the frame's end with the rest of its text, so the
// GL state of the passes after it stays as they set it.
void OGLWidget::drawOverlayText(const OverlayText& text, const ColorRGBA& color)
{
    // Size 12, centred on the point in both directions.
    drawTextAt(12, text.at.x, text.at.y, text.at.z, text.text, {color.r, color.g, color.b}, true,
               Qt::AlignHCenter | Qt::AlignVCenter);
}

void OGLWidget::drawArc(const Point2& centre, double radius, double from, double to, const ColorRGBA& color, int n)
{
    GLFunctions* gl = glFunctions;
    setColor(gl, color);
    // n is passed to arcSegments, which decides how finely the arc is split.
    lineSegments(gl, arcSegments(centre, radius, from, to, n));
}

void OGLWidget::drawCross(double x, double y, double r, const ColorRGBA& color, double angleDegrees)
{
    GLFunctions* gl = glFunctions;
    // glColor3d sets alpha to 1 whatever color.a holds.
    gl->glColor3d(color.r, color.g, color.b);
    lineSegments(gl, crossSegments(x, y, r, angleDegrees));
}

void OGLWidget::drawRuler(const Point2& start, const Point2& end, const ColorRGBA& color)
{
    GLFunctions* gl = glFunctions;
    // Whether the end locations are labelled comes from the main settings.
    const RulerShape shape = rulerShape(start, end, mainSettings().showRulerEndsLocations);
    gl->glColor3d(color.r, color.g, color.b);
    lineSegments(gl, {shape.line});
    for (const OverlayText& text : shape.texts)
        drawOverlayText(text, color);
    gl->glColor3d(color.r, color.g, color.b);
    lineSegments(gl, shape.ticks);
}

void OGLWidget::drawAngleMarker(const Point2& first, const Point2& vertex, const Point2& second,
                                const ColorRGBA& color)
{
    GLFunctions* gl = glFunctions;
    // The shape is sized from the global vertex size, which also sets the radius of the discs.
    const AngleShape shape = angleShape(first, vertex, second, g_vertexSize);
    gl->glColor3d(color.r, color.g, color.b);
    lineSegments(gl, {shape.legs[0], shape.legs[1]});
    drawOverlayText(shape.text, color);
    drawSceneNow(*this, [&] {
        for (const Point3& p : shape.discs)
            drawFilledDisc(p, shape.discRadius, color);
    });
    // The arc is drawn with alpha 0 and 10 segments; how it shows depends on the blending in
    // force.
    ColorRGBA clear = color;
    clear.a = 0.0;
    drawArc(shape.arcCentre, shape.arcRadius, shape.arcFrom, shape.arcTo, clear, 10);
}

// Only in ruler mode. A ruler being dragged is drawn first, then every stored ruler.
void OGLWidget::drawRulers()
{
    if (selectionMode != SELECT_RULER)
        return;
    if (dragState == 1)
        drawRuler(Point2(rulerStart[0], rulerStart[1]), Point2(rulerEnd[0], rulerEnd[1]), kBeingDrawn);
    for (const Ruler& r : rulers)
        drawRuler(Point2(r.x1, r.y1), Point2(r.x2, r.y2), kRulerDrawn);
}

void OGLWidget::drawAngles()
{
    if (selectionMode != SELECT_ANGLE)
        return;
    if (dragState == 1)
        drawAngleMarker(Point2(anglePoints[0][0], anglePoints[0][1]), Point2(anglePoints[1][0], anglePoints[1][1]),
                        Point2(anglePoints[2][0], anglePoints[2][1]), kBeingDrawn);
    for (const AngleMark& a : angles)
        drawAngleMarker(a.first, a.vertex, a.second, kRulerDrawn);
}

// While dragging (state 1) an open grey strip one pixel wide is drawn; in state 0 a closed black
// loop two pixels wide. Any other state draws nothing.
void OGLWidget::drawLasso()
{
    GLFunctions* gl = glFunctions;
    if (dragState == 1) {
        gl->glColor3d(0.5, 0.5, 0.5);
        gl->glLineWidth(1.0f);
        gl->glBegin(GL_LINE_STRIP);
    } else if (dragState == 0) {
        gl->glColor3d(0.0, 0.0, 0.0);
        gl->glLineWidth(2.0f);
        gl->glBegin(GL_LINE_LOOP);
    } else {
        return;
    }
    for (const Point3& p : lassoPoints)
        vertex(gl, p);
    gl->glEnd();
}

// A closed cyan loop two pixels wide, flattened to z 0.
void OGLWidget::drawConvexPolygon()
{
    GLFunctions* gl = glFunctions;
    gl->glColor3d(0.0, 1.0, 1.0);
    gl->glLineWidth(2.0f);
    gl->glBegin(GL_LINE_LOOP);
    for (const Point3& p : convexPolygon)
        gl->glVertex3d(p.x, p.y, 0.0);
    gl->glEnd();
}

void OGLWidget::drawPrincipalBox()
{
    if (!erData)
        return;
    const ERData& d = *erData;
    // The frame of the whole data set is drawn at once, not through sceneGL.
    const PrincipalFrame frame{d.centroid, d.principalAxis1, d.principalAxis2, d.axis1Max,
                               d.axis1Min, d.axis2Max,       d.axis2Min};
    drawColoredSegments(glFunctions, dataPrincipalBox(frame));
}

void OGLWidget::drawEntityPrincipalBox(const Entity* e)
{
    if (!e)
        return;
    const PrincipalFrame frame{e->centroid, e->principalAxis1, e->principalAxis2, e->axis1Max,
                               e->axis1Min, e->axis2Max,       e->axis2Min};
    // The box is computed now and captured by value, so a replay redraws the same segments without
    // computing them again.
    sceneGL([this, box = entityPrincipalBox(frame)] { drawColoredSegments(glFunctions, box); });
}

void OGLWidget::drawRelationshipBoundingBoxes()
{
    if (!erData)
        return;
    std::vector<ColoredSegment> edges;
    // All boxes go into one vector so they are drawn in a single GL_LINES batch.
    for (const Relationship* r : erData->relationshipList) {
        const std::vector<ColoredSegment> box = boundingBoxSegments(r->minX, r->maxX, r->minY, r->maxY);
        edges.insert(edges.end(), box.begin(), box.end());
    }
    drawColoredSegments(glFunctions, edges);
}

void OGLWidget::drawLayoutBoundingBox()
{
    if (!erData)
        return;
    GLFunctions* gl = glFunctions;
    gl->glColor3d(1.0, 0.0, 0.0);
    // The layout box is drawn in red.
    lineSegments(gl, layoutBoxSegments(erData->minX, erData->maxX, erData->minY, erData->maxY));
}

void OGLWidget::drawBoundingCircle()
{
    if (!erData)
        return;
    const Point3 centre(erData->boundingCircleCenter.x, erData->boundingCircleCenter.y, 0.0);
    drawRedCircle(*this, centre, erData->boundingCircleRadius);
}

void OGLWidget::drawDebugPoints(const std::vector<Point3>& points)
{
    // Each point gets a red circle of half the vertex size and a blue upright cross of the same
    // radius.
    const double r = 0.5 * g_vertexSize;
    for (const Point3& p : points) {
        drawRedCircle(*this, Point3(p.x, p.y, 0.0), r);
        drawCross(p.x, p.y, r, {0.0, 0.0, 1.0, 1.0}, 0.0);
    }
}

void OGLWidget::drawGradientDirections()
{
    if (!erData)
        return;
    std::vector<Point3> positions;
    positions.reserve(erData->entityList.size());
    for (const Entity* e : erData->entityList)
        positions.emplace_back(e->x, e->y, 0.0);
    GLFunctions* gl = glFunctions;
    gl->glColor3d(1.0, 0.0, 0.0);
    lineSegments(gl, gradientArrows(positions, viewHost().gradientDirections(), g_gradientArrowScale));
}

void OGLWidget::drawSegments()
{
    // Fewer than four points draws nothing. Point 0 is the centre and its distance to point 1 the
    // radius. Points 2 and 3 form a black line, and points 4 and 5, when present, get green
    // crosses. For example, p0 (0,0) and p1 (3,4) give a radius of 5 and crosses with arms of
    // 0.25.
    if (segments.size() < 4)
        return;
    GLFunctions* gl = glFunctions;
    const Point2& p0 = segments[0];
    const Point2& p1 = segments[1];
    const double radius = std::hypot(p0.x - p1.x, p0.y - p1.y);
    drawRedCircle(*this, Point3(float(p0.x), float(p0.y), 0.0), radius);
    CHECK_GL_ERROR();
    gl->glColor3d(0.0, 0.0, 0.0);
    lineSegments(gl, {{Point3(segments[2], 0.0), Point3(segments[3], 0.0)}});
    CHECK_GL_ERROR();
    for (size_t i = 4; i < std::min<size_t>(segments.size(), 6); ++i) {
        drawCross(segments[i].x, segments[i].y, 0.05 * radius, {0.0, 1.0, 0.0, 1.0}, 0.0);
        CHECK_GL_ERROR();
    }
}

void OGLWidget::drawEntityPath()
{
    if (!erData)
        return;
    const MainWindowSettings& s = mainSettings();
    const ERData& d = *erData;
    // The length out-parameter of entityPath is not used; only the vertex list is drawn.
    drawPath(
        glFunctions, s.pathSourceEntity, s.pathTargetEntity, d.entityPaths.dimension(), int(d.entityList.size()),
        [&](int i, int j) {
            int length = 0;
            return d.entityPath(i, j, length);
        },
        [&](int i) { return Point3(d.entityList[size_t(i)]->x, d.entityList[size_t(i)]->y, 0.0); });
}

void OGLWidget::drawRelationshipPath()
{
    if (!erData)
        return;
    const MainWindowSettings& s = mainSettings();
    const ERData& d = *erData;
    auto centre = [&](int i) { return d.relationshipList[size_t(i)]->getCenter(); };
    // The returned path is reused below, so the discs sit on exactly the relationships the line
    // passes through.
    const std::vector<int> path = drawPath(
        glFunctions, s.pathSourceRelationship, s.pathTargetRelationship, d.relationshipPaths.dimension(),
        int(d.relationshipList.size()),
        [&](int i, int j) {
            int length = 0;
            return d.relationshipPath(i, j, length);
        },
        centre);
    // Each relationship centre on the path gets a disc of 1.5 vertex sizes; an empty path draws no
    // discs.
    drawSceneNow(*this, [&] {
        for (int i : path)
            drawFilledDisc(centre(i), 1.5 * g_vertexSize, kPathColor);
    });
}

void OGLWidget::drawCoordinateAxes()
{
    GLFunctions* gl = glFunctions;
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glShadeModel(GL_FLAT);
    gl->glLineWidth(1.0f);
    // The axes run out of the view volume on every side. Ends far beyond it (1e16) make the
    // clipper lose the whole line.
    const double reach = std::abs(panX) + std::abs(panY) + zoom * (1.0 + viewAspect(viewportWidth, viewportHeight)) +
                         std::max(cameraDistance, 1000.0);
    const float far = static_cast<float>(10.0 * reach);
    // Red runs along x, green along y and blue along z, each starting from the origin.
    gl->glBegin(GL_LINES);
    gl->glColor3f(1.0f, 0.0f, 0.0f);
    gl->glVertex3f(0.0f, 0.0f, 0.0f);
    gl->glVertex3f(far, 0.0f, 0.0f);
    gl->glColor3f(0.0f, 1.0f, 0.0f);
    gl->glVertex3f(0.0f, 0.0f, 0.0f);
    gl->glVertex3f(0.0f, far, 0.0f);
    gl->glColor3f(0.0f, 0.0f, 1.0f);
    gl->glVertex3f(0.0f, 0.0f, 0.0f);
    gl->glVertex3f(0.0f, 0.0f, far);
    gl->glEnd();
}
