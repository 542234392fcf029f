// The view and display commands of the main window: filter ranges and their spin boxes, label
// switches, monogon sizes, captions, the exchange of the data sets and the zoom sync.

#include "DataFixtures.h"
#include "TestSupport.h"
#include "WindowSystem.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockControl.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/ViewCaptions.h"
#include "ui_dockcontrol.h"
#include "vis/OGLWidget.h"

#include <QSpinBox>
#include <QTest>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using kova::test::makeData;

namespace {

// Returns false when there is no console dock, so a missing console reads the same as a message
// that was never printed.
bool consoleHas(const std::string& fragment)
{
    return g_consoleDock && g_consoleDock->toPlainText().contains(QString::fromStdString(fragment));
}

// A triangle, a digon on its first side, a square beside it and a monogon on entity 6.
std::unique_ptr<ERData> sampleData()
{
    auto data = makeData({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}},
                         {{0, 1, 2}, {0, 1}, {1, 3, 6}, {3, 4, 5, 6}, {6}});
    data->refreshRelationships();
    return data;
}

// Returns a copy of the view's caption lines, so later caption commands do not change a vector a
// test has already taken.
std::vector<std::string> captions(const OGLWidget* view)
{
    return view->captionLines;
}

// True only when all three coordinates are finite; a NaN or an infinity in any one of them fails.
bool finite(const Point3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Walks the contours and then the normals, ring by ring, and stops at the first vector with a
// non-finite component. A pipe with no rings counts as finite.
bool pipeFinite(const Pipe& pipe)
{
    for (const auto* rings : {&pipe.getContours(), &pipe.getNormals()})
        for (const auto& ring : *rings)
            for (const Vector3& v : ring)
                if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                    return false;
    return true;
}

// Length of the first cross-section vector, computed in double; a vector (0.03, 0.04, 0) gives
// 0.05. at() throws on an empty cross-section instead of reading past its end.
double crossSectionRadius(const Pipe& pipe)
{
    const Vector3& v = pipe.getCrossSection().at(0);
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

} // namespace

// A reversed range, where the largest is below the smallest, collapses to 0..0; {0, -1} and
// {INT_MAX, INT_MIN} both become 0..0. Equal ends such as 3..3 are kept as they are.
TEST(ViewCommandSteps, FilterRangesAndCaptionText)
{
    struct RangeCase
    {
        int smallest, largest, low, high;
    };
    const RangeCase ranges[] = {
        {2, 6, 2, 6}, {3, 3, 3, 3}, {0, -1, 0, 0}, {INT_MAX, 0, 0, 0}, {INT_MAX, INT_MIN, 0, 0}};
    for (const RangeCase& c : ranges) {
        const FilterSpinRange r = filterSpinRange(c.smallest, c.largest);
        EXPECT_EQ(r.smallest, c.low) << c.smallest << ".." << c.largest;
        EXPECT_EQ(r.largest, c.high) << c.smallest << ".." << c.largest;
    }

    struct SplitCase
    {
        QString text;
        QStringList lines;
    };
    // Lines are split at both \n and \r\n and empty lines are dropped, so "\n\r\n" yields no lines
    // and a trailing newline adds none.
    const SplitCase splits[] = {
        {"Node:author\nPoly:paper", {"Node:author", "Poly:paper"}},
        {"one\r\ntwo\r\n\r\nthree\n", {"one", "two", "three"}},
        {"\n\r\n", {}},
        {"single", {"single"}},
    };
    for (const SplitCase& c : splits)
        EXPECT_EQ(captionLinesOf(c.text), c.lines) << c.text.toStdString();
}

TEST(ViewCommands, FilterSpinBoxesRangesAndLabelSwitches)
{
    MainWindow w;
    Ui::DockControl* c = w.dockControl->ui;
    w.set_ERdata(sampleData().release(), w.primeVis, true);

    // Sets the spin-box limits and values from the sample data: cardinality 1..4 (monogon to
    // square), relationship index up to 4 and entity index up to 6. The view's own ranges follow
    // the spin boxes.
    w.calcDegreeAndCardinality();
    EXPECT_EQ(c->spinBox_RelationshipCardinalityBottom->minimum(), 1);
    EXPECT_EQ(c->spinBox_RelationshipCardinalityTop->maximum(), 4);
    EXPECT_EQ(c->spinBox_RelationshipCardinalityBottom->value(), 1);
    EXPECT_EQ(c->spinBox_RelationshipCardinalityTop->value(), 4);
    EXPECT_EQ(c->spinBox_RelationshipIndexTop->maximum(), 4);
    EXPECT_EQ(c->spinBox_RelationshipIndexTop->value(), 4);
    EXPECT_EQ(c->spinBox_EntityIndexTop->maximum(), 6);
    EXPECT_EQ(c->spinBox_EntityIndexBottom->value(), 0);
    EXPECT_EQ(w.primeVis->relationshipCardinalityRange[0], 1);
    EXPECT_EQ(w.primeVis->relationshipCardinalityRange[1], 4);
    EXPECT_EQ(w.primeVis->entityIndexRange[1], 6);

    // Raising the lower bound above the upper one drags the upper along, and back.
    c->spinBox_VertexMaxDegree->setValue(1);
    c->spinBox_VertexMinDegree->setValue(3);
    EXPECT_EQ(c->spinBox_VertexMaxDegree->value(), 3);
    EXPECT_EQ(w.primeVis->entityDegreeRange[0], 3);
    EXPECT_EQ(w.primeVis->entityDegreeRange[1], 3);
    c->spinBox_VertexMaxDegree->setValue(2);
    EXPECT_EQ(c->spinBox_VertexMinDegree->value(), 2);
    EXPECT_EQ(w.primeVis->entityDegreeRange[0], 2);

    // A switched-on filter hides what its range leaves out: cardinality 3..3 keeps two.
    c->spinBox_RelationshipCardinalityBottom->setValue(3);
    c->spinBox_RelationshipCardinalityTop->setValue(3);
    w.set_polygonCardinalityFilter(true);
    // Of the cardinalities 3, 2, 3, 4 and 1, only relationships 0 and 2 fall in 3..3, so two stay
    // visible.
    int shown = 0;
    for (Relationship* r : w.primeERdata->relationshipList)
        shown += r->visible ? 1 : 0;
    EXPECT_EQ(shown, 2);
    w.set_polygonCardinalityFilter(false);

    // Labels: with a selection only the selected ones, otherwise all.
    std::vector<Entity*>& selected = w.primeVis->selectedEntityList;
    selected = {w.primeERdata->entityList[0], w.primeERdata->entityList[2], w.primeERdata->entityList[5]};
    w.set_ShowEntityLabels(true);
    EXPECT_TRUE(consoleHas("Only the label of selected entities are shown"));
    for (size_t i = 0; i < w.primeERdata->entityList.size(); ++i)
        EXPECT_EQ(w.primeERdata->entityList[i]->showLabel, i == 0 || i == 2 || i == 5) << i;
    // With the selection emptied, the same call labels every entity and sets the view's label
    // switch.
    selected.clear();
    w.set_ShowEntityLabels(true);
    for (Entity* e : w.primeERdata->entityList)
        EXPECT_TRUE(e->showLabel);
    EXPECT_TRUE(w.primeVis->showEntityLabels);

    // An empty data set leaves every pair at 0..0 and every view range sane.
    w.set_ERdata(new ERData(), w.primeVis, true);
    w.calcDegreeAndCardinality();
    for (QSpinBox* box : {c->spinBox_VertexMinDegree, c->spinBox_VertexMaxDegree, c->spinBox_PolyMinDegree,
                          c->spinBox_PolyMaxDegree, c->spinBox_EntityCardinalityBottom,
                          c->spinBox_EntityCardinalityTop, c->spinBox_RelationshipCardinalityBottom,
                          c->spinBox_RelationshipCardinalityTop, c->spinBox_RelationshipIndexBottom,
                          c->spinBox_RelationshipIndexTop, c->spinBox_EntityIndexBottom, c->spinBox_EntityIndexTop}) {
        EXPECT_EQ(box->minimum(), 0) << box->objectName().toStdString();
        EXPECT_EQ(box->maximum(), 0) << box->objectName().toStdString();
        EXPECT_EQ(box->value(), 0) << box->objectName().toStdString();
    }
    for (const int* range : {w.primeVis->entityDegreeRange, w.primeVis->relationshipDegreeRange,
                             w.primeVis->entityCardinalityRange, w.primeVis->relationshipCardinalityRange,
                             w.primeVis->relationshipIndexRange, w.primeVis->entityIndexRange}) {
        EXPECT_EQ(range[0], 0);
        EXPECT_EQ(range[1], 0);
    }
}

TEST(ViewCommands, UncheckingShowEntitiesHidesEveryEntityFromDrawingAndPicking)
{
    MainWindow w;
    w.show();
    ASSERT_TRUE(kova::test::waitExposed(&w));
    auto data = sampleData();
    // Opaque red entities of size 0.15 under half-transparent blue relationships make the pixel at
    // an entity's centre strongly red only when that entity is drawn.
    for (Entity* e : data->entityList) {
        e->size = 0.15;
        e->setColor(ColorRGBA{1.0, 0.0, 0.0, 1.0});
    }
    for (Relationship* r : data->relationshipList)
        r->setColor(ColorRGBA{0.0, 0.0, 1.0, 0.5});
    w.set_ERdata(data.release(), w.primeVis, true);
    OGLWidget* view = w.primeVis;
    // Fits the view to the data so that every entity lands inside the grabbed frame.
    view->fitViewToData(false);
    // A colour counts as red when its red channel exceeds both green and blue by more than 80 of
    // 255, which tolerates blending with the blue polygons.
    const auto red = [](const QColor& c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 80; };

    // The first pass checks the default, shown state; the second unchecks the box with a real
    // mouse click, so the box's own signal drives the change.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (!shown)
            QTest::mouseClick(w.dockControl->ui->checkBox_ShowEntities, Qt::LeftButton);
        EXPECT_EQ(w.dockControl->ui->checkBox_ShowEntities->isChecked(), shown);
        const QImage frame = view->grabFramebuffer();
        for (Entity* e : w.primeERdata->entityList) {
            EXPECT_EQ(e->isVisible(), shown) << e->getIndex();
            const Point2 p = view->worldToPixel(e->getLoc());
            const QPoint pixel(int(std::lround(p.x)), int(std::lround(p.y)));
            // The pixel is scaled by the image's device pixel ratio, because the grabbed
            // framebuffer holds that many device pixels per logical pixel.
            EXPECT_EQ(red(frame.pixelColor(pixel * frame.devicePixelRatio())), shown) << e->getIndex();
            // A hidden entity must also be unpickable: picking at its centre returns -1 instead of
            // its index.
            EXPECT_EQ(view->pickEntity(pixel.x(), pixel.y(), false), shown ? e->getIndex() : -1) << e->getIndex();
        }
    }
}

TEST(ViewCommands, MonogonSizesRebuildEachViewsTubeAndStayFinite)
{
    MainWindow w;
    Ui::DockControl* c = w.dockControl->ui;
    w.set_ERdata(sampleData().release(), w.primeVis, true);
    // Different outline widths (2 and 8) let the two views' tube radii be told apart.
    w.primeVis->polygonBoundaryWidth = 2.0;
    w.dualVis->polygonBoundaryWidth = 8.0;

    c->doubleSpinBox_MonogonSize->setValue(0.08);
    EXPECT_DOUBLE_EQ(g_monogonSize, 0.08);
    // Relationship 4 is the monogon on entity 6.
    Relationship* monogon = w.primeERdata->relationshipList[4];
    EXPECT_FLOAT_EQ(float(monogon->getMonogonSize()), 0.08f);
    // The tube radius follows the outline width and the vertex size, not the monogon size: width 2
    // gives 2 × 0.05 × g_vertexSize, and width 8 gives four times that.
    EXPECT_NEAR(crossSectionRadius(w.primeVis->monogonTube), 2.0 * 0.05 * g_vertexSize, 1e-6);
    EXPECT_NEAR(crossSectionRadius(w.dualVis->monogonTube), 8.0 * 0.05 * g_vertexSize, 1e-6);
    // The lens angle leaves the monogon as it is.
    const std::vector<Point3> loop = monogon->outlinePoints();
    c->doubleSpinBox_LensAngle->setValue(40.0);
    const std::vector<Point3> after = monogon->outlinePoints();
    ASSERT_EQ(after.size(), loop.size());
    for (size_t i = 0; i < loop.size(); ++i) {
        EXPECT_DOUBLE_EQ(after[i].x, loop[i].x) << i;
        EXPECT_DOUBLE_EQ(after[i].y, loop[i].y) << i;
    }

    // A length of 0, and radii up to and above the length: no NaN anywhere.
    struct Case
    {
        double length, radius;
    };
    // Covers a zero length, a zero radius, a radius equal to the length and a radius three times
    // the length.
    for (const Case& k : {Case{0.0, 0.05}, Case{0.0, 0.0}, Case{0.1, 0.0}, Case{0.1, 0.1}, Case{0.1, 0.3}}) {
        c->doubleSpinBox_MonogonAspectRatio->setValue(k.length);
        c->doubleSpinBox_MonogonSize->setValue(k.radius);
        for (OGLWidget* view : {w.primeVis, w.dualVis})
            EXPECT_TRUE(pipeFinite(view->monogonTube)) << k.length << " " << k.radius;
        for (const Point3& p : monogon->outlinePoints())
            EXPECT_TRUE(finite(p)) << k.length << " " << k.radius;
        // The monogon's own pipe may be null, so it is checked only when present.
        if (const Pipe* pipe = monogon->getMonogonPipe()) {
            EXPECT_TRUE(pipeFinite(*pipe)) << k.length << " " << k.radius;
        }
    }

    // An outline width of 0 from the width dialog: a tube without thickness, still no NaN.
    c->doubleSpinBox_MonogonAspectRatio->setValue(0.27);
    c->doubleSpinBox_MonogonSize->setValue(0.05);
    // Queues 0.0 as the answer the width dialog receives on its next question.
    kova::test::prompt().answer(0.0);
    w.on_actionSet_Polygon_Boundary_Width_triggered();
    EXPECT_DOUBLE_EQ(w.primeVis->polygonBoundaryWidth, 0.0);
    EXPECT_TRUE(pipeFinite(w.primeVis->monogonTube));
}

TEST(ViewCommands, CaptionsExchangeAndZoomSync)
{
    MainWindow w;
    // Null reaches both views; a view reaches only itself.
    w.addVisCaptions({"first", "second"}, nullptr);
    EXPECT_EQ(captions(w.primeVis), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(captions(w.dualVis), (std::vector<std::string>{"first", "second"}));
    w.addVisCaptions({"dual only"}, w.dualVis);
    EXPECT_EQ(captions(w.primeVis).size(), 2u);
    EXPECT_EQ(captions(w.dualVis).back(), "dual only");

    w.clearVisCaptions(nullptr);
    EXPECT_TRUE(captions(w.primeVis).empty());
    // The oldest lines go beyond the view's maximum; long text is cut at 511 characters.
    w.primeVis->maxCaptionLines = 2;
    // With room for two lines, "E=1" is pushed out by the later lines, leaving "E=2" and then the
    // long line cut to 511 characters.
    w.printToPrimeVis("E=%d", 1);
    w.printToPrimeVis("E=%d", 2);
    w.printToPrimeVis("%s", std::string(600, 'x').c_str());
    ASSERT_EQ(captions(w.primeVis).size(), 2u);
    EXPECT_EQ(captions(w.primeVis)[0], "E=2");
    EXPECT_EQ(captions(w.primeVis)[1].size(), 511u);

    // Typed captions go to the focused view after the question; Cancel there changes nothing.
    w.clearVisCaptions(w.primeVis);
    // The first question is declined, so no text is asked for and the captions stay empty.
    kova::test::prompt().answer(false);
    w.on_actionSet_Caption_triggered();
    EXPECT_TRUE(captions(w.primeVis).empty());
    kova::test::prompt().answer(true);
    // The typed text is split like captionLinesOf: \r\n and \n both break lines, and the empty
    // tail lines are dropped.
    kova::test::prompt().answer(QString("Node:author\r\nPoly:paper\n\n"));
    w.on_actionSet_Caption_triggered();
    EXPECT_EQ(captions(w.primeVis), (std::vector<std::string>{"Node:author", "Poly:paper"}));
    // The prompt stub records every question it is asked; the last one must be the text input
    // titled "Input".
    ASSERT_FALSE(kova::test::prompt().asked.empty());
    EXPECT_EQ(kova::test::prompt().asked.back(), "Input");

    // Exchanging twice restores the assignment; the views keep their kinds.
    w.set_ERdata(sampleData().release(), w.primeVis, true);
    ERData* prime = w.primeERdata;
    ERData* dual = w.dualERdata;
    w.primeVis->selectedEntityList = {prime->entityList[0]};
    prime->entityList[0]->selected = true;
    w.on_actionSwitch_PrimVis_and_DualVis_triggered();
    EXPECT_EQ(w.primeERdata, dual);
    EXPECT_EQ(w.primeVis->erData, dual);
    EXPECT_EQ(w.dualVis->erData, prime);
    EXPECT_EQ(w.primeVis->visType, PRIME_VIS);
    EXPECT_EQ(w.erInfoLabel->text(), "#EN: 0, #RE: 0");
    // The prime view no longer selects an element of the set it stopped showing.
    EXPECT_TRUE(w.primeVis->selectedEntityList.empty());
    EXPECT_FALSE(prime->entityList[0]->selected);
    w.on_actionSwitch_PrimVis_and_DualVis_triggered();
    EXPECT_EQ(w.primeERdata, prime);
    EXPECT_EQ(w.dualVis->erData, dual);
    EXPECT_EQ(w.erInfoLabel->text(), "#EN: 7, #RE: 5");

    // syncDualZooming copies the prime view's zoom to the dual view and reports the new value with
    // six decimals in the console.
    w.primeVis->zoom = 2.5;
    w.syncDualZooming();
    EXPECT_DOUBLE_EQ(w.dualVis->zoom, 2.5);
    EXPECT_TRUE(consoleHas("dual vis zoom is changed to 2.500000"));
}
