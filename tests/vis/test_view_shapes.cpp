#include "TestSupport.h"

#include "elements/Settings.h"
#include "vis/ViewShapes.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(ViewShapes, MonogonTemplateFollowsTheArcWithA49PointContour)
{
    const Pipe pipe = monogonTemplate(5.0);
    const auto& contour = pipe.getCrossSection();
    ASSERT_EQ(contour.size(), 49u);
    const double radius = 5.0 * 0.05 * g_vertexSize;
    // The pipe turns the circle to face along the path; its size stays.
    for (const Vector3& p : contour)
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), radius, 1e-6);
    const auto& path = pipe.getPath();
    ASSERT_EQ(path.size(), static_cast<size_t>(g_monogonSegments) + 3);
    EXPECT_EQ(path.front().x, 0.0f);
    EXPECT_EQ(path.back().x, 0.0f);
    // Every arc point lies on the monogon circle, which sits on the +x axis.
    for (size_t i = 1; i + 1 < path.size(); ++i)
        EXPECT_NEAR(std::hypot(path[i].x - g_monogonLength, path[i].y), g_monogonSize, 1e-6);
    // The arc starts and ends where its tangents pass through the entity.
    const double a = std::asin(g_monogonSize / g_monogonLength);
    EXPECT_NEAR(path[1].y, g_monogonSize * std::sin(-M_PI / 2 - a), 1e-6);

    // A monogon larger than its distance still gives a finite template.
    g_monogonSize = 1.0;
    const Pipe wide = monogonTemplate(5.0);
    for (const Vector3& p : wide.getPath())
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(ViewShapes, TubeMeshSidesAndCaps)
{
    const auto v = tubeMeshVertices();
    ASSERT_EQ(v.size(), 12u * 4 * (1 + 16));
    // Side quads: on the unit circle at z 0, one edge at each end of the tube.
    for (size_t i = 0; i < 48; ++i) {
        EXPECT_NEAR(std::hypot(v[i].position[0], v[i].position[1]), 1.0, 1e-6);
        EXPECT_EQ(v[i].position[2], 0.0f);
        EXPECT_EQ(v[i].normal[0], v[i].position[0]);
    }
    EXPECT_EQ(v[0].texCoord[1], 0.0f);
    EXPECT_EQ(v[2].texCoord[1], 1.0f);
    // Caps: unit sphere points, the end-0 cap below the equator, the end-1 cap above.
    for (size_t i = 48; i < v.size(); ++i) {
        const float* p = v[i].position;
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-5);
        if (v[i].texCoord[1] == 0.0f)
            EXPECT_LE(p[2], 1e-6f);
        else
            EXPECT_GE(p[2], -1e-6f);
    }
}

TEST(ViewShapes, JitterSamplesStayInTheirCells)
{
    std::srand(7);
    for (int n : {2, 4, 8}) {
        std::vector<double> x, y;
        jitterTable(n, x, y);
        ASSERT_EQ(x.size(), static_cast<size_t>(n * n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const size_t k = static_cast<size_t>(i * n + j);
                EXPECT_GE(x[k], static_cast<double>(i) / n - 0.5);
                EXPECT_LE(x[k], static_cast<double>(i + 1) / n - 0.5);
                EXPECT_GE(y[k], static_cast<double>(j) / n - 0.5);
                EXPECT_LE(y[k], static_cast<double>(j + 1) / n - 0.5);
            }
    }
}
