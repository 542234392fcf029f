#pragma once
// The selection table of a view: the selected entities and relationships, the right-click
// sub-selection, the lasso and convex polygon, and the scaffolds offered for dragging. Every
// list of elements is kept in step with the elements' flags (selected, sub-selected) and holds
// no repeats. Plain code: no GL, no widget; the view holds it as a base.
//
// Editing commands that delete elements call pruneSelections(data) afterwards: it drops from
// every list (entities, relationships, sub-selection, scaffolds) what the data set no longer
// holds, without touching the dropped pointers.

#include "elements/ValueTypes.h"

#include <vector>

class ERData;
class Entity;
class Relationship;
struct Scaffold;

struct ViewSelection
{
    // --- toggles and single selections -------------------------------------------------------
    // Null does nothing; a listed element is removed and unflagged, another flagged and appended.
    void toggleEntitySelection(Entity* e);
    void toggleRelationshipSelection(Relationship* r);
    void toggleEntities(const std::vector<Entity*>& list);
    void toggleRelationships(const std::vector<Relationship*>& list);
    // Clears that selection (flags too), then selects the element alone; null only clears.
    void selectOnlyEntity(Entity* e);
    void selectOnlyRelationship(Relationship* r);

    // --- clearing ----------------------------------------------------------------------------
    // Flags cleared and list emptied.
    void clearSelectedEntities();
    void clearSelectedRelationships();
    void clearSubSelectedEntities();
    // List emptied, flags left as they are.
    void clearSelectedEntityList();
    void clearSelectedRelationshipList();
    void clearLasso();
    void clearConvexPolygon();
    void clearScaffoldList();
    // Forgets every selection of a replaced data set without touching any element (they may
    // be gone already).
    void resetSelections();
    // Drops from every list what data no longer holds (null data: resetSelections), and an
    // entry whose flag is no longer set (a new element at a freed address). Keeps the order.
    // Never fails: without memory it still drops all that is gone.
    void pruneSelections(const ERData* data);

    // --- lasso, convex polygon and scaffolds --------------------------------------------------
    void addLassoPoint(const Point3& p);
    void showConvexPolygon(const std::vector<Point3>& points);
    // Toggles every entity of data, visible or hidden, whose position lies inside the lasso.
    void selectInLasso(const ERData* data);
    // Toggles e in the sub-selection when it is a member of the one selected relationship;
    // otherwise prints why and changes nothing.
    void selectEntityInRelationship(Entity* e);
    // Appends every scaffold of every visible relationship (the list is not emptied first).
    void collectScaffolds(const ERData* data);

    // --- accessors ---------------------------------------------------------------------------
    std::vector<Entity*> selectedEntities() const { return selectedEntityList; }
    std::vector<Relationship*> selectedRelationships() const { return selectedRelationshipList; }
    std::vector<Entity*> subSelectedEntities() const { return subSelectedEntityList; }
    // Null when i is negative or beyond the list.
    Entity* selectedEntityAt(int i) const;
    Relationship* selectedRelationshipAt(int i) const;

    std::vector<Point3> lassoPoints;
    std::vector<Point3> convexPolygon;
    std::vector<Entity*> subSelectedEntityList;
    std::vector<Entity*> selectedEntityList;
    std::vector<Relationship*> selectedRelationshipList;
    std::vector<Scaffold*> scaffoldList;
    int selectedScaffoldIndex = -1;
};
