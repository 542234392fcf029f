/*
 * Edits the two light sources and shading settings of one view in place. loadFromVis fills the
 * controls from the view; afterwards every double spin box also runs updateLight, which copies
 * both lights whole from the controls back into the view. boxesOf and valueOf pair the 15 boxes of
 * a light with its 15 values by the same index, so the loops in loading and writing stay in step.
 */
#include "ui/LightSettingDialog.h"

#include "elements/Log.h"
#include "vis/OGLWidget.h"

LightSettingDialog::LightSettingDialog(OGLWidget* vis)
    : QDialog(nullptr), vis(vis)
{
    form.setupUi(this);
    // A null view leaves a disabled dialog with no box connected, and every slot below returns at
    // once.
    if (!vis) {
        printError("invalide vis!");
        setEnabled(false);
        return;
    }
    loadFromVis();
    // After the loading, so that loading writes no light back.
    for (QDoubleSpinBox* box : findChildren<QDoubleSpinBox*>())
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &LightSettingDialog::updateLight);
}

LightSettingDialog::LightBoxes LightSettingDialog::boxesOf(int light)
{
    Ui::LightSettingDialog& f = form;
    // Any light other than 0 gets the boxes ending in _2; their order must match valueOf's field
    // numbers.
    if (light == 0)
        return {{f.doubleSpinBox_LightX, f.doubleSpinBox_LightY, f.doubleSpinBox_LightZ, f.doubleSpinBox_AmbientR,
                 f.doubleSpinBox_AmbientG, f.doubleSpinBox_AmbientB, f.doubleSpinBox_AmbientA,
                 f.doubleSpinBox_DiffuseR, f.doubleSpinBox_DiffuseG, f.doubleSpinBox_DiffuseB,
                 f.doubleSpinBox_DiffuseA, f.doubleSpinBox_SpecularR, f.doubleSpinBox_SpecularG,
                 f.doubleSpinBox_SpecularB, f.doubleSpinBox_SpecularA}};
    return {{f.doubleSpinBox_LightX_2, f.doubleSpinBox_LightY_2, f.doubleSpinBox_LightZ_2,
             f.doubleSpinBox_AmbientR_2, f.doubleSpinBox_AmbientG_2, f.doubleSpinBox_AmbientB_2,
             f.doubleSpinBox_AmbientA_2, f.doubleSpinBox_DiffuseR_2, f.doubleSpinBox_DiffuseG_2,
             f.doubleSpinBox_DiffuseB_2, f.doubleSpinBox_DiffuseA_2, f.doubleSpinBox_SpecularR_2,
             f.doubleSpinBox_SpecularG_2, f.doubleSpinBox_SpecularB_2, f.doubleSpinBox_SpecularA_2}};
}

float* LightSettingDialog::valueOf(LightSource& light, int field)
{
    // Fields 0 to 2 are the position, 3 to 6 ambient, 7 to 10 diffuse and 11 to 14 specular, so
    // field 9 is diffuse[2].
    if (field < 3)
        return &light.position[field];
    if (field < 7)
        return &light.ambient[field - 3];
    if (field < 11)
        return &light.diffuse[field - 7];
    return &light.specular[field - 11];
}

void LightSettingDialog::loadFromVis()
{
    if (!vis)
        return;
    // Every value is read first: setting a control may write the lights back.
    LightSource lights[2] = {vis->light0, vis->light1};
    const bool drawLights = vis->drawLights;
    const double glyphSize = vis->lightGlyphSize;
    const double cylinder = vis->cylinderShininess;
    const double sphere = vis->sphereShininess;

    form.checkBox_UseLIght0->setChecked(lights[0].enabled);
    form.checkBox_UseLIght1->setChecked(lights[1].enabled);
    form.checkBox_Draw_Lights->setChecked(drawLights);
    form.doubleSpinBox_lightGlyphSize->setValue(glyphSize);
    form.doubleSpinBox_CylinderShininess->setValue(cylinder);
    form.doubleSpinBox_SphereShininess->setValue(sphere);
    for (int light = 0; light < 2; ++light) {
        LightBoxes boxes = boxesOf(light);
        for (int field = 0; field < 15; ++field)
            boxes.boxes[field]->setValue(*valueOf(lights[light], field));
    }
}

void LightSettingDialog::updateLight(double)
{
    if (!vis)
        return;
    // The changed value itself is not used: both enabled flags and all 30 values come from the
    // controls, even when the box that changed was the glyph-size or a shininess box.
    LightSource* lights[2] = {&vis->light0, &vis->light1};
    lights[0]->enabled = form.checkBox_UseLIght0->isChecked();
    lights[1]->enabled = form.checkBox_UseLIght1->isChecked();
    for (int light = 0; light < 2; ++light) {
        LightBoxes boxes = boxesOf(light);
        for (int field = 0; field < 15; ++field)
            *valueOf(*lights[light], field) = static_cast<float>(boxes.boxes[field]->value());
    }
    vis->update();
}

void LightSettingDialog::on_checkBox_UseLIght0_clicked(bool on)
{
    if (!vis)
        return;
    vis->light0.enabled = on;
    vis->update();
}

void LightSettingDialog::on_checkBox_UseLIght1_clicked(bool on)
{
    if (!vis)
        return;
    vis->light1.enabled = on;
    vis->update();
}

void LightSettingDialog::on_checkBox_Draw_Lights_clicked(bool on)
{
    if (!vis)
        return;
    vis->drawLights = on;
    vis->update();
}

void LightSettingDialog::on_doubleSpinBox_lightGlyphSize_valueChanged(double value)
{
    if (!vis)
        return;
    vis->lightGlyphSize = value;
    vis->update();
}

void LightSettingDialog::on_doubleSpinBox_CylinderShininess_valueChanged(double value)
{
    if (!vis)
        return;
    vis->cylinderShininess = static_cast<float>(value);
    vis->update();
}

void LightSettingDialog::on_doubleSpinBox_SphereShininess_valueChanged(double value)
{
    if (!vis)
        return;
    vis->sphereShininess = static_cast<float>(value);
    vis->update();
}

void LightSettingDialog::on_pushButton_ResetLightSources_clicked()
{
    if (!vis)
        return;
    vis->setDefaultLightRecords();
    // Reloading sets the boxes from the defaults, and each change runs updateLight, which writes
    // the shown values back into the view.
    loadFromVis();
    vis->update();
}
