#pragma once
// Geometry functions whose arguments are entities or relationships; the point functions
// they build on are in Geometry.h.

#include "elements/ValueTypes.h"

#include <vector>

class Entity;
class Relationship;

// False, leaving hull unchanged, for fewer than three entities; otherwise hull := the convex
// hull of their positions.
bool convexHullOfElements(std::vector<Entity*> entities, std::vector<Point3>& hull);
// Distance from p to the closed polygon through the entities (their positions and sides);
// 0 for no entities.
float distancePointToPolygon(const Point3& p, std::vector<Entity*> entities);
// The relationships' bounding boxes overlap; touching boxes overlap.
bool boxesOverlap(const Relationship* r1, const Relationship* r2);
