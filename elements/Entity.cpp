/*
 * Builds entities and keeps their links consistent: neighbour links are made and broken on both
 * sides by recursing into the other entity, addRelationship also calls the relationship's
 * addEntity, and removing a relationship touches this side only. Moves set the coordinates before
 * refreshing incident relationships, each refresh taken only on its flag. computePrincipalAxes
 * fits axes to the entity and its neighbours, and the shared settings decide whether axis extents
 * are measured too.
 */
#include "elements/Entity.h"

#include "elements/Log.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"

#include <Eigen/Eigenvalues>
#include <algorithm>

Entity::Entity()
    : size(g_vertexSize)
{
    x = kovaRandUnitCoordinate();
    y = kovaRandUnitCoordinate();
    // A dark grey replaces the black every Element starts with; alpha stays 1.
    color = ColorRGBA{0.1, 0.1, 0.1, 1.0};
}

Entity::Entity(const Point3& location)
    : x(location.x)
    , y(location.y)
    , z(location.z)
    , size(g_vertexSize)
{
    color = ColorRGBA{0.1, 0.1, 0.1, 1.0};
}

Entity::Entity(const Entity& other)
    : Element()
    , x(other.x)
    , y(other.y)
    , z(other.z)
    , size(g_vertexSize)
{
    // Element() leaves index at -1, so it is copied here; lists, attributes and flags keep their
    // defaults, and size comes from g_vertexSize, not from other.
    index = other.index;
}

Entity::~Entity() = default;

void Entity::resetLabel()
{
    label = "A" + std::to_string(index);
}

bool Entity::addNeighbor(Entity* other)
{
    // The membership check ends the mutual recursion: after other adds this, its call back here
    // finds other already listed and returns false.
    if (other == this || containsPointer(other, neighbors))
        return false;
    neighbors.push_back(other);
    other->addNeighbor(this);
    return true;
}

bool Entity::removeNeighbor(Entity* other)
{
    // eraseFirst failing is what stops other's call back from recursing again.
    if (!eraseFirst(neighbors, other))
        return false;
    other->removeNeighbor(this);
    return true;
}

bool Entity::addRelationship(Relationship* r)
{
    if (containsPointer(r, relationships))
        return false;
    relationships.push_back(r);
    // r is listed before addEntity runs, so any re-entry with the same r stops at the check above.
    r->addEntity(this);
    return true;
}

bool Entity::removeRelationship(Relationship* r)
{
    return eraseFirst(relationships, r);
}

Relationship* Entity::findRelationshipWithEntities(const std::vector<Entity*>& list) const
{
    if (list.empty())
        return nullptr;
    for (Relationship* r : relationships)
        if (sameElements(r->entities, list))
            return r;
    return nullptr;
}

bool Entity::findAcrossDigon(Relationship* target, Relationship*& out) const
{
    for (Relationship* r : relationships) {
        if (r->getCardinality() != 2)
            continue;
        Entity* partner = r->getEntity(0) == this ? r->getEntity(1) : r->getEntity(0);
        // Found when the digon's partner is incident to target; out is then target itself, not the
        // digon.
        if (containsPointer(target, partner->relationships)) {
            out = target;
            return true;
        }
    }
    out = nullptr;
    return false;
}

void Entity::setLoc(const Point3& p)
{
    x = p.x;
    y = p.y;
    z = p.z;
}

void Entity::setLocXYZ(double nx, double ny, double nz)
{
    x = nx;
    y = ny;
    z = nz;
}

void Entity::setLocXY(double nx, double ny, bool updateCenters, bool updateShapes)
{
    x = nx;
    y = ny;
    z = 0.0;
    refreshAfterMove(updateCenters, updateShapes);
}

void Entity::translate(double dx, double dy, bool updateCenters, bool updateShapes)
{
    z = 0.0;
    x += dx;
    y += dy;
    refreshAfterMove(updateCenters, updateShapes);
}

void Entity::translate3D(const Point3& offset, bool updateCenters, bool updateShapes)
{
    x += offset.x;
    y += offset.y;
    z += offset.z;
    refreshAfterMove(updateCenters, updateShapes);
}

void Entity::refreshAfterMove(bool updateCenters, bool updateShapes)
{
    // With both flags set, every incident centre is updated before any geometry is rebuilt.
    if (updateCenters)
        updateIncidentRelationships();
    if (updateShapes)
        updateRelationshipShapes();
}

void Entity::updateIncidentRelationships()
{
    for (Relationship* r : relationships)
        r->updateCenterAndObserver();
}

void Entity::updateRelationshipShapes()
{
    for (Relationship* r : relationships)
        r->updateGeometry();
}

void Entity::refreshIncidentRelationshipShapes()
{
    for (Relationship* r : relationships)
        r->update(true, true);
}

void Entity::refreshNeighbourMonogons()
{
    for (Entity* n : neighbors)
        for (Relationship* r : n->relationships)
            if (r->getCardinality() == 1) {
                // Only one-member relationships of neighbours are touched, and their rotation is
                // refreshed before their geometry is rebuilt.
                r->refreshMonogonRotation();
                r->updateGeometry();
            }
}

void Entity::setDualElement(Relationship* r)
{
    // A null is still stored; the warning only logs it.
    if (!r)
        printWarning("NULL dual element");
    dualElement = r;
}

void Entity::computePrincipalAxes()
{
    // The entity itself is one of the points, so the count is at least 1 and the division below is
    // defined.
    std::vector<Point3> points{getLoc()};
    centroid = getLoc();
    for (Entity* n : neighbors) {
        Point3 p = n->getLoc();
        points.push_back(p);
        centroid.x += p.x;
        centroid.y += p.y;
        centroid.z += p.z;
    }
    const double count = static_cast<double>(points.size());
    centroid.x /= count;
    centroid.y /= count;
    centroid.z /= count;

    // Covariance of x and y only; z takes no part and both axes get z = 0. E.g. the entity at
    // (0,0) with neighbours (1,0) and (-1,0): centroid (0,0), c = [[2,0],[0,0]], so principalAxis1
    // is (±1, 0).
    Eigen::Matrix2f c = Eigen::Matrix2f::Zero();
    for (const Point3& p : points) {
        double dx = p.x - centroid.x;
        double dy = p.y - centroid.y;
        c(0, 0) += dx * dx;
        c(0, 1) += dy * dx;
        c(1, 0) += dy * dx;
        c(1, 1) += dy * dy;
    }
    Eigen::EigenSolver<Eigen::Matrix2f> solver(c, true);
    Eigen::Matrix2f d = solver.pseudoEigenvalueMatrix();
    Eigen::Matrix2f v = solver.pseudoEigenvectors();
    // c is symmetric, so its eigenvalues are real and d is diagonal; the swap puts the
    // larger-variance eigenvector in column 0, making principalAxis1 the major axis.
    if (d(1, 1) > d(0, 0))
        v.col(0).swap(v.col(1));
    principalAxis1 = Point3{v(0, 0), v(1, 0), 0.0};
    principalAxis2 = Point3{v(0, 1), v(1, 1), 0.0};

    if (!mainSettings().showEachVertexPrincipleDirections)
        return;
    // Extents are offsets from the centroid and start at 0 each call, so the max stays at or above
    // 0 and the min at or below 0.
    axis1Max = axis1Min = axis2Max = axis2Min = 0.0;
    auto extend = [](const Point3& d, const Point3& axis, double& hi, double& lo) {
        double a = static_cast<float>(d.y * axis.y + d.x * axis.x + d.z * axis.z);
        if (a > hi)
            hi = a;
        else if (a < lo)
            lo = a;
    };
    for (const Point3& p : points) {
        Point3 d{p.x - centroid.x, p.y - centroid.y, p.z - centroid.z};
        extend(d, principalAxis1, axis1Max, axis1Min);
        extend(d, principalAxis2, axis2Max, axis2Min);
    }
}

Point3 computeCentroid(const std::vector<Entity*>& entities)
{
    Point3 sum;
    for (const Entity* e : entities) {
        sum.x += e->x;
        sum.y += e->y;
        sum.z += e->z;
    }
    const double n = static_cast<double>(entities.size());
    return Point3{sum.x / n, sum.y / n, sum.z / n};
}
