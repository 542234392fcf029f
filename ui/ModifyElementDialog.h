#pragma once
// Edits the label, colour and position of the selected entities and relationships of the
// prime view, one at a time (chosen in a list) or all at once. It writes straight into the
// elements it lists, which it does not own: the window clears it whenever those elements may
// go (forgetElements), so it never writes through a stale pointer.

#include <QColor>
#include <QDialog>
#include <string>
#include <vector>

class Entity;
class Relationship;

namespace Ui {
class ModifyElementDialog;
}

// One element's state as the dialog shows it. A relationship's position is its centre.
struct ElementSnapshot
{
    std::string label;
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
    double x = 0.0, y = 0.0, z = 0.0;
};

class ModifyElementDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ModifyElementDialog(QWidget* parent = nullptr);
    ~ModifyElementDialog() override;

    // Lists the elements, entities first; the first item becomes current and is shown.
    void setElements(const std::vector<Entity*>& entities, const std::vector<Relationship*>& relationships);
    // Empties the lists and the form and closes the dialog: the listed elements may be gone.
    // Never throws: running out of memory may leave the form as it was, not the lists.
    void forgetElements();
    // Whether any listed element is outside the given lists (compared by address only).
    bool listsAnyOutside(const std::vector<Entity*>& entities, const std::vector<Relationship*>& relationships) const;

    ElementSnapshot snapshotAt(int item) const;
    static ElementSnapshot snapshotEntity(const Entity* e);
    static ElementSnapshot snapshotRelationship(const Relationship* r);
    ElementSnapshot snapshotFromForm() const;
    void showSnapshot(const ElementSnapshot& s);
    // Writes the snapshot into the elements, then refreshes every relationship they touch.
    static void applySnapshot(const ElementSnapshot& s, const std::vector<Entity*>& entities,
                              const std::vector<Relationship*>& relationships);
    // With exactly one listed element its colour on 0..255 goes to rgba; returns the number
    // of listed elements.
    int singleSelectedColor(int rgba[4]) const;

    QColor chosenColor;
    std::vector<Entity*> entityList;
    std::vector<Relationship*> relationshipList;
    int currentItem = -1;
    ElementSnapshot resetSnapshot;
    Ui::ModifyElementDialog* ui = nullptr;

public slots:
    void on_pushButton_Save_clicked();
    void on_pushButton_Reset_clicked();
    void on_pushButton_ChangeColor_clicked();
    void on_comboBox_AllSelectedElements_currentIndexChanged(int index);
    void on_pushButton_ModifyAll_clicked();
    void change_pushButton_ChangeColor_color(const QColor& color);

private:
    // The current item's element lists (at most one element in all).
    void currentElement(std::vector<Entity*>& entities, std::vector<Relationship*>& relationships) const;
    void repaintViews();

    // The position last shown and what the spin boxes made of it: a box left alone gives the
    // shown value back exactly, not rounded to the box's decimals.
    double shownPosition[3] = {0.0, 0.0, 0.0};
    double shownBoxValue[3] = {0.0, 0.0, 0.0};
    // The same for the colour, which a Qt colour holds at 16 bits.
    double shownColor[4] = {0.0, 0.0, 0.0, 0.0};
    QColor shownQColor;
};
