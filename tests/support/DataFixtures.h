#pragma once
// Data sets for tests: entities at given points and relationships over them by entity
// position, appended in order (indices equal positions), labelled "A<i>" and "P<j>". Shapes
// are not built: call refreshRelationships() when a test needs them. Needs the erdata library.
// Also the positions of a set's entities, to compare before and after.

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

} // namespace kova::test
