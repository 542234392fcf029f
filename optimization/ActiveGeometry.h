#pragma once
// Entity positions of one energy evaluation, and the geometry the terms share (vertex orders,
// polyline lengths, segment distances, polygon regularity).
//
// Every template here works on T = ActiveReal (recorded for the gradient, AutoDiff.h) and on
// T = double (a value alone): the term code is written once, so both give the same value.
// Free coordinates are the variables x of the vector; a fixed coordinate is a constant equal
// to the entity's stored position. Orders are decided on values and carry no derivative.

#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/ValueTypes.h"
#include "optimization/ActiveReal.h"
#include "optimization/ExactSum.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

class ERData;

// A point of two numbers, such as a relationship centre. Copying an active point records two
// new active numbers.
template <class T>
struct BasicActivePoint
{
    template <class X, class Y>
    BasicActivePoint(X&& px, Y&& py)
        : x(std::forward<X>(px))
        , y(std::forward<Y>(py))
    {
    }

    T x;
    T y;
};
using ActivePoint = BasicActivePoint<ActiveReal>;

// Binds a data set, its variables for one evaluation and, optionally, a list of points.
// Built once per evaluation and shared by the terms, so each vertex order is computed once.
// With n other than the data set's free variable count the context is not valid: every
// coordinate is then the stored one, and the terms refuse to evaluate.
template <class T>
class BasicActiveGeometryContext
{
public:
    BasicActiveGeometryContext(const ERData& data, int n, const T* x,
                               const std::vector<BasicActivePoint<T>>* points = nullptr);
    ~BasicActiveGeometryContext();
    BasicActiveGeometryContext(const BasicActiveGeometryContext&) = delete;
    BasicActiveGeometryContext& operator=(const BasicActiveGeometryContext&) = delete;

    bool valid() const { return valid_; }
    const ERData& data() const { return data_; }

    // Coordinates of entity i (unchecked index).
    const T& x(int i) const { return *xs_[i]; }
    const T& y(int i) const { return *ys_[i]; }
    double xValue(int i) const { return valueOf(x(i)); }
    double yValue(int i) const { return valueOf(y(i)); }

    void setPoints(const std::vector<BasicActivePoint<T>>* points) { points_ = points; }

    // Sum of the segment lengths between consecutive entities; no closing edge, no floor.
    T polylineLength(const std::vector<int>& list) const;
    std::vector<T> polylineLengths(std::vector<std::vector<int>> lists) const;
    // Squared distance from point c of the point list to the segment between entities a and b:
    // to its inner point when the projection falls strictly inside, else to the nearer end
    // (a on a tie, and a and b at one position count as a tie).
    T squaredSegmentDistance(int a, int b, int c) const;

    // Drawing order of relationship r (entity indices) at the values of the positions: the
    // stored order below four entities, else by angle around the centroid.
    const std::vector<int>& order(int r);
    // P^2 - 4c tan(pi/c) |A| of the closed loop: perimeter P with every squared edge floored at
    // the energy division threshold, signed area A. 0 for a regular polygon. At least 3 entries.
    T polygonRegularity(const std::vector<int>& loop) const;

private:
    const ERData& data_;
    const std::vector<BasicActivePoint<T>>* points_;
    bool valid_;
    // Kept in a pool between contexts, so that an evaluation reuses the last one's storage.
    struct Buffers;
    Buffers* b_;
    const T* const* xs_;
    const T* const* ys_;
};
using ActiveGeometryContext = BasicActiveGeometryContext<ActiveReal>;

// term(context) on a context of its own over the variables; "wrong input x" and NaN when n is
// not the data set's free variable count.
template <class T, class Term>
T onOwnContext(const ERData& data, int n, const T* x, Term term)
{
    BasicActiveGeometryContext<T> context(data, n, x);
    if (!context.valid()) {
        printError("wrong input x");
        return T(std::numeric_limits<double>::quiet_NaN());
    }
    return term(context);
}

// A sum of energy terms whose value is the exact sum of the terms' values rounded once
// (ExactSum): it does not depend on the order the terms come in, so a sum worked out in parts,
// by difference or with terms counted several times gives the same value. On active numbers the
// terms are recorded as well, and result() carries their derivative with that value.
template <class T>
class TermSum
{
public:
    void add(const T& term)
    {
        exact_.add(valueOf(term));
        if constexpr (!std::is_same_v<T, double>)
            active_ += term;
    }
    T result() const
    {
        if constexpr (std::is_same_v<T, double>) {
            return exact_.value();
        } else {
            // The recorded sum differs from the exact one by rounding only: a constant shift.
            return T(active_ + (exact_.value() - valueOf(active_)));
        }
    }

private:
    ExactSum exact_;
    T active_ = 0.0;
};

// A key that orders doubles as their values do (all of them, NaNs last by sign and payload).
inline std::int64_t valueOrderKey(double v)
{
    std::int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// at(0) + ... + at(count - 1), added in the order of their values: the same result for the same
// values in any order (a relationship's centre must not change when two members exchange
// positions). order is scratch.
template <class T, class At>
T sumInValueOrder(int count, At at, std::vector<std::pair<std::int64_t, int>>& order)
{
    order.clear();
    for (int k = 0; k < count; ++k)
        order.emplace_back(valueOrderKey(valueOf(at(k))), k);
    if (count <= 16) {
        for (int i = 1; i < count; ++i)
            for (int k = i; k > 0 && order[static_cast<std::size_t>(k)] < order[static_cast<std::size_t>(k - 1)]; --k)
                std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(k - 1)]);
    } else {
        std::sort(order.begin(), order.end());
    }
    T sum = 0.0;
    for (const auto& o : order)
        sum += at(o.second);
    return sum;
}

// P^2 - 4c tan(pi/c) |A| of the closed loop of c >= 3 entries (see
// BasicActiveGeometryContext::polygonRegularity) at the positions pos gives (x(i), y(i)).
template <class T, class Positions>
T polygonRegularityAt(const Positions& pos, const int* loop, int c, double threshold)
{
    using std::fabs;
    using std::sqrt;
    T perimeter = 0.0;
    T area = 0.0;
    for (int k = 1; k <= c; ++k) {
        const int a = loop[k - 1];
        const int b = loop[k % c];
        T dx = pos.x(b) - pos.x(a);
        T dy = pos.y(b) - pos.y(a);
        T d2 = dx * dx + dy * dy;
        if (threshold > d2)
            d2 = threshold;
        perimeter += sqrt(d2);
        area += pos.x(a) * pos.y(b) - pos.x(b) * pos.y(a);
    }
    area *= 0.5;
    const double C = 4.0 * c * std::tan(M_PI / c);
    return perimeter * perimeter - C * fabs(area);
}

// Member indices of rel in ascending order, into out. The energy visits members in this order
// (sums of positions, the input of angular orders): refreshing centres for drawing re-sorts the
// stored member list, and a run must not compute differently for having been shown.
void membersInIndexOrder(const Relationship& rel, std::vector<int>& out);
// Entity indices ordered by the angle of their points around the points' centroid, ties kept in
// the given order: orderIndicesAroundCentroid into storage the caller keeps (byAngle is scratch).
void orderAroundCentroid(const std::vector<int>& indices, const std::vector<double>& xs, const std::vector<double>& ys,
                         std::vector<std::pair<double, int>>& byAngle, std::vector<int>& out);
void orderAroundCentroid(const int* indices, std::size_t count, const double* xs, const double* ys,
                         std::vector<std::pair<double, int>>& byAngle, std::vector<int>& out);
// Drawing order of rel at the positions at(e) gives (a Point3 per entity index): the stored
// order below four members, else by angle around their centroid, the members taken in index
// order.
template <class At>
std::vector<int> drawingOrder(const Relationship& rel, At at);

// Squared distance from q to the segment a-b (see squaredSegmentDistance above).
template <class T>
T squaredPointSegmentDistance(const T& ax, const T& ay, const T& bx, const T& by, const T& qx, const T& qy);

// Coordinate of entity i from the variables (the data set's free variable count of them) or,
// when fixed, its stored coordinate as a constant.
template <class T>
T activeEntityX(int i, const ERData& data, const T* x);
template <class T>
T activeEntityY(int i, const ERData& data, const T* x);

// Drawing order of relationship r at the positions the variables give. n must be the data
// set's free variable count, else "wrong input x" and an empty order.
template <class T>
std::vector<int> activePolygonOrder(const ERData& data, int r, int n, const T* x);
// The same for a relationship object of the data set.
template <class T>
std::vector<int> activeRelationshipOrder(const ERData& data, const Relationship& rel, int n, const T* x);

// Regularity of a loop of at least 3 entities (see polygonRegularity above).
template <class T>
T calcPolygonRegularity(const ERData& data, const std::vector<int>& loop, const T* x);

template <class At>
std::vector<int> drawingOrder(const Relationship& rel, At at)
{
    if (rel.getCardinality() < 4)
        return rel.getEntityIndices();
    std::vector<int> members;
    membersInIndexOrder(rel, members);
    std::vector<Point3> points;
    points.reserve(members.size());
    for (int e : members)
        points.push_back(at(e));
    return orderIndicesAroundCentroid(members, points);
}
