/*
 * Keeps four spin boxes and a styled swatch button in step for one RGBA colour on the 0..1 scale.
 * The picker path converts to 0..255 for QColor and back again. OK copies the spin boxes into the
 * public fields.
 */
#include "ui/ColorSettingDialog.h"

#include "ui/changePolygonColorDialog.h"
#include "ui_ColorSettingDialog.h"


ColorSettingDialog::ColorSettingDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::ColorSettingDialog)
{
    ui->setupUi(this);
    // Starts at opaque black so the swatch shows a colour before any setColor call.
    setColor(ColorRGBA{0.0, 0.0, 0.0, 1.0});
}

ColorSettingDialog::~ColorSettingDialog()
{
    delete ui;
}

void ColorSettingDialog::setSwatch(double red, double green, double blue, double alpha)
{
    // The style takes each channel as text scaled to 0..255, and %g keeps fractions, so 0.5 gives
    // "127.5".
    auto n = [](double v) { return QString::asprintf("%g", v * 255.0); };
    ui->pushButton_ChangeColor->setStyleSheet(colorButtonStyle(n(red), n(green), n(blue), n(alpha)));
}

void ColorSettingDialog::setColor(const ColorRGBA& color)
{
    ui->doubleSpinBox_r->setValue(color.r);
    ui->doubleSpinBox_g->setValue(color.g);
    ui->doubleSpinBox_b->setValue(color.b);
    ui->doubleSpinBox_a->setValue(color.a);
    setSwatch(color.r, color.g, color.b, color.a);
}

void ColorSettingDialog::on_buttonBox_accepted()
{
    accepted = true;
    r = ui->doubleSpinBox_r->value();
    g = ui->doubleSpinBox_g->value();
    b = ui->doubleSpinBox_b->value();
    a = ui->doubleSpinBox_a->value();
}

void ColorSettingDialog::on_pushButton_ChangeColor_clicked()
{
    // int() truncates, so 0.999 becomes int(254.745) = 254 for the picker's start colour.
    const QColor initial(int(ui->doubleSpinBox_r->value() * 255), int(ui->doubleSpinBox_g->value() * 255),
                         int(ui->doubleSpinBox_b->value() * 255), int(ui->doubleSpinBox_a->value() * 255));
    const std::optional<QColor> picked = pickColor(this, initial);
    // A cancelled picker leaves the spin boxes and the swatch as they were.
    if (!picked)
        return;
    const QColor c = *picked;
    ui->doubleSpinBox_r->setValue(c.redF());
    ui->doubleSpinBox_g->setValue(c.greenF());
    ui->doubleSpinBox_b->setValue(c.blueF());
    ui->doubleSpinBox_a->setValue(c.alphaF());
    setSwatch(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

void ColorSettingDialog::on_ColorSettingDialog_destroyed()
{
    accepted = false;
}
