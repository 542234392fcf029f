/*
 * Decides each entity's and relationship's visibility from a VisibilityFilters value and stores
 * the result with setVisible. applyFilters runs the per-kind passes and then the optional inherit
 * passes, which read the flags the earlier passes set.
 */
#include "vis/Filters.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

namespace {

bool outside(bool on, int value, const int range[2])
{
    // With the range {2, 5}, a switched-on filter rejects 1 and 6 and keeps 2 through 5; a
    // switched-off filter rejects nothing.
    return on && (value < range[0] || value > range[1]);
}

} // namespace

bool isEntityShown(const VisibilityFilters& f, const Entity& e)
{
    // The checks run in order and the first failure decides; all of them must pass for the element
    // to be shown.
    if (!f.showEntities)
        return false;
    if (outside(f.entityDegreeFilter, e.getDegree(), f.entityDegreeRange))
        return false;
    if (outside(f.entityCardinalityFilter, e.getCard(), f.entityCardinalityRange))
        return false;
    if (outside(f.entityIndexFilter, e.getIndex(), f.entityIndexRange))
        return false;
    return true;
}

bool isRelationshipShown(const VisibilityFilters& f, const Relationship& r)
{
    if (!f.showRelationships)
        return false;
    if (outside(f.relationshipDegreeFilter, r.getDegree(), f.relationshipDegreeRange))
        return false;
    if (outside(f.relationshipCardinalityFilter, r.getCardinality(), f.relationshipCardinalityRange))
        return false;
    if (outside(f.relationshipIndexFilter, r.getIndex(), f.relationshipIndexRange))
        return false;
    return true;
}

bool applyEntityFilter(const VisibilityFilters& f, Entity& e)
{
    const bool shown = isEntityShown(f, e);
    e.setVisible(shown);
    return shown;
}

bool applyRelationshipFilter(const VisibilityFilters& f, Relationship& r)
{
    const bool shown = isRelationshipShown(f, r);
    r.setVisible(shown);
    return shown;
}

void applyEntityVisibility(const VisibilityFilters& f, ERData& data)
{
    for (Entity* e : data.entityList)
        applyEntityFilter(f, *e);
}

void applyRelationshipVisibility(const VisibilityFilters& f, ERData& data)
{
    for (Relationship* r : data.relationshipList)
        applyRelationshipFilter(f, *r);
}

void inheritEntityVisibility(ERData& data)
{
    for (Entity* e : data.entityList)
        e->setVisible(e->isVisible() && anyAdjacentVisible(*e));
}

void inheritRelationshipVisibility(ERData& data)
{
    for (Relationship* r : data.relationshipList)
        r->setVisible(r->isVisible() && allEntitiesVisible(*r));
}

void applyFilters(const VisibilityFilters& f, ERData& data)
{
    applyEntityVisibility(f, data);
    applyRelationshipVisibility(f, data);
    // The relationship pass reads entity flags that are already updated, but not the reverse. If
    // entity A's only visible relationship R has a hidden member, the entity pass keeps A, R is
    // then hidden, and A stays visible.
    if (f.inheritVisibilities) {
        inheritEntityVisibility(data);
        inheritRelationshipVisibility(data);
    }
}

bool anyAdjacentVisible(const Entity& e)
{
    // An entity of degree 0 has no relationship to check and comes out false, so the inherit pass
    // hides it.
    for (int i = 0; i < e.getDegree(); ++i)
        if (e.getRelationship(i)->isVisible())
            return true;
    return false;
}

bool allEntitiesVisible(const Relationship& r)
{
    for (const Entity* e : r.entityList())
        if (!e->isVisible())
            return false;
    return true;
}
