/*
 * Tests the matrix module: a global stack of 4 x 4 float matrices, plus free functions that build,
 * multiply, invert, print and apply matrices. Matrices are 16 floats in column-major order, so the
 * x translation sits at element 12. Stack errors are printed to standard output rather than
 * returned, so the tests capture stdout to check them. The stack is shared state, and the tests
 * that use it call resetMatrixStack first.
 */
#include "graphics/MatrixStack.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Returns what the action printed. An empty string means no error message.
std::string captured(void (*action)())
{
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

void expectNear(const float* a, const float* b, int n, float eps = 1e-5f)
{
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(a[i], b[i], eps) << "index " << i;
}

TEST(MatrixStack, TwentyPushesFitAndTheTwentyFirstIsRefused)
{
    resetMatrixStack();
    // Each level adds a further i + 1 to x before pushing, so the saved matrices hold x = 1, 3, 6
    // and so on up to 210.
    for (int i = 0; i < 20; ++i) {
        translateMatrix(float(i + 1), 0, 0);
        EXPECT_EQ(captured(pushMatrix), "");
    }
    float top[16];
    getCurrentMatrix(top);
    // The 21st push prints an error and leaves the current matrix exactly as it was.
    EXPECT_EQ(captured(pushMatrix), "Error in push : stack overflow. No action taken.\n");
    float after[16];
    getCurrentMatrix(after);
    expectNear(top, after, 16, 0.0f);

    // Pops restore in reverse order: after the k-th pop x is the sum 1..(20-k+1).
    for (int k = 20; k >= 1; --k) {
        EXPECT_EQ(captured(popMatrix), "");
        float m[16];
        getCurrentMatrix(m);
        EXPECT_FLOAT_EQ(m[12], float(k * (k + 1) / 2));
    }
    // A pop on the empty stack is refused in the same way.
    EXPECT_EQ(captured(popMatrix), "Error in pop : stack underflow. No action taken.\n");
    resetMatrixStack();
}

TEST(MatrixStack, RotationAboutZTurnsXIntoY)
{
    float m[16];
    // The angle is in degrees.
    rotationMatrix4(m, 90, 'z');
    float p[3] = {1, 0, 0};
    transformPoint4(m, p);
    const float want[3] = {0, 1, 0};
    expectNear(p, want, 3);
    EXPECT_NEAR(m[4], -1.0f, 1e-6f); // element (0, 1) = -sin
}

TEST(MatrixStack, BadAxisPrintsAndLeavesIdentity)
{
    float m[16];
    ::testing::internal::CaptureStdout();
    // An unknown axis letter prints a message and still sets m to the identity.
    rotationMatrix4(m, 30, 'q');
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "bad rotation axis: 'q'\n");
    float id[16];
    setIdentity4(id);
    expectNear(m, id, 16, 0.0f);
}

TEST(MatrixStack, ProductInverseAndDeterminant)
{
    float r[16], t[16], s[16], m[16];
    rotationMatrix4(r, 30, 'x');
    translationMatrix4(t, 1, 2, 3);
    scaleMatrix4(s, 2, 3, 4);
    multMatrix4(m, t, r);
    multMatrix4(m, m, s); // destination aliases an operand
    // Rotation and translation have determinant 1, so only the scale counts: 2 * 3 * 4 = 24.
    EXPECT_NEAR(matrixDeterminant4(m), 24.0f, 1e-4f);

    // The composition acts right to left: scale, then rotate, then translate.
    float p[3] = {1, 1, 1};
    transformPoint4(m, p);
    float q[3] = {1, 1, 1};
    transformPoint4(s, q);
    transformPoint4(r, q);
    transformPoint4(t, q);
    expectNear(p, q, 3);

    float inv[16];
    copyMatrix4(inv, m);
    // The inversion works in place, which is why m is copied first.
    invertMatrix4(inv);
    float prod[16], id[16];
    multMatrix4(prod, m, inv);
    setIdentity4(id);
    expectNear(prod, id, 16);

    float v[3] = {1, 0, 0};
    transformVector4(t, v); // no translation for vectors
    const float unit[3] = {1, 0, 0};
    expectNear(v, unit, 3);

    float h[4] = {1, 0, 0, 0};
    // With w = 0 the four-vector is a direction, so translation leaves it unchanged.
    transformVec4(t, h);
    const float h2[4] = {1, 0, 0, 0};
    expectNear(h, h2, 4);

    // Transposing moves the x translation from element 12 to element 3.
    transposeMatrix4(t);
    EXPECT_EQ(t[3], 1.0f);
    EXPECT_EQ(t[12], 0.0f);
}

TEST(MatrixStack, CurrentMatrixComposesOnTheRight)
{
    resetMatrixStack();
    translateMatrix(10, 0, 0);
    rotateMatrix(90, 'z');
    scaleMatrix(2, 2, 2);
    float p[3] = {1, 0, 0};
    // The last call acts first: (1,0,0) scales to (2,0,0), turns to (0,2,0), then shifts to
    // (10,2,0).
    transformPointByCurrent(p);
    const float want[3] = {10, 2, 0};
    expectNear(p, want, 3);
    // The current matrix is replaced outright, not multiplied.
    loadIdentityMatrix();
    float m[16], id[16];
    getCurrentMatrix(m);
    setIdentity4(id);
    expectNear(m, id, 16, 0.0f);
}

TEST(MatrixStack, PrintShowsRows)
{
    float m[16];
    translationMatrix4(m, 5, 6, 7);
    ::testing::internal::CaptureStdout();
    // Output starts with a newline, and each row prints four values with six decimals and two
    // spaces after each.
    printMatrix4(m);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 1), "\n");
    EXPECT_NE(out.find("1.000000  0.000000  0.000000  5.000000  \n"), std::string::npos) << out;
}

} // namespace
