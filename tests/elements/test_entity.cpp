/*
 * Tests for Element and Entity. They cover label trimming and per-kind label reset, two-sided
 * neighbour links, relationship membership, the default random position, the copy constructor,
 * moves that may re-sort relationships, relationship lookup, centroid, principal axes and the dual
 * element. They also cover the polygon and secondary palettes and LayoutArray copying. Several
 * results depend on shared state: the seeded generator behind kovaRand, g_vertexSize,
 * mainSettings(), the palette arrays and the captured log(). Each test therefore sets what it
 * reads before it asserts.
 */
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/Bipartite.h"
#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/LayoutArray.h"
#include "elements/Palette.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using kova::test::ElementSet;
using kova::test::log;

TEST(Element, SetLabelDropsBytesFrom0x80AndSaysSo)
{
    struct Case
    {
        std::string given;
        std::string stored;
        bool alert;
    };
    // Each byte at or above 0x80 is dropped and the other bytes keep their order, so 0x7F stays.
    // For "\x80x\xFFy" two bytes go, leaving "xy". An input made only of high bytes leaves an
    // empty label. Any trim writes exactly one red line, "trimmed label " followed by the stored
    // text.
    const Case cases[] = {
        {"Caf\xC3\xA9", "Caf", true},
        {"plain label", "plain label", false},
        {std::string("a\x7F" "b"), std::string("a\x7F" "b"), false},
        {"\x80x\xFFy", "xy", true},
        {"\xE2\x82\xAC", "", true},
    };
    for (const Case& c : cases) {
        // The log is cleared for each case so the line count covers only this setLabel call.
        log().clear();
        Entity e(Point3{});
        e.setLabel(c.given);
        EXPECT_EQ(e.getLabel(), c.stored);
        if (c.alert) {
            ASSERT_EQ(log().lines.size(), 1u) << c.stored;
            EXPECT_EQ(log().lines[0].text, "trimmed label " + c.stored);
            EXPECT_EQ(log().lines[0].color, QColor(Qt::red));
        } else {
            EXPECT_TRUE(log().lines.empty()) << log().dump();
        }
    }
}

TEST(Element, ResetLabelPerKind)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}};
    Element plain;
    Entity entity(Point3{});
    Relationship relationship(set.entities);
    BipartiteNode node;
    BipartiteLink link({set.e(0), set.e(1)});
    struct Case
    {
        Element* element;
        int index;
        const char* label;
    };
    // resetLabel turns the index into text. A plain Element gets the bare number, Entity and
    // BipartiteNode get the prefix "A", and Relationship and BipartiteLink get "P". A negative
    // index keeps its sign, so -1 becomes "A-1".
    const Case cases[] = {
        {&plain, 12, "12"},   {&entity, 7, "A7"}, {&entity, -1, "A-1"}, {&relationship, 12, "P12"},
        {&relationship, -3, "P-3"}, {&node, 4, "A4"}, {&link, 5, "P5"},
    };
    for (const Case& c : cases) {
        // Every element starts as "NULL". The loop writes "NULL" back at the end of each case
        // because entity and relationship appear in two cases each.
        EXPECT_EQ(c.element->getLabel(), "NULL");
        c.element->setIndex(c.index);
        c.element->resetLabel();
        EXPECT_EQ(c.element->getLabel(), c.label);
        c.element->setLabel("NULL");
    }
}

TEST(Entity, NeighboursAreMutualWithoutRepeatsInInsertionOrder)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    Entity *e = set.e(0), *a = set.e(1), *b = set.e(2), *c = set.e(3);

    // An entity cannot be its own neighbour; the refusal returns false and adds nothing.
    EXPECT_FALSE(e->addNeighbor(e));
    EXPECT_TRUE(e->neighbors.empty());

    EXPECT_TRUE(e->addNeighbor(a));
    // addNeighbor fills both lists, so after e gains a, the same pair is refused from either side.
    EXPECT_FALSE(e->addNeighbor(a));
    EXPECT_FALSE(a->addNeighbor(e));
    EXPECT_EQ(e->neighbors, std::vector<Entity*>{a});
    EXPECT_EQ(a->neighbors, std::vector<Entity*>{e});

    EXPECT_TRUE(e->addNeighbor(b));
    // Adding from c's side still appends c to e's list. e's list therefore follows insertion order
    // whichever entity made the call, and getCard reports its length, 3.
    EXPECT_TRUE(c->addNeighbor(e));
    EXPECT_EQ(e->neighbors, (std::vector<Entity*>{a, b, c}));
    EXPECT_EQ(e->getCard(), 3);

    // Removing a pair that was never linked returns false. Removing b from e empties b's list and
    // takes b out of e's list.
    EXPECT_FALSE(a->removeNeighbor(b));
    EXPECT_TRUE(b->removeNeighbor(e));
    EXPECT_EQ(e->neighbors, (std::vector<Entity*>{a, c}));
    EXPECT_TRUE(b->neighbors.empty());
}

TEST(Entity, MembershipIsMutualAndRemovalIsOneSided)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    Entity* loose = set.e(2);
    Relationship* r = set.addRelationship({0, 1});

    // e(0) is already a member through addRelationship({0, 1}), so the call is refused.
    EXPECT_FALSE(set.e(0)->addRelationship(r));
    // Joining appends the entity to the end of r's member list as well as linking r to the entity.
    EXPECT_TRUE(loose->addRelationship(r));
    EXPECT_EQ(r->entities, (std::vector<Entity*>{set.e(0), set.e(1), loose}));
    EXPECT_FALSE(r->addEntity(loose));

    // removeRelationship only unlinks the entity's side: r still lists three members, while loose
    // has degree 0.
    EXPECT_TRUE(loose->removeRelationship(r));
    EXPECT_FALSE(loose->removeRelationship(r));
    EXPECT_EQ(r->getCardinality(), 3);
    EXPECT_EQ(loose->getDegree(), 0);
}

TEST(Entity, DefaultPositionTakesTwoDrawsXThenY)
{
    kovaSrand(77);
    // These three draws from seed 77 are the reference for what the constructor consumes.
    const int vx = kovaRand();
    const int vy = kovaRand();
    const int third = kovaRand();
    // This mirrors the constructor's mapping: divide by 32767 in float, then compute 2q - 1 in
    // double and narrow to float. So 0 maps to -1 and 32767 maps to 1, and exact equality holds.
    auto coordinate = [](int v) {
        float q = static_cast<float>(v) / 32767.0f;
        return static_cast<double>(static_cast<float>(static_cast<double>(q) * 2.0 - 1.0));
    };

    g_vertexSize = 0.125;
    // After reseeding, the constructor draws x and then y; the next draw equals the third
    // reference value, which shows exactly two draws were taken.
    kovaSrand(77);
    Entity e;
    EXPECT_EQ(e.x, coordinate(vx));
    EXPECT_EQ(e.y, coordinate(vy));
    EXPECT_EQ(e.z, 0.0);
    EXPECT_EQ(kovaRand(), third);

    // size is taken from g_vertexSize when the entity is built. The other fields hold fixed
    // defaults: red 0.1, alpha 1, label "NULL" and index -1.
    EXPECT_EQ(e.size, 0.125);
    EXPECT_EQ(e.color.r, 0.1);
    EXPECT_EQ(e.color.a, 1.0);
    EXPECT_EQ(e.getLabel(), "NULL");
    EXPECT_EQ(e.getIndex(), -1);

    kovaSrand(1);
    // 200 fresh entities from seed 1 all land within [-1, 1] on both axes.
    for (int i = 0; i < 200; ++i) {
        Entity f;
        EXPECT_GE(f.x, -1.0);
        EXPECT_LE(f.x, 1.0);
        EXPECT_GE(f.y, -1.0);
        EXPECT_LE(f.y, 1.0);
    }
    EXPECT_EQ(coordinate(0), -1.0);
    EXPECT_EQ(coordinate(32767), 1.0);
}

TEST(Entity, CopyTakesIndexAndPositionAndNothingElse)
{
    ElementSet set{{1.5, -2, 0.25}, {0, 0, 0}};
    Entity* source = set.e(0);
    set.addRelationship({0, 1});
    source->setLabel("src");
    source->setSelected(true);
    source->optimizable = false;
    source->setColor({0.3, 0.4, 0.5, 0.6});
    source->size = 9.0;
    g_vertexSize = 0.07;

    kovaSrand(5);
    const int next = kovaRand();
    kovaSrand(5);
    std::unique_ptr<Entity> copy(new Entity(*source));
    EXPECT_EQ(kovaRand(), next); // no draw

    // Only index and position come from the source. Label, selection, optimizable, links, dual
    // element and colour (opaque black) go back to defaults. size reads the current g_vertexSize
    // of 0.07, not the source's 9.
    EXPECT_EQ(copy->getIndex(), 0);
    EXPECT_EQ(copy->x, 1.5);
    EXPECT_EQ(copy->y, -2.0);
    EXPECT_EQ(copy->z, 0.25);
    EXPECT_EQ(copy->getLabel(), "NULL");
    EXPECT_FALSE(copy->isSelected());
    EXPECT_TRUE(copy->optimizable);
    EXPECT_TRUE(copy->neighbors.empty());
    EXPECT_TRUE(copy->relationships.empty());
    EXPECT_EQ(copy->getDualElement(), nullptr);
    EXPECT_EQ(copy->color.r, 0.0);
    EXPECT_EQ(copy->color.g, 0.0);
    EXPECT_EQ(copy->color.b, 0.0);
    EXPECT_EQ(copy->color.a, 1.0);
    EXPECT_EQ(copy->size, 0.07);
}

TEST(Entity, MovesSetZAsDocumentedAndRefreshOnlyWhenAsked)
{
    // Four members listed out of angular order: a centre refresh re-sorts them.
    ElementSet set{{1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {5, 5, 0}};
    Relationship* quad = set.addRelationship({0, 1, 2, 3});
    Entity* e = set.e(0);
    const std::vector<Entity*> given = quad->entities;

    // setLocXY puts z back to 0, undoing setZ. With both flags false the quad's member order stays
    // as given.
    e->setZ(0.3);
    e->setLocXY(1, 2, false, false);
    EXPECT_EQ(e->z, 0.0);
    EXPECT_EQ(e->y, 2.0);
    EXPECT_EQ(quad->entities, given);

    // translate3D adds to all three coordinates, while the 2D translate zeros z.
    e->translate3D(Point3{0.5, 0, 0.3}, false, false);
    EXPECT_EQ(e->x, 1.5);
    EXPECT_EQ(e->z, 0.3);
    e->translate(0, -1, false, false);
    EXPECT_EQ(e->z, 0.0);
    EXPECT_EQ(e->y, 1.0);
    EXPECT_EQ(quad->entities, given);

    // With the first flag set, the quad is refreshed. e moves from (1.5, 1) to (1, 1), and the
    // members are re-sorted counter-clockwise around a centre of x 0, the mean of -1, 1, 1 and -1.
    e->translate(-0.5, 0, true, false);
    EXPECT_EQ(quad->entities, (std::vector<Entity*>{set.e(1), set.e(2), e, set.e(3)}));
    EXPECT_EQ(quad->getCenter().x, 0.0);

    // restorePosition brings back the saved (1, 1, 0), undoing setLoc.
    e->savePosition();
    e->setLoc(Point3{7, 8, 9});
    e->restorePosition();
    EXPECT_EQ(e->x, 1.0);
    EXPECT_EQ(e->z, 0.0);
}

TEST(Entity, FindsRelationshipsByMembersAndAcrossDigons)
{
    ElementSet set{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    Relationship* digon = set.addRelationship({0, 1});
    Relationship* triangle = set.addRelationship({1, 2, 3});
    Relationship* far = set.addRelationship({3});

    // The lookup matches the exact member set in any order. {e(1)} alone matches nothing, even
    // though e(1) belongs to two relationships.
    EXPECT_EQ(set.e(1)->findRelationshipWithEntities({set.e(3), set.e(2), set.e(1)}), triangle);
    EXPECT_EQ(set.e(1)->findRelationshipWithEntities({set.e(1), set.e(0)}), digon);
    EXPECT_EQ(set.e(1)->findRelationshipWithEntities({set.e(1)}), nullptr);
    EXPECT_EQ(set.e(1)->findRelationshipWithEntities({}), nullptr);

    // out starts non-null so the test shows that the call overwrites it.
    Relationship* out = far;
    // triangle shares e(1) with e(0)'s digon {0, 1}, so the call returns true and writes triangle.
    // far shares no member with that digon, so the call returns false and writes nullptr.
    EXPECT_TRUE(set.e(0)->findAcrossDigon(triangle, out));
    EXPECT_EQ(out, triangle);
    EXPECT_FALSE(set.e(0)->findAcrossDigon(far, out));
    EXPECT_EQ(out, nullptr);
}

TEST(Entity, CentroidOfEntities)
{
    ElementSet set{{1, 2, 3}, {3, 4, -1}};
    Point3 one = computeCentroid({set.e(0)});
    EXPECT_EQ(one.x, 1.0);
    EXPECT_EQ(one.z, 3.0);
    Point3 two = computeCentroid(set.entities);
    EXPECT_EQ(two.x, 2.0);
    EXPECT_EQ(two.y, 3.0);
    EXPECT_EQ(two.z, 1.0);
    // An empty list gives NaN in every coordinate, as from 0/0.
    Point3 none = computeCentroid({});
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y) && std::isnan(none.z));
}

TEST(Entity, PrincipalAxesOfNeighbourhood)
{
    // The extents are computed only while this setting is on.
    mainSettings().showEachVertexPrincipleDirections = true;
    ElementSet set{{2, 3, 0}, {3, 3, 0}, {1, 3, 0}, {2, 3.5, 0}, {9, 9, 0}};
    Entity* lone = set.e(4);
    // An entity without neighbours takes its own position as centroid, and its extents are reset
    // to 0.
    lone->axis1Max = 5.0;
    lone->computePrincipalAxes();
    EXPECT_EQ(lone->centroid.x, 9.0);
    EXPECT_EQ(lone->centroid.y, 9.0);
    EXPECT_EQ(lone->axis1Max, 0.0);
    EXPECT_EQ(lone->axis1Min, 0.0);

    // Spread mostly along x: the first axis is x.
    Entity* e = set.e(0);
    // The centroid includes e itself. x is (2+3+1+2)/4 = 2 and y is (3+3+3+3.5)/4 = 3.125. Along x
    // the points span -1..1. Along y they span -0.125..0.375, a width of 0.5. An axis's sign is
    // arbitrary, hence fabs.
    for (int i : {1, 2, 3})
        e->addNeighbor(set.e(i));
    e->computePrincipalAxes();
    EXPECT_DOUBLE_EQ(e->centroid.x, 2.0);
    EXPECT_DOUBLE_EQ(e->centroid.y, 3.125);
    EXPECT_NEAR(std::fabs(e->principalAxis1.x), 1.0, 1e-6);
    EXPECT_NEAR(e->principalAxis1.y, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(e->principalAxis2.y), 1.0, 1e-6);
    EXPECT_NEAR(e->axis1Max, 1.0, 1e-6);
    EXPECT_NEAR(e->axis1Min, -1.0, 1e-6);
    EXPECT_NEAR(e->axis2Max - e->axis2Min, 0.5, 1e-6);

    // With the setting off the extents stay as they were.
    mainSettings().showEachVertexPrincipleDirections = false;
    e->axis1Max = 42.0;
    e->computePrincipalAxes();
    EXPECT_EQ(e->axis1Max, 42.0);
}

TEST(Entity, NullDualElementWarnsAndIsStored)
{
    ElementSet set{{0, 0, 0}};
    Relationship* r = set.addRelationship({0});
    Entity* e = set.e(0);
    // A non-null dual element is stored silently. A null one is stored too, but logs a warning.
    e->setDualElement(r);
    EXPECT_TRUE(log().lines.empty());
    e->setDualElement(nullptr);
    EXPECT_EQ(e->getDualElement(), nullptr);
    EXPECT_TRUE(log().contains("[Warning!]NULL dual element")) << log().dump();
}

TEST(Palette, LookupClampsToTheTable)
{
    // paletteColor is 1-based, so 1 reads entry 0. Table values on the 0..255 scale are divided by
    // 255, giving a red of 188/255 and an alpha of 127/255.
    setPolygonPalette(colorBrewerQ10_2, 11);
    const ColorRGBA first = paletteColor(1);
    EXPECT_EQ(first.r, 188 / 255.0);
    EXPECT_EQ(first.a, 127 / 255.0);
    EXPECT_NEAR(first.a, 0.498, 1e-3);
    // Indices at or below 0 clamp to the first colour, and indices above 11 clamp to the eleventh.
    for (int n : {0, -1, -1000}) {
        const ColorRGBA c = paletteColor(n);
        EXPECT_EQ(c.r, first.r) << n;
        EXPECT_EQ(c.g, first.g) << n;
    }
    const ColorRGBA last = paletteColor(11);
    for (int n : {12, 40, 1 << 30}) {
        const ColorRGBA c = paletteColor(n);
        EXPECT_EQ(c.r, last.r) << n;
        EXPECT_EQ(c.b, last.b) << n;
    }
    EXPECT_EQ(paletteColor(3).g, 177 / 255.0);

    // A later change of the table shows in later lookups only.
    polygonPalette[2].g = 0;
    EXPECT_EQ(paletteColor(3).g, 0.0);
}

TEST(Palette, FillingNeverWritesPastElevenColours)
{
    // The secondary palette keeps raw values (alpha 255, not 1), and filling it leaves the polygon
    // palette at 0.
    setSecondaryPalette(predefinedDarkColors, 11);
    EXPECT_EQ(secondaryPalette[10].a, 255.0);
    EXPECT_EQ(polygonPalette[0].a, 0.0);

    std::string twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += std::to_string(i) + " 0 0 255\n";
    // Only the first 11 of the 12 lines are stored, as raw values: entry 10 gets red 11. The
    // secondary palette is untouched.
    loadPolygonPalette(kova::test::writeFile("twelve.PolyColors", twelve));
    EXPECT_EQ(polygonPalette[0].r, 1.0);
    EXPECT_EQ(polygonPalette[10].r, 11.0);
    EXPECT_EQ(secondaryPalette[0].r, predefinedDarkColors[0].r);

    // A short file leaves the later colours as they were.
    loadPolygonPalette(kova::test::writeFile("three.PolyColors", "7 7 7 7\n8 8 8 8\n9 9 9 9\n"));
    EXPECT_EQ(polygonPalette[2].r, 9.0);
    EXPECT_EQ(polygonPalette[3].r, 4.0);

    // A missing file logs a message and leaves the palette from the three-line file in place.
    loadPolygonPalette("missing.PolyColors");
    EXPECT_TRUE(log().contains("Color File does not exist."));
    EXPECT_EQ(polygonPalette[0].r, 7.0);
}

TEST(LayoutArray, OwnsACopyOfItsValues)
{
    // A size of zero or less allocates nothing. Copying such an array also gives a null buffer.
    LayoutArray empty(0), negative(-3);
    EXPECT_EQ(empty.values, nullptr);
    EXPECT_EQ(negative.values, nullptr);
    LayoutArray emptyCopy(negative);
    EXPECT_EQ(emptyCopy.values, nullptr);

    LayoutArray a(3);
    for (int i = 0; i < 3; ++i)
        a.values[i] = i + 0.5;
    // HistoricLayout keeps its own copy of the values, so a later write to a does not reach it.
    HistoricLayout h(12.0, a);
    a.values[0] = -1.0;
    EXPECT_EQ(h.key, 12.0);
    ASSERT_EQ(h.coordinates.size, 3);
    EXPECT_EQ(h.coordinates.values[0], 0.5);
    EXPECT_EQ(h.coordinates.values[2], 2.5);

    LayoutArray b(1);
    // Assignment resizes b from 1 to 3 and copies the values. Assigning an empty array gives size
    // 0 and a null buffer.
    b = a;
    a.values[1] = 9.0;
    EXPECT_EQ(b.size, 3);
    EXPECT_EQ(b.values[1], 1.5);
    b = empty;
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.values, nullptr);
}
