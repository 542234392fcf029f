#include "erdata/RepulsionKernel.h"

#include <cmath>
#include <cstring>

// Vectors wider than the baseline instruction set are only ever used inside functions built
// for a wider set; the warning about their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__) || defined(__i386__)
#define KOVA_REPULSION_X86 1
#endif

#define KOVA_ALWAYS_INLINE inline __attribute__((always_inline))

namespace {

// Pairs per step. Pair k always lands in lane k mod 8, whatever the vector width.
constexpr int laneCount = 8;

template <int W>
struct Lanes
{
    typedef double D __attribute__((vector_size(8 * W)));
    typedef long long L __attribute__((vector_size(8 * W)));
    typedef unsigned long long U __attribute__((vector_size(8 * W)));
};

template <class V, class S>
KOVA_ALWAYS_INLINE V splat(S v)
{
    return V{} + v;
}

// x^a for finite x > 0, lane by lane: log(x) from the fdlibm reduction and polynomial, a*log(x)
// carried in two doubles so the exponential keeps full relative accuracy, then the fdlibm
// exponential. Within a few units in the last place of pow over the whole double range for
// the exponents a layout uses (|a| up to about 8; the error grows with |a|); results too
// large or too small become infinity or zero as pow's do.
template <int W>
KOVA_ALWAYS_INLINE typename Lanes<W>::D power(const typename Lanes<W>::D& x, double a)
{
    typedef typename Lanes<W>::D D;
    typedef typename Lanes<W>::L L;
    typedef typename Lanes<W>::U U;
    const double ln2Hi = 6.93147180369123816490e-01; // trailing zeros: k * ln2Hi is exact
    const double ln2Lo = 1.90821492927058770002e-10;
    const double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01, lg3 = 2.857142874366239149e-01,
                 lg4 = 2.222219843214978396e-01, lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                 lg7 = 1.479819860511658591e-01;
    const double p1 = 1.66666666666666019037e-01, p2 = -2.77777777770155933842e-03, p3 = 6.61375632143793436117e-05,
                 p4 = -1.65339022054652515390e-06, p5 = 4.13813679705723846039e-08;
    const double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const long long shifterBits = 0x4338000000000000LL;

    // x = 2^k * m with m in [sqrt(2)/2, sqrt(2)).
    L bits = (L)x + splat<L>(0x3ff0000000000000LL - 0x3fe6a09e00000000LL);
    const L k = (L)((U)bits >> 52) - 0x3ff;
    bits = (bits & splat<L>(0x000fffffffffffffLL)) + splat<L>(0x3fe6a09e00000000LL);
    const D f = (D)bits - 1.0;
    const D dk = (D)(k + shifterBits) - shifter;

    // log(m) + k * ln2Lo, and k * ln2Hi exactly.
    const D hfsq = 0.5 * f * f;
    const D s = f / (2.0 + f);
    const D z = s * s;
    const D w = z * z;
    const D t1 = w * (lg2 + w * (lg4 + w * lg6));
    const D t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
    const D logLo = s * (hfsq + (t2 + t1)) + dk * ln2Lo - hfsq + f;
    const D logHi = dk * ln2Hi;

    // y = a * log(x) as yHi + yLo: Dekker's exact product for a * logHi (no fused operations).
    const double splitter = 134217729.0; // 2^27 + 1
    const double ca = splitter * a;
    const double aHi = ca - (ca - a);
    const double aLo = a - aHi;
    const D productHi = a * logHi;
    const D cl = splitter * logHi;
    const D lHi = cl - (cl - logHi);
    const D lLo = logHi - lHi;
    const D productLo = ((aHi * lHi - productHi) + aHi * lLo + aLo * lHi) + aLo * lLo;
    const D q = a * logLo;
    D yHi = productHi + q;
    // |productHi| >= |q| unless k = 0, where productHi is 0: the fast two-sum is exact.
    const D yLo = (productHi - yHi) + q + productLo;

    // exp(yHi + yLo) = 2^n * exp(r), |r| <= ln2 / 2. Beyond +-1e5 the result is infinity or
    // zero anyway; the bound keeps n within what the rounding trick handles.
    yHi = yHi > 1e5 ? splat<D>(1e5) : yHi;
    yHi = yHi < -1e5 ? splat<D>(-1e5) : yHi;
    D n = (yHi * 1.44269504088896338700 + shifter) - shifter;
    const D rHi = yHi - n * ln2Hi;
    const D rLo = n * ln2Lo - yLo;
    const D r = rHi - rLo;
    const D t = r * r;
    const D c = r - t * (p1 + t * (p2 + t * (p3 + t * (p4 + t * p5))));
    const D e = 1.0 - ((rLo - (r * c) / (2.0 - c)) - rHi);

    // 2^n in two factors, so that results near the ends of the range round once.
    n = n < -2000.0 ? splat<D>(-2000.0) : n;
    n = n > 2000.0 ? splat<D>(2000.0) : n;
    const L ni = (L)(n + shifter) - splat<L>(shifterBits);
    const L n1 = (L)((U)(ni + 4096) >> 1) - 2048;
    const L n2 = ni - n1;
    return e * (D)((n1 + 1023) << 52) * (D)((n2 + 1023) << 52);
}

enum class Falloff
{
    Linear,
    Square,
    Cube,
    General
};

// The factor s of one vector of pairs: the pair adds (p - at) * s.
template <int W, Falloff F>
KOVA_ALWAYS_INLINE typename Lanes<W>::D pairScale(const typename Lanes<W>::D& d2, double strength, double a)
{
    typedef typename Lanes<W>::D D;
    typedef typename Lanes<W>::L L;
    const L near = d2 <= repulsionNearDistance * repulsionNearDistance;
    const D safe = near ? splat<D>(1.0) : d2;
    D s;
    if (F == Falloff::Linear) {
        s = strength / safe;
    } else if (F == Falloff::Cube) {
        s = strength / (safe * safe);
    } else if (F == Falloff::Square) {
        D root;
        for (int l = 0; l < W; ++l)
            root[l] = std::sqrt(safe[l]);
        s = strength / (safe * root);
    } else {
        s = strength * power<W>(safe, a);
    }
    long long any = 0;
    for (int l = 0; l < W; ++l)
        any |= near[l];
    if (any)
        for (int l = 0; l < W; ++l)
            if (near[l])
                s[l] = d2[l] == 0.0 ? 0.0 : strength / repulsionNearDistance / std::sqrt(d2[l]);
    return s;
}

template <int W, Falloff F>
KOVA_ALWAYS_INLINE void addBlock(const double* bx, const double* by, const double* bz, const Point3& at,
                                 double strength, double a, typename Lanes<W>::D* sx, typename Lanes<W>::D* sy,
                                 typename Lanes<W>::D* sz)
{
    typedef typename Lanes<W>::D D;
    for (int part = 0; part < laneCount / W; ++part) {
        D dx, dy, dz;
        std::memcpy(&dx, bx + part * W, sizeof dx);
        std::memcpy(&dy, by + part * W, sizeof dy);
        std::memcpy(&dz, bz + part * W, sizeof dz);
        dx -= at.x;
        dy -= at.y;
        dz -= at.z;
        const D s = pairScale<W, F>(dx * dx + dy * dy + dz * dz, strength, a);
        sx[part] += dx * s;
        sy[part] += dy * s;
        sz[part] += dz * s;
    }
}

template <int W, Falloff F>
KOVA_ALWAYS_INLINE Point3 sumPairs(const double* x, const double* y, const double* z, size_t n, const Point3& at,
                                   double strength, double a)
{
    typedef typename Lanes<W>::D D;
    D sx[laneCount / W] = {};
    D sy[laneCount / W] = {};
    D sz[laneCount / W] = {};
    const size_t full = n - n % laneCount;
    for (size_t k = 0; k < full; k += laneCount)
        addBlock<W, F>(x + k, y + k, z + k, at, strength, a, sx, sy, sz);
    if (full < n) {
        // The missing pairs sit on `at` and add nothing.
        double bx[laneCount], by[laneCount], bz[laneCount];
        for (int l = 0; l < laneCount; ++l) {
            const size_t k = full + static_cast<size_t>(l);
            bx[l] = k < n ? x[k] : at.x;
            by[l] = k < n ? y[k] : at.y;
            bz[l] = k < n ? z[k] : at.z;
        }
        addBlock<W, F>(bx, by, bz, at, strength, a, sx, sy, sz);
    }
    Point3 f;
    for (int part = 0; part < laneCount / W; ++part)
        for (int l = 0; l < W; ++l) {
            f.x += sx[part][l];
            f.y += sy[part][l];
            f.z += sz[part][l];
        }
    return f;
}

template <int W>
KOVA_ALWAYS_INLINE Point3 sumByFalloff(const double* x, const double* y, const double* z, size_t n, const Point3& at,
                                       double strength, double exponent)
{
    if (exponent == 1.0)
        return sumPairs<W, Falloff::Linear>(x, y, z, n, at, strength, 0.0);
    if (exponent == 2.0)
        return sumPairs<W, Falloff::Square>(x, y, z, n, at, strength, 0.0);
    if (exponent == 3.0)
        return sumPairs<W, Falloff::Cube>(x, y, z, n, at, strength, 0.0);
    // m / d = strength / d^(p+1) = strength * (d^2)^(-(p+1)/2).
    return sumPairs<W, Falloff::General>(x, y, z, n, at, strength, -(exponent + 1.0) * 0.5);
}

Point3 sumPortable(const double* x, const double* y, const double* z, size_t n, const Point3& at, double strength,
                   double exponent)
{
    return sumByFalloff<2>(x, y, z, n, at, strength, exponent);
}

#ifdef KOVA_REPULSION_X86
__attribute__((target("avx2"))) Point3 sumAvx2(const double* x, const double* y, const double* z, size_t n,
                                                const Point3& at, double strength, double exponent)
{
    return sumByFalloff<4>(x, y, z, n, at, strength, exponent);
}

__attribute__((target("avx512f"))) Point3 sumAvx512(const double* x, const double* y, const double* z, size_t n,
                                                     const Point3& at, double strength, double exponent)
{
    return sumByFalloff<8>(x, y, z, n, at, strength, exponent);
}
#endif

RepulsionKernelVariant widestVariant()
{
#ifdef KOVA_REPULSION_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return RepulsionKernelVariant::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return RepulsionKernelVariant::Avx2;
#endif
    return RepulsionKernelVariant::Portable;
}

} // namespace

std::vector<RepulsionKernelVariant> supportedRepulsionKernelVariants()
{
    std::vector<RepulsionKernelVariant> out{RepulsionKernelVariant::Portable};
    const RepulsionKernelVariant widest = widestVariant();
    if (widest != RepulsionKernelVariant::Portable)
        out.push_back(RepulsionKernelVariant::Avx2);
    if (widest == RepulsionKernelVariant::Avx512)
        out.push_back(RepulsionKernelVariant::Avx512);
    return out;
}

Point3 repulsionSumWith(RepulsionKernelVariant variant, const double* x, const double* y, const double* z, size_t n,
                        const Point3& at, double strength, double exponent)
{
    // A wider set than the processor has would stop the program.
    static const RepulsionKernelVariant widest = widestVariant();
    if (static_cast<int>(variant) > static_cast<int>(widest))
        variant = widest;
    switch (variant) {
#ifdef KOVA_REPULSION_X86
    case RepulsionKernelVariant::Avx512:
        return sumAvx512(x, y, z, n, at, strength, exponent);
    case RepulsionKernelVariant::Avx2:
        return sumAvx2(x, y, z, n, at, strength, exponent);
#endif
    default:
        return sumPortable(x, y, z, n, at, strength, exponent);
    }
}

Point3 repulsionSum(const double* x, const double* y, const double* z, size_t n, const Point3& at, double strength,
                    double exponent)
{
    static const RepulsionKernelVariant variant = widestVariant();
    return repulsionSumWith(variant, x, y, z, n, at, strength, exponent);
}

double repulsionPower(double x, double a)
{
    typedef Lanes<2>::D D;
    const D v = {x, x};
    return power<2>(v, a)[0];
}
