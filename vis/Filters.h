#pragma once
// Which elements of a data set a view shows: switches and inclusive ranges by kind, degree,
// cardinality and index, with an optional second pass that makes entity and relationship
// visibility agree. The result lives in the elements' visible flags; drawing and picking
// read only the flags. Plain code: no GL.

#include <climits>

class ERData;
class Entity;
class Relationship;

struct VisibilityFilters
{
    // Cleared: the filter of that kind passes nothing.
    bool showEntities = true;
    bool showRelationships = true;
    // Range filters; a switched-on filter hides elements whose measure is outside its range.
    bool entityDegreeFilter = false;
    bool entityCardinalityFilter = false;
    bool relationshipDegreeFilter = false;
    bool relationshipCardinalityFilter = false;
    bool relationshipIndexFilter = false;
    bool entityIndexFilter = false;
    // Inclusive ranges: [0] the minimum, [1] the maximum.
    int entityDegreeRange[2] = {0, INT_MAX};
    int relationshipDegreeRange[2] = {0, INT_MAX};
    int entityCardinalityRange[2] = {0, INT_MAX};
    int relationshipCardinalityRange[2] = {0, INT_MAX};
    int relationshipIndexRange[2] = {0, INT_MAX};
    int entityIndexRange[2] = {0, INT_MAX};
    // Second pass: entities without a visible relationship and relationships with a hidden
    // member are hidden too.
    bool inheritVisibilities = false;
};

// Measures: entity degree = relationships it belongs to, entity cardinality = neighbour
// entities; relationship degree = adjacent relationships, cardinality = member entities.
bool isEntityShown(const VisibilityFilters& f, const Entity& e);
bool isRelationshipShown(const VisibilityFilters& f, const Relationship& r);

// One element: visible := shown; returns it.
bool applyEntityFilter(const VisibilityFilters& f, Entity& e);
bool applyRelationshipFilter(const VisibilityFilters& f, Relationship& r);
// Every element of its kind.
void applyEntityVisibility(const VisibilityFilters& f, ERData& data);
void applyRelationshipVisibility(const VisibilityFilters& f, ERData& data);

// Every entity: visible := visible and one of its relationships visible.
void inheritEntityVisibility(ERData& data);
// Every relationship: visible := visible and all member entities visible.
void inheritRelationshipVisibility(ERData& data);

// Entities, relationships, then (with inheritVisibilities) one inherit pass each, entities
// first; the passes are not repeated to a fixed point.
void applyFilters(const VisibilityFilters& f, ERData& data);

// At least one relationship of the entity is visible.
bool anyAdjacentVisible(const Entity& e);
// Every member entity is visible (true without members).
bool allEntitiesVisible(const Relationship& r);
