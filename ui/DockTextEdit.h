#pragma once
// The console: a read-only panel that shows every message of the program, one coloured line
// each. While it exists it is the log sink; when it goes, messages go to standard error again.
// It keeps the newest lines only (ConsoleText.h gives the bound); its first line then says how
// many older ones were dropped.
//
// Lines come in batches: those printed while the window handles one event are shown when it
// returns to its event loop, or, while a command goes on printing, once the oldest of them has
// waited ConsoleText::kBatchMs. Whatever reads the text sees every line printed so far.

#include "elements/Log.h"
#include "ui/ConsoleText.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

namespace Ui {
class DockTextEdit;
}

class DockTextEdit : public QWidget, public LogSink
{
    Q_OBJECT

public:
    explicit DockTextEdit(QWidget* parent = nullptr);
    ~DockTextEdit() override;

    // One line in the colour, shown as plain text; the view follows the newest line.
    void appendColored(const std::string& text, const QColor& color) override;
    // Shows the lines not shown yet, at once.
    void showQueuedLines();
    void clear();
    // The kept text, what Save Console writes.
    QString toPlainText() const;
    // Empty path (cancelled dialog): nothing happens. False when the file could not be written.
    bool saveToFile(const QString& path);

    // The text and its bound (the program keeps the default one). Lines it flushes are in the
    // document but not yet in view: showQueuedLines moves the view.
    ConsoleText& text() { return *console; }

    Ui::DockTextEdit* ui;

private:
    std::unique_ptr<ConsoleText> console;
    // Fires when the event loop is next free.
    QTimer showTimer;
    QColor lastColor;
};

// The program's one console, published by the main window; null while there is none.
extern DockTextEdit* g_consoleDock;
