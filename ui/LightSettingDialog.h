#pragma once
// Live editor of one view's two lights, their glyphs and the shininess of spheres and
// cylinders. Every edit is written into the view's light records at once and a repaint is
// asked for; the view hands the records to GL when it draws, with its own context current,
// so the dialog works on a view that was never shown and never touches a GL context.

#include "ui_LightSettingDialog.h"

#include <QDialog>

class OGLWidget;
struct LightSource;

class LightSettingDialog : public QDialog
{
    Q_OBJECT

public:
    // Without a view the dialog reports it and its controls stay disabled.
    explicit LightSettingDialog(OGLWidget* vis);

    // Fills every control from the view.
    void loadFromVis();

    OGLWidget* vis;
    Ui::LightSettingDialog form;

public slots:
    // Any double spin box changed: both lights are written back from the controls.
    void updateLight(double);
    void on_checkBox_UseLIght0_clicked(bool on);
    void on_checkBox_UseLIght1_clicked(bool on);
    void on_checkBox_Draw_Lights_clicked(bool on);
    void on_doubleSpinBox_lightGlyphSize_valueChanged(double value);
    void on_doubleSpinBox_CylinderShininess_valueChanged(double value);
    void on_doubleSpinBox_SphereShininess_valueChanged(double value);
    void on_pushButton_ResetLightSources_clicked();

private:
    // The fifteen value boxes of one light: position x, y, z, then ambient, diffuse and
    // specular red, green, blue, alpha.
    struct LightBoxes
    {
        QDoubleSpinBox* boxes[15];
    };
    LightBoxes boxesOf(int light);
    static float* valueOf(LightSource& light, int field);
};
