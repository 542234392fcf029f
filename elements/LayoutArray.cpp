#include "elements/LayoutArray.h"

#include <algorithm>

LayoutArray::LayoutArray(int n)
    : size(n)
    , values(n > 0 ? new double[n]() : nullptr)
{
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

HistoricLayout::HistoricLayout(double key, const LayoutArray& coordinates)
    : key(key)
    , coordinates(coordinates)
{
}
