#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Bipartite.h"
#include "elements/Entity.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <gtest/gtest.h>
#include <memory>

using kova::test::makeData;
using kova::test::positionsOf;

using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

// --- dual positions ---------------------------------------------------------------------------------

TEST(ERDataDual, IdenticalSiblingsAreJitteredWithinTheStatedRange)
{
    // Two digons on entities 0 and 1, a triangle and a monogon (no identical siblings).
    auto prime = makeData({{0, 0}, {2, 0, 1}, {1, 3}}, {{0, 1}, {1, 0}, {0, 1, 2}, {2}});
    prime->computeBoundingBox(false, false);
    const double spread = (prime->maxX - prime->minX) * 0.001;

    std::unique_ptr<ERData> dual(prime->buildDualData());
    ASSERT_EQ(dual->entityCount(), 4);
    for (int i : {0, 1}) {
        const Entity* d = dual->entityList[static_cast<size_t>(i)];
        EXPECT_EQ(d->y, 0.0);
        EXPECT_EQ(d->z, 0.5);
        EXPECT_GE(d->x, 1.0);
        EXPECT_LE(d->x, 1.0 + spread);
    }
    EXPECT_EQ(dual->entityList[2]->x, 1.0);
    EXPECT_EQ(dual->entityList[2]->y, 1.0);
    EXPECT_EQ(dual->entityList[3]->getLoc().y, 3.0); // the monogon's entity

    // Reseeded on every build: the same prime gives the same dual whatever ran in between.
    const std::vector<Point3> first = positionsOf(*dual);
    dual.reset();
    kovaSrand(7);
    for (int k = 0; k < 5; ++k)
        kovaRand();
    dual.reset(prime->buildDualData());
    const std::vector<Point3> second = positionsOf(*dual);
    ASSERT_EQ(first.size(), second.size());
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].x, second[k].x) << k;
        EXPECT_EQ(first[k].y, second[k].y) << k;
    }
}

// --- dual structure and links -------------------------------------------------------------------------

TEST(ERDataDual, ElementsAreLinkedIndexForIndexBothWays)
{
    auto prime = makeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}}, {{0, 1, 2}, {2, 3}, {0, 2, 3}, {3}});
    prime->entityList[2]->color = ColorRGBA{0.2, 0.4, 0.6, 0.9};
    prime->relationshipList[1]->color = ColorRGBA{0.9, 0.8, 0.7, 0.3};
    prime->relationshipList[1]->label = "link";
    std::unique_ptr<ERData> dual(prime->buildDualData());

    EXPECT_EQ(prime->dualData, dual.get());
    EXPECT_EQ(dual->dualData, prime.get());
    ASSERT_EQ(dual->entityCount(), prime->relationshipCount());
    ASSERT_EQ(dual->relationshipCount(), prime->entityCount());
    for (int i = 0; i < prime->relationshipCount(); ++i) {
        Relationship* r = prime->relationshipList[static_cast<size_t>(i)];
        Entity* d = dual->entityList[static_cast<size_t>(i)];
        EXPECT_EQ(r->getDualElement(), d);
        EXPECT_EQ(d->getDualElement(), r);
        EXPECT_EQ(d->label, r->label);
        EXPECT_EQ(d->color.a, 1.0);
    }
    for (int j = 0; j < prime->entityCount(); ++j) {
        Entity* e = prime->entityList[static_cast<size_t>(j)];
        Relationship* d = dual->relationshipList[static_cast<size_t>(j)];
        EXPECT_EQ(e->getDualElement(), d);
        EXPECT_EQ(d->getDualElement(), e);
        EXPECT_EQ(d->label, e->label);
        EXPECT_EQ(d->color.a, 0.5);
        // Members: the dual entities of its relationships, in incidence order.
        Entities expected;
        for (const Relationship* r : e->relationships)
            expected.push_back(dual->entityList[static_cast<size_t>(r->getIndex())]);
        EXPECT_EQ(d->entities, expected);
    }
    EXPECT_EQ(dual->entityList[1]->label, "link");
    EXPECT_EQ(dual->entityList[1]->color.r, 0.9);
    EXPECT_EQ(dual->relationshipList[2]->color.g, 0.4);
    EXPECT_EQ(dual->relationshipList[4]->getCardinality(), 0); // an entity of no relationship
    EXPECT_EQ(dual->relationshipList[3]->getCardinality(), 3);
    // The dual registers its own adjacency: dual entities 1 and 2 share dual relationships.
    EXPECT_TRUE(containsPointer(dual->entityList[2], dual->entityList[1]->neighbors));
}

TEST(ERDataDual, ColoursFollowTheSetTheyAreSyncedFrom)
{
    auto prime = makeData({{0, 0}, {1, 0}}, {{0, 1}, {1}});
    std::unique_ptr<ERData> dual(prime->buildDualData());
    prime->relationshipList[0]->color = ColorRGBA{0.1, 0.2, 0.3, 0.4};
    prime->entityList[1]->color = ColorRGBA{0.5, 0.6, 0.7, 0.8};

    prime->syncDualColors(false);
    EXPECT_EQ(dual->entityList[0]->color.b, 0.3);
    EXPECT_EQ(dual->entityList[0]->color.a, 1.0);
    EXPECT_EQ(dual->relationshipList[1]->color.r, 0.5);
    EXPECT_EQ(dual->relationshipList[1]->color.a, 0.5);
    prime->syncDualColors(true);
    EXPECT_EQ(dual->entityList[0]->color.a, 0.4);
    EXPECT_EQ(dual->relationshipList[1]->color.a, 0.8);

    // From the dual side the direction turns round: its relationships colour the prime
    // entities (alpha 1) and its entities the prime relationships (alpha 0.5).
    dual->relationshipList[0]->color = ColorRGBA{1, 0, 0, 0.25};
    dual->syncDualColors(false);
    EXPECT_EQ(prime->entityList[0]->color.r, 1.0);
    EXPECT_EQ(prime->entityList[0]->color.a, 1.0);
    EXPECT_EQ(prime->relationshipList[0]->color.b, 0.3);
    EXPECT_EQ(prime->relationshipList[0]->color.a, 0.5);

    // An element added after the build has no counterpart and is skipped.
    prime->addEntityAt(Point3{3, 3});
    prime->syncDualColors(false);
}

// --- deleting one set of a pair -----------------------------------------------------------------------

TEST(ERDataDual, DeletingEitherSetClearsThePartnersLinks)
{
    auto prime = makeData({{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}, {1, 2}});
    std::unique_ptr<ERData> dual(prime->buildDualData());
    dual.reset();
    EXPECT_EQ(prime->dualData, nullptr);
    for (const Entity* e : prime->entityList)
        EXPECT_EQ(e->getDualElement(), nullptr);
    for (const Relationship* r : prime->relationshipList)
        EXPECT_EQ(r->getDualElement(), nullptr);

    // Replacing the prime data: the dual survives without links into the freed set, and a
    // later sync or deletion touches nothing freed (the sanitizers would report it).
    dual.reset(prime->buildDualData());
    prime = makeData({{3, 3}}, {{0}});
    EXPECT_EQ(dual->dualData, nullptr);
    for (const Entity* e : dual->entityList)
        EXPECT_EQ(e->getDualElement(), nullptr);
    for (const Relationship* r : dual->relationshipList)
        EXPECT_EQ(r->getDualElement(), nullptr);
    dual->syncDualColors(true);
}

TEST(ERDataDual, ANewDualDetachesTheOldOne)
{
    auto prime = makeData({{0, 0}, {1, 0}}, {{0, 1}});
    std::unique_ptr<ERData> old(prime->buildDualData());
    std::unique_ptr<ERData> fresh(prime->buildDualData());
    EXPECT_EQ(prime->dualData, fresh.get());
    EXPECT_EQ(old->dualData, nullptr);
    EXPECT_EQ(old->entityList[0]->getDualElement(), nullptr);
    EXPECT_EQ(prime->relationshipList[0]->getDualElement(), fresh->entityList[0]);

    // Deleting the old one afterwards leaves the new pair intact.
    old.reset();
    EXPECT_EQ(prime->dualData, fresh.get());
    EXPECT_EQ(prime->entityList[1]->getDualElement(), fresh->relationshipList[1]);
}

// --- bipartite form ---------------------------------------------------------------------------------

TEST(ERDataDual, BipartiteNodesAndLinks)
{
    // Degrees: entity 0 has 3, entity 1 has 2, entity 2 has 1, entity 3 none; 6 incidences.
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}, {4, 4}}, {{0, 1, 2}, {0, 1}, {0}});
    data->entityList[0]->color = ColorRGBA{0.3, 0.3, 0.3, 0.7};
    data->relationshipList[2]->color = ColorRGBA{0.9, 0.1, 0.1, 0.5};
    std::unique_ptr<ERData> bipartite(data->buildBipartiteData());

    ASSERT_EQ(bipartite->entityCount(), 4 + 3);
    ASSERT_EQ(bipartite->relationshipCount(), 6);
    EXPECT_EQ(data->dualData, nullptr);
    EXPECT_EQ(bipartite->dualData, nullptr);

    // Entity nodes by ascending degree, then relationship nodes by ascending cardinality.
    std::vector<std::string> labels;
    for (const Entity* n : bipartite->entityList)
        labels.push_back(n->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"En-3", "En-2", "En-1", "En-0", "Re-2", "Re-1", "Re-0"}));
    for (int i = 0; i < bipartite->entityCount(); ++i) {
        auto* node = dynamic_cast<BipartiteNode*>(bipartite->entityList[static_cast<size_t>(i)]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getIndex(), i);
        EXPECT_EQ(node->kind, i < 4 ? 0 : 1);
    }
    EXPECT_EQ(data->entityList[0]->bipartiteNode, bipartite->entityList[3]);
    EXPECT_EQ(bipartite->entityList[3]->color.a, 0.7);
    EXPECT_EQ(data->relationshipList[2]->bipartiteNode, bipartite->entityList[4]);
    EXPECT_EQ(static_cast<BipartiteNode*>(bipartite->entityList[4])->represented, data->relationshipList[2]);
    EXPECT_EQ(bipartite->entityList[4]->color.r, 0.9);

    // Links go from the entity's node to the relationship's node, in sorted entity order.
    const Relationship* first = bipartite->relationshipList[0];
    EXPECT_EQ(first->entities, (Entities{data->entityList[2]->bipartiteNode, data->relationshipList[0]->bipartiteNode}));
    for (const Relationship* link : bipartite->relationshipList) {
        EXPECT_EQ(link->label, "");
        EXPECT_DOUBLE_EQ(link->color.r, 20.0 / 255.0);
        EXPECT_DOUBLE_EQ(link->color.g, 130.0 / 255.0);
        EXPECT_EQ(link->color.a, 0.6);
    }

    data->entityList[1]->color = ColorRGBA{0, 1, 0, 0.2};
    data->syncBipartiteColors();
    EXPECT_EQ(data->entityList[1]->bipartiteNode->color.g, 1.0);
    EXPECT_EQ(data->entityList[1]->bipartiteNode->color.a, 0.2);

    // Deleting the bipartite set leaves the elements without a node; deleting the data
    // leaves the nodes of a new bipartite set standing for nothing.
    bipartite.reset();
    EXPECT_EQ(data->entityList[0]->bipartiteNode, nullptr);
    EXPECT_EQ(data->relationshipList[0]->bipartiteNode, nullptr);
    bipartite.reset(data->buildBipartiteData());
    data.reset();
    for (const Entity* n : bipartite->entityList)
        EXPECT_EQ(static_cast<const BipartiteNode*>(n)->represented, nullptr);
}
