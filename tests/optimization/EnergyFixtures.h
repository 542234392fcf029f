#pragma once
// Data sets for the energy tests: grids of unit squares and one small set that gives every
// term something to measure; the variables of a set, positions compared as the optimiser moves
// them (x and y), relationship centres checked against them, and evaluation records compared
// field by field.

#include "DataFixtures.h"

#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "optimization/EnergyEvaluation.h"
#include "optimization/OptimizationVariables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

namespace kova::test {

// w x h unit squares sharing their sides; entity (i, j) sits at (i, j) with index j (w + 1) + i.
// jitter > 0 moves every entity by up to jitter in x and y (kovaRand, seeded here).
inline std::unique_ptr<ERData> makeSquareGrid(int w, int h, double jitter = 0.0)
{
    kovaSrand(7);
    std::vector<Point3> points;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i) {
            auto shake = [&] { return jitter * (2.0 * kovaRand() / KOVA_RAND_MAX - 1.0); };
            const double dx = shake();
            const double dy = shake();
            points.push_back(Point3{i + dx, j + dy, 0.0});
        }
    std::vector<std::vector<int>> squares;
    auto at = [w](int i, int j) { return j * (w + 1) + i; };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            squares.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return makeData(points, squares);
}

// A set whose relationships give every term work: a pentagon and a triangle over three of its
// entities, a quadrilateral sharing two entities with the pentagon, a triangle sharing one with
// the quadrilateral, digons with and without shared entities, two monogons on one entity and a
// polygon overlapping the others. Positions are generic (no ties of order or distance).
inline std::unique_ptr<ERData> makeMixedData()
{
    return makeData(
        {
            {0.00, 0.00},  {1.05, -0.12}, {1.38, 0.93}, {0.52, 1.61}, {-0.41, 0.98}, // pentagon
            {0.47, 2.55},  {-0.63, 2.12},                                          // quadrilateral
            {0.21, 3.31},  {-0.52, 3.07},                                          // triangle
            {1.43, 2.71},                                                          // digon end
            {2.07, 1.73},  {2.41, 0.61},                                           // free digon
            {1.79, 3.44},                                                          // monogons
            {1.12, 1.96},  {2.28, 2.37}, {0.96, 0.48},                             // overlapping
        },
        {
            {0, 1, 2, 3, 4},    // 0 pentagon
            {0, 1, 2},          // 1 triangle over three of its entities
            {3, 4, 6, 5},       // 2 quadrilateral sharing 3 and 4
            {6, 7, 8},          // 3 triangle sharing 6
            {7, 9},             // 4 digon sharing 7
            {10, 11},           // 5 free digon
            {12},               // 6 monogon
            {12},               // 7 monogon on the same entity
            {13, 14, 12, 9, 15} // 8 overlapping polygon
        });
}

// Digons over a few entities, many of them repeated, some in the other stored order, with a few
// polygons among them: pairs of digon polygons counted in both orientations.
inline std::unique_ptr<ERData> makeRepeatedDigons()
{
    kovaSrand(29);
    std::vector<Point3> points;
    for (int i = 0; i < 12; ++i)
        points.push_back(Point3{3.0 * kovaRand() / KOVA_RAND_MAX, 3.0 * kovaRand() / KOVA_RAND_MAX, 0.0});
    std::vector<std::vector<int>> lists;
    for (int r = 0; r < 60; ++r) {
        const int a = kovaRand() % 6, b = 6 + kovaRand() % 3;
        lists.push_back(kovaRand() % 2 ? std::vector<int>{a, b} : std::vector<int>{b, a});
        if (r % 10 == 0)
            lists.push_back({a, b, 9 + r % 3, (a + 1) % 6});
    }
    return makeData(points, lists);
}

// The set's prime vector: x and y of every free entity.
inline std::vector<double> variablesOf(const ERData& data)
{
    std::vector<double> x(static_cast<std::size_t>(data.freeVariableCount()));
    fillPrimeVariables(data, x.data());
    return x;
}

// The joint vector of a set and its dual: the set's free variables, then the dual's
// (prime.freeVariableCount() and dual.freeVariableCount() values).
inline std::vector<double> jointVariablesOf(const ERData& prime, const ERData& dual)
{
    std::vector<double> x = variablesOf(prime);
    const std::vector<double> dualPart = variablesOf(dual);
    x.insert(x.end(), dualPart.begin(), dualPart.end());
    return x;
}

// Same length and the same x and y at every position (z is not compared).
inline bool samePositions(const std::vector<Point3>& a, const std::vector<Point3>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].x == b[i].x && a[i].y == b[i].y))
            return false;
    return true;
}

// Every relationship's centre at the mean of its members' positions (x and y, to rounding): the
// centres follow the positions. A failure names the first relationship left behind.
inline ::testing::AssertionResult centresFollowPositions(const ERData& data)
{
    for (const Relationship* r : data.relationshipList) {
        const std::vector<Entity*>& members = r->entityList();
        if (members.empty())
            continue;
        double x = 0.0, y = 0.0;
        for (const Entity* e : members) {
            x += e->x;
            y += e->y;
        }
        x /= static_cast<double>(members.size());
        y /= static_cast<double>(members.size());
        const Point3 c = r->getCenter();
        auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * (1.0 + std::fabs(b)); };
        if (!near(c.x, x) || !near(c.y, y)) {
            std::ostringstream out;
            out.precision(17);
            out << "relationship " << r->getIndex() << " has its centre at (" << c.x << ", " << c.y
                << "), its members' mean at (" << x << ", " << y << ")";
            return ::testing::AssertionFailure() << out.str();
        }
    }
    return ::testing::AssertionSuccess();
}

// The dual of the set, its entities moved off the centres of their counterparts a little
// (seeded): a monogon's counterpart sits on its entity, where every angle of the loop is as good
// as any other.
inline std::unique_ptr<ERData> jitteredDual(ERData& prime)
{
    std::unique_ptr<ERData> dual(prime.buildDualData());
    kovaSrand(11);
    for (Entity* e : dual->entityList)
        e->setLocXYZ(e->x + 0.3 * kovaRand() / KOVA_RAND_MAX, e->y - 0.3 * kovaRand() / KOVA_RAND_MAX, 0);
    return dual;
}

// Every field of the two records the same (NaN matching NaN), and the same failure flag; a
// failure names the fields that differ.
inline ::testing::AssertionResult sameRecord(const EnergyTerms& a, const EnergyTerms& b)
{
    static const char* const names[EnergyTerms::fieldCount] = {
        "AR",  "LD",         "PS",  "reserved1",  "DD",  "reserved2", "TO",     "wAR",         "wLD",
        "wPS", "wReserved1", "wDD", "wReserved2", "wTO", "GeoEny",    "Energy", "gradientNorm"};
    std::ostringstream differ;
    differ.precision(17);
    for (int k = 0; k < EnergyTerms::fieldCount; ++k)
        if (!(a.field(k) == b.field(k)) && !(std::isnan(a.field(k)) && std::isnan(b.field(k))))
            differ << ' ' << names[k] << ' ' << a.field(k) << " vs " << b.field(k) << ';';
    if (a.failed != b.failed)
        differ << " failed " << a.failed << " vs " << b.failed << ';';
    if (differ.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "records differ:" << differ.str();
}

} // namespace kova::test
