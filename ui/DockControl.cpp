/*
 * Builds the control panel's widgets and keeps the program's settings in step with them. The
 * private constructor sets up the form, fills the colour-scheme combo box with palette icons, then
 * writes starting weights and the stored settings into the widgets. Each widget write that changes
 * a value fires the slot connected to that widget, where there is one. That slot stores the value
 * in mainSettings() or a global, usually echoes it with printNotice, and for display settings asks
 * the host to repaint both views. Slots that reach data sets check the host and its data for null
 * first.
 */
#include "ui/DockControl.h"

#include "elements/Constants.h"
#include "elements/Log.h"
#include "elements/Palette.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "ui/UiResources.h"
#include "ui_dockcontrol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

// Size of every icon in the colour-scheme combo box, in pixels; addPalette and the hue strip lay
// their 11 strips out on this 100-pixel width.
constexpr int kIconWidth = 100;
constexpr int kIconHeight = 15;

// Paints the stops as a horizontal gradient from the left edge (position 0) to the right edge
// (position 1); the pixmap is not filled first because the brush covers its whole rect.
QPixmap gradientIcon(const QGradientStops& stops)
{
    QPixmap pixmap(kIconWidth, kIconHeight);
    QLinearGradient gradient(0, 0, kIconWidth, 0);
    gradient.setStops(stops);
    QPainter painter(&pixmap);
    painter.fillRect(pixmap.rect(), QBrush(gradient));
    return pixmap;
}

// Sets the combo's icon size on each call so the icon shows at its full 100 by 15 size; the item
// carries no user data.
void addIconItem(QComboBox* combo, const QPixmap& pixmap, const QString& text)
{
    combo->setIconSize(QSize(kIconWidth, kIconHeight));
    combo->addItem(QIcon(pixmap), text, QVariant());
}

// Short name for the shared settings object that the slots below write into.
MainWindowSettings& settings()
{
    return mainSettings();
}

} // namespace

// Builds the panel without connecting the host's commands. initColorSchemes has to run before
// setCurrentIndex(5), which needs six items: index 5 is "ColorBrewer_q_10_2", after Rainbow, Red
// Blue, Red White Blue, predefined and ColorBrewer_q_10_1. That is the same palette given to
// setPolygonPalette.
DockControl::DockControl(OGLWidget* primeVis, OGLWidget* dualVis, ControlPanelHost* host)
    : QWidget(nullptr), ui(new Ui::DockControl), primeVis(primeVis), dualVis(dualVis), host(host)
{
    initUiResources();
    // setupUi also connects the public slots by their on_<widget>_<signal> names, so the setValue
    // calls below already store settings and print echoes.
    ui->setupUi(this);

    setSecondaryPalette(predefinedDarkColors, 11);
    setPolygonPalette(colorBrewerQ10_2, 11);
    initColorSchemes();
    ui->comboBox_ColorScheme->setCurrentIndex(5);

    // These differ from the form's values, so each slot stores and echoes its starting weight.
    ui->doubleSpinBox_AR->setValue(0.3);
    ui->doubleSpinBox_AD->setValue(0.16);
    ui->doubleSpinBox_PS->setValue(0.36);
    ui->doubleSpinBox_TO->setValue(0.18);
    ui->doubleSpinBox_DD->setValue(1.0);

    // Runs after the starting weights: their slots have stored them, so the four weights it writes
    // back are unchanged, and wDD, which it does not touch, keeps what the DD slot stored.
    syncWidgetsWithSettings();
}

DockControl::~DockControl()
{
    delete ui;
}

// Adds 34 items in a fixed order: three gradients, three 11-colour palettes, the hue strip, then
// the 12, 6 and 9 palettes of the three families; the constructor's default index depends on this
// order.
void DockControl::initColorSchemes()
{
    QComboBox* combo = ui->comboBox_ColorScheme;
    addIconItem(combo,
                gradientIcon({{0.0, QColor(Qt::blue)},
                              {0.25, QColor(Qt::cyan)},
                              {0.5, QColor(Qt::green)},
                              {0.75, QColor(Qt::yellow)},
                              {1.0, QColor(Qt::red)}}),
                "Rainbow");
    addIconItem(combo, gradientIcon({{0.0, QColor(Qt::blue)}, {1.0, QColor(Qt::red)}}), "Red Blue");
    addIconItem(combo,
                gradientIcon({{0.0, QColor(Qt::blue)}, {0.5, QColor(Qt::white)}, {1.0, QColor(Qt::red)}}),
                "Red White Blue");
    addPalette(kIconWidth, kIconHeight, predefinedColors, combo, "predefined");
    addPalette(kIconWidth, kIconHeight, colorBrewerQ10_1, combo, "ColorBrewer_q_10_1");
    addPalette(kIconWidth, kIconHeight, colorBrewerQ10_2, combo, "ColorBrewer_q_10_2");

    QPixmap hues(kIconWidth, kIconHeight);
    hues.fill(Qt::white);
    {
        QPainter painter(&hues);
        for (int i = 0; i <= 10; ++i) {
            // Hue 360 is hue 0 again; Qt accepts only 0 to 359.
            const QColor color = QColor::fromHsl(int(36.0 * i) % 360, 255, 127, 255);
            // Same layout as addPalette on a 100-pixel icon: strips 9 wide at x = 0, 9, 18, ...,
            // 81, and the eleventh at x = 90, 18 wide, reaching the right edge. With hue 36·i the
            // first and last strips are both red, since hue 360 wraps to 0.
            const int x = i < 10 ? int(i * 100.0 / 11.0) : 90;
            painter.fillRect(x, 0, i < 10 ? 9 : 18, kIconHeight, color);
        }
    }
    addIconItem(combo, hues, "equvalent hue");

    addPaletteFamily(kIconWidth, kIconHeight, 12, &colorBrewerSequentialMultihue[0][0], combo,
                     "ColorBrewer Sequential Multihue");
    addPaletteFamily(kIconWidth, kIconHeight, 6, &colorBrewerSequentialSinglehue[0][0], combo,
                     "ColorBrewer Sequential Singlehue");
    addPaletteFamily(kIconWidth, kIconHeight, 9, &colorBrewerDiverging[0][0], combo, "ColorBrewer Diverging");

    // Gives every item, the palettes included, its own name as tooltip.
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemData(i, combo->itemText(i), Qt::ToolTipRole);
}

// Draws 11 vertical strips from palette[0] to palette[10], so palette must hold at least 11
// colours; components go to QColor as 0 to 255 integers, any fraction cut off.
void DockControl::addPalette(double width, double height, const ColorRGBA* palette, QComboBox* combo,
                             const QString& name)
{
    const int w = int(width);
    const int h = int(height);
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::white);
    {
        QPainter painter(&pixmap);
        for (int i = 0; i <= 10; ++i) {
            const ColorRGBA& c = palette[i];
            const QColor color(int(c.r), int(c.g), int(c.b), int(c.a));
            // For width 100, x = int(i·100/11) gives 0, 9, 18, ..., 81, 90. Strips 0 to 9 are
            // int(100/11) = 9 wide, so they meet without gaps. The last is int(100 − 81.8) = 18
            // wide and covers 90 to the edge. The white fill shows only where a width leaves a
            // gap.
            const int x = int(i * width / 11.0);
            const int stripWidth = i < 10 ? int(width / 11.0) : int(width - 9.0 * width / 11.0);
            painter.fillRect(x, 0, stripWidth, h, color);
        }
    }
    combo->setIconSize(QSize(w, h));
    combo->addItem(QIcon(pixmap), name, QVariant());
}

// Palette k starts 11·k colours into the flat table, so each row of the 2D tables passed by
// initColorSchemes must be exactly 11 colours; names run from "<family> 0" to "<family> count−1".
void DockControl::addPaletteFamily(double width, double height, int count, const ColorRGBA* palettes,
                                   QComboBox* combo, const QString& family)
{
    for (int k = 0; k < count; ++k)
        addPalette(width, height, palettes + 11 * k, combo, QString("%1 %2").arg(family).arg(k));
}

// Each setValue or setChecked that changes a widget fires its slot, if connected, which stores the
// value straight back and may echo it. The force-directed values come from the prime data set;
// with no host or no data they are skipped and keep the form's values.
void DockControl::syncWidgetsWithSettings()
{
    const MainWindowSettings& s = settings();
    ui->checkBox_SyncWithAlpha->setChecked(g_syncWithAlpha);
    ui->doubleSpinBox_CircleRadiusRatio->setValue(s.circleRadiusRatio);
    ui->doubleSpinBox_ExpectedLength->setValue(s.expectedLength);
    ui->doubleSpinBox_OCBufferScale->setValue(s.ocBufferScale);
    if (ERData* data = host ? host->primeData() : nullptr) {
        ui->doubleSpinBox_forceDirectedK->setValue(data->fdK);
        ui->doubleSpinBox_forceDirectedStep->setValue(data->fdStep);
        ui->doubleSpinBox_forceDirectedC->setValue(data->fdC);
        ui->doubleSpinBox_FD_P->setValue(data->fdP);
        ui->doubleSpinBox_FD_tol->setValue(data->fdTol);
    }
    ui->doubleSpinBox_AR->setValue(s.wAR);
    ui->doubleSpinBox_TO->setValue(s.wTO);
    ui->doubleSpinBox_PS->setValue(s.wPS);
    ui->doubleSpinBox_AD->setValue(s.wAD);
    ui->doubleSpinBox_VertexSize->setValue(g_vertexSize);
    ui->doubleSpinBox_LensAngle->setValue(g_lensAngle);
    ui->doubleSpinBox_MonogonAspectRatio->setValue(g_monogonLength);
    ui->doubleSpinBox_MonogonSize->setValue(g_monogonSize);
    ui->doubleSpinBox_PS_EXPECT_GAMMA->setValue(s.psExpectGamma);
    ui->spinBox_MaximumPolygonAreaVerticesCount->setValue(s.maxAreaCard);
    // The iteration count goes through int(), which drops any fraction of the stored value.
    if (ERData* data = host ? host->primeData() : nullptr)
        ui->spinBox_FD_Iterations->setValue(int(data->fdIterations));
}

// Only these five groups change state; every other widget keeps its enabled state.
void DockControl::toggleOptimizationButtons(bool enable)
{
    ui->groupBox_OptimizationParas->setEnabled(enable);
    ui->groupBox_BFGS_Solvers->setEnabled(enable);
    ui->groupBox_ForceDirected->setEnabled(enable);
    ui->groupBox_FixVerts->setEnabled(enable);
    ui->groupBox_optimization_settings->setEnabled(enable);
}

// --- setting slots ---------------------------------------------------------------------------

void DockControl::on_radioButton_AscendingOrder_toggled(bool on)
{
    // Switching radio buttons in a group fires toggled(false) on the old one and toggled(true) on
    // the new one; acting on true only gives one store and one echo per switch.
    if (!on)
        return;
    sortAscending = true;
    printNotice("Sort in ascending");
}

void DockControl::on_radioButton_DescendingOrder_toggled(bool on)
{
    if (!on)
        return;
    sortAscending = false;
    printNotice("Sort in descending");
}

void DockControl::on_radioButton_UseContinuousTO_toggled(bool on)
{
    if (!on)
        return;
    // Each TO radio button sets g_toType to one mode, so the button turned on last decides the
    // mode.
    g_toType = UseContinuousTO;
    printNotice("Use continuous TO");
}

void DockControl::on_radioButton_UseDiscreteTO_toggled(bool on)
{
    if (!on)
        return;
    g_toType = UseDiscreteTO;
    printNotice("Use Discrete TO");
}

void DockControl::on_radioButton_UseARSubTO_toggled(bool on)
{
    if (!on)
        return;
    g_toType = UseARSubTO;
    printNotice("Use ARsub TO");
}

void DockControl::on_radioButton_UseDisTO_ConTO_toggled(bool on)
{
    if (!on)
        return;
    g_toType = UseDisTO_ConTO;
    printNotice("Use continuous TO + Discrete TO");
}

void DockControl::on_radioButton_UseConTO_ARSubTO_toggled(bool on)
{
    if (!on)
        return;
    g_toType = UseConTO_ARSubTO;
    printNotice("Use continuous TO + ARSub TO");
}

void DockControl::on_radioButton_UseDiscreteTO_ARSubTO_toggled(bool on)
{
    if (!on)
        return;
    g_toType = UseDiscreteTO_ARSubTO;
    printNotice("Use Discrete TO + ARsub TO");
}

void DockControl::on_radioButton_ReorderWithTotalEnergy_toggled(bool on)
{
    if (!on)
        return;
    g_swapEnergyType = ReorderWithTotalEnergy;
    printNotice("Reorder with all energy");
}

void DockControl::on_radioButton_ReorderWithOnlyTO_toggled(bool on)
{
    if (!on)
        return;
    g_swapEnergyType = ReorderWithOnlyTO;
    printNotice("Reorder with only TO");
}

void DockControl::on_radioButton_ReorderWithOnlyGeometry_toggled(bool on)
{
    if (!on)
        return;
    g_swapEnergyType = ReorderWithOnlyGeometry;
    printNotice("Reorder with only GEO");
}

// The flag is stored either way; only turning it on prints.
void DockControl::on_checkBox_skipDiagons_clicked(bool on)
{
    settings().skipDigons = on;
    if (on)
        printMessage("turn on skipped digons");
}

void DockControl::on_checkBox_UpdateExpectedLengthWhenFixVerts_toggled(bool on)
{
    settings().updateExpectedLengthWhenFixVerts = on;
    if (on)
        printNotice("Expected length will be set to the dist of the two fixed verts");
}

void DockControl::on_checkBox_UseAttractionPS_toggled(bool on)
{
    settings().useAttractionPS = on;
    printNotice(on ? "Use Attraction in PS" : "Not use Attraction in PS");
}

void DockControl::on_checkBox_UseNewFunctionF_toggled(bool on)
{
    g_useNewFunctionFInPS = on;
    printNotice(on ? "Use new funcion f in PS" : "Use old funcion f in PS");
}

void DockControl::on_checkBox_ShowEntityPath_toggled(bool on)
{
    settings().showEntityPath = on;
    // Paths are computed only on turning on, and only when a data set exists; turning off just
    // stores the flag and repaints.
    ERData* data = host ? host->primeData() : nullptr;
    if (on && data)
        data->computeEntityPaths();
    if (host)
        host->updateVisWidgets();
}

void DockControl::on_checkBox_ShowRelationPath_toggled(bool on)
{
    settings().showRelationPath = on;
    ERData* data = host ? host->primeData() : nullptr;
    if (on && data)
        data->computeRelationshipPaths();
    if (host)
        host->updateVisWidgets();
}

void DockControl::on_checkBox_OptimizeWithReordering_toggled(bool on)
{
    g_optimizeWithReordering = on;
    printNotice(on ? "Optimization with reordering" : "NO reordering");
}

void DockControl::on_checkBox_SyncWithAlpha_toggled(bool on)
{
    g_syncWithAlpha = on;
}

void DockControl::on_checkBox_BFGS_ContainTO_EnergyEval_toggled(bool on)
{
    g_toInLineSearch = on;
}

void DockControl::on_checkBox_BFGS_ContainTO_GradEval_toggled(bool on)
{
    g_toInGradient = on;
}

void DockControl::on_checkBox_BrentUseTOinEnergyEval_toggled(bool on)
{
    g_brentToInLineSearch = on;
}

void DockControl::on_checkBox_autoFixedVertsForInitialLayouts_toggled(bool on)
{
    g_autoFixedVertsForInitialLayouts = on;
}

void DockControl::on_checkBox_TreatMonogonAsLineSegment_toggled(bool on)
{
    g_treatMonogonAsLineSegment = on;
}

void DockControl::on_checkBox_SaveEvaluatedLayouts_toggled(bool on)
{
    settings().saveEvaluatedLayouts = on;
    printNotice(on ? "Evaluated layouts will be saved" : "Evaluated layouts will not be saved");
}

void DockControl::on_comboBox_PolygonSeparationType_currentIndexChanged(int index)
{
    // The index names an entry of the PS type table; anything else is no PS type.
    if (index < 0 || index >= int(sizeof(psTypeNames) / sizeof(psTypeNames[0])))
        return;
    // The index is both stored as the type and used to look up its name, so the combo's items must
    // stay in the table's order.
    g_psType = index;
    printNotice("PS Type %s", psTypeNames[index]);
}

void DockControl::on_comboBox_PrimarySortAttribute_currentIndexChanged(int index)
{
    // Five attributes, indexes 0 to 4; −1, which a combo reports when emptied, and any other index
    // leave the setting as it was.
    if (index >= 0 && index <= 4)
        settings().primarySortAttribute = index;
}

void DockControl::on_comboBox_SecondarySortAttribute_currentIndexChanged(int index)
{
    if (index >= 0 && index <= 4)
        settings().secondarySortAttribute = index;
}

void DockControl::on_spinBox_HLBFGS_LinesearchITERMAX_valueChanged(int value)
{
    settings().lineSearchIterMax = value;
    printNotice("HLBFG linesearch IterMax:%d", value);
}

void DockControl::on_spinBox_HLBFGS_UpdateNum_valueChanged(int value)
{
    settings().hlbfgsUpdateNum = value;
}

void DockControl::on_spinBox_MaximumPolygonAreaVerticesCount_valueChanged(int value)
{
    settings().maxAreaCard = value;
    printNotice("MaxCard:%d", value);
}

void DockControl::on_doubleSpinBox_OPT_SPRING_P_valueChanged(double value)
{
    settings().springP = value;
    printNotice("Spring P: %f", value);
}

void DockControl::on_doubleSpinBox_OPT_SPRING_C_valueChanged(double value)
{
    settings().springC = value;
    printNotice("Spring C: %f", value);
}

void DockControl::on_doubleSpinBox_EnergyDivisionThreshold_valueChanged(double value)
{
    settings().energyDivisionThreshold = value;
    printNotice("Energy Division Threshold: %.4e", value);
}

void DockControl::on_doubleSpinBox_GradientArrowLen_valueChanged(double value)
{
    // Display settings such as this one show through the repaint; the optimisation settings only
    // store and echo.
    g_gradientArrowLength = value;
    if (host)
        host->updateVisWidgets();
}

void DockControl::on_doubleSpinBox_DigonWeight_valueChanged(double value)
{
    settings().digonWeight = value;
    printNotice("Digon weights:%f", value);
}

void DockControl::on_doubleSpinBox_DigonScale_valueChanged(double value)
{
    settings().digonLengthScale = value;
    printNotice("Digon length scale:%f", value);
}

void DockControl::on_doubleSpinBox_MaxLRatio_valueChanged(double value)
{
    settings().maxLRatio = value;
    printNotice("Max L ratio:%f", value);
}

void DockControl::on_doubleSpinBox_MinLRatio_valueChanged(double value)
{
    settings().minLRatio = value;
    printNotice("Min L ratio:%f", value);
}

void DockControl::on_doubleSpinBox_GradArrowScale_valueChanged(double value)
{
    // Stored first, so the repaint scheduled below already draws with the new scale.
    g_gradientArrowScale = value;
    printNotice("Scale gradient arrows by %f", value);
    if (host)
        host->updateVisWidgets();
}

void DockControl::on_doubleSpinBox_PS_EXPECT_GAMMA_valueChanged(double value)
{
    settings().psExpectGamma = value;
    printNotice("PS expected gamma scale:%f", value);
}

void DockControl::on_doubleSpinBox_PS_EXPECT_EXP_K_valueChanged(double value)
{
    settings().psExpectExpK = value;
    printNotice("PS expected exp scalar:%f", value);
}

void DockControl::on_doubleSpinBox_CircleRadiusRatio_valueChanged(double value)
{
    settings().circleRadiusRatio = value;
    printNotice("Circle Ratio:%f", value);
}

void DockControl::on_doubleSpinBox_ExpectedLength_valueChanged(double value)
{
    settings().expectedLength = value;
}

void DockControl::on_doubleSpinBox_OCBufferScale_valueChanged(double value)
{
    settings().ocBufferScale = value;
    printNotice("OC Buffer scale: %f", value);
}

void DockControl::on_doubleSpinBox_NSBufferScale_valueChanged(double value)
{
    settings().nsBufferScale = value;
    printNotice("NS Buffer scale: %f", value);
}

void DockControl::on_doubleSpinBox_ColorVariationScale_valueChanged(double value)
{
    settings().colorVariationScale = value;
}

void DockControl::on_doubleSpinBox_fmdiff_valueChanged(double value)
{
    settings().fmdiff = value;
}

void DockControl::on_doubleSpinBox_ftolerance_valueChanged(double value)
{
    settings().ftol = value;
    printNotice("ftol: %f", value);
}

void DockControl::on_doubleSpinBox_MultipleDigonAngleOffset_valueChanged(double value)
{
    g_multipleDigonAngleOffset = value;
    if (host) {
        // viewData returns null for a null view, so a missing view is skipped; both views'
        // relationships are refreshed before one call schedules the repaint of both.
        if (ERData* data = host->viewData(primeVis))
            data->refreshRelationships();
        if (ERData* data = host->viewData(dualVis))
            data->refreshRelationships();
        host->updateVisWidgets();
    }
}

void DockControl::on_doubleSpinBox_layerHeight_valueChanged(double value)
{
    g_layerHeight = value;
}

// Stored in g_polygonTransAlpha and shown through a repaint, scheduled only when a host is set.
void DockControl::on_doubleSpinBox_PolyTransAlpha_valueChanged(double value)
{
    g_polygonTransAlpha = value;
    if (host)
        host->updateVisWidgets();
}

// The weights' slots are connected by name and also run from the constructor and from
// syncWidgetsWithSettings, which is how the starting weights reach the settings.
void DockControl::on_doubleSpinBox_AR_valueChanged(double value)
{
    settings().wAR = value;
    printNotice("wAR:%f", value);
}

void DockControl::on_doubleSpinBox_AD_valueChanged(double value)
{
    settings().wAD = value;
    printNotice("wAD:%f", value);
}

void DockControl::on_doubleSpinBox_PS_valueChanged(double value)
{
    settings().wPS = value;
    printNotice("wPS:%f", value);
}

void DockControl::on_doubleSpinBox_TO_valueChanged(double value)
{
    settings().wTO = value;
    printNotice("wTO:%f", value);
}

// In this file wDD is written only here; syncWidgetsWithSettings never writes the DD box, so after
// construction it holds the constructor's 1.0 until the user changes it.
void DockControl::on_doubleSpinBox_DD_valueChanged(double value)
{
    settings().wDD = value;
    printNotice("wDD:%f", value);
}
