/*
 * Builds two derived data sets from this one and keeps their colors in step. The dual data set has
 * one entity per relationship, placed at its members' centroid, and one relationship per entity,
 * over the dual entities of that entity's relationships. buildUnlinkedDual makes the dual, and
 * linkDual then pairs element j of one list with element j of the other. The bipartite set has a
 * node for each entity and each relationship, plus a link for each membership. The sync methods
 * copy colors along the dual and bipartite links made here.
 */
#include "erdata/ERData.h"

#include "elements/Bipartite.h"
#include "elements/Entity.h"
#include "elements/LinkBudget.h"
#include "elements/Log.h"
#include "elements/Random.h"
#include "elements/Relationship.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace {

// Returns a copy with only alpha replaced: dual entities are drawn opaque and dual relationships
// at half alpha.
ColorRGBA withAlpha(ColorRGBA c, double alpha)
{
    c.a = alpha;
    return c;
}

} // namespace

ERData* ERData::buildDualData()
{
    // A null result means the build refused or ran out of memory, so nothing is linked.
    ERData* dual = buildUnlinkedDual();
    if (dual)
        linkDual(*dual);
    return dual;
}

ERData* ERData::buildUnlinkedDual()
{
    try {
        // A dual relationship per entity over the dual entities of its relationships, a dual
        // entity per relationship: the dual needs the links this set has.
        LinkEstimate estimate;
        for (size_t i = 0; i < entityList.size(); ++i)
            estimate.addRelationship(i, entityList[i]->relationships.size());
        for (size_t j = 0; j < relationshipList.size(); ++j)
            estimate.addEntity(j, relationshipList[j]->entities.size());
        // Dual entity j stands for relationship j, so when the largest element is an entity, the
        // label comes from relationshipList.
        if (!estimate.withinLimit()) {
            const size_t at = estimate.largestPosition();
            printError(
                "cannot build the dual data: %s",
                estimate.refusal(estimate.largestIsEntity() ? relationshipList[at]->label : entityList[at]->label)
                    .c_str());
            return nullptr;
        }

        auto dual = std::make_unique<ERData>();
        dual->entityList.reserve(relationshipList.size());
        dual->relationshipList.reserve(entityList.size());
        // The fixed seed makes the jitter come out the same on every build.
        kovaSrand(100000);
        // A thousandth of the x extent: for example, with minX 0 and maxX 1000 the spread is 1.
        const double spread = (maxX - minX) * 0.001;
        for (const Relationship* r : relationshipList) {
            auto* e = new Entity();
            dual->appendEntity(e);
            e->setLabel(r->label);
            e->color = withAlpha(r->color, 1.0);
            // A relationship without members leaves its dual entity at the location the Entity was
            // constructed with.
            if (!r->entities.empty()) {
                Point3 p = computeCentroid(r->entities);
                // Identical siblings would land on one point; a small jitter keeps them apart.
                if (r->hasIdenticalSibling())
                    p.x += kovaRand() * spread / 32767.0;
                e->setLoc(p);
            }
        }

        // One list is closed per original entity, even an empty one, so list i belongs to entity
        // i. Indices with no dual entity are skipped.
        MemberLists members;
        for (const Entity* e : entityList) {
            for (const Relationship* r : e->relationships)
                if (dual->entityAt(r->getIndex()))
                    members.add(r->getIndex());
            members.close();
        }
        for (Relationship* r : buildRelationships(dual->entityList, members))
            dual->appendRelationship(r);
        // Position i of the built relationships is taken to be entity i's dual, which needs one
        // relationship per closed list, in order.
        for (size_t i = 0; i < entityList.size(); ++i) {
            Relationship* r = dual->relationshipList[i];
            r->setLabel(entityList[i]->label);
            r->color = withAlpha(entityList[i]->color, 0.5);
        }
        // Ownership passes to the caller; if bad_alloc is thrown before this, the unique_ptr frees
        // the partial dual.
        return dual.release();
    } catch (const std::bad_alloc&) {
        printError("not enough memory to build the dual data");
    }
    return nullptr;
}

void ERData::linkDual(ERData& dual)
{
    // Any earlier partner link is dropped before the new one is made, and each pair is linked both
    // ways.
    detachPartner();
    for (size_t j = 0; j < relationshipList.size(); ++j) {
        relationshipList[j]->setDualElement(dual.entityList[j]);
        dual.entityList[j]->setDualElement(relationshipList[j]);
    }
    for (size_t i = 0; i < entityList.size(); ++i) {
        entityList[i]->setDualElement(dual.relationshipList[i]);
        dual.relationshipList[i]->setDualElement(entityList[i]);
    }
    dualData = &dual;
    dual.dualData = this;
}

// Without syncAlpha, the build-time alphas of 1.0 and 0.5 are kept.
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
    // The sort is stable, so nodes come in ascending degree and ties keep list order. Entity nodes
    // all precede relationship nodes.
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
    // Both endpoint nodes were set above, so each link joins the nodes of one membership.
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
    // Only elements that received a bipartite node are updated.
    for (const Relationship* r : relationshipList)
        if (r->bipartiteNode)
            r->bipartiteNode->color = r->color;
    for (const Entity* e : entityList)
        if (e->bipartiteNode)
            e->bipartiteNode->color = e->color;
}
