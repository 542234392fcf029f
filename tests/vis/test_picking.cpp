// Picking, the mouse state machine, drags, the information panel and the highlight pulse:
// the buffer scan and the drag step as plain code, the rest on a real view under Xvfb.

#include "DataFixtures.h"
#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include "elements/Settings.h"
#include "vis/OGLWidget.h"
#include "vis/Picking.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using kova::test::countLines;
using kova::test::log;
using kova::test::makeData;

namespace {

// Bit-identical points.
bool same(const std::vector<Point3>& a, const std::vector<Point3>& b)
{
    // The sizes are checked first, so the loop reads both vectors in range.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return true;
}

// A hit case holds the record count a pick reports, the raw selection buffer and the name expected
// back, with -1 meaning no hit.
struct HitCase
{
    const char* name;
    int count;
    std::vector<unsigned> buffer;
    int expected;
};

TEST(NearestHit, ScansRecordsByNameCount)
{
    // Each record is a name count, a minimum depth, a maximum depth and then the names. In
    // {1,9,9,1, 1,3,9,2} the second record has minimum depth 3 against 9, so name 2 wins. Depths
    // compare unsigned, and the last name of a record is returned. Records that would run past the
    // buffer are dropped, and a negative count means no hit.
    const HitCase cases[] = {
        {"no record", 0, {}, -1},
        {"overflow reads as no hit", -1, {1, 5, 5, 3}, -1},
        {"one record", 1, {1, 7, 9, 4}, 4},
        {"smaller depth wins", 2, {1, 9, 9, 1, 1, 3, 9, 2}, 2},
        {"a tie goes to the later record", 2, {1, 5, 9, 1, 1, 5, 9, 2}, 2},
        {"unsigned depths", 2, {1, 0x7fffffffu, 0, 1, 1, 0x80000000u, 0, 2}, 1},
        {"the last name of a record", 2, {2, 1, 1, 8, 6, 1, 9, 9, 3}, 6},
        {"a record without names", 1, {0, 1, 1}, -1},
        {"a count beyond the buffer", 3, {1, 5, 5, 3, 1, 4, 4}, 3},
        {"a name count beyond the buffer", 2, {1, 5, 5, 3, 200, 1, 1}, 3},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(nearestHit(c.count, c.buffer.data(), int(c.buffer.size())), c.expected) << c.name;
}

ViewParameters viewOf(int w, int h)
{
    // Only the viewport is set; zoom, pan and rotation keep their defaults.
    ViewParameters v;
    v.viewportWidth = w;
    v.viewportHeight = h;
    return v;
}

TEST(DragDelta, PixelStepTimesTwoZoomOverHeightAlongTheView)
{
    // Only the height (200) enters the step; the width and panX play no part.
    ViewParameters v = viewOf(400, 200);
    v.zoom = 3.0f;
    v.panX = 7.0f;
    Point2 d = dragDelta(v, 10, -4);
    // 10 pixels x 2 x zoom 3 / 200 = 0.3 world units.
    EXPECT_NEAR(d.x, 10 * 2 * 3.0 / 200, 1e-9);
    // Screen y grows downward, so a drag of -4 pixels becomes +0.12 in world y.
    EXPECT_NEAR(d.y, 4 * 2 * 3.0 / 200, 1e-9);
    // A quarter turn about z: a drag to the right moves the data along -y of the world.
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(turn, turn + 16, v.rotation);
    // Under the quarter turn, the same 0.3 step comes out along world -y.
    d = dragDelta(v, 10, 0);
    EXPECT_NEAR(d.x, 0.0, 1e-9);
    EXPECT_NEAR(d.y, -10 * 2 * 3.0 / 200, 1e-9);
}

// The grid finds exactly the boxes that meet a region, whatever their size or place.
TEST(PickGrid, QueriesFindWhatABruteForceScanFinds)
{
    std::vector<ScreenBox> boxes;
    // A fixed seed makes the scene the same on every run.
    unsigned seed = 7;
    const auto next = [&seed](double lo, double hi) {
        seed = seed * 1103515245u + 12345u;
        // Sixteen bits of the generator state, scaled to [lo, hi].
        return lo + (hi - lo) * double((seed >> 8) & 0xffff) / 65535.0;
    };
    for (int i = 0; i < 400; ++i) {
        // Every tenth box is up to 300 wide, so it spans many cells. Widths and heights can be
        // zero.
        const double x = next(-100, 400), y = next(-100, 300), w = next(0, i % 10 == 0 ? 300 : 20);
        boxes.push_back(ScreenBox{x, y, x + w, y + next(0, 20)});
    }
    boxes.push_back(ScreenBox{-INFINITY, -INFINITY, INFINITY, INFINITY}); // can be anywhere
    boxes.push_back(ScreenBox{5, 5, 4, 4});                               // draws nothing
    boxes.push_back(ScreenBox{-1e300, 100, -1e299, 110});                 // far off to the left
    PickGrid grid;
    // A grid that was never built returns no boxes.
    EXPECT_TRUE(grid.query(PickRegion{0, 0, 10, 10}).empty()) << "not built";
    // The grid covers a 300 x 200 screen. The query regions below also reach past its edges.
    grid.build(boxes, 300, 200);
    int found = 0;
    for (double y = -20; y < 230; y += 13)
        for (double x = -20; x < 330; x += 11) {
            const PickRegion region{x, y, x + 10, y + 10};
            std::vector<int> expected;
            for (int i = 0; i < int(boxes.size()); ++i)
                if (boxes[size_t(i)].meets(region))
                    expected.push_back(i);
            // The expected list is in ascending index order with no repeats, so the query has to
            // return indices sorted and each only once.
            ASSERT_EQ(grid.query(region), expected) << x << "," << y;
            found += int(expected.size());
        }
    // Requiring more than 1000 hits keeps the comparison from passing on empty results.
    EXPECT_GT(found, 1000);
    // Boxes 0..399 are the random ones. Index 400 is the infinite box and 402 is the far-left box;
    // the inverted box, 401, meets nothing.
    EXPECT_EQ(grid.query(PickRegion{-1e300, 100, -1e299, 101}), (std::vector<int>{400, 402}));
    grid.clear();
    // After clear() the grid reports that it is no longer built.
    EXPECT_FALSE(grid.built());
}

// Counts a view's selection signals.
struct ChangeCount
{
    // Every emission of selectedElementsChanged adds one, whatever element type it carries.
    explicit ChangeCount(OGLWidget* view)
    {
        QObject::connect(view, &OGLWidget::selectedElementsChanged, [this](VISTYPE) { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

// --- on a real view -----------------------------------------------------------------------

class PickView : public kova::test::GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The view is shown and events are processed before glReady is checked, so that the GL
        // context has been created.
        view = std::make_unique<OGLWidget>();
        view->resize(200, 200);
        view->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(view->glReady());
        // Starts every test from the default zoom, pan and rotation.
        view->resetView();
        // Flat discs and plain outlines keep the pictures simple; picking follows the switches.
        mainSettings().drawNodesAsSphere = false;
    }
    void TearDown() override
    {
        // The view goes before GLTest tears down, while the GL test environment still stands.
        view.reset();
        GLTest::TearDown();
    }
    // Takes ownership of the data and sets every entity size to 0.05. It then refreshes the
    // relationships so their shapes use that size, and hands the view a raw pointer to the data.
    void show(std::unique_ptr<ERData> d)
    {
        data = std::move(d);
        for (Entity* e : data->entityList)
            e->size = 0.05;
        data->refreshRelationships();
        view->erData = data.get();
    }
    // The widget pixel of a world point.
    QPoint pixelOf(double x, double y) const
    {
        const Point2 p = view->worldToPixel(Point3{x, y, 0});
        // Rounds to the nearest widget pixel.
        return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(at), button, buttons, mods);
        // sendEvent delivers synchronously, so the view's state can be checked on the next line.
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A press names the button both as the one that changed and as the one held.
        send(QEvent::MouseButtonPress, at, b, b, mods);
    }
    // A move changes no button, but reports b as held.
    void drag(QPoint at, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseMove, at, Qt::NoButton, b); }
    // After a release no button is held.
    void release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonRelease, at, b, {}); }
    void doubleClick(QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonDblClick, at, b, b);
    }

    std::unique_ptr<OGLWidget> view;
    std::unique_ptr<ERData> data;
};

TEST_F(PickView, OverlappingFillsPickTheHigherIndexAndEmptySpaceNothing)
{
    // The two triangles overlap around (0, -0.1).
    show(makeData({{-0.6, -0.4, 0}, {0.4, -0.4, 0}, {-0.1, 0.5, 0}, {-0.4, -0.5, 0}, {0.6, -0.5, 0}, {0.1, 0.4, 0}},
                  {{0, 1, 2}, {3, 4, 5}}));
    const QPoint centre = pixelOf(0.0, -0.1);
    // Relationship 1, the later one, wins where they overlap.
    EXPECT_EQ(view->pickRelationship(centre.x(), centre.y(), false), 1);
    view->toggleRelationshipSelection(data->relationshipList[0]);
    // Selecting relationship 0 does not change the winner. The true argument makes the pick write
    // the "Selected" line to the log.
    EXPECT_EQ(view->pickRelationship(centre.x(), centre.y(), true), 1) << "drawing order, not selection";
    EXPECT_TRUE(log().contains("Selected Relationship 1"));
    const QPoint empty = pixelOf(0.9, 0.9);
    EXPECT_EQ(view->pickRelationship(empty.x(), empty.y(), false), -1);
    EXPECT_EQ(view->pickEntity(empty.x(), empty.y(), false), -1);
}

TEST_F(PickView, HiddenEntitiesAreNotPickedAndTheRotationIsHonoured)
{
    // Entity 0 is at (0.5, 0) and entity 1 at (-0.5, 0).
    show(makeData({{0.5, 0.0, 0}, {-0.5, 0.0, 0}}));
    QPoint at = pixelOf(0.5, 0.0);
    EXPECT_EQ(view->pickEntity(at.x(), at.y(), true), 0);
    EXPECT_TRUE(log().contains("Selected Entity 0"));

    // A quarter turn: entity 0 is now drawn at the top of the view, and picked there.
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Writing the rotation directly changes where entities are drawn. pixelOf has to be recomputed
    // afterwards.
    std::copy(turn, turn + 16, view->rotation);
    at = pixelOf(0.5, 0.0);
    // Pixel y grows downward, so a value below 100 is the upper half of the 200-pixel view.
    EXPECT_LT(at.y(), 100);
    EXPECT_EQ(view->pickEntity(at.x(), at.y(), false), 0);
    view->resetView();

    data->entityList[0]->setVisible(false);
    at = pixelOf(0.5, 0.0);
    // A hidden entity is not picked even at its own pixel.
    EXPECT_EQ(view->pickEntity(at.x(), at.y(), false), -1);
}

TEST_F(PickView, TheGridPickReturnsWhatTheFullPassReturns)
{
    // Overlapping entities of several sizes and z, relationships of one to five members.
    std::vector<Point3> points;
    // A deterministic spread of 24 points across three z levels.
    for (int i = 0; i < 24; ++i)
        points.push_back({std::sin(i * 2.3) * 0.8, std::cos(i * 1.7) * 0.8, (i % 3) * 0.02});
    show(makeData(points, {{0}, {1, 2}, {3, 4, 5}, {5, 6, 7, 8}, {8, 9, 10, 11, 12}, {12, 13, 1}, {14, 15},
                           {16, 17, 18}, {19}, {20, 21, 22, 23}, {2, 7, 19}}));
    for (size_t i = 0; i < data->entityList.size(); ++i)
        data->entityList[i]->size = 0.02 + 0.01 * double(i % 4);
    view->toggleEntitySelection(data->entityList[3]);
    view->zoom = 0.9f;
    view->panX = 0.05f;
    // The check samples a 28 x 28 lattice of pixels for both kinds of pick. Each pick runs with
    // grid culling and then with the full pass, and the two must agree. Over 50 hits keeps the
    // check from passing on empty space.
    const auto compare = [this](const char* state) {
        int hits = 0;
        for (int y = 4; y < 200; y += 7)
            for (int x = 4; x < 200; x += 7)
                for (bool relationships : {false, true}) {
                    view->pickCulling = true;
                    const int fast = relationships ? view->pickRelationship(x, y, false) : view->pickEntity(x, y, false);
                    view->pickCulling = false;
                    const int full = relationships ? view->pickRelationship(x, y, false) : view->pickEntity(x, y, false);
                    EXPECT_EQ(fast, full) << state << ": " << (relationships ? "relationship" : "entity") << " at "
                                          << x << "," << y;
                    hits += full >= 0;
                }
        EXPECT_GT(hits, 50) << state << ": the scene should be hit in many places";
    };
    compare("first view");
    // The grid of the first view is kept while each of these changes what lies where.
    view->mouseAction = ACTION_MOVE;
    view->toggleRelationshipSelection(data->relationshipList[4]);
    press(QPoint(100, 100));
    drag(QPoint(130, 85));
    release(QPoint(130, 85));
    compare("after a move-drag");
    view->zoom = 0.6f;
    compare("after a zoom");
    view->panY = -0.3f;
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(turn, turn + 16, view->rotation);
    compare("after a pan and a turn");
    data->entityList[5]->setVisible(false);
    data->relationshipList[3]->setVisible(false);
    view->hideMonogons = true;
    compare("after filters");
    // The edit moves relationship 2, and repaint draws a frame after it before the next check.
    data->relationshipList[2]->translate(0.3, 0.1, true, true);
    view->repaint();
    compare("after an edit and its frame");
}

// A frame leaves out what opaque shapes drawn after it cover; a pick draws each element alone
// and whole. A tiny entity high above a large one: frames draw neither its sphere (its ring
// covers it) nor its ring (the large sphere covers that), yet it is the nearest at its place.
TEST_F(PickView, APickSeesWhatFramesLeaveOut)
{
    // Spheres are turned on for this test only, so the ring-and-sphere covering can happen.
    mainSettings().drawNodesAsSphere = true;
    show(makeData({{0.1, 0.1, 0.5}, {0.1, 0.1, 0}}));
    data->entityList[0]->size = 0.005; // half a pixel, within its ring of 1.5
    data->entityList[1]->size = 0.15;
    for (Entity* e : data->entityList)
        e->setColor(ColorRGBA{0.2, 0.4, 0.8, 1.0});
    OGLWidget::SceneCapture left, all;
    // Both captures are taken at 200 x 200. The first has hiding on, the second has it off, and
    // hiding is turned back on afterwards.
    view->captureScene(left, 200, 200);
    view->sceneHiding = false;
    view->captureScene(all, 200, 200);
    view->sceneHiding = true;
    ASSERT_LT(left.positions.size(), all.positions.size()) << "frames leave shapes out";
    const QPoint at = pixelOf(0.1, 0.1);
    // Entity 0 is higher in z, and the pick still finds it although no frame draws it.
    EXPECT_EQ(view->pickEntity(at.x(), at.y(), false), 0);
}

TEST_F(PickView, MoveModeWithNothingSelectedMovesEverythingByThePixelStep)
{
    show(makeData({{0, 0, 0}, {0.5, 0.2, 0}, {-0.3, 0.4, 0}}, {{0, 1, 2}}));
    view->zoom = 2.0f;
    view->mouseAction = ACTION_MOVE;
    const auto before = kova::test::positionsOf(*data);
    const QPoint start(100, 100);
    press(start);
    drag(start + QPoint(10, -5));
    // At zoom 2, one pixel is 2 x 2 / 200 = 0.02. The drag of 10 right and 5 up moves every entity
    // by (0.2, 0.1).
    const double unit = 2.0 * 2.0 / 200.0;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(data->entityList[i]->x, before[i].x + 10 * unit, 1e-9);
        EXPECT_NEAR(data->entityList[i]->y, before[i].y + 5 * unit, 1e-9);
    }
    // Coming back to the press pixel moves nothing for that event.
    const auto moved = kova::test::positionsOf(*data);
    drag(start);
    // The test requires positions to stay exactly as they were after a move event at the press
    // pixel.
    EXPECT_TRUE(same(kova::test::positionsOf(*data), moved));
    release(start);
}

TEST_F(PickView, ClicksCtrlClicksAndDoubleClicksInEntityMode)
{
    show(makeData({{0, 0, 0}, {0.5, 0.5, 0}}));
    view->mouseAction = ACTION_SELECT;
    view->selectionMode = SELECT_ENTITY;
    ChangeCount changed(view.get());
    // A plain press selects entity 0 and emits one signal.
    press(pixelOf(0, 0));
    EXPECT_EQ(view->selectedEntityList, (std::vector<Entity*>{data->entityList[0]}));
    // Ctrl-press adds entity 1 (signal 2). Ctrl-press on entity 0 then removes it (signal 3).
    press(pixelOf(0.5, 0.5), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(view->selectedEntityList.size(), 2u);
    press(pixelOf(0, 0), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(view->selectedEntityList, (std::vector<Entity*>{data->entityList[1]}));
    EXPECT_FALSE(data->entityList[0]->isSelected());
    EXPECT_EQ(changed.count(), 3);
    // A plain press on empty space keeps the selection and emits nothing.
    press(pixelOf(-0.8, 0.8)); // empty space
    EXPECT_EQ(view->selectedEntityList.size(), 1u);
    EXPECT_EQ(changed.count(), 3);
    // A double-click on empty space clears the selection with one signal.
    doubleClick(pixelOf(-0.8, 0.8));
    EXPECT_TRUE(view->selectedEntityList.empty());
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(PickView, LassoPressesAndTheClosingDoubleClick)
{
    show(makeData({{0, 0, 0}, {0.1, 0.1, 0}, {0.8, 0.8, 0}}));
    // Entity 1 is hidden, yet the closed lasso below still selects it.
    data->entityList[1]->setVisible(false);
    view->mouseAction = ACTION_SELECT;
    view->selectionMode = SELECT_LASSO;
    view->toggleEntitySelection(data->entityList[2]);

    // With Ctrl the selection stays and the lasso toggles what it encloses.
    press(pixelOf(-0.3, -0.3), Qt::LeftButton, Qt::ControlModifier);
    press(pixelOf(0.3, -0.3), Qt::LeftButton, Qt::ControlModifier);
    press(pixelOf(0.3, 0.3), Qt::LeftButton, Qt::ControlModifier);
    drag(pixelOf(0.5, 0.5)); // moves add no point
    EXPECT_EQ(view->lassoPoints.size(), 3u);
    // dragState is 1 while the lasso is still open.
    EXPECT_EQ(view->dragState, 1);
    EXPECT_EQ(view->selectedEntityList.size(), 1u);
    // Closing appends the enclosed entities 0 and 1 after the already selected entity 2, and
    // dragState returns to 0.
    doubleClick(pixelOf(0.3, 0.3));
    EXPECT_EQ(view->dragState, 0);
    EXPECT_EQ(view->selectedEntityList,
              (std::vector<Entity*>{data->entityList[2], data->entityList[0], data->entityList[1]}));

    // Without Ctrl the first press clears both selections; Shift alone does nothing.
    press(pixelOf(0.6, 0.6), Qt::LeftButton, Qt::ShiftModifier);
    // The Shift-only press leaves all three selected.
    EXPECT_EQ(view->selectedEntityList.size(), 3u);
    // The first of these plain presses clears the selection, then each adds a lasso point.
    for (const QPoint& p : {pixelOf(0.6, 0.6), pixelOf(0.95, 0.6), pixelOf(0.95, 0.95)})
        press(p);
    EXPECT_EQ(view->lassoPoints.size(), 3u);
    EXPECT_TRUE(view->selectedEntityList.empty());
    EXPECT_FALSE(data->entityList[0]->isSelected());
    doubleClick(pixelOf(0.95, 0.95));
    // The second lasso encloses only entity 2, at (0.8, 0.8).
    EXPECT_EQ(view->selectedEntityList, (std::vector<Entity*>{data->entityList[2]}));
}

TEST_F(PickView, RightClicksSubSelectAndARightDoubleClickClearsEverything)
{
    show(makeData({{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {-0.7, -0.7, 0}}, {{0, 1, 2}, {3}}));
    view->mouseAction = ACTION_SELECT;
    view->selectionMode = SELECT_RELATIONSHIP;
    view->selectOnlyRelationship(data->relationshipList[0]);
    // A right click on a member of the selected relationship sub-selects that member.
    press(pixelOf(0.5, 0), Qt::RightButton);
    EXPECT_EQ(view->subSelectedEntityList, (std::vector<Entity*>{data->entityList[1]}));
    // Entity 3 lies outside the selected relationship, so the click is refused and logged.
    press(pixelOf(-0.7, -0.7), Qt::RightButton);
    EXPECT_TRUE(log().contains("can only select the entities inside the selected relationship"));
    // Fills every kind of state that the right double-click has to clear.
    view->toggleEntitySelection(data->entityList[2]);
    view->rulers.push_back(Ruler{});
    view->angles.push_back(AngleMark{});
    view->showConvexPolygon({{0, 0, 0}});
    view->dragState = 1;

    ChangeCount changed(view.get());
    // Everything clears with a single signal.
    doubleClick(pixelOf(0.9, 0.9), Qt::RightButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(view->selectedEntityList.empty());
    EXPECT_TRUE(view->selectedRelationshipList.empty());
    EXPECT_TRUE(view->subSelectedEntityList.empty());
    EXPECT_FALSE(data->entityList[1]->isSubSelected());
    EXPECT_TRUE(view->rulers.empty());
    EXPECT_TRUE(view->angles.empty());
    EXPECT_TRUE(view->convexPolygon.empty());
    EXPECT_EQ(view->dragState, 0);
}

TEST_F(PickView, AddEntityPlacesItUnderTheCursor)
{
    kova::test::RecordingViewHost host;
    show(makeData({{0, 0, 0}}));
    view->zoom = 1.5f;
    view->panX = 0.25f;
    view->mouseAction = ACTION_ADD_ENTITY;
    press(QPoint(37, 151));
    // The press adds one entity to the single one already there.
    ASSERT_EQ(data->entityCount(), 2);
    const Entity* added = data->entityList[1];
    // At zoom 1.5 one pixel is 0.015, which is the tolerance.
    const double pixel = 2.0 * 1.5 / 200.0;
    const Point3 expected = view->pixelToWorld(37, 151);
    EXPECT_NEAR(added->x, expected.x, pixel);
    EXPECT_NEAR(added->y, expected.y, pixel);
    // (37/200 - 0.5) x 2 x 1.5 - 0.25 = -0.945 - 0.25 = -1.195.
    EXPECT_NEAR(added->x, (37.0 / 200 - 0.5) * 2 * 1.5 - 0.25, pixel);
    EXPECT_EQ(added->z, 0.0);
    // The new entity's label is "A1", and the host records one data change.
    EXPECT_EQ(added->label, "A1");
    EXPECT_EQ(host.dataChanges, 1);
}

TEST_F(PickView, RulerAndAngleStrokes)
{
    show(makeData({{0, 0, 0}}));
    view->mouseAction = ACTION_SELECT;
    view->selectionMode = SELECT_RULER;
    press(pixelOf(-0.5, 0));
    drag(pixelOf(0, 0));
    // The ruler spans from the press point to the release point; the drag in between does not fix
    // its end. dragState returns to 0 afterwards.
    release(pixelOf(0.5, 0));
    ASSERT_EQ(view->rulers.size(), 1u);
    EXPECT_NEAR(view->rulers[0].x1, -0.5, 0.01);
    EXPECT_NEAR(view->rulers[0].x2, 0.5, 0.01);
    EXPECT_EQ(view->dragState, 0);

    view->selectionMode = SELECT_ANGLE;
    press(pixelOf(-0.5, 0));
    release(pixelOf(0, 0)); // first stroke: the vertex
    // After the first stroke the view waits for the second leg.
    EXPECT_TRUE(view->angleStage);
    press(pixelOf(0, 0));
    release(pixelOf(0, 0.5)); // second stroke: the second leg
    // The second stroke completes one angle and clears angleStage.
    ASSERT_EQ(view->angles.size(), 1u);
    EXPECT_NEAR(view->angles[0].first.x, -0.5, 0.01);
    EXPECT_NEAR(view->angles[0].vertex.x, 0.0, 0.01);
    EXPECT_NEAR(view->angles[0].second.y, 0.5, 0.01);
    EXPECT_FALSE(view->angleStage);
}

TEST_F(PickView, RelationshipDragMovesMembersOnceAndRefreshesShapes)
{
    show(makeData({{0, 0, 0}, {0.4, 0, 0}, {0, 0.4, 0}, {0.4, 0.4, 0}}, {{0, 1, 2}, {1, 2, 3}}));
    view->mouseAction = ACTION_SELECT;
    view->selectionMode = SELECT_RELATIONSHIP;
    // Both relationships are selected, and they share entities 1 and 2.
    view->toggleRelationships(data->relationshipList);
    const auto before = kova::test::positionsOf(*data);
    const double centre = data->relationshipList[1]->center.x;
    // The press at (20, 180) hits nothing, and the selection stays.
    press(QPoint(20, 180)); // empty space: the selection stays
    ASSERT_EQ(view->selectedRelationshipList.size(), 2u);
    drag(QPoint(40, 180));
    // At zoom 1, 20 pixels is 0.2. Each entity moves by that amount exactly once, shared members
    // included, and relationship 1's centre follows.
    const double step = 20 * 2.0 / 200;
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(data->entityList[i]->x, before[i].x + step, 1e-9) << i;
    EXPECT_NEAR(data->relationshipList[1]->center.x, centre + step, 1e-9);
}

TEST_F(PickView, ScaffoldsArePickedWhereTheyAreDrawnAndDragged)
{
    show(makeData({{-0.5, 0, 0}, {0.5, 0, 0}, {0.8, 0.8, 0}}, {{0, 1}}));
    view->mouseAction = ACTION_SELECT;
    // In scaffold-point mode the scaffolds are collected first, so that the list is not empty.
    view->selectionMode = SELECT_SCAFFOLD_POINT;
    view->collectScaffolds();
    ASSERT_FALSE(view->scaffoldList.empty());
    const Scaffold* first = view->scaffoldList[0];
    const Point3 mid = first->points[first->points.size() / 2];
    const QPoint at = pixelOf(mid.x, mid.y);
    // Picking at the middle point of the first scaffold must hit a scaffold, and the hit is
    // logged.
    const int hit = view->pickScaffoldPoint(at.x(), at.y());
    ASSERT_GE(hit, 0);
    EXPECT_TRUE(log().contains("Selected Scaffold " + std::to_string(hit)));
    EXPECT_EQ(view->pickScaffoldPoint(pixelOf(-0.8, 0.8).x(), pixelOf(-0.8, 0.8).y()), -1);

    press(at);
    // The press selects the scaffold it hits.
    EXPECT_EQ(view->selectedScaffoldIndex, hit);
    const QPoint to = pixelOf(0.0, 0.6);
    drag(to);
    const Scaffold* dragged = view->scaffoldList[size_t(hit)];
    // A click there gives (0, 0.6), the lower corner of the pixel; the drag reads the cursor in
    // GL window coordinates (x, height - y), the pixel's top edge, one pixel (0.01) higher.
    EXPECT_NEAR(dragged->controlPoint.x, 0.0, 1e-6);
    EXPECT_NEAR(dragged->controlPoint.y, 0.61, 1e-6);
    // The ends stay at x = +-0.5 and mirror each other, so only the control point moved.
    EXPECT_NEAR(std::abs(dragged->points.front().x), 0.5, 1e-9) << "the ends stay on the entities";
    EXPECT_NEAR(dragged->points.front().x + dragged->points.back().x, 0.0, 1e-9);
}

// The pulse scales the drawing only: every position, size and shape stays bit-identical.
TEST_F(PickView, ThePulseLeavesTheDataBitIdentical)
{
    show(makeData({{0, 0, 0}, {0.4, 0, 0}, {0, 0.4, 0}, {0.4, 0.4, 0}}, {{0, 1, 2}, {1, 2, 3}}));
    // Relationships 0 and 1 share entities 1 and 2.
    view->toggleRelationships(data->relationshipList); // sharing entities 1 and 2
    view->toggleEntitySelection(data->entityList[1]);
    const auto positions = kova::test::positionsOf(*data);
    std::vector<double> sizes;
    for (const Entity* e : data->entityList)
        sizes.push_back(e->size);
    std::vector<std::vector<Point3>> shapes;
    for (const Relationship* r : data->relationshipList)
        for (const Scaffold& s : r->scaffolds)
            shapes.push_back(s.points);

    // One frame at 1.25 scales the selected relationships by 1.25. Entity 1 is selected itself and
    // is also in a selected relationship, so it scales by 1.25 squared. Entity 0 is only in one,
    // so it scales by 1.25.
    view->Highlight_selectedElementsOneFrame(1.25);
    EXPECT_DOUBLE_EQ(view->relationshipHighlightScale(data->relationshipList[0]), 1.25);
    EXPECT_DOUBLE_EQ(view->entityHighlightScale(data->entityList[1]), 1.25 * 1.25);
    EXPECT_DOUBLE_EQ(view->entityHighlightScale(data->entityList[0]), 1.25);
    // The selection changes between frames of the pulse.
    view->clearSelectedRelationships(); // the selection changes in the middle of a pulse
    view->Highlight_selectedElementsOneFrame(0.8);
    // Ending the pulse puts the factor back to exactly 1.
    view->Highlight_selectedElementsOnce();
    EXPECT_EQ(view->highlightFactor, 1.0);
    EXPECT_EQ(view->entityHighlightScale(data->entityList[1]), 1.0);

    // The pulse changed no position, size or scaffold shape.
    EXPECT_TRUE(same(kova::test::positionsOf(*data), positions));
    for (size_t i = 0; i < data->entityList.size(); ++i)
        EXPECT_EQ(data->entityList[i]->size, sizes[i]);
    size_t k = 0;
    for (const Relationship* r : data->relationshipList)
        for (const Scaffold& s : r->scaffolds)
            EXPECT_TRUE(same(s.points, shapes[k++]));
}

// Pixels far from white.
int inkedPixels(const QImage& frame)
{
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            // White sums to 765. A sum under 600 counts as ink.
            n += c.red() + c.green() + c.blue() < 600;
        }
    return n;
}

// During a pulse the selected relationship is drawn larger (and picked where it is drawn);
// afterwards the picture is the one from before, to the pixel.
TEST_F(PickView, ThePulseGrowsTheDrawingAndLeavesThePictureAsItWas)
{
    show(makeData({{-0.2, -0.1, 0}, {0.2, -0.1, 0}, {0, 0.2, 0}, {0.7, 0.7, 0}}, {{0, 1, 2}, {3}}));
    // Only relationship 0 is selected; the monogon of entity 3 is not.
    view->toggleRelationshipSelection(data->relationshipList[0]);
    const QImage before = view->grabFramebuffer();
    const QPoint outside = pixelOf(0.0, -0.2);
    // The pick at (0, -0.2) starts out missing the triangle.
    EXPECT_EQ(view->pickRelationship(outside.x(), outside.y(), false), -1);

    for (int frame = 0; frame < 4; ++frame)
        view->Highlight_selectedElementsOneFrame(1.25); // 2.44 x
    const QImage during = view->grabFramebuffer();
    EXPECT_GT(inkedPixels(during), inkedPixels(before) * 3 / 2);
    // The grown triangle now covers the outside point, so picking follows the drawing.
    EXPECT_EQ(view->pickRelationship(outside.x(), outside.y(), false), 0);
    // Under the pulse, the culled and full picks must still agree at every 15th pixel.
    for (int y = 5; y < 200; y += 15)
        for (int x = 5; x < 200; x += 15) {
            view->pickCulling = true;
            const int fastEntity = view->pickEntity(x, y, false), fast = view->pickRelationship(x, y, false);
            view->pickCulling = false;
            EXPECT_EQ(fastEntity, view->pickEntity(x, y, false)) << x << "," << y;
            EXPECT_EQ(fast, view->pickRelationship(x, y, false)) << x << "," << y;
        }
    // Culling is turned back on for the rest of the test.
    view->pickCulling = true;
    // The unselected monogon and its entity are drawn as before.
    const QPoint monogon = pixelOf(0.7, 0.7);
    EXPECT_EQ(during.pixelColor(monogon), before.pixelColor(monogon));

    for (int frame = 0; frame < 4; ++frame)
        view->Highlight_selectedElementsOneFrame(0.8);
    // Four frames at 0.8 undo the four at 1.25. The frame must equal the one from before, pixel
    // for pixel.
    EXPECT_EQ(view->grabFramebuffer(), before);
    EXPECT_EQ(view->pickRelationship(outside.x(), outside.y(), false), -1);
}

// While a run is active the mouse may select and move the camera, but not edit the data.
TEST_F(PickView, MouseEditsAreRefusedWhileARunIsActive)
{
    kova::test::RecordingViewHost host;
    // host.running stands for an active run for all the checks below.
    host.running = true;
    show(makeData({{0, 0, 0}, {0.5, 0.2, 0}, {-0.3, 0.4, 0}}, {{0, 1, 2}}));
    const auto positions = kova::test::positionsOf(*data);
    const QPoint start(100, 100);
    const struct
    {
        int action, mode;
    } edits[] = {{ACTION_MOVE, SELECT_NONE}, {ACTION_SELECT, SELECT_ENTITY}, {ACTION_SELECT, SELECT_RELATIONSHIP}};
    for (const auto& edit : edits) {
        view->mouseAction = edit.action;
        view->selectionMode = edit.mode;
        view->clearSelectedEntities();
        view->clearSelectedRelationships();
        // The press lands on entity 0.
        press(pixelOf(0, 0)); // in the select modes this selects: allowed
        const size_t selected = view->selectedEntityList.size() + view->selectedRelationshipList.size();
        // Move mode selects nothing; each select mode selects exactly one element.
        EXPECT_EQ(selected, edit.mode == SELECT_NONE ? 0u : 1u);
        drag(pixelOf(0, 0) + QPoint(15, 5));
        drag(pixelOf(0, 0) + QPoint(25, 5));
        release(pixelOf(0, 0) + QPoint(25, 5));
        EXPECT_TRUE(same(kova::test::positionsOf(*data), positions)) << edit.action << "/" << edit.mode;
    }
    // Each of the three edits is refused with exactly one log line.
    EXPECT_EQ(countLines(log(), "Move is refused while an optimization is running"), 3);

    view->mouseAction = ACTION_ADD_ENTITY;
    press(QPoint(30, 30));
    // The entity count stays at 3 and no data change is reported.
    EXPECT_EQ(data->entityCount(), 3);
    EXPECT_EQ(host.dataChanges, 0);
    EXPECT_TRUE(log().contains("Add Entity is refused while an optimization is running"));

    // The camera still pans with the right button.
    const float panX = view->panX;
    // A right-button press and drag still pans the camera during the run.
    send(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    drag(start + QPoint(20, 0), Qt::RightButton);
    EXPECT_NE(view->panX, panX);

    // Once the run ends, the same move drag moves entity 0 to the right.
    host.running = false;
    view->mouseAction = ACTION_MOVE;
    view->clearSelectedRelationships();
    press(start);
    drag(start + QPoint(10, 0));
    EXPECT_GT(data->entityList[0]->x, positions[0].x);
}

// What the view writes into the information panel.
class RecordingPanel : public InfoPanel
{
public:
    // Records every block the view writes, so tests can search the blocks.
    void clearInfo() override { blocks.clear(); }
    void appendInfo(const std::string& text) override { blocks.push_back(text); }
    void appendInfoSeparator() override { blocks.push_back("<hr>"); }
    // Each block's lines are appended, followed by "<hr>". leftOut keeps the number of lines the
    // text reports as left out.
    void showInfo(const InfoText& text) override
    {
        clearInfo();
        for (const std::vector<std::string>& block : text.blocks) {
            blocks.insert(blocks.end(), block.begin(), block.end());
            appendInfoSeparator();
        }
        leftOut = text.leftOutLines;
    }
    InfoBound infoBound() const override { return bound; }
    // The bound is large, so nothing is cut short in these tests.
    InfoBound bound{1000000, 100000000};
    long long leftOut = 0;
    // An element matches only if it equals the text exactly.
    bool has(const std::string& text) const { return std::find(blocks.begin(), blocks.end(), text) != blocks.end(); }
    std::vector<std::string> blocks;
};

TEST_F(PickView, TheInformationPanelShowsLabelsAsTheyAre)
{
    show(makeData({{0, 0, 0}, {0.5, 0, 0}}, {{0, 1}}));
    RecordingPanel panel;
    view->infoPanel = &panel;
    // A label full of format directives must appear exactly as it is written.
    const std::string odd = "50%s %n %d";
    const std::string longLabel(300, 'x');
    data->entityList[0]->label = odd;
    data->relationshipList[0]->label = longLabel;
    view->toggleEntitySelection(data->entityList[0]);
    view->toggleRelationshipSelection(data->relationshipList[0]);
    view->showSelectedElementInfo();

    ASSERT_FALSE(panel.blocks.empty());
    // The entity block begins with the index, the raw label and degree 1.
    EXPECT_NE(panel.blocks[0].find("Entity: 0\nLabel: " + odd + "\nDegree: 1\n"), std::string::npos);
    EXPECT_TRUE(panel.has("--Adjacent Entities:"));
    EXPECT_TRUE(panel.has("--index:1, Label:A1"));
    EXPECT_TRUE(panel.has("\n--Inicdent Relationships:"));
    // In lists, the 300-character label is cut to 10 characters followed by "...".
    EXPECT_TRUE(panel.has("--index:0, Label:xxxxxxxxxx..."));
    EXPECT_TRUE(panel.has("--index:0, Label:" + odd)) << "the relationship's member list";
    bool fullLabel = false;
    for (const std::string& b : panel.blocks)
        fullLabel = fullLabel || b.find("label:" + longLabel + "\n") != std::string::npos;
    EXPECT_TRUE(fullLabel);
    EXPECT_TRUE(panel.has("\n--Scaffold Vertices:"));
    // Two separators means exactly two blocks: one for the entity and one for the relationship.
    EXPECT_EQ(std::count(panel.blocks.begin(), panel.blocks.end(), "<hr>"), 2);

    view->infoPanel = nullptr;
    view->showSelectedElementInfo(); // no panel: nothing happens
}

} // namespace
