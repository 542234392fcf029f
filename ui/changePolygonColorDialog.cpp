/*
 * Shows the relationship palette as eleven rows of four spin boxes (red, green, blue, alpha), with
 * a swatch button for each row, and copies values between these rows and ColorRGBA tables. The
 * spin boxes hold the edited values: editing one restyles its row's swatch, and picking a swatch
 * fills its spin boxes. Only apply writes the rows into polygonPalette, recolours the data set and
 * redraws. Slots named in the on_ pattern are wired by setupUi; the rest are connected in the
 * constructor.
 */
#include "ui/changePolygonColorDialog.h"

#include "elements/ColorFile.h"
#include "elements/Constants.h"
#include "elements/Log.h"
#include "elements/Palette.h"
#include "elements/Prompt.h"
#include "erdata/ERData.h"
#include "io/ColorScheme.h"
#include "ui/MainWindow.h"

#include <QColorDialog>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

namespace {

QString styleNumber(double v)
{
    // %g drops a zero fraction, so 255.0 is formatted as "255" and 0.5 as "0.5".
    return QString::asprintf("%g", v);
}

const QString kSchemeFilter = QStringLiteral("Polygon Colors Scheme (*.PolyColors)");

} // namespace

std::optional<QColor> pickColor(QWidget* parent, const QColor& initial)
{
    QColorDialog picker(parent);
    // The alpha option first: without it the dialog drops the initial colour's alpha.
    picker.setOption(QColorDialog::ShowAlphaChannel);
    picker.setCurrentColor(initial);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.selectedColor();
}

QString colorButtonStyle(const QString& r, const QString& g, const QString& b, const QString& a)
{
    return QStringLiteral("background-color: rgba(%1, %2, %3, %4);").arg(r, g, b, a);
}

changePolygonColorDialog::changePolygonColorDialog(ERData* data, QWidget* parent)
    : QDialog(parent), data(data)
{
    // setupUi connects the on_ slots by name; the swatch, spin-box, save and load slots follow no
    // such pattern, so they are connected below.
    ui.setupUi(this);
    saveButton = ui.pushButton_saveColorScheme;
    loadButton = ui.pushButton_LoadColorScheme;
    connect(saveButton, &QPushButton::clicked, this, &changePolygonColorDialog::save_Color_Scheme);
    connect(loadButton, &QPushButton::clicked, this, &changePolygonColorDialog::load_Color_Scheme);
    static const char channels[4] = {'R', 'G', 'B', 'A'};
    for (int row = 0; row < kRows; ++row) {
        colorButtons[row] = findChild<QPushButton*>(QString("pushButton_C_%1").arg(row + 1));
        connect(colorButtons[row], &QPushButton::clicked, this, &changePolygonColorDialog::pushButtonColorClicked);
        for (int c = 0; c < 4; ++c) {
            // Row 2's green box, for example, is spinBox_Color_G_3, because the names count rows
            // from 1.
            spinBoxes[row][c] = findChild<QSpinBox*>(QString("spinBox_Color_%1_%2").arg(channels[c]).arg(row + 1));
            connect(spinBoxes[row][c], QOverload<int>::of(&QSpinBox::valueChanged), this,
                    &changePolygonColorDialog::spinBoxColorChanged);
        }
    }
}

void changePolygonColorDialog::setColorsFromTable(const ColorRGBA* table)
{
    for (int row = 0; row < kRows; ++row) {
        const double v[4] = {table[row].r, table[row].g, table[row].b, table[row].a};
        for (int c = 0; c < 4; ++c) {
            // Cut toward zero; the spin box holds the result to 0..255, and anything that is
            // no number at all reads as 0.
            const double t = std::isfinite(v[c]) ? std::trunc(v[c]) : 0.0;
            // Clamping before the cast keeps huge values inside the int range: 300.7 becomes 256
            // here and then 255 in the box, and -3.5 becomes -1 here and then 0.
            spinBoxes[row][c]->setValue(int(std::clamp(t, -1.0, 256.0)));
        }
    }
    // The swatches are restyled last, from the table's own values, after the setValue calls have
    // already restyled them from the spin boxes.
    updateColorButtons(table);
}

void changePolygonColorDialog::copyColorsToTable(ColorRGBA* table) const
{
    for (int row = 0; row < kRows; ++row)
        table[row] = ColorRGBA{double(spinBoxes[row][0]->value()), double(spinBoxes[row][1]->value()),
                               double(spinBoxes[row][2]->value()), double(spinBoxes[row][3]->value())};
}

std::vector<int> changePolygonColorDialog::selectedColorIndices() const
{
    std::vector<int> rows;
    for (int row = 0; row < kRows; ++row) {
        // Rows come out in ascending order, and a box that is not found counts as unchecked.
        auto* box = findChild<QCheckBox*>(QString("checkBox_ColorSelect_%1").arg(row + 1));
        if (box && box->isChecked())
            rows.push_back(row);
    }
    return rows;
}

void changePolygonColorDialog::updateColorButtons(const ColorRGBA* table)
{
    for (int row = 0; row < kRows; ++row)
        colorButtons[row]->setStyleSheet(colorButtonStyle(styleNumber(table[row].r), styleNumber(table[row].g),
                                                          styleNumber(table[row].b), styleNumber(table[row].a)));
}

QColor changePolygonColorDialog::rowColor(int row) const
{
    return QColor(spinBoxes[row][0]->value(), spinBoxes[row][1]->value(), spinBoxes[row][2]->value(),
                  spinBoxes[row][3]->value());
}

void changePolygonColorDialog::apply()
{
    // The palette is written first so that the data set recolours from the edited values; the data
    // set and the window are each skipped when null.
    copyColorsToTable(polygonPalette);
    if (data)
        data->colorRelationshipsByCardPalette();
    if (g_mainWindow)
        g_mainWindow->updateVisWidgets();
}

void changePolygonColorDialog::on_buttonBox_accepted()
{
    apply();
}

// Cancelling writes nothing, so the palette keeps whatever the last apply gave it.
void changePolygonColorDialog::on_buttonBox_rejected() {}

void changePolygonColorDialog::on_pushButton_UpdateColors_clicked()
{
    apply();
}

void changePolygonColorDialog::on_pushButton_resetToDefaultColors_clicked()
{
    // The palette is reset and the rows are refilled from it. The views are redrawn, but
    // colorRelationshipsByCardPalette is not called here.
    setPolygonPalette(colorBrewerQ10_2, kRows);
    setColorsFromTable(polygonPalette);
    if (g_mainWindow)
        g_mainWindow->updateVisWidgets();
}

void changePolygonColorDialog::on_pushButton_SetPolygonColorsAsSelected_clicked()
{
    const std::vector<int> rows = selectedColorIndices();
    // Exactly one checked row is needed. Its four values are then copied into every row, including
    // the source row.
    if (rows.size() != 1) {
        printError("please pick one color");
        return;
    }
    int v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = spinBoxes[rows[0]][c]->value();
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < 4; ++c)
            spinBoxes[row][c]->setValue(v[c]);
}

void changePolygonColorDialog::on_pushButton_SwapSelectedColors_clicked()
{
    const std::vector<int> rows = selectedColorIndices();
    if (rows.size() != 2) {
        printError("please pick two color");
        return;
    }
    // The first value is held aside before its box is overwritten, so rows 2 and 5, for example,
    // end up with each other's values.
    for (int c = 0; c < 4; ++c) {
        const int first = spinBoxes[rows[0]][c]->value();
        spinBoxes[rows[0]][c]->setValue(spinBoxes[rows[1]][c]->value());
        spinBoxes[rows[1]][c]->setValue(first);
    }
}

void changePolygonColorDialog::on_pushButton_OutputColorInfo_clicked()
{
    // Prints three lines per row, 33 in all, each in that row's colour.
    for (int row = 0; row < kRows; ++row) {
        const QColor c = rowColor(row);
        printWithColor(c, "RGBA(%d, %d, %d, %d)", c.red(), c.green(), c.blue(), c.alpha());
        printWithColor(c, "HSVA(%d, %d, %d, %d)", c.hsvHue(), c.hsvSaturation(), c.value(), c.alpha());
        printWithColor(c, "HSLA(%d, %d, %d, %d)", c.hslHue(), c.hslSaturation(), c.lightness(), c.alpha());
    }
}

void changePolygonColorDialog::on_pushButton_addToColorPalette_clicked() {}

void changePolygonColorDialog::pushButtonColorClicked()
{
    int row = 0;
    // The swatch is found by comparing each button with sender(); a call not made through a signal
    // finds no row and returns.
    while (row < kRows && colorButtons[row] != sender())
        ++row;
    if (row == kRows)
        return;
    const QColor initial = colorButtons[row]->palette().color(QPalette::Window);
    const std::optional<QColor> chosen = pickColor(this, initial);
    if (!chosen)
        return;
    const int v[4] = {chosen->red(), chosen->green(), chosen->blue(), chosen->alpha()};
    // Each setValue restyles the swatch through spinBoxColorChanged; the palette itself changes
    // only on apply.
    for (int c = 0; c < 4; ++c)
        spinBoxes[row][c]->setValue(v[c]);
}

void changePolygonColorDialog::spinBoxColorChanged(int)
{
    for (int row = 0; row < kRows; ++row) {
        for (int c = 0; c < 4; ++c) {
            // The changed value itself is not used: the row is found from the sender, and all four
            // of its boxes are read.
            if (spinBoxes[row][c] != sender())
                continue;
            const QColor color = rowColor(row);
            colorButtons[row]->setStyleSheet(colorButtonStyle(QString::number(color.red()),
                                                              QString::number(color.green()),
                                                              QString::number(color.blue()),
                                                              QString::number(color.alpha())));
            return;
        }
    }
}

void changePolygonColorDialog::load_Color_Scheme()
{
    const std::optional<QString> path = prompt().openFileName(
        nullptr, "Open Color Scheme file", QString::fromStdString(lastOpenDir), kSchemeFilter);
    if (!path || path->isEmpty())
        return;
    const std::vector<ColorRGBA> colors = readColorFile(path->toStdString());
    // The file must give exactly kRows colours; otherwise no row is changed.
    if (colors.size() != kRows) {
        printError("Incorrect colors number");
        return;
    }
    setColorsFromTable(colors.data());
}

void changePolygonColorDialog::save_Color_Scheme()
{
    const std::optional<QString> path = prompt().saveFileName(
        this, "Save Color Scheme to a txt...", QString::fromStdString(lastOpenDir), kSchemeFilter);
    if (!path || path->isEmpty())
        return;
    // Saving writes the rows as they stand, without applying them to the palette.
    std::vector<ColorRGBA> colors(kRows);
    copyColorsToTable(colors.data());
    writeColorScheme(path->toStdString(), colors);
}
