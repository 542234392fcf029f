#pragma once
// The camera of a view in one place: its parameters and the maths on them (projection,
// fitting, wheel and drag steps, pixel <-> world mappings). Drawing, picking and the mouse
// all take their matrices from here, so what is under the cursor is what gets picked.
// Plain code: no GL.

#include "elements/ValueTypes.h"
#include "vis/ViewTypes.h"

#include <array>

class ERData;

// 4x4 matrix in GL's column-major order: element (row r, column c) at index 4c + r.
using ViewMatrix = std::array<double, 16>;

struct ViewParameters
{
    // Eye distance (the model is moved by -cameraDistance along z) and half depth of the
    // orthographic volume.
    double cameraDistance = 100.0;
    // Widget size in pixels.
    int viewportWidth = 0;
    int viewportHeight = 0;
    // Cursor in [-1, 1], y up, where the last drag step (or press) left it.
    float lastNormalizedMouse[2] = {0.0f, 0.0f};
    // View translation in world units.
    float panX = 0.0f;
    float panY = 0.0f;
    // Rotation applied after the translation, column-major.
    float rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Half height of the view in world units; the half width is zoom x aspect.
    float zoom = 1.0f;
    int visMode = VIS_2D;
};

// Zoom is kept inside these bounds, so the view matrix stays finite and invertible.
constexpr double kMinZoom = 1e-12;
constexpr double kMaxZoom = 1e12;

// Width over height of a viewport; a side of 0 pixels counts as 1.
double viewAspect(int width, int height);

// The orthographic volume of a mode: x in [left, right], y in [bottom, top], GL near and far.
struct OrthoVolume
{
    double left, right, bottom, top, nearPlane, farPlane;
};
OrthoVolume orthoVolume(int visMode, double aspect, double zoom, double cameraDistance);

ViewMatrix identityMatrix();
// a x b, as glMultMatrix of b onto a.
ViewMatrix multiply(const ViewMatrix& a, const ViewMatrix& b);
// The matrix glOrtho builds for the volume.
ViewMatrix orthoMatrix(const OrthoVolume& v);
// Projection for a frame of w x h pixels (the mode, the aspect of the frame and the zoom).
ViewMatrix projectionMatrix(const ViewParameters& view, int w, int h);
// Translation by (panX, panY, -cameraDistance), then the rotation.
ViewMatrix modelViewMatrix(const ViewParameters& view);

// GL window coordinates (origin bottom left, depth 0 near .. 1 far) of a world point, for a
// frame of w x h pixels.
Point3 projectToWindow(const ViewParameters& view, int w, int h, const Point3& world);
// The world point at window coordinates; false (out untouched) when the matrix is singular.
bool unprojectWindow(const ViewParameters& view, int w, int h, double wx, double wy, double depth,
                     Point3& out);
// The world point on the plane z = 0 at GL window coordinates (origin bottom left) of the
// viewport; with the plane seen edge-on, the point on the near plane.
Point3 windowToWorld(const ViewParameters& view, double x, double windowY);
// The world point on the plane z = 0 of a widget pixel (origin top left, y down): the lower
// left corner of the pixel, window coordinates (x, height - 1 - y).
Point3 pixelToWorld(const ViewParameters& view, double x, double y);
// The widget pixel of a world point in the viewport, the inverse of pixelToWorld.
Point2 worldToPixel(const ViewParameters& view, const Point3& world);

// Sets the zoom when it is a finite positive number, clamped to [kMinZoom, kMaxZoom];
// otherwise keeps the zoom and returns false.
bool setZoom(ViewParameters& view, double zoom);

// Pan (0, 0), identity rotation, zoom 1.
void resetView(ViewParameters& view);
// Centres the view on the box widened by margin on every side and zooms so that it fits;
// rotation back to identity. A box that gives no usable zoom keeps the view (false).
bool fitViewToBox(ViewParameters& view, double xmin, double ymin, double xmax, double ymax, double margin);
// Fits the view to a data set's layout box and its centre; with align the box lies against
// the right and bottom borders. A box that gives no usable zoom keeps the view (false).
bool fitViewToLayoutBox(ViewParameters& view, double minX, double minY, double maxX, double maxY, double centerX,
                        double centerY, bool align);

// Recomputes the data's layout box (entities and monogon arcs, widened by g_vertexSize) and
// fits the view to it; an empty set keeps the box it last had. No data, or a box that gives no
// usable zoom, keeps the view (false).
bool fitViewToData(ViewParameters& view, ERData* data, bool align);

// One wheel turn of angleDelta (120 a notch): forward zooms in by e^(-delta/3600).
void wheelStep(ViewParameters& view, int angleDelta);

// The cursor at widget pixel (x, y) in [-1, 1], y up.
std::array<float, 2> normalizedMouse(int x, int y, int w, int h);
// Drag steps from lastNormalizedMouse to the cursor; each does nothing (false) when the
// cursor has not moved and ends with lastNormalizedMouse at the cursor.
bool panStep(ViewParameters& view, int x, int y);
bool zoomStep(ViewParameters& view, int x, int y);
// Turns the rotation by the virtual trackball from lastNormalizedMouse to the cursor.
bool trackballStep(ViewParameters& view, int x, int y);
// Turns the rotation by the trackball drag from (x1, y1) to (x2, y2), in [-1, 1] y up.
void rotateStep(ViewParameters& view, float x1, float y1, float x2, float y2);

// Lengths on screen: world length over the pixel size (2 zoom / viewport height), and
// pixels in points at a resolution; truncated to int.
int worldToPixels(const ViewParameters& view, double length);
int worldToPoints(const ViewParameters& view, double length, double dpi);
int pixelsToPoints(int pixels, double dpi);

// p over its length; p itself when the length is 0.
Point3 normalized(const Point3& p);
