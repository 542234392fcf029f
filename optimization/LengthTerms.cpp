/*
 * Defines the AR and LD terms in two forms. The context form walks the relationships, adds one
 * share each to a TermSum and returns its result. The raw-variable form hands that context form to
 * onOwnContext. Both forms are instantiated for double and ActiveReal.
 */
#include "optimization/LengthTerms.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <cmath>

template <class T>
T calcEnergyAR(BasicActiveGeometryContext<T>& context)
{
    const ERData& data = context.data();
    TermSum<T> energy;
    for (int i = 0; i < data.relationshipCount(); ++i) {
        // Relationships of fewer than three entities, or not marked optimizable, add nothing.
        if (data.relationshipCardinality(i) < 3 || !data.isRelationshipOptimizable(i))
            continue;
        energy.add(context.polygonRegularity(context.order(i)));
    }
    return energy.result();
}

template <class T>
T calcEnergyLD(BasicActiveGeometryContext<T>& context)
{
    const ERData& data = context.data();
    const MainWindowSettings& settings = mainSettings();
    TermSum<T> energy;
    for (int i = 0; i < data.relationshipCount(); ++i) {
        const int n = data.relationshipCardinality(i);
        // Monogons never count. Digons count unless skipDigons is set, and are flagged so that
        // their sum is squared and weighted.
        if (n < 2 || (settings.skipDigons && n == 2))
            continue;
        const std::vector<int>& order = context.order(i);
        energy.add(edgeLengthShareAt<T>(context, order.data(), static_cast<int>(order.size()), data.expectedEdgeLength(i),
                                        n == 2, settings.digonWeight));
    }
    return energy.result();
}

template <class T>
T calcEnergyAR(const ERData& data, int n, const T* x)
{
    return onOwnContext(data, n, x, [](BasicActiveGeometryContext<T>& c) { return calcEnergyAR(c); });
}

template <class T>
T calcEnergyLD(const ERData& data, int n, const T* x)
{
    return onOwnContext(data, n, x, [](BasicActiveGeometryContext<T>& c) { return calcEnergyLD(c); });
}

#define KOVA_INSTANTIATE_LENGTH_TERMS(T)                        \
    template T calcEnergyAR<T>(const ERData&, int, const T*);   \
    template T calcEnergyAR<T>(BasicActiveGeometryContext<T>&); \
    template T calcEnergyLD<T>(const ERData&, int, const T*);   \
    template T calcEnergyLD<T>(BasicActiveGeometryContext<T>&);

KOVA_INSTANTIATE_LENGTH_TERMS(double)
KOVA_INSTANTIATE_LENGTH_TERMS(ActiveReal)
