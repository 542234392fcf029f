#pragma once
// The vertex of the hypergraph: an element with a position, its neighbour entities and its
// incident relationships. All pointers are non-owning; the data set owns entities and
// relationships, and unlinks an element before deleting it.

#include "elements/Element.h"
#include "elements/ValueTypes.h"

#include <string>
#include <vector>

class Relationship;
class BipartiteNode;

class Entity : public Element
{
public:
    // A random position in [-1, 1]^2 (two draws of kovaRand, x first), z = 0.
    Entity();
    explicit Entity(const Point3& location);
    // Takes over only the other's index and position, for structural copies of a data set.
    Entity(const Entity& other);
    Entity& operator=(const Entity&) = delete;
    // Empties both lists without touching the other side.
    ~Entity() override;

    void resetLabel() override;

    // Neighbours: mutual, no repeats, never itself.
    bool addNeighbor(Entity* other);
    bool removeNeighbor(Entity* other);
    Entity* getNeighbor(int i) const { return neighbors[i]; }
    int getCard() const { return static_cast<int>(neighbors.size()); }
    void setNeighbors(const std::vector<Entity*>& list) { neighbors = list; }
    void clearNeighbors() { neighbors.clear(); }

    // Incident relationships: adding makes membership mutual, removing touches this side only.
    bool addRelationship(Relationship* r);
    bool removeRelationship(Relationship* r);
    Relationship* getRelationship(int i) const { return relationships[i]; }
    int getDegree() const { return static_cast<int>(relationships.size()); }
    void setRelationships(const std::vector<Relationship*>& list) { relationships = list; }
    void clearRelationships() { relationships.clear(); }

    // First incident relationship whose members are exactly the given entities; null if none.
    Relationship* findRelationshipWithEntities(const std::vector<Entity*>& list) const;
    // Whether target is reached through one of this entity's two-member relationships.
    bool findAcrossDigon(Relationship* target, Relationship*& out) const;

    Point3 getLoc() const { return Point3{x, y, z}; }
    void setLoc(const Point3& p);
    void setLocXYZ(double nx, double ny, double nz);
    void setZ(double nz) { z = nz; }
    void setLocXY(double nx, double ny, bool updateCenters, bool updateShapes);
    void translate(double dx, double dy, bool updateCenters, bool updateShapes);
    void translate3D(const Point3& offset, bool updateCenters, bool updateShapes);
    void savePosition() { savedLocation = getLoc(); }
    void restorePosition() { setLoc(savedLocation); }

    void updateIncidentRelationships();
    void updateRelationshipShapes();
    void refreshIncidentRelationshipShapes();
    void refreshNeighbourMonogons();

    Relationship* getDualElement() const { return dualElement; }
    void setDualElement(Relationship* r);
    void clearDualElement() { dualElement = nullptr; }
    void setBipartiteNode(BipartiteNode* n) { bipartiteNode = n; }
    void clearBipartiteNode() { bipartiteNode = nullptr; }

    std::vector<std::string> getAttributes() const { return attributes; }
    void setAttributes(std::vector<std::string> list) { attributes = std::move(list); }
    void clearAttributes() { attributes.clear(); }

    bool isSubSelected() const { return subSelected; }
    void setSubSelected(bool on) { subSelected = on; }

    // Centroid and principal axes of the entity with its neighbours.
    void computePrincipalAxes();

    std::vector<Entity*> neighbors;
    std::vector<Relationship*> relationships;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::vector<std::string> attributes;
    Relationship* dualElement = nullptr;
    BipartiteNode* bipartiteNode = nullptr;
    bool visited = false;
    bool subSelected = false;
    Point3 savedLocation;
    bool placed = false;
    // False makes a fixed vertex, left out of the optimisation vector.
    bool optimizable = true;
    Point3 centroid;
    Point3 principalAxis1;
    Point3 principalAxis2;
    double axis1Max = 0.0;
    double axis1Min = 0.0;
    double axis2Max = 0.0;
    double axis2Min = 0.0;
    double size = 0.0;

private:
    void refreshAfterMove(bool updateCenters, bool updateShapes);
};

// Mean position of the entities; NaN in every coordinate for an empty list.
Point3 computeCentroid(const std::vector<Entity*>& entities);
