#pragma once
// The elements of the bipartite form of a data set: a node per entity and per relationship,
// and a two-member link from an entity's node to the node of each relationship containing it.

#include "elements/Entity.h"
#include "elements/Relationship.h"

class BipartiteNode : public Entity
{
public:
    // A default entity (random position) that stands for nothing yet.
    BipartiteNode() = default;

    void setRepresentedEntity(Entity* e);
    void setRepresentedRelationship(Relationship* r);
    void setKind(int k) { kind = k; }
    void clearRepresented() { represented = nullptr; }

    // 0: stands for an entity; 1: for a relationship.
    int kind = 0;
    Element* represented = nullptr;
};

class BipartiteLink : public Relationship
{
public:
    // The two nodes, entity node first.
    explicit BipartiteLink(const std::vector<Entity*>& members);
};
