#pragma once
// The program's one window: it owns the data sets the two views show, builds its form, the
// control panel and the status bar, decides which view the commands act on, and serves the
// core, the views and the panel as their host. The commands live in one source file per
// family (MainWindow*.cpp), each adding its slots to this class.

#include "elements/ColorGradient.h"
#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Settings.h"
#include "elements/ValueTypes.h"
#include "optimization/EnergyEvaluation.h"
#include "ui/BusyBar.h"
#include "ui/DockControl.h"
#include "ui/FrameGate.h"
#include "vis/ViewHost.h"
#include "vis/ViewTypes.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DockTextEdit;
class ModifyElementDialog;
class FontSettingDialog;
class Entity;
class ERData;
class OGLWidget;
class QActionGroup;
class QCloseEvent;
class QDoubleSpinBox;
enum class Mirror;
class QLabel;
class QTimer;
class Relationship;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow,
                   public MainWindowSettings,
                   public Host,
                   public ViewHost,
                   public ControlPanelHost
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Installs a data set in a view (null: the prime view); deleteOld frees the one it replaces.
    void set_ERdata(ERData* data, OGLWidget* view, bool deleteOld);
    // Shows a data set in the prime view only and repaints it at once.
    void setPrimeERdata(ERData* data);
    // The shared precondition of the commands; prints what is missing.
    bool hasFocusedVisData(bool rejectBipartite = true);
    template <typename T>
    static int indexOfElement(const T* element, const std::vector<T*>& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == element)
                return int(i);
        return -1;
    }

    void setVisSelectEntity(OGLWidget* view, bool on);
    void selectionActionsFresh(OGLWidget* view);
    void syncControlsWithVis(OGLWidget* view);
    void initActionStates();
    void setViewFactors(double r, double g, double b, double a);
    void resetViewFactors();

    // Host of the core. During a run the views' repaints it asks for are paced by runFrames;
    // outside one they are drawn at once.
    void refreshVisWidgets() override;
    bool viewFrameDue() override;
    void fitVisToData(HostView view) override;
    void processEvents() override;
    // Host of the views.
    bool dualVisVisible() const override;
    bool runActive() const override { return isRunning(); }
    const std::vector<Point2>& gradientDirections() const override { return gradientDirectionList; }
    std::vector<Point3> debugPoints() const override { return debugPointList; }
    const std::vector<Entity*>& cliqueEdgeSkipList() const override { return cliqueEdgeSkipEntities; }
    double clockMs() const override { return frameClock(); }
    // Host of the control panel.
    ERData* primeData() override { return primeERdata; }
    ERData* viewData(OGLWidget* view) override;

    ERData* primeERdata = nullptr;
    ERData* dualERdata = nullptr;
    ERData* bipartiteERdata = nullptr;
    DockControl* dockControl = nullptr;
    OGLWidget* primeVis = nullptr;
    OGLWidget* dualVis = nullptr;
    OGLWidget* bipartiteVis = nullptr;
    OGLWidget* focusedVis = nullptr;
    std::string screenshotFolder;
    int screenshotCount = 0;
    BusyBar* progressBar = nullptr;
    QLabel* autoReorderLabel = nullptr;
    QLabel* mouseLocationLabel = nullptr;
    QLabel* fpsLabel = nullptr;
    QLabel* erInfoLabel = nullptr;
    QLabel* primeVisSizeLabel = nullptr;
    QLabel* dualVisSizeLabel = nullptr;
    QLabel* bipartiteVisSizeLabel = nullptr;
    QLabel* focusedVisLabel = nullptr;
    int debugVertex = 0;
    int debugPolygon = 0;
    std::vector<Point3> debugPointList;
    int debugValue = 1;
    std::vector<std::int64_t> evaluationTimings;
    QActionGroup* interactionModeGroup = nullptr;
    std::vector<Entity*> cliqueEdgeSkipEntities;
    std::vector<Relationship*> mergeLoopRelationships;
    std::vector<std::vector<Relationship*>> relationshipClusters;
    std::vector<Point2> gradientDirectionList;
    double minGradientDirNorm = 0.0;
    double maxGradientDirNorm = 0.0;
    Ui::MainWindow* ui = nullptr;

    // --- Run guard (MainWindowOptimization.cpp) ----------------------------------------------
    // An optimisation or a force-directed layout runs on this thread and lets pending events
    // through, so any command can arrive in the middle of it. Every command that changes or
    // replaces a data set, and every command that starts a run, begins with
    //     if (refuseWhileRunning("Delete")) return;
    // which, during a run, prints "<command> is refused while an optimization is running"
    // and answers true. The menus and the tool bar stay enabled: what cannot disturb a run
    // (showing docks, the Settings switches, the dialogs, saving, view-only commands) works
    // during it, and the stop commands are never refused.
    bool refuseWhileRunning(const char* command);
    bool isRunning() const { return runDepth > 0; }
    // Held for the length of a run: the busy bar shows and the panel's optimisation groups
    // are disabled; the last frame to end enables them again, draws the run's last state when
    // a repaint of it still waits, and carries out a close asked for during the run. Frames
    // nest.
    class RunFrame
    {
    public:
        explicit RunFrame(MainWindow& window);
        ~RunFrame();
        RunFrame(const RunFrame&) = delete;
        RunFrame& operator=(const RunFrame&) = delete;

    private:
        MainWindow& window;
    };

public slots:
    void focusedVisChanged(VISTYPE type);
    void set_PrimeVisWidget_focused(bool on);
    void set_DualVisWidget_focused(bool on);
    void syncSelectedElements(VISTYPE type);
    void updateERdataInfo(ERData* data);
    void ERDataChanged(bool changed = true) override;
    void updateMouseLocationLabel(double x, double y);
    void updateprimeVisSizeLabel(double w, double h);
    void updatedualVisSizeLabel(double w, double h);
    void updateBipartiteVisSizeLabel(double w, double h);
    void updatefocusVisLabel(VISTYPE type);
    void updateAutoReorderLabel();
    void updateFPSLabel(double fps);
    void showProgress(int value);
    void showProgressRange(bool show, int n);
    void updateVisWidgets();

public:
    // --- Run guard state (MainWindowOptimization.cpp) ---
    int runDepth = 0;
    bool closeAfterRun = false;
    // The pace of the views' frames during a run. The rest of the window (busy bar, console,
    // panels, menus, dialogs) repaints as usual, so it answers all through a run; only the busy
    // bar keeps a pace of its own (BusyBar).
    FrameGate runFrames;
    // Asks again for a frame that waits, at its turn: the run may not ask before it ends (a
    // swap pass asks for none).
    QTimer* runFrameTimer = nullptr;
    // What the window's last pass that built a view's scene took (ms), composing included: the
    // cost of a frame of the data shown, which a run starts from; and the views' built frames
    // up to that pass.
    double viewFrameMs = 0.0;
    int viewFrameCount = 0;
    // The cost of a frame of the data shown as of the views' last built frame: the window's
    // pass that drew it, or, when a view built a frame outside such a pass (a view resized or
    // uncovered draws at once), the views' own drawing time.
    double lastViewFrameMs() const;
    // The clock (ms) that times the views' frames; tests stand in their own, so that a frame
    // costs what they say.
    std::function<double()> frameClock = frameClockMs;
    // The highlight pulse's frames (MainWindowSelection.cpp). A pulse that comes while one
    // runs waits for it (pulsesWaiting holds when each was asked for).
    PulseGate pulseFrames;
    bool pulseRunning = false;
    std::deque<double> pulsesWaiting;

protected:
    // During a run a close first stops it; the window closes when the run has returned.
    void closeEvent(QCloseEvent* event) override;
    // Times the window's passes: those that build a view's scene (viewFrameMs), and the others,
    // which compose the window again (the busy bar's step follows their cost).
    bool event(QEvent* event) override;
    // --- Optimisation commands (MainWindowOptimization.cpp) ---
    // Here and below, commands named like widgets are plain functions, not slots: the window's
    // own form would look for widgets of their names and warn. The control panel connects
    // those it has by type (ui/PanelCommands.h); the others have no widget at all.
public:
    void on_pushButton_StopOptimization_clicked();
    void on_pushButton_HLBFGS_ArithOpt_clicked();
    void on_pushButton_HLBFGS_ArithOpt_WithDual_clicked();
    void on_pushButton_HLBFGS_Monogon_clicked();
    void on_pushButton_HLBFGS_Monogon_Dual_clicked();
    void on_pushButton_FixVerts_clicked();
    void on_pushButton_ClearFixedVert_clicked();
    void on_spinBox_OptimizeIterationMax_valueChanged(int value);

public slots:
    void on_actionstopOptimization_triggered();
    void on_action_optimize_layout_triggered();
    void optimizeOrdering();
    void optimizeDualOrdering();
    void on_actionAnimate_Optimization_triggered(bool on);
    void on_actionAuto_Adjust_Viewpoint_triggered(bool on);
    void on_actionOnly_Do_Individual_Optimization_triggered(bool on);
    void on_actionOptimzie_With_Fixed_Verts_triggered(bool on);
    void calculateEnergyGradient();
    void calc_dualEnergy();
    void on_actionClear_Gradient_Directions_triggered();

public:
    // Both stop commands: the running optimiser or layout sees the flag at its next step.
    void requestStop();
    // The one road to every optimiser: method is "HLBFGS", "DualHLBFGS", "MonogonHLBFGS",
    // "MonogonHLBFGSDual", "Reordering" or "DualReordering" (anything else runs nothing).
    // Energy, iterations and runs are written for "HLBFGS" only. Callers check the run guard.
    // False when a command's later runs must not follow this one: a joint run ("DualHLBFGS",
    // "DualReordering") refused a dual out of step with its data, or memory ran out ("not enough
    // memory to finish the optimization"). Only a run that ran reports an energy record: not one
    // that did nothing (refused, or monogon loops with nothing to turn), nor one memory ended. A
    // monogon run, whose evaluations are of the loops alone, reports the record of the layout
    // its loops turned in: of the set, or of the pair for "MonogonHLBFGSDual" (none when the
    // pair has none), evaluated afresh unless the optimise command's entity run just left it.
    bool OptimizeLayout(ERData* data, double& elapsedSeconds, double& finalEnergy, int& iterations, int& runs,
                        std::string method, ERData* dual);
    void fix_verts(ERData* data, std::vector<int> vertices);
    // The focused data's fixed entities: the two selected (if confirmed) or those it finds.
    void fixFocusedVerts();
    void showFixedVertInfo(ERData* data);
    void printEnergySettings();
    void computeGradientDirections(ERData* data, int n, const double* v) override;
    // Fits a view (null: the focused one) to its data set's layout box.
    void fitVisToData(OGLWidget* view);
    void showOptimizationTiming(double seconds, OGLWidget* target);

private:
    // OptimizeLayout with the outputs dropped, as every command here does.
    bool runOptimization(ERData* data, const char* method, ERData* dual = nullptr);
    bool startFocusedRun(const char* command);
    // The record a monogon run that ran on data reports (OptimizeLayout); false with none.
    bool monogonRunRecord(ERData* data, bool jointly, EnergyTerms& record);
    // The record the dispatcher's last call printed; none when it printed none.
    std::optional<EnergyTerms> reportedRecord;
    // While the optimise command's monogon runs go: the record its entity run printed, still the
    // layout's, as they move no entity. None at any other time.
    std::optional<EnergyTerms> entityRunRecord;

public slots:
    // --- Data file commands (MainWindowFiles.cpp) ---
    QString getOpenDir();
    void setOpenDir(QString path);
    void createDualERdata() override;
    void on_actionOpen_Kova_Data_triggered();
    void on_actionOpen_Dual_Kova_Data_triggered();
    void on_actionLoad_Kova_Locations_triggered();
    void on_actionLoad_Dual_Kova_Locations_triggered();
    void on_actionOpen_CSV_File_triggered();
    void on_actionSave_Kova_Data_triggered();
    void on_actionSave_Dual_Kova_Data_triggered();
    void on_actionOutputSubdata_triggered();

public:
    // Reads a data file into a view (the prime view unless the dual one is given), replacing
    // its data set; false, with nothing changed, when the file could not be read.
    bool OpenERFile(const std::string& path, OGLWidget* view) override;
    // Imports a CSV edge list into the prime view; false when nothing was read.
    bool load_csv_file(const std::string& path);
    // Installs a new data set in a view after emptying both views' selections and the
    // window's element lists; the old set is freed (it unlinks itself from its partner), and a
    // fixed list that no longer fits its set is released.
    void replaceERdata(ERData* data, OGLWidget* view);
    // Empties a view's selections, clearing the elements' flags.
    static void resetViewSelections(OGLWidget* view);
    // The data set that currentFileName names; set_ERdata forgets it once it is replaced.
    const ERData* currentFileData = nullptr;

private:
    void openDataInto(OGLWidget* view, const char* caption);
    void loadLocationsInto(OGLWidget* view, const char* caption);
    void afterDataArrived(OGLWidget* view);
    bool saveDataFile(const std::string& path, ERData* data);

    // --- Initial layout and transform commands (MainWindowLayout.cpp) ---
public:
    void on_pushButton_GridLayout_clicked();
    void on_pushButton_GridLayoutCircle_clicked();
    void on_pushButton_RandomLayout_clicked();
    void on_pushButton_GridSeparated_clicked();
    void on_pushButton_3D_RandomDistributed_clicked();
    void on_pushButton_FDMaxent_FixVerts_clicked();
    void on_pushButton_ForceDirect_clicked();
    void on_pushButton_CalcAverageLength_clicked();
    void on_pushButton_CalcBoundingCircle_clicked();
    void on_pushButton_ResetView_clicked();

public slots:
    void lineLayout();
    void recenterView();
    void rotateLayout();
    void scaleLayout();
    void hreflectLayout();
    void vreflectLayout();
    void d1reflectLayout();
    void d2reflectLayout();
    void ResetMonogonsAngles();

public:
    // Replaces the prime data set by a random tree of n + 1 to n + 11 entities (n a square),
    // then adds count random relationships of each (cardinality, count) pair.
    void generateTestData(int n, std::vector<std::pair<int, int>> pairs);

private:
    bool startLayoutCommand(const char* command);
    void fitFocusedAndRepaint();
    // The views after a force-directed layout; memory running out here leaves them to their
    // next repaint.
    void repaintAfterLayout() noexcept;
    void reflectLayout(Mirror mirror);

    // --- view and display commands (MainWindowView.cpp) ------------------------------------
public:
    // Kept for the window's life; shown by the font command.
    FontSettingDialog* fontSettingDialog = nullptr;
    // Creates the font dialog.
    void initViewCommands();
    // Sizes the entities of both data sets from the prime data's average edge length.
    void adjustNodeSizeToData() override;
    // One caption line of at most 511 characters on the prime (dual) view.
    void printToPrimeVis(const char* format, ...) KOVA_PRINTF(2, 3);
    void printToDualVis(const char* format, ...) KOVA_PRINTF(2, 3);
    // Null: the prime view.
    void clearVisCaptions(OGLWidget* view);
    // Null: both views.
    void addVisCaptions(const QStringList& lines, OGLWidget* view);
    void initialize_2D_vis();
    void initialize_opt_vis();
    void initializeComposedDualVis(bool on);

public:
    // The panel's filter spin boxes.
    void on_spinBox_VertexMinDegree_valueChanged(int v);
    void on_spinBox_VertexMaxDegree_valueChanged(int v);
    void on_spinBox_PolyMinDegree_valueChanged(int v);
    void on_spinBox_PolyMaxDegree_valueChanged(int v);
    void on_spinBox_EntityCardinalityBottom_valueChanged(int v);
    void on_spinBox_EntityCardinalityTop_valueChanged(int v);
    void on_spinBox_RelationshipCardinalityBottom_valueChanged(int v);
    void on_spinBox_RelationshipCardinalityTop_valueChanged(int v);
    void on_spinBox_RelationshipIndexBottom_valueChanged(int v);
    void on_spinBox_RelationshipIndexTop_valueChanged(int v);
    void on_spinBox_EntityIndexBottom_valueChanged(int v);
    void on_spinBox_EntityIndexTop_valueChanged(int v);
    // Debug values; no form has their spin boxes.
    void on_spinBox_DebugVertex_valueChanged(int v);
    void on_spinBox_DebugPolygon_valueChanged(int v);
    void on_spinBox_valueChanged(int v);

public slots:
    void calcDegreeAndCardinality();
    void set_EntityDegreeFilter(bool on);
    void set_RelationshipDegreeFilter(bool on);
    void set_EntityCardinalityFilter(bool on);
    void set_polygonCardinalityFilter(bool on);
    void set_RelationshipIndexFilter(bool on);
    void set_EntityIndexFilter(bool on);
    void set_InheritVisibilities(bool on);
    void set_ShowEntities(bool on);
    void set_ShowRelationships(bool on);
    void set_ShowEntityLabels(bool on);
    void set_ShowEntityIndices(bool on);
    void set_ShowRelationshipLabels(bool on);
    void set_ShowRelationshipIndices(bool on);
    void set_ShowEntityTips(bool on);
    void set_ShowRelationshipTips(bool on);
    void set_ShowRelationshipDecal(bool on);
    void set_ShowHubs(bool on);
    void set_ShowHubbedRelationships(bool on);
    void doubleSpinBox_VertexSize_valueChanged(double x);
    void doubleSpinBox_LensAngle_valueChanged(double x);
    void doubleSpinBox_MonogonAspectRatio_valueChanged(double x);
    void doubleSpinBox_MonogonSize_valueChanged(double x);
    void doubleSpinBox_MaxScaffoldCurve(double x);
    void on_actionSet_Nodes_Boundary_Width_triggered();
    void on_actionSet_Polygon_Boundary_Width_triggered();
    void on_actionSet_Caption_triggered();
    void on_actionClearCaption_triggered();
    void on_actionShow_Console_on_Screen_triggered();
    void on_actionClear_Console_triggered();
    void on_actionLights_Settings_triggered();
    void on_actionFontSettings_triggered();
    void on_actionManual_triggered();
    void on_actionUse_High_Specular_Lighting_triggered();
    void on_actionUse_Low_Sepecular_Lighting_triggered();
    void on_actionShow_Vis_Sample_Num_triggered();
    void on_actionReload_Shaders_triggered();
    void on_actionCloseAllDockableWidgets_triggered();
    void on_actionSwitch_PrimVis_and_DualVis_triggered();
    void syncDualZooming();

private:
    bool filterChecks(bool viewOnly);
    void applyFilterPair(int kind);
    void filterLowerChanged(int kind, int v);
    void filterUpperChanged(int kind, int v);
    void setFilterSwitch(int kind, bool on);
    void showLabelSwitch(bool OGLWidget::*flag, bool entities, bool on);
    void forBothDataSets(const std::function<void(ERData*)>& step);
    // The element sizes and shapes feed a running optimisation's energy: during a run the
    // setting is refused and its spin box shows the value in force again, without a signal.
    bool refuseElementSetting(const char* setting, QDoubleSpinBox* box, double inForce);
    void rebuildMonogons();
    // --- end of view and display commands ------------------------------------------------

    // --- data editing commands (MainWindowEdits.cpp) -----------------------------------------
public:
    // The element-editing dialog, made with the window and kept for its life.
    ModifyElementDialog* modifyElementDialog = nullptr;
    // After an edit that may delete or re-index elements: both views' selections and the
    // element dialog let go of every element that is gone.
    void structureChanged();
    // An edit command that ran out of memory outside its data operation (which says so itself
    // and leaves the data consistent): one line, and the views let go of what is gone. The
    // edit commands catch std::bad_alloc around their whole body and hand it here, so that
    // none reaches the event loop.
    void editRanOutOfMemory(const char* command);
    // Delete and Backspace: both halves of the delete; reports only what really went.
    void deleteSelectionByKey();
    // The entity half of the delete. Not a slot: the form has no action of its name.
    void on_actionDeleteEntities_triggered();

public slots:
    void on_actionConver_to_Simple_triggered();
    void on_actionConvert_to_Linear_triggered();
    void on_actionRemoveBinaryRelationshipsOfKova_triggered();
    void on_actionRemoveUnvisibleElements_triggered();
    void on_actionRemove_PolygonsOfCard_triggered();
    void on_actionRemove_Dangling_Entities_triggered();
    void on_actionRemove_Dangling_Relationships_triggered();
    void on_actionCreate_Relationships_From_Cliques_triggered();
    void on_actionCreate_Relationships_From_KCliques_triggered();
    void on_actionCreate_Relationships_From_KClans_triggered();
    void on_actionCreate_Cliques_from_Relationships_triggered();
    void on_actionClear_all_data_triggered();
    void on_actionaddRandomEntities_triggered();
    void on_actionaddRelationship_triggered();
    void on_actionDeleteSelectedElements_triggered();
    void on_actionEditElement_triggered();
    void on_actionMergeElements_triggered();
    void on_actionDivideRelationship_triggered();
    void on_actionRemoveElementsFromRelationship_triggered();
    void on_actionSwap_triggered();
    void on_actionBringReToFront_triggered();
    void on_actionBringReToBack_triggered();
    void on_actionDeleteRelationships_triggered();
    void rotateSelectedPolygons();
    void rotateSelectedPolygonAlongIncidentVertex();
    void scaleSelectedPolygons();
    void flipSelectedPolygonAroundTwoVertices();
    void rotateSelectedPolygonsCW();
    void reorderSelectedPolygons();
    void on_actionConvert_to_2_Linear_triggered();
    void on_actionRemove_Multiple_Diagon_triggered();
    void on_actionRemove_Non_repeated_Relationships_triggered();
    void on_actionConstruct_Power_Graph_triggered();
    void on_actionCreate_ER_Vis_triggered();
    void on_actionAssign_Entity_Labels_With_Indices_triggered();
    void on_actionAssign_Relationship_Labels_With_Indices_triggered();
    void on_actionMergeEnclosedPolygon_triggered();
    void on_actionSepareteEnclosingRelationship_triggered();
    void on_actiondeleteEnclosingRelationships_triggered();
    void on_actionFindConvexHull_triggered();
    void removeMonogonsInPrimeVis();
    void removeMonogonsInDualVis();

private:
    // The halves of the delete: -1 refused or failed, 0 nothing selected, 1 deleted.
    int deleteSelectedEntities();
    int deleteSelectedRelationships();
    // The prime view's selections after a merge.
    void clearMergeSelections();
    // The focused view's one selected relationship for the commands that move it; null after
    // saying what is missing.
    Relationship* selectedPolygonToMove(const char* command);
    // --- end of data editing commands --------------------------------------------------------

    // --- selection and search commands (MainWindowSelection.cpp) ----------------------------
public:
    // Writes the information panel anew from the focused view's selection: the text a fresh
    // selection of those elements gives, empty when nothing is selected. Never fails: without
    // the memory for the text the panel is emptied and one line says so.
    void showSelectionInfo() noexcept;
    // Held by every command that changes the data or a selection: when the outermost one ends,
    // however it ends (refused, cancelled, stopped part way), the panel is written once. The
    // events a run or layout lets through start with none held (processEvents).
    class SelectionInfoScope
    {
    public:
        explicit SelectionInfoScope(MainWindow& window);
        ~SelectionInfoScope();
        SelectionInfoScope(const SelectionInfoScope&) = delete;
        SelectionInfoScope& operator=(const SelectionInfoScope&) = delete;

    private:
        MainWindow& window;
    };
    int selectionInfoScopes = 0;

    // The information panel's input line as indices (logged; a part that is no index is
    // skipped with an error line) or as labels.
    std::vector<int> getIndexListFromLineEdit();
    std::vector<std::string> getLabelListFromLineEdit();

    // No widget has its name.
    void on_pushButton_findEdgelyAdjacentRelationshipIncidentOneEntity_clicked();

public slots:
    void on_actionSelectEntity_triggered(bool checked);
    void on_actionSelectRelationship_triggered(bool checked);
    void on_actionSelectEntities_triggered(bool checked);
    void on_actionMoveSelect_triggered(bool checked);
    void on_actionaddEntity_triggered(bool checked);
    void select_entities_fromInput();
    void select_relationships_fromInput();
    void Highlight_selectedElements();
    void Highlight_selectedElementsOnce();

private:
    // One pulse's steps; false when the window went away during them.
    bool runPulse();
    // Draws both views now, in one pass of the window; answers what it took (ms).
    double paintViewsNow();

public slots:
    void FindNextResWithThreeEdgelyAdjacentNodes();
    void FindNextResWithUnavoidableLoop();
    void FindNextTwoResSharingMoreThanTwoEns();
    void MergeNextResWithThreeEdgelyAdjacentNodes();
    void MergeNextReAndFirstLoopRe();
    void MergeNextTwoResSharingMoreThanTwoEns();
    void on_actionselectEnclosingRelationships_triggered();
    void CalcDiameterOfSubgraph();
    void sortEntityByCard();
    void sortEntityByDegree();
    void sortRelationships();
    void topologySortRelationships();

private:
    void setSelectionModeOf(OGLWidget* view, bool checked, int mode);
    void selectFromInput(bool entities);
    // The checks of a search, then the focused view's selection pruned to its data.
    bool prepareSearch();
    // The same for a merge or a sort, which a run refuses.
    bool prepareEdit(const char* command);
    void mergeFirstTwo(const std::vector<Relationship*>& found);
    void afterMerge();
    bool sortAttributesUsable();
    // --- end of selection and search commands -----------------------------------------------
    // --- colour commands (MainWindowColors.cpp) ---
public:
    // The ramp and the palette of the control panel's colour scheme.
    ColorGradient getCurrentColorGradient();
    void updateCardColors();
    void recolorFocusedData(const std::function<void(ERData&)>& recolor);
    // Colours the prime view's selected relationships with one asked colour. No widget of the
    // panel has its name, so it is a plain function (a slot would make the form's connection
    // by name warn about a missing sender).
    void on_pushButton_assigColor_clicked();
public slots:
    void assignEnColorByDegree();
    void assignEnColorByCard();
    void assignEnColorByIndex();
    void assignReColorByDegree();
    void assignReColorByCard();
    void assignReColorByIndex();
    void assignReColorByAreaEnergy();
    void assignReColorByAspectRatioEnergy();
    void assignElementsColorBrewer1();
    void assignElementsColorBrewer2();
    void assignElementsColorPredefined();
    void assignElementColorEvenHueDistance();
    void assignEnColorByDual();
    void assignRelationshipColorsBySetIntersections();
    void assignReColorByCluster();
    void variateRelationshipHues();
    void VariateRelationshipTrans();
    void syncDualElementColor();
    void on_actionAssign_Entities_Color_triggered();
    void on_actionAssign_Relationships_Color_triggered();
    void on_actionChange_Entity_Boundary_Color_triggered();
    // --- end of colour commands ---

    // --- image, viewpoint and colour-scheme commands (MainWindowImages.cpp) ---
public:
    // Reads a colour scheme into the palette (its first 11 lines, one colour each) and
    // recolours the focused data set; false, with the palette unchanged, when the file is
    // missing, empty or holds a line that is not four numbers.
    bool OpenColorSchemeFile(const std::string& path) override;
    bool loadDroppedLocations(const std::string& path, OGLWidget* view) override;
    // Opens a data file in the prime view and writes its image beside it.
    bool renderERFileToImage(const std::string& path);
    // The prime view at 1920 into <folder>/<complete base name>.png beside the data file.
    bool saveERImage(const std::string& path);
    // One numbered screenshot of a view (null: the focused view) into screenshotFolder.
    bool saveScreenshot(bool resetFolder, OGLWidget* view);
    void saveScreenshot(bool resetFolder, HostView view) override;
    // Asks for the screenshot folder and writes the first screenshot; false when cancelled.
    bool startAutoScreenshots();
    // Renders the files in order with a progress dialog that can cancel; returns how many
    // images were written.
    int renderERFiles(const QStringList& paths);
    // No action of the form has its name, so it is a plain function (a slot would make the
    // form's connection by name warn about a missing sender).
    void on_actionCreate_One_Rendering_triggered();
public slots:
    void on_actionSave_Visualization_triggered();
    void on_actionSave_High_Res_Image_triggered();
    void on_actionSave_Dual_Visualization_triggered();
    void on_actionSave_Both_Visualization_triggered();
    void on_actionSave_ViewPoint_triggered();
    void on_actionLoad_ViewPoint_triggered();
    void on_actionSave_Console_triggered();
    void on_actionOutputEvaluationTiming_triggered();
    void on_actionLoad_Color_Scheme_triggered();
    void on_actionOutput_Color_Scheme_triggered();
    void on_actionSave_All_Color_Schemes_Results_triggered();
    void on_actionRenderERs_triggered();
    void on_actionCreate_Batch_Rendering_triggered();
    // --- end of image commands ---

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Steps shared by the two focus slots.
    void makeFocused(OGLWidget* view, OGLWidget* other, const char* label, bool clearOwnSelection);

    // Where messages went before the console took them; they go there again at teardown.
    LogSink* previousLogSink = nullptr;
};

// The program's one window; null while there is none.
extern MainWindow* g_mainWindow;
