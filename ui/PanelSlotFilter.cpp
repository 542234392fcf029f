/*
 * While an object lives, drops one kind of Qt warning and passes every other message to the
 * handler installed before it, or to stderr when there was none. The replaced handler is kept both
 * in the member and in a file-level pointer, because filterHandler is a plain function with no
 * object to reach. The destructor reinstalls that handler and clears the pointer.
 */
#include "ui/PanelSlotFilter.h"

#include <QString>
#include <cstdio>

namespace {

QtMessageHandler g_previousHandler = nullptr;

void filterHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && PanelSlotWarningFilter::isPanelSlotWarning(message))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

bool PanelSlotWarningFilter::isPanelSlotWarning(const QString& message)
{
    static const QString prefix = QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for on_");
    if (!message.startsWith(prefix))
        return false;
    // The window's own form holds actions and docks only; these kinds are the panel's.
    const QStringRef widget = message.midRef(prefix.size());
    // Only the start of the text after the prefix counts: "on_spinBox_Size_valueChanged" leaves
    // "spinBox_Size_valueChanged", which is dropped.
    for (const char* kind : {"pushButton_", "spinBox_", "doubleSpinBox_", "checkBox_", "radioButton_", "comboBox_"})
        if (widget.startsWith(QLatin1String(kind)))
            return true;
    return false;
}

PanelSlotWarningFilter::PanelSlotWarningFilter()
{
    previous = qInstallMessageHandler(filterHandler);
    g_previousHandler = previous;
}

PanelSlotWarningFilter::~PanelSlotWarningFilter()
{
    qInstallMessageHandler(previous);
    g_previousHandler = nullptr;
}
