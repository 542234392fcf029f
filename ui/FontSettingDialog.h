#pragma once
// Live editor of how one view draws its label and caption text: font sizes, bold, black and
// centred labels, and automatic entity-label sizing. Two radio buttons choose the prime or
// the dual view; every edit goes into the chosen view at once.

#include <QDialog>

class OGLWidget;

namespace Ui {
class FontSettingDialog;
}

class FontSettingDialog : public QDialog
{
    Q_OBJECT

public:
    // The parent only makes the dialog a window of it (for window-modal showing).
    FontSettingDialog(OGLWidget* primeVis, OGLWidget* dualVis, QWidget* parent = nullptr);
    ~FontSettingDialog() override;

    void setBipartiteVis(OGLWidget* vis) { bipartiteVis = vis; }
    // The view the radio buttons choose; null when that view does not exist.
    OGLWidget* selectedWidget() const;
    // Loads every control from the view and writes back values a control had to hold in its
    // range; a null view loads nothing.
    void loadFromWidget(OGLWidget* vis);
    // The third view has no radio button in the form, so this is not a form slot.
    void on_radioButton_BipartiteVis_clicked();

    OGLWidget* primeVis;
    OGLWidget* dualVis;
    OGLWidget* bipartiteVis = nullptr;
    Ui::FontSettingDialog* form;

public slots:
    void on_spinBox_EfontSize_valueChanged(int value);
    void on_spinBox_RfontSize_valueChanged(int value);
    void on_spinBox_CfontSize_valueChanged(int value);
    void on_doubleSpinBox_EFontScale_valueChanged(double value);
    void on_buttonBox_accepted();
    void on_checkBox_RFont_Bold_clicked(bool on);
    void on_checkBox_EFont_Bold_clicked(bool on);
    void on_checkBox_CFont_Bold_clicked(bool on);
    void on_checkBox_BlackELabel_clicked(bool on);
    void on_checkBox_BlackRLabel_clicked(bool on);
    void on_checkBox_CenterELabel_clicked(bool on);
    void on_checkBox_AutoResizeELabels_clicked(bool on);
    void on_radioButton_PrimeVis_clicked();
    void on_radioButton_DualVis_clicked();

private:
    // Writes into the chosen view through the member pointer and repaints it at once.
    template <typename T, typename V>
    void store(T OGLWidget::*member, V value);
};
