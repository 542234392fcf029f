#pragma once
// Edits the relationship palette (11 colours by cardinality) as rows of spin boxes, applies it
// to one data set, and loads and saves it as a colour-scheme file.

#include "elements/ValueTypes.h"

#include <QDialog>
#include <optional>
#include <vector>

#include "ui_changePolygonColorDialog.h"

class ERData;
class QPushButton;
class QSpinBox;

class changePolygonColorDialog : public QDialog
{
    Q_OBJECT

public:
    // The parent is the main window: while the dialog is open, the window (and so every
    // command that could replace the data set recoloured here) takes no input.
    explicit changePolygonColorDialog(ERData* data, QWidget* parent = nullptr);

    static constexpr int kRows = 11;

    void setColorsFromTable(const ColorRGBA* table);
    // Does nothing: the form has no such button (as a slot, the form's connection by name
    // would warn about the missing sender each time the dialog opens).
    void on_pushButton_addToColorPalette_clicked();
    void copyColorsToTable(ColorRGBA* table) const;
    std::vector<int> selectedColorIndices() const;
    void updateColorButtons(const ColorRGBA* table);

    QPushButton* saveButton = nullptr;
    QPushButton* loadButton = nullptr;
    ERData* data = nullptr;
    // Red, green, blue and alpha of each row.
    QSpinBox* spinBoxes[kRows][4] = {};
    QPushButton* colorButtons[kRows] = {};
    Ui::changePolygonColorDialog ui;

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_pushButton_SetPolygonColorsAsSelected_clicked();
    void on_pushButton_UpdateColors_clicked();
    void on_pushButton_resetToDefaultColors_clicked();
    void on_pushButton_SwapSelectedColors_clicked();
    void on_pushButton_OutputColorInfo_clicked();
    void pushButtonColorClicked();
    void spinBoxColorChanged(int value);
    void load_Color_Scheme();
    void save_Color_Scheme();

private:
    void apply();
    // The row's four values on 0..255.
    QColor rowColor(int row) const;
};

// Qt's colour picker with alpha, modal on the parent; nullopt when cancelled.
std::optional<QColor> pickColor(QWidget* parent, const QColor& initial);

// The swatch style of a colour whose components are already formatted.
QString colorButtonStyle(const QString& r, const QString& g, const QString& b, const QString& a);
