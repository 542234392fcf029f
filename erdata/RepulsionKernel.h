#pragma once
// The inner loop of the force-directed layouts: the repulsion on one entity from every
// position of a list, n pairs per entity and n^2 per iteration.
//
// Eight pairs are taken at a time in vector lanes, with a power routine of its own for the
// non-integer exponents (the library's pow is a call per pair and dominates the loop).
// Every variant sums in the same lanes and in the same order and uses only correctly
// rounded operations, so results are identical on every processor.

#include "elements/ValueTypes.h"

#include <cstddef>
#include <vector>

// Below this distance the repulsion keeps the strength it has there.
constexpr double repulsionNearDistance = 1e-8;

// Sum over k < n of u_k * m_k, u_k the unit vector from `at` towards position k and
// m_k = strength / |p_k - at|^exponent (strength < 0 pushes apart). A position equal to
// `at` adds nothing; one closer than repulsionNearDistance adds u_k * strength /
// repulsionNearDistance. Exponents 1, 2 and 3 use exact forms without a power.
Point3 repulsionSum(const double* x, const double* y, const double* z, size_t n, const Point3& at, double strength,
                    double exponent);

// The instruction sets the loop can use; Portable runs everywhere.
enum class RepulsionKernelVariant
{
    Portable,
    Avx2,
    Avx512
};

// Those this processor runs, Portable first.
std::vector<RepulsionKernelVariant> supportedRepulsionKernelVariants();
Point3 repulsionSumWith(RepulsionKernelVariant variant, const double* x, const double* y, const double* z, size_t n,
                        const Point3& at, double strength, double exponent);

// x^a for x > 0 by the loop's own routine: within a few units in the last place of pow for
// |a| up to about 8, the error growing in proportion to |a| beyond.
double repulsionPower(double x, double a);
