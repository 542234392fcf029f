// The control panel: its form, its start-up, its setting slots and its connections to the
// window's commands.

#include "TestSupport.h"
#include "WindowSystem.h"

#include "elements/Constants.h"
#include "erdata/ERData.h"
#include "ui/DockControl.h"
#include "ui/PanelCommands.h"
#include "ui/DockTextEdit.h"
#include "ui_dockcontrol.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using kova::test::log;

namespace {

// Stands in for the window: records every command the panel reaches, by name and value.
class RecordingWindow : public QObject, public ControlPanelHost
{
public:
    // The panel reads the window's own ERData. viewData gives null for every widget, and each
    // repaint request is counted.
    ERData* primeData() override { return &prime; }
    ERData* viewData(OGLWidget*) override { return nullptr; }
    void updateVisWidgets() override { ++repaints; }

    ERData prime;
    int repaints = 0;
    std::vector<std::string> calls;

// Each macro defines a member that appends its own name to calls. SWITCH adds " 1" or " 0",
// INT_VALUE adds the decimal value, and DOUBLE_VALUE adds std::to_string's six decimals, for
// example "2.000000". All four macros are undefined after the list.
#define COMMAND(name) \
    void name() { calls.push_back(#name); }
#define SWITCH(name) \
    void name(bool on) { calls.push_back(std::string(#name " ") + (on ? "1" : "0")); }
#define INT_VALUE(name) \
    void name(int v) { calls.push_back(#name " " + std::to_string(v)); }
#define DOUBLE_VALUE(name) \
    void name(double v) { calls.push_back(#name " " + std::to_string(v)); }
    // One recording member per window command or setting the panel can reach. The recorded name
    // tells which one fired, and its value tells what it was given.
    COMMAND(on_pushButton_GridLayout_clicked) COMMAND(on_pushButton_FDMaxent_FixVerts_clicked)
    COMMAND(on_pushButton_RandomLayout_clicked) COMMAND(rotateSelectedPolygons) COMMAND(scaleSelectedPolygons)
    COMMAND(flipSelectedPolygonAroundTwoVertices) COMMAND(rotateSelectedPolygonAlongIncidentVertex)
    COMMAND(calcDegreeAndCardinality) COMMAND(on_pushButton_HLBFGS_ArithOpt_clicked)
    COMMAND(on_pushButton_HLBFGS_ArithOpt_WithDual_clicked) COMMAND(on_pushButton_HLBFGS_Monogon_clicked)
    COMMAND(on_pushButton_HLBFGS_Monogon_Dual_clicked) COMMAND(optimizeOrdering) COMMAND(optimizeDualOrdering)
    COMMAND(on_pushButton_FixVerts_clicked) COMMAND(on_pushButton_ClearFixedVert_clicked)
    COMMAND(on_pushButton_StopOptimization_clicked) COMMAND(assignReColorByDegree) COMMAND(assignReColorByCard)
    COMMAND(assignReColorByIndex) COMMAND(assignEnColorByIndex) COMMAND(assignEnColorByCard)
    COMMAND(assignEnColorByDegree) COMMAND(syncDualElementColor) COMMAND(syncDualZooming)
    COMMAND(ResetMonogonsAngles) COMMAND(on_pushButton_GridLayoutCircle_clicked) COMMAND(scaleLayout)
    COMMAND(rotateLayout) COMMAND(vreflectLayout) COMMAND(hreflectLayout) COMMAND(d1reflectLayout)
    COMMAND(d2reflectLayout) COMMAND(recenterView) COMMAND(on_pushButton_CalcAverageLength_clicked)
    SWITCH(set_ShowEntities) SWITCH(set_ShowRelationships) SWITCH(set_ShowEntityLabels)
    SWITCH(set_ShowRelationshipLabels) SWITCH(set_ShowEntityIndices) SWITCH(set_ShowRelationshipIndices)
    SWITCH(set_EntityDegreeFilter) SWITCH(set_RelationshipDegreeFilter) SWITCH(set_EntityCardinalityFilter)
    SWITCH(set_polygonCardinalityFilter) SWITCH(set_EntityIndexFilter) SWITCH(set_RelationshipIndexFilter)
    SWITCH(set_PrimeVisWidget_focused) SWITCH(set_DualVisWidget_focused)
    INT_VALUE(on_spinBox_VertexMinDegree_valueChanged) INT_VALUE(on_spinBox_VertexMaxDegree_valueChanged)
    INT_VALUE(on_spinBox_PolyMinDegree_valueChanged) INT_VALUE(on_spinBox_PolyMaxDegree_valueChanged)
    INT_VALUE(on_spinBox_RelationshipCardinalityBottom_valueChanged)
    INT_VALUE(on_spinBox_RelationshipCardinalityTop_valueChanged)
    INT_VALUE(on_spinBox_EntityCardinalityBottom_valueChanged)
    INT_VALUE(on_spinBox_EntityCardinalityTop_valueChanged)
    INT_VALUE(on_spinBox_EntityIndexBottom_valueChanged) INT_VALUE(on_spinBox_EntityIndexTop_valueChanged)
    INT_VALUE(on_spinBox_RelationshipIndexBottom_valueChanged)
    INT_VALUE(on_spinBox_RelationshipIndexTop_valueChanged)
    DOUBLE_VALUE(doubleSpinBox_VertexSize_valueChanged) DOUBLE_VALUE(doubleSpinBox_LensAngle_valueChanged)
    DOUBLE_VALUE(doubleSpinBox_MonogonAspectRatio_valueChanged)
    DOUBLE_VALUE(doubleSpinBox_MonogonSize_valueChanged)
#undef COMMAND
#undef SWITCH
#undef INT_VALUE
#undef DOUBLE_VALUE
};

// Collects Qt's warnings (a failed connection is one) while alive.
struct WarningCatcher
{
    // Clears earlier messages, then keeps only messages that are neither debug nor info. The
    // previous handler is saved so the destructor can put it back.
    WarningCatcher()
    {
        messages().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                messages().push_back(text.toStdString());
        });
    }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    // The handler lambda captures nothing, because it must convert to a plain function pointer. It
    // can therefore reach the messages only through this function-local static.
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    QtMessageHandler previous;
};

// Keeps only the text of each logged line, so echoes can be compared as plain string lists.
std::vector<std::string> texts()
{
    std::vector<std::string> out;
    for (const auto& line : log().lines)
        out.push_back(line.text);
    return out;
}

} // namespace

TEST(ControlPanel, StartUpStoresTheWeightsAndEchoesTheSettingsInOrder)
{
    RecordingWindow window;
    window.prime.fdK = 1.75;
    // The iterations spin box holds integers, so 500.9 is expected to show as 500.
    window.prime.fdIterations = 500.9;
    std::unique_ptr<DockControl> panel;
    {
        // The catcher lives only while the panel is built, so only warnings from construction,
        // such as a failed connection, are checked.
        WarningCatcher warnings;
        panel = std::make_unique<DockControl>(nullptr, nullptr, &window);
        EXPECT_TRUE(WarningCatcher::messages().empty()) << WarningCatcher::messages().front();
    }
    // The start-up echoes in their exact order. Each must also be logged in the green 15, 171, 39.
    const std::vector<std::string> expected = {
        "wAR:0.300000", "wAD:0.160000", "wPS:0.360000", "wTO:0.180000", "wDD:1.000000",
        "Circle Ratio:5.000000", "OC Buffer scale: 0.100000", "PS expected gamma scale:30.000000", "MaxCard:12"};
    EXPECT_EQ(texts(), expected) << log().dump();
    for (const auto& line : log().lines)
        EXPECT_EQ(line.color, QColor(15, 171, 39)) << line.text;

    const MainWindowSettings& s = mainSettings();
    Ui::DockControl* ui = panel->ui;
    struct Shown
    {
        const char* name;
        double shown;
        double stored;
    };
    // Each row pairs a shown spin box value with the value it is stored in. The first ten are also
    // checked against the defaults table.
    const Shown rows[] = {
        {"AR", ui->doubleSpinBox_AR->value(), s.wAR},
        {"AD", ui->doubleSpinBox_AD->value(), s.wAD},
        {"PS", ui->doubleSpinBox_PS->value(), s.wPS},
        {"TO", ui->doubleSpinBox_TO->value(), s.wTO},
        {"DD", ui->doubleSpinBox_DD->value(), s.wDD},
        {"L", ui->doubleSpinBox_ExpectedLength->value(), s.expectedLength},
        {"cut-off", double(ui->spinBox_MaximumPolygonAreaVerticesCount->value()), double(s.maxAreaCard)},
        {"buffer", ui->doubleSpinBox_OCBufferScale->value(), s.ocBufferScale},
        {"gamma", ui->doubleSpinBox_PS_EXPECT_GAMMA->value(), s.psExpectGamma},
        {"radius", ui->doubleSpinBox_CircleRadiusRatio->value(), s.circleRadiusRatio},
        {"K", ui->doubleSpinBox_forceDirectedK->value(), 1.75},
        {"iterations", double(ui->spinBox_FD_Iterations->value()), 500.0},
        {"vertex size", ui->doubleSpinBox_VertexSize->value(), g_vertexSize},
        {"monogon length", ui->doubleSpinBox_MonogonAspectRatio->value(), g_monogonLength},
    };
    // Ten defaults for the first ten rows. K, iterations, vertex size and monogon length are
    // checked only against their stored values.
    const double defaults[] = {0.3, 0.16, 0.36, 0.18, 1.0, 1.0, 12, 0.1, 30, 5.0};
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_DOUBLE_EQ(rows[i].shown, rows[i].stored) << rows[i].name;
        if (i < std::size(defaults)) {
            EXPECT_DOUBLE_EQ(rows[i].stored, defaults[i]) << rows[i].name;
        }
    }
    // Construction must also fill the 11 palette entries: polygonPalette from colorBrewerQ10_2 and
    // secondaryPalette from predefinedDarkColors.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(polygonPalette[i].r, colorBrewerQ10_2[i].r) << i;
        EXPECT_EQ(polygonPalette[i].b, colorBrewerQ10_2[i].b) << i;
        EXPECT_EQ(secondaryPalette[i].g, predefinedDarkColors[i].g) << i;
    }
}

TEST(ControlPanel, FormHoldsItsObjectsRangesAndTexts)
{
    RecordingWindow window;
    DockControl panel(nullptr, nullptr, &window);
    Ui::DockControl* ui = panel.ui;

    // Every object of the form record: widgets, layouts and spacers below the panel.
    int objects = 0;
    // Counts only named widgets and layouts that are children of the panel. Unnamed objects add
    // nothing.
    for (QObject* o : panel.findChildren<QObject*>()) {
        if (qobject_cast<QWidget*>(o) || qobject_cast<QLayout*>(o))
            objects += o->objectName().isEmpty() ? 0 : 1;
    }
    EXPECT_GE(objects, 154); // the two spacers are layout items, not objects

    // The panel opens on its second tab, Optimization, with the tabs placed on the right.
    EXPECT_EQ(ui->tabWidget->currentIndex(), 1);
    EXPECT_EQ(ui->tabWidget->tabText(0), "Vis");
    EXPECT_EQ(ui->tabWidget->tabText(1), "Optimization");
    EXPECT_EQ(ui->tabWidget->tabPosition(), QTabWidget::East);
    EXPECT_EQ(panel.toolTip(), "Relative strength of spring");
    EXPECT_EQ(ui->groupBox_4->title(), "");
    EXPECT_EQ(ui->pushButton_HLBFGS_Monogon_Dual->text(), "Joint Monogons    ");
    EXPECT_EQ(ui->pushButton_HLBFGS_Monogon->text(), "Monogons          ");
    EXPECT_EQ(ui->pushButton_HLBFGS_ArithOpt_WithDual->text(), "Joint Optimize       ");
    // The prime data's tolerance, shown with 8 decimals.
    EXPECT_EQ(ui->doubleSpinBox_FD_tol->text(), "0.00001000");
    EXPECT_TRUE(ui->radioButton_PrimeVisWidget->isChecked());
    EXPECT_FALSE(ui->radioButton_DualVisWidget->isChecked());

    // Values a spin box is asked to hold; what it keeps.
    struct Range
    {
        QDoubleSpinBox* box;
        double asked;
        double kept;
    };
    // A spin box clamps out-of-range values. The lens angle stays in 0.01..179.99, gamma tops out
    // at 180 and rotation bottoms out at -360. The other boxes must accept large values as asked.
    const Range ranges[] = {
        {ui->doubleSpinBox_LensAngle, 0.0, 0.01},
        {ui->doubleSpinBox_LensAngle, 200.0, 179.99},
        {ui->doubleSpinBox_PS_EXPECT_GAMMA, 200.0, 180.0},
        // Average edge lengths and distances of fixed vertices are written here by commands.
        {ui->doubleSpinBox_ExpectedLength, 1234.5, 1234.5},
        {ui->doubleSpinBox_forceDirectedK, 57.25, 57.25},
        {ui->doubleSpinBox_rotateAngle, -400.0, -360.0},
        {ui->doubleSpinBox_VertexSize, 5e7, 5e7},
    };
    for (const Range& r : ranges) {
        r.box->setValue(r.asked);
        EXPECT_DOUBLE_EQ(r.box->value(), r.kept) << r.box->objectName().toStdString() << " asked " << r.asked;
    }
    struct IntRange
    {
        QSpinBox* box;
        int min, max, value;
    };
    // Integer spin boxes checked for their minimum, maximum and starting value.
    const IntRange intRanges[] = {
        {ui->spinBox_RelationshipCardinalityBottom, 2, 10, 2},
        {ui->spinBox_RelationshipCardinalityTop, 3, 10, 10},
        {ui->spinBox_EntityIndexTop, 0, 99, 0},
        {ui->spinBox_VertexMaxDegree, 0, 99, 1},
    };
    for (const IntRange& r : intRanges) {
        EXPECT_EQ(r.box->minimum(), r.min) << r.box->objectName().toStdString();
        EXPECT_EQ(r.box->maximum(), r.max) << r.box->objectName().toStdString();
        EXPECT_EQ(r.box->value(), r.value) << r.box->objectName().toStdString();
    }
}

TEST(ControlPanel, ColourSchemeComboHasItsItemsAndIcons)
{
    RecordingWindow window;
    DockControl panel(nullptr, nullptr, &window);
    QComboBox* combo = panel.ui->comboBox_ColorScheme;
    // 34 schemes in all. Index 5 is ColorBrewer_q_10_2, the same table the polygon palette starts
    // from.
    ASSERT_EQ(combo->count(), 34);
    EXPECT_EQ(combo->currentIndex(), 5);
    const std::pair<int, const char*> names[] = {
        {0, "Rainbow"}, {1, "Red Blue"}, {2, "Red White Blue"}, {3, "predefined"},
        {4, "ColorBrewer_q_10_1"}, {5, "ColorBrewer_q_10_2"}, {6, "equvalent hue"},
        {7, "ColorBrewer Sequential Multihue 0"}, {18, "ColorBrewer Sequential Multihue 11"},
        {19, "ColorBrewer Sequential Singlehue 0"}, {24, "ColorBrewer Sequential Singlehue 5"},
        {25, "ColorBrewer Diverging 0"}, {33, "ColorBrewer Diverging 8"}};
    for (const auto& [index, name] : names)
        EXPECT_EQ(combo->itemText(index).toStdString(), name);
    // Each item's tooltip repeats its text.
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_EQ(combo->itemData(i, Qt::ToolTipRole).toString(), combo->itemText(i)) << i;

    // Each icon is rendered at 100 by 15 pixels and sampled along the middle row, y = 7.
    auto image = [&](int index) { return combo->itemIcon(index).pixmap(100, 15).toImage(); };
    // Palette strips: strip i < 10 starts at trunc(100 i / 11), width 9; the last fills to 100.
    const QImage brewer = image(5);
    ASSERT_EQ(brewer.size(), QSize(100, 15));
    // trunc(100 i / 11) for i = 0..10. For example, i = 1 gives 9.09, so 9, and i = 10 gives 90.9,
    // so 90.
    const int stripStart[] = {0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90};
    // A colour over the white ground, by its alpha.
    auto overWhite = [](const ColorRGBA& c, double channel) {
        // The swatch is blended onto white by its alpha. For example, red 188 at alpha 127 gives
        // 188*0.498 + 255*0.502 ≈ 221.6, and the 1.5 margin absorbs rounding.
        return channel * c.a / 255.0 + 255.0 * (1.0 - c.a / 255.0);
    };
    auto expectStrip = [&](int x, const ColorRGBA& c) {
        const QColor got = brewer.pixelColor(x, 7);
        EXPECT_NEAR(got.red(), overWhite(c, c.r), 1.5) << "x " << x;
        EXPECT_NEAR(got.green(), overWhite(c, c.g), 1.5) << "x " << x;
        EXPECT_NEAR(got.blue(), overWhite(c, c.b), 1.5) << "x " << x;
    };
    // Checks the first and the ninth pixel of each strip, plus pixel 99, where the last strip
    // reaches the edge.
    for (int i = 0; i < 11; ++i) {
        expectStrip(stripStart[i], colorBrewerQ10_2[i]);
        expectStrip(stripStart[i] + 8, colorBrewerQ10_2[i]);
    }
    expectStrip(99, colorBrewerQ10_2[10]);
    const QImage rainbow = image(0);
    // The rainbow runs from blue at the left edge to red at the right.
    EXPECT_GT(rainbow.pixelColor(0, 7).blue(), 240);
    EXPECT_GT(rainbow.pixelColor(99, 7).red(), 240);
    const QImage hues = image(6);
    EXPECT_EQ(hues.pixelColor(4, 7).rgb(), QColor::fromHsl(0, 255, 127).rgb());
    EXPECT_EQ(hues.pixelColor(95, 7).rgb(), QColor::fromHsl(0, 255, 127).rgb()); // hue 360 is red again
    // Pixel 13 lies in the second strip, whose hue is 36. This implies steps of 36 degrees per
    // strip, so strip 10 reaches 360, which is red again.
    EXPECT_EQ(hues.pixelColor(9 + 4, 7).rgb(), QColor::fromHsl(36, 255, 127).rgb());
}

TEST(ControlPanel, OptimisationButtonsToggleTheFiveGroupsOnly)
{
    RecordingWindow window;
    DockControl panel(nullptr, nullptr, &window);
    Ui::DockControl* ui = panel.ui;
    struct Row
    {
        QWidget* widget;
        bool followsToggle;
    };
    // The five group boxes and the controls listed with them must follow the toggle. The stop
    // button, the view tab, layout rotation and the show-entities box must stay enabled either
    // way.
    const Row rows[] = {
        {ui->groupBox_OptimizationParas, true},  {ui->groupBox_BFGS_Solvers, true},
        {ui->groupBox_ForceDirected, true},      {ui->groupBox_FixVerts, true},
        {ui->groupBox_optimization_settings, true}, {ui->pushButton_ResetMonogonsAngles, true},
        {ui->pushButton_HLBFGS_ArithOpt, true},  {ui->doubleSpinBox_AR, true},
        {ui->pushButton_StopOptimization, false}, {ui->ViewTab, false},
        {ui->pushButton_RotateLayout, false},    {ui->checkBox_ShowEntities, false},
    };
    // Disabling first and enabling last also checks that the panel ends fully enabled.
    for (bool enable : {false, true}) {
        panel.toggleOptimizationButtons(enable);
        for (const Row& r : rows)
            EXPECT_EQ(r.widget->isEnabled(), r.followsToggle ? enable : true)
                << r.widget->objectName().toStdString() << " after " << enable;
    }
}

TEST(ControlPanel, ControlsReachTheWindowOncePerUserAction)
{
    RecordingWindow window;
    DockControl panel(nullptr, nullptr, &window);
    panel.show();
    // The panel must be on screen before the real mouse clicks below reach it.
    ASSERT_TRUE(kova::test::waitExposed(&panel));
    Ui::DockControl* ui = panel.ui;

    // A real click runs the command once; setting the check box from code runs nothing.
    ui->tabWidget->setCurrentIndex(0);
    // The Vis tab is current from here on, so these clicks reach visible controls.
    QTest::mouseClick(ui->pushButton_RotateLayout, Qt::LeftButton);
    QTest::mouseClick(ui->checkBox_ShowEntities, Qt::LeftButton);
    // These changes come from code, not the user, and the expected list shows that neither reaches
    // the window.
    ui->checkBox_ShowEntities->setChecked(true);
    ui->checkBox_ShowEntities->setChecked(false);
    // Switching the focus buttons delivers both halves of the change.
    ui->radioButton_DualVisWidget->setChecked(true);
    ui->radioButton_PrimeVisWidget->setChecked(true);
    // Unlike the check box, a value set from code does reach the window.
    ui->spinBox_EntityIndexTop->setValue(7);
    const std::vector<std::string> expected = {"rotateLayout",
                                               "set_ShowEntities 0",
                                               "set_PrimeVisWidget_focused 0",
                                               "set_DualVisWidget_focused 1",
                                               "set_DualVisWidget_focused 0",
                                               "set_PrimeVisWidget_focused 1",
                                               "on_spinBox_EntityIndexTop_valueChanged 7"};
    EXPECT_EQ(window.calls, expected);
}

TEST(ControlPanel, SettingSlotsStoreAndEchoWhatHappened)
{
    RecordingWindow window;
    DockControl panel(nullptr, nullptr, &window);
    MainWindowSettings& s = mainSettings();
    struct Row
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> stored;
        std::vector<std::string> echo;
    };
    // Rows share the global settings and run in order. "radio off", "PS type past the table",
    // "sort attribute past" and "same value again" each pass only because the row before left its
    // value in place.
    const Row rows[] = {
        {"descending", [&] { panel.on_radioButton_DescendingOrder_toggled(true); }, [] { return !sortAscending; },
         {"Sort in descending"}},
        {"radio off changes nothing", [&] { panel.on_radioButton_AscendingOrder_toggled(false); },
         [] { return !sortAscending; }, {}},
        {"TO type", [&] { panel.on_radioButton_UseDisTO_ConTO_toggled(true); },
         [] { return g_toType == UseDisTO_ConTO; }, {"Use continuous TO + Discrete TO"}},
        {"swap energy", [&] { panel.on_radioButton_ReorderWithOnlyGeometry_toggled(true); },
         [] { return g_swapEnergyType == ReorderWithOnlyGeometry; }, {"Reorder with only GEO"}},
        {"skip digons off", [&] { panel.on_checkBox_skipDiagons_clicked(false); }, [&] { return !s.skipDigons; }, {}},
        {"skip digons on", [&] { panel.on_checkBox_skipDiagons_clicked(true); }, [&] { return s.skipDigons; },
         {"turn on skipped digons"}},
        {"save layouts on", [&] { panel.on_checkBox_SaveEvaluatedLayouts_toggled(true); },
         [&] { return s.saveEvaluatedLayouts; }, {"Evaluated layouts will be saved"}},
        {"save layouts off", [&] { panel.on_checkBox_SaveEvaluatedLayouts_toggled(false); },
         [&] { return !s.saveEvaluatedLayouts; }, {"Evaluated layouts will not be saved"}},
        {"PS type", [&] { panel.on_comboBox_PolygonSeparationType_currentIndexChanged(6); },
         [] { return g_psType == 6; }, {std::string("PS Type ") + psTypeNames[6]}},
        {"PS type past the table", [&] { panel.on_comboBox_PolygonSeparationType_currentIndexChanged(8); },
         [] { return g_psType == 6; }, {}},
        {"PS type negative", [&] { panel.on_comboBox_PolygonSeparationType_currentIndexChanged(-1); },
         [] { return g_psType == 6; }, {}},
        {"sort attribute", [&] { panel.on_comboBox_PrimarySortAttribute_currentIndexChanged(4); },
         [&] { return s.primarySortAttribute == 4; }, {}},
        {"sort attribute past", [&] { panel.on_comboBox_PrimarySortAttribute_currentIndexChanged(5); },
         [&] { return s.primarySortAttribute == 4; }, {}},
        {"sort attribute negative", [&] { panel.on_comboBox_SecondarySortAttribute_currentIndexChanged(-1); },
         [&] { return s.secondarySortAttribute == 1; }, {}},
        {"max L", [&] { panel.on_doubleSpinBox_MaxLRatio_valueChanged(4.5); }, [&] { return s.maxLRatio == 4.5; },
         {"Max L ratio:4.500000"}},
        {"min L", [&] { panel.on_doubleSpinBox_MinLRatio_valueChanged(0.5); }, [&] { return s.minLRatio == 0.5; },
         {"Min L ratio:0.500000"}},
        {"threshold", [&] { panel.on_doubleSpinBox_EnergyDivisionThreshold_valueChanged(2e-9); },
         [&] { return s.energyDivisionThreshold == 2e-9; }, {"Energy Division Threshold: 2.0000e-09"}},
        {"line search", [&] { panel.on_spinBox_HLBFGS_LinesearchITERMAX_valueChanged(33); },
         [&] { return s.lineSearchIterMax == 33; }, {"HLBFG linesearch IterMax:33"}},
        {"cut-off from its box", [&] { panel.ui->spinBox_MaximumPolygonAreaVerticesCount->setValue(9); },
         [&] { return s.maxAreaCard == 9; }, {"MaxCard:9"}},
        {"same value again", [&] { panel.ui->spinBox_MaximumPolygonAreaVerticesCount->setValue(9); },
         [&] { return s.maxAreaCard == 9; }, {}},
        {"expected length, silent", [&] { panel.ui->doubleSpinBox_ExpectedLength->setValue(250.5); },
         [&] { return s.expectedLength == 250.5; }, {}},
        {"alpha sync", [&] { panel.ui->checkBox_SyncWithAlpha->setChecked(true); }, [] { return g_syncWithAlpha; },
         {}},
        {"attraction", [&] { panel.on_checkBox_UseAttractionPS_toggled(false); }, [&] { return !s.useAttractionPS; },
         {"Not use Attraction in PS"}},
        {"reordering", [&] { panel.on_checkBox_OptimizeWithReordering_toggled(false); },
         [] { return !g_optimizeWithReordering; }, {"NO reordering"}},
    };
    // The log is cleared per row, so each echo list holds only that row's lines.
    for (const Row& r : rows) {
        log().clear();
        r.act();
        EXPECT_TRUE(r.stored()) << r.what;
        EXPECT_EQ(texts(), r.echo) << r.what;
    }

    // Slots that repaint ask the window once each.
    window.repaints = 0;
    panel.on_doubleSpinBox_GradArrowScale_valueChanged(2.0);
    panel.on_doubleSpinBox_PolyTransAlpha_valueChanged(0.5);
    panel.on_doubleSpinBox_MultipleDigonAngleOffset_valueChanged(25.0);
    EXPECT_EQ(window.repaints, 3);
    EXPECT_EQ(g_gradientArrowScale, 2.0);
    EXPECT_EQ(g_multipleDigonAngleOffset, 25.0);
}

