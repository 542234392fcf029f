// The plain rules of the view's text: caption list and layout, text boxes, label colours,
// sizes and texts, tool tip texts and geometry, window projection.

#include "DataFixtures.h"

#include "vis/TextLayout.h"
#include "vis/ViewMath.h"

#include <cmath>
#include <gtest/gtest.h>

using kova::test::makeData;

TEST(Caption, TwentyFirstLineDropsTheFirst)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 21; ++i)
        appendCaptionLine(lines, "line " + std::to_string(i), 20);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), "line 1");
    EXPECT_EQ(lines.back(), "line 20");

    // A smaller limit set later trims on the next line.
    appendCaptionLine(lines, "late", 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"line 19", "line 20", "late"}));
}

TEST(Caption, LayoutStartsAtOnePercentAndStepsByTheLineHeight)
{
    const std::vector<std::string> lines{"a", "bb", "ccc"};
    std::vector<std::string> drawn;
    const int heights[] = {13, 20, 7};
    const auto tops = layoutCaption(lines, 800, 600, [&](const std::string& line, QPoint) {
        drawn.push_back(line);
        return heights[drawn.size() - 1];
    });
    EXPECT_EQ(drawn, lines);
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[0], QPoint(8, 6));
    EXPECT_EQ(tops[1], QPoint(8, 6 + 14));      // trunc(1.1 x 13)
    EXPECT_EQ(tops[2], QPoint(8, 6 + 14 + 22)); // trunc(1.1 x 20)

    EXPECT_TRUE(layoutCaption({}, 800, 600, [](const std::string&, QPoint) { return 10; }).empty());
}

TEST(TextBox, PlacedByTheAlignmentFlags)
{
    struct Case
    {
        int flags;
        QRect box;
        int drawFlags;
    };
    // Pixel (100, 50), box side 40.
    const Case cases[] = {
        {0x84, QRect(80, 30, 40, 40), 0x84},  // centred on the point
        {0x81, QRect(100, 30, 40, 40), 0x81}, // starting at it, vertically centred
        {0x22, QRect(60, 50, 40, 40), 0x22},  // ending at it, below it
        {0x1, QRect(100, 10, 40, 40), 0x41},  // no vertical flag: above it, bottom aligned
        {0x0, QRect(100, 10, 40, 40), 0x40},
        {0x44, QRect(80, 10, 40, 40), 0x44},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textBoxAt(100, 50, 40, c.flags), c.box) << std::hex << c.flags;
        EXPECT_EQ(textBoxFlags(c.flags), c.drawFlags) << std::hex << c.flags;
    }
}

TEST(TextColor, TruncatedChannelsAndClampedEnds)
{
    EXPECT_EQ(textColor(1.0, 0.5, 0.0), QColor(255, 127, 0, 255));
    EXPECT_EQ(textColor(0.999, 0.004, 0.5), QColor(254, 1, 127, 255));
    // Colours outside 0..1 (edited data) do not wrap around.
    EXPECT_EQ(textColor(1.5, -0.2, std::nan("")), QColor(255, 0, 0, 255));

    const QFont bold = labelFont(12, true);
    EXPECT_EQ(bold.family(), QStringLiteral("Times"));
    EXPECT_EQ(bold.pointSize(), 12);
    EXPECT_EQ(bold.weight(), 75);
    EXPECT_EQ(labelFont(9, false).weight(), QFont().weight());
}

TEST(LabelColor, Table)
{
    const ColorRGBA c{0.8, 0.4, 0.2, 1.0};
    struct Case
    {
        bool autoResize;
        bool black;
        std::array<double, 3> color;
    };
    const Case cases[] = {
        {false, false, {0.4, 0.2, 0.1}},
        {true, false, {1.0, 1.0, 1.0}},
        {false, true, {0.0, 0.0, 0.0}},
        {true, true, {0.0, 0.0, 0.0}}, // black wins over white
    };
    for (const Case& k : cases) {
        const auto got = entityLabelColor(c, k.autoResize, k.black);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(got[i], k.color[i]) << k.autoResize << k.black << i;
    }
    EXPECT_EQ(relationshipLabelColor(c, false), (std::array<double, 3>{0.4, 0.2, 0.1}));
    EXPECT_EQ(relationshipLabelColor(c, true), (std::array<double, 3>{0.0, 0.0, 0.0}));
}

TEST(LabelSize, FollowsTheOnScreenDiameter)
{
    // r 0.5, scale 0.7 at 0.01 world units a pixel: 70 pixels, 63 after 0.9, 47 points at 96 dpi.
    EXPECT_EQ(autoLabelPointSize(0.5, 0.7, 0.01, 96.0), 47);
    EXPECT_EQ(autoLabelPointSize(0.5, 0.7, 0.01, 72.0), 63);
    // Tiny entities give no readable size; a degenerate view gives none at all.
    EXPECT_EQ(autoLabelPointSize(0.001, 0.7, 0.01, 96.0), 0);
    EXPECT_EQ(autoLabelPointSize(0.5, 0.7, 0.0, 96.0), 0);
    EXPECT_LE(autoLabelPointSize(1e300, 0.7, 1e-300, 96.0), 1000000);
}

TEST(LabelText, DecimalIndicesOrStoredLabels)
{
    EXPECT_EQ(labelText(0, "A0", true), QStringLiteral("0"));
    EXPECT_EQ(labelText(12, "A12", true), QStringLiteral("12"));
    EXPECT_EQ(labelText(-1, "NULL", true), QStringLiteral("-1"));
    EXPECT_EQ(labelText(12, "my label", false), QStringLiteral("my label"));
}

TEST(TooltipText, EntityAndRelationship)
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 0}}, {{0, 1, 2}, {1, 3}});
    Entity* e = data->entityList[1];
    e->setLabel("hub");
    EXPECT_EQ(entityTooltipText(*e),
              QString("Node:1\nLabel:hub\nDegree:%1\nCard:%2").arg(e->getDegree()).arg(e->getCard()));
    EXPECT_EQ(e->getDegree(), 2);
    Relationship* r = data->relationshipList[0];
    EXPECT_EQ(relationshipTooltipText(*r),
              QString("Relationship:0\nLabel:P0\nDegree:%1\nCard:3").arg(r->getDegree()));
}

TEST(TooltipBox, GrownByThreeWithRadiiOfFivePercent)
{
    const TooltipGeometry g = tooltipGeometry(QRect(0, 0, 54, 40), QPoint(20, 30));
    EXPECT_EQ(g.textRect, QRect(20, 30, 54, 40));
    EXPECT_EQ(g.box, QRect(17, 27, 60, 46));
    EXPECT_DOUBLE_EQ(g.radius, 3.0);
}

TEST(ScreenProjection, MatchesTheViewCameraAndCountsYFromTheTop)
{
    ViewParameters view;
    view.viewportWidth = 800;
    view.viewportHeight = 600;
    view.zoom = 2.0f;
    view.panX = 1.0f;
    const std::array<int, 4> viewport{0, 0, 800, 600};
    const auto mv = modelViewMatrix(view);
    const auto proj = projectionMatrix(view, 800, 600);
    // World (-1, 0) is the centre; one world unit is 150 pixels.
    EXPECT_EQ(screenPixel(mv, proj, viewport, Point3{-1, 0, 0}), QPoint(400, 300));
    EXPECT_EQ(screenPixel(mv, proj, viewport, Point3{0, 1, 0}), QPoint(550, 150));
    const Point2 same = worldToPixel(view, Point3{0.3, -0.7, 0});
    const QPoint got = screenPixel(mv, proj, viewport, Point3{0.3, -0.7, 0});
    EXPECT_NEAR(got.x(), same.x, 1.0);
    EXPECT_NEAR(got.y(), same.y, 1.0);

    // A singular projection gives the origin instead of garbage.
    std::array<double, 16> zero{};
    EXPECT_EQ(screenPixel(mv, zero, viewport, Point3{1, 1, 0}), QPoint(0, 0));
}
