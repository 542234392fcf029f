/*
 * Translates between the free optimisation vector and a data set's full layout, where full index
 * 2i is entity i's x and 2i + 1 its y, and fixed variables have no place in the vector. The
 * readers take a coordinate from the vector when it has a place there and from the entity's stored
 * value otherwise. The writers go the other way: they fill a vector from the stored layout, or
 * move a pair of sets to a vector's point.
 */
#include "optimization/OptimizationVariables.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "optimization/ActiveGeometry.h"

#include <algorithm>
#include <utility>

int fullVariableIndex(int v, std::vector<int> fixed)
{
    // The caller's list is copied and then sorted, so its order does not matter. Each fixed index
    // at or below the index reached so far moves v one full slot further. With fixed {1, 3}, v = 1
    // gives 2 and v = 2 gives 4.
    std::sort(fixed.begin(), fixed.end());
    int c = 0;
    for (int f : fixed)
        if (v + c >= f)
            ++c;
    return v + c;
}

bool variableEntity(int v, std::vector<int> fixed, int& entity)
{
    if (v < 0) {
        entity = -1;
        return true;
    }
    // The full index is 2 × entity plus 0 for x or 1 for y, so g = 5 is entity 2's y.
    const int g = fullVariableIndex(v, std::move(fixed));
    entity = g / 2;
    return g % 2 == 0;
}

namespace {

double coordinateFromVariables(int full, double stored, const ERData& data, const double* values)
{
    const int place = freeVariableIndex(full, data.fixedVariables);
    // A negative place means the full index is fixed, so the stored coordinate stands.
    return place < 0 ? stored : values[place];
}

} // namespace

double entityXFromVariables(int i, const ERData& data, const double* values)
{
    return coordinateFromVariables(2 * i, data.entityX(i), data, values);
}

double entityYFromVariables(int i, const ERData& data, const double* values)
{
    return coordinateFromVariables(2 * i + 1, data.entityY(i), data, values);
}

std::vector<int> relationshipOrderFromVariables(const ERData& data, const Relationship& rel, int n,
                                                const double* values)
{
    if (n != data.freeVariableCount()) {
        printError("wrong input x");
        return {};
    }
    const std::vector<int> fixed = data.sortedFixedVariables();
    // Each coordinate is read on its own, from values when it is free and from the entity when it
    // is fixed. An entity can therefore be ordered at a point moved along one axis only.
    return drawingOrder(rel, [&](int c) {
        const Entity* e = data.entityList[static_cast<std::size_t>(c)];
        const int xp = xVariableIndex(c, fixed);
        const int yp = yVariableIndex(c, fixed);
        return Point3{xp < 0 ? e->x : values[xp], yp < 0 ? e->y : values[yp], 0.0};
    });
}

namespace {

// Every entity's position with the set's count free variables at values: a free entity at
// (x, y, 0), one with a fixed coordinate where it is.
std::vector<Point3> locationsAt(const ERData& data, int count, const double* values)
{
    const std::vector<int> fixed = data.sortedFixedVariables();
    std::vector<Point3> points;
    points.reserve(data.entityList.size());
    for (const Entity* e : data.entityList) {
        const int xp = xVariableIndex(e->getIndex(), fixed);
        const int yp = yVariableIndex(e->getIndex(), fixed);
        // The vector places an entity only when both its coordinates are free and fall within the
        // first count values. Otherwise its stored location is kept whole.
        const bool free = xp >= 0 && yp >= 0 && xp < count && yp < count;
        points.push_back(free ? Point3{values[xp], values[yp], 0.0} : e->getLoc());
    }
    return points;
}

} // namespace

void setDualVectorLocations(ERData& prime, int n, const double* xPrime, ERData& dual, int m, const double* xDual)
{
    // Both point lists are built before either set changes.
    std::vector<Point3> primePoints = locationsAt(prime, n, xPrime);
    std::vector<Point3> dualPoints = locationsAt(dual, m, xDual);
    // Nothing allocates from here on.
    prime.setLocationPoints(std::move(primePoints));
    dual.setLocationPoints(std::move(dualPoints));
}

void fillPrimeVariables(const ERData& data, double* x)
{
    const std::vector<int> fixed = data.sortedFixedVariables();
    for (const Entity* e : data.entityList) {
        const int xp = xVariableIndex(e->getIndex(), fixed);
        const int yp = yVariableIndex(e->getIndex(), fixed);
        // An entity with either coordinate fixed is skipped. The place of its other, free
        // coordinate keeps whatever the caller had written there.
        if (xp < 0 || yp < 0)
            continue;
        x[xp] = e->x;
        x[yp] = e->y;
    }
}
