#pragma once
// Data sets for tests: entities at given points and relationships over them by entity
// position, appended in order (indices equal positions), labelled "A<i>" and "P<j>". Shapes
// are not built: call refreshRelationships() when a test needs them. Needs the erdata library.
// Also the positions of a set's entities, to compare before and after, and the links a set
// needs.

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"

#include <memory>
#include <vector>

namespace kova::test {

inline std::unique_ptr<ERData> makeData(const std::vector<Point3>& points,
                                        const std::vector<std::vector<int>>& relationships = {})
{
    auto data = std::make_unique<ERData>();
    for (const Point3& p : points)
        data->addEntityAt(p)->resetLabel();
    for (const std::vector<int>& members : relationships) {
        std::vector<Entity*> list;
        for (int i : members)
            list.push_back(data->entityList.at(static_cast<size_t>(i)));
        auto* r = new Relationship(list);
        data->appendRelationship(r);
        r->resetLabel();
    }
    return data;
}

inline std::vector<Point3> positionsOf(const ERData& data)
{
    std::vector<Point3> out;
    for (const Entity* e : data.entityList)
        out.push_back(e->getLoc());
    return out;
}

// The links the link limit counts: m^2 over the relationships and d^2 over the entities.
inline long long linkCount(const ERData& data)
{
    long long links = 0;
    for (const Relationship* r : data.relationshipList)
        links += static_cast<long long>(r->entities.size() * r->entities.size());
    for (const Entity* e : data.entityList)
        links += static_cast<long long>(e->relationships.size() * e->relationships.size());
    return links;
}

} // namespace kova::test
