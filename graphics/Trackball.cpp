/*
 * Turns mouse drags into rotation quaternions and converts between quaternions and 4 x 4 matrices.
 * trackball lifts both drag points onto projectToSphere's surface and passes the axis and angle
 * between them to axisToQuat. addQuats composes successive drags and rescales every 98th product,
 * counting calls in g_addQuatsCalls, which all callers share. buildRotMatrix or quatToMatrix then
 * gives the GL matrix, and rotMatrixToQuat converts back.
 */
#include "graphics/Trackball.h"

#include <cmath>

namespace {

constexpr float kTrackballSize = 0.8f;
constexpr int kRenormCount = 97;
int g_addQuatsCalls = 0;

void cross(const float a[3], const float b[3], float out[3])
{
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float length(const float v[3])
{
    return std::sqrt(dot(v, v));
}

void fillRotation(const float q[4], float s, float m[16])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1.0f - s * (y * y + z * z);
    m[1] = s * (x * y - w * z);
    m[2] = s * (x * z + w * y);
    m[3] = 0.0f;
    m[4] = s * (x * y + w * z);
    m[5] = 1.0f - s * (x * x + z * z);
    m[6] = s * (y * z - w * x);
    m[7] = 0.0f;
    m[8] = s * (x * z - w * y);
    m[9] = s * (y * z + w * x);
    m[10] = 1.0f - s * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

} // namespace

float projectToSphere(float r, float x, float y)
{
    float d = std::sqrt(x * x + y * y);
    // Inside r / sqrt 2 the point lies on the sphere; beyond that it lies on the hyperbola t^2 /
    // d. Both give r / sqrt 2 at the border, so the depth is continuous: r = 0.8 gives about 0.566
    // at d = 0.566 either way.
    if (d < r * float(M_SQRT1_2))
        return std::sqrt(r * r - d * d);
    float t = r / float(M_SQRT2);
    return t * t / d;
}

void axisToQuat(float axis[3], float angle, float q[4])
{
    float len = length(axis);
    if (len > 0.0f) {
        axis[0] /= len;
        axis[1] /= len;
        axis[2] /= len;
    }
    float s = std::sin(angle / 2.0f);
    q[0] = axis[0] * s;
    q[1] = axis[1] * s;
    q[2] = axis[2] * s;
    q[3] = std::cos(angle / 2.0f);
}

void trackball(float q[4], float x1, float y1, float x2, float y2)
{
    if (x1 == x2 && y1 == y2) {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    float p1[3] = {x1, y1, projectToSphere(kTrackballSize, x1, y1)};
    float p2[3] = {x2, y2, projectToSphere(kTrackballSize, x2, y2)};
    float axis[3];
    // p2 x p1 gives the axis. The chord length over the diameter is the sine of half the angle,
    // clamped so that asin stays defined. For example, a chord of 0.8 with size 0.8 gives t = 0.5
    // and an angle of pi / 3.
    cross(p2, p1, axis);
    float d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    float t = length(d) / (2.0f * kTrackballSize);
    if (t > 1.0f)
        t = 1.0f;
    if (t < -1.0f)
        t = -1.0f;
    axisToQuat(axis, 2.0f * std::asin(t), q);
}

void addQuats(const float q1[4], const float q2[4], float result[4])
{
    float t1[3] = {q1[0] * q2[3], q1[1] * q2[3], q1[2] * q2[3]};
    float t2[3] = {q2[0] * q1[3], q2[1] * q1[3], q2[2] * q1[3]};
    float t3[3];
    cross(q2, q1, t3);
    // Every product is read before result is written, which lets result alias q1 or q2.
    float w = q1[3] * q2[3] - dot(q1, q2);
    result[0] = t1[0] + t2[0] + t3[0];
    result[1] = t1[1] + t2[1] + t3[1];
    result[2] = t1[2] + t2[2] + t3[2];
    result[3] = w;
    if (++g_addQuatsCalls > kRenormCount) {
        g_addQuatsCalls = 0;
        float mag = result[0] * result[0] + result[1] * result[1] + result[2] * result[2] + result[3] * result[3];
        if (mag > 0.0f)
            for (int i = 0; i < 4; ++i)
                result[i] /= mag;
    }
}

void buildRotMatrix(const float q[4], float m[16])
{
    // Scaling by 2 / n makes the matrix correct for any length, and a zero quaternion gives s = 0
    // and the identity.
    float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    fillRotation(q, n > 0.0f ? 2.0f / n : 0.0f, m);
}

void quatToMatrix(float m[16], const float q[4])
{
    fillRotation(q, 2.0f, m);
}

void rotMatrixToQuat(const float m[16], float q[4])
{
    auto at = [m](int i, int j) { return m[4 * i + j]; };
    float trace = at(0, 0) + at(1, 1) + at(2, 2);
    // With a positive trace, w is large enough to divide by. Otherwise the largest diagonal entry
    // picks the component to solve first, which keeps r away from zero. For example, a half turn
    // about x has diagonal (1, -1, -1) and trace -1, so i = 0, r = 2 and q = (1, 0, 0, 0).
    if (trace > 0.0f) {
        float r = std::sqrt(trace + 1.0f);
        q[3] = r / 2.0f;
        q[0] = (at(2, 1) - at(1, 2)) / (2.0f * r);
        q[1] = (at(0, 2) - at(2, 0)) / (2.0f * r);
        q[2] = (at(1, 0) - at(0, 1)) / (2.0f * r);
        return;
    }
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (at(1, 1) > at(0, 0))
        i = 1;
    if (at(2, 2) > at(i, i))
        i = 2;
    int j = next[i];
    int k = next[j];
    float r = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0f);
    q[i] = r / 2.0f;
    q[3] = (at(k, j) - at(j, k)) / (2.0f * r);
    q[j] = (at(i, j) + at(j, i)) / (2.0f * r);
    q[k] = (at(i, k) + at(k, i)) / (2.0f * r);
}
