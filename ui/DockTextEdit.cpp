#include "ui/DockTextEdit.h"

#include "ui/PanelText.h"
#include "ui_DockTextEdit.h"

#include <QTextCharFormat>

DockTextEdit* g_consoleDock = nullptr;

DockTextEdit::DockTextEdit(QWidget* parent)
    : QWidget(parent), ui(new Ui::DockTextEdit)
{
    ui->setupUi(this);
    installLogSink(this);
}

DockTextEdit::~DockTextEdit()
{
    // Nothing may keep writing into a console that is gone.
    if (&logSink() == this)
        installLogSink(nullptr);
    if (g_consoleDock == this)
        g_consoleDock = nullptr;
    delete ui;
}

void DockTextEdit::appendColored(const std::string& text, const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    ui->textEdit->setTextColor(color);
    appendPlainParagraph(ui->textEdit, QString::fromUtf8(text.data(), int(text.size())), format);
    ui->textEdit->viewport()->update();
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->ensureCursorVisible();
}

void DockTextEdit::clear()
{
    ui->textEdit->clear();
}

QString DockTextEdit::toPlainText() const
{
    return ui->textEdit->toPlainText();
}

bool DockTextEdit::saveToFile(const QString& path)
{
    // Taken before any report line is added.
    return savePanelText(path, toPlainText());
}
