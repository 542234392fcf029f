#pragma once
// Asks for one colour with alpha on the 0..1 scale of an element colour. It changes nothing
// itself: the caller reads accepted and r, g, b, a after exec.

#include "elements/ValueTypes.h"

#include <QDialog>

namespace Ui {
class ColorSettingDialog;
}

class ColorSettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ColorSettingDialog(QWidget* parent = nullptr);
    ~ColorSettingDialog() override;

    void setColor(const ColorRGBA& color);

    bool accepted = false;
    // Written only by OK.
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
    Ui::ColorSettingDialog* ui = nullptr;

public slots:
    void on_buttonBox_accepted();
    void on_pushButton_ChangeColor_clicked();
    // Connected by name to the dialog's own destroyed signal, which Qt emits only after the
    // dialog has stopped being one: it never runs, and nothing relies on it.
    void on_ColorSettingDialog_destroyed();

private:
    void setSwatch(double red, double green, double blue, double alpha);
};
