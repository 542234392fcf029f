#pragma once
// The control panel: the display, filter, layout and optimisation settings of the window in
// two tabs. Its buttons and switches reach the main window's commands; its own slots store a
// setting, echo it on the console and, for some, ask for a repaint.

#include <QString>
#include <QWidget>

class ERData;
class OGLWidget;
class QComboBox;
struct ColorRGBA;

namespace Ui {
class DockControl;
}

// What the panel needs of the window besides its commands.
class ControlPanelHost
{
public:
    virtual ~ControlPanelHost() = default;
    // The window's prime data set (never null once the window is built).
    virtual ERData* primeData() = 0;
    // The data set a view shows; null for a null view.
    virtual ERData* viewData(OGLWidget* view) = 0;
    // Schedules a repaint of both views.
    virtual void updateVisWidgets() = 0;
};

class DockControl : public QWidget
{
    Q_OBJECT

public:
    // The host must hold its prime data set and the console must exist: building the panel
    // already stores settings and prints their echoes. Host is a QObject and a
    // ControlPanelHost with every command the panel's controls reach; the controls are
    // connected to them by type, so a missing or renamed command does not compile.
    // Defined in ui/PanelCommands.h.
    template <class Host>
    DockControl(OGLWidget* primeVis, OGLWidget* dualVis, Host* host);
    ~DockControl() override;

    void initColorSchemes();
    void syncWidgetsWithSettings();
    static void addPalette(double width, double height, const ColorRGBA* palette, QComboBox* combo,
                           const QString& name);
    // count consecutive palettes of 11 colours, named "<family> <k>".
    static void addPaletteFamily(double width, double height, int count, const ColorRGBA* palettes,
                                 QComboBox* combo, const QString& family);
    void setAuxPointer(void* pointer) { auxPointer = pointer; }

    // Setting slots without a widget in the form: plain functions, so that building the form
    // does not look for widgets that do not exist.
    void on_radioButton_AscendingOrder_toggled(bool on);
    void on_radioButton_DescendingOrder_toggled(bool on);
    void on_radioButton_UseContinuousTO_toggled(bool on);
    void on_radioButton_UseDiscreteTO_toggled(bool on);
    void on_radioButton_UseARSubTO_toggled(bool on);
    void on_radioButton_UseDisTO_ConTO_toggled(bool on);
    void on_radioButton_UseConTO_ARSubTO_toggled(bool on);
    void on_radioButton_UseDiscreteTO_ARSubTO_toggled(bool on);
    void on_radioButton_ReorderWithTotalEnergy_toggled(bool on);
    void on_radioButton_ReorderWithOnlyTO_toggled(bool on);
    void on_radioButton_ReorderWithOnlyGeometry_toggled(bool on);
    void on_checkBox_skipDiagons_clicked(bool on);
    void on_checkBox_UpdateExpectedLengthWhenFixVerts_toggled(bool on);
    void on_checkBox_UseAttractionPS_toggled(bool on);
    void on_checkBox_UseNewFunctionF_toggled(bool on);
    void on_checkBox_ShowEntityPath_toggled(bool on);
    void on_checkBox_ShowRelationPath_toggled(bool on);
    void on_checkBox_OptimizeWithReordering_toggled(bool on);
    void on_checkBox_BFGS_ContainTO_EnergyEval_toggled(bool on);
    void on_checkBox_BFGS_ContainTO_GradEval_toggled(bool on);
    void on_checkBox_BrentUseTOinEnergyEval_toggled(bool on);
    void on_checkBox_autoFixedVertsForInitialLayouts_toggled(bool on);
    void on_checkBox_TreatMonogonAsLineSegment_toggled(bool on);
    void on_checkBox_SaveEvaluatedLayouts_toggled(bool on);
    void on_comboBox_PolygonSeparationType_currentIndexChanged(int index);
    void on_comboBox_PrimarySortAttribute_currentIndexChanged(int index);
    void on_comboBox_SecondarySortAttribute_currentIndexChanged(int index);
    void on_spinBox_HLBFGS_LinesearchITERMAX_valueChanged(int value);
    void on_spinBox_HLBFGS_UpdateNum_valueChanged(int value);
    void on_doubleSpinBox_OPT_SPRING_P_valueChanged(double value);
    void on_doubleSpinBox_OPT_SPRING_C_valueChanged(double value);
    void on_doubleSpinBox_EnergyDivisionThreshold_valueChanged(double value);
    void on_doubleSpinBox_GradientArrowLen_valueChanged(double value);
    void on_doubleSpinBox_DigonWeight_valueChanged(double value);
    void on_doubleSpinBox_DigonScale_valueChanged(double value);
    void on_doubleSpinBox_MaxLRatio_valueChanged(double value);
    void on_doubleSpinBox_MinLRatio_valueChanged(double value);
    void on_doubleSpinBox_GradArrowScale_valueChanged(double value);
    void on_doubleSpinBox_PS_EXPECT_EXP_K_valueChanged(double value);
    void on_doubleSpinBox_NSBufferScale_valueChanged(double value);
    void on_doubleSpinBox_ColorVariationScale_valueChanged(double value);
    void on_doubleSpinBox_fmdiff_valueChanged(double value);
    void on_doubleSpinBox_ftolerance_valueChanged(double value);
    void on_doubleSpinBox_MultipleDigonAngleOffset_valueChanged(double value);
    void on_doubleSpinBox_layerHeight_valueChanged(double value);
    void on_doubleSpinBox_PolyTransAlpha_valueChanged(double value);

    Ui::DockControl* ui;
    OGLWidget* primeVis;
    OGLWidget* dualVis;
    void* auxPointer = nullptr;

public slots:
    // The setting slots of the form's widgets, connected by name.
    void on_checkBox_SyncWithAlpha_toggled(bool on);
    void on_spinBox_MaximumPolygonAreaVerticesCount_valueChanged(int value);
    void on_doubleSpinBox_PS_EXPECT_GAMMA_valueChanged(double value);
    void on_doubleSpinBox_CircleRadiusRatio_valueChanged(double value);
    void on_doubleSpinBox_ExpectedLength_valueChanged(double value);
    void on_doubleSpinBox_OCBufferScale_valueChanged(double value);
    void on_doubleSpinBox_AR_valueChanged(double value);
    void on_doubleSpinBox_AD_valueChanged(double value);
    void on_doubleSpinBox_PS_valueChanged(double value);
    void on_doubleSpinBox_TO_valueChanged(double value);
    void on_doubleSpinBox_DD_valueChanged(double value);

    // Enables or disables the five optimisation groups; the stop button and the Vis tab stay.
    void toggleOptimizationButtons(bool enable);

protected:
    // The panel keeps its fixed size inside the scroll area.
    void resizeEvent(QResizeEvent*) override {}

private:
    // Builds the panel without connecting its controls.
    DockControl(OGLWidget* primeVis, OGLWidget* dualVis, ControlPanelHost* host);

    ControlPanelHost* host;
};
