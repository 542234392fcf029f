// The element-editing dialog: its list, what it shows, Save, Reset and Modify All, positions
// far out, and elements that go while it lists them.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/ModifyElementDialog.h"
#include "ui_ModifyElementDialog.h"
#include "vis/OGLWidget.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using kova::test::makeData;

namespace {

// A window whose prime data is a triangle P0 (0 1 2) beside a digon P1 (2 3), coloured.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = std::make_unique<MainWindow>();
        auto data = makeData({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {5, 5, 0}}, {{0, 1, 2}, {2, 3}});
        data->refreshRelationships();
        data->entityList[0]->setColor({0.2, 0.4, 0.6, 1.0});
        data->relationshipList[0]->setColor({0.3, 0.5, 0.7, 0.5});
        w->set_ERdata(data.release(), w->primeVis, true);
        d = w->modifyElementDialog;
    }
    Entity* entity(int i) { return w->primeERdata->entityList.at(size_t(i)); }
    Relationship* relationship(int i) { return w->primeERdata->relationshipList.at(size_t(i)); }
    QString item(int i) { return d->ui->comboBox_AllSelectedElements->itemText(i); }

    std::unique_ptr<MainWindow> w;
    ModifyElementDialog* d = nullptr;
};

} // namespace

TEST_F(DialogTest, ListsEntitiesFirstAndShowsTheChosenElement)
{
    EXPECT_EQ(d->parent(), w.get());
    d->setElements({entity(1), entity(0)}, {relationship(0)});
    ASSERT_EQ(d->ui->comboBox_AllSelectedElements->count(), 3);
    EXPECT_EQ(item(0), "Entity: index(1) Label(A1)");
    EXPECT_EQ(item(1), "Entity: index(0) Label(A0)");
    EXPECT_EQ(item(2), "Relationship: index(0) Label(P0)");
    // The first item is shown at once.
    EXPECT_EQ(d->currentItem, 0);
    EXPECT_EQ(d->ui->lineEdit_Label->text(), "A1");
    EXPECT_EQ(d->ui->doubleSpinBox_X->value(), 3.0);

    d->ui->comboBox_AllSelectedElements->setCurrentIndex(2);
    EXPECT_EQ(d->currentItem, 2);
    EXPECT_EQ(d->ui->lineEdit_Label->text(), "P0");
    EXPECT_DOUBLE_EQ(d->ui->doubleSpinBox_X->value(), 1.0);
    EXPECT_DOUBLE_EQ(d->ui->doubleSpinBox_Y->value(), 1.0);
    EXPECT_EQ(d->chosenColor.alpha(), 128);
    EXPECT_EQ(d->ui->pushButton_ChangeColor->text(), "");
    EXPECT_EQ(d->ui->pushButton_ChangeColor->styleSheet(), "background-color: rgba(77,128,179,128);");

    // Snapshots by item; past the end an empty one.
    EXPECT_EQ(d->snapshotAt(1).label, "A0");
    EXPECT_EQ(d->snapshotAt(1).g, 0.4);
    EXPECT_EQ(d->snapshotAt(3).label, "");
    EXPECT_EQ(d->snapshotAt(-1).x, 0.0);

    // The colour of one listed element, on 0..255 cut toward zero; of several none.
    int rgba[4] = {-1, -1, -1, -1};
    EXPECT_EQ(d->singleSelectedColor(rgba), 3);
    EXPECT_EQ(rgba[0], -1);
    d->setElements({}, {relationship(0)});
    EXPECT_EQ(d->singleSelectedColor(rgba), 1);
    EXPECT_EQ(rgba[0], 76);
    EXPECT_EQ(rgba[1], 127);
    EXPECT_EQ(rgba[2], 178);
    EXPECT_EQ(rgba[3], 127);
}

TEST_F(DialogTest, SaveOnARelationshipMovesItsCentroidAndRedrawsItsNeighbours)
{
    w->primeVis->selectedRelationshipList = {relationship(0)};
    w->on_actionEditElement_triggered();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    d->ui->lineEdit_Label->setText("T");
    d->ui->doubleSpinBox_X->setValue(11.0);
    d->ui->doubleSpinBox_Y->setValue(-4.0);
    d->ui->pushButton_Save->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(relationship(0)->getLabel(), "T");
    EXPECT_DOUBLE_EQ(relationship(0)->getCenter().x, 11.0);
    EXPECT_DOUBLE_EQ(relationship(0)->getCenter().y, -4.0);
    // Entity 2 moved with the triangle: the digon's centre follows it.
    const Point3 e2 = entity(2)->getLoc(), e3 = entity(3)->getLoc();
    EXPECT_DOUBLE_EQ(entity(2)->x, 10.0);
    EXPECT_DOUBLE_EQ(relationship(1)->getCenter().x, (e2.x + e3.x) / 2);
    EXPECT_DOUBLE_EQ(relationship(1)->getCenter().y, (e2.y + e3.y) / 2);
    // The colour left alone stays exactly as it was.
    EXPECT_EQ(relationship(0)->getColor().r, 0.3);
}

TEST_F(DialogTest, ResetRestoresTheElementAsChosen)
{
    d->setElements({entity(0)}, {});
    d->ui->lineEdit_Label->setText("moved");
    d->ui->doubleSpinBox_X->setValue(7.5);
    d->change_pushButton_ChangeColor_color(QColor(255, 0, 0));
    d->ui->pushButton_Save->click();
    ASSERT_EQ(entity(0)->x, 7.5);
    ASSERT_EQ(entity(0)->getColor().r, 1.0);

    d->setElements({entity(0)}, {});
    d->ui->lineEdit_Label->setText("again");
    d->ui->doubleSpinBox_Y->setValue(-2.0);
    d->ui->pushButton_Save->click();
    d->ui->pushButton_Reset->click();
    EXPECT_EQ(entity(0)->getLabel(), "moved");
    EXPECT_EQ(entity(0)->x, 7.5);
    EXPECT_EQ(entity(0)->y, 0.0);
    EXPECT_EQ(d->ui->lineEdit_Label->text(), "moved");
    EXPECT_EQ(d->ui->doubleSpinBox_Y->value(), 0.0);
}

TEST_F(DialogTest, ModifyAllAsksThenGivesEveryElementTheForm)
{
    d->setElements({entity(0), entity(3)}, {relationship(0)});
    d->show();
    d->ui->lineEdit_Label->setText("same");
    d->ui->doubleSpinBox_X->setValue(2.0);
    d->ui->doubleSpinBox_Y->setValue(2.0);

    d->ui->pushButton_ModifyAll->click(); // Cancel
    EXPECT_EQ(kova::test::prompt().asked, std::vector<QString>{"Warning!"});
    EXPECT_EQ(entity(3)->getLabel(), "A3");
    EXPECT_TRUE(d->isVisible());

    kova::test::prompt().answer(true);
    d->ui->pushButton_ModifyAll->click();
    EXPECT_FALSE(d->isVisible());
    for (const Element* e : {static_cast<Element*>(entity(0)), static_cast<Element*>(entity(3)),
                             static_cast<Element*>(relationship(0))})
        EXPECT_EQ(e->getLabel(), "same");
    // The relationship went last: its centroid is the form's point; its colour is entity 0's.
    EXPECT_NEAR(relationship(0)->getCenter().x, 2.0, 1e-12);
    EXPECT_EQ(entity(3)->getColor().b, 0.6);
    EXPECT_EQ(relationship(0)->getColor().b, 0.6);
}

TEST_F(DialogTest, APositionFarOutStaysPutAfterALabelEdit)
{
    entity(3)->setLoc({20000.0, -250000.0, 1e9});
    entity(0)->setLoc({0.1234567890123, 0.0, 0.0});
    for (Entity* e : {entity(3), entity(0)}) {
        const Point3 before = e->getLoc();
        d->setElements({e}, {});
        d->ui->lineEdit_Label->setText("renamed");
        d->ui->pushButton_Save->click();
        EXPECT_EQ(e->getLabel(), "renamed");
        EXPECT_EQ(e->x, before.x);
        EXPECT_EQ(e->y, before.y);
        EXPECT_EQ(e->z, before.z);
    }
    // Typed in, a far coordinate is taken as typed.
    d->setElements({entity(3)}, {});
    d->ui->doubleSpinBox_X->setValue(-1e12);
    d->ui->pushButton_Save->click();
    EXPECT_EQ(entity(3)->x, -1e12);
}

TEST_F(DialogTest, EditCommandAsksForSeveralAndLetsGoOfElementsThatGo)
{
    // One entity and one relationship: no question.
    w->primeVis->selectedEntityList = {entity(0)};
    w->primeVis->selectedRelationshipList = {relationship(1)};
    w->on_actionEditElement_triggered();
    EXPECT_TRUE(kova::test::prompt().asked.empty());
    EXPECT_TRUE(d->isVisible());
    d->close();

    // Two entities: asked first; Cancel opens nothing.
    w->primeVis->selectedEntityList = {entity(0), entity(1)};
    w->on_actionEditElement_triggered();
    EXPECT_EQ(kova::test::prompt().asked, std::vector<QString>{"Warning!"});
    EXPECT_FALSE(d->isVisible());
    kova::test::prompt().answer(true);
    w->on_actionEditElement_triggered();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->ui->comboBox_AllSelectedElements->count(), 3);

    // An edit that deletes a listed element: the dialog lets go of all and closes, so a
    // later Save writes nowhere.
    w->primeVis->selectedEntityList = {entity(1)};
    w->primeVis->selectedRelationshipList.clear();
    w->on_actionDeleteEntities_triggered();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(d->entityList.empty());
    EXPECT_TRUE(d->relationshipList.empty());
    EXPECT_EQ(d->ui->comboBox_AllSelectedElements->count(), 0);
    d->ui->pushButton_Save->click();
    d->ui->pushButton_Reset->click();

    // A replaced prime data set: the same.
    d->setElements({entity(0)}, {});
    d->show();
    w->set_ERdata(new ERData(), w->primeVis, true);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(d->entityList.empty());
}
