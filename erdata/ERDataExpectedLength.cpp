#include "erdata/ERData.h"
#include "erdata/ExpectedLength.h"

#include "elements/Relationship.h"
#include "elements/Settings.h"

#include <algorithm>
#include <cmath>

double expectedEdgeLength(int n)
{
    if (n == 1)
        return g_monogonLength + g_monogonSize;
    const MainWindowSettings& s = mainSettings();
    const double L = s.expectedLength;
    // Below three the cut-off polygon has no area and the rule gives no length at all.
    const int e = std::max(s.maxAreaCard, 3);
    double h = L;
    if (n > e)
        h = std::sqrt(e * 0.25 * L * L / std::tan(M_PI / e) * 4.0 * std::tan(M_PI / n) / n);
    if (n == 2)
        h = h * s.digonLengthScale;
    return h;
}

double ERData::expectedEdgeLength(int i) const
{
    return ::expectedEdgeLength(relationshipList[static_cast<size_t>(i)]->getCardinality());
}
