#include "graphics/MatrixStack.h"
#include "graphics/Trackball.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(Trackball, EqualPointsGiveTheIdentity)
{
    float q[4] = {9, 9, 9, 9};
    trackball(q, 0.3f, -0.2f, 0.3f, -0.2f);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);
}

TEST(Trackball, DragToTheRightTurnsAboutMinusY)
{
    float q[4];
    trackball(q, 0.0f, 0.0f, 0.1f, 0.0f);
    EXPECT_NEAR(q[0], 0.0f, 1e-7f);
    EXPECT_LT(q[1], 0.0f);
    EXPECT_NEAR(q[2], 0.0f, 1e-7f);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
    // A drag far beyond the sphere still gives a finite rotation.
    trackball(q, -5.0f, 3.0f, 7.0f, -9.0f);
    for (float v : q)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(Trackball, ProjectToSphereAndSheet)
{
    EXPECT_FLOAT_EQ(projectToSphere(0.8f, 0.0f, 0.0f), 0.8f);
    // Past r / sqrt 2 the hyperbolic sheet: (r / sqrt 2)^2 / d.
    EXPECT_NEAR(projectToSphere(0.8f, 1.0f, 0.0f), 0.32f, 1e-6f);
    EXPECT_NEAR(projectToSphere(0.8f, 0.3f, 0.4f), std::sqrt(0.64f - 0.25f), 1e-6f);
}

TEST(Trackball, AddQuatsComposesAndRenormalisesEvery98thCall)
{
    // Turn 90 degrees about z, then 90 about x: the product maps x to z.
    float z[3] = {0, 0, 5}, x[3] = {1, 0, 0};
    float qz[4], qx[4], q[4];
    axisToQuat(z, float(M_PI / 2), qz);
    EXPECT_FLOAT_EQ(z[2], 1.0f); // normalised in place
    axisToQuat(x, float(M_PI / 2), qx);
    addQuats(qz, qx, q);
    float m[16];
    buildRotMatrix(q, m);
    // m[i][j] at 4i + j is the transpose of a column-major matrix: it acts on row vectors.
    float p[3] = {1, 0, 0};
    transposeMatrix4(m);
    transformPoint4(m, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-6f);
    EXPECT_NEAR(p[1], 0.0f, 1e-6f);
    EXPECT_NEAR(p[2], 1.0f, 1e-6f);

    // A quaternion of length 2 stays so until the renormalising call divides by 4.
    const float big[4] = {0, 0, 0, 2}, id[4] = {0, 0, 0, 1};
    int first = -1;
    for (int i = 0; i < 200; ++i) {
        float r[4];
        addQuats(big, id, r);
        if (r[3] != 2.0f) {
            EXPECT_FLOAT_EQ(r[3], 0.5f);
            if (first < 0)
                first = i;
            else {
                EXPECT_EQ(i - first, 98);
                return;
            }
        }
    }
    FAIL() << "no second renormalisation in 200 calls";
}

TEST(Trackball, MatrixAndQuaternionRoundTrip)
{
    const float axes[][3] = {{1, 2, 3}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    for (const auto& a : axes)
        for (float angle : {0.3f, 2.0f, 3.1f}) {
            float axis[3] = {a[0], a[1], a[2]}, q[4], m[16], m2[16], back[4];
            axisToQuat(axis, angle, q);
            buildRotMatrix(q, m);
            quatToMatrix(m2, q);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(m[i], m2[i], 1e-6f);
            rotMatrixToQuat(m, back);
            float sign = (back[3] * q[3] + back[0] * q[0] + back[1] * q[1] + back[2] * q[2]) < 0 ? -1.0f : 1.0f;
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(sign * back[i], q[i], 1e-5f) << "angle " << angle << " component " << i;
        }
    // A quaternion not of unit length gives the same rotation.
    float q[4] = {0, 0, 2, 2}, m[16];
    buildRotMatrix(q, m);
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[4], 1.0f, 1e-6f);
}

} // namespace
