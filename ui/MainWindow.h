#pragma once
// The program's one window: it owns the data sets the two views show, builds its form, the
// control panel and the status bar, decides which view the commands act on, and serves the
// core, the views and the panel as their host. The commands live in one source file per
// family (MainWindow*.cpp), each adding its slots to this class.

#include "elements/Host.h"
#include "elements/Log.h"
#include "elements/Settings.h"
#include "elements/ValueTypes.h"
#include "ui/DockControl.h"
#include "vis/ViewHost.h"
#include "vis/ViewTypes.h"

#include <QMainWindow>
#include <QAction>
#include <QPointer>
#include <cstdint>
#include <vector>

class DockTextEdit;
class ModifyElementDialog;
class Entity;
class ERData;
class OGLWidget;
class QActionGroup;
class QCloseEvent;
class QLabel;
class QProgressBar;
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

    // Host of the core.
    void refreshVisWidgets() override;
    void fitVisToData(HostView view) override;
    void processEvents() override;
    // Host of the views.
    bool dualVisVisible() const override;
    const std::vector<Point2>& gradientDirections() const override { return gradientDirectionList; }
    std::vector<Point3> debugPoints() const override { return debugPointList; }
    // Host of the control panel.
    QObject* commandReceiver() override { return this; }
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
    char screenshotFolder[252] = {};
    int screenshotCount = 0;
    QProgressBar* progressBar = nullptr;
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
    // and answers true. The stop commands are never refused.
    bool refuseWhileRunning(const char* command);
    bool isRunning() const { return runDepth > 0; }
    // Held for the length of a run: the busy bar shows, the panel's optimisation groups and
    // every menu and tool bar action but stop are disabled; the last frame to end restores
    // them and carries out a close asked for during the run. Frames nest.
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
    // Actions the current run disabled, to be enabled again when it ends.
    std::vector<QPointer<QAction>> runDisabledActions;

protected:
    // During a run a close first stops it; the window closes when the run has returned.
    void closeEvent(QCloseEvent* event) override;

public slots:
    // --- Optimisation commands (MainWindowOptimization.cpp) ---
    void on_actionstopOptimization_triggered();
    void on_pushButton_StopOptimization_clicked();

public:
    // Both stop commands: the running optimiser or layout sees the flag at its next step.
    void requestStop();

    // --- data editing commands (MainWindowEdits.cpp) -----------------------------------------
public:
    // The element-editing dialog, made with the window and kept for its life.
    ModifyElementDialog* modifyElementDialog = nullptr;
    // After an edit that may delete or re-index elements: both views' selections and the
    // element dialog let go of every element that is gone.
    void structureChanged();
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Steps shared by the two focus slots.
    void makeFocused(OGLWidget* view, OGLWidget* other, const char* label, bool clearOwnSelection);
    // Runs a window slot by name when its command is built; false otherwise.
    bool runCommandIfBuilt(const char* slot);

    // Where messages went before the console took them; they go there again at teardown.
    LogSink* previousLogSink = nullptr;
};

// The program's one window; null while there is none.
extern MainWindow* g_mainWindow;
