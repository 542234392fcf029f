/*
 * Implements the single-precision geometry declared alongside: vector arithmetic, column-major
 * matrix inverses and in-place left-multiplied transforms, line and plane intersections, and the
 * Pipe tube sweep. Pipe ties these together. Matrix4::lookAt and translate place the cross-section
 * at the first path point. Each later contour comes from projecting the previous contour along its
 * segment onto a cutting plane through the next path point, using Plane::intersection(Line).
 * Because each contour is built from the one before it, contours and their normals must be filled
 * in path order.
 */
#include "elements/VectorMath.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <utility>

namespace {

// The coordinates returned for a line or plane intersection that does not exist.
const float quietNaN = std::numeric_limits<float>::quiet_NaN();

// Compares exactly, so a cross product of nearly parallel directions that is tiny but not zero
// still counts as crossing.
bool isZero(const Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// 2x2 block arithmetic for the blockwise inverse.
Matrix2 mul(const Matrix2& a, const Matrix2& b)
{
    // Product of two column-major 2x2 matrices; index c*2 + r, so a[0]*b[0] + a[2]*b[1] is row 0,
    // column 0.
    return Matrix2(a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3],
                   a[1] * b[2] + a[3] * b[3]);
}

Matrix2 sub(const Matrix2& a, const Matrix2& b)
{
    return Matrix2(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
}

Matrix2 add(const Matrix2& a, const Matrix2& b)
{
    return Matrix2(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
}

Matrix2 neg(const Matrix2& a)
{
    return Matrix2(-a[0], -a[1], -a[2], -a[3]);
}

// The affine map of a 4x4 matrix (bottom row ignored).
Vector3 transformAffine(const Matrix4& m, const Vector3& q)
{
    // Takes w as 1, so the translation column m[12..14] is added; m[3], m[7], m[11] and m[15] are
    // never read.
    return Vector3(m[0] * q.x + m[4] * q.y + m[8] * q.z + m[12], m[1] * q.x + m[5] * q.y + m[9] * q.z + m[13],
                   m[2] * q.x + m[6] * q.y + m[10] * q.z + m[14]);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Vector3

float Vector3::dot(const Vector3& v) const
{
    return x * v.x + y * v.y + z * v.z;
}

Vector3 Vector3::cross(const Vector3& v) const
{
    return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

float Vector3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

Vector3& Vector3::normalize()
{
    const float inv = 1.0f / length();
    x *= inv;
    y *= inv;
    z *= inv;
    return *this;
}

std::ostream& operator<<(std::ostream& os, const Vector3& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// ---------------------------------------------------------------------------------------------
// Matrix2

Matrix2::Matrix2(float m0, float m1, float m2, float m3) : m{m0, m1, m2, m3} {}

Matrix2& Matrix2::identity()
{
    // The diagonal of a column-major 2x2 is m[0] and m[3].
    m[0] = m[3] = 1.0f;
    m[1] = m[2] = 0.0f;
    return *this;
}

float Matrix2::determinant() const
{
    return m[0] * m[3] - m[1] * m[2];
}

Matrix2& Matrix2::invert()
{
    const float det = determinant();
    // A near-singular matrix, e.g. det = 1e-6, becomes the identity, and the caller gets no
    // signal.
    if (std::fabs(det) <= EPSILON)
        return identity();
    const float inv = 1.0f / det;
    // m[0] is saved because it is overwritten before m[3] needs it; the adjugate swaps the
    // diagonal and negates the off-diagonal.
    const float m0 = m[0];
    m[0] = inv * m[3];
    m[1] = -inv * m[1];
    m[2] = -inv * m[2];
    m[3] = inv * m0;
    return *this;
}

Matrix2& Matrix2::transpose()
{
    std::swap(m[1], m[2]);
    return *this;
}

float Matrix2::angle() const
{
    // m[0] and m[1] form the first column, so for a rotation (cos, sin) this gives the angle; m0 =
    // 0, m1 = 1 gives 90.
    return std::atan2(m[1], m[0]) * RAD2DEG;
}

// ---------------------------------------------------------------------------------------------
// Matrix3

Matrix3::Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
{
}

Matrix3& Matrix3::identity()
{
    // i % 4 == 0 picks 0, 4 and 8, the diagonal of a 3x3.
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

float Matrix3::determinant() const
{
    // Expands along m[0..2], which is the first column; the determinant of the transpose is the
    // same.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3& Matrix3::invert()
{
    const float det = determinant();
    if (std::fabs(det) <= EPSILON)
        return identity();
    // Rows (a b c / d e f / g h i) of the stored column-major values.
    const float a = m[0], b = m[3], c = m[6];
    const float d = m[1], e = m[4], f = m[7];
    const float g = m[2], h = m[5], i = m[8];
    const float inv = 1.0f / det;
    // Each entry is a cofactor over det, written in transposed position so the result is the
    // adjugate; e.g. m[1] (row 1, column 0) gets the cofactor of row 0, column 1.
    m[0] = inv * (e * i - f * h);
    m[1] = inv * (f * g - d * i);
    m[2] = inv * (d * h - e * g);
    m[3] = inv * (c * h - b * i);
    m[4] = inv * (a * i - c * g);
    m[5] = inv * (b * g - a * h);
    m[6] = inv * (b * f - c * e);
    m[7] = inv * (c * d - a * f);
    m[8] = inv * (a * e - b * d);
    return *this;
}

Matrix3& Matrix3::transpose()
{
    // Swaps the three off-diagonal pairs (r, c) and (c, r).
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
    return *this;
}

namespace {

// Angles of a rotation given its elements by row and column.
Vector3 eulerFromElements(float r00, float r01, float r02, float r10, float r11, float r12, float r22)
{
    // asin only yields -90..90. A negative r22 mirrors the angle past ±90, so 30 becomes 150 and
    // -30 becomes -150.
    float ry = std::asin(r02) * RAD2DEG;
    if (r22 < 0.0f)
        ry = (ry >= 0.0f) ? 180.0f - ry : -180.0f - ry;
    float rx, rz;
    // With r00 within EPSILON of zero, rz is pinned to 0 and rx is taken from r10 and r11 instead.
    if (r00 > -EPSILON && r00 < EPSILON) {
        rz = 0.0f;
        rx = std::atan2(r10, r11) * RAD2DEG;
    } else {
        rz = std::atan2(-r01, r00) * RAD2DEG;
        rx = std::atan2(-r12, r22) * RAD2DEG;
    }
    return Vector3(rx, ry, rz);
}

} // namespace

Vector3 Matrix3::eulerAngles() const
{
    // Converts column-major storage to row/column order: m[3] is row 0, column 1, m[6] is row 0,
    // column 2, and m[1] is row 1, column 0.
    return eulerFromElements(m[0], m[3], m[6], m[1], m[4], m[7], m[8]);
}

// ---------------------------------------------------------------------------------------------
// Matrix4

Matrix4::Matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                 float m10, float m11, float m12, float m13, float m14, float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
{
}

Matrix4::Matrix4(const float values[16])
{
    // The 16 values are taken as already column-major.
    for (int i = 0; i < 16; ++i)
        m[i] = values[i];
}

Matrix4& Matrix4::identity()
{
    // i % 5 == 0 picks 0, 5, 10 and 15, the 4x4 diagonal.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

float Matrix4::cofactor(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                        float m8) const
{
    // Ignores the matrix itself; it is the 3x3 determinant of its arguments, row by row.
    return m0 * (m4 * m8 - m5 * m7) - m1 * (m3 * m8 - m5 * m6) + m2 * (m3 * m7 - m4 * m6);
}

namespace {

// Determinant of the 3x3 minor of a column-major 4x4 matrix without the given row and column.
float minor4(const Matrix4& mat, int row, int col)
{
    // Collects the nine remaining elements row by row, reading mat[c*4 + r], so that cofactor
    // receives them in row order. Removing row 0 and column 0 leaves rows 1..3 and columns 1..3.
    float v[9];
    int k = 0;
    for (int r = 0; r < 4; ++r) {
        if (r == row)
            continue;
        for (int c = 0; c < 4; ++c) {
            if (c == col)
                continue;
            v[k++] = mat[c * 4 + r];
        }
    }
    return mat.cofactor(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

} // namespace

float Matrix4::determinant() const
{
    // Laplace expansion down column 0, whose rows 0..3 are m[0..3], with alternating signs.
    return m[0] * minor4(*this, 0, 0) - m[1] * minor4(*this, 1, 0) + m[2] * minor4(*this, 2, 0) -
           m[3] * minor4(*this, 3, 0);
}

Matrix4& Matrix4::invert()
{
    // The bottom row is m[3], m[7], m[11], m[15]. It must match (0, 0, 0, 1) exactly, so a rounded
    // bottom row goes the general way.
    if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f)
        return invertAffine();
    return invertGeneral();
}

Matrix4& Matrix4::invertAffine()
{
    // For [R t; 0 1] the inverse is [R⁻¹, -R⁻¹ t]. The bottom row is left as it is.
    Matrix3 r = rotationPart();
    r.invert();
    // The old translation must be kept, because m[12] is overwritten before m[13] and m[14] are
    // computed from it.
    const float tx = m[12], ty = m[13], tz = m[14];
    m[0] = r[0];
    m[1] = r[1];
    m[2] = r[2];
    m[4] = r[3];
    m[5] = r[4];
    m[6] = r[5];
    m[8] = r[6];
    m[9] = r[7];
    m[10] = r[8];
    m[12] = -(r[0] * tx + r[3] * ty + r[6] * tz);
    m[13] = -(r[1] * tx + r[4] * ty + r[7] * tz);
    m[14] = -(r[2] * tx + r[5] * ty + r[8] * tz);
    return *this;
}

Matrix4& Matrix4::invertRigid()
{
    // For a rotation the inverse is its transpose. After the swaps, m holds Rᵀ, and the
    // translation becomes -Rᵀ t.
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
    const float tx = m[12], ty = m[13], tz = m[14];
    m[12] = -(m[0] * tx + m[4] * ty + m[8] * tz);
    m[13] = -(m[1] * tx + m[5] * ty + m[9] * tz);
    m[14] = -(m[2] * tx + m[6] * ty + m[10] * tz);
    return *this;
}

Matrix4& Matrix4::invertGeneral()
{
    float cof[16]; // cof[c * 4 + r]: signed minor of row r, column c
    // Builds all sixteen signed minors; each minor4 call works on the untouched original matrix.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const float minor = minor4(*this, r, c);
            cof[c * 4 + r] = ((r + c) % 2 == 0) ? minor : -minor;
        }
    // Expansion down column 0 reuses the cofactors of rows 0..3 in column 0, cof[0..3].
    const float det = m[0] * cof[0] + m[1] * cof[1] + m[2] * cof[2] + m[3] * cof[3];
    if (std::fabs(det) <= EPSILON)
        return identity();
    const float inv = 1.0f / det;
    // The inverse is the transposed cofactor matrix over the determinant.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[c * 4 + r] = inv * cof[r * 4 + c];
    return *this;
}

Matrix4& Matrix4::invertBlockwise()
{
    // A is rows 0-1 of columns 0-1, B is rows 0-1 of columns 2-3, C is rows 2-3 of columns 0-1,
    // and D is the rest. The inverse is formed from the Schur complement S = D - C A⁻¹ B.
    Matrix2 a(m[0], m[1], m[4], m[5]);
    const Matrix2 b(m[8], m[9], m[12], m[13]);
    const Matrix2 c(m[2], m[3], m[6], m[7]);
    const Matrix2 d(m[10], m[11], m[14], m[15]);

    a.invert();
    const Matrix2 aInvB = mul(a, b);
    Matrix2 s = sub(d, mul(c, aInvB));
    // Only S is tested; a singular S turns the whole matrix into the identity.
    if (std::fabs(s.determinant()) <= EPSILON)
        return identity();
    s.invert();
    const Matrix2 cAInv = mul(c, a);
    const Matrix2 newB = neg(mul(aInvB, s));
    const Matrix2 newC = neg(mul(s, cAInv));
    // Top-left of the inverse is A⁻¹ + A⁻¹ B S⁻¹ C A⁻¹. Here a already holds A⁻¹ and s holds S⁻¹.
    const Matrix2 newA = add(a, mul(mul(aInvB, s), cAInv));

    // Each 2x2 block is column-major too, so its indices 0..3 map back to the block's two rows in
    // two columns.
    m[0] = newA[0];
    m[1] = newA[1];
    m[4] = newA[2];
    m[5] = newA[3];
    m[8] = newB[0];
    m[9] = newB[1];
    m[12] = newB[2];
    m[13] = newB[3];
    m[2] = newC[0];
    m[3] = newC[1];
    m[6] = newC[2];
    m[7] = newC[3];
    m[10] = s[0];
    m[11] = s[1];
    m[14] = s[2];
    m[15] = s[3];
    return *this;
}

Matrix4& Matrix4::transpose()
{
    // Swaps the six off-diagonal pairs (r, c) and (c, r).
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[3], m[12]);
    std::swap(m[6], m[9]);
    std::swap(m[7], m[13]);
    std::swap(m[11], m[14]);
    return *this;
}

Vector3 Matrix4::eulerAngles() const
{
    // Same row/column mapping as Matrix3 but with stride 4: m[4] is row 0, column 1, and m[8] is
    // row 0, column 2.
    return eulerFromElements(m[0], m[4], m[8], m[1], m[5], m[9], m[10]);
}

Matrix3 Matrix4::rotationPart() const
{
    // Copies the upper-left 3x3 column by column; the translation is dropped.
    return Matrix3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
}

namespace {

// The first three columns' x, y and z: the axes a look-at turns the matrix to.
void setAxes(float* m, const Vector3& left, const Vector3& up, const Vector3& forward)
{
    // Only the 3x3 axes change; translation and bottom row stay.
    m[0] = left.x;
    m[1] = left.y;
    m[2] = left.z;
    m[4] = up.x;
    m[5] = up.y;
    m[6] = up.z;
    m[8] = forward.x;
    m[9] = forward.y;
    m[10] = forward.z;
}

} // namespace

Matrix4& Matrix4::lookAt(const Vector3& target)
{
    // A target equal to this position gives a zero forward vector, which normalize turns
    // non-finite.
    const Vector3 position(m[12], m[13], m[14]);
    Vector3 forward = target - position;
    forward.normalize();

    Vector3 up(0.0f, 1.0f, 0.0f);
    // A forward within EPSILON of the y axis would make up x forward nearly zero. Forward (0,1,0)
    // switches up to (0,0,-1), giving left (1,0,0).
    if (std::fabs(forward.x) < EPSILON && std::fabs(forward.z) < EPSILON)
        up = forward.y > 0.0f ? Vector3(0.0f, 0.0f, -1.0f) : Vector3(0.0f, 0.0f, 1.0f);

    // For forward (0,0,1): left = (0,1,0) x (0,0,1) = (1,0,0), and newUp = forward x left =
    // (0,1,0). Two orthogonal unit vectors give a unit cross product, so newUp is not normalized.
    Vector3 left = up.cross(forward);
    left.normalize();
    const Vector3 newUp = forward.cross(left);

    setAxes(m, left, newUp, forward);
    return *this;
}

Matrix4& Matrix4::lookAt(float tx, float ty, float tz)
{
    return lookAt(Vector3(tx, ty, tz));
}

Matrix4& Matrix4::lookAt(const Vector3& target, const Vector3& up)
{
    const Vector3 position(m[12], m[13], m[14]);
    Vector3 forward = target - position;
    forward.normalize();

    // The given up must not be parallel to forward, or left is zero and turns non-finite when
    // normalized.
    Vector3 left = up.cross(forward);
    left.normalize();
    Vector3 newUp = forward.cross(left);
    newUp.normalize();

    setAxes(m, left, newUp, forward);
    return *this;
}

Matrix4& Matrix4::lookAt(float tx, float ty, float tz, float ux, float uy, float uz)
{
    return lookAt(Vector3(tx, ty, tz), Vector3(ux, uy, uz));
}

Matrix4& Matrix4::rotate(float angle, const Vector3& axis)
{
    return rotate(angle, axis.x, axis.y, axis.z);
}

Matrix4& Matrix4::rotate(float angle, float x, float y, float z)
{
    // Rodrigues rotation matrix for a unit axis; the angle is in degrees.
    const float c = std::cos(angle * DEG2RAD);
    const float s = std::sin(angle * DEG2RAD);
    const float k = 1.0f - c;
    const float r00 = x * x * k + c, r01 = x * y * k - z * s, r02 = x * z * k + y * s;
    const float r10 = x * y * k + z * s, r11 = y * y * k + c, r12 = y * z * k - x * s;
    const float r20 = x * z * k - y * s, r21 = y * z * k + x * s, r22 = z * z * k + c;
    // Column 3 is rotated too, so the translation turns with the matrix; this is left
    // multiplication.
    for (int col = 0; col < 4; ++col) {
        float* v = m + col * 4;
        const float vx = v[0], vy = v[1], vz = v[2];
        v[0] = r00 * vx + r01 * vy + r02 * vz;
        v[1] = r10 * vx + r11 * vy + r12 * vz;
        v[2] = r20 * vx + r21 * vy + r22 * vz;
    }
    return *this;
}

namespace {

// Turns coordinates a and b of every column by the angle (degrees): a' = c a - s b,
// b' = s a + c b.
void turnPlane(float* m, float angle, int a, int b)
{
    // Per column: a' = c·a - s·b and b' = s·a + c·b.
    const float c = std::cos(angle * DEG2RAD);
    const float s = std::sin(angle * DEG2RAD);
    for (int col = 0; col < 4; ++col) {
        float* v = m + col * 4;
        const float va = v[a], vb = v[b];
        v[a] = c * va - s * vb;
        v[b] = s * va + c * vb;
    }
}

} // namespace

Matrix4& Matrix4::rotateX(float angle)
{
    // x is fixed; y and z turn.
    turnPlane(m, angle, 1, 2);
    return *this;
}

Matrix4& Matrix4::rotateY(float angle)
{
    // Coordinate order (z, x) gives the right-handed turn about y. rotateZ(90) likewise takes a
    // column (1,0,0) to (0,1,0).
    turnPlane(m, angle, 2, 0);
    return *this;
}

Matrix4& Matrix4::rotateZ(float angle)
{
    turnPlane(m, angle, 0, 1);
    return *this;
}

Matrix4& Matrix4::scale(float s)
{
    return scale(s, s, s);
}

Matrix4& Matrix4::scale(float sx, float sy, float sz)
{
    for (int col = 0; col < 4; ++col) {
        // Scaling rows 0..2 of every column is left multiplication by diag(sx, sy, sz, 1).
        m[col * 4] *= sx;
        m[col * 4 + 1] *= sy;
        m[col * 4 + 2] *= sz;
    }
    return *this;
}

Matrix4& Matrix4::translate(const Vector3& t)
{
    return translate(t.x, t.y, t.z);
}

Matrix4& Matrix4::translate(float x, float y, float z)
{
    for (int col = 0; col < 4; ++col) {
        // Adds the offset scaled by each column's w. Affine axis columns have w = 0 and stay the
        // same; the translation column, w = 1, gains (x, y, z).
        const float w = m[col * 4 + 3];
        m[col * 4] += x * w;
        m[col * 4 + 1] += y * w;
        m[col * 4 + 2] += z * w;
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Line

void Line::set(const Vector3& dir, const Vector3& pt)
{
    direction = dir;
    point = pt;
}

void Line::set(const Vector2& dir, const Vector2& pt)
{
    // The 2D line is placed in the plane z = 0.
    direction = Vector3(dir.x, dir.y, 0.0f);
    point = Vector3(pt.x, pt.y, 0.0f);
}

void Line::set(float slope, float intercept)
{
    // Slope 2, intercept 3 gives the points (t, 3 + 2t).
    direction = Vector3(1.0f, slope, 0.0f);
    point = Vector3(0.0f, intercept, 0.0f);
}

Vector3 Line::intersection(const Line& other) const
{
    const Vector3& v = direction;
    const Vector3& u = other.direction;
    // w is zero only for exactly parallel directions, and then NaN is returned.
    const Vector3 w = v.cross(u);
    if (isZero(w))
        return Vector3(quietNaN, quietNaN, quietNaN);
    const float t = (other.point - point).cross(u).dot(w) / w.dot(w);
    return point + v * t;
}

bool Line::intersects(const Line& other) const
{
    return !isZero(direction.cross(other.direction));
}

void Line::print() const
{
    std::cout << "Line\n"
              << "====\n"
              << "Direction: " << direction << "\n"
              << "    Point: " << point << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Plane

void Plane::set(float a_, float b_, float c_, float d_)
{
    a = a_;
    b = b_;
    c = c_;
    d = d_;
    // A zero normal makes normalLength 0, and distance and distanceTo then divide by it.
    normalLength = std::sqrt(a * a + b * b + c * c);
    distance = -d / normalLength;
}

// d = -n·p puts the point on the plane; n = (0,0,2) and p = (0,0,3) give d = -6 and distance 3.
void Plane::set(const Vector3& normal, const Vector3& point)
{
    set(normal.x, normal.y, normal.z, -normal.dot(point));
}

float Plane::distanceTo(const Vector3& p) const
{
    // Dividing by normalLength gives true distances for planes that were never normalized.
    return (a * p.x + b * p.y + c * p.z + d) / normalLength;
}

Plane& Plane::normalize()
{
    // After this, (a, b, c) is unit, and the distance from the origin is simply -d.
    const float inv = 1.0f / normalLength;
    a *= inv;
    b *= inv;
    c *= inv;
    d *= inv;
    normalLength = 1.0f;
    distance = -d;
    return *this;
}

Vector3 Plane::intersection(const Line& line) const
{
    // The raw normal is fine here: scaling n and d together cancels in t.
    const Vector3 n = getNormal();
    const Vector3& dir = line.getDirection();
    const Vector3& p = line.getPoint();
    const float h = n.dot(dir);
    if (h == 0.0f)
        return Vector3(quietNaN, quietNaN, quietNaN);
    // Plane z = 3, i.e. (0,0,1,-3), with a line from the origin along (0,0,2): h = 2, t = 3/2 =
    // 1.5, point (0,0,3).
    const float t = -(n.dot(p) + d) / h;
    return p + dir * t;
}

Line Plane::intersection(const Plane& other) const
{
    const Vector3 n1 = getNormal();
    const Vector3 n2 = other.getNormal();
    const Vector3 u = n1.cross(n2);
    if (isZero(u)) {
        const Vector3 nan(quietNaN, quietNaN, quietNaN);
        return Line(nan, nan);
    }
    const float dot = u.dot(u);
    // p = (n1·d2 - n2·d1) x u / |u|². For z = 0 and x - 1 = 0, u = (0,1,0) and p = (0,0,-1) x
    // (0,1,0) = (1,0,0).
    const Vector3 p = (n1 * other.d - n2 * d).cross(u) * (1.0f / dot);
    return Line(u, p);
}

bool Plane::intersects(const Line& line) const
{
    return getNormal().dot(line.getDirection()) != 0.0f;
}

bool Plane::intersects(const Plane& other) const
{
    return !isZero(getNormal().cross(other.getNormal()));
}

void Plane::print() const
{
    std::cout << "Plane(" << a << ", " << b << ", " << c << ", " << d << ")" << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Pipe

Pipe::Pipe(const std::vector<Vector3>& pathPoints, const std::vector<Vector3>& section)
    : path(pathPoints), crossSection(section)
{
    // Contours and normals are derived at once, so they always match the path.
    rebuildContours();
}

void Pipe::set(const std::vector<Vector3>& pathPoints, const std::vector<Vector3>& section)
{
    path = pathPoints;
    crossSection = section;
    rebuildContours();
}

void Pipe::setPath(const std::vector<Vector3>& pathPoints)
{
    path = pathPoints;
    rebuildContours();
}

void Pipe::setCrossSection(const std::vector<Vector3>& section)
{
    crossSection = section;
    rebuildContours();
}

void Pipe::appendPathPoint(const Vector3& point)
{
    path.push_back(point);
    const int n = static_cast<int>(path.size());
    // The first point is only translated: no later segment exists yet to orient the cross-section.
    if (n == 1) {
        placeFirstCrossSection();
        contours.push_back(crossSection);
        normals.push_back(radialNormals(0));
    } else if (n == 2) {
        contours.push_back(sweepContour(0, 1));
        normals.push_back(radialNormals(1));
    } else {
        // Empty slots make index n - 1 valid. Contour n - 2 is redone first because contour n - 1
        // is swept from it; earlier contours stay.
        contours.emplace_back();
        normals.emplace_back();
        // The cutting plane at the previous last point depends on the new segment.
        contours[n - 2] = sweepContour(n - 3, n - 2);
        normals[n - 2] = radialNormals(n - 2);
        contours[n - 1] = sweepContour(n - 2, n - 1);
        normals[n - 1] = radialNormals(n - 1);
    }
}

void Pipe::rebuildContours()
{
    // An empty path leaves no contours and leaves the cross-section as it is.
    contours.clear();
    normals.clear();
    if (path.empty())
        return;
    // Rewrites crossSection in place, so the stored points are the placed ones from here on.
    placeFirstCrossSection();
    contours.push_back(crossSection);
    normals.push_back(radialNormals(0));
    const int count = static_cast<int>(path.size());
    for (int i = 1; i < count; ++i) {
        contours.push_back(sweepContour(i - 1, i));
        normals.push_back(radialNormals(i));
    }
}

void Pipe::placeFirstCrossSection()
{
    // Starts as the identity at the origin; with one path point, only the translation below
    // applies.
    Matrix4 matrix;
    // The matrix's position is still the origin, so the target is the first segment's direction.
    if (path.size() >= 2)
        matrix.lookAt(path[1] - path[0]);
    // Translation is left-multiplied after lookAt, so each point is rotated first and then moved
    // to path[0].
    matrix.translate(path[0]);
    for (Vector3& q : crossSection)
        q = transformAffine(matrix, q);
}

std::vector<Vector3> Pipe::sweepContour(int fromIndex, int toIndex) const
{
    // At the last point there is no next segment, so d2 = d1 and the cut is perpendicular to the
    // final segment. For path (0,0,0), (1,0,0), (1,1,0), the cut at the corner has normal (1,1,0):
    // a 45 degree mitre.
    const Vector3 d1 = path[toIndex] - path[fromIndex];
    const bool last = toIndex == static_cast<int>(path.size()) - 1;
    const Vector3 d2 = last ? d1 : path[toIndex + 1] - path[toIndex];
    // The raw segment vectors are added: the plane bisects the corner only for equal lengths.
    const Plane cut(d1 + d2, path[toIndex]);

    // contours[fromIndex] must already exist. Each point travels along d1 to the cut; a line
    // parallel to the cut yields NaN points.
    const std::vector<Vector3>& from = contours[fromIndex];
    std::vector<Vector3> result;
    result.reserve(from.size());
    for (const Vector3& q : from)
        result.push_back(cut.intersection(Line(d1, q)));
    return result;
}

std::vector<Vector3> Pipe::radialNormals(int pathIndex) const
{
    const std::vector<Vector3>& contour = contours[pathIndex];
    std::vector<Vector3> result;
    result.reserve(contour.size());
    for (const Vector3& q : contour) {
        // Each normal points from the path point to the contour point, scaled to unit length; a
        // contour point lying on the path point gives a non-finite normal.
        Vector3 n = q - path[pathIndex];
        result.push_back(n * (1.0f / n.length()));
    }
    return result;
}
