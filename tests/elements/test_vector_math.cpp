/*
 * Checks the vector and matrix types, lines, planes and the swept Pipe against hand-worked values.
 * Matrices are read column-major throughout: element c*4+row (or c*3+row) holds the entry at that
 * row and column c, and the helpers product, column, expectIdentity and expectSame all index that
 * way. The Matrix4 tests compare the inverse routes with each other and with the identity they
 * must give when multiplied back, and check that rotate, scale and translate multiply onto the
 * left. The Pipe tests share squareSection and expectShape and follow how a cross-section is
 * placed, turned and moved along a path.
 */
#include "TestSupport.h"

#include "elements/VectorMath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Returns a·b for column-major storage: a[k*4+row] is a's entry at row, column k, and b[c*4+k] is
// b's at row k, column c, so each sum is a row of a dotted with a column of b.
Matrix4 product(const Matrix4& a, const Matrix4& b)
{
    // All 16 elements are written below, so whatever the default constructor stores does not
    // matter.
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    return r;
}

// Indices 0, 5, 10 and 15 (i % 5 == 0) are the diagonal of column-major 4x4 storage; a tolerance
// of 0 demands exact ones and zeros.
void expectIdentity(const Matrix4& m, float tol, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, tol) << what << " element " << i;
}

// Exact float equality, for places where two routes must agree bit for bit rather than merely
// closely.
void expectSame(const Matrix4& a, const Matrix4& b, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a[i], b[i]) << what << " element " << i;
}

void expectNear(const Vector3& a, const Vector3& b, float tol, const std::string& what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Requires all three components to be NaN, which is how the unguarded degenerate cases (zero
// vectors, parallel lines and planes) show up.
bool allNaN(const Vector3& v)
{
    return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z);
}

// Rows 0 to 2 of column c; column 3 is the translation, columns 0 to 2 the local x, y and z axes.
Vector3 column(const Matrix4& m, int c)
{
    return Vector3(m[c * 4], m[c * 4 + 1], m[c * 4 + 2]);
}

// A rotation, a non-uniform scale and a translation: affine, bottom row exactly (0, 0, 0, 1).
Matrix4 affineSample()
{
    Matrix4 m;
    // Each call multiplies onto the left, so the result is T·R·S: scale first, then the rotation,
    // then the translation.
    m.scale(2.0f, 0.5f, 3.0f).rotate(37.0f, 1.0f, 2.0f, -0.5f).translate(4.0f, -1.0f, 2.5f);
    return m;
}

} // namespace

TEST(VectorMath, ConstantsAreTheStatedFloats)
{
    // Exact comparisons against the same float expressions, so the constants must be built from
    // 3.141593f and not a more precise pi.
    EXPECT_EQ(DEG2RAD, 3.141593f / 180.0f);
    EXPECT_EQ(RAD2DEG, 180.0f / 3.141593f);
    EXPECT_EQ(EPSILON, 0.00001f);
}

TEST(VectorMath, Vector3OperationsAndStreamForm)
{
    const Vector3 a(1.0f, 2.0f, 3.0f), b(-2.0f, 0.5f, 4.0f);
    EXPECT_EQ(a + b, Vector3(-1.0f, 2.5f, 7.0f));
    EXPECT_EQ(a - b, Vector3(3.0f, 1.5f, -1.0f));
    EXPECT_EQ(a * 2.0f, Vector3(2.0f, 4.0f, 6.0f));
    // 1·-2 + 2·0.5 + 3·4 = -2 + 1 + 12 = 11.
    EXPECT_EQ(a.dot(b), 11.0f);
    // (2·4 - 3·0.5, 3·-2 - 1·4, 1·0.5 - 2·-2) = (6.5, -10, 4.5).
    EXPECT_EQ(a.cross(b), Vector3(6.5f, -10.0f, 4.5f));
    Vector3 c(3.0f, 0.0f, 4.0f);
    EXPECT_EQ(c.length(), 5.0f);
    expectNear(c.normalize(), Vector3(0.6f, 0.0f, 0.8f), 1e-7f);
    EXPECT_TRUE(allNaN(Vector3().normalize())); // zero vector: non-finite, not guarded

    std::ostringstream os;
    // Default float formatting, so 1.0f prints as 1 with no trailing zeros.
    os << Vector3(1.0f, -2.5f, 0.0f);
    EXPECT_EQ(os.str(), "(1, -2.5, 0)");
}

TEST(VectorMath, DeterminantsAndTranspose)
{
    EXPECT_EQ(Matrix2(1, 2, 3, 4).determinant(), -2.0f);
    // Columns (2,0,1), (1,3,0), (0,1,4).
    EXPECT_EQ(Matrix3(2, 0, 1, 1, 3, 0, 0, 1, 4).determinant(), 25.0f);
    // The nine-argument cofactor gives the 3x3 determinant of those values, matching the Matrix3
    // above.
    EXPECT_EQ(Matrix4().cofactor(2, 1, 0, 0, 3, 1, 1, 0, 4), 25.0f);
    const Matrix4 m(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 4, 0, 5, 0, 0, 1);
    // Rows (2 0 0 5 / 0 3 0 0 / 0 0 4 0 / 1 0 0 1): 2*12 - 5*12.
    EXPECT_EQ(m.determinant(), -36.0f);

    Matrix2 t2(1, 2, 3, 4);
    // In 2x2 storage only indices 1 and 2 lie off the diagonal, so transposing swaps just those
    // two.
    t2.transpose();
    EXPECT_EQ(t2[1], 3.0f);
    EXPECT_EQ(t2[2], 2.0f);
    Matrix3 t3(0, 1, 2, 3, 4, 5, 6, 7, 8);
    t3.transpose();
    // The entry at column c, row r (index c*3+r) moves to index r*3+c.
    const float want3[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t3[i], want3[i]) << i;
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(i);
    Matrix4 t4(values);
    t4.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t4[c * 4 + r], static_cast<float>(r * 4 + c));
}

TEST(VectorMath, SmallMatrixInversesAndSingularIdentity)
{
    Matrix2 a(4, 2, 7, 6); // det 10
    a.invert();
    // Columns (4, 2) and (7, 6) give the adjugate (6, -2, -7, 4) in storage order, divided by the
    // determinant 10.
    EXPECT_NEAR(a[0], 0.6f, 1e-6f);
    EXPECT_NEAR(a[1], -0.2f, 1e-6f);
    EXPECT_NEAR(a[2], -0.7f, 1e-6f);
    EXPECT_NEAR(a[3], 0.4f, 1e-6f);

    Matrix3 b(2, 0, 1, 1, 3, 0, 0, 1, 4);
    // invert works in place, so the matrix is copied first to multiply back against its inverse.
    const Matrix3 original = b;
    b.invert();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += original[k * 3 + r] * b[c * 3 + k];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-6f);
        }

    // |det| <= EPSILON becomes the identity, even a well-conditioned small scale.
    Matrix2 singular2(1, 2, 2, 4), tiny2(0.003f, 0, 0, 0.003f);
    // The first two columns are proportional, so the determinant is exactly 0.
    Matrix3 singular3(1, 2, 3, 2, 4, 6, 0, 1, 1);
    for (Matrix2* m : {&singular2, &tiny2}) {
        // tiny2 has determinant 0.003² = 0.000009, below EPSILON, so it is treated as singular
        // although its inverse would just be about 333.3 on the diagonal.
        m->invert();
        EXPECT_EQ((*m)[0], 1.0f);
        EXPECT_EQ((*m)[1], 0.0f);
        EXPECT_EQ((*m)[2], 0.0f);
        EXPECT_EQ((*m)[3], 1.0f);
    }
    singular3.invert();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular3[i], (i % 4 == 0) ? 1.0f : 0.0f);
}

TEST(VectorMath, Matrix4InverseRoutes)
{
    // Exact bottom row (0, 0, 0, 1): the affine route.
    const Matrix4 affine = affineSample();
    // Every route inverts in place, so each gets its own copy of the same matrix.
    Matrix4 viaInvert = affine, viaAffine = affine, viaGeneral = affine, viaBlocks = affine;
    viaInvert.invert();
    viaAffine.invertAffine();
    viaGeneral.invertGeneral();
    viaBlocks.invertBlockwise();
    // With the bottom row exactly (0, 0, 0, 1), invert must match invertAffine bit for bit.
    expectSame(viaInvert, viaAffine, "affine route");
    expectIdentity(product(affine, viaInvert), 1e-5f, "affine");
    expectIdentity(product(affine, viaGeneral), 1e-5f, "general");
    expectIdentity(product(affine, viaBlocks), 1e-5f, "blockwise");

    // A bottom row of (0, 0, 0, 0.999999) takes the general route; the affine one would be wrong.
    Matrix4 projective = affine;
    // Index 15 is row 3, column 3; moving it off 1 by a millionth is enough to leave the affine
    // case.
    projective[15] = 0.999999f;
    Matrix4 p1 = projective, p2 = projective, p3 = projective;
    p1.invert();
    p2.invertGeneral();
    p3.invertAffine();
    expectSame(p1, p2, "general route");
    expectIdentity(product(projective, p1), 1e-5f, "projective");
    // The true inverse holds 1/0.999999 ≈ 1.000001 at index 15; invertAffine's result differs
    // there, so the routes stop being interchangeable.
    EXPECT_NE(p1[15], p3[15]);

    // A general matrix with a perspective row.
    const Matrix4 general(1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 0, 2);
    Matrix4 g1 = general, g2 = general;
    g1.invert();
    g2.invertBlockwise();
    expectIdentity(product(general, g1), 1e-5f, "general matrix");
    expectIdentity(product(general, g2), 1e-5f, "general matrix blockwise");

    // Rotation plus translation: the rigid inverse is the true inverse.
    Matrix4 rigid;
    // The axis (0, 0.6, 0.8) has unit length, so this is a pure rotation plus translation, checked
    // with a tighter 1e-6 tolerance.
    rigid.rotate(50.0f, 0.0f, 0.6f, 0.8f).translate(1.0f, 2.0f, 3.0f);
    Matrix4 r1 = rigid;
    r1.invertRigid();
    expectIdentity(product(rigid, r1), 1e-6f, "rigid");

    // Singular matrices become the identity.
    const Matrix4 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 1, 0);
    // Member-function pointers let one loop run both routes on fresh copies.
    for (auto invert : {&Matrix4::invert, &Matrix4::invertGeneral}) {
        Matrix4 s = singular;
        (s.*invert)();
        // Tolerance 0: the result must be the exact identity, not a near-singular inverse.
        expectIdentity(s, 0.0f, "singular");
    }
    // Blockwise: a singular Schur complement D - C A^-1 B gives the identity.
    Matrix4 blocks(1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1);
    blocks.invertBlockwise();
    expectIdentity(blocks, 0.0f, "singular Schur complement");
    // A singular 3x3 part inside an affine matrix: that part becomes the identity.
    Matrix4 flat;
    // Scaling z by 0 makes the upper 3x3 part diag(1, 1, 0), singular, while the bottom row stays
    // (0, 0, 0, 1).
    flat.scale(1.0f, 1.0f, 0.0f).translate(1.0f, 2.0f, 3.0f);
    flat.invert();
    const Matrix3 part = flat.rotationPart();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(part[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;
    // With the 3x3 part replaced by the identity, the translation (1, 2, 3) comes back simply
    // negated.
    EXPECT_EQ(column(flat, 3), Vector3(-1.0f, -2.0f, -3.0f));
}

TEST(VectorMath, RotationsScaleAndTranslateMultiplyFromTheLeft)
{
    // rotateZ(90) of the identity: m0 is cos(90 * DEG2RAD), tiny but not 0.
    Matrix4 z;
    z.rotateZ(90.0f);
    EXPECT_NE(z[0], 0.0f);
    // Exact equality with std::cos shows the raw cosine is stored, with no snapping to zero.
    EXPECT_EQ(z[0], std::cos(90.0f * DEG2RAD));
    // Index 1 is row 1, column 0, so +sin there is a counter-clockwise turn about z.
    EXPECT_EQ(z[1], std::sin(90.0f * DEG2RAD));

    struct Case
    {
        Matrix4& (Matrix4::*axisRotation)(float);
        Vector3 axis;
    };
    const Case cases[] = {{&Matrix4::rotateX, {1, 0, 0}}, {&Matrix4::rotateY, {0, 1, 0}}, {&Matrix4::rotateZ, {0, 0, 1}}};
    for (const Case& c : cases) {
        Matrix4 base;
        // Starting from a translation also checks that the axis rotations turn the translation
        // column as the general rotate does.
        base.translate(1.0f, 2.0f, 3.0f);
        Matrix4 viaAxis = base, viaGeneral = base;
        (viaAxis.*c.axisRotation)(30.0f);
        viaGeneral.rotate(30.0f, c.axis);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(viaAxis[i], viaGeneral[i], 1e-6f) << i;
    }
    // The translation column turns with the rest (M := R * M).
    Matrix4 moved;
    moved.translate(1.0f, 0.0f, 0.0f).rotateZ(90.0f);
    // (1, 0, 0) turned 90 degrees about z is (0, 1, 0); a rotation applied on the right would have
    // left this column at (1, 0, 0).
    expectNear(column(moved, 3), Vector3(0.0f, 1.0f, 0.0f), 1e-6f);
    // The axis is not normalised: a doubled axis gives a different matrix.
    Matrix4 unit, doubled;
    unit.rotate(30.0f, 0.0f, 0.0f, 1.0f);
    doubled.rotate(30.0f, 0.0f, 0.0f, 2.0f);
    // Index 10 is row 2, column 2, the diagonal entry fed by the axis's z component, so its length
    // shows there.
    EXPECT_NE(unit[10], doubled[10]);

    // Scale and translate act on rows, using row 3 for the translation.
    Matrix4 m(1, 2, 3, 2, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 15, 1);
    m.scale(2.0f, 3.0f, 4.0f);
    // Rows 0, 1 and 2 are multiplied by 2, 3 and 4 and row 3 is left alone: element 1 goes from 2
    // to 6, element 3 stays 2.
    const float scaled[16] = {2, 6, 12, 2, 10, 18, 28, 0, 18, 30, 44, 0, 26, 42, 60, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], scaled[i]) << i;
    m.translate(Vector3(1.0f, -1.0f, 0.5f));
    // Row i gains t_i times row 3: element 0 becomes 2 + 1·2 = 4, element 1 becomes 6 - 1·2 = 4,
    // element 14 becomes 60 + 0.5·1 = 60.5; columns 1 and 2 are untouched because row 3 is 0
    // there.
    const float translated[16] = {4, 4, 13, 2, 10, 18, 28, 0, 18, 30, 44, 0, 27, 41, 60.5f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], translated[i]) << i;
}

TEST(VectorMath, EulerAngles)
{
    expectNear(Matrix4().eulerAngles(), Vector3(0, 0, 0), 0.0f, "identity");

    // 90 degrees about y: r00 within EPSILON of 0, so rz is 0.
    Matrix4 y90;
    y90.rotateY(90.0f);
    // Asserted first so the check below really runs the near-zero branch instead of quietly
    // testing another.
    ASSERT_LT(std::fabs(y90[0]), EPSILON);
    expectNear(y90.eulerAngles(), Vector3(0, 90, 0), 1e-4f, "rotateY 90");

    // R = Rx * Ry * Rz is read back as (rx, ry, rz).
    Matrix4 xyz;
    xyz.rotateZ(30.0f).rotateY(20.0f).rotateX(10.0f);
    expectNear(xyz.eulerAngles(), Vector3(10, 20, 30), 1e-4f, "x y z");
    // The Matrix3 taken from the rotation part must give exactly the same angles.
    expectNear(xyz.rotationPart().eulerAngles(), xyz.eulerAngles(), 0.0f, "3x3 agrees");

    // r22 < 0 folds ry past 90 degrees.
    Matrix4 past;
    past.rotateY(120.0f);
    // 120 and 60 degrees share the same sine, so the sign of r22 is what separates them.
    EXPECT_NEAR(past.eulerAngles().y, 120.0f, 1e-4f);
    Matrix4 pastNegative;
    pastNegative.rotateY(-120.0f);
    EXPECT_NEAR(pastNegative.eulerAngles().y, -120.0f, 1e-4f);

    // Columns (cos, sin) and (-sin, cos): a turn of 0.5 radians, which angle reports in degrees,
    // about 28.65.
    Matrix2 r(std::cos(0.5f), std::sin(0.5f), -std::sin(0.5f), std::cos(0.5f));
    EXPECT_NEAR(r.angle(), 0.5f * RAD2DEG, 1e-4f);
}

TEST(VectorMath, LookAtTurnsLocalZTowardTheTarget)
{
    struct Case
    {
        Vector3 position, target;
        // Chooses the overload with an explicit up vector or the one using its default.
        bool withUp;
        Vector3 up;
        Vector3 left, newUp, forward;
    };
    // Forward is target minus position normalised, e.g. (1, 1, 4) - (1, 1, 1) = (0, 0, 3) gives
    // (0, 0, 1); left is up × forward, so for target +x it is (0, 1, 0) × (1, 0, 0) = (0, 0, -1);
    // the last two cases show a doubled up vector gives the same frame.
    const Case cases[] = {
        // Straight above: default up becomes (0, 0, -1); straight below: (0, 0, 1).
        {{0, 0, 0}, {0, 5, 0}, false, {}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, 0}, {0, -2, 0}, false, {}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 1, 1}, {1, 1, 4}, false, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {3, 0, 0}, false, {}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 2}, true, {1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 2}, true, {2, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        m.translate(c.position);
        if (c.withUp)
            m.lookAt(c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z);
        else
            m.lookAt(c.target.x, c.target.y, c.target.z);
        expectNear(column(m, 0), c.left, 1e-6f, "left");
        expectNear(column(m, 1), c.newUp, 1e-6f, "up");
        expectNear(column(m, 2), c.forward, 1e-6f, "forward");
        EXPECT_EQ(column(m, 3), c.position); // translation unchanged
        // Element 3 is row 3, column 0; with element 15 it checks the bottom row stays affine.
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
    }

    // An oblique target: an orthonormal frame whose z axis points at it.
    Matrix4 m;
    // (1, 2, 2) has length 3, so forward is exactly a third of it.
    m.lookAt(Vector3(1.0f, 2.0f, 2.0f));
    expectNear(column(m, 2), Vector3(1.0f / 3, 2.0f / 3, 2.0f / 3), 1e-6f);
    EXPECT_NEAR(column(m, 0).dot(column(m, 1)), 0.0f, 1e-6f);
    EXPECT_NEAR(column(m, 0).dot(column(m, 2)), 0.0f, 1e-6f);
    EXPECT_NEAR(column(m, 1).length(), 1.0f, 1e-6f);
}

TEST(VectorMath, LineIntersections)
{
    // Arguments are direction then point: this line runs along x through (5, 0, 0), the x axis
    // itself.
    const Line xAxis(Vector3(2, 0, 0), Vector3(5, 0, 0));
    const Line diagonal(Vector2(1, 1), Vector2(0, -1)); // y = x - 1
    // The Vector2 form puts the line in the z = 0 plane.
    EXPECT_EQ(diagonal.getPoint(), Vector3(0, -1, 0));
    expectNear(xAxis.intersection(diagonal), Vector3(1, 0, 0), 1e-6f);
    EXPECT_TRUE(xAxis.intersects(diagonal));

    const Line sloped(2.0f, 3.0f); // y = 2x + 3
    EXPECT_EQ(sloped.getDirection(), Vector3(1, 2, 0));
    EXPECT_EQ(sloped.getPoint(), Vector3(0, 3, 0));
    // Solving 2x + 3 = 0 gives x = -1.5.
    expectNear(sloped.intersection(xAxis), Vector3(-1.5f, 0, 0), 1e-6f);

    // Skew lines: the point of this line nearest to the other.
    const Line high(Vector3(0, 1, 0), Vector3(3, 0, 2));
    // high runs along y through (3, 0, 2); the closest points between the lines are (3, 0, 0) and
    // (3, 0, 2), so the answer depends on which line is asked.
    expectNear(xAxis.intersection(high), Vector3(3, 0, 0), 1e-6f);
    expectNear(high.intersection(xAxis), Vector3(3, 0, 2), 1e-6f);

    const Line parallel(Vector3(-1, 0, 0), Vector3(0, 1, 0));
    // Same direction, offset by 1 in y: no intersection, and intersection returns all NaN rather
    // than a flag.
    EXPECT_FALSE(xAxis.intersects(parallel));
    EXPECT_TRUE(allNaN(xAxis.intersection(parallel)));
    const Line origin;
    EXPECT_EQ(origin.getDirection(), Vector3());
}

TEST(VectorMath, Planes)
{
    const Plane defaultPlane;
    EXPECT_EQ(defaultPlane.getNormal(), Vector3(0, 0, 1));
    EXPECT_EQ(defaultPlane.getNormalLength(), 1.0f);
    EXPECT_EQ(defaultPlane.getDistance(), 0.0f);

    Plane p(0.0f, 3.0f, 4.0f, -10.0f); // 3y + 4z = 10
    EXPECT_EQ(p.getNormalLength(), 5.0f);
    // getDistance is -d / |n| = 10 / 5 = 2.
    EXPECT_EQ(p.getDistance(), 2.0f);
    // Signed and divided by |n|: (0 - 10) / 5 = -2, and for (0, 6, 8), (18 + 32 - 10) / 5 = 8.
    EXPECT_EQ(p.distanceTo(Vector3(7, 0, 0)), -2.0f);
    EXPECT_EQ(p.distanceTo(Vector3(0, 6, 8)), 8.0f);
    // Dividing a, b, c and d by 5 gives normal (0, 0.6, 0.8) and d = -2.
    p.normalize();
    EXPECT_NEAR(p.getNormal().y, 0.6f, 1e-7f);
    EXPECT_NEAR(p.getD(), -2.0f, 1e-6f);
    EXPECT_EQ(p.getNormalLength(), 1.0f);
    EXPECT_EQ(p.getDistance(), -p.getD());

    const Plane z2(Vector3(0, 0, 2), Vector3(1, 1, 2)); // z = 2, normal not normalised
    // d = -(n · point) = -(0 + 0 + 2·2) = -4, and the distance divides by |n| = 2.
    EXPECT_EQ(z2.getD(), -4.0f);
    EXPECT_EQ(z2.getDistance(), 2.0f);
    const Line down(Vector3(0, 0, -1), Vector3(3, 4, 10));
    EXPECT_TRUE(z2.intersects(down));
    // From (3, 4, 10) along (0, 0, -1), z reaches 2 after 8 units.
    EXPECT_EQ(z2.intersection(down), Vector3(3, 4, 2));
    const Line flat(Vector3(1, 0, 0), Vector3(0, 0, 5));
    // flat's direction is perpendicular to the normal and its point lies at z = 5, so it never
    // meets the plane.
    EXPECT_FALSE(z2.intersects(flat));
    EXPECT_TRUE(allNaN(z2.intersection(flat)));

    // x = 1 meets z = 2 in a line along y through (1, 0, 2), the point nearest to the origin.
    const Plane x1(1.0f, 0.0f, 0.0f, -1.0f);
    EXPECT_TRUE(x1.intersects(z2));
    const Line meet = x1.intersection(z2);
    // The direction is n1 × n2 = (1, 0, 0) × (0, 0, 2) = (0, -2, 0), left unnormalised, hence
    // tolerance 0.
    expectNear(meet.getDirection(), Vector3(0, -2, 0), 0.0f);
    expectNear(meet.getPoint(), Vector3(1, 0, 2), 1e-6f);
    const Plane z5(0.0f, 0.0f, 3.0f, -15.0f);
    // Normals (0, 0, 2) and (0, 0, 3) are parallel, so their cross product is zero and both parts
    // of the line come back NaN.
    EXPECT_FALSE(z2.intersects(z5));
    const Line none = z2.intersection(z5);
    EXPECT_TRUE(allNaN(none.getDirection()) && allNaN(none.getPoint()));
}

TEST(VectorMath, LineAndPlanePrintToStandardOutput)
{
    // Captures what print writes to stdout, so exact text, line breaks and alignment are checked.
    testing::internal::CaptureStdout();
    Line(Vector3(1, 0, 0), Vector3(0, 2.5f, 0)).print();
    Plane(1, 2, 3, -4).print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Line\n====\nDirection: (1, 0, 0)\n    Point: (0, 2.5, 0)\nPlane(1, 2, 3, -4)\n");
}

namespace {

// A closed square cross-section in its own z = 0 plane (first point repeated).
std::vector<Vector3> squareSection()
{
    // Radius 1 about its own origin, so each placed contour point lies 1 from its path point.
    return {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
}

// ASSERT failures return only from this helper, so the calling test continues.
void expectShape(const Pipe& pipe)
{
    ASSERT_EQ(pipe.getContours().size(), pipe.getPath().size());
    ASSERT_EQ(pipe.getNormals().size(), pipe.getPath().size());
    for (size_t i = 0; i < pipe.getContours().size(); ++i) {
        EXPECT_EQ(pipe.getContours()[i].size(), pipe.getCrossSection().size());
        EXPECT_EQ(pipe.getNormals()[i].size(), pipe.getCrossSection().size());
    }
}

} // namespace

TEST(VectorMath, PipeEmptyAndSinglePointPaths)
{
    Pipe empty({}, squareSection());
    EXPECT_TRUE(empty.getContours().empty());
    EXPECT_TRUE(empty.getNormals().empty());
    // The cross-section is kept even with nothing to place it on.
    EXPECT_EQ(empty.getCrossSection().size(), 5u);

    Pipe one({Vector3(2, 3, 4)}, squareSection());
    expectShape(one);
    ASSERT_EQ(one.getContours().size(), 1u);
    const auto section = squareSection();
    for (size_t k = 0; k < section.size(); ++k) {
        EXPECT_EQ(one.getContours()[0][k], section[k] + Vector3(2, 3, 4)); // translated, not turned
        // Normals are contour points less the path point, here just the section points.
        expectNear(one.getNormals()[0][k], section[k], 1e-7f);
    }
    EXPECT_EQ(one.getCrossSection(), one.getContours()[0]); // the placed copy is kept
}

TEST(VectorMath, PipeTwoPointPathIsAStraightTube)
{
    Pipe pipe;
    pipe.set({Vector3(1, 1, 0), Vector3(4, 1, 0)}, squareSection());
    expectShape(pipe);
    const Vector3 axis(1, 0, 0);
    for (size_t k = 0; k < 5; ++k) {
        const Vector3 q0 = pipe.getContours()[0][k];
        const Vector3 q1 = pipe.getContours()[1][k];
        // Contour 0 is perpendicular to the segment at path[0], radius kept.
        EXPECT_NEAR((q0 - Vector3(1, 1, 0)).dot(axis), 0.0f, 1e-6f);
        EXPECT_NEAR((q0 - Vector3(1, 1, 0)).length(), 1.0f, 1e-6f);
        // Contour 1 is contour 0 moved along the segment.
        expectNear(q1, q0 + Vector3(3, 0, 0), 1e-6f);
        // Normals at contour 1 are its points minus path[1], unit radial vectors since the radius
        // is 1.
        expectNear(pipe.getNormals()[1][k], q1 - Vector3(4, 1, 0), 1e-6f);
    }
}

TEST(VectorMath, PipeCornersAndDegenerateTurns)
{
    // Segments of lengths 1 and 3: the cutting plane at the corner has normal d1 + d2 = (1, 3, 0).
    Pipe corner({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 3, 0)}, squareSection());
    expectShape(corner);
    // Plane through the corner (1, 0, 0) with normal (1, 3, 0), tilted toward the longer second
    // segment.
    const Plane cut(Vector3(1, 3, 0), Vector3(1, 0, 0));
    for (size_t k = 0; k < 5; ++k) {
        const Vector3 q = corner.getContours()[1][k];
        EXPECT_NEAR(cut.distanceTo(q), 0.0f, 1e-6f);
        // Every contour point travels parallel to the segment it follows.
        const Vector3 moved = q - corner.getContours()[0][k];
        // Contour 0 faces +x, so a move along (1, 0, 0) changes only x.
        EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
        EXPECT_NEAR(moved.z, 0.0f, 1e-6f);
        // At the last point the plane is perpendicular to the last segment.
        EXPECT_NEAR(corner.getContours()[2][k].y, 3.0f, 1e-6f);
    }

    // Straight back with the same length: zero plane normal, NaN from there on.
    Pipe back({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 5)}, squareSection());
    expectShape(back);
    // At the second point d1 + d2 = (1, 0, 0) + (-1, 0, 0) = 0; contour 0 is placed before that
    // and stays finite, every later contour inherits the NaN.
    EXPECT_FALSE(allNaN(back.getContours()[0][0]));
    for (int i = 1; i < 4; ++i)
        for (const Vector3& q : back.getContours()[i])
            EXPECT_TRUE(allNaN(q)) << "contour " << i;
}

TEST(VectorMath, PipeRebuildsPlaceTheStoredCrossSectionAgain)
{
    Pipe pipe({Vector3(0, 0, 0), Vector3(0, 0, 1)}, squareSection());
    // The first segment runs along +z, the section's own normal, so contour 0 at the origin is the
    // section unchanged.
    EXPECT_EQ(pipe.getCrossSection()[0], Vector3(1, 0, 0));
    pipe.setPath({Vector3(5, 0, 0), Vector3(5, 0, 1)});
    // The stored section is the contour placed at the old path[0] = (0, 0, 0); placing it at (5,
    // 0, 0) gives (6, 0, 0).
    EXPECT_EQ(pipe.getCrossSection()[0], Vector3(6, 0, 0));
    pipe.setPath({Vector3(5, 0, 0), Vector3(5, 0, 1)});
    EXPECT_EQ(pipe.getCrossSection()[0], Vector3(11, 0, 0)); // placed once more
    pipe.setCrossSection(squareSection());
    // A fresh section ends the accumulation: (1, 0, 0) + (5, 0, 0).
    EXPECT_EQ(pipe.getCrossSection()[0], Vector3(6, 0, 0));
    expectShape(pipe);
}

TEST(VectorMath, PipeAppendingPointsMatchesARebuild)
{
    // The first segment runs along +z, so turning contour 0 toward it changes nothing and
    // the appended tube must equal the rebuilt one.
    const std::vector<Vector3> path = {{0, 0, 0}, {0, 0, 2}, {1, 0, 3}, {1, 2, 3}, {0, 2, 5}};
    Pipe appended;
    appended.setCrossSection(squareSection());
    std::vector<Vector3> sofar;
    for (const Vector3& p : path) {
        // Each append extends the existing tube; the prefix rebuilt from scratch below is the
        // reference.
        appended.appendPathPoint(p);
        sofar.push_back(p);
        expectShape(appended);
        const Pipe rebuilt(sofar, squareSection());
        for (size_t i = 0; i < sofar.size(); ++i)
            for (size_t k = 0; k < 5; ++k) {
                expectNear(appended.getContours()[i][k], rebuilt.getContours()[i][k], 1e-5f);
                expectNear(appended.getNormals()[i][k], rebuilt.getNormals()[i][k], 1e-5f);
            }
    }

    // With another first direction contour 0 keeps the orientation it had before.
    Pipe sideways;
    sideways.setCrossSection(squareSection());
    sideways.appendPathPoint(Vector3(0, 0, 0));
    sideways.appendPathPoint(Vector3(4, 0, 0));
    // Exact equality: contour 0 at the origin is the section as given, not turned toward +x.
    EXPECT_EQ(sideways.getContours()[0], squareSection());
    // The section point (0, 1, 0) moved along the segment (4, 0, 0).
    expectNear(sideways.getContours()[1][1], Vector3(4, 1, 0), 1e-6f);
}
