#pragma once
// Small element sets for tests: entities at given points and relationships over them by
// position, each element's index equal to its position. The set owns everything it built or
// adopted and frees it with itself (relationships first), without unlinking.

#include "elements/Entity.h"
#include "elements/Relationship.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace kova::test {

// `count` member lists over entity positions below `entities`, each of smallest to largest
// different positions, drawn from gen: a list's length first, then positions until it has that
// many.
inline std::vector<std::vector<int>> randomMemberLists(std::mt19937& gen, int entities, int count, int smallest,
                                                       int largest)
{
    std::uniform_int_distribution<int> pick(0, entities - 1);
    std::uniform_int_distribution<int> size(smallest, largest);
    std::vector<std::vector<int>> lists;
    for (int j = 0; j < count; ++j) {
        std::vector<int> members;
        const int k = size(gen);
        while (static_cast<int>(members.size()) < k) {
            const int e = pick(gen);
            if (std::find(members.begin(), members.end(), e) == members.end())
                members.push_back(e);
        }
        lists.push_back(members);
    }
    return lists;
}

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

// Every link of the elements by index, with each one's label, position or centre and
// observer (exact), colour, scaffold count and monogon fields: elements built alike give the
// same text, and a failure message shows where they part.
inline std::string describeLinks(const std::vector<Entity*>& entities, const std::vector<Relationship*>& relationships)
{
    auto indices = [](const auto& list) {
        std::string text = "[";
        for (const auto* element : list)
            text += " " + std::to_string(element->getIndex());
        return text + " ]";
    };
    auto point = [](const Point3& p) {
        char text[128];
        std::snprintf(text, sizeof text, "(%a %a %a)", p.x, p.y, p.z);
        return std::string(text);
    };
    std::string text;
    for (const Entity* e : entities)
        text += "entity " + std::to_string(e->getIndex()) + " " + e->label + " neighbours " + indices(e->neighbors) +
                " relationships " + indices(e->relationships) + " at " + point(e->getLoc()) + "\n";
    for (const Relationship* r : relationships) {
        const ColorRGBA c = r->getColor();
        char more[160];
        std::snprintf(more, sizeof more, " colour (%a %a %a %a) scaffolds %zu/%zu monogon %a %a %a", c.r, c.g, c.b,
                      c.a, r->scaffolds.size(), r->backupScaffolds.size(), r->monogonRadius, r->monogonLength,
                      double(r->monogonRotation));
        text += "relationship " + std::to_string(r->getIndex()) + " " + r->label + " members " +
                indices(r->entityList()) + " adjacent " + indices(r->adjacentRelationships) + " centre " +
                point(r->getCenter()) + " observer " + point(r->getObserver()) + more + "\n";
    }
    return text;
}

} // namespace kova::test
