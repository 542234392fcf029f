/*
 * Lets the user edit the label, colour and position of one listed element, or write the same
 * values to every listed element. setElements fills the combo box with entities before
 * relationships. Each index change snapshots the chosen element into resetSnapshot and shows it in
 * the form. Save and Modify All turn the form back into a snapshot, and applySnapshot writes it
 * and then refreshes the relationships the written elements touch. The shown* fields remember what
 * was last shown, so fields left alone go back exactly rather than rounded by the spin boxes or by
 * QColor.
 */
#include "ui/ModifyElementDialog.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "ui/MainWindow.h"
#include "ui_ModifyElementDialog.h"

#include <QColorDialog>
#include <algorithm>
#include <limits>
#include <new>
#include <set>

namespace {

// Both helpers copy the four channels unchanged, with no clamping, between a snapshot and the
// elements' colour type.
ColorRGBA colorOf(const ElementSnapshot& s)
{
    return ColorRGBA{s.r, s.g, s.b, s.a};
}

void takeColor(ElementSnapshot& s, const ColorRGBA& c)
{
    s.r = c.r;
    s.g = c.g;
    s.b = c.b;
    s.a = c.a;
}

} // namespace

ModifyElementDialog::ModifyElementDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::ModifyElementDialog)
{
    // setupUi must run before any ui-> access below; it also connects the on_<widget>_<signal>
    // slots by their names, which is how the combo box and buttons reach this class.
    ui->setupUi(this);
    // Positions can be anything the data holds; a narrower box would move an element that
    // lies outside it on every Save.
    const double limit = std::numeric_limits<double>::max();
    for (QDoubleSpinBox* box : {ui->doubleSpinBox_X, ui->doubleSpinBox_Y, ui->doubleSpinBox_Z})
        box->setRange(-limit, limit);
}

ModifyElementDialog::~ModifyElementDialog()
{
    // ui is owned by the dialog, created in the constructor's initialiser list.
    delete ui;
}

void ModifyElementDialog::setElements(const std::vector<Entity*>& entities,
                                      const std::vector<Relationship*>& relationships)
{
    // The lists are replaced before the combo box is refilled because the index-change slot reads
    // them through snapshotAt: adding the first item makes it current and shows its element.
    entityList = entities;
    relationshipList = relationships;
    ui->comboBox_AllSelectedElements->clear();
    // An entity of index 3 and label A appears as "Entity: index(3) Label(A)"; the combo index is
    // therefore the position in entityList, then in relationshipList.
    for (const Entity* e : entityList)
        ui->comboBox_AllSelectedElements->addItem(QString("Entity: index(%1) Label(%2)")
                                                      .arg(e->getIndex())
                                                      .arg(QString::fromStdString(e->getLabel())));
    for (const Relationship* r : relationshipList)
        ui->comboBox_AllSelectedElements->addItem(QString("Relationship: index(%1) Label(%2)")
                                                      .arg(r->getIndex())
                                                      .arg(QString::fromStdString(r->getLabel())));
}

void ModifyElementDialog::forgetElements()
{
    // Pointers, current item and reset point are dropped first, with operations that do not
    // allocate, so they are gone whatever the form steps below do.
    entityList.clear();
    relationshipList.clear();
    currentItem = -1;
    resetSnapshot = ElementSnapshot();
    // Without the memory to empty the form, what it shows lags; it names no element any more,
    // and whoever lets go of the elements (a data set being replaced) must get on with it.
    try {
        // Clearing the combo box reports index -1, which the slot ignores beyond keeping
        // currentItem at -1; the empty snapshot then blanks the label and zeroes the boxes and the
        // colour.
        ui->comboBox_AllSelectedElements->clear();
        showSnapshot(ElementSnapshot());
        close();
    } catch (const std::bad_alloc&) {
    }
}

bool ModifyElementDialog::listsAnyOutside(const std::vector<Entity*>& entities,
                                          const std::vector<Relationship*>& relationships) const
{
    // With nothing listed there is nothing stale to find, so no sets are built.
    if (entityList.empty() && relationshipList.empty())
        return false;
    // Sets make each lookup logarithmic. Example: listed entities A and B checked against live
    // entities A and C gives true, because B is not among them.
    const std::set<const Entity*> liveEntities(entities.begin(), entities.end());
    const std::set<const Relationship*> liveRelationships(relationships.begin(), relationships.end());
    for (const Entity* e : entityList)
        if (!liveEntities.count(e))
            return true;
    for (const Relationship* r : relationshipList)
        if (!liveRelationships.count(r))
            return true;
    return false;
}

ElementSnapshot ModifyElementDialog::snapshotAt(int item) const
{
    // Items count entities first: with 2 entities and 3 relationships, item 1 is entityList[1] and
    // item 3 is relationshipList[1]. Any index out of range, -1 included, gives the default
    // snapshot with an empty label and zero colour and position.
    const int entities = static_cast<int>(entityList.size());
    const int total = entities + static_cast<int>(relationshipList.size());
    if (item < 0 || item >= total)
        return ElementSnapshot();
    if (item < entities)
        return snapshotEntity(entityList[static_cast<size_t>(item)]);
    return snapshotRelationship(relationshipList[static_cast<size_t>(item - entities)]);
}

ElementSnapshot ModifyElementDialog::snapshotEntity(const Entity* e)
{
    ElementSnapshot s;
    s.label = e->getLabel();
    takeColor(s, e->getColor());
    const Point3 p = e->getLoc();
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    return s;
}

ElementSnapshot ModifyElementDialog::snapshotRelationship(const Relationship* r)
{
    ElementSnapshot s;
    s.label = r->getLabel();
    takeColor(s, r->getColor());
    // The centre's z is recorded too, although applySnapshot moves a relationship by x and y only.
    const Point3 c = r->getCenter();
    s.x = c.x;
    s.y = c.y;
    s.z = c.z;
    return s;
}

ElementSnapshot ModifyElementDialog::snapshotFromForm() const
{
    ElementSnapshot s;
    s.label = ui->lineEdit_Label->text().toUtf8().toStdString();
    // A colour still equal to the QColor made in showSnapshot is taken from shownColor, so the
    // stored channels come back exactly, values outside 0..1 included. An invalid chosenColor,
    // none set yet, leaves the snapshot's zeros.
    if (chosenColor.isValid() && chosenColor == shownQColor) {
        s.r = shownColor[0];
        s.g = shownColor[1];
        s.b = shownColor[2];
        s.a = shownColor[3];
    } else if (chosenColor.isValid()) {
        s.r = chosenColor.redF();
        s.g = chosenColor.greenF();
        s.b = chosenColor.blueF();
        s.a = chosenColor.alphaF();
    }
    const QDoubleSpinBox* boxes[3] = {ui->doubleSpinBox_X, ui->doubleSpinBox_Y, ui->doubleSpinBox_Z};
    double* out[3] = {&s.x, &s.y, &s.z};
    // Each box is compared with what it read back after setValue. Example: a stored x of
    // 0.123456789 in a box showing two decimals reads back 0.12; left alone it still gives 0.12,
    // so 0.123456789 is written, while an edit to 0.5 writes 0.5.
    for (int i = 0; i < 3; ++i) {
        const double v = boxes[i]->value();
        *out[i] = v == shownBoxValue[i] ? shownPosition[i] : v;
    }
    return s;
}

void ModifyElementDialog::showSnapshot(const ElementSnapshot& s)
{
    ui->lineEdit_Label->setText(QString::fromUtf8(s.label.c_str()));
    QDoubleSpinBox* boxes[3] = {ui->doubleSpinBox_X, ui->doubleSpinBox_Y, ui->doubleSpinBox_Z};
    const double values[3] = {s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i) {
        // Reading the value back records what the box made of it after its own rounding and range,
        // which snapshotFromForm compares against.
        boxes[i]->setValue(values[i]);
        shownPosition[i] = values[i];
        shownBoxValue[i] = boxes[i]->value();
    }
    QColor c;
    // QColor gets each channel clamped to 0..1 while shownColor keeps the unclamped values;
    // passing c on makes chosenColor equal shownQColor, so an untouched colour round-trips
    // exactly.
    c.setRgbF(std::clamp(s.r, 0.0, 1.0), std::clamp(s.g, 0.0, 1.0), std::clamp(s.b, 0.0, 1.0),
              std::clamp(s.a, 0.0, 1.0));
    shownColor[0] = s.r;
    shownColor[1] = s.g;
    shownColor[2] = s.b;
    shownColor[3] = s.a;
    shownQColor = c;
    change_pushButton_ChangeColor_color(c);
}

void ModifyElementDialog::applySnapshot(const ElementSnapshot& s, const std::vector<Entity*>& entities,
                                        const std::vector<Relationship*>& relationships)
{
    // Entities take the full position; relationships below are moved by the centre's x and y, and
    // their z is not written.
    for (Entity* e : entities) {
        e->setLabel(s.label);
        e->setColor(colorOf(s));
        e->setLoc(Point3{s.x, s.y, s.z});
    }
    for (Relationship* r : relationships) {
        r->setLabel(s.label);
        r->setColor(colorOf(s));
        r->moveCenterTo(s.x, s.y, false, false);
    }
    // Relationships whose shape may depend on a written element are gathered: each entity's
    // incident relationships, and each relationship with its adjacent ones. The set drops repeats
    // while the vector keeps first-seen order, so two entities sharing one relationship update it
    // once.
    std::vector<Relationship*> touched;
    std::set<Relationship*> seen;
    auto collect = [&](Relationship* r) {
        if (seen.insert(r).second)
            touched.push_back(r);
    };
    for (Entity* e : entities)
        for (int i = 0; i < e->getDegree(); ++i)
            collect(e->getRelationship(i));
    for (Relationship* r : relationships) {
        collect(r);
        for (int i = 0; i < r->getDegree(); ++i)
            collect(r->getAdjacentRelationship(i));
    }
    // Updates run only after all writes, so each relationship sees every changed element.
    for (Relationship* r : touched)
        r->update(true, true);
}

int ModifyElementDialog::singleSelectedColor(int rgba[4]) const
{
    const int count = static_cast<int>(entityList.size() + relationshipList.size());
    // Only a single listed element has one colour to offer; with several or none, rgba keeps what
    // the caller put there.
    if (count == 1) {
        const ColorRGBA c = entityList.empty() ? relationshipList[0]->getColor() : entityList[0]->getColor();
        // Scaling truncates: 0.5 gives 127 and 1.0 gives 255.
        rgba[0] = static_cast<int>(c.r * 255);
        rgba[1] = static_cast<int>(c.g * 255);
        rgba[2] = static_cast<int>(c.b * 255);
        rgba[3] = static_cast<int>(c.a * 255);
    }
    return count;
}

void ModifyElementDialog::currentElement(std::vector<Entity*>& entities,
                                         std::vector<Relationship*>& relationships) const
{
    const int nEntities = static_cast<int>(entityList.size());
    const int total = nEntities + static_cast<int>(relationshipList.size());
    // Elements are appended, never cleared; with no current item, -1 included, the out lists stay
    // as passed, so Save and Reset then write nothing.
    if (currentItem < 0 || currentItem >= total)
        return;
    if (currentItem < nEntities)
        entities.push_back(entityList[static_cast<size_t>(currentItem)]);
    else
        relationships.push_back(relationshipList[static_cast<size_t>(currentItem - nEntities)]);
}

void ModifyElementDialog::repaintViews()
{
    // g_mainWindow may be null; the elements are still changed, only the repaint is skipped.
    if (!g_mainWindow)
        return;
    g_mainWindow->updateVisWidgets();
    // The panel shows the labels and positions just written.
    g_mainWindow->showSelectionInfo();
}

void ModifyElementDialog::on_pushButton_Save_clicked()
{
    std::vector<Entity*> entities;
    std::vector<Relationship*> relationships;
    currentElement(entities, relationships);
    // Only the current element is written; if none is current the dialog still closes.
    applySnapshot(snapshotFromForm(), entities, relationships);
    repaintViews();
    close();
}

void ModifyElementDialog::on_pushButton_Reset_clicked()
{
    std::vector<Entity*> entities;
    std::vector<Relationship*> relationships;
    currentElement(entities, relationships);
    // resetSnapshot holds the element as it was when its item was chosen; it goes back into both
    // element and form, and the dialog stays open.
    applySnapshot(resetSnapshot, entities, relationships);
    showSnapshot(resetSnapshot);
    repaintViews();
}

void ModifyElementDialog::on_pushButton_ChangeColor_clicked()
{
    int rgba[4] = {255, 255, 255, 255};
    // Several elements have no one colour: start from the one the form holds.
    QColor start = chosenColor.isValid() ? chosenColor : QColor(Qt::white);
    // With exactly one element the picker starts from its stored colour, not from the form's.
    if (singleSelectedColor(rgba) == 1)
        start = QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    const QColor picked = QColorDialog::getColor(start, this, QString(), QColorDialog::ShowAlphaChannel);
    // A cancelled picker returns an invalid colour, which leaves the form and chosenColor as they
    // were.
    if (picked.isValid())
        change_pushButton_ChangeColor_color(picked);
}

void ModifyElementDialog::on_comboBox_AllSelectedElements_currentIndexChanged(int index)
{
    currentItem = index;
    // -1 comes when the combo box is emptied; the form keeps whatever it shows.
    if (index == -1)
        return;
    // Choosing an item makes its current state the reset point, so Reset undoes edits only back to
    // this choice.
    resetSnapshot = snapshotAt(index);
    showSnapshot(resetSnapshot);
}

void ModifyElementDialog::on_pushButton_ModifyAll_clicked()
{
    if (!confirmWarning("Set to all elements cannot be revert, sure to proceed?"))
        return;
    // Every listed element gets the same label, colour and position, not only the current one.
    applySnapshot(snapshotFromForm(), entityList, relationshipList);
    repaintViews();
    close();
}

void ModifyElementDialog::change_pushButton_ChangeColor_color(const QColor& color)
{
    chosenColor = color;
    // The button shows the colour as 0..255 channels, alpha included, and its text is cleared so
    // only the colour is seen.
    ui->pushButton_ChangeColor->setStyleSheet(QString("background-color: rgba(%1,%2,%3,%4);")
                                                  .arg(color.red())
                                                  .arg(color.green())
                                                  .arg(color.blue())
                                                  .arg(color.alpha()));
    ui->pushButton_ChangeColor->setText(QString());
}
