#pragma once
// An n-ary relationship: its member entities in drawing order, the relationships adjacent to
// it, its centre and observer, its shape (one scaffold per side) and its measures.
//
// All element pointers are non-owning: the data set owns entities and relationships, calls
// detach() before deleting a relationship, and deletes through the exact type.

#include "elements/Element.h"
#include "elements/ValueTypes.h"
#include "elements/VectorMath.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class Entity;
class BipartiteNode;
class Relationship;
class SideSharers;

// One drawn side: its bend (or tangent apex) point and the polyline that is drawn.
struct Scaffold
{
    bool flag = false;
    Point3 controlPoint;
    std::vector<Point3> points;
};

// Two entities that a relationship shares with one other relationship (in the other's order).
struct SharedEdge
{
    Entity* a = nullptr;
    Entity* b = nullptr;
    Relationship* other = nullptr;
};

struct BackupLocation
{
    int index = -1;
    Point3 location;
};

class Relationship : public Element
{
public:
    // Registers itself with the entities at once; index and label stay unset.
    explicit Relationship(const std::vector<Entity*>& members);
    // The same relationship left unregistered: no list of an entity or relationship names
    // it, and it names none. Centre and observer stay at the origin: the caller sets both
    // to the members' centroid. buildRelationships() registers many of these at once.
    struct Unregistered
    {
    };
    Relationship(const std::vector<Entity*>& members, Unregistered);
    Relationship(Entity* e, Entity* f);
    // Over the entities of the given relationships, each once, in order of first appearance.
    explicit Relationship(const std::vector<Relationship*>& relationships);
    // Placeholder members: one default entity per index, carrying it; not registered. The
    // relationship owns these entities and frees them.
    explicit Relationship(const std::vector<int>& indices);
    // Takes over the index and, as placeholders it owns, the members' indices and positions;
    // nothing is registered. The structural copy of a data set then sets its own members.
    Relationship(const Relationship& other);
    Relationship& operator=(const Relationship&) = delete;
    // No members; the base of the bipartite link.
    Relationship();
    // Unlinks nothing: the owner detaches first.
    ~Relationship() override;

    void resetLabel() override;

    // --- registration and links ---
    void setEntities(const std::vector<Entity*>& list);
    // Without linkNeighbours the members' neighbour lists stay as they are: for a trial that
    // counts links rather than keeps them.
    void registerEntityList(const std::vector<Entity*>& list, bool linkNeighbours = true);
    // Appends without a test for repeats and links through addAdjacentRelationship.
    void registerEntities(const std::vector<Entity*>& list);
    void resetScaffolds();
    bool addEntity(Entity* e);
    void appendEntities(const std::vector<Entity*>& list);
    bool removeEntity(Entity* e);
    void removeEntities(const std::vector<Entity*>& list);
    bool addAdjacentRelationship(Relationship* r);
    bool removeAdjacentRelationship(Relationship* r);
    // Undoes registration on every side, before the owner deletes this relationship.
    void detach();
    // detach() for a relationship that registered itself and was never added to a set, when
    // memory has run out: needs none. Every list ends as it was before the registration.
    void withdraw();
    // The part of detach() on the members' side, in two steps so that running out of memory
    // leaves every list as it was: prepareDeparture() works out what leaving needs, and
    // leaveMembers() then needs no memory. The members drop this relationship, and members
    // left sharing no relationship stop being neighbours; the adjacency lists stay. Pairs
    // with an entity in `going` (entities about to be deleted) are left to that deletion.
    struct Departure
    {
        bool stays(const Entity* e) const { return !going || !going->count(e); }

        bool pairsStay = false;
        const std::unordered_set<const Entity*>* going = nullptr;
        std::vector<const Entity*> fellows;
    };
    // `room` is a buffer to take over for the fellows, so that one reserved before an edit
    // spares the allocation here.
    Departure prepareDeparture(const std::unordered_set<const Entity*>* going = nullptr,
                               std::vector<const Entity*> room = {}) const;
    void leaveMembers(Departure& departure);
    // The room prepareDeparture() takes for the fellows: none for a few members.
    size_t departureRoom() const;
    // The most departureRoom() gives for any relationship the entity is in.
    static size_t departureRoomAt(const Entity* e);
    // departureRoom() of a relationship over these members once it is made.
    static size_t departureRoomOver(const std::vector<Entity*>& members);
    void setEntityList(const std::vector<Entity*>& list) { entities = list; }
    void clearEntityList() { entities.clear(); }
    void setAdjacentList(const std::vector<Relationship*>& list) { adjacentRelationships = list; }
    void clearAdjacentList() { adjacentRelationships.clear(); }

    // --- accessors ---
    int getCardinality() const { return static_cast<int>(entities.size()); }
    int getDegree() const { return static_cast<int>(adjacentRelationships.size()); }
    const std::vector<Entity*>& entityList() const { return entities; }
    Entity* getEntity(int i) const { return entities[i]; }
    Relationship* getAdjacentRelationship(int i) const { return adjacentRelationships[i]; }
    std::vector<Relationship*> copyAdjacentRelationships() const { return adjacentRelationships; }
    std::vector<int> getEntityIndices() const;
    // Vertex position of e; the cardinality when e is not a member.
    int indexOfEntity(const Entity* e) const;
    Entity* findEntityByIndex(int k) const;
    int nextEntityIndex(const Entity* e) const;
    int previousEntityIndex(const Entity* e) const;
    bool areConsecutive(const Entity* e, const Entity* f) const;
    Point3 getCenter() const { return center; }
    void setCenter(const Point3& p) { center = p; }
    Point3 getObserver() const { return observer; }
    // Does not reorder; see setObserverAndOrder.
    void setObserver(const Point3& p) { observer = p; }
    std::vector<Point3> getConvexHull() const { return convexHull; }
    void clearConvexHull() { convexHull.clear(); }
    Entity* getDualElement() const { return dualElement; }
    void setDualElement(Entity* e);
    void clearDualElement() { dualElement = nullptr; }
    void setBipartiteNode(BipartiteNode* n) { bipartiteNode = n; }
    void clearBipartiteNode() { bipartiteNode = nullptr; }
    double getMonogonSize() const { return monogonRadius; }
    void setMonogonSize(float r) { monogonRadius = r; }
    void setMonogonLength(float l) { monogonLength = l; }
    double getMonogonRotation() const { return monogonRotation; }
    void setMonogonRotation(double a) { monogonRotation = static_cast<float>(a); }

    // --- centre, observer and order ---
    // Centre and vertex order first, then the shape.
    void update(bool refreshCentre, bool refreshShape);
    void updateCenterAndObserver();
    void updateAdjacentCenters();
    // Four or more members are re-sorted by angle around p (counter-clockwise).
    void setObserverAndOrder(const Point3& p);
    // A random observer inside the convex hull; members without a hull (fewer than three,
    // or all on one line) keep the observer at the centre.
    void randomObserverInHull();
    void computeConvexHull();
    // Member indices in the order they would take at the given locations (one per member).
    std::vector<int> getVertexOrder(const std::vector<Point3>& locations) const;

    // --- siblings and adjacent relationships ---
    std::vector<Relationship*> getIdenticalSiblings() const;
    std::vector<int> getIdenticalSiblingIndices() const;
    bool isFirstOfIdenticalSiblings() const;
    bool hasIdenticalSibling() const;
    bool hasSameEntities(const std::vector<Entity*>& list) const;
    bool hasSameEntitiesAs(const Relationship* r) const;
    std::vector<Relationship*> adjacentMonogons() const;
    std::vector<Relationship*> adjacentRelationshipsContaining(const std::vector<Entity*>& list) const;
    int sharedEntityCountWithin(const std::vector<Relationship*>& list) const;
    int countAdjacentIn(const std::vector<Relationship*>& list) const;
    std::vector<Entity*> entitiesInOtherRelationships() const;
    std::vector<Entity*> entitiesWithDegree(int d) const;
    std::vector<Point3> outlinePoints() const;

    // --- measures ---
    double getArea() const;
    double getAreaByFan() const;
    double getPerimeter() const;
    double getAspectEnergy() const;
    double circumRadius();
    double angleVariance() const;
    double edgeVariance() const;
    double uniformAreaEnergy(double expected) const;
    void reportEdgesAndAngles() const;
    double scaleBySqrtCardinality(double f) const;
    double scaleBySqrtDegree(double f) const;
    int sumEntityDegree() const;
    // Attributes: 0 degree, 1 area, 2 cardinality, 3 sum of entity degrees, 4 entanglement.
    double sortValue(int type) const;
    double attributeValue(int type) const;
    void computeBoundingBox();

    // --- shape (RelationshipShape.cpp) ---
    // The shape refresh: loop, lens or sides by cardinality. A digon's centre becomes its
    // midpoint first. Reads the observers and indices of relationships sharing a side or a
    // pair, so refresh every centre before any shape. A rebuild of many shapes passes one
    // SideSharers table to them all.
    void updateGeometry(SideSharers* sides = nullptr);
    void updateAdjacentGeometries();
    void monogonGeometry();
    void digonGeometry();
    void polygonGeometry(SideSharers* sides = nullptr);
    // Radians, away from the entity's other relationships; several monogons of one entity
    // fanned out by index. Not stored.
    double computeMonogonInclination() const;
    void refreshMonogonRotation();
    void refreshNearbyMonogons();
    // The tube of a monogon whose radius is not the default one; marks it valid.
    void buildMonogonTube(double width);
    Pipe* getMonogonPipe() const;
    double getDigonLength() const;
    double getDigonRadius() const;
    double getDigonWidth() const;
    // Half-width of the lens as the view places it: 5 degrees more per stacked digon.
    float getDigonBulge() const;
    // An index outside the list logs an error and gives an empty stand-in scaffold.
    Scaffold& getScaffold(int i);
    std::vector<Scaffold>& getScaffolds();
    // [cos -sin; sin cos] of the angle in radians.
    static Matrix2 rotationMatrix2(double angle);

    // --- editing, shared pairs and backups (RelationshipEditing.cpp) ---
    // The flags: refreshCentre updates this centre and order, then the adjacent ones;
    // refreshShape rebuilds this shape, then the adjacent ones.
    void translate(double dx, double dy, bool refreshCentre, bool refreshShape);
    void moveCenterTo(double x, double y, bool refreshCentre, bool refreshShape);
    // Clockwise about the stored centre; a monogon turns its loop instead (no refresh).
    void rotate(double degrees, bool refreshCentre, bool refreshShape);
    // Counter-clockwise about p; a monogon turns its loop instead (no refresh).
    void rotateAboutPoint(double radians, const Point3& p, bool refreshCentre, bool refreshShape);
    // By |f| about the stored centre; a monogon scales its loop and needs a new tube.
    void scale(double f, bool refreshCentre, bool refreshShape);
    // As scale, refreshing only this shape and keeping the tube flag (the highlight pulse).
    void scaleShape(double f);
    void shrink(bool refreshCentre, bool refreshShape);
    void enlarge(bool refreshCentre, bool refreshShape);
    void regularize(bool refreshCentre, bool refreshShape);
    // Mirror in the line through p and q. Refused (false, nothing moves) when p and q do not
    // make a line.
    bool flipAroundTwoVertices(const Point3& p, const Point3& q, bool refreshCentre, bool refreshShape);
    // The same about the entities at vertex positions i and j.
    bool flipAboutEntities(int i, int j, bool refreshCentre, bool refreshShape);
    // The two entities trade places in the order and locations, so the outline keeps its
    // corners. No refresh; positions outside the list change nothing.
    void swapEntitiesAt(int i, int j);
    bool swapEntitiesAtChecked(int i, int j, bool refreshCentre, bool refreshShape);
    bool swapEntities(const std::vector<Entity*>& pair, bool refreshCentre, bool refreshShape);
    // Exchanges the entities at positions 1 and 2 (places and locations); needs three members.
    void nextPermutation(bool refreshCentre, bool refreshShape);
    // Brings the pairs shared with other relationships next to each other, then refreshes.
    void arrangeSharedEntities();

    std::vector<SharedEdge> getSharedEdges(const Entity* e) const;
    std::vector<SharedEdge> getSharedEdgesAt(const Entity* e, const Entity* f) const;
    std::vector<SharedEdge> getAllSharedEdges() const;
    // Adds the shared pairs one by one; at the first that closes a cycle, appends that pair
    // and its relationship to the lists and returns the shortest cycle's length. -1 when none
    // closes one, 0 without members.
    int findCycleClosingEdge(std::vector<Entity*>& entitiesOut, std::vector<Relationship*>& relationshipsOut) const;

    void saveBackupLayout();
    void saveBackupLocations();
    void saveLocationsTo(std::vector<BackupLocation>& list) const;
    // Each restore checks every record first: it applies whole (true) or changes nothing and
    // logs why (false).
    bool restoreLayout();
    bool restoreLocations(std::vector<BackupLocation> list);
    bool restoreBackupLocations();

    std::vector<Entity*> entities;
    std::vector<Relationship*> adjacentRelationships;
    std::vector<std::string> attributes;
    Entity* dualElement = nullptr;
    double monogonRadius = 0.0;
    double monogonLength = 0.0;
    // Owned; only for a monogon drawn with a non-default radius.
    Pipe* monogonTube = nullptr;
    float monogonRotation = 0.0f;
    BipartiteNode* bipartiteNode = nullptr;
    Point3 center;
    Point3 observer;
    std::vector<Point3> convexHull;
    std::vector<Scaffold> scaffolds;
    bool marked = false;
    double aspectEnergy = 0.0;
    double areaEnergy = 0.0;
    bool optimizable = true;
    std::vector<Scaffold> backupScaffolds;
    std::vector<BackupLocation> backupLocations;
    Point3 backupCenter;
    Point3 backupObserver;
    bool tubeValid = true;
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    double entangleCoefficient = 0.0;

private:
    // Centre and observer (the members' centroid), colour and monogon fields of a new member
    // list; needs no memory.
    void setMemberFields(const Point3& centroid);
    // The relationships sharing one of the members that this one does not list yet, in the
    // order registration meets them.
    std::vector<Relationship*> unlistedAdjacent(const std::vector<Entity*>& members) const;
    // Whether some other relationship holds every member that stays (there being two or
    // more): then no two of them stop being neighbours when this one goes.
    bool anotherHoldsStaying(const Departure& departure) const;

    // Placeholder members made by the index and copy constructors.
    std::vector<std::unique_ptr<Entity>> ownedPlaceholders;
};

// The centroids of large relationships' entities, each taken once: a large relationship is in
// the fans of many of its entities.
class LargeCentroids
{
public:
    Point3 of(const Relationship* r);

private:
    std::unordered_map<const Relationship*, Point3> taken;
};

// What the directions of an entity's monogons are made of: its monogons (in its list's order)
// and the direction away from its other relationships. Worked out once, they give the
// direction of each monogon by its rank among them by index.
class MonogonFan
{
public:
    explicit MonogonFan(const Entity* e, LargeCentroids* centroids = nullptr);
    // Relationship::computeMonogonInclination of the monogon m of the entity.
    double inclination(const Relationship* m) const;
    // The same for every monogon of the entity, in the order of `monogons`.
    std::vector<double> inclinations() const;

    std::vector<Relationship*> monogons;

private:
    int count = 0;
    double base = 0.0;
    double step = 0.0;
};

// The member lists of many relationships over one entity list, as positions in that list.
class MemberLists
{
public:
    MemberLists() { ends.push_back(0); }
    void add(int position) { positions.push_back(position); }
    // Ends the list being added.
    void close() { ends.push_back(positions.size()); }
    size_t count() const { return ends.size() - 1; }
    const int* begin(size_t list) const { return positions.data() + ends[list]; }
    const int* end(size_t list) const { return positions.data() + ends[list + 1]; }
    size_t size(size_t list) const { return ends[list + 1] - ends[list]; }

private:
    std::vector<int> positions;
    std::vector<size_t> ends;
};

// New relationships, one per member list, registered as constructing them one after the other
// in list order registers them: the same neighbour, incidence and adjacency lists, in the same
// order. When none of the members has a neighbour or a relationship yet (a data set being
// built), the lists are worked out by position, without searching any list and without
// touching an element more than once; otherwise the relationships are registered one by one.
// Either all are built and registered, or (std::bad_alloc) none is and every list is as it was.
// Positions must lie in the entity list. The caller owns the relationships. Each relationship
// is handed to fill(j, relationship) as soon as it is constructed, before any is registered,
// for the fields the caller sets itself (label, colour), while its memory is at hand.
std::vector<Relationship*> buildRelationships(const std::vector<Entity*>& entities, const MemberLists& lists,
                                              const std::function<void(size_t, Relationship&)>& fill = {});

// Free helpers of the relationship model.
std::vector<int> orderIndicesAroundCentroid(const std::vector<int>& indices, const std::vector<Point3>& locations);
// Indices sorted by the angle of their location (index i goes with location i) around centre.
std::vector<int> sortIndicesByAngle(const Point3& centre, const std::vector<int>& indices,
                                    const std::vector<Point3>& locations);
// Interior angle of the regular polygon with the relationship's cardinality.
double regularPolygonAngle(const Relationship* r);

// count + 1 points on a circle about the origin in the plane z = 0, the last repeating the
// first; empty for count <= 1.
std::vector<Vector3> circleContour(float radius, int count);
// The girth of the undirected graph of the index pairs; -1 without a cycle or with fewer
// than three pairs.
int shortestCycleLength(const std::vector<std::pair<int, int>>& edges);
