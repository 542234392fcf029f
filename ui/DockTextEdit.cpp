#include "ui/DockTextEdit.h"

#include "ui/PanelText.h"
#include "ui_DockTextEdit.h"

#include <QTextCharFormat>

DockTextEdit* g_consoleDock = nullptr;

DockTextEdit::DockTextEdit(QWidget* parent)
    : QWidget(parent), ui(new Ui::DockTextEdit)
{
    ui->setupUi(this);
    console = std::make_unique<ConsoleText>(ui->textEdit->document());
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
    QTextCharFormat format;
    format.setForeground(color);
    ui->textEdit->setCurrentCharFormat(format);
    console->append(QString::fromUtf8(text.data(), int(text.size())), color);
    ui->textEdit->viewport()->update();
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->ensureCursorVisible();
}

void DockTextEdit::clear()
{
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
