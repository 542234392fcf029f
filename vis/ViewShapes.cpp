/*
 * Builds view geometry with no GL. monogonTemplate sweeps a circular contour along a path that
 * goes from the origin, round an arc and back, into a Pipe. tubeMeshVertices emits flat quads for
 * a unit capsule whose t coordinate picks the end. jitterTable fills per-cell random offsets. The
 * monogon shape depends on the g_monogon and g_vertexSize settings read at call time, and the
 * jitter depends on the state of std::rand.
 */
#include "vis/ViewShapes.h"

#include "elements/Relationship.h"
#include "elements/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Pipe monogonTemplate(double width)
{
    // Half-angle by which the arc runs past a half circle on each side; the ratio is capped at 1
    // so asin never gets an argument above 1.
    const double a = std::asin(std::min(1.0, g_monogonSize / g_monogonLength));
    const int segments = static_cast<int>(g_monogonSegments);
    std::vector<Vector3> path;
    // Room for the origin, segments + 1 arc points and the closing origin.
    path.reserve(static_cast<size_t>(std::max(segments, 0)) + 3);
    path.emplace_back(0.0f, 0.0f, 0.0f);
    // A repeated point would be a segment without direction, and the sweep would give NaN.
    auto append = [&path](float x, float y) {
        if (path.back().x != x || path.back().y != y)
            path.emplace_back(x, y, 0.0f);
    };
    for (int i = 0; i <= segments; ++i) {
        // Runs t from -pi/2 - a to pi/2 + a round a circle of radius g_monogonSize centred at
        // (g_monogonLength, 0).
        const double t = -M_PI / 2.0 - a + i * (M_PI + 2.0 * a) / g_monogonSegments;
        append(static_cast<float>(g_monogonLength + g_monogonSize * std::cos(t)),
               static_cast<float>(g_monogonSize * std::sin(t)));
    }
    append(0.0f, 0.0f);
    Pipe pipe;
    // A loop without a radius (a stick out and back), or an outline without thickness, has
    // nothing to draw.
    const double radius = width * 0.05 * g_vertexSize;
    // Written as !(x > 0) so a NaN size or radius also returns the empty pipe.
    if (path.size() < 2 || !(g_monogonSize > 0.0) || !(radius > 0.0))
        return pipe;
    pipe.set(path, circleContour(static_cast<float>(width * 0.05 * g_vertexSize), 48));
    return pipe;
}

namespace {

TubeVertex tubeVertex(float x, float y, float z, float s, float t)
{
    // On the unit shape the position doubles as the normal; colour is opaque white.
    return TubeVertex{{x, y, z}, {x, y, z}, {1.0f, 1.0f, 1.0f, 1.0f}, {s, t}};
}

} // namespace

std::vector<TubeVertex> tubeMeshVertices()
{
    constexpr int kSectors = 12;
    constexpr int kBands = 8;
    const double step = 2.0 * M_PI / 11.0;
    const double band = M_PI / 14.0;
    std::vector<TubeVertex> v;
    v.reserve(static_cast<size_t>(kSectors) * 4 * (1 + 2 * kBands));
    for (int k = 0; k < kSectors; ++k) {
        const double a0 = k * step;
        const double a1 = (k + 1) * step;
        const float c0 = static_cast<float>(std::cos(a0)), s0 = static_cast<float>(std::sin(a0));
        const float c1 = static_cast<float>(std::cos(a1)), s1 = static_cast<float>(std::sin(a1));
        const float u0 = static_cast<float>(a0 / (2.0 * M_PI)), u1 = static_cast<float>(a1 / (2.0 * M_PI));
        // Side quad of sector k: both rims sit at z = 0 and differ only in t, which selects the
        // end.
        v.push_back(tubeVertex(c0, s0, 0.0f, u0, 0.0f));
        v.push_back(tubeVertex(c1, s1, 0.0f, u1, 0.0f));
        v.push_back(tubeVertex(c1, s1, 0.0f, u1, 1.0f));
        v.push_back(tubeVertex(c0, s0, 0.0f, u0, 1.0f));
    }
    for (int k = 0; k < kSectors; ++k) {
        const double a0 = k * step;
        const double a1 = (k + 1) * step;
        const float u0 = static_cast<float>(a0 / (2.0 * M_PI)), u1 = static_cast<float>(a1 / (2.0 * M_PI));
        for (int end = 0; end < 2; ++end) {
            const double sign = end == 0 ? -1.0 : 1.0;
            const float e = static_cast<float>(end);
            for (int j = 0; j < kBands; ++j) {
                // Latitude grows away from the rim, negative for end 0 and positive for end 1, so
                // each cap bulges outward.
                const double p0 = sign * j * band;
                const double p1 = sign * (j + 1) * band;
                auto corner = [&](double phi, double theta, float u) {
                    return tubeVertex(static_cast<float>(std::cos(phi) * std::cos(theta)),
                                      static_cast<float>(std::cos(phi) * std::sin(theta)),
                                      static_cast<float>(std::sin(phi)), u, e);
                };
                v.push_back(corner(p0, a0, u0));
                v.push_back(corner(p0, a1, u1));
                v.push_back(corner(p1, a1, u1));
                v.push_back(corner(p1, a0, u0));
            }
        }
    }
    return v;
}

void jitterTable(int n, std::vector<double>& x, std::vector<double>& y)
{
    // Both tables are resized to n*n and zeroed on every call.
    x.assign(static_cast<size_t>(n * n), 0.0);
    y.assign(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const size_t k = static_cast<size_t>(i * n + j);
            // Adds up to 1/n to the cell start; e.g. n = 2, i = 1 gives x in [0, 0.5].
            x[k] = static_cast<double>(i) / n - 0.5 + std::rand() / (static_cast<double>(RAND_MAX) * n);
            y[k] = static_cast<double>(j) / n - 0.5 + std::rand() / (static_cast<double>(RAND_MAX) * n);
        }
}
