/*
 * Maps full-layout coordinate indices to free-vector places; the x and y wrappers skip the search
 * when nothing is fixed.
 */
#include "erdata/VariableIndex.h"

#include <algorithm>

int freeVariableIndex(int v, std::vector<int> fixed)
{
    std::sort(fixed.begin(), fixed.end());
    if (std::binary_search(fixed.begin(), fixed.end(), v))
        return -1;
    // Fixed {1, 4}, v = 5: two fixed indices are not greater, giving 3.
    const auto notGreater = std::upper_bound(fixed.begin(), fixed.end(), v) - fixed.begin();
    return v - static_cast<int>(notGreater);
}

int xVariableIndex(int i, const std::vector<int>& sortedFixed)
{
    return sortedFixed.empty() ? 2 * i : freeVariableIndex(2 * i, sortedFixed);
}

int yVariableIndex(int i, const std::vector<int>& sortedFixed)
{
    return sortedFixed.empty() ? 2 * i + 1 : freeVariableIndex(2 * i + 1, sortedFixed);
}
