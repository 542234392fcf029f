/*
 * Builds a small bipartite graph over a two-entity element set. One node stands for each entity,
 * one node stands for their relationship, and two links join the entity nodes to the relationship
 * node. Once the links are made, the test checks the neighbour and relationship lists on both
 * ends, the links' adjacency, their derived geometry and colour, and a topology query. The random
 * generator is reseeded so the test can count the draws each new node consumes.
 */
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Bipartite.h"
#include "elements/Constants.h"
#include "elements/Palette.h"
#include "elements/Random.h"
#include "elements/Settings.h"
#include "elements/Topology.h"

#include <gtest/gtest.h>

using kova::test::ElementSet;

using Relationships = std::vector<Relationship*>;

TEST(Bipartite, LinksKeepTheBookkeepingOfBothKindsOfNode)
{
    setPolygonPalette(colorBrewerQ10_2, 11);
    ElementSet prime{{0, 0, 0}, {1, 0, 0}};
    Relationship* r = prime.addRelationship({0, 1});

    ElementSet bip;
    // Seven draws from seed 3 are recorded and the seed is reset. The three nodes then take 3 × 2
    // = 6 numbers, so the next draw must be draws[6].
    kovaSrand(3);
    std::vector<int> draws;
    for (int i = 0; i < 7; ++i)
        draws.push_back(kovaRand());
    kovaSrand(3);
    auto* en0 = bip.adopt(new BipartiteNode);
    auto* en1 = bip.adopt(new BipartiteNode);
    auto* re = bip.adopt(new BipartiteNode);
    // Each node took two numbers, as a default entity does.
    EXPECT_EQ(kovaRand(), draws[6]);
    en0->setRepresentedEntity(prime.e(0));
    en1->setRepresentedEntity(prime.e(1));
    re->setRepresentedEntity(prime.e(0));
    re->setRepresentedRelationship(r);
    // Setting a represented relationship switches the node to kind 1, while a node given only an
    // entity stays at kind 0.
    EXPECT_EQ(re->kind, 1);
    EXPECT_EQ(re->represented, r);
    EXPECT_EQ(en0->kind, 0);
    en0->setLoc(Point3{0, 0, 0});
    re->setLoc(Point3{2, 4, 0});

    auto* l0 = bip.adopt(new BipartiteLink({en0, re}));
    auto* l1 = bip.adopt(new BipartiteLink({en1, re}));

    EXPECT_EQ(en0->neighbors, std::vector<Entity*>{re});
    EXPECT_EQ(re->neighbors, (std::vector<Entity*>{en0, en1}));
    EXPECT_EQ(en0->relationships, Relationships{l0});
    EXPECT_EQ(re->relationships, (Relationships{l0, l1}));
    EXPECT_EQ(l0->entities, (std::vector<Entity*>{en0, re}));
    // The second link meets the first at the relationship node.
    EXPECT_EQ(l0->adjacentRelationships, Relationships{l1});
    EXPECT_EQ(l1->adjacentRelationships, Relationships{l0});

    // The centre x and observer y are both midpoints of the link's ends at (0, 0, 0) and (2, 4,
    // 0): (0 + 2) / 2 = 1 and (0 + 4) / 2 = 2.
    EXPECT_EQ(l0->getCenter().x, 1.0);
    EXPECT_EQ(l0->getObserver().y, 2.0);
    EXPECT_EQ(l0->color.g, paletteColor(2).g);
    EXPECT_EQ(l0->scaffolds.size(), 2u);
    EXPECT_EQ(l0->backupScaffolds.size(), 2u);
    EXPECT_EQ(l0->monogonLength, 0.0);
    EXPECT_EQ(en0->size, g_vertexSize);
    EXPECT_EQ(en0->color.a, 1.0);

    // clearRepresented nulls the pointer, and setKind sets the kind directly without any
    // represented relationship.
    en1->clearRepresented();
    EXPECT_EQ(en1->represented, nullptr);
    en1->setKind(1);
    EXPECT_EQ(en1->kind, 1);

    // The links are relationships for the topology queries too.
    EXPECT_EQ(sharedEntities(l0, l1), std::vector<Entity*>{re});
}
