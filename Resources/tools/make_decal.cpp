// Draws the relationship decal: two linked rings on a light ground, as an RGB PNG.
//
// Usage: make_decal OUTPUT

#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr int kSamples = 4; // per axis, for smooth edges

struct Ring
{
    double cx, cy, radius, halfWidth;
    double r, g, b;
};

const Ring kRings[2] = {
    {48, 64, 30, 6, 0.93, 0.45, 0.15},
    {80, 64, 30, 6, 0.10, 0.55, 0.60},
};

bool onRing(const Ring& ring, double x, double y)
{
    return std::fabs(std::hypot(x - ring.cx, y - ring.cy) - ring.radius) <= ring.halfWidth;
}

// Colour at a sample point. Where the rings cross, the upper crossing shows the first ring
// and the lower one the second, so they look linked.
void shade(double x, double y, double rgb[3])
{
    const double t = y / kSize;
    rgb[0] = 0.98 - 0.06 * t;
    rgb[1] = 0.96 - 0.04 * t;
    rgb[2] = 0.90 + 0.04 * t;
    const bool a = onRing(kRings[0], x, y), b = onRing(kRings[1], x, y);
    const Ring* top = nullptr;
    if (a && b)
        top = y < kSize / 2.0 ? &kRings[0] : &kRings[1];
    else if (a)
        top = &kRings[0];
    else if (b)
        top = &kRings[1];
    if (top) {
        rgb[0] = top->r;
        rgb[1] = top->g;
        rgb[2] = top->b;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_decal OUTPUT\n");
        return 2;
    }
    std::vector<unsigned char> pixels(std::size_t(kSize) * kSize * 3);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    double rgb[3];
                    shade(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples, rgb);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgb[c];
                }
            }
            for (int c = 0; c < 3; ++c)
                pixels[(std::size_t(py) * kSize + px) * 3 + c] =
                    (unsigned char)std::lround(255.0 * sum[c] / (kSamples * kSamples));
        }
    }
    const std::string target = argv[1];
    const std::string temp = target + ".tmp" + std::to_string(getpid());
    if (unsigned error = lodepng::encode(temp, pixels, kSize, kSize, LCT_RGB)) {
        std::fprintf(stderr, "make_decal: %s\n", lodepng_error_text(error));
        std::remove(temp.c_str());
        return 1;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "make_decal: cannot write %s\n", target.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
