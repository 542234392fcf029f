// Colour commands: ramps and palettes from the control panel's scheme, colouring by
// attribute, palette, hues and clusters, single colours and the dual's colours.

#include "ui/MainWindow.h"

#include "elements/Constants.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Palette.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/ColorSettingDialog.h"
#include "ui/changePolygonColorDialog.h"
#include "ui_dockcontrol.h"
#include "vis/OGLWidget.h"

#include <QColor>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Attribute types of the data set's colouring operations.
constexpr int kRegularity = 0;
constexpr int kArea = 1;
constexpr int kDegree = 2;
constexpr int kCard = 3;
constexpr int kIndex = 4;

// Variation modes of distinguishAdjacentColors.
constexpr int kHueMode = 0;
constexpr int kAlphaMode = 1;

// The 11 even hues of the palette at lightness 191, alpha 127.
void evenHues(ColorRGBA* out)
{
    // Hue steps are about 360/11 degrees, truncated to int: i = 1 gives hue 32 and i = 10 gives
    // 327, so the 11 hues never wrap back to the first one.
    for (int i = 0; i < 11; ++i) {
        const QColor c = QColor::fromHsl(int(32.72727 * i), 255, 191);
        out[i] = ColorRGBA{double(c.red()), double(c.green()), double(c.blue()), 127.0};
    }
}

} // namespace

ColorGradient MainWindow::getCurrentColorGradient()
{
    // The global scope qualifier is needed because this member has the same name, and an
    // unqualified call would recurse into itself.
    return ::getCurrentColorGradient(dockControl->ui->comboBox_ColorScheme->currentIndex());
}

void MainWindow::updateCardColors()
{
    const int scheme = dockControl->ui->comboBox_ColorScheme->currentIndex();
    // Scheme indexes 0–2 are continuous gradients and set no palette here, nor does any index
    // above 33. Each range is offset into its table: scheme 10 selects
    // colorBrewerSequentialMultihue[3], and scheme 30 selects colorBrewerDiverging[5]. Every
    // branch passes 11 entries.
    if (scheme == 3) {
        setPolygonPalette(predefinedColors, 11);
    } else if (scheme == 4) {
        setPolygonPalette(colorBrewerQ10_1, 11);
    } else if (scheme == 5) {
        setPolygonPalette(colorBrewerQ10_2, 11);
    } else if (scheme == 6) {
        ColorRGBA hues[11];
        evenHues(hues);
        setPolygonPalette(hues, 11);
    } else if (scheme >= 7 && scheme <= 18) {
        setPolygonPalette(colorBrewerSequentialMultihue[scheme - 7], 11);
    } else if (scheme >= 19 && scheme <= 24) {
        setPolygonPalette(colorBrewerSequentialSinglehue[scheme - 19], 11);
    } else if (scheme >= 25 && scheme <= 33) {
        setPolygonPalette(colorBrewerDiverging[scheme - 25], 11);
    }
}

// The focused data set after the common checks, then both views repainted.
void MainWindow::recolorFocusedData(const std::function<void(ERData&)>& recolor)
{
    // With no focused data set the callback is skipped and nothing is repainted.
    if (!hasFocusedVisData())
        return;
    // Both views are repainted only after the callback returns, so a callback that changes several
    // colours causes a single redraw.
    recolor(*focusedVis->erData);
    updateVisWidgets();
}

void MainWindow::assignEnColorByDegree()
{
    recolorFocusedData([&](ERData& data) {
        data.colorEntitiesByAttribute(kDegree, getCurrentColorGradient());
    });
}

void MainWindow::assignEnColorByCard()
{
    recolorFocusedData([&](ERData& data) {
        data.colorEntitiesByAttribute(kCard, getCurrentColorGradient());
    });
}

void MainWindow::assignEnColorByIndex()
{
    recolorFocusedData([&](ERData& data) {
        data.colorEntitiesByAttribute(kIndex, getCurrentColorGradient());
    });
}

void MainWindow::assignReColorByDegree()
{
    recolorFocusedData([&](ERData& data) {
        data.colorRelationshipsByAttribute(kDegree, getCurrentColorGradient());
    });
}

void MainWindow::assignReColorByCard()
{
    recolorFocusedData([&](ERData& data) {
        // The question is always asked, but for schemes 0–2 the answer is ignored and the gradient
        // is used. Example: scheme 5 with the answer "no" loads colorBrewerQ10_2 into the palette
        // and then colours by cardinality from it.
        const bool continuous = confirmWarning("Use color pallette as continuous?");
        if (continuous || dockControl->ui->comboBox_ColorScheme->currentIndex() < 3) {
            data.colorRelationshipsByAttribute(kCard, getCurrentColorGradient());
        } else {
            // The palette is set before the palette-based colouring runs, so it reads the scheme
            // chosen now.
            updateCardColors();
            data.colorRelationshipsByCardPalette();
        }
    });
}

void MainWindow::assignReColorByIndex()
{
    recolorFocusedData([&](ERData& data) {
        data.colorRelationshipsByAttribute(kIndex, getCurrentColorGradient());
    });
}

void MainWindow::assignReColorByAreaEnergy()
{
    recolorFocusedData([&](ERData& data) {
        data.colorRelationshipsByAttribute(kArea, getCurrentColorGradient());
    });
}

void MainWindow::assignReColorByAspectRatioEnergy()
{
    recolorFocusedData([&](ERData& data) {
        data.colorRelationshipsByAttribute(kRegularity, getCurrentColorGradient());
    });
}

void MainWindow::assignElementsColorBrewer1()
{
    recolorFocusedData([&](ERData& data) {
        // These fixed-palette commands ignore the scheme combo box and always load their own
        // table.
        setPolygonPalette(colorBrewerQ10_1, 11);
        data.colorRelationshipsByCardPalette();
    });
}

void MainWindow::assignElementsColorBrewer2()
{
    recolorFocusedData([&](ERData& data) {
        setPolygonPalette(colorBrewerQ10_2, 11);
        data.colorRelationshipsByCardPalette();
    });
}

void MainWindow::assignElementsColorPredefined()
{
    recolorFocusedData([&](ERData& data) {
        setPolygonPalette(predefinedColors, 11);
        data.colorRelationshipsByCardPalette();
        // Entities are set to one opaque blue after the relationships take the palette.
        data.setAllEntityColors(ColorRGBA{0.0, 0.0, 1.0, 1.0});
    });
}

void MainWindow::assignElementColorEvenHueDistance()
{
    recolorFocusedData([&](ERData& data) {
        ColorRGBA hues[11];
        evenHues(hues);
        setPolygonPalette(hues, 11);
        data.colorRelationshipsByCardPalette();
    });
}

void MainWindow::assignEnColorByDual()
{
    recolorFocusedData([&](ERData& data) {
        // For schemes 0–2 or above 33 the palette is left as it was, so entities take whatever
        // palette was loaded last.
        updateCardColors();
        data.colorEntitiesByDegreePalette();
    });
}

void MainWindow::assignRelationshipColorsBySetIntersections()
{
    recolorFocusedData([&](ERData& data) {
        data.colorRelationshipsBySetIntersections();
    });
}

void MainWindow::assignReColorByCluster()
{
    // Runs without the focused-data check and works from relationshipClusters. Every relationship
    // in a cluster gets the same random colour at alpha 0.8, and each call draws new colours.
    for (const std::vector<Relationship*>& cluster : relationshipClusters) {
        const double r = std::rand() / 32767.0;
        const double g = std::rand() / 32767.0;
        const double b = std::rand() / 32767.0;
        for (Relationship* re : cluster)
            re->setColor(ColorRGBA{r, g, b, 0.8});
    }
    updateVisWidgets();
}

void MainWindow::variateRelationshipHues()
{
    recolorFocusedData([&](ERData& data) {
        // The scale is logged before the variation is applied.
        printNotice("color variation:%f", colorVariationScale);
        data.distinguishAdjacentColors(kHueMode, colorVariationScale);
    });
}

void MainWindow::VariateRelationshipTrans()
{
    recolorFocusedData([&](ERData& data) {
        data.distinguishAdjacentColors(kAlphaMode, colorVariationScale);
    });
}

void MainWindow::syncDualElementColor()
{
    recolorFocusedData([&](ERData& data) {
        // The global flag is passed through unchanged; only syncDualColors interprets it.
        data.syncDualColors(g_syncWithAlpha);
    });
}

void MainWindow::on_actionAssign_Entities_Color_triggered()
{
    if (!hasFocusedVisData())
        return;
    // Parented to the window: while it is open no command can replace the data it colours.
    auto dialog = std::make_unique<ColorSettingDialog>(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->exec();
    // On cancel nothing is changed or repainted.
    if (!dialog->accepted)
        return;
    // One colour replaces the colour of every entity in the focused data set.
    focusedVis->erData->setAllEntityColors(ColorRGBA{dialog->r, dialog->g, dialog->b, dialog->a});
    updateVisWidgets();
}

void MainWindow::on_actionAssign_Relationships_Color_triggered()
{
    if (!hasFocusedVisData())
        return;
    // The dialog gets the data set and the current palette. No result is read back and no repaint
    // is done here, unlike the other dialogs.
    auto dialog = std::make_unique<changePolygonColorDialog>(focusedVis->erData, this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setColorsFromTable(polygonPalette);
    dialog->exec();
}

void MainWindow::on_actionChange_Entity_Boundary_Color_triggered()
{
    if (!hasFocusedVisData())
        return;
    auto dialog = std::make_unique<ColorSettingDialog>(this);
    // The dialog is preloaded with the current boundary colour, which is read from the same array
    // that is written back below.
    const double* c = focusedVis->entityBoundaryColor;
    dialog->setColor(ColorRGBA{c[0], c[1], c[2], c[3]});
    dialog->setWindowModality(Qt::WindowModal);
    dialog->exec();
    if (!dialog->accepted)
        return;
    focusedVis->entityBoundaryColor[0] = dialog->r;
    focusedVis->entityBoundaryColor[1] = dialog->g;
    focusedVis->entityBoundaryColor[2] = dialog->b;
    focusedVis->entityBoundaryColor[3] = dialog->a;
    // Only the focused view is repainted, because the boundary colour belongs to that view and not
    // to the shared data.
    focusedVis->update();
}

void MainWindow::on_pushButton_assigColor_clicked()
{
    // The selection comes from primeVis, not the focused view, and there is no focused-data check.
    // An empty selection returns before any dialog opens.
    const std::vector<Relationship*> selected = primeVis->selectedRelationshipList;
    if (selected.empty())
        return;
    auto dialog = std::make_unique<ColorSettingDialog>(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->exec();
    if (!dialog->accepted)
        return;
    // Every selected relationship gets the same colour, and the change is shown in both views.
    for (Relationship* re : selected)
        re->setColor(ColorRGBA{dialog->r, dialog->g, dialog->b, dialog->a});
    updateVisWidgets();
}
