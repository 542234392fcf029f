#include "ui/DockSelectElement.h"

#include "ui/PanelText.h"
#include "ui_DockSelectElement.h"

#include <QTextCursor>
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

DockSelectElement::DockSelectElement(QWidget* parent)
    : QWidget(parent), ui(new Ui::DockSelectElement)
{
    ui->setupUi(this);
}

DockSelectElement::~DockSelectElement()
{
    delete ui;
}

void DockSelectElement::appendInFormat(const QString& text, const QTextCharFormat& format)
{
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
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->insertHtml("<hr>");
    ui->textEdit->moveCursor(QTextCursor::Start);
}

void DockSelectElement::clear()
{
    ui->textEdit->clear();
}

void DockSelectElement::setTextPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString text = formatText(format, args);
    va_end(args);
    ui->textEdit->setPlainText(text);
}

bool DockSelectElement::saveToFile(const QString& path)
{
    return savePanelText(path, ui->textEdit->toPlainText());
}
