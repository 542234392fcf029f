/*
 * Holds a view's camera arithmetic on ViewParameters: an orthographic projection whose box follows
 * zoom and aspect, a model-view matrix of pan, camera distance and the stored rotation, and
 * mappings between world, GL window and top-down pixel coordinates built from those two. The fit
 * functions centre and zoom the camera on a box, and the mouse steps turn pointer motion into pan,
 * zoom or trackball rotation. Zoom changes go through setZoom, which drops unusable values and
 * clamps the rest to kMinZoom..kMaxZoom. Each mouse step compares against lastNormalizedMouse and
 * then updates it, so that field must hold the previous pointer position, in normalizedMouse's
 * coordinates, before a drag's first step.
 */
#include "vis/ViewMath.h"

#include "erdata/ERData.h"
#include "graphics/Trackball.h"

#include <Eigen/Dense>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Mat = Eigen::Matrix4d; // column-major, like ViewMatrix

Mat toEigen(const ViewMatrix& m)
{
    // Eigen::Matrix4d is column-major by default, so mapping the 16 doubles keeps index 4c + r as
    // element (r, c).
    return Eigen::Map<const Mat>(m.data());
}

ViewMatrix fromEigen(const Mat& m)
{
    ViewMatrix out;
    Eigen::Map<Mat>(out.data()) = m;
    return out;
}

int truncateToInt(double v)
{
    // Infinities go to the int limits and NaN to 0; finite values are clamped before the cast,
    // which would be undefined outside int's range.
    if (!std::isfinite(v))
        return v > 0 ? INT_MAX : (v < 0 ? INT_MIN : 0);
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

bool usableZoom(double z)
{
    return std::isfinite(z) && z > 0.0;
}

void setIdentityRotation(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

} // namespace

double viewAspect(int width, int height)
{
    // A zero or negative side counts as 1, so a collapsed widget still gives a finite aspect.
    return static_cast<double>(std::max(width, 1)) / static_cast<double>(std::max(height, 1));
}

OrthoVolume orthoVolume(int visMode, double aspect, double zoom, double cameraDistance)
{
    // zoom is the half-height of the visible box in world units and aspect * zoom its half-width:
    // zoom 2 on an 800 x 400 view shows x in -4..4 and y in -2..2.
    const double b = aspect * zoom;
    // In trackball mode the depth range is fixed at plus or minus 1000, whatever the camera
    // distance.
    const double depth = visMode == VIS_TRACKBALL ? 1000.0 : cameraDistance;
    return OrthoVolume{-b, b, -zoom, zoom, -depth, depth};
}

ViewMatrix identityMatrix()
{
    return fromEigen(Mat::Identity());
}

ViewMatrix multiply(const ViewMatrix& a, const ViewMatrix& b)
{
    return fromEigen(toEigen(a) * toEigen(b));
}

ViewMatrix orthoMatrix(const OrthoVolume& v)
{
    ViewMatrix m{};
    // The same matrix glOrtho builds, stored column-major.
    m[0] = 2.0 / (v.right - v.left);
    m[5] = 2.0 / (v.top - v.bottom);
    m[10] = -2.0 / (v.farPlane - v.nearPlane);
    m[12] = -(v.right + v.left) / (v.right - v.left);
    m[13] = -(v.top + v.bottom) / (v.top - v.bottom);
    m[14] = -(v.farPlane + v.nearPlane) / (v.farPlane - v.nearPlane);
    m[15] = 1.0;
    return m;
}

ViewMatrix projectionMatrix(const ViewParameters& view, int w, int h)
{
    return orthoMatrix(orthoVolume(view.visMode, viewAspect(w, h), view.zoom, view.cameraDistance));
}

ViewMatrix modelViewMatrix(const ViewParameters& view)
{
    ViewMatrix translation = identityMatrix();
    translation[12] = view.panX;
    translation[13] = view.panY;
    translation[14] = -view.cameraDistance;
    ViewMatrix rotation;
    for (int i = 0; i < 16; ++i)
        rotation[static_cast<size_t>(i)] = view.rotation[i];
    // translation * rotation rotates first and then pans, so the pan moves along the screen axes
    // whatever the rotation.
    return multiply(translation, rotation);
}

Point3 projectToWindow(const ViewParameters& view, int w, int h, const Point3& world)
{
    const Mat m = toEigen(projectionMatrix(view, w, h)) * toEigen(modelViewMatrix(view));
    Eigen::Vector4d c = m * Eigen::Vector4d(world.x, world.y, world.z, 1.0);
    // The division by w is skipped when w is 0.
    if (c.w() != 0.0)
        c /= c.w();
    return Point3{(c.x() + 1.0) / 2.0 * w, (c.y() + 1.0) / 2.0 * h, (c.z() + 1.0) / 2.0};
}

bool unprojectWindow(const ViewParameters& view, int w, int h, double wx, double wy, double depth, Point3& out)
{
    const Mat m = toEigen(projectionMatrix(view, w, h)) * toEigen(modelViewMatrix(view));
    Mat inverse;
    bool invertible = false;
    // A determinant threshold of 1e-300 refuses only matrices that are practically singular, so
    // extreme zooms still invert.
    m.computeInverseWithCheck(inverse, invertible, 1e-300);
    if (!invertible || w <= 0 || h <= 0)
        return false;
    // The window point goes back to normalised coordinates, depth 0..1 to -1..1: with w 800, wx
    // 400 becomes x 0.
    Eigen::Vector4d ndc(2.0 * wx / w - 1.0, 2.0 * wy / h - 1.0, 2.0 * depth - 1.0, 1.0);
    Eigen::Vector4d p = inverse * ndc;
    if (p.w() == 0.0 || !p.allFinite())
        return false;
    p /= p.w();
    out = Point3{p.x(), p.y(), p.z()};
    return true;
}

Point3 pixelToWorld(const ViewParameters& view, double x, double y)
{
    // Pixel rows count from the top and window rows from the bottom: on a 600-high view, pixel row
    // 0 is window row 599.
    return windowToWorld(view, x, std::max(view.viewportHeight, 1) - 1.0 - y);
}

Point3 windowToWorld(const ViewParameters& view, double x, double wy)
{
    const int w = std::max(view.viewportWidth, 1);
    const int h = std::max(view.viewportHeight, 1);
    Point3 nearPoint, farPoint;
    if (!unprojectWindow(view, w, h, x, wy, 0.0, nearPoint) || !unprojectWindow(view, w, h, x, wy, 1.0, farPoint))
        return Point3{};
    // The ray from the near plane to the far plane is cut at z = 0, and t = -near.z / dz is the
    // fraction of the ray at which it crosses.
    const double dz = farPoint.z - nearPoint.z;
    // A ray parallel to that plane has no crossing, so its near point is returned instead.
    if (std::abs(dz) < 1e-12 * std::max(1.0, std::abs(nearPoint.z)))
        return nearPoint;
    const double t = -nearPoint.z / dz;
    return Point3{nearPoint.x + t * (farPoint.x - nearPoint.x), nearPoint.y + t * (farPoint.y - nearPoint.y), 0.0};
}

Point2 worldToPixel(const ViewParameters& view, const Point3& world)
{
    const int w = std::max(view.viewportWidth, 1);
    const int h = std::max(view.viewportHeight, 1);
    const Point3 win = projectToWindow(view, w, h, world);
    // Flips window y to a top-down row with the same h - 1 - y as pixelToWorld.
    return Point2{win.x, h - 1.0 - win.y};
}

bool setZoom(ViewParameters& view, double zoom)
{
    if (!usableZoom(zoom))
        return false;
    view.zoom = static_cast<float>(std::clamp(zoom, kMinZoom, kMaxZoom));
    return true;
}

void resetView(ViewParameters& view)
{
    view.panX = 0.0f;
    view.panY = 0.0f;
    setIdentityRotation(view.rotation);
    view.zoom = 1.0f;
}

bool fitViewToBox(ViewParameters& view, double xmin, double ymin, double xmax, double ymax, double margin)
{
    const double aspect = viewAspect(view.viewportWidth, view.viewportHeight);
    const double cx = (xmin + xmax) / 2.0;
    const double cy = (ymin + ymax) / 2.0;
    // The larger of the half-height and the half-width over aspect, margin included, so the whole
    // box fits: a 0..10 x 0..4 box with margin 1 on a 2:1 view needs max(3, 6 / 2) = 3.
    const double zoom = std::max(ymax + margin - cy, (xmax + margin - cx) / aspect);
    // An empty box with no margin gives zoom 0 and is refused, leaving view as it was.
    if (!usableZoom(zoom) || !std::isfinite(cx) || !std::isfinite(cy))
        return false;
    view.panX = static_cast<float>(-cx);
    view.panY = static_cast<float>(-cy);
    setIdentityRotation(view.rotation);
    setZoom(view, zoom);
    return true;
}

bool fitViewToLayoutBox(ViewParameters& view, [[maybe_unused]] double minX, double minY, double maxX, double maxY,
                        double centerX, double centerY, bool align)
{
    const double aspect = viewAspect(view.viewportWidth, view.viewportHeight);
    const double zoom = std::max(maxY - centerY, (maxX - centerX) / aspect);
    if (!usableZoom(zoom) || !std::isfinite(centerX) || !std::isfinite(centerY))
        return false;
    view.panX = static_cast<float>(-centerX);
    view.panY = static_cast<float>(-centerY);
    setIdentityRotation(view.rotation);
    setZoom(view, zoom);
    if (align) {
        // The pan is set after setZoom has clamped the zoom, so maxX lands on the right edge (x =
        // zoom * aspect) and minY on the bottom edge (y = -zoom).
        view.panX = static_cast<float>(view.zoom * aspect - maxX);
        view.panY = static_cast<float>(-view.zoom - minY);
    }
    return true;
}

bool fitViewToData(ViewParameters& view, ERData* data, bool align)
{
    if (!data)
        return false;
    // An empty set keeps the box it last had.
    data->computeBoundingBox(false, true);
    return fitViewToLayoutBox(view, data->minX, data->minY, data->maxX, data->maxY, data->centerX, data->centerY,
                              align);
}

void wheelStep(ViewParameters& view, int angleDelta)
{
    // One wheel notch of 120 gives a factor of exp(-120 / 3600), about 0.967; a positive delta
    // shrinks the visible box.
    setZoom(view, view.zoom * std::exp(-0.1 * angleDelta / 360.0));
}

std::array<float, 2> normalizedMouse(int x, int y, int w, int h)
{
    const float fw = static_cast<float>(std::max(w, 1));
    const float fh = static_cast<float>(std::max(h, 1));
    // Maps the widget onto -1..1 with y upward: the top-left pixel (0, 0) gives (-1, 1) and the
    // centre gives (0, 0).
    return {(2.0f * x - fw) / fw, (2.0f * (fh - y) - fh) / fh};
}

bool panStep(ViewParameters& view, int x, int y)
{
    const auto n = normalizedMouse(x, y, view.viewportWidth, view.viewportHeight);
    if (n[0] == view.lastNormalizedMouse[0] && n[1] == view.lastNormalizedMouse[1])
        return false;
    // Vertically a drag moves the content with the pointer; horizontally it does so only at aspect
    // 1, since the visible width is 2 * zoom * aspect.
    view.panX += (n[0] - view.lastNormalizedMouse[0]) * view.zoom;
    view.panY += (n[1] - view.lastNormalizedMouse[1]) * view.zoom;
    view.lastNormalizedMouse[0] = n[0];
    view.lastNormalizedMouse[1] = n[1];
    return true;
}

bool zoomStep(ViewParameters& view, int x, int y)
{
    const auto n = normalizedMouse(x, y, view.viewportWidth, view.viewportHeight);
    if (n[0] == view.lastNormalizedMouse[0] && n[1] == view.lastNormalizedMouse[1])
        return false;
    // Dragging up over the whole height, 2 normalised units, multiplies zoom by exp(4); horizontal
    // motion leaves zoom alone but still counts as a move.
    setZoom(view, view.zoom * std::exp(2.0 * (n[1] - view.lastNormalizedMouse[1])));
    view.lastNormalizedMouse[0] = n[0];
    view.lastNormalizedMouse[1] = n[1];
    return true;
}

int worldToPixels(const ViewParameters& view, double length)
{
    if (view.viewportHeight <= 0)
        return 0;
    // World units per pixel are the visible height 2 * zoom over the viewport's rows: zoom 3 on
    // 600 rows gives 0.01, so a length of 1 is 100 pixels.
    const double pixelSize = 2.0 * view.zoom / view.viewportHeight;
    return truncateToInt(length / pixelSize);
}

int worldToPoints(const ViewParameters& view, double length, double dpi)
{
    // A dpi of 0 makes the quotient infinite, which truncateToInt turns into INT_MAX or INT_MIN,
    // or into 0 for 0 pixels (NaN).
    return truncateToInt(worldToPixels(view, length) * 72.0 / dpi);
}

int pixelsToPoints(int pixels, double dpi)
{
    return truncateToInt(pixels * 72.0 / dpi);
}

Point3 normalized(const Point3& p)
{
    const double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A zero vector is returned as it is rather than divided by zero.
    if (len == 0.0)
        return p;
    return Point3{p.x / len, p.y / len, p.z / len};
}

void rotateStep(ViewParameters& view, float x1, float y1, float x2, float y2)
{
    float current[4], turn[4], sum[4];
    rotMatrixToQuat(view.rotation, current);
    trackball(turn, x1, y1, x2, y2);
    // The drag's quaternion is combined with the stored rotation's, and the result is written back
    // as the matrix.
    addQuats(turn, current, sum);
    buildRotMatrix(sum, view.rotation);
}

bool trackballStep(ViewParameters& view, int x, int y)
{
    const auto n = normalizedMouse(x, y, view.viewportWidth, view.viewportHeight);
    if (n[0] == view.lastNormalizedMouse[0] && n[1] == view.lastNormalizedMouse[1])
        return false;
    // The rotation runs from the previous normalised position to the new one, the same coordinates
    // trackball takes.
    rotateStep(view, view.lastNormalizedMouse[0], view.lastNormalizedMouse[1], n[0], n[1]);
    view.lastNormalizedMouse[0] = n[0];
    view.lastNormalizedMouse[1] = n[1];
    return true;
}
