// Construction of the window, focus, status bar, refresh and keys.

#include "ui/MainWindow.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/BusyBar.h"
#include "ui/DockSelectElement.h"
#include "ui/DockTextEdit.h"
#include "ui/PanelWidth.h"
#include "ui/ModifyElementDialog.h"
#include "ui/PanelCommands.h"
#include "ui/UiResources.h"
#include "ui_DockSelectElement.h"
#include "ui_dockcontrol.h"
#include "ui_mainwindow.h"
#include "vis/OGLWidget.h"

#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

// Set by the constructor and cleared by the destructor only while it still names that window, so
// one window's teardown never nulls another window's pointer.
MainWindow* g_mainWindow = nullptr;

namespace {

// Empties a view's selections, clearing the elements' flags with them.
void clearViewSelections(OGLWidget* view)
{
    view->clearSelectedEntities();
    view->clearSelectedRelationships();
}

// The lasso, right-click sub-selection and rulers of a view.
void clearViewMarks(OGLWidget* view)
{
    // Runs whenever a view's selection mode changes or its selection actions are refreshed, so no
    // half-drawn lasso, right-click sub-selection or ruler outlives a mode switch.
    view->dragState = 0;
    view->lassoPoints.clear();
    view->clearSubSelectedEntities();
    view->rulers.clear();
}

QString sizeNumber(double v)
{
    // Field width 4, 'g' format, 6 significant digits, padded on the left: 800 gives " 800" and
    // 1234.5678 gives "1234.57", so short sizes keep the status bar text from shifting.
    return QString("%1").arg(v, 4, 'g', 6);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // Every setting is at its default already (member initialisers); the core reads this record.
    installMainSettings(this);
    // Saved before the console dock can take the messages, so that the destructor can hand them
    // back to the earlier sink.
    previousLogSink = &logSink();
    g_mainWindow = this;

    initUiResources();
    ui->setupUi(this);

    primeVis = ui->visWdgt;
    dualVis = ui->dualWdgt;
    g_consoleDock = ui->dockWidgetContents_Console;

    // The prime view's dock is the central widget. The dual view and the control panel share the
    // space to its right, split side by side.
    setCentralWidget(ui->dockWidget_PrimeVis);
    splitDockWidget(ui->dockWidget_DualVis, ui->dockWidget_Control, Qt::Horizontal);
    ui->dockWidget_Control->show();
    ui->dockWidget_Control->raise();
    setWindowState(Qt::WindowMaximized);

    // Both host records are installed before any data set exists, and the destructor removes them
    // before it frees the sets.
    installHost(this);
    installViewHost(this);

    set_ERdata(new ERData(), primeVis, true);
    set_ERdata(new ERData(), dualVis, true);

    primeVis->visType = PRIME_VIS;
    dualVis->visType = DUAL_VIS;
    // Both views write into the same information panel.
    primeVis->infoPanel = ui->dockWidgetContents_Information;
    dualVis->infoPanel = ui->dockWidgetContents_Information;
    focusedVis = primeVis;

    // A QActionGroup is exclusive by default, so checking one interaction mode unchecks the
    // others.
    interactionModeGroup = new QActionGroup(this);
    for (QAction* a : {ui->actionSelectEntities, ui->actionSelectEntity, ui->actionMergeToVRe,
                       ui->actionSelectRelationship, ui->actionSelectScaffolds, ui->actionMoveSelect,
                       ui->actionaddEntity, ui->actionRuler, ui->actionmeasure_angle})
        interactionModeGroup->addAction(a);
    const std::vector<std::vector<QAction*>> groups = {
        {ui->actionDraw_Cylinders, ui->actionDraw_EdgeCylinderShader, ui->actionDraw_Edges_As_Lines},
        {ui->actionDraw_Nodes_as_Shpere, ui->actionDraw_NodeSphereShader, ui->actionDraw_Nodes_As_Disks},
        {ui->actionView_ER_Data, ui->actionView_Graph_Data},
        {ui->actionUseVertexLocalPrincipleDirectionOnce, ui->actionUseVertexLocalPrincipleDirectionThrice,
         ui->actionUseVertexRandomDirection}};
    // Each group has the window as its Qt parent and is never stored. It lives as long as the
    // window and only enforces one check per rendering choice.
    for (const auto& members : groups) {
        auto* group = new QActionGroup(this);
        for (QAction* a : members)
            group->addAction(a);
    }

    // Each label is appended as a permanent status bar widget, so the bar shows them in the order
    // they are made here: counts, mouse position, the three view sizes, then the focused view.
    auto makeLabel = [this](int minWidth, Qt::Alignment alignment) {
        auto* label = new QLabel(this);
        label->setMinimumWidth(minWidth);
        label->setAlignment(alignment);
        ui->statusBar->addPermanentWidget(label);
        return label;
    };
    erInfoLabel = makeLabel(200, Qt::AlignLeft);
    updateERdataInfo(primeERdata);
    mouseLocationLabel = makeLabel(200, Qt::AlignLeft);
    // Writes "OpenGL Coord(0.0000,0.0000)" until a view reports a mouse position.
    updateMouseLocationLabel(0.0, 0.0);
    primeVisSizeLabel = makeLabel(120, Qt::AlignHCenter | Qt::AlignVCenter);
    dualVisSizeLabel = makeLabel(120, Qt::AlignHCenter | Qt::AlignVCenter);
    bipartiteVisSizeLabel = makeLabel(120, Qt::AlignHCenter | Qt::AlignVCenter);
    // "PRIME" matches focusedVis, which was set to the prime view above.
    focusedVisLabel = makeLabel(80, Qt::AlignCenter);
    focusedVisLabel->setStyleSheet("QLabel { color : red; }");
    focusedVisLabel->setText("PRIME");

    connect(primeVis, &OGLWidget::mouseLocChanged, this, &MainWindow::updateMouseLocationLabel);
    connect(dualVis, &OGLWidget::mouseLocChanged, this, &MainWindow::updateMouseLocationLabel);
    connect(primeVis, &OGLWidget::visSizeChanged, this, &MainWindow::updateprimeVisSizeLabel);
    connect(dualVis, &OGLWidget::visSizeChanged, this, &MainWindow::updatedualVisSizeLabel);
    // Not named after its action, so the form's connection by name does not reach it.
    connect(ui->actionCreate_Dual_VisWidget, &QAction::triggered, this, &MainWindow::createDualERdata);

    // Single shot and precise: refreshVisWidgets starts it for the exact delay until the gate's
    // next frame. On timeout it draws only if a frame is still waiting, because a frame drawn in
    // the meantime makes the retry needless.
    runFrameTimer = new QTimer(this);
    runFrameTimer->setSingleShot(true);
    runFrameTimer->setTimerType(Qt::PreciseTimer);
    connect(runFrameTimer, &QTimer::timeout, this, [this] {
        if (runFrames.waiting())
            refreshVisWidgets();
    });

    progressBar = new BusyBar();
    progressBar->setMaximumHeight(16);
    progressBar->setMaximumWidth(200);
    progressBar->setTextVisible(false);
    // The bar stays hidden until showProgress or showProgressRange shows it. Its 0..100 range
    // holds until showProgressRange sets another.
    ui->statusBar->addPermanentWidget(progressBar);
    progressBar->hide();
    progressBar->setValue(0);
    progressBar->setRange(0, 100);
    progressBar->setMaximumWidth(100);

    // Each action reopens its dock with show(). A dock the user closed can therefore come back
    // from the Windows menu; the title is read once, here.
    for (QDockWidget* dock : {ui->dockWidget_Information, ui->dockWidget_Console, ui->dockWidget_DualVis,
                              ui->dockWidget_Control, ui->dockWidget_PrimeVis}) {
        auto* action = new QAction("Show " + dock->windowTitle() + " window", ui->menuWindows);
        ui->menuWindows->addAction(action);
        connect(action, &QAction::triggered, dock, &QWidget::show);
    }

    // The panel sits in a resizable scroll area, so a dock narrower than the panel scrolls instead
    // of squeezing it.
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    dockControl = new DockControl(primeVis, dualVis, this);
    scroll->setWidget(dockControl);
    ui->dockWidget_Control->setWidget(scroll);
    fitDockToPanel(ui->dockWidget_Control, scroll, dockControl);
    initViewCommands();

    // Made after the two set_ERdata calls. From now on, every replacement of the prime set makes
    // this dialog forget its elements.
    modifyElementDialog = new ModifyElementDialog(this);

    connect(primeVis, &OGLWidget::changeFocusedVis, this, &MainWindow::focusedVisChanged);
    connect(dualVis, &OGLWidget::changeFocusedVis, this, &MainWindow::focusedVisChanged);
    connect(primeVis, &OGLWidget::selectedElementsChanged, this, &MainWindow::syncSelectedElements);
    connect(dualVis, &OGLWidget::selectedElementsChanged, this, &MainWindow::syncSelectedElements);
    // The information dock's own form holds the buttons wired below.
    Ui::DockSelectElement* info = ui->dockWidgetContents_Information->ui;
    connect(info->pushButton_SelectEntities, &QPushButton::clicked, this, &MainWindow::select_entities_fromInput);
    connect(info->pushButton_SelectRelationships, &QPushButton::clicked, this,
            &MainWindow::select_relationships_fromInput);
    connect(info->pushButton_HighlightSelectedElements, &QPushButton::clicked, this,
            &MainWindow::Highlight_selectedElements);
    // Commands leave a closed panel as it was; opened, it shows the selection as it is now.
    connect(ui->dockWidget_Information, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            showSelectionInfo();
    });

    // trigger() runs the same slot a click would, so the window starts in entity selection mode
    // with the views set up for it.
    ui->actionSelectEntity->trigger();
    // Runs after the action groups exist, so the checks respect their exclusivity.
    initActionStates();
    syncControlsWithVis(primeVis);

    // These docks are hidden only after all the wiring. dualVisVisible() is therefore false at
    // start, and focusing the dual view is refused until its dock is shown.
    ui->dockWidget_DualVis->hide();
    ui->dockWidget_Console->hide();
    ui->dockWidget_Information->hide();
}

MainWindow::~MainWindow()
{
    // Nothing may log into the console or draw freed data once the teardown starts.
    if (g_consoleDock && &logSink() == static_cast<LogSink*>(g_consoleDock))
        installLogSink(previousLogSink);
    g_consoleDock = nullptr;
    // Both views lose their data pointers before the sets are deleted below.
    primeVis->erData = nullptr;
    dualVis->erData = nullptr;
    installViewHost(nullptr);
    installHost(nullptr);

    // Deleting a null pointer does nothing, so a bipartite set that was never made is harmless
    // here.
    delete primeERdata;
    delete dualERdata;
    delete bipartiteERdata;
    primeERdata = dualERdata = bipartiteERdata = nullptr;
    delete interactionModeGroup;
    interactionModeGroup = nullptr;
    delete ui;
    ui = nullptr;
    // Removed last: the steps above may still read the settings record.
    installMainSettings(nullptr);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

// A view that is neither the prime nor the dual view installs nothing. Installing the set a view
// already holds never frees it, because each delete is skipped when the old pointer equals data.
void MainWindow::set_ERdata(ERData* data, OGLWidget* view, bool deleteOld)
{
    if (!view)
        view = primeVis;
    // The file name belongs to the set it was read into; a new set there has no name.
    ERData* old = view == primeVis ? primeERdata : view == dualVis ? dualERdata : nullptr;
    // The file name is dropped only when its set is really being replaced in this view.
    // Reinstalling the same set keeps it.
    if (old && old != data && old == currentFileData)
        currentFileData = nullptr;
    if (view == primeVis) {
        // The element dialog edits prime elements in place; none of them may outlive this.
        if (modifyElementDialog && primeERdata != data)
            modifyElementDialog->forgetElements();
        if (deleteOld && primeERdata != data)
            delete primeERdata;
        primeERdata = data;
        primeVis->erData = data;
        updateERdataInfo(primeERdata);
    } else if (view == dualVis) {
        if (deleteOld && dualERdata != data)
            delete dualERdata;
        dualERdata = data;
        // Only the prime set's counts appear in the status bar, so the dual branch leaves the
        // label alone.
        dualVis->erData = data;
    }
}

void MainWindow::setPrimeERdata(ERData* data)
{
    // Only the view's pointer changes. primeERdata keeps owning its set and is neither freed nor
    // replaced, and repaint() draws at once rather than on the next pass.
    primeVis->erData = data;
    primeVis->repaint();
}

bool MainWindow::hasFocusedVisData(bool rejectBipartite)
{
    // The checks run in order and stop at the first failure, printing one error. While
    // bipartiteVis is null, a non-null focusedVis never equals it, so the third check passes.
    if (!focusedVis) {
        printError("No focused Vis");
        return false;
    }
    if (!focusedVis->erData) {
        printError("No focused E_R data");
        return false;
    }
    if (rejectBipartite && focusedVis == bipartiteVis) {
        printError("Bipartite Vis Selected");
        return false;
    }
    return true;
}

ERData* MainWindow::viewData(OGLWidget* view)
{
    return view ? view->erData : nullptr;
}

// --- focus -----------------------------------------------------------------------------------

void MainWindow::focusedVisChanged(VISTYPE type)
{
    // Only the panel's radio button is checked here; focusedVis is not touched directly. Nothing
    // happens when the switch is off or the view is already focused.
    if (!g_autoFocusedVisSwitch)
        return;
    if (type == PRIME_VIS && focusedVis != primeVis)
        dockControl->ui->radioButton_PrimeVisWidget->setChecked(true);
    else if (type == DUAL_VIS && focusedVis != dualVis)
        dockControl->ui->radioButton_DualVisWidget->setChecked(true);
}

void MainWindow::set_PrimeVisWidget_focused(bool on)
{
    // A false call does nothing: only the view being focused acts.
    if (on)
        makeFocused(primeVis, dualVis, "PRIME", true);
}

void MainWindow::set_DualVisWidget_focused(bool on)
{
    if (!on)
        return;
    if (!dualVisVisible()) {
        printError("please show the dual view first!");
        // The prime button is checked again, so the panel does not show a focus the window
        // refused.
        dockControl->ui->radioButton_PrimeVisWidget->setChecked(true);
        return;
    }
    makeFocused(dualVis, primeVis, "DUAL", false);
}

void MainWindow::makeFocused(OGLWidget* view, OGLWidget* other, const char* label, bool clearOwnSelection)
{
    // Held for the whole switch, so the information panel is written once, when this returns.
    const SelectionInfoScope info(*this);
    focusedVis = view;
    ui->toolBar->setEnabled(true);
    ui->actionSelectEntity->setChecked(true);
    setVisSelectEntity(view, true);
    // Focusing the prime view clears its own selection too, while the dual view keeps its
    // selection when it gains focus. The other view's selection is cleared in both cases.
    if (clearOwnSelection)
        clearViewSelections(view);
    setVisSelectEntity(other, false);
    clearViewSelections(other);
    focusedVisLabel->setText(label);
    syncControlsWithVis(view);
    // The filter ranges follow the focused data.
    calcDegreeAndCardinality();
}

void MainWindow::setVisSelectEntity(OGLWidget* view, bool on)
{
    if (!view)
        return;
    // Turning a view off sets its selection mode to none but leaves its mouse action as it was.
    if (on) {
        view->mouseAction = ACTION_SELECT;
        view->selectionMode = SELECT_ENTITY;
    } else {
        view->selectionMode = SELECT_NONE;
    }
    view->setCursor(Qt::CrossCursor);
    clearViewMarks(view);
    // Both views are updated whichever one changed, because a selection change in one can show in
    // the other.
    primeVis->update();
    dualVis->update();
}

void MainWindow::selectionActionsFresh(OGLWidget* view)
{
    if (!view)
        return;
    // Same clearing as setVisSelectEntity, without changing the view's mode.
    clearViewMarks(view);
    primeVis->update();
    dualVis->update();
}

bool MainWindow::dualVisVisible() const
{
    // Answers the dock's visibility, not the view widget's.
    return ui->dockWidget_DualVis->isVisible();
}

void MainWindow::syncControlsWithVis(OGLWidget* view)
{
    if (!view)
        return;
    Ui::DockControl* c = dockControl->ui;
    // One-way: the view's flags are copied into the menu and panel checks, and nothing is read
    // back.
    ui->actionDraw_As_Graph->setChecked(view->drawRelationshipOutlines);
    ui->actionHide_Monogons->setChecked(view->hideMonogons);
    c->checkBox_ShowEntities->setChecked(view->showEntities);
    c->checkBox_ShowRelationships->setChecked(view->showRelationships);
    c->checkBox_ShowEntityLabels->setChecked(view->showEntityLabels);
    c->checkBox_showRelationshipLabels->setChecked(view->showRelationshipLabels);
    c->checkBox_ShowEntityIndices->setChecked(view->showEntityIndices);
    c->checkBox_ShowRelationshipIndices->setChecked(view->showRelationshipIndices);
    c->checkBox_EntityIndexFilter->setChecked(view->entityIndexFilter);
    c->checkBox_RelationshipIndexFilter->setChecked(view->relationshipIndexFilter);
    c->checkBox_EntityDegreeFilter->setChecked(view->entityDegreeFilter);
    c->checkBox_RelationshipDegreeFilter->setChecked(view->relationshipDegreeFilter);
    c->checkBox_EntityCardinalityFilter->setChecked(view->entityCardinalityFilter);
    c->checkBox_polygonCardinalityFilter->setChecked(view->relationshipCardinalityFilter);
}

void MainWindow::syncSelectedElements(VISTYPE type)
{
    if (!g_autoSelectElementsInOtherVis)
        return;
    if (type != PRIME_VIS && type != DUAL_VIS)
        return;
    // The view that reported is mirrored into the other one through dual elements. A selected
    // entity selects its dual relationship there, and a selected relationship selects its dual
    // entity.
    OGLWidget* source = type == PRIME_VIS ? primeVis : dualVis;
    OGLWidget* target = type == PRIME_VIS ? dualVis : primeVis;
    if (!target) {
        printError("Invalid vis");
        return;
    }
    const bool targetShown = target->isVisible();
    // The target's selection is cleared even when it is hidden, so a hidden view never keeps a
    // selection out of step with the source.
    clearViewSelections(target);
    if (targetShown) {
        for (Entity* e : source->selectedEntityList) {
            if (Relationship* r = e->getDualElement())
                target->toggleRelationshipSelection(r);
            else
                printError("Entity %d has no dual element.", e->index);
        }
        for (Relationship* r : source->selectedRelationshipList) {
            if (Entity* e = r->getDualElement())
                target->toggleEntitySelection(e);
            else
                printError("Relation %d has no dual element.", r->index);
        }
    }
    primeVis->update();
    dualVis->update();
}

// --- status bar ------------------------------------------------------------------------------

void MainWindow::updateERdataInfo(ERData* data)
{
    if (!data || !erInfoLabel)
        return;
    // For 12 entities and 5 relationships: "#EN: 12, #RE: 5".
    erInfoLabel->setText(QString("#EN: %1, #RE: %2").arg(data->entityCount()).arg(data->relationshipCount()));
}

void MainWindow::ERDataChanged(bool)
{
    // The counts in the panel's blocks follow too.
    const SelectionInfoScope info(*this);
    // The flag is ignored, and only the prime set's counts are shown.
    updateERdataInfo(primeERdata);
}

void MainWindow::updateMouseLocationLabel(double x, double y)
{
    // Four decimals: (1.5, -2) gives "OpenGL Coord(1.5000,-2.0000)".
    mouseLocationLabel->setText(QString("OpenGL Coord(%1,%2)").arg(x, 0, 'f', 4).arg(y, 0, 'f', 4));
}

void MainWindow::updateprimeVisSizeLabel(double w, double h)
{
    primeVisSizeLabel->setText(QString("PrimeVis: %1 X %2").arg(sizeNumber(w), sizeNumber(h)));
}

void MainWindow::updatedualVisSizeLabel(double w, double h)
{
    dualVisSizeLabel->setText(QString("DualVis: %1 X %2").arg(sizeNumber(w), sizeNumber(h)));
}

void MainWindow::updateBipartiteVisSizeLabel(double w, double h)
{
    bipartiteVisSizeLabel->setText(QString("Bipartite: %1 X %2").arg(sizeNumber(w), sizeNumber(h)));
}

void MainWindow::updatefocusVisLabel(VISTYPE type)
{
    // Any other value leaves the label as it was.
    switch (type) {
    case PRIME_VIS:
        focusedVisLabel->setText("PRIME");
        break;
    case DUAL_VIS:
        focusedVisLabel->setText("DUAL");
        break;
    case BIPARTITE_VIS:
        focusedVisLabel->setText("BIPART");
        break;
    }
}

void MainWindow::updateAutoReorderLabel()
{
    if (!autoReorderLabel)
        return;
    // When both flags are set, the centroid label wins.
    if (reorderPolygonByGeometryCenter || reorderPolygonByRandomVertexInConvexHull) {
        autoReorderLabel->setText(reorderPolygonByGeometryCenter ? "AUTOREORDER_CENTROID" : "AUTOREORDER_RANDOM");
        autoReorderLabel->setStyleSheet("QLabel { color : black; }");
    } else {
        autoReorderLabel->setText("NO_REORDER");
        autoReorderLabel->setStyleSheet("QLabel { color : grey; }");
    }
}

void MainWindow::updateFPSLabel(double fps)
{
    // 'g' with 6 digits: 59.94006 gives "FPS:59.9401".
    if (fpsLabel)
        fpsLabel->setText(QString("FPS:%1").arg(fps, 0, 'g', 6));
}

void MainWindow::showProgress(int value)
{
    // Each call shows the bar again, with the range set by an earlier showProgressRange.
    progressBar->show();
    progressBar->setValue(value);
}

void MainWindow::showProgressRange(bool show, int n)
{
    // Hiding ignores n. Showing sets the range 0..n but leaves the value as it was.
    if (!show) {
        progressBar->hide();
        return;
    }
    progressBar->setRange(0, n);
    progressBar->show();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The base class runs first. The message then shows both views' viewport sizes for 2000 ms.
    QMainWindow::resizeEvent(event);
    if (primeVis && dualVis)
        statusBar()->showMessage(QString::asprintf("Vis Window: %d x %d; Dual Window: %d x %d",
                                                   primeVis->viewportWidth, primeVis->viewportHeight,
                                                   dualVis->viewportWidth, dualVis->viewportHeight),
                                 2000);
}

// --- refresh ---------------------------------------------------------------------------------

void MainWindow::refreshVisWidgets()
{
    // Outside a run, the prime view is drawn at once, and the dual view only while its dock is
    // visible.
    if (!isRunning()) {
        primeVis->repaint();
        if (dualVisVisible())
            dualVis->repaint();
        return;
    }
    const double start = frameClock();
    // When the gate refuses, a retry is timed for the gate's next frame time. For example, next
    // 1040.3 ms at start 1000 gives ceil(40.3) = 41 ms. The delay is clamped to 0..1000 ms, and an
    // active timer is not restarted.
    if (!runFrames.ask(start)) {
        if (!runFrameTimer->isActive())
            runFrameTimer->start(
                static_cast<int>(std::ceil(std::clamp(runFrames.nextFrameTime() - start, 0.0, 1000.0))));
        return;
    }
    // The gate learns when the frame began and when it ended, so its pace follows the real cost.
    runFrames.drawn(start, start + paintViewsNow());
}

double MainWindow::paintViewsNow()
{
    // Both views in one pass of the window, drawn and timed now: repaint() would put the frame
    // off to the next event pass when the window was composed moments before (the busy bar),
    // and the frame would be drawn untimed.
    const double start = frameClock();
    primeVis->update();
    if (dualVisVisible())
        dualVis->update();
    // sendEvent delivers the update request at once, through this window's event() override below.
    // That override times the pass and records it as a view frame.
    QEvent paintNow(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &paintNow);
    return frameClock() - start;
}

bool MainWindow::viewFrameDue()
{
    // Outside a run a frame is always due.
    return !isRunning() || runFrames.due(frameClock());
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest || !primeVis || !dualVis)
        return QMainWindow::event(event);
    // Comparing the views' built-frame totals before and after tells whether this pass built a
    // scene or only recomposed the window.
    const int built = primeVis->builtFrames + dualVis->builtFrames;
    const double start = frameClock();
    const bool done = QMainWindow::event(event);
    // For example, totals of 10 before and 11 after, with the pass taking 35 ms, give viewFrameMs
    // = 35 and viewFrameCount = 11. A pass that built nothing times the window's composing for the
    // busy bar instead.
    if (primeVis->builtFrames + dualVis->builtFrames != built) {
        viewFrameMs = frameClock() - start;
        viewFrameCount = primeVis->builtFrames + dualVis->builtFrames;
    } else if (progressBar) {
        progressBar->composeMs = frameClock() - start;
    }
    return done;
}

double MainWindow::lastViewFrameMs() const
{
    // Equal totals mean the last window pass built the latest frame, so its whole time is
    // answered. Otherwise the views drew outside such a pass, and their own times are summed; the
    // dual view counts only while it is visible.
    if (primeVis->builtFrames + dualVis->builtFrames == viewFrameCount)
        return viewFrameMs;
    return primeVis->builtFrameMs + (dualVisVisible() ? dualVis->builtFrameMs : 0.0);
}

void MainWindow::updateVisWidgets()
{
    // Both are scheduled, even while the dual dock is hidden.
    primeVis->update();
    dualVis->update();
}

void MainWindow::fitVisToData(HostView which)
{
    // Prime and Dual name their views; any other value means the focused view.
    fitVisToData(which == HostView::Prime ? primeVis : which == HostView::Dual ? dualVis : focusedVis);
}

void MainWindow::processEvents()
{
    // A command let in here (Select En, say) is one of its own, not part of the run or layout
    // that lets it in: it writes the panel when it ends, as it would outside a run. The run's
    // own scopes are put back afterwards and write the panel with the positions the run leaves.
    struct SetAside
    {
        int& scopes;
        const int held;
        ~SetAside() { scopes += held; }
    } aside{selectionInfoScopes, std::exchange(selectionInfoScopes, 0)};
    QApplication::processEvents();
}

void MainWindow::setViewFactors(double r, double g, double b, double a)
{
    if (!focusedVis)
        return;
    // Only the focused view's background is written, and nothing is repainted here.
    focusedVis->backgroundColor[0] = r;
    focusedVis->backgroundColor[1] = g;
    focusedVis->backgroundColor[2] = b;
    focusedVis->backgroundColor[3] = a;
}

void MainWindow::resetViewFactors()
{
    // Opaque white.
    setViewFactors(1.0, 1.0, 1.0, 1.0);
}

// --- keys ------------------------------------------------------------------------------------

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape takes the keyboard focus from whichever widget holds it, so keys reach the window
        // again.
        if (QWidget* w = QApplication::focusWidget())
            w->clearFocus();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // During a run the key only prints the refusal.
        if (refuseWhileRunning("Delete"))
            break;
        deleteSelectionByKey();
        break;
    default:
        break;
    }
    // Every key is accepted, handled or not, so none goes further.
    event->accept();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

// --- start-up check states -------------------------------------------------------------------

void MainWindow::initActionStates()
{
    // setChecked emits toggled but not triggered, so the by-name triggered slots do not run. The
    // checks only mirror the settings as they stand.
    const std::pair<QAction*, bool> states[] = {
        {ui->actionDraw_Polygon_Directed_Graph, drawPolygonDirectedGraph},
        {ui->actionAutomatic_Save_Animation, automaticSaveAnimation},
        {ui->actionShow_Polygon_Graph, showPolygonGraph},
        {ui->actionShow_Polygon_Linear_Graph, showPolygonLinearGraph},
        {ui->actionDraw_Polygon_Center, drawPolygonCenter},
        {ui->actionShow_Unoptimizable_Elements, g_showUnoptimizableElements},
        {ui->actionShow_Ruler_Ends_Locations, showRulerEndsLocations},
        {ui->actionAjust_Node_Size_While_Loading, adjustNodeSizeWhileLoading},
        {ui->actionDraw_Monogons_from_Opposite_Polygons, g_drawMonogonsFromOppositePolygons},
        {ui->actionDraw_Cylinders, drawCylinders},
        {ui->actionDraw_Nodes_as_Shpere, drawNodesAsSphere},
        {ui->actionDraw_EdgeCylinderShader, drawEdgeCylinderShader},
        {ui->actionDraw_NodeSphereShader, drawNodeSphereShader},
        {ui->actionDraw_Edge_Cylinders_Without_Crossing, drawEdgeCylindersWithoutCrossing},
        {ui->actionDraw_Polygon_With_Plane_Shading, drawPolygonWithPlaneShading},
        {ui->actionSeperate_Overlapping_with_End_Points_Intersection, separateOverlappingWithEndPointsIntersection},
        {ui->actionGradient_Transparent_3D_polygons, gradientTransparent3DPolygons},
        {ui->actionSwap_layers_to_minimize_length_of_sticks, swapLayersToMinimizeLengthOfSticks},
        {ui->actionAnimate_Optimization, g_animateOptimization},
        {ui->actionShow_Each_Vertex_Principle_Directions, showEachVertexPrincipleDirections},
        {ui->actionShow_Polygons_Bounding_Box, showPolygonsBoundingBox},
        {ui->actionDraw_Layout_Bounding_Box, g_drawLayoutBoundingBox},
        {ui->actionLoad_Data_With_Center_It, loadDataWithCenterIt},
        {ui->actionAuto_Adjust_Viewpoint, autoAdjustViewpoint},
        {ui->actionPlot_Optimization_Energy, g_debugRecordEnergyHistory},
        {ui->actionSave_Historic_Layouts, g_debugRecordLayouts},
        {ui->actionShow_Optimization_Info, g_debugVerbose},
        {ui->actionStop_HLBFGS_Until_Cannot_Optimized_Further, stopHLBFGSUntilCannotOptimizedFurther},
        {ui->actionShow_Energy_Every_Movement, g_debugShowEnergyTerms},
        {ui->actionAuto_Show_HLBFGS_Info_on_Screen, autoShowHLBFGSInfoOnScreen},
        {ui->actionAuto_Focused_Vis_Switch, g_autoFocusedVisSwitch},
        {ui->actionAuto_Select_Elements_in_Other_Vis, g_autoSelectElementsInOtherVis},
        {ui->actionAuto_Create_Dual_ERdata, g_autoCreateDualERdata},
        {ui->actionAuto_Create_Bipartite_Graph, g_autoCreateBipartiteGraph},
        {ui->actionAnimate_Plot_Optimization_Energy, animatePlotOptimizationEnergy},
        {ui->actionOnly_Do_Individual_Optimization, g_onlyDoIndividualOptimization},
        {ui->actionOptimzie_With_Fixed_Verts, g_optimizeWithFixedVerts},
        {ui->actionDraw_Selected_Polygon_with_Red_Boundary, drawSelectedPolygonWithRedBoundary},
    };
    for (const auto& [action, on] : states)
        action->setChecked(on);
}
