/*
 * Keeps the derived geometry of the ER data current and reports on it: relationship centres and
 * shapes, monogon directions, the bounding box and circle, degree and cardinality ranges,
 * principal axes, and statistics such as mean side length and an Euler count. refreshRelationships
 * refreshes every centre before any shape is rebuilt, and each rebuild pass hands one SideSharers
 * to all of its updates. Monogon angles are worked out per entity through MonogonFan, with
 * EditMarks used as scratch marks so that each entity's fan is built at most once per call. The
 * fit tests compare the summed interior angles of regular polygons at an entity against a full
 * turn.
 */
#include "erdata/ERData.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"
#include "erdata/ElementRemoval.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <set>

// ---------------------------------------------------------------------------------------------
// Refreshing the relationships

void ERData::refreshRelationships()
{
    // A polygon's shape reads the vertex orders of the relationships sharing its sides, so
    // every order must be current before the first shape is rebuilt.
    updateRelationshipCenters();
    // A single SideSharers is passed to every rebuild in the loop, so whatever it gathers lasts
    // across all relationships of this one pass.
    SideSharers sides;
    for (Relationship* r : relationshipList)
        r->updateGeometry(&sides);
}

// Only centres and observers change here; shapes stay as they were until updateGeometry runs.
void ERData::updateRelationshipCenters()
{
    for (Relationship* r : relationshipList)
        r->updateCenterAndObserver();
}

// A cardinality of -1 rebuilds every relationship; any other value rebuilds only those with
// exactly that many members, e.g. 3 rebuilds just the triangles. Centres are not refreshed first.
void ERData::updateRelationshipShapes(int cardinality)
{
    SideSharers sides;
    for (Relationship* r : relationshipList)
        if (cardinality == -1 || r->getCardinality() == cardinality)
            r->updateGeometry(&sides);
}

// The list is taken by value so that an empty one can be replaced by the full relationship list.
void ERData::updateMonogonAngles(std::vector<Relationship*> list)
{
    if (list.empty())
        list = relationshipList;
    // The monogons of one entity share what their directions are made of: it is worked out
    // once per entity, for those of its monogons that are listed.
    EditMarks& marks = editMarks();
    // listed marks the requested monogons by relationship index; done marks the entities whose fan
    // has already been handled in this call.
    IndexMarks& listed = marks.relationships;
    IndexMarks& done = marks.entities;
    listed.reserve(relationshipList.size());
    done.reserve(entityList.size());
    listed.next();
    done.next();
    // The count of requested monogons lets turns be reserved once, before any angle is computed.
    size_t monogons = 0;
    for (const Relationship* r : list)
        if (r->getCardinality() == 1) {
            ++monogons;
            // Only monogons held in relationshipList have an index that can be marked; any other
            // is handled on its own below.
            if (isListed(r, relationshipList))
                listed.mark(static_cast<size_t>(r->getIndex()));
        }
    // Every angle is worked out before the first is set (no monogon's angle depends on
    // another's): running out of memory part way turns none.
    std::vector<std::pair<Relationship*, float>> turns;
    turns.reserve(monogons);
    LargeCentroids centroids;
    for (Relationship* r : list) {
        if (r->getCardinality() != 1)
            continue;
        const Entity* e = r->entities[0];
        // A monogon or entity outside the data's lists gets its own inclination rather than a
        // shared fan.
        if (!isListed(r, relationshipList) || !isListed(e, entityList)) {
            turns.emplace_back(r, static_cast<float>(r->computeMonogonInclination()));
            continue;
        }
        // When mark reports false, the entity's fan was already built for an earlier monogon, and
        // its angles were taken then.
        if (!done.mark(static_cast<size_t>(e->getIndex())))
            continue;
        // The fan covers every monogon of the entity, listed or not; the same centroids object is
        // passed to every fan built in this call.
        const MonogonFan fan(e, &centroids);
        const std::vector<double> angles = fan.inclinations();
        for (size_t k = 0; k < angles.size(); ++k) {
            Relationship* m = fan.monogons[k];
            // Only monogons marked as requested take a new angle; the rest of the fan keeps its
            // current rotation.
            if (isListed(m, relationshipList) && listed.marked(static_cast<size_t>(m->getIndex())))
                turns.emplace_back(m, static_cast<float>(angles[k]));
        }
    }
    for (const auto& [m, angle] : turns)
        m->monogonRotation = angle;
}

// An empty list means every entity. Each monogon on these entities refreshes its own rotation,
// with no fan shared between them.
void ERData::updateMonogonAnglesAround(std::vector<Entity*> list)
{
    if (list.empty())
        list = entityList;
    for (Entity* e : list)
        for (Relationship* r : e->relationships)
            if (r->getCardinality() == 1)
                r->refreshMonogonRotation();
}

// Relationships in the list that are not monogons are skipped.
void refreshMonogons(const std::vector<Relationship*>& list)
{
    for (Relationship* r : list)
        if (r->getCardinality() == 1)
            r->update(false, true);
}

// The first parameter is ignored; only the entity is used.
void forwardRangeCall(void*, Entity* e)
{
    e->refreshNeighbourMonogons();
}

void forwardElementCall(void*, Relationship* r)
{
    r->refreshNearbyMonogons();
}

void ERData::updateRelationshipBounds()
{
    for (Relationship* r : relationshipList)
        r->computeBoundingBox();
}

void ERData::computeConvexHulls()
{
    for (Relationship* r : relationshipList)
        r->computeConvexHull();
}

// ---------------------------------------------------------------------------------------------
// Extent

void ERData::computeBoundingBox(bool ignoreZ, bool includeMonogons)
{
    // With no entities the box, the centre and the bounding circle keep their old values.
    if (entityList.empty())
        return;
    maxX = minX = entityList[0]->x;
    maxY = minY = entityList[0]->y;
    auto widen = [this](double x, double y) {
        if (x > maxX)
            maxX = x;
        if (x < minX)
            minX = x;
        if (y > maxY)
            maxY = y;
        if (y < minY)
            minY = y;
    };
    for (const Entity* e : entityList)
        widen(e->x, e->y);
    // Monogon outlines reach beyond their entity, so the points of each monogon's first scaffold
    // widen the box, and then every side is padded by g_vertexSize.
    if (includeMonogons) {
        for (int i = 0; i < relationshipCount(); ++i) {
            Relationship* r = relationshipAt(i);
            if (r->getCardinality() != 1 || r->scaffolds.empty())
                continue;
            for (const Point3& p : r->scaffolds[0].points)
                widen(p.x, p.y);
        }
        maxX += g_vertexSize;
        maxY += g_vertexSize;
        minX -= g_vertexSize;
        minY -= g_vertexSize;
    }
    // The centre is the middle of the box, not the mean of the positions.
    centerX = (minX + maxX) / 2.0;
    centerY = (maxY + minY) / 2.0;
    boundingCircleCenter = Point3{centerX, centerY, 0.0};
    // The radius is measured only to entity positions, so monogon points and padding are left out;
    // with ignoreZ false the z offset counts. Example: entities at (0,0,0) and (4,0,3) give centre
    // (2,0) and radius sqrt(4+9) ≈ 3.606.
    boundingCircleRadius = 0.0;
    for (const Entity* e : entityList) {
        const double dx = e->x - centerX;
        const double dy = e->y - centerY;
        const double dz = ignoreZ ? 0.0 : e->z;
        boundingCircleRadius = std::max(boundingCircleRadius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
}

// ---------------------------------------------------------------------------------------------
// Ranges

namespace {

// Largest and smallest key over the list; INT_MIN and INT_MAX while it is empty.
template <typename T, typename Key>
void keyRange(const std::vector<T*>& list, Key key, int& max, int& min)
{
    max = INT_MIN;
    min = INT_MAX;
    for (const T* element : list) {
        max = std::max(max, key(element));
        min = std::min(min, key(element));
    }
}

} // namespace

void ERData::computeEntityDegreeRange()
{
    keyRange(entityList, [](const Entity* e) { return e->getDegree(); }, maxEntityDegree, minEntityDegree);
    // With no entities both ends become 0 rather than INT_MIN and INT_MAX.
    if (entityList.empty())
        maxEntityDegree = minEntityDegree = 0;
}

void ERData::computeEntityCardRange()
{
    keyRange(entityList, [](const Entity* e) { return e->getCard(); }, maxEntityCard, minEntityCard);
    if (entityList.empty())
        maxEntityCard = minEntityCard = 0;
}

void ERData::computeRelationshipDegreeRange()
{
    keyRange(relationshipList, [](const Relationship* r) { return r->getDegree(); }, maxRelationshipDegree,
             minRelationshipDegree);
    // Without relationships the minimum keeps its start value on purpose: the views read
    // the range as it always was.
    if (relationshipList.empty())
        maxRelationshipDegree = 0;
}

void ERData::computeRelationshipCardRange()
{
    keyRange(relationshipList, [](const Relationship* r) { return r->getCardinality(); }, maxRelationshipCardinality,
             minRelationshipCardinality);
    if (relationshipList.empty())
        maxRelationshipCardinality = minRelationshipCardinality = 0;
    printMessage("Relationships cardinalities are calculated");
}

// Kind 2 selects entities and kind 3 relationships; any other kind logs an error and yields 0.
int ERData::maxDegree(int kind) const
{
    if (kind == 2)
        return maxEntityDegree;
    if (kind == 3)
        return maxRelationshipDegree;
    printError("invalid degree type %d", kind);
    return 0;
}

int ERData::minDegree(int kind) const
{
    if (kind == 2)
        return minEntityDegree;
    if (kind == 3)
        return minRelationshipDegree;
    printError("invalid degree type %d", kind);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Statistics

double ERData::averageEdgeLength() const
{
    // Monogons are skipped; each other relationship adds its perimeter and its number of sides,
    // which gives the mean side length. Example: a triangle of perimeter 3 and a square of
    // perimeter 8 give 11/7 ≈ 1.571.
    double sum = 0.0;
    int count = 0;
    for (const Relationship* r : relationshipList) {
        if (r->getCardinality() == 1)
            continue;
        sum += r->getPerimeter();
        count += r->getCardinality();
    }
    // Nothing to average: callers derive sizes from the result, so no NaN.
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// Entities plus relationships minus edges; the edge count reindexes the entities, so this call
// cannot be const.
int ERData::eulerCharacteristic()
{
    return entityCount() + relationshipCount() - countUnsharedPolygonEdges(*this);
}

int countUnsharedPolygonEdges(ERData& data)
{
    // Reindexing from 0 makes getIndex usable as the key of an edge.
    data.reindexEntities(0);
    // The count starts with every side of every relationship, monogons included, once for each
    // relationship that holds it.
    int edges = 0;
    for (const Relationship* r : data.relationshipList)
        edges += r->getCardinality();
    std::set<std::pair<int, int>> seen;
    for (const Relationship* r : data.relationshipList) {
        const int k = r->getCardinality();
        if (k == 0 || k == 1)
            continue;
        for (int j = 0; j < k; ++j) {
            Entity* a = r->getEntity(j);
            Entity* b = r->getEntity((j + 1) % k);
            // The key ignores direction, so each pair of neighbouring members is handled once, by
            // the first relationship that meets it, even where a digon meets the same pair twice.
            const std::pair<int, int> key = std::minmax(a->getIndex(), b->getIndex());
            if (seen.insert(key).second)
                edges -= static_cast<int>(r->adjacentRelationshipsContaining({a, b}).size());
        }
    }
    return edges;
}

void ERData::computePrincipalAxes()
{
    if (entityList.empty())
        return;
    Point3 sum;
    for (const Entity* e : entityList) {
        sum.x += e->x;
        sum.y += e->y;
        sum.z += e->z;
    }
    const double n = static_cast<double>(entityList.size());
    centroid = Point3{sum.x / n, sum.y / n, sum.z / n};

    // Scatter matrix of the x and y offsets, kept in float; z has no part in choosing the axes.
    // Being symmetric, it has real eigenvalues.
    Eigen::Matrix2f c = Eigen::Matrix2f::Zero();
    for (const Entity* e : entityList) {
        const double dx = e->x - centroid.x;
        const double dy = e->y - centroid.y;
        c(0, 0) += static_cast<float>(dx * dx);
        c(0, 1) += static_cast<float>(dx * dy);
        c(1, 0) += static_cast<float>(dx * dy);
        c(1, 1) += static_cast<float>(dy * dy);
    }
    Eigen::EigenSolver<Eigen::Matrix2f> solver(c, true);
    Eigen::Matrix2f d = solver.pseudoEigenvalueMatrix();
    Eigen::Matrix2f v = solver.pseudoEigenvectors();
    // The first axis is the direction of the larger spread.
    if (d(1, 1) > d(0, 0))
        v.col(0).swap(v.col(1));
    // Both axes lie in the xy plane.
    principalAxis1 = Point3{v(0, 0), v(1, 0), 0.0};
    principalAxis2 = Point3{v(0, 1), v(1, 1), 0.0};

    // The centroid projects to 0, so after the loop the maximum is at least 0 and the minimum at
    // most 0; that is also why one value can never raise hi and lower lo together.
    axis1Max = axis1Min = axis2Max = axis2Min = 0.0;
    auto extend = [](const Point3& d, const Point3& axis, double& hi, double& lo) {
        const double u = static_cast<float>(d.x * axis.x + d.y * axis.y + d.z * axis.z);
        if (u > hi)
            hi = u;
        else if (u < lo)
            lo = u;
    };
    for (const Entity* e : entityList) {
        // The z offset is included, but with the axes' z of 0 it adds nothing.
        const Point3 d{e->x - centroid.x, e->y - centroid.y, e->z - centroid.z};
        extend(d, principalAxis1, axis1Max, axis1Min);
        extend(d, principalAxis2, axis2Max, axis2Min);
    }
}

// ---------------------------------------------------------------------------------------------
// Reports

void ERData::printGeometryInfo()
{
    printMessage("-------GEOMETRY INFO--------");
    // g_lensAngle is in degrees.
    const double t = g_lensAngle / 180.0 * M_PI;
    for (int i = 0; i < relationshipCount(); ++i) {
        Relationship* r = relationshipList[static_cast<size_t>(i)];
        const int n = r->getCardinality();
        printMessage("R%d card(%d)", i, n);
        r->reportEdgesAndAngles();
        printMessage("R%d edge variance: %.16f", i, r->edgeVariance());
        printMessage("R%d angle variance: %.16f", i, r->angleVariance());
        const double area = r->getArea();
        const double perimeter = r->getPerimeter();
        printMessage("R%d area :%.16f", i, area);
        printMessage("R%d area2:%.16f", i, r->getAreaByFan());
        printMessage("R%d perimeter: %.16f", i, perimeter);
        // For a regular n-gon with side s, P = n·s and A = n·s²/(4·tan(π/n)), so P² = C·A and the
        // printed difference is 0. Example: a unit square gives C = 16, P² = 16 and A = 1.
        const double c = 4.0 * n * std::tan(M_PI / n);
        printMessage("R%d C: %f", i, c);
        printMessage("R%d P^2 - C*area: %f", i, perimeter * perimeter - c * area);
        // Circumradius of a regular n-gon whose side is expectedLength; a triangle of side 1 gives
        // about 0.577.
        printMessage("expected ccr: %f", mainSettings().expectedLength / 2.0 / std::sin(M_PI / n));
        printMessage("current ccr: %f", r->circumRadius());
        const Point3 centre = r->getCenter();
        printMessage("R%d center: %f, %f, %f", i, centre.x, centre.y, centre.z);
        const double s = std::sin(t / 2.0);
        const double q = n * s * s / ((t - std::sin(t)) * std::tan(M_PI / n));
        printMessage("expected ratio: %.16f", q);
        printMessage("area/ratio: %.16f", area / q);
        printMessage("current AR: %.16f", area / (perimeter * perimeter));
        printMessage("%s", "");
    }
    printMessage("-------END--------");
}

void ERData::printAreaEnergies(double expectedArea) const
{
    // A zero expected area is rejected before any relationship is touched.
    if (expectedArea == 0.0) {
        printError("cannot set expected area as 0");
        return;
    }
    double sum = 0.0;
    int count = 0;
    for (const Relationship* r : relationshipList) {
        // Monogons and digons take no part in the energies or in the average.
        if (r->getCardinality() <= 2)
            continue;
        r->uniformAreaEnergy(expectedArea);
        sum += r->getArea();
        ++count;
    }
    printMessage("average area is %f", count == 0 ? 0.0 : sum / count);
}

// ---------------------------------------------------------------------------------------------
// Fit tests of regular polygons around an entity

namespace {

// Interior angle of the regular k-gon: -pi for a monogon, 0 for a digon.
double regularAngle(int k)
{
    // Examples: a triangle gives π/3, a square π/2 and a hexagon 2π/3.
    return (k - 2) * M_PI / k;
}

} // namespace

// Each polygon adds its interior angle plus margin. Three hexagons sum to exactly 2π and four
// squares to 4·π/2 = 2π, so both fit with a margin of 0 and fail with any positive one; each
// monogon takes π off the sum.
bool regularPolygonsFit(const Entity* e, double margin)
{
    double sum = 0.0;
    for (const Relationship* r : e->relationships)
        sum += regularAngle(r->getCardinality()) + margin;
    return sum <= 2.0 * M_PI;
}

bool ERData::regularPolygonsFitAt(int i, double margin) const
{
    return regularPolygonsFit(entityList[static_cast<size_t>(i)], margin);
}

// Starting at 0 keeps monogons (-π) and digons (0) from raising the result; an entity without
// relationships gives 0.
double ERData::maxInteriorAngleAt(int i) const
{
    double largest = 0.0;
    for (const Relationship* r : entityList[static_cast<size_t>(i)]->relationships)
        largest = std::max(largest, regularAngle(r->getCardinality()));
    return largest;
}

// True when the two relationships share no entity; the first shared entity that fails ends the
// test.
bool ERData::sharedEntitiesFit(int i, int j, double margin) const
{
    for (const Entity* e :
         sharedEntities(relationshipList[static_cast<size_t>(i)], relationshipList[static_cast<size_t>(j)]))
        if (!regularPolygonsFit(e, margin))
            return false;
    return true;
}
