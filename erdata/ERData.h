#pragma once
// One data set of entities and relationships: the prime data of the main view or the dual
// data built from it. It owns its elements in two lists whose order matters (relationships
// are drawn in list order), keeps every element's index equal to its list position, and
// points at its partner set (the dual of the prime, the prime of the dual).
//
// The class is implemented across several units, one per group of operations:
// ERData.cpp (record, adding, indices, lookups), ERDataGeometry.cpp (refresh and statistics),
// ERDataDual.cpp (dual and bipartite data) and ERDataLayoutState.cpp (layout arrays, history
// and fixed vertices; the free-vector places are in VariableIndex.h). Other groups add their
// own unit and their own section below.

#include "elements/ColorGradient.h"
#include "elements/LayoutArray.h"
#include "erdata/AnalysisTables.h"
#include "elements/ValueTypes.h"

#include <climits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Entity;
class Relationship;
class Graph;
class SetGeometry;
struct EditMarks;

// Per-relationship record of the analysis table.
struct RelationshipInfo
{
    int cardinality = 0;
    // Ordinal among the monogons (list order); set only for a monogon.
    int monogonIndex = -1;
    // Entry k: relationship k has the same set of entities.
    std::vector<bool> sameEntitySet;
};

class ERData
{
public:
    // =========================================================================================
    // Record, adding, indices and lookups (ERData.cpp)

    ERData();
    // A structural copy: the same entities and relationships with the same links, positions
    // and indices; labels, colours, flags, dual links and layout state are not copied.
    ERData(const ERData& other);
    ERData& operator=(const ERData&) = delete;
    // A copy to try an edit on before it is made: the same links and indices, positions and
    // labels, and nothing else. Draws no random number and computes no geometry.
    std::unique_ptr<ERData> trialCopy() const;
    // Deletes every relationship, then every entity. The partner set and the counterpart
    // links of its elements into this set are cleared first, so the partner never points at
    // freed memory; bipartite nodes standing for elements of this set (or elements whose
    // bipartite node belongs to this set) lose that link as well.
    ~ERData();

    // n new entities at random positions, each with the label, or its default label when
    // the label is empty.
    void addEntities(int n, const std::string& label);
    Entity* addEntity(const std::string& label);
    Entity* addEntityAt(const Point3& p);
    // Take ownership of an element made elsewhere; its index becomes the list size. When the
    // list cannot grow, the element is freed (a relationship first leaves the members it
    // registered with) and std::bad_alloc is passed on: the set stays as it was.
    void appendEntity(Entity* e);
    void appendRelationship(Relationship* r);
    // n new entities on a circle of radius r about the origin (one entity: at the origin)
    // and one relationship over them; null for n < 1.
    Relationship* addPolygonRelationship(int n, const std::string& label, double r);
    // Asks for a label; false for fewer than two entities (each counted once), a cancelled or
    // an empty answer.
    bool addRelationshipFromSelection(const std::vector<Entity*>& selection);

    // Swap removal: the last element takes the removed one's position and index. Neither
    // detaches nor deletes the element; false when it is not in the list. Removing a
    // relationship deletes the relationship graph, whose nodes point at relationships.
    bool removeEntityFromList(Entity* e);
    bool removeRelationshipFromList(Relationship* r);

    // Every operation that changes entity indices calls this first, with the indices that
    // are about to change (or vanish). Entity indices name the fixed vertices, so a fixed
    // list naming any of them is released (with a console line) rather than left naming
    // other entities. Backups, evaluated and historic layouts, placed pairs and the entity
    // analysis tables are kept by entity index as well: they are cleared.
    void entityIndicesChanging(const std::vector<int>& oldIndices);
    // The same for relationship indices: the relationship analysis tables are cleared.
    void relationshipIndicesChanging(const std::vector<int>& oldIndices);

    void reindexElements();
    void reindexEntities(int start);
    void reindexRelationships(int start);
    void assignEntityLabelsWithIndices();
    void assignRelationshipLabelsWithIndices();
    void bringRelationshipToFront(Relationship* r);
    void sendRelationshipToBack(Relationship* r);

    std::vector<Entity*> entities() const { return entityList; }
    std::vector<Relationship*> relationships() const { return relationshipList; }
    int entityCount() const { return static_cast<int>(entityList.size()); }
    int relationshipCount() const { return static_cast<int>(relationshipList.size()); }
    // Checked: an index outside the list logs an error and gives null.
    Entity* entityAt(int i) const;
    Relationship* relationshipAt(int i) const;

    // Unchecked accessors for inner loops: i must be a valid index.
    double entityX(int i) const;
    double entityY(int i) const;
    double entitySize(int i) const;
    int entityDegree(int i) const;
    std::vector<Relationship*> incidentRelationshipsOf(int i) const;
    int relationshipCardinality(int i) const;
    int relationshipDegree(int i) const;
    std::vector<int> relationshipEntityIndices(int i) const;
    std::vector<int> relationshipVertexOrder(int i, const std::vector<Point3>& locations) const;
    bool isRelationshipOptimizable(int i) const;

    Entity* findEntityByLabel(const std::string& label) const;
    Relationship* findRelationshipByLabel(const std::string& label) const;
    std::vector<Relationship*> findRelationshipsByLabels(const std::vector<std::string>& labels) const;
    std::vector<Relationship*> relationshipsWithin(const std::vector<Entity*>& entities) const;
    // Indices outside the relationship list are skipped with an error line.
    std::vector<int> entityIndicesOfRelationships(const std::vector<int>& relationshipIndices) const;
    std::vector<Relationship*> monogons() const;
    int monogonIndexOf(const Relationship* r) const;
    int monogonCountAt(int i) const;
    std::vector<Entity*> listElementsNotSingleLinked() const;
    std::vector<int> sharedEntityIndices(int i, int j) const;
    int sharedEntityCount(int i, int j) const;
    int sharedRelationshipCount(int i, int j) const;
    bool entitiesShareRelationship(int i, int j) const;
    bool haveSameEntities(int i, int j) const;
    bool hasRelationshipWithEntities(const std::vector<Entity*>& entities) const;
    bool boundingBoxesOverlapAt(int i, int j) const;

    void setEntityLabelFlags(const std::vector<Entity*>& entities);
    void setRelationshipLabelFlags(const std::vector<Relationship*>& relationships);
    void setOptimizableElements(const std::vector<Entity*>& entities, const std::vector<Relationship*>& relationships,
                                bool value);
    void setEntitySizes(double v);
    // Shapes are not rebuilt; the caller rebuilds cardinality 1.
    void setMonogonLength(double v);
    void setMonogonSize(double v);

    void appendInfo(const std::string& text);
    void clearInfo();

    void checkIndices() const;
    bool isExactCopyOf(const ERData& other) const;

    // =========================================================================================
    // Geometry refresh and statistics (ERDataGeometry.cpp)

    // Every centre and vertex order first, then every shape.
    void refreshRelationships();
    void updateRelationshipCenters();
    // Shapes of the given cardinality, or of every relationship for -1.
    void updateRelationshipShapes(int cardinality);
    // An empty list stands for every relationship (entity); shapes are not rebuilt.
    void updateMonogonAngles(std::vector<Relationship*> list);
    void updateMonogonAnglesAround(std::vector<Entity*> list);
    void updateRelationshipBounds();
    void computeConvexHulls();

    // Nothing changes without entities.
    void computeBoundingBox(bool ignoreZ, bool includeMonogons);

    void computeEntityDegreeRange();
    void computeEntityCardRange();
    void computeRelationshipDegreeRange();
    void computeRelationshipCardRange();
    // Kind 2: entity degrees; kind 3: relationship degrees.
    int maxDegree(int kind) const;
    int minDegree(int kind) const;

    // 0 when no relationship has a cardinality other than 1.
    double averageEdgeLength() const;
    int eulerCharacteristic();
    void computePrincipalAxes();

    void printGeometryInfo();
    void printAreaEnergies(double expectedArea) const;
    bool regularPolygonsFitAt(int i, double margin) const;
    double maxInteriorAngleAt(int i) const;
    bool sharedEntitiesFit(int i, int j, double margin) const;

    // =========================================================================================
    // Dual and bipartite data (ERDataDual.cpp)

    // A new data set, the dual of this one, linked with it element by element. The caller
    // computes this set's box first and owns the result. Null, after one error line and with
    // this set unchanged, when the dual would need more links than g_linkLimit or memory
    // runs out.
    ERData* buildDualData();
    // The same dual, not yet linked: this set and its partner stay as they were until
    // linkDual, so a caller can finish the dual first and still give up on it.
    ERData* buildUnlinkedDual();
    // Links this set and its dual (built from this set as it is now) both ways; an earlier
    // partner lets go. Needs no memory.
    void linkDual(ERData& dual);
    void syncDualColors(bool syncAlpha);
    // A new data set of bipartite nodes and links; owned by the caller.
    ERData* buildBipartiteData();
    void syncBipartiteColors();

    // =========================================================================================
    // Editing (ERDataEditing.cpp)
    //
    // Relationships are never changed in place: an edit builds a new relationship over the
    // new members, moves the label and dual link that survive, and deletes the old one.
    // Shapes are left to the caller's refreshRelationships() unless said otherwise. An edit
    // that returns false (or null) has changed nothing, but for running out of memory in the
    // edits said below to stop part way.
    //
    // Running out of memory: an edit says so in one error line and returns its failure value.
    // The deletions, the bulk removals and the edits replacing one relationship leave the set
    // as it was ("cannot <action>: not enough memory"). Merges, collapses, detaching an
    // entity, removing entities without dual elements and separating change the data between
    // allocations and stop where they are ("cannot finish <action>: not enough memory"), the
    // data consistent: every list mutual and inside the set, no element freed that a list
    // names, and every dual link returned or cleared.

    // False when r is not in this set. The dual entity stays in the partner set, unlinked.
    bool deleteRelationship(Relationship* r);
    // Deletes e's relationships first; false when e is not in this set.
    bool deleteEntity(Entity* e);
    bool deleteEntities(std::vector<Entity*> list);
    bool deleteRelationships(std::vector<Relationship*> list);

    // One relationship over the extra entities and then the members of the given ones (each
    // once), replacing them. An empty label joins theirs with "-". Without a partner given,
    // the partner set's dual entities collapse into the new one's counterpart.
    Relationship* mergeRelationships(std::vector<Entity*> extraEntities, std::vector<Relationship*> relationships,
                                     std::string label, Entity* dualPartner);
    // One entity at the centroid replacing the given ones in every relationship. Without a
    // partner given, the partner set's dual relationships merge into its counterpart.
    Entity* collapseEntities(std::vector<Entity*> entities, std::string label, Relationship* dualPartner);

    // r becomes a relationship over the subset and one over its other members (each unless
    // one with the same members exists); the latter takes r's dual link. False, with nothing
    // changed, when the subset holds none of r's members or all of them.
    bool divideRelationship(std::vector<Entity*> subset, Relationship* r);
    // r becomes a relationship over its unlisted members with its label and dual link, unless
    // one with those members exists. False, with nothing changed, when no member or every
    // member is listed.
    bool removeEntitiesFromRelationship(std::vector<Entity*> entities, Relationship* r);
    // The same for one member, without the test for an existing relationship; removing the
    // only member deletes r. False when e is not a member.
    bool removeEntityFromRelationship(Entity* e, Relationship* r);
    // e leaves every relationship it is in.
    bool detachEntity(Entity* e);
    // q is replaced by its members outside the first relationship it encloses, followed by
    // two members of that one, so the two share one side only.
    bool separateFromEnclosing(Relationship* q);

    // Bulk removals.
    void removeDanglingEntities();
    void removeDanglingRelationships();
    void removeRelationshipsOfCardinality(int k);
    void removeMonogons();
    void removeEntitiesWithoutDual();
    // Entities deleted with their relationships count only as entities.
    void removeInvisibleElements(int& removedEntities, int& removedRelationships);
    // Each returns the number of relationships deleted.
    int removeDigonsInsideLarger();
    // The earliest of each group of duplicates stays.
    int removeDuplicateRelationships();
    int removeNonRepeatedRelationships();
    // Deletes the relationships adjacent to r whose members all belong to r.
    bool removeEnclosingRelationships(Relationship* r);

    // =========================================================================================
    // Layout arrays, history and fixed vertices (ERDataLayoutState.cpp)

    // Full layouts hold x and y of entity i at 2i and 2i+1; free vectors leave out the
    // entries of fixedVariables. The setters refuse a wrong length and recompute the box.
    bool setLocations(int n, const double* values);
    bool setLocationsFrom(LayoutArray layout);
    bool setFreeLocations(int n, const double* values);
    bool setFreeLocationsFrom(LayoutArray layout);
    bool setLocationPoints(std::vector<Point3> points);
    // One angle per monogon in the order of monogons(); extra monogons keep their angle.
    void setMonogonRotations(int n, const double* angles);
    void setMonogonRotationsFrom(LayoutArray angles);
    void setMonogonRotationList(std::vector<double> angles);
    // The monogons' angles in the order of monogons().
    std::vector<double> monogonRotationList() const;
    bool copyPositionsFrom(const ERData& other);
    // Refuses fewer points than members; repaints the views.
    void setRelationshipMemberPositions(int r, std::vector<Point3> points);
    void setRelationshipPositions(std::vector<Point3> points);

    int freeVariableCount() const;
    std::vector<int> sortedFixedVariables() const;
    // Two entity indices to hold fixed, or none when only monogons are left.
    std::vector<int> findFixedVertices() const;

    // At most ten backups; a save after undo steps drops the newer ones.
    int saveBackupLayout();
    // False, with nothing changed, when the backup does not exist or no longer fits the
    // entities; undo and redo then keep their index.
    bool restoreBackupLayout(int i);
    int undoBackupLayout();
    int redoBackupLayout();
    int getCurrentBackupIndex() const { return currentBackupIndex; }
    int backupLayoutCount() const { return static_cast<int>(backupLayouts.size()); }
    void clearBackupLayouts();

    // Appending an entry of another length than the last empties the list first; entries
    // that do not hold 2 x (entity count) values are refused.
    void saveEvaluatedLayout(int n, const double* values);
    void saveEvaluatedLayoutFrom(LayoutArray layout);
    void saveEvaluatedLayoutCopy(int n, const double* values);
    void appendEvaluatedLayout(LayoutArray layout);
    bool restoreEvaluatedLayout(int i);
    void clearEvaluatedLayouts();

    void saveHistoricLayout(double key, int n, const double* values);
    void saveHistoricLayoutFrom(double key, LayoutArray layout);
    void saveHistoricLayoutCopy(double key, int n, const double* values);
    void appendHistoricLayout(double key, LayoutArray layout);
    bool restoreHistoricLayout(int i);
    bool restoreHistoricLayoutByKey(double key);
    int historicLayoutCount() const { return static_cast<int>(historicLayouts.size()); }
    double historicLayoutKey(int i) const;
    int nearestHistoricLayoutIndex(double key) const;
    void clearHistoricLayouts();

    // =========================================================================================
    // Files (built in the io library, io/ERDataFileWrite.cpp and io/DataReader.cpp)

    // One data file per connected component: folder + "/sub_<i>.er" with the information
    // text "subset <i>". False, with an error line, when a file could not be written (the
    // others are still written).
    bool writeConnectedSubsets(const std::string& folder);

    // Every entity's attributes become the last table row whose first cell is its label, or
    // none. An empty table (a file that could not be read) changes nothing and gives false.
    bool assignEntityAttributes(const std::vector<std::vector<std::string>>& table);

    // =========================================================================================
    // Graph analysis (ERDataAnalysis.cpp)
    //
    // Two graphs, every edge of length 1: entities sharing a relationship (neighbour lists)
    // and relationships sharing an entity (adjacent-relationship lists). The tables are
    // snapshots; each build replaces every table of its side.

    void buildEntityAdjacencyMatrix();
    // Rebuilds the entity adjacency, lengths and paths; logs the first longest path.
    void computeEntityPaths();
    void buildRelationshipAdjacencyMatrix();
    void computeRelationshipPaths();
    void freeEntityPathLengths();
    void freeEntityPaths();
    void freeRelationshipPathLengths();
    void freeRelationshipPaths();
    // From the tables built last; outside them an empty path and the unreachable length.
    std::vector<int> entityPath(int i, int j, int& length) const;
    std::vector<int> relationshipPath(int i, int j, int& length) const;
    // The first relationship farthest from row and the path to it; position is written only
    // when some length exceeds 0.
    std::vector<int> farthestRelationshipFrom(int row, int& position, int& length) const;
    // Largest shortest-path length inside the subgraph the listed entities induce:
    // 0 for fewer than two, unreachableLength when it is not connected.
    int subgraphDiameter(const std::vector<Entity*>& entities) const;
    // -10000 without entities.
    int maxDegreeOfEntities() const;
    std::vector<Relationship*> collectIncidentRelationships(const std::vector<Entity*>& entities) const;
    std::vector<Entity*> selectLeafEntities(const std::vector<Entity*>& entities) const;
    std::vector<Entity*> selectNonLeafEntities(const std::vector<Entity*>& entities) const;
    // The components reached from the listed entities, in the order of their first listed
    // entity, each breadth-first from it. Uses the entities' visited flags as scratch.
    std::vector<std::vector<Entity*>> findConnectedComponents(const std::vector<Entity*>& entities);
    bool hasUnvisitedNeighbor(const std::vector<Entity*>& entities) const;
    void findDuplicateRelationships() const;
    void buildRelationshipInfo();
    // Searches of the merge commands; the out lists are untouched when nothing is found
    // (the loop search empties them).
    bool findNextRelationshipWithThreeEdgeAdjacentNodes(std::vector<Entity*>& outEntities,
                                                        std::vector<Relationship*>& outRelationships) const;
    int findNextRelationshipWithUnavoidableLoop(std::vector<Entity*>& outEntities,
                                                std::vector<Relationship*>& outRelationships) const;
    std::vector<Relationship*> findNextTwoRelationshipsSharingMoreThanTwoEntities() const;

    // =========================================================================================
    // Conversions (ERDataConversions.cpp)
    //
    // New relationships are appended (index = count at that moment) with centre, order and
    // shape; removals use deleteRelationship(s). Cliques count only with three or more entities.

    // Each conversion that adds relationships first finds what it would add, counting the links
    // the data set would need (see withinLinkLimit) as it goes, and is refused as soon as they
    // pass the limit, before it holds more than the limit allows; when memory runs out halfway
    // it puts every list back and deletes what it made. Either way one error line says so and
    // the data set is as it was.

    // Whether the data set, with relationships over the added member lists and without the
    // removed relationships, needs no more neighbour and adjacency links than g_linkLimit
    // (elements/LinkBudget.h). If it needs more: one error line "cannot <action>: <why>",
    // naming the relationship or entity with the largest share, and false.
    bool withinLinkLimit(const std::vector<std::vector<Entity*>>& added, const std::vector<Relationship*>& removed,
                         const char* action) const;
    // One relationship per maximal clique of the whole entity graph, in the order found.
    bool createRelationshipsFromAllCliques();
    // One relationship per maximal clique among the listed entities; existing relationships
    // are not consulted. Returns the number of cliques.
    int createRelationshipsFromCliques(std::vector<Entity*> entities);
    // Logs "this is a clique" when every two listed entities are neighbours.
    void reportClique(std::vector<Entity*> entities);
    // A digon for every pair at distance 2..k (distances before any addition), row-major by
    // entity index; returns them in creation order.
    std::vector<Relationship*> addPowerGraphEdges(int k);
    // Cliques of the k-th power graph become relationships; the temporary digons go again.
    int createRelationshipsFromKCliques(int k);
    // As k-cliques, keeping those whose diameter in this set is at most k; returns the
    // number of cliques found.
    int createRelationshipsFromKClans(int k);
    // Every relationship of three or more entities gives way to the digons of its pairs.
    bool convertToCliques();
    // Merges relationships sharing more than k entities, or nested ones, until none are left.
    // Unless no merge could pass the link limit, the merges are tried on a copy first, counting
    // the links before each: refused (one error line, the data set as it was) as soon as one
    // would pass the limit, or when memory runs out while trying.
    void convertToLinear(int k);
    // Deletes relationships lying inside another, and monogons beside other relationships.
    void convertToSimple();
    // count attempts at a relationship over `cardinality` distinct random entities; refused
    // (error line) for a cardinality below 1 or above the entity count.
    void addRandomRelationships(int cardinality, int count);
    // Data of digons only: each lens becomes the straight segment between its entities.
    void straightenDigonCurves();

    // =========================================================================================
    // Initial layouts and transforms (ERDataLayouts.cpp)
    //
    // Each ends with refreshRelationships unless said otherwise. The fixed entities of the
    // grid and circle layouts come from fixedVariables; entries naming no entity are left
    // out (with the lookup's error line).

    void gridLayout(double size);
    void triangularGridLayout();
    void circleLayout(double radius, double d);
    // columns -1 picks the integer part of the square root of the component count; other
    // values below 1 are refused.
    void componentCircleLayout(int columns, bool sort);
    void randomLayout(double r);
    void randomLayout3D();
    void lineLayout(double spacing);

    // Spring-electrical layout of the listed entities; the fixed ones never move but still
    // attract and repel. Processes pending user events before every iteration and stops
    // when the stop flag is set. Helper threads (layoutThreadCount) sum the repulsion; the
    // result does not depend on their number, and everything else stays on this thread.
    //
    // Contract with the host: the event pass may run user commands, so while this runs the
    // host must not delete or edit this data set or the listed entities (the main window
    // refuses such commands and offers only stop). The layout reads nothing but its own
    // copies and the entities it was given.
    //
    // Memory running out, anywhere from its start to its last frame, refuses the layout whole:
    // every position, centre and shape as before it, one error line, false.
    bool forceDirectedLayout(std::vector<Entity*> entities, int limit, bool animate, std::vector<Entity*> fixed);
    // Linear repulsion, at most n + 1 iterations; writes the adapted step into fdStep.
    // Processes no events. Refused whole as above, fdStep as it was.
    bool forceDirectedLayoutLinear(std::vector<Entity*> entities, int n, bool animate);
    void placeNeighboursAlong(Entity* c, const Point3& direction, double t);
    // Coincident entities give no direction: the moved entity stays.
    void placeEntityPair(Entity* p, Entity* s, const Point3& direction, double t);

    // A non-empty filter whose size differs from the entity count limits the neighbours.
    Point3 attractiveForce(const Entity* e, const std::vector<Entity*>& filter) const;
    Point3 repulsiveForce(const Entity* e, const std::vector<Entity*>& entities) const;
    Point3 repulsiveForceLinear(const Entity* e, const std::vector<Entity*>& entities) const;

    // No refresh.
    void translate(double dx, double dy);
    // By |factor| about the centre; factor 1 does nothing at all.
    void scale(double factor, const Point3& center);
    void rotate(double radians, const Point3& center);
    void rotateMonogons(double radians);
    // Across the line through p2 in the direction p1 - p2.
    void reflect(const Point3& p1, const Point3& p2);
    // Back into the bounding circle last computed; the circle fields are kept. Without a
    // radius on either side only the centre is restored.
    void restoreViewExtent();
    // The same small offsets on every call.
    void jitterOptimizableEntities();
    void shuffleOptimizableEntities(int seed);
    void moveAllEntitiesTo(const Point3& p);

    // =========================================================================================
    // Expected edge length (ERDataExpectedLength.cpp; the rule is in ExpectedLength.h)

    // Of relationship i (unchecked index), by its cardinality.
    double expectedEdgeLength(int i) const;

    // =========================================================================================
    // Colours (ERDataColors.cpp)
    //
    // Palette colours come from paletteColor, which clamps the colour number, so an entity of
    // degree 0 or a relationship without entities takes the first colour.

    void setAllEntityColors(const ColorRGBA& color);
    // Alpha 1.
    void colorEntitiesByDegreePalette();
    // Type 2 degree, 3 card (neighbour count), 4 index, against the ranges last computed
    // (the index against 0 .. entity count); alpha 1. Equal ends give every entity the last
    // colour of the ramp. Other types change nothing.
    void colorEntitiesByAttribute(int type, ColorGradient gradient);
    void colorRelationshipsByCardPalette();
    // Entry cardinality of the table, the last entry beyond it; an empty table changes nothing.
    void colorRelationshipsByCardTable(std::vector<ColorRGBA> table);
    // Type 0 regularity (P^2 - 4 n tan(pi/n) A), 1 area, 2 degree, 3 cardinality, 4 index
    // (0 .. relationship count); other types leave the range at its empty start.
    void computeAttributeRange(int type);
    // Alpha 0.5; a range narrower than 1e-13 changes nothing.
    void colorRelationshipsByAttribute(int type, ColorGradient gradient);
    // Greedy breadth-first colouring with the palette so that relationships sharing an
    // entity or overlapping boxes differ; each relationship is coloured once.
    void colorRelationshipsBySetIntersections();
    // Varies the hue (mode 0) or transparency (mode 1) of relationships that meet until their
    // colours differ by threshold / 2, at most maxColorVariationPasses passes.
    void distinguishAdjacentColors(int mode, double threshold);

    // =========================================================================================
    // Relationship ordering, entanglement and modularity (ERDataOrdering.cpp)
    //
    // Attributes: 0 degree, 1 area, 2 cardinality, 3 sum of entity degrees, 4 entanglement
    // coefficient; sortAscending turns every order round. Every sort renews the indices.

    // By a, then b, then index (RelationshipAttributeLess).
    void sortRelationships(int a, int b);
    // One key; other types do nothing.
    void sortRelationshipsBy(int type);
    void sortRelationshipsByType0();
    void sortRelationshipsByType1();
    void sortRelationshipsByType2();
    void sortRelationshipsByType3();
    void sortRelationshipsByType4();
    void sortEntitiesByCard();
    void sortEntitiesByDegree();
    // A node per relationship (in list order) and a link per pair sharing an entity, from the
    // one that comes first by RelationshipAttributeLess(a, b).
    void buildRelationshipDirectedGraph(int a, int b);
    void topologicalSortRelationships(int a, int b);
    void computeEntangleCoefficients();
    // "../entanglementMatrix.txt", replaced only when written whole; false, with an error
    // line, when it could not be written.
    bool writeEntanglementMatrix();
    // Appends each group member to outA or outB by the sign of its component of the leading
    // eigenvector of the group's modularity matrix; true when that eigenvalue is positive.
    // An empty group, or a network where no relationship shares an entity with another, is
    // refused with an error line and changes nothing. writeFile dumps the matrix to
    // "../ModualityMatrix.txt".
    bool splitByModularity(std::vector<Relationship*> group, std::vector<Relationship*>& outA,
                           std::vector<Relationship*>& outB, bool writeFile);

    // =========================================================================================
    // The record

    // Layout box of the entity positions (x and y) and its centre.
    double maxX = 0.0;
    double maxY = 0.0;
    double minX = 0.0;
    double minY = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    int maxEntityDegree = INT_MIN;
    int minEntityDegree = INT_MAX;
    int maxRelationshipDegree = INT_MIN;
    int minRelationshipDegree = INT_MAX;
    int maxEntityCard = INT_MIN;
    int minEntityCard = INT_MAX;
    int maxRelationshipCardinality = INT_MIN;
    int minRelationshipCardinality = INT_MAX;
    Point3 boundingCircleCenter;
    double boundingCircleRadius = 0.0;
    Point3 centroid;
    Point3 principalAxis1;
    Point3 principalAxis2;
    double axis1Max = 0.0;
    double axis1Min = 0.0;
    double axis2Max = 0.0;
    double axis2Min = 0.0;
    // Directed graph of the relationships; owned.
    Graph* relationshipGraph = nullptr;
    // One line per appended text.
    std::string info;
    // (moved entity, source entity) of every placed pair.
    std::vector<std::pair<int, int>> placedPairs;
    // Force-directed parameters.
    double fdC = 0.2;
    double fdK = 1.0;
    double fdStep = 0.5;
    double fdIterations = 500.0;
    double fdP = 2.8;
    double fdTol = 0.00001;
    std::vector<RelationshipInfo> relationshipInfos;
    // Fixed optimisation variables: 2i is the x, 2i+1 the y of the entity with index i.
    std::vector<int> fixedVariables;
    // Range of the relationship colour attribute.
    double attributeMax = 0.0;
    double attributeMin = 0.0;
    // Position of the current layout in backupLayouts; -1 while there is none.
    int currentBackupIndex = -1;
    // At most ten saved layouts, oldest first, one point per entity in list order.
    std::vector<std::vector<Point3>> backupLayouts;
    std::vector<HistoricLayout> historicLayouts;
    std::vector<LayoutArray> evaluatedLayouts;
    // Analysis tables; empty until built.
    AdjacencyTable entityAdjacency;
    PathLengthTable entityPathLengths;
    PathTable entityPaths;
    AdjacencyTable relationshipAdjacency;
    PathLengthTable relationshipPathLengths;
    PathTable relationshipPaths;
    // Owned; relationships in drawing order.
    std::vector<Entity*> entityList;
    std::vector<Relationship*> relationshipList;
    // The partner data set; not owned.
    ERData* dualData = nullptr;

    // Marks by element index that the editing operations keep from one edit to the next
    // (ElementRemoval.h).
    EditMarks& editMarks();

private:
    // Every list of this set's elements as other's lists name the elements at the same
    // indices; both sets have their elements already.
    void copyLinksFrom(const ERData& other);
    // Clears the partner's pointer to this set and its elements' counterpart links into
    // this set; this set then has no partner.
    void detachPartner();
    // Unlinks bipartite nodes from the elements they stand for, both ways, where either
    // side belongs to this set.
    void detachBipartiteLinks();
    // Clears what is kept by relationship index; needs no memory.
    void clearRelationshipTables();
    // mergeRelationships and collapseEntities without the line: running out of memory leaves
    // the data at a consistent point and goes on to the caller, so that an edit made of merges
    // reports it once.
    Relationship* mergeOrThrow(std::vector<Entity*> extraEntities, std::vector<Relationship*> relationships,
                               std::string label, Entity* dualPartner);
    Entity* collapseOrThrow(std::vector<Entity*> entities, std::string label, Relationship* dualPartner);
    // entityIndicesChanging for indices that are not in a list; needs no memory.
    void entityIndicesChanging(const int* oldIndices, size_t count);
    // A force-directed layout that memory ended: the set put back as kept (if it was), its one
    // line; false.
    bool refuseLayout(SetGeometry* before) noexcept;

    std::unique_ptr<EditMarks> marks;
};

// The one line of a force-directed layout that memory ended or kept from starting.
extern const char* const kForceDirectedOutOfMemory;

// --- free helpers of the data set ---

// The element's position in the list: the one its index names, or (where something broke
// that) the first a search finds; -1 when it is not there.
template <typename T>
int listedAt(const T* element, const std::vector<T*>& list)
{
    const int i = element ? element->getIndex() : -1;
    if (i >= 0 && static_cast<size_t>(i) < list.size() && list[static_cast<size_t>(i)] == element)
        return i;
    for (size_t p = 0; p < list.size(); ++p)
        if (list[p] == element)
            return static_cast<int>(p);
    return -1;
}

template <typename T>
bool isListed(const T* element, const std::vector<T*>& list)
{
    return listedAt(element, list) >= 0;
}

// Appends p unless the list holds it; true when appended.
template <typename T>
bool pushUnique(std::vector<T*>& list, T* p)
{
    for (T* q : list)
        if (q == p)
            return false;
    list.push_back(p);
    return true;
}

// Appends to `members` the entities of the relationships that it does not hold yet, each once,
// in order of first appearance (as entitiesOfRelationships lists them), told apart by the
// set's marks on entity indices rather than a search or a table of their own.
void appendMembersOnce(ERData& data, std::vector<Entity*>& members, const std::vector<Relationship*>& relationships);

// The counterparts (dual, bipartite) whose link still names r, an element about to be
// deleted, let go of it.
void releaseCounterparts(Relationship* r);
void releaseCounterparts(Entity* e);
// One of the two relationships holds every member of the other.
bool relationshipContains(const Relationship* a, const Relationship* b);
int countSharedEntities(const Relationship* a, const Relationship* b);
// Touching boxes overlap.
bool boundingBoxesOverlap(const Relationship* a, const Relationship* b);
bool containsIndex(int key, const std::vector<int>& list);
// Both coordinates of entity i are optimisation variables.
bool isEntityFree(const ERData& data, int i);
// A draw in 0..n-1 (0 for n < 1).
int randomIndex(int n);

// Shape-only refresh of the monogons of the list.
void refreshMonogons(const std::vector<Relationship*>& list);
// Adapters of two element operations to a call taking a context first.
void forwardRangeCall(void* context, Entity* e);
void forwardElementCall(void* context, Relationship* r);
// Reindexes the entities first (each change logged).
int countUnsharedPolygonEdges(ERData& data);
// The regular polygons of an entity's relationships fit around it within 2 pi.
bool regularPolygonsFit(const Entity* e, double margin);

// --- clique searches ---

// Orders entity sets by index, so results do not depend on where entities live in memory.
struct EntityIndexLess
{
    bool operator()(const Entity* a, const Entity* b) const;
};
using EntitySet = std::set<Entity*, EntityIndexLess>;
using CliqueList = std::vector<std::vector<Entity*>>;

// Bron-Kerbosch over entity lists in list order; each maximal clique of 3+ entities is
// appended to out ("Found one clique"). Returns 0.
int findCliques(std::vector<Entity*> R, std::vector<Entity*> P, std::vector<Entity*> X, CliqueList& out);
// The same search over ordered sets; a clique is reported in set order.
void findCliquesWithSets(EntitySet R, EntitySet P, EntitySet X, CliqueList& out);

// --- graph analysis and initial layouts ---

// The step rule of the force-directed layouts: five decreases in a row lengthen the step,
// an increase shortens it. count is the run of decreases.
double nextStepLength(double step, double energy, double previousEnergy, int& count);

// --- colours and ordering ---

// One random variation (kovaRand) of the hue (mode 0) or the alpha (mode 1) by up to
// amplitude, through Qt's 8-bit HSV; other modes only round to 8 bits.
ColorRGBA varyColor(const ColorRGBA& color, double amplitude, int mode);
constexpr int maxColorVariationPasses = 100;

// Order of sortRelationships: attribute a, then b, then index, NaN after every number;
// descending (sortAscending false at construction) is the exact reverse.
struct RelationshipAttributeLess
{
    RelationshipAttributeLess(int a, int b);
    bool operator()(const Relationship* x, const Relationship* y) const;
    bool ascendingLess(const Relationship* x, const Relationship* y) const;

    int a;
    int b;
    bool ascending;
};
