#include "ui/DockSelectElement.h"

#include "ui/PanelText.h"
#include "ui_DockSelectElement.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr int kBufferSize = 1024;

// Labels are UTF-8 byte strings; the buffer keeps at most 1023 bytes.
QString formatText(const char* format, va_list args)
{
    char buffer[kBufferSize];
    if (std::vsnprintf(buffer, kBufferSize, format, args) < 0)
        buffer[0] = '\0';
    return QString::fromUtf8(buffer);
}

QTextCharFormat colored(QTextCharFormat format, const QColor& color)
{
    format.setForeground(color);
    return format;
}

} // namespace

const QColor DockSelectElement::kLeftOutColor = QColor(128, 128, 128);

DockSelectElement::DockSelectElement(QWidget* parent)
    : QWidget(parent), ui(new Ui::DockSelectElement)
{
    ui->setupUi(this);
    // Text that goes would otherwise stay in the undo history.
    ui->textEdit->document()->setUndoRedoEnabled(false);
}

DockSelectElement::~DockSelectElement()
{
    delete ui;
}

void DockSelectElement::appendInFormat(const QString& text, const QTextCharFormat& format)
{
    shown.reset();
    appendPlainParagraph(ui->textEdit->document(), text, format);
    ui->textEdit->viewport()->update();
    ui->textEdit->moveCursor(QTextCursor::Start);
}

void DockSelectElement::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString text = formatText(format, args);
    va_end(args);
    appendInFormat(text, textFormat);
}

void DockSelectElement::printColored(const QColor& color, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString text = formatText(format, args);
    va_end(args);
    appendInFormat(text, colored(textFormat, color));
}

void DockSelectElement::appendColored(const QColor& color, const QString& text)
{
    appendInFormat(text, colored(textFormat, color));
}

void DockSelectElement::appendLines(const QColor& color, const QStringList& lines)
{
    for (const QString& line : lines)
        appendColored(color, line);
}

void DockSelectElement::append(const QString& text)
{
    appendInFormat(text, textFormat);
}

void DockSelectElement::appendSeparator()
{
    shown.reset();
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->insertHtml("<hr>");
    ui->textEdit->moveCursor(QTextCursor::Start);
}

void DockSelectElement::clear()
{
    shown.reset();
    ui->textEdit->clear();
}

void DockSelectElement::setTextPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString text = formatText(format, args);
    va_end(args);
    shown.reset();
    ui->textEdit->setPlainText(text);
}

void DockSelectElement::setBound(int maxLines, long long maxCharacters)
{
    bound = InfoBound{std::max(2, maxLines), std::max(2LL, maxCharacters)};
}

void DockSelectElement::showInfo(const InfoText& text)
{
    if (shown && (text.leftOutLines > 0 || shown->leftOutLines == 0) && shown->blocks == text.blocks) {
        if (shown->leftOutLines != text.leftOutLines)
            rewriteLeftOutLine(ui->textEdit->document(), shown->leftOutLines, text.leftOutLines, kLeftOutColor);
        shown->leftOutLines = text.leftOutLines;
        ui->textEdit->moveCursor(QTextCursor::Start);
        return;
    }
    shown.reset();
    // Written into a new document, which the text edit then lays out in steps as it does a
    // document it is given; text written into its own document is laid out whole at once.
    QTextEdit* edit = ui->textEdit;
    QTextDocument* old = edit->document();
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(old->defaultFont());
    document->setDefaultTextOption(old->defaultTextOption());
    document->setDocumentMargin(old->documentMargin());
    document->setDefaultStyleSheet(old->defaultStyleSheet());
    document->setIndentWidth(old->indentWidth());
    document->setUseDesignMetrics(old->useDesignMetrics());
    writeInfoText(document.get(), text, textFormat, kLeftOutColor);
    // The text edit deletes the document it made itself; an earlier one of ours goes here.
    const bool ours = old->parent() == edit;
    document->setParent(edit);
    edit->setDocument(document.release());
    if (ours)
        delete old;
    edit->moveCursor(QTextCursor::Start);
    edit->viewport()->update();
    shown = text;
}

bool DockSelectElement::saveToFile(const QString& path)
{
    return savePanelText(path, ui->textEdit->toPlainText());
}
