#include "ui/DockTextEdit.h"

#include "ui/PanelText.h"
#include "ui_DockTextEdit.h"

#include <QTextCharFormat>
#include <new>

DockTextEdit* g_consoleDock = nullptr;

DockTextEdit::DockTextEdit(QWidget* parent)
    : QWidget(parent), ui(new Ui::DockTextEdit)
{
    ui->setupUi(this);
    console = std::make_unique<ConsoleText>(ui->textEdit->document());
    showTimer.setSingleShot(true);
    showTimer.setInterval(0);
    connect(&showTimer, &QTimer::timeout, this, &DockTextEdit::showQueuedLines);
    installLogSink(this);
}

DockTextEdit::~DockTextEdit()
{
    // Nothing may keep writing into a console that is gone.
    if (&logSink() == this)
        installLogSink(nullptr);
    if (g_consoleDock == this)
        g_consoleDock = nullptr;
    console.reset();
    delete ui;
}

void DockTextEdit::appendColored(const std::string& text, const QColor& color)
{
    console->append(QString::fromUtf8(text.data(), int(text.size())), color);
    lastColor = color;
    if (console->due())
        showQueuedLines();
    else if (!showTimer.isActive())
        showTimer.start();
}

void DockTextEdit::showQueuedLines()
{
    showTimer.stop();
    // A reader may have flushed the lines already; the view follows them all the same.
    console->flush();
    try {
        QTextCharFormat format;
        format.setForeground(lastColor);
        ui->textEdit->setCurrentCharFormat(format);
        ui->textEdit->viewport()->update();
        ui->textEdit->moveCursor(QTextCursor::End);
        ui->textEdit->ensureCursorVisible();
    } catch (const std::bad_alloc&) {
        // The lines are kept; only the view stays where it was.
    }
}

void DockTextEdit::clear()
{
    showTimer.stop();
    console->clear();
}

QString DockTextEdit::toPlainText() const
{
    return console->text();
}

bool DockTextEdit::saveToFile(const QString& path)
{
    // Taken before any report line is added.
    return savePanelText(path, toPlainText());
}
