// The light, font and manual dialogs.

#include "GLTestSupport.h"
#include "TestSupport.h"
#include "WindowSystem.h"

#include "ui/FontSettingDialog.h"
#include "ui/HelpDialog.h"
#include "ui/LightSettingDialog.h"
#include "ui_FontSettingDialog.h"
#include "ui_HelpDialog.h"
#include "vis/OGLWidget.h"

#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QTest>
#include <QTextDocument>
#include <cmath>
#include <gtest/gtest.h>

using kova::test::log;

namespace {

// Every light value of a view, in one list, for before-and-after comparisons.
std::vector<float> lightValues(const OGLWidget& view)
{
    // Lays out light0, then light1, each as its enabled flag (1 or 0) followed by ambient,
    // diffuse, specular and position, four floats apiece: 2 × (1 + 16) = 34 values in a fixed
    // order, so vector equality compares value for value.
    std::vector<float> out;
    for (const LightSource* l : {&view.light0, &view.light1}) {
        out.push_back(l->enabled ? 1.0f : 0.0f);
        for (const float* part : {l->ambient, l->diffuse, l->specular, l->position})
            out.insert(out.end(), part, part + 4);
    }
    return out;
}

// A view with the default lights, never shown.
struct LightView
{
    // The default records are set first, so every test starts from the same known light values.
    LightView() { view.setDefaultLightRecords(); }
    OGLWidget view;
};

} // namespace

TEST(LightSettingDialog, ShowsTheViewsLightsAndOpeningChangesNothing)
{
    LightView v;
    // The dialog lives in its own scope, so both its construction and its destruction happen
    // before the comparison at the end.
    const std::vector<float> before = lightValues(v.view);
    {
        LightSettingDialog dialog(&v.view);
        Ui::LightSettingDialog& f = dialog.form;
        // The values expected below are the default records as the dialog's controls show them.
        EXPECT_TRUE(f.checkBox_UseLIght0->isChecked());
        for (QDoubleSpinBox* box : {f.doubleSpinBox_AmbientR, f.doubleSpinBox_AmbientA, f.doubleSpinBox_DiffuseG})
            EXPECT_DOUBLE_EQ(box->value(), 0.30) << box->objectName().toStdString();
        for (QDoubleSpinBox* box : {f.doubleSpinBox_SpecularR, f.doubleSpinBox_SpecularA})
            EXPECT_DOUBLE_EQ(box->value(), 0.65);
        EXPECT_DOUBLE_EQ(f.doubleSpinBox_LightX->value(), 10.0);
        EXPECT_DOUBLE_EQ(f.doubleSpinBox_LightZ->value(), 10.0);
        EXPECT_DOUBLE_EQ(f.doubleSpinBox_LightY_2->value(), -10.0);
        EXPECT_DOUBLE_EQ(f.doubleSpinBox_DiffuseA_2->value(), 0.20);
        EXPECT_DOUBLE_EQ(f.doubleSpinBox_SphereShininess->value(), 10.0);
        EXPECT_DOUBLE_EQ(f.doubleSpinBox_CylinderShininess->value(), 30.0);
    }
    EXPECT_EQ(lightValues(v.view), before);
}

TEST(LightSettingDialog, EditsWriteTheLightsAndResetRestoresThem)
{
    LightView v;
    const std::vector<float> defaults = lightValues(v.view);
    // Both values are set before the dialog exists. 0.123456 cannot be shown at two decimals, and
    // a w component of 0.5 lets the test see whether the dialog writes it.
    v.view.light1.ambient[0] = 0.123456f;
    v.view.light1.position[3] = 0.5f;
    LightSettingDialog dialog(&v.view);
    Ui::LightSettingDialog& f = dialog.form;

    // One shininess edit writes every light back from the controls, at two decimals.
    f.doubleSpinBox_SphereShininess->setValue(42.0);
    EXPECT_FLOAT_EQ(v.view.sphereShininess, 42.0f);
    // The shininess edit also rewrote light1 from its spin box, so 0.123456 comes back as 0.12.
    EXPECT_FLOAT_EQ(v.view.light1.ambient[0], 0.12f);
    // The fourth position component is not the dialog's.
    EXPECT_FLOAT_EQ(v.view.light1.position[3], 0.5f);

    f.doubleSpinBox_DiffuseG->setValue(0.8);
    EXPECT_FLOAT_EQ(v.view.light0.diffuse[1], 0.8f);
    f.checkBox_UseLIght0->click();
    EXPECT_FALSE(v.view.light0.enabled);
    f.checkBox_Draw_Lights->click();
    EXPECT_TRUE(v.view.drawLights);
    f.doubleSpinBox_lightGlyphSize->setValue(2.5);
    EXPECT_DOUBLE_EQ(v.view.lightGlyphSize, 2.5);

    f.pushButton_ResetLightSources->click();
    // Neither the reset nor the dialog touches the w component, so the test puts it back by hand
    // before comparing the whole list with the defaults.
    v.view.light1.position[3] = 0.0f;
    EXPECT_EQ(lightValues(v.view), defaults);
    // The controls are reloaded after the reset as well, not only the view.
    EXPECT_TRUE(f.checkBox_UseLIght0->isChecked());
    EXPECT_DOUBLE_EQ(f.doubleSpinBox_DiffuseG->value(), 0.30);
    EXPECT_DOUBLE_EQ(f.doubleSpinBox_AmbientR_2->value(), 0.20);
}

TEST(LightSettingDialog, LeavesTheCurrentContextAlone)
{
    // A shown view: the dialog must not make its context current (or release the one that is).
    auto& gl = kova::test::GLTestContext::instance();
    ASSERT_TRUE(gl.ok()) << gl.failure().toStdString();
    OGLWidget view;
    view.resize(64, 64);
    // The view is shown and exposed so that it has a GL context of its own; the test context is
    // then made current, and it must still be current after the dialog's edit and reset.
    view.show();
    ASSERT_TRUE(kova::test::waitExposed(&view));
    ASSERT_TRUE(gl.makeCurrent());
    {
        LightSettingDialog dialog(&view);
        dialog.form.doubleSpinBox_SpecularB->setValue(0.4);
        dialog.form.pushButton_ResetLightSources->click();
        EXPECT_EQ(QOpenGLContext::currentContext(), gl.context());
    }
    // The reset outlives the dialog: specular blue is back at its default 0.65, not the 0.4 that
    // was typed.
    EXPECT_FLOAT_EQ(view.light0.specular[2], 0.65f);
}

TEST(LightSettingDialog, WithoutAViewReportsAndStaysDisabled)
{
    LightSettingDialog dialog(nullptr);
    // With a null view, the dialog logs this error and is disabled. The slot calls below pass as
    // long as they return without touching a view.
    EXPECT_TRUE(log().contains("[ERROR!]invalide vis!")) << log().dump();
    EXPECT_FALSE(dialog.isEnabled());
    // Direct slot calls find no view and return.
    dialog.updateLight(1.0);
    dialog.on_checkBox_UseLIght0_clicked(true);
    dialog.on_pushButton_ResetLightSources_clicked();
    dialog.loadFromVis();
}

TEST(FontSettingDialog, LoadsThePrimeViewAndEditsOnlyTheChosenView)
{
    OGLWidget prime, dual;
    // The dual view is given a different entity size, so switching to it visibly reloads the
    // controls.
    dual.entityFontSize = 30;
    FontSettingDialog dialog(&prime, &dual);
    Ui::FontSettingDialog* f = dialog.form;
    EXPECT_EQ(f->spinBox_EfontSize->value(), 15);
    EXPECT_EQ(f->spinBox_RfontSize->value(), 15);
    EXPECT_EQ(f->spinBox_CfontSize->value(), 8);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_EFontScale->value(), 0.7);
    // No check box is set when the prime view's values are loaded.
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();

    f->radioButton_DualVis->click();
    EXPECT_EQ(dialog.selectedWidget(), &dual);
    EXPECT_EQ(f->spinBox_EfontSize->value(), 30);
    f->spinBox_RfontSize->setValue(22);
    f->checkBox_CFont_Bold->click();
    // The edits go to the chosen dual view only; the prime view's sizes and bold flag are
    // untouched.
    EXPECT_EQ(dual.relationshipFontSize, 22);
    EXPECT_TRUE(dual.captionFontBold);
    EXPECT_EQ(prime.relationshipFontSize, 15);
    EXPECT_FALSE(prime.captionFontBold);
    EXPECT_EQ(prime.entityFontSize, 15);

    // The scale is kept while automatic sizing is off.
    EXPECT_FALSE(f->checkBox_AutoResizeELabels->isChecked());
    f->doubleSpinBox_EFontScale->setValue(1.25);
    EXPECT_DOUBLE_EQ(dual.entityFontScale, 1.25);

    // No third view: choosing it loads and writes nothing.
    dialog.on_radioButton_BipartiteVis_clicked();
    f->radioButton_PrimeVis->click();
    EXPECT_EQ(f->spinBox_RfontSize->value(), 15);
}

TEST(FontSettingDialog, HoldsValuesToTheControlsRanges)
{
    struct Case
    {
        const char* what;
        int OGLWidget::*member;
        int stored;
        int loaded;
    };
    // Each case stores a value, builds the dialog, and expects the value the dialog wrote back.
    // From these cases, entity size is held to 0..99, polygon size to 1..100, and caption size is
    // held to at most 99 and may be 0.
    const Case cases[] = {
        {"entity 120", &OGLWidget::entityFontSize, 120, 99},
        {"polygon 120", &OGLWidget::relationshipFontSize, 120, 100},
        {"caption 120", &OGLWidget::captionFontSize, 120, 99},
        {"polygon 0", &OGLWidget::relationshipFontSize, 0, 1},
        {"caption 0", &OGLWidget::captionFontSize, 0, 0},
        {"entity -3", &OGLWidget::entityFontSize, -3, 0},
    };
    for (const Case& c : cases) {
        OGLWidget prime, dual;
        prime.*c.member = c.stored;
        FontSettingDialog dialog(&prime, &dual);
        EXPECT_EQ(prime.*c.member, c.loaded) << c.what;
    }
    // Held although the spin box already showed the held value (no change signal).
    OGLWidget prime, dual;
    // 99 is loaded first, so the spin box already shows 99. 150 is then set behind the dialog's
    // back, and reloading still writes 99 to the view, although the box's value never changed.
    dual.entityFontSize = 99;
    FontSettingDialog dialog(&prime, &dual);
    dialog.form->radioButton_DualVis->click();
    dual.entityFontSize = 150;
    dialog.form->radioButton_DualVis->click();
    EXPECT_EQ(dual.entityFontSize, 99);
}

TEST(HelpDialog, ShowsTheManualFromTheParentFolder)
{
    {
        // The working folder has no ../README.md yet, so the dialog logs the path and shows an
        // empty, read-only text.
        HelpDialog missing;
        EXPECT_TRUE(log().contains("[ERROR!]Could not open the user manual ../README.md")) << log().dump();
        EXPECT_TRUE(missing.form->textEdit->toPlainText().isEmpty());
        EXPECT_TRUE(missing.form->textEdit->isReadOnly());
    }

    kova::test::writeFile("../README.md", "<html><body><h1>Title</h1><p>Body text</p></body></html>");
    {
        HelpDialog html;
        // HTML content is rendered, so only the text of its elements remains.
        EXPECT_EQ(html.form->textEdit->toPlainText().trimmed(), "Title\nBody text");
    }

    // Read again each time: an edit shows up in the next dialog.
    const std::string text = "# Manual\n\nSome *words* <b>here</b>.\n\tTabbed line\n";
    kova::test::writeFile("../README.md", text);
    HelpDialog plain;
    // This text, with its tag and tab, comes back unchanged, character for character.
    EXPECT_EQ(plain.form->textEdit->toPlainText().toStdString(), text);
}

TEST(HelpDialog, FindsTheShippedManualFromTheBuildFolder)
{
    const QString build = QStringLiteral(KOVA_BINARY_DIR);
    const QString source = QStringLiteral(KOVA_SOURCE_DIR);
    // The dialog reads ../README.md from the working folder, so the shipped manual is reached only
    // when the build folder sits directly inside the source tree.
    if (QDir::cleanPath(build + "/..") != QDir::cleanPath(source))
        GTEST_SKIP() << "the build folder is not inside the source tree";
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(build));
    QFile file(source + "/README.md");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(file.readAll());
    {
        HelpDialog dialog;
        // The shipped manual is checked to be plain text without tabs, the kind of text that the
        // earlier test shows coming back unchanged.
        EXPECT_FALSE(Qt::mightBeRichText(expected));
        EXPECT_EQ(dialog.form->textEdit->toPlainText(), expected);
        EXPECT_FALSE(expected.contains('\t'));
    }
    QDir::setCurrent(previous);
}
