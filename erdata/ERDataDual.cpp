#include "erdata/ERData.h"

#include "elements/Bipartite.h"
#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"

#include <algorithm>
#include <string>

namespace {

ColorRGBA withAlpha(ColorRGBA c, double alpha)
{
    c.a = alpha;
    return c;
}

} // namespace

ERData* ERData::buildDualData()
{
    // A partner left from an earlier build would keep pointing at elements whose links now
    // go to the new dual.
    detachPartner();

    auto* dual = new ERData();
    kovaSrand(100000);
    const double spread = (maxX - minX) * 0.001;

    for (Relationship* r : relationshipList) {
        auto* e = new Entity();
        e->setLabel(r->label);
        e->color = withAlpha(r->color, 1.0);
        dual->appendEntity(e);
        if (!r->entities.empty()) {
            Point3 p = computeCentroid(r->entities);
            // Identical siblings would land on one point; a small jitter keeps them apart.
            if (r->hasIdenticalSibling())
                p.x += kovaRand() * spread / 32767.0;
            e->setLoc(p);
        }
        r->setDualElement(e);
        e->setDualElement(r);
    }

    for (Entity* e : entityList) {
        std::vector<Entity*> members;
        for (const Relationship* r : e->relationships)
            if (Entity* m = dual->entityAt(r->getIndex()))
                members.push_back(m);
        auto* r = new Relationship(members);
        r->setLabel(e->label);
        r->color = withAlpha(e->color, 0.5);
        dual->appendRelationship(r);
        e->setDualElement(r);
        r->setDualElement(e);
    }

    dualData = dual;
    dual->dualData = this;
    return dual;
}

void ERData::syncDualColors(bool syncAlpha)
{
    for (const Relationship* r : relationshipList)
        if (Entity* d = r->getDualElement())
            d->color = syncAlpha ? r->color : withAlpha(r->color, 1.0);
    for (const Entity* e : entityList)
        if (Relationship* d = e->getDualElement())
            d->color = syncAlpha ? e->color : withAlpha(e->color, 0.5);
}

ERData* ERData::buildBipartiteData()
{
    auto* bipartite = new ERData();
    std::vector<Entity*> entities = entityList;
    std::stable_sort(entities.begin(), entities.end(),
                     [](const Entity* a, const Entity* b) { return a->getDegree() < b->getDegree(); });
    std::vector<Relationship*> relationships = relationshipList;
    std::stable_sort(relationships.begin(), relationships.end(),
                     [](const Relationship* a, const Relationship* b) { return a->getCardinality() < b->getCardinality(); });

    for (Entity* e : entities) {
        auto* node = new BipartiteNode();
        node->setLabel("En-" + std::to_string(e->getIndex()));
        node->color = e->color;
        node->setRepresentedEntity(e);
        e->setBipartiteNode(node);
        bipartite->appendEntity(node);
    }
    for (Relationship* r : relationships) {
        auto* node = new BipartiteNode();
        node->setLabel("Re-" + std::to_string(r->getIndex()));
        node->color = r->color;
        node->setRepresentedRelationship(r);
        r->setBipartiteNode(node);
        bipartite->appendEntity(node);
    }
    for (Entity* e : entities)
        for (Relationship* r : e->relationships) {
            auto* link = new BipartiteLink({e->bipartiteNode, r->bipartiteNode});
            link->setLabel("");
            link->color = ColorRGBA{20.0 / 255.0, 130.0 / 255.0, 0.0, 0.6};
            bipartite->appendRelationship(link);
        }
    return bipartite;
}

void ERData::syncBipartiteColors()
{
    for (const Relationship* r : relationshipList)
        if (r->bipartiteNode)
            r->bipartiteNode->color = r->color;
    for (const Entity* e : entityList)
        if (e->bipartiteNode)
            e->bipartiteNode->color = e->color;
}
