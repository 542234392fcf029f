/*
 * Keeps the dialog's controls and the chosen view's text settings in step. Loading a view sets
 * every control from it, and each later control change goes through store into whichever view
 * selectedWidget names, which is repainted at once. Clicking the prime or dual radio button checks
 * it before its slot loads that view, so values the spin boxes emit while loading land in that
 * same view.
 */
#include "ui/FontSettingDialog.h"

#include "ui_FontSettingDialog.h"
#include "vis/OGLWidget.h"

FontSettingDialog::FontSettingDialog(OGLWidget* primeVis, OGLWidget* dualVis, QWidget* parent)
    : QDialog(parent), primeVis(primeVis), dualVis(dualVis), form(new Ui::FontSettingDialog)
{
    form->setupUi(this);
    form->radioButton_PrimeVis->setChecked(true);
    loadFromWidget(primeVis);
}

FontSettingDialog::~FontSettingDialog()
{
    delete form;
}

OGLWidget* FontSettingDialog::selectedWidget() const
{
    // Falls to the bipartite view when neither form radio button is checked; that pointer stays
    // null until setBipartiteVis.
    if (form->radioButton_PrimeVis->isChecked())
        return primeVis;
    if (form->radioButton_DualVis->isChecked())
        return dualVis;
    return bipartiteVis;
}

template <typename T, typename V>
void FontSettingDialog::store(T OGLWidget::*member, V value)
{
    OGLWidget* vis = selectedWidget();
    if (!vis)
        return;
    // The cast turns the control's int, double or bool into the member's own type.
    vis->*member = static_cast<T>(value);
    // repaint draws at once instead of waiting for the event loop as update would.
    vis->repaint();
}

void FontSettingDialog::loadFromWidget(OGLWidget* vis)
{
    if (!vis)
        return;
    // A spin box that changes runs its slot; one that already showed the held value does not,
    // so the held value is written back here as well.
    auto load = [vis](auto* box, auto OGLWidget::*member) {
        box->setValue(vis->*member);
        if (vis->*member != box->value())
            vis->*member = box->value();
    };
    load(form->spinBox_RfontSize, &OGLWidget::relationshipFontSize);
    load(form->doubleSpinBox_EFontScale, &OGLWidget::entityFontScale);
    load(form->spinBox_EfontSize, &OGLWidget::entityFontSize);
    load(form->spinBox_CfontSize, &OGLWidget::captionFontSize);
    // setChecked emits toggled, not clicked, so loading the check boxes writes nothing back to any
    // view.
    form->checkBox_RFont_Bold->setChecked(vis->relationshipFontBold);
    form->checkBox_EFont_Bold->setChecked(vis->entityFontBold);
    form->checkBox_CFont_Bold->setChecked(vis->captionFontBold);
    form->checkBox_BlackELabel->setChecked(vis->blackEntityLabel);
    form->checkBox_BlackRLabel->setChecked(vis->blackRelationshipLabel);
    form->checkBox_AutoResizeELabels->setChecked(vis->autoResizeEntityLabels);
    form->checkBox_CenterELabel->setChecked(vis->centerEntityLabel);
}

void FontSettingDialog::on_spinBox_EfontSize_valueChanged(int value)
{
    store(&OGLWidget::entityFontSize, value);
}

void FontSettingDialog::on_spinBox_RfontSize_valueChanged(int value)
{
    store(&OGLWidget::relationshipFontSize, value);
}

void FontSettingDialog::on_spinBox_CfontSize_valueChanged(int value)
{
    store(&OGLWidget::captionFontSize, value);
}

void FontSettingDialog::on_doubleSpinBox_EFontScale_valueChanged(double value)
{
    store(&OGLWidget::entityFontScale, value);
}

void FontSettingDialog::on_buttonBox_accepted()
{
    // Closes the dialog without writing anything, since every edit has already reached its view.
    close();
}

void FontSettingDialog::on_checkBox_RFont_Bold_clicked(bool on)
{
    store(&OGLWidget::relationshipFontBold, on);
}

void FontSettingDialog::on_checkBox_EFont_Bold_clicked(bool on)
{
    store(&OGLWidget::entityFontBold, on);
}

void FontSettingDialog::on_checkBox_CFont_Bold_clicked(bool on)
{
    store(&OGLWidget::captionFontBold, on);
}

void FontSettingDialog::on_checkBox_BlackELabel_clicked(bool on)
{
    store(&OGLWidget::blackEntityLabel, on);
}

void FontSettingDialog::on_checkBox_BlackRLabel_clicked(bool on)
{
    store(&OGLWidget::blackRelationshipLabel, on);
}

void FontSettingDialog::on_checkBox_CenterELabel_clicked(bool on)
{
    store(&OGLWidget::centerEntityLabel, on);
}

void FontSettingDialog::on_checkBox_AutoResizeELabels_clicked(bool on)
{
    store(&OGLWidget::autoResizeEntityLabels, on);
}

void FontSettingDialog::on_radioButton_PrimeVis_clicked()
{
    loadFromWidget(primeVis);
}

void FontSettingDialog::on_radioButton_DualVis_clicked()
{
    loadFromWidget(dualVis);
}

void FontSettingDialog::on_radioButton_BipartiteVis_clicked()
{
    // Loads the bipartite view; a null one leaves the controls as they were.
    loadFromWidget(bipartiteVis);
}
