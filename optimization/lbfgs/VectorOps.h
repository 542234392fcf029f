#pragma once
// Dense vector helpers of the minimiser: plain loops over contiguous doubles, unrolled by
// four. Sums run strictly left to right with one accumulator, so a result does not depend
// on how the loop is unrolled.

#include <cmath>

// y += a * x
inline void vectorAxpy(int n, double a, const double* x, double* y)
{
    int i = 0;
    const int n4 = n - n % 4;
    for (; i < n4; i += 4) {
        y[i] += a * x[i];
        y[i + 1] += a * x[i + 1];
        y[i + 2] += a * x[i + 2];
        y[i + 3] += a * x[i + 3];
    }
    for (; i < n; ++i)
        y[i] += a * x[i];
}

inline double vectorDot(int n, const double* x, const double* y)
{
    double sum = 0.0;
    int i = 0;
    const int n4 = n - n % 4;
    for (; i < n4; i += 4) {
        sum += x[i] * y[i];
        sum += x[i + 1] * y[i + 1];
        sum += x[i + 2] * y[i + 2];
        sum += x[i + 3] * y[i + 3];
    }
    for (; i < n; ++i)
        sum += x[i] * y[i];
    return sum;
}

inline double vectorNorm(int n, const double* x)
{
    return std::sqrt(vectorDot(n, x, x));
}

// x *= a
inline void vectorScale(int n, double a, double* x)
{
    int i = 0;
    const int n4 = n - n % 4;
    for (; i < n4; i += 4) {
        x[i] *= a;
        x[i + 1] *= a;
        x[i + 2] *= a;
        x[i + 3] *= a;
    }
    for (; i < n; ++i)
        x[i] *= a;
}
