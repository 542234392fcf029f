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

#include <limits>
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
    // Forget the orders worked out so far (after the positions of their members changed).
    void forgetOrder(int r);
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

// Member indices of rel in ascending order, into out. The energy visits members in this order
// (sums of positions, the input of angular orders): refreshing centres for drawing re-sorts the
// stored member list, and a run must not compute differently for having been shown.
void membersInIndexOrder(const Relationship& rel, std::vector<int>& out);
// Entity indices ordered by the angle of their points around the points' centroid, ties kept in
// the given order: orderIndicesAroundCentroid into storage the caller keeps (byAngle is scratch).
void orderAroundCentroid(const std::vector<int>& indices, const std::vector<double>& xs, const std::vector<double>& ys,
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
