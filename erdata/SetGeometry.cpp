/*
 * Takes a snapshot of a data set's geometry in the constructor, and restore writes it back. The
 * constructor copies each entity's position, the six box values and the bounding circle, and each
 * relationship's members, centre, observer, rotation and scaffolds. Every relationship's members
 * go into one flat vector in relationship order, and restore walks it in the same order.
 */
#include "erdata/SetGeometry.h"

#include "elements/Entity.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <utility>

SetGeometry::SetGeometry(ERData& data)
    : data(data)
    , entities(data.entityList)
    , box{data.maxX, data.maxY, data.minX, data.minY, data.centerX, data.centerY}
    , circleCentre(data.boundingCircleCenter)
    , circleRadius(data.boundingCircleRadius)
{
    positions.reserve(entities.size());
    for (const Entity* e : entities)
        positions.push_back(e->getLoc());
    // Total member count first, so one reserve covers every later insert without reallocating.
    std::size_t memberCount = 0;
    for (const Relationship* r : data.relationshipList)
        memberCount += r->entities.size();
    members.reserve(memberCount);
    shapes.reserve(data.relationshipList.size());
    for (Relationship* r : data.relationshipList) {
        members.insert(members.end(), r->entities.begin(), r->entities.end());
        shapes.push_back(Shape{r, r->center, r->observer, r->monogonRotation, r->scaffolds});
    }
}

void SetGeometry::restore() noexcept
{
    for (std::size_t k = 0; k < entities.size(); ++k)
        entities[k]->setLoc(positions[k]);
    // Indices follow the constructor's order: maxX, maxY, minX, minY, centerX, centerY.
    data.maxX = box[0];
    data.maxY = box[1];
    data.minX = box[2];
    data.minY = box[3];
    data.centerX = box[4];
    data.centerY = box[5];
    data.boundingCircleCenter = circleCentre;
    data.boundingCircleRadius = circleRadius;
    auto from = members.begin();
    for (Shape& s : shapes) {
        Relationship& r = *s.relationship;
        // A new member order is the same members rearranged: no list changes its length.
        std::copy(from, from + static_cast<std::ptrdiff_t>(r.entities.size()), r.entities.begin());
        from += static_cast<std::ptrdiff_t>(r.entities.size());
        r.center = s.centre;
        r.observer = s.observer;
        r.monogonRotation = s.rotation;
        // The swap hands the kept scaffolds back without allocating and leaves the current ones in
        // the Shape, so a second restore would swap them back.
        r.scaffolds.swap(s.scaffolds);
    }
}
