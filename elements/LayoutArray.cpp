/*
 * Owns a raw array of doubles with its count. Copying builds a fresh array, and assignment and
 * resize swap it in, so each LayoutArray frees only the array it holds.
 */
#include "elements/LayoutArray.h"

#include <algorithm>
#include <cmath>

// The value-initialised array is all zeros.
LayoutArray::LayoutArray(int n)
    : size(n)
    , values(n > 0 ? new double[n]() : nullptr)
{
}

LayoutArray::LayoutArray(int n, double value)
    : LayoutArray(n)
{
    // For n <= 0 values is null while size keeps n, and norm then sums nothing because its loop
    // never runs.
    if (values)
        std::fill(values, values + size, value);
}

LayoutArray::LayoutArray(const LayoutArray& other)
    : LayoutArray(other.size)
{
    if (values)
        std::copy(other.values, other.values + size, values);
}

LayoutArray& LayoutArray::operator=(const LayoutArray& other)
{
    if (this != &other) {
        // Copying before swapping leaves this unchanged if the allocation throws; the old array
        // leaves with copy and is freed there.
        LayoutArray copy(other);
        std::swap(size, copy.size);
        std::swap(values, copy.values);
    }
    return *this;
}

LayoutArray::~LayoutArray()
{
    delete[] values;
}

double LayoutArray::norm() const
{
    double sum = 0.0;
    for (int i = 0; i < size; ++i)
        sum += values[i] * values[i];
    return std::sqrt(sum);
}

void LayoutArray::resize(int n)
{
    if (n == size)
        return;
    // The old values are not kept: fresh holds n zeros and takes the old array away to free it.
    LayoutArray fresh(n);
    std::swap(size, fresh.size);
    std::swap(values, fresh.values);
}

HistoricLayout::HistoricLayout(double key, const LayoutArray& coordinates)
    : key(key)
    , coordinates(coordinates)
{
}
