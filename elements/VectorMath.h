#pragma once
// Single-precision vectors, matrices, lines, planes and the swept tube used for monogon
// outlines. Matrices are column-major (element c*n + r is row r, column c), angles of matrix
// operations are in degrees, and operations work in place and return the object so that
// calls chain. Nothing here reports errors: a singular matrix becomes the identity and a
// parallel intersection yields quiet NaN coordinates.

#include <iosfwd>
#include <vector>

constexpr float DEG2RAD = 0.0174532942f; // 3.141593f / 180
constexpr float RAD2DEG = 57.2957725f;   // 180 / 3.141593f
// Singularity threshold of the inverses and near-zero threshold of orientation and angles.
constexpr float EPSILON = 0.00001f;

struct Vector2
{
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x, float y) : x(x), y(y) {}
};

struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x, float y, float z) : x(x), y(y), z(z) {}

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    float dot(const Vector3& v) const;
    Vector3 cross(const Vector3& v) const;
    float length() const;
    // Multiplies by the reciprocal of the length; a zero vector becomes non-finite.
    Vector3& normalize();
};

std::ostream& operator<<(std::ostream& os, const Vector3& v);

class Matrix2
{
public:
    Matrix2() { identity(); }
    Matrix2(float m0, float m1, float m2, float m3);

    float operator[](int i) const { return m[i]; }
    float& operator[](int i) { return m[i]; }
    const float* get() const { return m; }

    Matrix2& identity();
    float determinant() const;
    Matrix2& invert();
    Matrix2& transpose();
    // atan2(m1, m0) in degrees.
    float angle() const;

private:
    float m[4];
};

class Matrix3
{
public:
    Matrix3() { identity(); }
    Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8);

    float operator[](int i) const { return m[i]; }
    float& operator[](int i) { return m[i]; }
    const float* get() const { return m; }

    Matrix3& identity();
    float determinant() const;
    Matrix3& invert();
    Matrix3& transpose();
    // Rotation angles about x, y and z in degrees.
    Vector3 eulerAngles() const;

private:
    float m[9];
};

class Matrix4
{
public:
    Matrix4() { identity(); }
    Matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
            float m10, float m11, float m12, float m13, float m14, float m15);
    explicit Matrix4(const float values[16]);

    float operator[](int i) const { return m[i]; }
    float& operator[](int i) { return m[i]; }
    const float* get() const { return m; }

    Matrix4& identity();
    float determinant() const;
    // Determinant of the 3x3 matrix given row by row.
    float cofactor(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8) const;

    // Affine route when the bottom row is exactly (0, 0, 0, 1), general route otherwise.
    Matrix4& invert();
    Matrix4& invertAffine();
    // Only correct for a rotation plus a translation.
    Matrix4& invertRigid();
    Matrix4& invertGeneral();
    Matrix4& invertBlockwise();
    Matrix4& transpose();

    Vector3 eulerAngles() const;
    Matrix3 rotationPart() const;

    // Turns the local z axis toward the target; the translation is the position.
    Matrix4& lookAt(const Vector3& target);
    Matrix4& lookAt(float tx, float ty, float tz);
    Matrix4& lookAt(const Vector3& target, const Vector3& up);
    Matrix4& lookAt(float tx, float ty, float tz, float ux, float uy, float uz);

    // Transforms multiply from the left (M := T * M); the axis is used as given.
    Matrix4& rotate(float angle, const Vector3& axis);
    Matrix4& rotate(float angle, float x, float y, float z);
    Matrix4& rotateX(float angle);
    Matrix4& rotateY(float angle);
    Matrix4& rotateZ(float angle);
    Matrix4& scale(float s);
    Matrix4& scale(float sx, float sy, float sz);
    Matrix4& translate(const Vector3& t);
    Matrix4& translate(float x, float y, float z);

private:
    float m[16];
};

// The points point + t * direction.
class Line
{
public:
    Line() = default;
    Line(const Vector3& direction, const Vector3& point) { set(direction, point); }
    Line(const Vector2& direction, const Vector2& point) { set(direction, point); }
    // y = slope * x + intercept in the plane z = 0.
    Line(float slope, float intercept) { set(slope, intercept); }

    void set(const Vector3& direction, const Vector3& point);
    void set(const Vector2& direction, const Vector2& point);
    void set(float slope, float intercept);

    const Vector3& getDirection() const { return direction; }
    const Vector3& getPoint() const { return point; }

    // The point of this line nearest to the other; NaN for parallel lines.
    Vector3 intersection(const Line& other) const;
    bool intersects(const Line& other) const;
    void print() const;

private:
    Vector3 direction;
    Vector3 point;
};

// a*x + b*y + c*z + d = 0. The normal (a, b, c) is kept as given until normalize().
class Plane
{
public:
    Plane() = default;
    Plane(float a, float b, float c, float d) { set(a, b, c, d); }
    Plane(const Vector3& normal, const Vector3& point) { set(normal, point); }

    void set(float a, float b, float c, float d);
    void set(const Vector3& normal, const Vector3& point);

    Vector3 getNormal() const { return Vector3(a, b, c); }
    float getD() const { return d; }
    float getNormalLength() const { return normalLength; }
    // Signed distance of the plane from the origin along its normal.
    float getDistance() const { return distance; }

    // Signed; positive on the side the normal points to.
    float distanceTo(const Vector3& point) const;
    Plane& normalize();

    Vector3 intersection(const Line& line) const;
    // The intersection line, its point the one nearest to the origin.
    Line intersection(const Plane& other) const;
    bool intersects(const Line& line) const;
    bool intersects(const Plane& other) const;
    void print() const;

private:
    float a = 0.0f;
    float b = 0.0f;
    float c = 1.0f;
    float d = 0.0f;
    float normalLength = 1.0f;
    float distance = 0.0f;
};

// The surface of a tube: a cross-section swept along a polyline. One contour (the placed
// cross-section) and one list of unit radial normals per path point. After every rebuild the
// stored cross-section is the copy placed at the first path point.
class Pipe
{
public:
    Pipe() = default;
    Pipe(const std::vector<Vector3>& path, const std::vector<Vector3>& crossSection);

    void set(const std::vector<Vector3>& path, const std::vector<Vector3>& crossSection);
    void setPath(const std::vector<Vector3>& path);
    void setCrossSection(const std::vector<Vector3>& crossSection);
    // Extends the tube, recomputing only the contours the new point affects.
    void appendPathPoint(const Vector3& point);

    const std::vector<Vector3>& getPath() const { return path; }
    const std::vector<Vector3>& getCrossSection() const { return crossSection; }
    const std::vector<std::vector<Vector3>>& getContours() const { return contours; }
    const std::vector<std::vector<Vector3>>& getNormals() const { return normals; }

private:
    void rebuildContours();
    void placeFirstCrossSection();
    std::vector<Vector3> sweepContour(int fromIndex, int toIndex) const;
    std::vector<Vector3> radialNormals(int pathIndex) const;

    std::vector<Vector3> path;
    std::vector<Vector3> crossSection;
    std::vector<std::vector<Vector3>> contours;
    std::vector<std::vector<Vector3>> normals;
};
