#include "ui/DockSelectElement.h"

#include "ui/PanelText.h"
#include "ui_DockSelectElement.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace {

constexpr int kBufferSize = 1024;

// Labels are UTF-8 byte strings; the buffer keeps at most 1023 bytes, up to a character's start.
QString formatText(const char* format, va_list args)
{
    char buffer[kBufferSize];
    const int n = std::vsnprintf(buffer, kBufferSize, format, args);
    if (n < 0)
        return QString();
    int end = std::min(n, kBufferSize - 1);
    if (n > end) {
        // The last character kept whole or not at all.
        const auto byte = [&buffer](int i) { return static_cast<unsigned char>(buffer[i]); };
        int lead = end - 1;
        while (lead > end - 4 && (byte(lead) & 0xC0) == 0x80)
            --lead;
        const int length = byte(lead) >= 0xF0 ? 4 : byte(lead) >= 0xE0 ? 3 : byte(lead) >= 0xC0 ? 2 : 1;
        if (lead + length > end)
            end = lead;
    }
    return QString::fromUtf8(buffer, end);
}

QTextCharFormat colored(QTextCharFormat format, const QColor& color)
{
    format.setForeground(color);
    return format;
}

// An empty document set up as the text edit's, for it to own.
std::unique_ptr<QTextDocument> documentLike(const QTextDocument* old)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(old->defaultFont());
    document->setDefaultTextOption(old->defaultTextOption());
    document->setDocumentMargin(old->documentMargin());
    document->setDefaultStyleSheet(old->defaultStyleSheet());
    document->setIndentWidth(old->indentWidth());
    document->setUseDesignMetrics(old->useDesignMetrics());
    return document;
}

// Makes a document of ours the text edit's, wholly: also after a swap that ran out of memory
// midway, which leaves the edit without a document (when it stopped before taking the new
// one) or holding the new one half connected.
void installDocument(QTextEdit* edit, QTextDocument* document)
{
    if (!edit->document())
        edit->clear(); // gives it one of its own, for the swap below to replace
    if (edit->document() != document)
        edit->setDocument(document);
}

// The cursor at the start and the view at the top: making the cursor visible alone leaves the
// view a margin below the top when it comes from further down.
void showTop(QTextEdit* edit)
{
    edit->moveCursor(QTextCursor::Start);
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->minimum());
}

bool restoreDocument(QTextEdit* edit, QTextDocument* document)
{
    try {
        installDocument(edit, document);
        showTop(edit);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Memory set aside for putting the old document back when a swap runs out midway.
constexpr size_t kSpareBytes = size_t(1) << 20;

} // namespace

const QColor DockSelectElement::kLeftOutColor = QColor(128, 128, 128);

DockSelectElement::DockSelectElement(QWidget* parent)
    : QWidget(parent), ui(new Ui::DockSelectElement)
{
    ui->setupUi(this);
    // A document of ours from the start: a swap deletes the one the text edit made itself
    // before it takes the new one, and one that stops midway has to be able to go back.
    QTextEdit* edit = ui->textEdit;
    std::unique_ptr<QTextDocument> document = documentLike(edit->document());
    document->setParent(edit);
    edit->setDocument(document.release());
    spare.reset(new char[kSpareBytes]);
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
    QTextEdit* edit = ui->textEdit;
    bool halfRewritten = false;
    try {
        if (shown && (text.leftOutLines > 0 || shown->leftOutLines == 0) && shown->sameLines(text)) {
            if (shown->leftOutLines != text.leftOutLines) {
                // Forgotten while the line changes.
                InfoText lines = std::move(*shown);
                shown.reset();
                rewriteLeftOutLine(edit->document(), lines.leftOutLines, text.leftOutLines, kLeftOutColor);
                lines.leftOutLines = text.leftOutLines;
                shown = std::move(lines);
            }
            showTop(edit);
            return;
        }
    } catch (const std::bad_alloc&) {
        // The line may be half rewritten: the text is written afresh below.
        halfRewritten = true;
    }
    shown.reset();
    if (!spare)
        spare.reset(new (std::nothrow) char[kSpareBytes]);
    // Written into a new document, which the text edit then lays out in steps as it does a
    // document it is given; text written into its own document is laid out whole at once.
    // Everything the swap can do before it is done first, so that running out of memory leaves
    // the old document untouched.
    QTextDocument* old = edit->document();
    std::unique_ptr<QTextDocument> document;
    try {
        document = documentLike(old);
        writeInfoText(document.get(), text, textFormat, kLeftOutColor);
        // The layout the text edit would make. One whose making stopped midway may leave its
        // parts linked in half, which deleting the document would follow: that one is let go.
        try {
            document->documentLayout();
        } catch (const std::bad_alloc&) {
            document.release();
            throw;
        }
        document->setParent(edit);
    } catch (const std::bad_alloc&) {
        if (halfRewritten) {
            try {
                edit->clear();
            } catch (const std::bad_alloc&) {
            }
        }
        printError("not enough memory to show the selection");
        return;
    }
    try {
        edit->setDocument(document.get());
    } catch (const std::bad_alloc&) {
        // Back to the old text, with the memory set aside; once more without the new document
        // when the edit let go of it. Should even that fail, both stay, the edit's children.
        spare.reset();
        bool back = restoreDocument(edit, old);
        if (!back && edit->document() != document.get()) {
            document.reset();
            back = restoreDocument(edit, old);
        }
        if (back)
            document.reset();
        else
            document.release();
        printError("not enough memory to show the selection");
        return;
    }
    document.release();
    delete old;
    bool ranOut = halfRewritten;
    try {
        showTop(edit);
        edit->viewport()->update();
        shown = text;
    } catch (const std::bad_alloc&) {
        ranOut = true;
    }
    if (ranOut)
        printError("not enough memory to show the selection");
}

bool DockSelectElement::saveToFile(const QString& path)
{
    return savePanelText(path, ui->textEdit->toPlainText());
}
