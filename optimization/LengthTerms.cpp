#include "optimization/LengthTerms.h"

#include "elements/Settings.h"
#include "erdata/ERData.h"

#include <cmath>

template <class T>
T regularityTermOf(BasicActiveGeometryContext<T>& context, int i)
{
    const ERData& data = context.data();
    if (data.relationshipCardinality(i) < 3 || !data.isRelationshipOptimizable(i))
        return T(0.0);
    return context.polygonRegularity(context.order(i));
}

template <class T>
T edgeLengthTermOf(BasicActiveGeometryContext<T>& context, int i)
{
    using std::sqrt;
    const ERData& data = context.data();
    const MainWindowSettings& settings = mainSettings();
    const int n = data.relationshipCardinality(i);
    if (n < 2 || (settings.skipDigons && n == 2))
        return T(0.0);
    const std::vector<int>& order = context.order(i);
    const std::size_t m = order.size();
    const double L = data.expectedEdgeLength(i);
    T sum = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        const int a = order[k];
        const int b = order[(k + 1) % m];
        T dx = context.x(b) - context.x(a);
        T dy = context.y(b) - context.y(a);
        T d = sqrt(dx * dx + dy * dy) - L;
        sum += d * d;
    }
    if (n == 2)
        sum = sum * (settings.digonWeight * sum);
    return sum;
}

template <class T>
T calcEnergyAR(BasicActiveGeometryContext<T>& context)
{
    const ERData& data = context.data();
    T energy = 0.0;
    for (int i = 0; i < data.relationshipCount(); ++i) {
        if (data.relationshipCardinality(i) < 3 || !data.isRelationshipOptimizable(i))
            continue;
        energy += regularityTermOf(context, i);
    }
    return energy;
}

template <class T>
T calcEnergyLD(BasicActiveGeometryContext<T>& context)
{
    const ERData& data = context.data();
    const MainWindowSettings& settings = mainSettings();
    T energy = 0.0;
    for (int i = 0; i < data.relationshipCount(); ++i) {
        const int n = data.relationshipCardinality(i);
        if (n < 2 || (settings.skipDigons && n == 2))
            continue;
        energy += edgeLengthTermOf(context, i);
    }
    return energy;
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
    template T regularityTermOf<T>(BasicActiveGeometryContext<T>&, int); \
    template T edgeLengthTermOf<T>(BasicActiveGeometryContext<T>&, int); \
    template T calcEnergyAR<T>(const ERData&, int, const T*);   \
    template T calcEnergyAR<T>(BasicActiveGeometryContext<T>&); \
    template T calcEnergyLD<T>(const ERData&, int, const T*);   \
    template T calcEnergyLD<T>(BasicActiveGeometryContext<T>&);

KOVA_INSTANTIATE_LENGTH_TERMS(double)
KOVA_INSTANTIATE_LENGTH_TERMS(ActiveReal)
