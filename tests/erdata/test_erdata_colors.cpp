#include "DataFixtures.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "elements/ColorGradient.h"
#include "elements/Constants.h"
#include "elements/ElementGeometry.h"
#include "elements/Entity.h"
#include "elements/Palette.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"

#include <QColor>
#include <deque>
#include <gtest/gtest.h>
#include <random>

using kova::test::log;
using kova::test::makeData;

namespace {

// A palette whose colour number n has red 20 n, so every entry can be told apart.
void setCountingPalette()
{
    ColorRGBA colors[11];
    for (int i = 0; i < 11; ++i)
        colors[i] = ColorRGBA{20.0 * (i + 1), 100.0, 200.0, 127.0};
    setPolygonPalette(colors, 11);
}

// Colour number of a colour made from the counting palette.
int paletteNumber(const ColorRGBA& c)
{
    return static_cast<int>(c.r * 255.0 / 20.0 + 0.5);
}

void expectColor(const ColorRGBA& c, double r, double g, double b, double a, const std::string& what)
{
    EXPECT_NEAR(c.r, r, 1e-6) << what;
    EXPECT_NEAR(c.g, g, 1e-6) << what;
    EXPECT_NEAR(c.b, b, 1e-6) << what;
    EXPECT_NEAR(c.a, a, 1e-6) << what;
}

ColorGradient blueRed()
{
    ColorGradient g;
    g.setBlueRed();
    return g;
}

int countLines(const std::string& fragment)
{
    int n = 0;
    for (const auto& line : log().lines)
        n += line.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

// n points in a square of side `side`, relationships of 1 to 5 members drawn at random.
std::unique_ptr<ERData> randomData(unsigned seed, int entities, int relationships, double side)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> coord(0.0, side);
    std::vector<Point3> points;
    for (int i = 0; i < entities; ++i)
        points.emplace_back(coord(gen), coord(gen));
    auto data = makeData(points, kova::test::randomMemberLists(gen, entities, relationships, 1, 5));
    for (Relationship* r : data->relationshipList) {
        r->setMonogonSize(0.3f);
        r->setMonogonLength(0.2f);
    }
    return data;
}

// The greedy colouring scanning the whole list for the neighbours of every relationship it
// takes, each relationship queued once.
std::vector<int> directSetIntersectionColours(ERData& data)
{
    data.updateRelationshipBounds();
    const auto& list = data.relationshipList;
    const int m = static_cast<int>(list.size());
    std::vector<int> colour(static_cast<size_t>(m), -1);
    std::vector<bool> queued(static_cast<size_t>(m), false);
    while (true) {
        int start = -1;
        for (int i = 0; i < m && start < 0; ++i)
            if (colour[static_cast<size_t>(i)] == -1)
                start = i;
        if (start < 0)
            break;
        std::deque<int> queue{start};
        queued[static_cast<size_t>(start)] = true;
        while (!queue.empty()) {
            const int e = queue.front();
            queue.pop_front();
            std::vector<bool> used(11, false);
            int counts[11] = {};
            int neighbours = 0;
            for (int p = 0; p < m; ++p) {
                if (p == e)
                    continue;
                if (!relationshipsIntersect(list[static_cast<size_t>(e)], list[static_cast<size_t>(p)]) &&
                    !boxesOverlap(list[static_cast<size_t>(e)], list[static_cast<size_t>(p)]))
                    continue;
                ++neighbours;
                const int c = colour[static_cast<size_t>(p)];
                if (c == -1) {
                    if (!queued[static_cast<size_t>(p)])
                        queue.push_back(p);
                    queued[static_cast<size_t>(p)] = true;
                } else {
                    used[static_cast<size_t>(c)] = true;
                    ++counts[c];
                }
            }
            int c = 0;
            if (neighbours < 10) {
                while (used[static_cast<size_t>(c)])
                    ++c;
            } else {
                for (int k = 1; k < 11; ++k)
                    if (counts[k] < counts[c])
                        c = k;
            }
            colour[static_cast<size_t>(e)] = c;
        }
    }
    return colour;
}

} // namespace

TEST(ERDataColors, PaletteColouringsClampTheColourNumber)
{
    setCountingPalette();
    // Cardinalities 1, 2, 11, 14 and an empty relationship (as the dual data has).
    std::vector<Point3> points(14);
    std::vector<int> all(14);
    for (int i = 0; i < 14; ++i)
        all[static_cast<size_t>(i)] = i;
    auto data = makeData(points, {{0}, {0, 1}, std::vector<int>(all.begin(), all.begin() + 11), all});
    data->appendRelationship(new Relationship(std::vector<Entity*>{}));
    data->colorRelationshipsByCardPalette();
    const int expected[] = {1, 2, 11, 11, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(paletteNumber(data->relationshipList[static_cast<size_t>(i)]->color), expected[i]) << i;
        EXPECT_NEAR(data->relationshipList[static_cast<size_t>(i)]->color.a, 127 / 255.0, 1e-12);
    }

    // Entity degrees: 4 (entity 0), 3 (entity 1), 2 and 0 for an isolated entity.
    data->addEntityAt(Point3(5, 5));
    data->colorEntitiesByDegreePalette();
    struct Case
    {
        int entity, number;
    } cases[] = {{0, 4}, {1, 3}, {2, 2}, {14, 1}};
    for (const Case& c : cases) {
        const ColorRGBA color = data->entityList[static_cast<size_t>(c.entity)]->color;
        EXPECT_EQ(paletteNumber(color), c.number) << "entity " << c.entity;
        EXPECT_EQ(color.a, 1.0);
    }

    // A table by cardinality: entry 0 unused, the last entry beyond it, nothing for no table.
    std::vector<ColorRGBA> table = {{0, 0, 0, 0}, {0.1, 0, 0, 1}, {0.2, 0, 0, 1}, {0.3, 0, 0, 1}};
    data->colorRelationshipsByCardTable(table);
    const double tableRed[] = {0.1, 0.2, 0.3, 0.3, 0.0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(data->relationshipList[static_cast<size_t>(i)]->color.r, tableRed[i]) << i;
    data->colorRelationshipsByCardTable({});
    EXPECT_EQ(data->relationshipList[0]->color.r, 0.1);

    data->setAllEntityColors(ColorRGBA{0.1, 0.2, 0.3, 0.4});
    for (const Entity* e : data->entityList)
        expectColor(e->color, 0.1, 0.2, 0.3, 0.4, "all entities");
}

TEST(ERDataColors, RelationshipsThroughARamp)
{
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0}, {1}, {2}, {3}});
    struct Case
    {
        bool ascending;
        double t[4];
    } cases[] = {{true, {0, 0.25, 0.5, 0.75}}, {false, {1, 0.75, 0.5, 0.25}}};
    for (const Case& c : cases) {
        sortAscending = c.ascending;
        data->colorRelationshipsByAttribute(4, blueRed());
        EXPECT_EQ(data->attributeMin, 0.0);
        EXPECT_EQ(data->attributeMax, 4.0);
        for (int i = 0; i < 4; ++i)
            expectColor(data->relationshipList[static_cast<size_t>(i)]->color, c.t[i], 0, 1 - c.t[i], 0.5,
                        "index " + std::to_string(i) + (c.ascending ? " ascending" : " descending"));
    }
    sortAscending = true;

    // Equal degrees: an empty range changes nothing.
    for (Relationship* r : data->relationshipList)
        r->color = ColorRGBA{0.3, 0.3, 0.3, 0.3};
    data->computeRelationshipDegreeRange();
    data->colorRelationshipsByAttribute(2, blueRed());
    for (const Relationship* r : data->relationshipList)
        expectColor(r->color, 0.3, 0.3, 0.3, 0.3, "equal degrees");

    // Types without a value keep the start range.
    data->computeAttributeRange(7);
    EXPECT_EQ(data->attributeMax, -1.7976931348623157e308);
    EXPECT_EQ(data->attributeMin, 1.7976931348623157e308);
}

TEST(ERDataColors, RangesOfAreaAndRegularity)
{
    // Triangles of area 0.5 and 2; the regularity of each follows P^2 - 4 n tan(pi/n) A.
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}, {5, 0}, {7, 0}, {5, 2}}, {{0, 1, 2}, {3, 4, 5}});
    data->computeAttributeRange(1);
    EXPECT_FLOAT_EQ(static_cast<float>(data->attributeMin), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(data->attributeMax), 2.0f);
    data->computeAttributeRange(0);
    const double p = 2 + std::sqrt(2.0);
    const float small = static_cast<float>(p * p - 12 * std::tan(M_PI / 3) * 0.5);
    const float large = static_cast<float>(4 * p * p - 12 * std::tan(M_PI / 3) * 2);
    EXPECT_FLOAT_EQ(static_cast<float>(data->attributeMin), small);
    EXPECT_FLOAT_EQ(static_cast<float>(data->attributeMax), large);
}

TEST(ERDataColors, EntitiesThroughARamp)
{
    // A triangle and a digon: degrees 2, 1, 1, 1, 0 and cardinalities (neighbours) 3, 2, 2, 1,
    // 0, so each attribute runs up to a maximum of its own.
    auto data = makeData({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{0, 1, 2}, {0, 3}});
    data->computeEntityDegreeRange();
    data->computeEntityCardRange();
    struct Case
    {
        int type;
        const char* name;
        std::vector<double> t;
    };
    const Case cases[] = {
        {2, "degree", {1, 0.5, 0.5, 0.5, 0}},
        {3, "cardinality", {1, 2 / 3.0, 2 / 3.0, 1 / 3.0, 0}},
        {4, "index", {0, 0.2, 0.4, 0.6, 0.8}},
    };
    for (const Case& c : cases) {
        data->colorEntitiesByAttribute(c.type, blueRed());
        for (size_t i = 0; i < c.t.size(); ++i)
            expectColor(data->entityList[i]->color, c.t[i], 0, 1 - c.t[i], 1, c.name + std::to_string(i));
    }

    // Equal degrees: t is not a number, and every entity takes the last colour.
    auto equal = makeData({{0, 0}, {1, 0}}, {{0, 1}});
    equal->computeEntityDegreeRange();
    equal->colorEntitiesByAttribute(2, blueRed());
    for (const Entity* e : equal->entityList)
        expectColor(e->color, 1, 0, 0, 1, "equal degrees");

    // Another type: an error and no change.
    equal->colorEntitiesByAttribute(5, blueRed());
    EXPECT_TRUE(log().contains("TODO..."));
    expectColor(equal->entityList[0]->color, 1, 0, 0, 1, "unknown type");
}

TEST(ERDataColors, SetIntersectionsColourInBreadthFirstOrder)
{
    setCountingPalette();
    // Three relationships around entity 0 and one far away that meets nothing.
    auto data = makeData({{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {100, 100}, {101, 100}},
                         {{0, 1}, {0, 2}, {0, 3}, {4, 5}});
    data->colorRelationshipsBySetIntersections();
    const int expected[] = {1, 2, 3, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(paletteNumber(data->relationshipList[static_cast<size_t>(i)]->color), expected[i]) << i;
    EXPECT_NEAR(data->relationshipList[0]->color.a, 127 / 255.0, 1e-12);

    auto empty = makeData({});
    empty->colorRelationshipsBySetIntersections();
}

TEST(ERDataColors, SetIntersectionsMatchTheDirectScan)
{
    setCountingPalette();
    // Sparse and crowded layouts; the crowded ones give relationships with 10 or more
    // neighbours, coloured by the least used colour.
    struct Case
    {
        unsigned seed;
        int entities, relationships;
        double side;
    } cases[] = {{1, 40, 30, 50.0}, {2, 60, 60, 10.0}, {3, 30, 80, 3.0}, {4, 12, 20, 100.0}};
    for (const Case& c : cases) {
        auto data = randomData(c.seed, c.entities, c.relationships, c.side);
        const std::vector<int> expected = directSetIntersectionColours(*data);
        data->colorRelationshipsBySetIntersections();
        for (int i = 0; i < c.relationships; ++i)
            ASSERT_EQ(paletteNumber(data->relationshipList[static_cast<size_t>(i)]->color),
                      expected[static_cast<size_t>(i)] + 1)
                << "seed " << c.seed << ", relationship " << i;
    }
}

TEST(ERDataColors, VaryColor)
{
    // A grey has no hue to turn: mode 0 gives it back at 8-bit precision.
    kovaSrand(5);
    const ColorRGBA grey = varyColor(ColorRGBA{0.5, 0.5, 0.5, 0.7}, 0.3, 0);
    expectColor(grey, 127 / 255.0, 127 / 255.0, 127 / 255.0, 178 / 255.0, "grey");

    // Mode 1 moves the alpha only; mode 0 moves the hue by at most amplitude x 360 degrees.
    const ColorRGBA orange{1.0, 0.5, 0.0, 0.5};
    int h0, s0, v0, a0;
    QColor(255, 127, 0, 127).getHsv(&h0, &s0, &v0, &a0);
    for (int draw = 0; draw < 20; ++draw) {
        int h, s, v, a;
        const ColorRGBA alpha = varyColor(orange, 0.2, 1);
        QColor::fromRgbF(alpha.r, alpha.g, alpha.b, alpha.a).getHsv(&h, &s, &v, &a);
        EXPECT_EQ(h, h0);
        EXPECT_EQ(s, s0);
        EXPECT_EQ(v, v0);
        EXPECT_LE(std::abs(a - a0), 51);

        const ColorRGBA hue = varyColor(orange, 0.05, 0);
        QColor::fromRgbF(hue.r, hue.g, hue.b, hue.a).getHsv(&h, &s, &v, &a);
        EXPECT_LE(std::abs(h - h0), 19);
        EXPECT_EQ(a, a0);
    }
    // Other modes only pass through the 8-bit HSV form.
    const ColorRGBA same = varyColor(orange, 0.5, 2);
    int h, s, v, a;
    QColor::fromRgbF(same.r, same.g, same.b, same.a).getHsv(&h, &s, &v, &a);
    EXPECT_EQ(h, h0);
    EXPECT_EQ(s, s0);
    EXPECT_EQ(v, v0);
    EXPECT_EQ(a, a0);
}

TEST(ERDataColors, DistinguishAdjacentColors)
{
    // Nothing meets: one line, with 0.
    auto apart = makeData({{0, 0}, {1, 0}, {50, 50}, {51, 50}}, {{0, 1}, {2, 3}});
    apart->distinguishAdjacentColors(0, 0.05);
    EXPECT_EQ(countLines("colors changed"), 1);
    EXPECT_TRUE(log().contains("0 colors changed"));

    // Two relationships sharing an entity with one saturated colour: the hue moves apart.
    log().clear();
    auto near = makeData({{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {0, 2}});
    for (Relationship* r : near->relationshipList)
        r->color = ColorRGBA{1.0, 0.0, 0.0, 0.5};
    near->distinguishAdjacentColors(0, 0.2);
    const ColorRGBA a = near->relationshipList[0]->color, b = near->relationshipList[1]->color;
    const double distance =
        std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b) + (a.a - b.a) * (a.a - b.a));
    EXPECT_GE(distance, 0.1);
    EXPECT_TRUE(log().contains("0 colors changed"));
    EXPECT_LT(countLines("colors changed"), maxColorVariationPasses);

    // A grey cannot change its hue: the passes are bounded and the stop is said once.
    for (int mode : {0, 1}) {
        log().clear();
        for (Relationship* r : near->relationshipList)
            r->color = ColorRGBA{0.5, 0.5, 0.5, 0.5};
        // In mode 1 a distance of 1.5 cannot be reached by alpha alone.
        near->distinguishAdjacentColors(mode, mode == 0 ? 0.2 : 3.0);
        EXPECT_EQ(countLines("colors changed"), maxColorVariationPasses) << "mode " << mode;
        EXPECT_EQ(countLines("stopped after"), 1) << "mode " << mode;
    }
}
