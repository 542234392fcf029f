// The control panel as shown: every text of both pages fits its widget.

#include "TestSupport.h"

#include "ui/DockControl.h"
#include "ui/MainWindow.h"
#include "ui_dockcontrol.h"

#include <QAbstractButton>
#include <QApplication>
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

TEST(ControlPanel, EveryTextOfBothPagesFits)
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
            if (!child->isVisible() || (!qobject_cast<QLabel*>(child) && !qobject_cast<QAbstractButton*>(child)))
                continue;
            ++checked;
            EXPECT_GE(child->contentsRect().width(), textWidth(child))
                << child->objectName().toStdString() << " on page " << page;
        }
        EXPECT_GT(checked, 10) << page;
    }
}
