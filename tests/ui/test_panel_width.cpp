// The control panel as shown: every text of both pages fits its widget, and no row is squeezed.

#include "TestSupport.h"

#include "ui/DockControl.h"
#include "ui/MainWindow.h"
#include "ui_dockcontrol.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// The width the text (and icon) of a label or button needs, beyond its frame.
int textWidth(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin();
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return button->fontMetrics().horizontalAdvance(button->text()) + icon;
}

} // namespace

TEST(ControlPanel, EveryTextAndRowOfBothPagesFits)
{
    MainWindow w;
    w.resize(1400, 900);
    w.show();
    QApplication::processEvents();
    QTabWidget* tabs = w.dockControl->ui->tabWidget;
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        int checked = 0;
        for (QWidget* child : tabs->widget(page)->findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            const std::string name = child->objectName().toStdString() + " on page " + std::to_string(page);
            // No row is squeezed below the height its widgets need.
            if (qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QComboBox*>(child) ||
                qobject_cast<QAbstractButton*>(child)) {
                EXPECT_GE(child->height(), child->minimumSizeHint().height()) << name;
            }
            if (!qobject_cast<QLabel*>(child) && !qobject_cast<QAbstractButton*>(child))
                continue;
            ++checked;
            EXPECT_GE(child->contentsRect().width(), textWidth(child)) << name;
        }
        EXPECT_GT(checked, 10) << page;
    }
}
