// Initial layout and transform commands, and the generator of random tree-shaped test data.

#include "ui/MainWindow.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/MemoryReserve.h"
#include "elements/Prompt.h"
#include "elements/Random.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockControl.h"
#include "ui/LayoutCommands.h"
#include "ui_dockcontrol.h"
#include "vis/OGLWidget.h"

#include <cmath>
#include <deque>
#include <new>

// Focus checks, then the run guard: every command here but the view ones moves entities.
bool MainWindow::startLayoutCommand(const char* command)
{
    return hasFocusedVisData() && !refuseWhileRunning(command);
}

void MainWindow::fitFocusedAndRepaint()
{
    focusedVis->fitViewToData(false);
    updateVisWidgets();
}

void MainWindow::on_pushButton_GridLayout_clicked()
{
    // The scope's destructor rewrites the information panel once this command ends. This also
    // happens on the early return below.
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Grid"))
        return;
    ERData* data = focusedVis->erData;
    // The grid spacing is the expected length times the ratio. For example, L = 2 and a ratio of
    // 1.5 give a spacing of 3.
    data->gridLayout(expectedLength * circleRadiusRatio);
    // The optimizable entities are jittered five times in a row after the grid is built.
    for (int i = 0; i < 5; ++i)
        data->jitterOptimizableEntities();
    fitFocusedAndRepaint();
}

void MainWindow::on_pushButton_GridLayoutCircle_clicked()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Circular"))
        return;
    printMessage("circle layout created with CR:%.3e", circleRadiusRatio);
    // Both circle arguments scale with half the expected length. For example, L = 4 and a ratio of
    // 2 pass 4 and 2.
    focusedVis->erData->circleLayout(circleRadiusRatio * 0.5 * expectedLength, 0.5 * expectedLength);
    fitFocusedAndRepaint();
}

void MainWindow::on_pushButton_RandomLayout_clicked()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Random"))
        return;
    ERData* data = focusedVis->erData;
    // The radius is the ratio times L. For example, a ratio of 3 and L = 2 give a radius of 6.
    const double r = circleRadiusRatio * expectedLength;
    printMessage("random layout created with radius:%.3e", r);
    data->randomLayout(r);
    // With the option on, the fixed pair sits on the x axis at ±L/2, so the two are exactly L
    // apart. For example, L = 10 puts them at -5 and 5.
    if (g_autoFixedVertsForInitialLayouts) {
        if (auto pair = fixedPair(*data)) {
            pair->first->setLocXYZ(-expectedLength / 2, 0.0, 0.0);
            pair->second->setLocXYZ(expectedLength / 2, 0.0, 0.0);
        }
    }
    // Relationships are refreshed after every move, including the fixed pair's direct placement.
    data->refreshRelationships();
    // The prime view is fitted whichever view has the focus. The other layout commands here fit
    // the focused view.
    fitVisToData(primeVis);
    updateVisWidgets();
}

void MainWindow::lineLayout()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Line"))
        return;
    printMessage("linear layout created with CR:%.3e", circleRadiusRatio);
    focusedVis->erData->lineLayout(expectedLength * circleRadiusRatio);
    fitFocusedAndRepaint();
}

void MainWindow::on_pushButton_GridSeparated_clicked()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Grid Separated"))
        return;
    // The default is 10 columns, within a range of 1 to 1000. A cancelled prompt gives no value,
    // so 10 is used.
    const int columns = prompt().getInt(this, "Get Column Number", "columns:", 10, 1, 1000, 1).value_or(10);
    const bool sort = confirmWarning("Do you want to sort");
    focusedVis->erData->componentCircleLayout(columns, sort);
    updateVisWidgets();
}

void MainWindow::on_pushButton_3D_RandomDistributed_clicked()
{
    const SelectionInfoScope info(*this);
    // This command checks only the prime data, not the focus, and always lays out the prime set.
    if (refuseWhileRunning("3D Random") || !primeERdata)
        return;
    primeERdata->randomLayout3D();
    updateVisWidgets();
}

void MainWindow::on_pushButton_FDMaxent_FixVerts_clicked()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Force-directed"))
        return;
    ERData* data = focusedVis->erData;
    Ui::DockControl* panel = dockControl->ui;
    try {
        // Everything that takes memory comes before the first move, and the layout puts back
        // what it moved when memory runs out: the command changes the layout whole or not at all.
        std::vector<Entity*> entities = data->entities();
        std::vector<Entity*> fixed;
        // The second fixed entity set beside the first: put back by hand after a refusal, since
        // its move refreshed no shape and so precedes what the layout keeps.
        Entity* placed = nullptr;
        Point3 placedFrom;
        Point3 placedTo;
        // With a fixed pair, fdK becomes the distance between the pair, measured to b's target
        // position rather than to where b stands now.
        if (auto pair = fixedPair(*data)) {
            Entity* a = pair->first;
            Entity* b = pair->second;
            fixed = {a, b};
            Point3 to = b->getLoc();
            // B's target is L along x from a. For example, a at (1,2,0) with L = 5 targets
            // (6,2,0), so d = 5.
            if (g_autoFixedVertsForInitialLayouts) {
                const Point3 p = a->getLoc();
                to = Point3(p.x + expectedLength, p.y, p.z);
                placed = b;
                placedFrom = b->getLoc();
                placedTo = to;
            }
            const double d = distance3(a->getLoc(), to);
            data->fdK = d;
            panel->doubleSpinBox_forceDirectedK->setValue(d);
            printNotice("L is changed to %f", d);
        } else {
            // Without a fixed pair, K comes from the panel.
            data->fdK = panel->doubleSpinBox_forceDirectedK->value();
        }
        data->fdStep = panel->doubleSpinBox_forceDirectedStep->value();
        data->fdC = panel->doubleSpinBox_forceDirectedC->value();
        // The iteration count is stored as read and cast to int when passed to the layout.
        data->fdIterations = panel->spinBox_FD_Iterations->value();
        data->fdP = panel->doubleSpinBox_FD_P->value();
        data->fdTol = panel->doubleSpinBox_FD_tol->value();
        // A stop flag left over from an earlier request is cleared so that it cannot end this run
        // at once.
        stopRequested = false;
        // The outermost frame disables the optimisation buttons and shows a busy progress bar. Its
        // destructor restores both and paints the views, and nested frames only count depth.
        RunFrame frame(*this);
        // B moves only now, after the frame and every setting are in place. A false return from
        // the layout below sets it back to placedFrom.
        if (placed)
            placed->setLoc(placedTo);
        // The lists move in: handing them over takes no memory.
        if (!data->forceDirectedLayout(std::move(entities), int(data->fdIterations), g_animateOptimization,
                                       std::move(fixed)) &&
            placed)
            placed->setLoc(placedFrom);
    } catch (const std::bad_alloc&) {
        // Before anything moved.
        printError("%s", kForceDirectedOutOfMemory);
        memoryRanOut();
        return;
    }
    // This runs after the try block, so an out-of-memory repaint is absorbed inside
    // repaintAfterLayout rather than reported as a failed layout.
    repaintAfterLayout();
}

void MainWindow::on_pushButton_ForceDirect_clicked()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Force-directed"))
        return;
    ERData* data = focusedVis->erData;
    Ui::DockControl* panel = dockControl->ui;
    try {
        std::vector<Entity*> entities = data->entities();
        data->fdStep = panel->doubleSpinBox_forceDirectedStep->value();
        data->fdK = panel->doubleSpinBox_forceDirectedK->value();
        data->fdC = panel->doubleSpinBox_forceDirectedC->value();
        RunFrame frame(*this);
        // This variant takes K from the panel even when a fixed pair exists. It always runs 500
        // iterations with animation on, ignoring the animation switch.
        data->forceDirectedLayoutLinear(std::move(entities), 500, true);
    } catch (const std::bad_alloc&) {
        // Before anything moved.
        printError("%s", kForceDirectedOutOfMemory);
        memoryRanOut();
        return;
    }
    repaintAfterLayout();
}

void MainWindow::repaintAfterLayout() noexcept
{
    try {
        updateVisWidgets();
    } catch (const std::bad_alloc&) {
        // The views catch up with their next repaint.
    }
}

void MainWindow::on_pushButton_CalcAverageLength_clicked()
{
    // The expected length is read by a running optimisation at every evaluation.
    if (refuseWhileRunning("Set L as Average Edge Length") || !primeERdata)
        return;
    const double a = primeERdata->averageEdgeLength();
    // The spin box and expectedLength are both set to the average, so the panel and the stored
    // value agree.
    dockControl->ui->doubleSpinBox_ExpectedLength->setValue(a);
    expectedLength = a;
    printMessage("Average edge length: %f", a);
}

void MainWindow::on_pushButton_CalcBoundingCircle_clicked()
{
    // There is no run guard here: only the bounding box is recomputed, and no entity moves.
    if (!hasFocusedVisData())
        return;
    focusedVis->erData->computeBoundingBox(false, false);
    updateVisWidgets();
}

void MainWindow::on_pushButton_ResetView_clicked()
{
    if (!startLayoutCommand("Reset View"))
        return;
    // Relationships are refreshed before the view reset.
    focusedVis->erData->refreshRelationships();
    focusedVis->resetView();
    updateVisWidgets();
    printMessage("The scene is reset");
}

void MainWindow::recenterView()
{
    // Only the view is fitted, so there is no run guard and the data is not checked.
    if (!focusedVis) {
        printError("No focused vis");
        return;
    }
    focusedVis->fitViewToData(false);
    updateVisWidgets();
    printMessage("The scene is recentered");
}

void MainWindow::rotateLayout()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Rotate Layout"))
        return;
    // Degrees are converted to radians. For example, 90 gives π/2.
    const double angle = dockControl->ui->doubleSpinBox_RotateEntitesAngle->value() / 180.0 * M_PI;
    ERData* data = focusedVis->erData;
    // The bounding box is computed first so that boundingCircleCenter is current. It is the pivot
    // for both the entities and the monogons, which turn by the same angle.
    data->computeBoundingBox(false, true);
    data->rotate(angle, data->boundingCircleCenter);
    data->rotateMonogons(angle);
    data->refreshRelationships();
    updateVisWidgets();
}

void MainWindow::scaleLayout()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Scale Layout"))
        return;
    ERData* data = focusedVis->erData;
    data->computeBoundingBox(false, false);
    // Scaling is about the bounding circle's centre. For example, a factor of 2 doubles every
    // entity's distance from it.
    data->scale(dockControl->ui->doubleSpinBox_ScaleEntitiesScalar->value(), data->boundingCircleCenter);
    data->refreshRelationships();
    updateVisWidgets();
}

void MainWindow::reflectLayout(Mirror mirror)
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Reflect Layout"))
        return;
    ERData* data = focusedVis->erData;
    // The entities' own box: a box with monogon loops moves under the mirror.
    data->computeBoundingBox(false, false);
    // The mirror line is given by two points, which depend on the box computed above.
    const MirrorLine line = mirrorLine(mirror, *data);
    data->reflect(line.p1, line.p2);
    data->refreshRelationships();
    updateVisWidgets();
}

void MainWindow::hreflectLayout()
{
    reflectLayout(Mirror::Horizontal);
}

void MainWindow::vreflectLayout()
{
    reflectLayout(Mirror::Vertical);
}

void MainWindow::d1reflectLayout()
{
    reflectLayout(Mirror::MajorDiagonal);
}

void MainWindow::d2reflectLayout()
{
    reflectLayout(Mirror::MinorDiagonal);
}

void MainWindow::ResetMonogonsAngles()
{
    const SelectionInfoScope info(*this);
    if (!startLayoutCommand("Initialize Monogon Orientations"))
        return;
    ERData* data = focusedVis->erData;
    // Monogon angles are recomputed around the focused view's selected entities.
    data->updateMonogonAnglesAround(focusedVis->selectedEntityList);
    data->refreshRelationships();
    updateVisWidgets();
}

void MainWindow::generateTestData(int n, std::vector<std::pair<int, int>> pairs)
{
    if (refuseWhileRunning("Generate test data"))
        return;
    // N must be a perfect square. For example, 16 gives root 4 and passes, while 15 also rounds to
    // 4 but 16 ≠ 15, so it is refused. A negative n is clamped for the square root, then refused.
    const int root = int(std::lround(std::sqrt(double(std::max(n, 0)))));
    if (n < 0 || root * root != n) {
        printMessage("please make sure your vertex num is a squared int");
        return;
    }
    ERData* data = new ERData();
    // The prime view's data is replaced before any entity is built.
    replaceERdata(data, primeVis);

    auto* first = new Entity();
    data->appendEntity(first);
    std::deque<Entity*> queue{first};
    int count = 1;
    // The tree grows breadth first, with each dequeued parent taking k children. The loop checks
    // count only between parents, so the result can pass n. For example, n = 4 with k = 3 gives a
    // count of 4, and a next k of 2 gives 6. If every k is zero, the queue empties with fewer
    // entities.
    while (count <= n && !queue.empty()) {
        Entity* parent = queue.front();
        queue.pop_front();
        const int k = treeChildCount(kovaRand());
        for (int i = 0; i < k; ++i) {
            auto* child = new Entity();
            queue.push_back(child);
            data->appendEntity(child);
            data->appendRelationship(new Relationship(parent, child));
        }
        count += k;
    }
    // Each (cardinality, m) pair adds random relationships on top of the tree.
    for (const auto& [cardinality, m] : pairs)
        data->addRandomRelationships(cardinality, m);

    data->refreshRelationships();
    resetViewSelections(primeVis);
    printMessage("number of entities is: %d", data->entityCount());
    printMessage("number of relationships is: %d", data->relationshipCount());
    // The prime view is fitted only when that load option is on.
    if (loadDataWithCenterIt)
        primeVis->fitViewToData(false);
    updateERdataInfo(primeERdata);
    update();
    updateVisWidgets();
}
