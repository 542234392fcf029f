/*
 * Evaluates layout geometry over a vector of free variables, for plain doubles and for ActiveReal
 * alike. A context maps every entity's x and y either to its slot in the variable vector or to a
 * constant holding its stored position, then answers polyline lengths, point-to-segment distances,
 * cached polygon vertex orders and polygon regularity through those pointers. Contexts take their
 * scratch buffers from a per-type stack and give them back on destruction, so nested contexts each
 * hold their own. The free functions answer single coordinates and vertex orders without a
 * context, looking each variable up in the sorted fixed list.
 */
#include "optimization/ActiveGeometry.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "erdata/VariableIndex.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

// Entity indices of the relationship sorted ascending; this is the order that ties in
// orderAroundCentroid fall back to.
void membersInIndexOrder(const Relationship& rel, std::vector<int>& out)
{
    out.clear();
    for (const Entity* e : rel.entityList())
        out.push_back(e->getIndex());
    std::sort(out.begin(), out.end());
}

// Scratch reused across contexts: per-entity pointers to each coordinate, storage for the constant
// ones, cached vertex orders per relationship with their known flags, the sorted fixed variables
// and the working lists of order().
template <class T>
struct BasicActiveGeometryContext<T>::Buffers
{
    std::vector<const T*> xs;
    std::vector<const T*> ys;
    std::vector<T> constants;
    std::vector<std::vector<int>> orders;
    std::vector<char> orderKnown;
    std::vector<int> fixed;
    std::vector<int> members;
    std::vector<std::pair<double, int>> byAngle;
    std::vector<double> memberX, memberY;
};

namespace {

// Free buffers of the contexts of one number type; contexts may nest (a dual evaluation holds
// two), so it is a stack.
template <class Buffers>
std::vector<std::unique_ptr<Buffers>>& bufferPool()
{
    static std::vector<std::unique_ptr<Buffers>> pool;
    return pool;
}

// NaN angles sort after every number and tie with each other, which keeps the ordering strict and
// weak.
bool angleBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

} // namespace

void orderAroundCentroid(const std::vector<int>& indices, const std::vector<double>& xs, const std::vector<double>& ys,
                         std::vector<std::pair<double, int>>& byAngle, std::vector<int>& out)
{
    orderAroundCentroid(indices.data(), indices.size(), xs.data(), ys.data(), byAngle, out);
}

void orderAroundCentroid(const int* indices, std::size_t size, const double* xs, const double* ys,
                         std::vector<std::pair<double, int>>& byAngle, std::vector<int>& out)
{
    double cx = 0.0, cy = 0.0;
    for (std::size_t k = 0; k < size; ++k) {
        cx += xs[k];
        cy += ys[k];
    }
    const double count = static_cast<double>(size);
    cx /= count;
    cy /= count;
    byAngle.clear();
    for (std::size_t k = 0; k < size; ++k)
        byAngle.emplace_back(std::atan2(ys[k] - cy, xs[k] - cx), indices[k]);
    auto before = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return angleBefore(a.first, b.first);
    };
    if (byAngle.size() <= 32) {
        // Insertion sort: stable like stable_sort (so the same result) and without its buffer.
        for (std::size_t i = 1; i < byAngle.size(); ++i)
            for (std::size_t k = i; k > 0 && before(byAngle[k], byAngle[k - 1]); --k)
                std::swap(byAngle[k], byAngle[k - 1]);
    } else {
        std::stable_sort(byAngle.begin(), byAngle.end(), before);
    }
    out.clear();
    for (const auto& p : byAngle)
        out.push_back(p.second);
}

template <class T>
BasicActiveGeometryContext<T>::BasicActiveGeometryContext(const ERData& data, int n, const T* x,
                                                          const std::vector<BasicActivePoint<T>>* points)
    : data_(data)
    , points_(points)
    , valid_(n == data.freeVariableCount())
{
    // A free buffer from the pool when there is one, else a new one; the destructor returns it.
    auto& pool = bufferPool<Buffers>();
    if (pool.empty()) {
        b_ = new Buffers;
    } else {
        b_ = pool.back().release();
        pool.pop_back();
    }
    const int count = data.entityCount();
    b_->xs.resize(static_cast<std::size_t>(count));
    b_->ys.resize(static_cast<std::size_t>(count));
    // Cached orders are forgotten for each new context, while the order lists only grow so their
    // storage is kept.
    b_->orderKnown.assign(static_cast<std::size_t>(data.relationshipCount()), 0);
    if (b_->orders.size() < b_->orderKnown.size())
        b_->orders.resize(b_->orderKnown.size());
    // One walk over the full indices with the sorted fixed list gives every place.
    b_->fixed = data.sortedFixedVariables();
    const std::vector<int>& fixed = b_->fixed;
    // The constants are pointed at: room for all of them first.
    b_->constants.clear();
    // Reserved up front so emplace_back never reallocates and the pointers taken to earlier
    // constants stay valid.
    b_->constants.reserve(valid_ ? fixed.size() : static_cast<std::size_t>(2 * count));
    std::size_t nextFixed = 0;
    int place = 0;
    // Full index 2e is entity e's x and 2e+1 its y; place counts the free ones seen so far. With
    // two entities and fixed list {1}: x0 -> x[0], y0 -> constant, x1 -> x[1], y1 -> x[2].
    for (int full = 0; full < 2 * count; ++full) {
        while (nextFixed < fixed.size() && fixed[nextFixed] < full)
            ++nextFixed;
        const bool isFixed = nextFixed < fixed.size() && fixed[nextFixed] == full;
        const int entity = full / 2;
        const T* p = nullptr;
        // With a wrong variable count x is never read: every coordinate is its stored value.
        if (isFixed || !valid_) {
            b_->constants.emplace_back(full % 2 == 0 ? data.entityX(entity) : data.entityY(entity));
            p = &b_->constants.back();
        } else {
            p = x + place;
        }
        if (!isFixed)
            ++place;
        (full % 2 == 0 ? b_->xs : b_->ys)[static_cast<std::size_t>(entity)] = p;
    }
    xs_ = b_->xs.data();
    ys_ = b_->ys.data();
}

template <class T>
BasicActiveGeometryContext<T>::~BasicActiveGeometryContext()
{
    // Active constants belong to this evaluation's recording.
    b_->constants.clear();
    // Kept for the next context, unless the pool has no memory to hold them (a destructor must
    // not throw).
    try {
        bufferPool<Buffers>().emplace_back(b_);
    } catch (const std::bad_alloc&) {
        delete b_;
    }
}

template <class T>
T BasicActiveGeometryContext<T>::polylineLength(const std::vector<int>& list) const
{
    using std::sqrt;
    // Open polyline: consecutive pairs only, no closing segment; fewer than two indices give 0.
    T length = 0.0;
    for (std::size_t k = 1; k < list.size(); ++k) {
        const int a = list[k - 1];
        const int b = list[k];
        T dx = x(b) - x(a);
        T dy = y(b) - y(a);
        length += sqrt(dx * dx + dy * dy);
    }
    return length;
}

template <class T>
std::vector<T> BasicActiveGeometryContext<T>::polylineLengths(std::vector<std::vector<int>> lists) const
{
    std::vector<T> lengths;
    lengths.reserve(lists.size());
    for (const std::vector<int>& list : lists)
        lengths.push_back(polylineLength(list));
    return lengths;
}

template <class T>
T squaredPointSegmentDistance(const T& ax, const T& ay, const T& bx, const T& by, const T& qx, const T& qy)
{
    T abx = bx - ax;
    T aby = by - ay;
    T ab2 = abx * abx + aby * aby;
    // Ends at one position make the projection 0/0; decide that on the value, so that no
    // undefined quotient is recorded.
    if (ab2 != 0.0) {
        T t = ((qx - ax) * abx + (qy - ay) * aby) / ab2;
        // Only a projection strictly inside the segment uses the foot of the perpendicular: for
        // a=(0,0), b=(2,0), q=(1,1), t=0.5 and the result is 1; for q=(3,1), t=1.5 and the nearer
        // end b gives 2.
        if (0.0 < t && t < 1.0) {
            T px = ax + t * abx - qx;
            T py = ay + t * aby - qy;
            return px * px + py * py;
        }
    }
    T bqx = bx - qx;
    T bqy = by - qy;
    T aqx = ax - qx;
    T aqy = ay - qy;
    T toB = bqx * bqx + bqy * bqy;
    T toA = aqx * aqx + aqy * aqy;
    if (toB < toA)
        return toB;
    return toA;
}

template <class T>
T BasicActiveGeometryContext<T>::squaredSegmentDistance(int a, int b, int c) const
{
    // c indexes the point list given to the constructor, which must then have been supplied; a and
    // b are entity indices.
    const BasicActivePoint<T>& q = (*points_)[static_cast<std::size_t>(c)];
    return squaredPointSegmentDistance<T>(x(a), y(a), x(b), y(b), q.x, q.y);
}

template <class T>
const std::vector<int>& BasicActiveGeometryContext<T>::order(int r)
{
    const std::size_t slot = static_cast<std::size_t>(r);
    std::vector<int>& out = b_->orders[slot];
    // Computed at most once per context; the reference stays valid for the context's life since
    // orders is only resized in the constructor.
    if (b_->orderKnown[slot])
        return out;
    b_->orderKnown[slot] = 1;
    // As drawingOrder, into storage kept from earlier evaluations.
    const Relationship& rel = *data_.relationshipList[slot];
    out.clear();
    // Up to three members keep the relationship's own entity order.
    if (rel.getCardinality() < 4) {
        for (const Entity* e : rel.entityList())
            out.push_back(e->getIndex());
        return out;
    }
    std::vector<int>& members = b_->members;
    membersInIndexOrder(rel, members);
    b_->memberX.clear();
    b_->memberY.clear();
    for (int e : members) {
        b_->memberX.push_back(xValue(e));
        b_->memberY.push_back(yValue(e));
    }
    // Members come in index order, so equal angles fall back to index order through the stable
    // sort.
    orderAroundCentroid(members, b_->memberX, b_->memberY, b_->byAngle, out);
    return out;
}

template <class T>
T BasicActiveGeometryContext<T>::polygonRegularity(const std::vector<int>& loop) const
{
    return polygonRegularityAt<T>(*this, loop.data(), static_cast<int>(loop.size()),
                                  mainSettings().energyDivisionThreshold);
}

namespace {

template <class T>
T activeCoordinate(int full, double stored, const ERData& data, const T* x)
{
    // Place of the full index among the free variables, negative for a fixed one, found in the
    // sorted fixed list on every call.
    const int place = freeVariableIndex(full, data.sortedFixedVariables());
    if (place < 0)
        return T(stored);
    return x[place];
}

} // namespace

template <class T>
T activeEntityX(int i, const ERData& data, const T* x)
{
    return activeCoordinate(2 * i, data.entityX(i), data, x);
}

template <class T>
T activeEntityY(int i, const ERData& data, const T* x)
{
    return activeCoordinate(2 * i + 1, data.entityY(i), data, x);
}

template <class T>
std::vector<int> activePolygonOrder(const ERData& data, int r, int n, const T* x)
{
    // On a wrong variable count an error is reported and the order is empty.
    if (n != data.freeVariableCount()) {
        printError("wrong input x");
        return {};
    }
    // Fewer than four members: the stored entity indices as they are, without reading any
    // position.
    if (data.relationshipCardinality(r) < 4)
        return data.relationshipEntityIndices(r);
    std::vector<Point3> points;
    for (int e : data.relationshipEntityIndices(r))
        points.push_back(Point3{valueOf(activeEntityX(e, data, x)), valueOf(activeEntityY(e, data, x)), 0.0});
    return data.relationshipVertexOrder(r, points);
}

template <class T>
std::vector<int> activeRelationshipOrder(const ERData& data, const Relationship& rel, int n, const T* x)
{
    if (n != data.freeVariableCount()) {
        printError("wrong input x");
        return {};
    }
    std::vector<Point3> points;
    // Unlike activePolygonOrder, every cardinality goes through the relationship's own vertex
    // order.
    for (int e : rel.getEntityIndices())
        points.push_back(Point3{valueOf(activeEntityX(e, data, x)), valueOf(activeEntityY(e, data, x)), 0.0});
    return rel.getVertexOrder(points);
}

template <class T>
T calcPolygonRegularity(const ERData& data, const std::vector<int>& loop, const T* x)
{
    // A context with the matching count, so its free coordinates come from x.
    BasicActiveGeometryContext<T> context(data, data.freeVariableCount(), x);
    return context.polygonRegularity(loop);
}

// Explicit instantiations for the two number types the geometry is evaluated with.
#define KOVA_INSTANTIATE_GEOMETRY(T)                                                                       \
    template class BasicActiveGeometryContext<T>;                                                          \
    template T squaredPointSegmentDistance<T>(const T&, const T&, const T&, const T&, const T&, const T&); \
    template T activeEntityX<T>(int, const ERData&, const T*);                                             \
    template T activeEntityY<T>(int, const ERData&, const T*);                                             \
    template std::vector<int> activePolygonOrder<T>(const ERData&, int, int, const T*);                    \
    template std::vector<int> activeRelationshipOrder<T>(const ERData&, const Relationship&, int, const T*); \
    template T calcPolygonRegularity<T>(const ERData&, const std::vector<int>&, const T*);

KOVA_INSTANTIATE_GEOMETRY(double)
KOVA_INSTANTIATE_GEOMETRY(ActiveReal)
