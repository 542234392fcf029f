#pragma once
// Small element sets for tests: entities at given points and relationships over them by
// position, each element's index equal to its position. The set owns everything it built or
// adopted and frees it with itself (relationships first), without unlinking.

#include "elements/Entity.h"
#include "elements/Relationship.h"

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace kova::test {

class ElementSet
{
public:
    ElementSet() = default;
    explicit ElementSet(std::initializer_list<Point3> points)
    {
        for (const Point3& p : points)
            addEntity(p);
    }
    ElementSet(const ElementSet&) = delete;
    ElementSet& operator=(const ElementSet&) = delete;
    ~ElementSet()
    {
        for (Relationship* r : relationships)
            delete r;
        for (Entity* e : entities)
            delete e;
    }

    Entity* addEntity(const Point3& p) { return adopt(new Entity(p)); }

    // A relationship over the entities at these positions, registered as its constructor
    // does; the label, when given, helps failure messages.
    Relationship* addRelationship(const std::vector<int>& members, const std::string& label = std::string())
    {
        std::vector<Entity*> list;
        for (int i : members)
            list.push_back(entities.at(static_cast<size_t>(i)));
        Relationship* r = adopt(new Relationship(list));
        if (!label.empty())
            r->setLabel(label);
        return r;
    }

    // Takes ownership of an element built elsewhere and gives it the next index.
    template <typename T>
    T* adopt(T* element)
    {
        if constexpr (std::is_base_of_v<Relationship, T>) {
            element->setIndex(static_cast<int>(relationships.size()));
            relationships.push_back(element);
        } else {
            element->setIndex(static_cast<int>(entities.size()));
            entities.push_back(element);
        }
        return element;
    }

    Entity* e(int i) const { return entities.at(static_cast<size_t>(i)); }
    Relationship* r(int i) const { return relationships.at(static_cast<size_t>(i)); }

    std::vector<Entity*> entities;
    std::vector<Relationship*> relationships;
};

} // namespace kova::test
