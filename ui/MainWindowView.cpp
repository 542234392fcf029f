// View and display commands: filters and their ranges, show switches, global sizes and
// outline widths, captions, lights, the font, light and manual dialogs, the exchange of the
// two data sets and the view modes.

#include "ui/MainWindow.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Prompt.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockTextEdit.h"
#include "ui/FontSettingDialog.h"
#include "ui/HelpDialog.h"
#include "ui/LightSettingDialog.h"
#include "ui/ViewCaptions.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// One pair of the panel's range spin boxes and the view's range and switch it feeds.
struct FilterPair
{
    QSpinBox* Ui::DockControl::*lower;
    QSpinBox* Ui::DockControl::*upper;
    // Member pointers into the generated panel class, resolved against dockControl->ui at each
    // use, so this table holds no widget addresses and can be a static constant.
    int (VisibilityFilters::*range)[2];
    bool VisibilityFilters::*filter;
    // The entity-index pair asks only for a focused view.
    bool viewOnly;
};

// Rows must stay in the order of FilterKind: a kind indexes this table, and
// calcDegreeAndCardinality also uses it to index its own ranges array.
const FilterPair kFilterPairs[] = {
    {&Ui::DockControl::spinBox_VertexMinDegree, &Ui::DockControl::spinBox_VertexMaxDegree,
     &VisibilityFilters::entityDegreeRange, &VisibilityFilters::entityDegreeFilter, false},
    {&Ui::DockControl::spinBox_PolyMinDegree, &Ui::DockControl::spinBox_PolyMaxDegree,
     &VisibilityFilters::relationshipDegreeRange, &VisibilityFilters::relationshipDegreeFilter, false},
    {&Ui::DockControl::spinBox_EntityCardinalityBottom, &Ui::DockControl::spinBox_EntityCardinalityTop,
     &VisibilityFilters::entityCardinalityRange, &VisibilityFilters::entityCardinalityFilter, false},
    {&Ui::DockControl::spinBox_RelationshipCardinalityBottom, &Ui::DockControl::spinBox_RelationshipCardinalityTop,
     &VisibilityFilters::relationshipCardinalityRange, &VisibilityFilters::relationshipCardinalityFilter, false},
    {&Ui::DockControl::spinBox_RelationshipIndexBottom, &Ui::DockControl::spinBox_RelationshipIndexTop,
     &VisibilityFilters::relationshipIndexRange, &VisibilityFilters::relationshipIndexFilter, false},
    {&Ui::DockControl::spinBox_EntityIndexBottom, &Ui::DockControl::spinBox_EntityIndexTop,
     &VisibilityFilters::entityIndexRange, &VisibilityFilters::entityIndexFilter, true},
};

// Each value is an index into kFilterPairs. calcDegreeAndCardinality loops from kEntityDegree to
// kEntityIndex, so kEntityIndex must stay the last value and the values must stay contiguous.
enum FilterKind
{
    kEntityDegree,
    kRelationshipDegree,
    kEntityCard,
    kRelationshipCard,
    kRelationshipIndex,
    kEntityIndex
};

// Empties the three selection lists of one view. The view's data set is not touched.
void clearSelections(OGLWidget* view)
{
    view->clearSelectedEntities();
    view->clearSelectedRelationships();
    view->clearSubSelectedEntities();
}

} // namespace

// --- set-up ----------------------------------------------------------------------------------

void MainWindow::initViewCommands()
{
    // The single dialog is built with both views and reused by on_actionFontSettings_triggered, so
    // this must run before that action can fire.
    fontSettingDialog = new FontSettingDialog(primeVis, dualVis, this);
}

// --- filters ---------------------------------------------------------------------------------

bool MainWindow::filterChecks(bool viewOnly)
{
    // Pairs that are not view-only need hasFocusedVisData. The entity-index pair needs only a
    // non-null focusedVis, and it prints an error when there is none.
    if (!viewOnly)
        return hasFocusedVisData();
    if (!focusedVis) {
        printError("No focused vis");
        return false;
    }
    return true;
}

// Copies both spin box values into the focused view's range, then reapplies every filter, not just
// this one. The caller must have passed filterChecks, because focusedVis is dereferenced without a
// test. The on/off switch is left as it is.
void MainWindow::applyFilterPair(int kind)
{
    const FilterPair& pair = kFilterPairs[kind];
    Ui::DockControl* c = dockControl->ui;
    // The pointer aims into the view's own array, so the writes below change the view's filter
    // state directly.
    int* range = focusedVis->*pair.range;
    range[0] = (c->*pair.lower)->value();
    range[1] = (c->*pair.upper)->value();
    focusedVis->applyFilters();
    updateVisWidgets();
}

// Keeps lower <= upper by pushing the upper box up. For example, with upper at 3, setting lower to
// 5 makes upper 5. The setValue can emit the upper box's valueChanged, so any handler connected to
// it may run before the apply below.
void MainWindow::filterLowerChanged(int kind, int v)
{
    const FilterPair& pair = kFilterPairs[kind];
    if (!filterChecks(pair.viewOnly))
        return;
    QSpinBox* upper = dockControl->ui->*pair.upper;
    if (upper->value() < v)
        upper->setValue(v);
    applyFilterPair(kind);
}

// Mirror of filterLowerChanged: a new upper below the current lower pulls the lower box down to
// it. For example, with lower at 4, an upper of 2 makes lower 2.
void MainWindow::filterUpperChanged(int kind, int v)
{
    const FilterPair& pair = kFilterPairs[kind];
    if (!filterChecks(pair.viewOnly))
        return;
    QSpinBox* lower = dockControl->ui->*pair.lower;
    if (lower->value() > v)
        lower->setValue(v);
    applyFilterPair(kind);
}

// Setting the switch also re-reads both spin boxes into the range. A range edited while the switch
// was off therefore takes effect as soon as the switch is turned on.
void MainWindow::setFilterSwitch(int kind, bool on)
{
    const FilterPair& pair = kFilterPairs[kind];
    if (!filterChecks(pair.viewOnly))
        return;
    focusedVis->*pair.filter = on;
    applyFilterPair(kind);
}

// Each lower box routes to filterLowerChanged and each upper box to filterUpperChanged, with the
// FilterKind of its row in kFilterPairs.
void MainWindow::on_spinBox_VertexMinDegree_valueChanged(int v) { filterLowerChanged(kEntityDegree, v); }
void MainWindow::on_spinBox_VertexMaxDegree_valueChanged(int v) { filterUpperChanged(kEntityDegree, v); }
void MainWindow::on_spinBox_PolyMinDegree_valueChanged(int v) { filterLowerChanged(kRelationshipDegree, v); }
void MainWindow::on_spinBox_PolyMaxDegree_valueChanged(int v) { filterUpperChanged(kRelationshipDegree, v); }
void MainWindow::on_spinBox_EntityCardinalityBottom_valueChanged(int v) { filterLowerChanged(kEntityCard, v); }
void MainWindow::on_spinBox_EntityCardinalityTop_valueChanged(int v) { filterUpperChanged(kEntityCard, v); }
void MainWindow::on_spinBox_RelationshipCardinalityBottom_valueChanged(int v)
{
    filterLowerChanged(kRelationshipCard, v);
}
void MainWindow::on_spinBox_RelationshipCardinalityTop_valueChanged(int v)
{
    filterUpperChanged(kRelationshipCard, v);
}
void MainWindow::on_spinBox_RelationshipIndexBottom_valueChanged(int v) { filterLowerChanged(kRelationshipIndex, v); }
void MainWindow::on_spinBox_RelationshipIndexTop_valueChanged(int v) { filterUpperChanged(kRelationshipIndex, v); }
void MainWindow::on_spinBox_EntityIndexBottom_valueChanged(int v) { filterLowerChanged(kEntityIndex, v); }
void MainWindow::on_spinBox_EntityIndexTop_valueChanged(int v) { filterUpperChanged(kEntityIndex, v); }

// The switch setters share setFilterSwitch, so each kind needs only its row in kFilterPairs.
void MainWindow::set_EntityDegreeFilter(bool on) { setFilterSwitch(kEntityDegree, on); }
void MainWindow::set_RelationshipDegreeFilter(bool on) { setFilterSwitch(kRelationshipDegree, on); }
void MainWindow::set_EntityCardinalityFilter(bool on) { setFilterSwitch(kEntityCard, on); }
void MainWindow::set_polygonCardinalityFilter(bool on) { setFilterSwitch(kRelationshipCard, on); }
void MainWindow::set_RelationshipIndexFilter(bool on) { setFilterSwitch(kRelationshipIndex, on); }
void MainWindow::set_EntityIndexFilter(bool on) { setFilterSwitch(kEntityIndex, on); }

// The flag only matters through applyFilters, so the filters are run again right after it changes.
void MainWindow::set_InheritVisibilities(bool on)
{
    if (!hasFocusedVisData())
        return;
    focusedVis->inheritVisibilities = on;
    focusedVis->applyFilters();
    updateVisWidgets();
}

// Recomputes the four data ranges, then resets every pair's spin limits and values to the full
// span. Each switched-on range filter then starts out covering the whole data set.
void MainWindow::calcDegreeAndCardinality()
{
    if (!hasFocusedVisData())
        return;
    ERData* data = focusedVis->erData;
    data->computeEntityDegreeRange();
    data->computeRelationshipDegreeRange();
    data->computeEntityCardRange();
    data->computeRelationshipCardRange();

    Ui::DockControl* c = dockControl->ui;
    // The index rows span 0 to count − 1. For example, 10 entities give 0..9.
    const FilterSpinRange ranges[] = {
        filterSpinRange(data->minEntityDegree, data->maxEntityDegree),
        filterSpinRange(data->minRelationshipDegree, data->maxRelationshipDegree),
        filterSpinRange(data->minEntityCard, data->maxEntityCard),
        filterSpinRange(data->minRelationshipCardinality, data->maxRelationshipCardinality),
        filterSpinRange(0, data->relationshipCount() - 1),
        filterSpinRange(0, data->entityCount() - 1),
    };
    for (int kind = kEntityDegree; kind <= kEntityIndex; ++kind) {
        const FilterPair& pair = kFilterPairs[kind];
        const FilterSpinRange& r = ranges[kind];
        // In Qt, setMaximum below the current minimum drags the minimum down, and the setMinimum
        // that follows sets the final floor. Both bounds therefore end at r.smallest..r.largest
        // whatever the old limits were. Changing the limits can clamp a value and emit
        // valueChanged.
        for (QSpinBox* box : {c->*pair.lower, c->*pair.upper}) {
            box->setMaximum(r.largest);
            box->setMinimum(r.smallest);
        }
        (c->*pair.lower)->setValue(r.smallest);
        (c->*pair.upper)->setValue(r.largest);
        // The range is read back from the boxes rather than from r, so the view gets exactly what
        // the panel shows after any clamping.
        int* range = focusedVis->*pair.range;
        range[0] = (c->*pair.lower)->value();
        range[1] = (c->*pair.upper)->value();
    }
    focusedVis->applyFilters();
    updateVisWidgets();
}

// --- show switches ---------------------------------------------------------------------------

void MainWindow::set_ShowEntities(bool on)
{
    // Only entity visibility is reapplied here, not the whole filter set.
    if (!hasFocusedVisData(false))
        return;
    focusedVis->showEntities = on;
    focusedVis->applyEntityVisibility();
    updateVisWidgets();
}

// Like set_ShowEntities, but for relationships: only relationship visibility is recomputed.
void MainWindow::set_ShowRelationships(bool on)
{
    if (!hasFocusedVisData(false))
        return;
    focusedVis->showRelationships = on;
    focusedVis->applyRelationshipVisibility();
    updateVisWidgets();
}

// Shared by the four label switches. The member pointer picks the flag, and entities picks which
// selection list feeds the data set's label flags. Turning a switch off changes only the flag; the
// label flags set when it was last turned on remain.
void MainWindow::showLabelSwitch(bool OGLWidget::*flag, bool entities, bool on)
{
    if (!hasFocusedVisData(false))
        return;
    focusedVis->*flag = on;
    if (on) {
        ERData* data = focusedVis->erData;
        if (entities) {
            if (!focusedVis->selectedEntityList.empty())
                printMessage("Only the label of selected entities are shown");
            // Runs even when the selection list is empty; how an empty list is treated is up to
            // the data set.
            data->setEntityLabelFlags(focusedVis->selectedEntityList);
        } else {
            if (!focusedVis->selectedRelationshipList.empty())
                printMessage("Only the label of selected relations are shown");
            data->setRelationshipLabelFlags(focusedVis->selectedRelationshipList);
        }
    }
    updateVisWidgets();
}

void MainWindow::set_ShowEntityLabels(bool on) { showLabelSwitch(&OGLWidget::showEntityLabels, true, on); }
void MainWindow::set_ShowEntityIndices(bool on) { showLabelSwitch(&OGLWidget::showEntityIndices, true, on); }
void MainWindow::set_ShowRelationshipLabels(bool on)
{
    showLabelSwitch(&OGLWidget::showRelationshipLabels, false, on);
}
void MainWindow::set_ShowRelationshipIndices(bool on)
{
    showLabelSwitch(&OGLWidget::showRelationshipIndices, false, on);
}

// No redraw is requested here; the flag is only stored on the view.
void MainWindow::set_ShowEntityTips(bool on)
{
    if (hasFocusedVisData(false))
        focusedVis->showEntityTips = on;
}

void MainWindow::set_ShowRelationshipTips(bool on)
{
    if (hasFocusedVisData())
        focusedVis->showRelationshipTips = on;
}

// The decal texture is reloaded on every toggle, whether turning the decal on or off.
void MainWindow::set_ShowRelationshipDecal(bool on)
{
    if (!hasFocusedVisData())
        return;
    focusedVis->showRelationshipDecal = on;
    focusedVis->loadDecalTexture();
    updateVisWidgets();
}

void MainWindow::set_ShowHubs(bool on)
{
    if (!hasFocusedVisData())
        return;
    focusedVis->showHubs = on;
    updateVisWidgets();
}

void MainWindow::set_ShowHubbedRelationships(bool on)
{
    if (!hasFocusedVisData())
        return;
    focusedVis->showHubbedRelationships = on;
    updateVisWidgets();
}

// --- sizes and widths ------------------------------------------------------------------------

void MainWindow::forBothDataSets(const std::function<void(ERData*)>& step)
{
    // Prime runs before dual, and a null data set is skipped, so a step may run zero, one or two
    // times.
    for (ERData* data : {primeERdata, dualERdata})
        if (data)
            step(data);
}

// Returns true when the change was refused. The box is then put back to the value in force. The
// QSignalBlocker keeps that reset from emitting valueChanged and re-entering the handler that
// called this.
bool MainWindow::refuseElementSetting(const char* setting, QDoubleSpinBox* box, double inForce)
{
    if (!refuseWhileRunning(setting))
        return false;
    const QSignalBlocker quiet(box);
    box->setValue(inForce);
    return true;
}

// The global is stored before the data sets are resized, so both data sets and later readers see
// the same size.
void MainWindow::doubleSpinBox_VertexSize_valueChanged(double x)
{
    if (refuseElementSetting("Vertex Radius", dockControl->ui->doubleSpinBox_VertexSize, g_vertexSize))
        return;
    g_vertexSize = x;
    forBothDataSets([x](ERData* d) { d->setEntitySizes(x); });
    updateVisWidgets();
}

void MainWindow::doubleSpinBox_LensAngle_valueChanged(double x)
{
    if (refuseElementSetting("Digon Angle", dockControl->ui->doubleSpinBox_LensAngle, g_lensAngle))
        return;
    g_lensAngle = x;
    // Both data sets rebuild their relationship shapes through updateRelationshipShapes(2) once
    // the new global angle is stored.
    forBothDataSets([](ERData* d) { d->updateRelationshipShapes(2); });
    updateVisWidgets();
}

// Shared by the two monogon settings. After the shapes are rebuilt, each view's tube width is
// reset from its current polygon boundary width.
void MainWindow::rebuildMonogons()
{
    forBothDataSets([](ERData* d) { d->updateRelationshipShapes(1); });
    for (OGLWidget* view : {primeVis, dualVis})
        view->setTubeWidth(view->polygonBoundaryWidth);
    updateVisWidgets();
}

void MainWindow::doubleSpinBox_MonogonAspectRatio_valueChanged(double x)
{
    if (refuseElementSetting("Monogon Length", dockControl->ui->doubleSpinBox_MonogonAspectRatio, g_monogonLength))
        return;
    g_monogonLength = x;
    forBothDataSets([x](ERData* d) { d->setMonogonLength(x); });
    rebuildMonogons();
}

void MainWindow::doubleSpinBox_MonogonSize_valueChanged(double x)
{
    if (refuseElementSetting("Monogon Radius", dockControl->ui->doubleSpinBox_MonogonSize, g_monogonSize))
        return;
    g_monogonSize = x;
    forBothDataSets([x](ERData* d) { d->setMonogonSize(x); });
    rebuildMonogons();
}

// Unlike the other size settings, there is no refuseElementSetting check here. The dual data set
// is rebuilt only while the dual view is visible.
void MainWindow::doubleSpinBox_MaxScaffoldCurve(double x)
{
    g_maxScaffoldCurve = x;
    if (primeERdata)
        primeERdata->updateRelationshipShapes(-1);
    if (dualERdata && dualVisVisible())
        dualERdata->updateRelationshipShapes(-1);
    updateVisWidgets();
}

void MainWindow::adjustNodeSizeToData()
{
    if (!primeERdata)
        return;
    // For example, an average edge length of 2.5 with a nodeSizeRatio of 0.2 gives 0.5. A NaN
    // fails x > 0.0, and an infinity is caught by std::isfinite.
    const double x = primeERdata->averageEdgeLength() * nodeSizeRatio;
    // Without an edge there is nothing to measure: entities of size 0 would vanish.
    if (!(x > 0.0) || !std::isfinite(x)) {
        printWarning("no edge to size the nodes by: the node size stays %f", g_vertexSize);
        return;
    }
    // The panel box is updated first so it shows the size that is then stored and applied to both
    // data sets.
    dockControl->ui->doubleSpinBox_VertexSize->setValue(x);
    g_vertexSize = x;
    forBothDataSets([x](ERData* d) { d->setEntitySizes(x); });
    updateVisWidgets();
}

void MainWindow::on_actionSet_Nodes_Boundary_Width_triggered()
{
    // The prompt returns an empty optional on cancel. Input is limited to 0..10 with four decimals
    // and starts at the current width.
    const std::optional<double> width = prompt().getDouble(this, "Set Node Boundary Width", "Line Width:",
                                                           focusedVis->nodeBoundaryWidth, 0.0, 10.0, 4);
    if (!width)
        return;
    focusedVis->nodeBoundaryWidth = *width;
    updateVisWidgets();
}

void MainWindow::on_actionSet_Polygon_Boundary_Width_triggered()
{
    const std::optional<double> width = prompt().getDouble(this, "Set Polygons Boundary Width", "Line Width:",
                                                           focusedVis->polygonBoundaryWidth, 0.0, 10.0, 4);
    if (!width)
        return;
    focusedVis->polygonBoundaryWidth = *width;
    // The polygon width also drives the tube width, the same pairing that rebuildMonogons
    // restores.
    focusedVis->setTubeWidth(*width);
    updateVisWidgets();
}

// --- captions and console --------------------------------------------------------------------

namespace {

// printf-style text cut to 511 characters.
std::string captionText(const char* format, va_list args)
{
    // std::vsnprintf truncates and NUL-terminates within the buffer, so the text holds at most 511
    // characters.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

} // namespace

void MainWindow::printToPrimeVis(const char* format, ...)
{
    // The argument list is consumed inside captionText and must be ended with va_end before this
    // function returns.
    va_list args;
    va_start(args, format);
    primeVis->appendCaption(captionText(format, args));
    va_end(args);
    updateVisWidgets();
}

void MainWindow::printToDualVis(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dualVis->appendCaption(captionText(format, args));
    va_end(args);
    updateVisWidgets();
}

// A null view means the prime view.
void MainWindow::clearVisCaptions(OGLWidget* view)
{
    (view ? view : primeVis)->clearCaption();
    updateVisWidgets();
}

// A null view adds each line to both views; otherwise only the matching view gets it. No redraw is
// requested, so callers must update.
void MainWindow::addVisCaptions(const QStringList& lines, OGLWidget* view)
{
    for (const QString& line : lines) {
        if (!view || view == primeVis)
            primeVis->addCaptionLine(line);
        if (!view || view == dualVis)
            dualVis->addCaptionLine(line);
    }
}

void MainWindow::on_actionSet_Caption_triggered()
{
    if (!hasFocusedVisData())
        return;
    // Asks for confirmation naming the focused view before any caption is changed.
    if (!confirmWarning("Are you sure you want to modify %s Vis", focusedVis == primeVis ? "Prime" : "Dual"))
        return;
    // The default text only pre-fills the prompt. Lines are added only when the dialog returns
    // text and captionLinesOf yields at least one line.
    const std::optional<QString> text =
        prompt().getMultiLineText(this, "Input", "Captions:", "Node:author\nPoly:paper");
    if (text) {
        const QStringList lines = captionLinesOf(*text);
        if (!lines.isEmpty())
            addVisCaptions(lines, focusedVis);
    }
    // A redraw is requested even when the prompt was cancelled.
    updateVisWidgets();
}

void MainWindow::on_actionClearCaption_triggered()
{
    if (!hasFocusedVisData())
        return;
    // Clears the prime view's caption whichever view has focus.
    primeVis->clearCaption();
    updateVisWidgets();
}

void MainWindow::on_actionShow_Console_on_Screen_triggered()
{
    primeVis->clearCaption();
    if (g_consoleDock)
        primeVis->addCaptionLine(g_consoleDock->toPlainText());
    updateVisWidgets();
}

void MainWindow::on_actionClear_Console_triggered()
{
    if (g_consoleDock)
        g_consoleDock->clear();
}

// --- lights and dialogs ----------------------------------------------------------------------

void MainWindow::on_actionLights_Settings_triggered()
{
    if (!hasFocusedVisData())
        return;
    // A local dialog on the focused view; exec blocks until it is closed.
    LightSettingDialog dialog(focusedVis);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

void MainWindow::on_actionFontSettings_triggered()
{
    // show does not block, and the same instance is reused, so reopening it shows the state left
    // by its last use.
    fontSettingDialog->setWindowModality(Qt::WindowModal);
    fontSettingDialog->show();
}

void MainWindow::on_actionManual_triggered()
{
    HelpDialog dialog;
    dialog.exec();
}

void MainWindow::on_actionUse_High_Specular_Lighting_triggered()
{
    // The records only: each view applies its lights when it draws.
    for (OGLWidget* view : {primeVis, dualVis}) {
        if (view == dualVis && !dualVisVisible())
            continue;
        // Both the default records and a shininess of 10 are applied; the dual view is skipped
        // while hidden.
        view->setDefaultLightRecords();
        view->sphereShininess = 10.0f;
    }
    updateVisWidgets();
}

void MainWindow::on_actionUse_Low_Sepecular_Lighting_triggered()
{
    for (OGLWidget* view : {primeVis, dualVis}) {
        if (view == dualVis && !dualVisVisible())
            continue;
        // Only light0's specular components are zeroed; the other light fields stay as they were.
        for (float& c : view->light0.specular)
            c = 0.0f;
        view->sphereShininess = 30.0f;
    }
    updateVisWidgets();
}

void MainWindow::on_actionShow_Vis_Sample_Num_triggered()
{
    // The count is printed before and after the request. For a view that is already valid, both
    // messages show the same number.
    printMessage("Number of samples: %d", primeVis->format().samples());
    // A view that has made its context keeps its format; asking again would change nothing.
    if (!primeVis->isValid()) {
        QSurfaceFormat format = primeVis->format();
        format.setSamples(16);
        primeVis->setFormat(format);
    }
    printMessage("Number of samples is changed to: %d", primeVis->format().samples());
}

void MainWindow::on_actionReload_Shaders_triggered()
{
    if (!hasFocusedVisData())
        return;
    focusedVis->reloadShaders();
    updateVisWidgets();
}

void MainWindow::on_actionCloseAllDockableWidgets_triggered()
{
    // Every QDockWidget among this window's children is closed, nested ones included.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        dock->close();
}

// --- views -----------------------------------------------------------------------------------

void MainWindow::on_actionSwitch_PrimVis_and_DualVis_triggered()
{
    // Built first so its lifetime spans every exit below, including the early returns.
    const SelectionInfoScope info(*this);
    if (refuseWhileRunning("Switch PrimVis and DualVis"))
        return;
    if (!primeERdata || !dualERdata) {
        printError("No focused E_R data");
        return;
    }
    // The selections name elements of the data set each view showed until now.
    clearSelections(primeVis);
    clearSelections(dualVis);
    // After the swap each view is pointed at its new data set, and the info panel is refreshed for
    // the new prime data set.
    std::swap(primeERdata, dualERdata);
    primeVis->erData = primeERdata;
    dualVis->erData = dualERdata;
    primeVis->update();
    updateERdataInfo(primeERdata);
    dualVis->update();
}

void MainWindow::syncDualZooming()
{
    if (!hasFocusedVisData())
        return;
    // With the prime view focused, the dual view takes the zoom and a message is printed. With the
    // dual view focused, the prime view takes it silently. Any other visType changes nothing.
    const double z = focusedVis->zoom;
    if (focusedVis->visType == PRIME_VIS) {
        dualVis->zoom = z;
        printMessage("dual vis zoom is changed to %f", z);
        dualVis->update();
    } else if (focusedVis->visType == DUAL_VIS) {
        primeVis->zoom = z;
        primeVis->update();
    }
}

// Only the prime view's mode changes; the dual view is left alone.
void MainWindow::initialize_2D_vis()
{
    primeVis->visMode = VIS_2D;
    primeVis->update();
}

void MainWindow::initialize_opt_vis()
{
    primeVis->visMode = VIS_OPT;
    primeVis->update();
}

void MainWindow::initializeComposedDualVis(bool on)
{
    // The flag is stored before the visibility check, so it stays set even when the error path
    // returns.
    primeVis->composedDualVis = on;
    if (!primeVis->isVisible()) {
        printError("Dual Vis Window is not available");
        return;
    }
    // Unless the regular style is on, entities of both data sets are painted red. Both gradients
    // are cleared before their two points are added, so repeated calls do not pile up points.
    if (primeVis->composedDualVis) {
        const ColorRGBA red{1.0, 0.0, 0.0, 1.0};
        if (ERData* data = primeVis->erData) {
            data->computeRelationshipCardRange();
            if (!primeVis->composedDualRegularStyle)
                for (Entity* e : data->entities())
                    e->setColor(red);
        }
        primeVis->primeColorGradient.clear();
        primeVis->primeColorGradient.addColorPoint(0.0f, 0.0f, 0.0f, 0.0f);
        primeVis->primeColorGradient.addColorPoint(0.9f, 0.9f, 0.9f, 1.0f);
        primeVis->dualColorGradient.clear();
        primeVis->dualColorGradient.addColorPoint(0.0f, 66.0f / 255.0f, 207.0f / 255.0f, 0.0f);
        primeVis->dualColorGradient.addColorPoint(91.0f / 255.0f, 230.0f / 255.0f, 1.0f, 1.0f);
        if (!primeVis->composedDualRegularStyle && dualVis->erData)
            for (Entity* e : dualVis->erData->entities())
                e->setColor(red);
        printStatus("Composed Dual Vis was initialized");
    }
    primeVis->update();
}

// The three debug spin boxes only store their values; nothing is redrawn.
void MainWindow::on_spinBox_DebugVertex_valueChanged(int v) { debugVertex = v; }
void MainWindow::on_spinBox_DebugPolygon_valueChanged(int v) { debugPolygon = v; }
void MainWindow::on_spinBox_valueChanged(int v) { debugValue = v; }
