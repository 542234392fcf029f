#pragma once
// The window has slots named after control-panel widgets (on_pushButton_FixVerts_clicked and
// the like); the panel connects them itself. While the window's own form connects its slots by
// name, those find no widget of that name in it, and Qt warns about each. This filter, alive
// around the form's set-up, drops exactly those warnings and passes every other message on.

#include <QtGlobal>

class PanelSlotWarningFilter
{
public:
    PanelSlotWarningFilter();
    ~PanelSlotWarningFilter();
    PanelSlotWarningFilter(const PanelSlotWarningFilter&) = delete;
    PanelSlotWarningFilter& operator=(const PanelSlotWarningFilter&) = delete;

    // True for the warning about a slot named after a panel widget.
    static bool isPanelSlotWarning(const QString& message);

private:
    QtMessageHandler previous;
};
