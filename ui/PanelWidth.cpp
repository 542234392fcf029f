#include "ui/PanelWidth.h"

#include <QDockWidget>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

void fitDockToPanel(QDockWidget* dock, QScrollArea* scroll, QWidget* panel)
{
    // The form's widths suit narrower fonts than many desktops use: with them the labels and
    // buttons would be cut.
    panel->ensurePolished();
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->maximumWidth() < label->sizeHint().width())
            label->setMaximumWidth(label->sizeHint().width());
    const QSize needed = panel->sizeHint();
    const int panelWidth = std::max(panel->minimumWidth(), needed.width());
    panel->setMinimumWidth(panelWidth);
    // A scroll area never makes its widget smaller than its minimum: below the height the
    // content needs, rows would be squeezed instead of scrolled.
    panel->setMinimumHeight(std::max(panel->minimumHeight(), needed.height()));
    const int around = scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth() +
                       2 * dock->style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, dock);
    const int slack = std::max(0, dock->maximumWidth() - dock->minimumWidth());
    dock->setMinimumWidth(std::max(dock->minimumWidth(), panelWidth + around));
    dock->setMaximumWidth(std::max(dock->maximumWidth(), dock->minimumWidth() + slack));
}
