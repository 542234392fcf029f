// The polygon colour dialog and the colour setting dialog: rows and swatches, apply and reset,
// selection operations, scheme files, the colour listing and the picked colours.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Constants.h"
#include "elements/Palette.h"
#include "ui/ColorSettingDialog.h"
#include "ui/changePolygonColorDialog.h"
#include "ui_ColorSettingDialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using kova::test::log;
using kova::test::makeData;
using kova::test::readFile;
using kova::test::writeFile;

namespace {

// Runs `act` on the colour picker once the code under test has opened it (modal, so the
// picker is driven from inside its own event loop).
void whenPickerOpens(std::function<void(QColorDialog*)> act)
{
    // Zero delay queues the lambda on the event loop, so it runs only once the caller's click has
    // entered the picker's own modal loop. The picker is found as the active modal widget, and the
    // ASSERT fails the test if nothing modal is open at that point.
    QTimer::singleShot(0, [act] {
        auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        act(picker);
    });
}

// Reads the four spin boxes of row r in column order, which the tests compare against the red,
// green, blue and alpha of an rgba swatch.
std::vector<int> row(const changePolygonColorDialog& d, int r)
{
    std::vector<int> v;
    for (int c = 0; c < 4; ++c)
        v.push_back(d.spinBoxes[r][c]->value());
    return v;
}

// Collects all kRows rows so that a whole dialog state can be compared before and after an action.
std::vector<std::vector<int>> rows(const changePolygonColorDialog& d)
{
    std::vector<std::vector<int>> all;
    for (int r = 0; r < changePolygonColorDialog::kRows; ++r)
        all.push_back(row(d, r));
    return all;
}

// Unchecks every row before checking the given ones, so no selection carries over from an earlier
// case. Check boxes are found by a 1-based name suffix: row 0 is checkBox_ColorSelect_1.
void select(changePolygonColorDialog& d, std::initializer_list<int> selected)
{
    for (int r = 0; r < changePolygonColorDialog::kRows; ++r)
        d.findChild<QCheckBox*>(QString("checkBox_ColorSelect_%1").arg(r + 1))->setChecked(false);
    for (int r : selected)
        d.findChild<QCheckBox*>(QString("checkBox_ColorSelect_%1").arg(r + 1))->setChecked(true);
}

// Repeats one scheme line count times, each ending in a newline. For example, schemeLines(2, "1 2
// 3 4") gives "1 2 3 4\n1 2 3 4\n".
std::string schemeLines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

// The fixture resets the global polygonPalette to the 11 colorBrewerQ10_2 entries before each
// test, because tests change the palette. The dialog is built with no data.
struct PolygonDialogTest : ::testing::Test
{
    PolygonDialogTest() { setPolygonPalette(colorBrewerQ10_2, 11); }
    changePolygonColorDialog dialog{nullptr};
};

} // namespace

TEST_F(PolygonDialogTest, DefaultPaletteRowsAndSwatchesFollowTheSpinBoxes)
{
    dialog.setColorsFromTable(polygonPalette);
    EXPECT_EQ(row(dialog, 0), (std::vector<int>{188, 128, 189, 127}));
    EXPECT_EQ(dialog.colorButtons[0]->styleSheet(), "background-color: rgba(188, 128, 189, 127);");
    EXPECT_EQ(dialog.windowTitle(), "changePolygonColorDialog");

    // Any change of a spin box restyles its row only.
    dialog.spinBoxes[4][1]->setValue(7);
    // Only green changed to 7. The other three channels of swatch 4 still come from the palette
    // entry, and swatch 0 keeps its old style.
    EXPECT_EQ(dialog.colorButtons[4]->styleSheet(),
              QString("background-color: rgba(%1, 7, %2, %3);")
                  .arg(int(polygonPalette[4].r))
                  .arg(int(polygonPalette[4].b))
                  .arg(int(polygonPalette[4].a)));
    EXPECT_EQ(dialog.colorButtons[0]->styleSheet(), "background-color: rgba(188, 128, 189, 127);");

    // copyColorsToTable writes every row back as doubles. Row 4 carries the edited green, and row
    // 10 keeps the palette value.
    ColorRGBA table[11];
    dialog.copyColorsToTable(table);
    EXPECT_EQ(table[4].g, 7.0);
    EXPECT_EQ(table[10].r, polygonPalette[10].r);
}

TEST(PolygonDialog, UpdateResetAndCancelActOnThePaletteAndTheRelationships)
{
    setPolygonPalette(colorBrewerQ10_2, 11);
    std::vector<Point3> points(12, Point3{0, 0, 0});
    // Four relationships of cardinality 1, 2, 3 and 12. The expectedRow table below maps
    // cardinality n to row n-1, with 12 falling onto the last row, 10.
    auto data = makeData(points, {{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}});
    changePolygonColorDialog dialog(data.get());
    dialog.setColorsFromTable(polygonPalette);
    // Each cell gets r*20+c, so every row is distinct. Row 10, for example, becomes 200, 201, 202,
    // 203.
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 4; ++c)
            dialog.spinBoxes[r][c]->setValue(r * 20 + c);

    dialog.show();
    QTest::mouseClick(dialog.ui.pushButton_UpdateColors, Qt::LeftButton);
    const int expectedRow[] = {0, 1, 2, 10};
    for (int k = 0; k < 4; ++k) {
        const ColorRGBA c = data->relationshipList[size_t(k)]->getColor();
        const int r = expectedRow[k];
        // Relationship colours are scaled to 0..1, so row 2's red of 40 is stored as 40/255.
        EXPECT_DOUBLE_EQ(c.r, (r * 20) / 255.0) << "relationship " << k;
        EXPECT_DOUBLE_EQ(c.a, (r * 20 + 3) / 255.0) << "relationship " << k;
    }
    // The palette keeps the 0..255 spin box values unscaled, so row 10's red is 200.
    EXPECT_EQ(polygonPalette[10].r, 200.0);

    // Reset restores the rows and the palette but leaves the stored colours.
    const ColorRGBA before = data->relationshipList[3]->getColor();
    // Reset puts the rows and the palette back to colorBrewerQ10_2. Relationship 3 keeps the
    // 200/255 red that the update gave it.
    QTest::mouseClick(dialog.ui.pushButton_resetToDefaultColors, Qt::LeftButton);
    EXPECT_EQ(row(dialog, 0), (std::vector<int>{188, 128, 189, 127}));
    EXPECT_EQ(polygonPalette[0].r, 188.0);
    EXPECT_EQ(data->relationshipList[3]->getColor().r, before.r);

    // Cancel after an update keeps what the update did.
    dialog.spinBoxes[10][0]->setValue(1);
    QTest::mouseClick(dialog.ui.pushButton_UpdateColors, Qt::LeftButton);
    // This 99 is only in the spin box, so the Cancel below must leave the palette at the applied
    // value of 1.
    dialog.spinBoxes[10][0]->setValue(99);
    dialog.ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(polygonPalette[10].r, 1.0);
    EXPECT_DOUBLE_EQ(data->relationshipList[3]->getColor().r, 1.0 / 255.0);

    // OK applies.
    dialog.show();
    // The rows still hold 99 after the cancel, so OK applies it to the palette.
    dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(polygonPalette[10].r, 99.0);
}

TEST_F(PolygonDialogTest, SetAllAndSwapNeedTheirNumberOfSelectedRows)
{
    dialog.setColorsFromTable(polygonPalette);
    const auto original = rows(dialog);
    struct Case
    {
        std::initializer_list<int> selected;
        bool setAll; // else swap
        const char* error;
    };
    // Set-all needs exactly one checked row and swap exactly two. Each refused case must log its
    // "[ERROR!]" line and leave every row as it was.
    const Case refused[] = {
        {{}, true, "please pick one color"},
        {{2, 5}, true, "please pick one color"},
        {{3}, false, "please pick two color"},
        {{1, 2, 3}, false, "please pick two color"},
    };
    for (const Case& c : refused) {
        log().clear();
        select(dialog, c.selected);
        (c.setAll ? dialog.ui.pushButton_SetPolygonColorsAsSelected : dialog.ui.pushButton_SwapSelectedColors)
            ->click();
        EXPECT_TRUE(log().contains(std::string("[ERROR!]") + c.error)) << log().dump();
        EXPECT_EQ(rows(dialog), original);
    }

    select(dialog, {1, 7});
    // Lists the indices of the checked rows, here 1 and 7.
    EXPECT_EQ(dialog.selectedColorIndices(), (std::vector<int>{1, 7}));
    dialog.ui.pushButton_SwapSelectedColors->click();
    EXPECT_EQ(row(dialog, 1), original[7]);
    EXPECT_EQ(row(dialog, 7), original[1]);
    // Swapping the same two rows again restores the original state.
    dialog.ui.pushButton_SwapSelectedColors->click();
    EXPECT_EQ(rows(dialog), original);

    select(dialog, {4});
    // Row 4 is copied into every row of the dialog.
    dialog.ui.pushButton_SetPolygonColorsAsSelected->click();
    for (const auto& r : rows(dialog))
        EXPECT_EQ(r, original[4]);
    // The palette waits for an apply.
    EXPECT_EQ(polygonPalette[0].r, 188.0);
}

TEST_F(PolygonDialogTest, LoadingASchemeFileFillsTheRowsOrChangesNothing)
{
    dialog.setColorsFromTable(polygonPalette);
    const auto original = rows(dialog);
    const std::string good = "1 2 3 4";
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Each refused file logs "Incorrect colors number" and leaves the rows unchanged. The cases
    // are too few lines, too many lines, a line of three values, a nan, 1e40, and a name that is
    // never written.
    const Case refused[] = {
        {"ten.PolyColors", schemeLines(10, good)},
        {"thirteen.PolyColors", schemeLines(13, good)},
        {"short.PolyColors", schemeLines(10, good) + "1 2 3\n"},
        {"nan.PolyColors", schemeLines(10, good) + "nan 2 3 4\n"},
        {"huge.PolyColors", "1e40 2 3 4\n" + schemeLines(10, good)},
        {"missing.PolyColors", ""},
    };
    for (const Case& c : refused) {
        if (!c.text.empty())
            writeFile(c.name, c.text);
        log().clear();
        // The queued answer is what the next file prompt returns as the chosen file name.
        kova::test::prompt().answer(QString(c.name));
        dialog.load_Color_Scheme();
        EXPECT_TRUE(log().contains("[ERROR!]Incorrect colors number")) << c.name << "\n" << log().dump();
        EXPECT_EQ(rows(dialog), original) << c.name;
    }

    // A cancelled file dialog is silent.
    log().clear();
    // No answer is queued, so the prompt comes back cancelled and nothing is logged.
    dialog.load_Color_Scheme();
    EXPECT_TRUE(log().lines.empty());

    // 300 is kept as 255 and 12.7 as 12 in the first row. The ten "1 2 3 4" lines fill rows 1 to
    // 10.
    writeFile("eleven.PolyColors", "300 12.7 0 255\n" + schemeLines(10, good));
    kova::test::prompt().answer(QString("eleven.PolyColors"));
    dialog.load_Color_Scheme();
    EXPECT_EQ(row(dialog, 0), (std::vector<int>{255, 12, 0, 255}));
    EXPECT_EQ(row(dialog, 10), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(polygonPalette[0].r, 188.0) << "loading changes only the rows";
    // Eight prompts were shown: the six refused loads, the cancelled one and this one.
    ASSERT_EQ(kova::test::prompt().asked.size(), 8u);
    EXPECT_EQ(kova::test::prompt().asked.back(), "Open Color Scheme file");
}

TEST_F(PolygonDialogTest, ColourInfoListsThreeModelsPerRowWithGreyHueMinusOne)
{
    dialog.setColorsFromTable(polygonPalette);
    for (int c = 0; c < 3; ++c)
        dialog.spinBoxes[2][c]->setValue(90);
    log().clear();
    dialog.ui.pushButton_OutputColorInfo->click();
    ASSERT_EQ(log().lines.size(), 33u);
    EXPECT_EQ(log().lines[0].text, "RGBA(188, 128, 189, 127)");
    EXPECT_EQ(log().lines[0].color, QColor(188, 128, 189, 127));
    EXPECT_EQ(log().lines[1].text.rfind("HSVA(", 0), 0u);
    EXPECT_EQ(log().lines[6].text, "RGBA(90, 90, 90, " + std::to_string(int(polygonPalette[2].a)) + ")");
    // The grey row of 90, 90, 90 has no hue, so it is listed as -1 with saturation 0 in both HSVA
    // and HSLA.
    EXPECT_EQ(log().lines[7].text.rfind("HSVA(-1, 0, 90, ", 0), 0u) << log().lines[7].text;
    EXPECT_EQ(log().lines[8].text.rfind("HSLA(-1, 0, 90, ", 0), 0u) << log().lines[8].text;
}

TEST_F(PolygonDialogTest, SavingWritesElevenIntegerLinesAndReportsFailure)
{
    dialog.setColorsFromTable(polygonPalette);
    kova::test::prompt().answer(QString("saved.PolyColors"));
    dialog.save_Color_Scheme();
    const std::string text = readFile("saved.PolyColors");
    // One integer line per row, eleven in all. The first line is row 0, 188 128 189 127.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "188 128 189 127\n");
    EXPECT_TRUE(log().contains("colour scheme saved: saved.PolyColors"));

    log().clear();
    // The folder does not exist, so the write fails. Only the error is logged, and no file
    // appears.
    kova::test::prompt().answer(QString("no/such/folder/x.PolyColors"));
    dialog.save_Color_Scheme();
    EXPECT_TRUE(log().contains("[ERROR!]cannot write no/such/folder/x.PolyColors")) << log().dump();
    EXPECT_FALSE(log().contains("saved"));
    EXPECT_FALSE(QFile::exists("no/such/folder/x.PolyColors"));
}

TEST_F(PolygonDialogTest, PickedColourFillsItsRowAndCancelKeepsIt)
{
    dialog.setColorsFromTable(polygonPalette);
    const auto original = rows(dialog);
    // The picker is opened with the alpha channel shown. Rejecting it leaves every row untouched.
    whenPickerOpens([](QColorDialog* picker) {
        EXPECT_TRUE(picker->testOption(QColorDialog::ShowAlphaChannel));
        picker->reject();
    });
    dialog.colorButtons[3]->click();
    EXPECT_EQ(rows(dialog), original);

    whenPickerOpens([](QColorDialog* picker) {
        // The accepted colour, including its alpha of 40, fills row 3 and restyles only that
        // swatch.
        picker->setCurrentColor(QColor(10, 20, 30, 40));
        picker->accept();
    });
    dialog.colorButtons[3]->click();
    EXPECT_EQ(row(dialog, 3), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(dialog.colorButtons[3]->styleSheet(), "background-color: rgba(10, 20, 30, 40);");
}

TEST(ColorSettingDialog, OkEscAndPickedColours)
{
    {
        ColorSettingDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Setting Color");
        EXPECT_EQ(dialog.ui->pushButton_ChangeColor->styleSheet(), "background-color: rgba(0, 0, 0, 255);");
        // OK is clicked from inside exec's own loop. The default colour is opaque black, so r, g,
        // b, a come back as 0, 0, 0, 1.
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.ui->buttonBox->button(QDialogButtonBox::Ok)->click(); });
        dialog.exec();
        EXPECT_TRUE(dialog.accepted);
        EXPECT_EQ((std::vector<double>{dialog.r, dialog.g, dialog.b, dialog.a}),
                  (std::vector<double>{0, 0, 0, 1}));
    }
    {
        ColorSettingDialog dialog;
        dialog.ui->doubleSpinBox_r->setValue(0.7);
        // Escape rejects the dialog, so accepted stays false even after r was edited.
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        dialog.exec();
        EXPECT_FALSE(dialog.accepted);
    }
    {
        ColorSettingDialog dialog;
        dialog.setColor(ColorRGBA{0.2, 0.4, 0.6, 0.5});
        // 0.2, 0.4, 0.6 scale to 51, 102, 153, and the style sheet writes alpha unrounded as
        // 127.5. The picker below receives an alpha of 127.
        EXPECT_EQ(dialog.ui->pushButton_ChangeColor->styleSheet(), "background-color: rgba(51, 102, 153, 127.5);");
        whenPickerOpens([](QColorDialog* picker) {
            EXPECT_EQ(picker->currentColor(), QColor(51, 102, 153, 127));
            picker->setCurrentColor(QColor(128, 1, 255, 255));
            picker->accept();
        });
        dialog.ui->pushButton_ChangeColor->click();
        // Picked channels are scaled back to 0..1 with two decimals: 128/255 shows as 0.50 and
        // 1/255 as 0.00.
        EXPECT_EQ(dialog.ui->doubleSpinBox_r->text(), "0.50");
        EXPECT_EQ(dialog.ui->doubleSpinBox_g->text(), "0.00");
        EXPECT_EQ(dialog.ui->pushButton_ChangeColor->styleSheet(), "background-color: rgba(128, 1, 255, 255);");
        dialog.show();
        dialog.ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(dialog.accepted);
        // After OK, r is the two-decimal 0.5 from the spin box, and alpha 255 gives 1.0.
        EXPECT_DOUBLE_EQ(dialog.r, 0.5);
        EXPECT_DOUBLE_EQ(dialog.a, 1.0);
    }
}
