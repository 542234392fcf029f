#include "ui/ConsoleText.h"

#include "ui/PanelText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>

const QColor ConsoleText::kDroppedColor = QColor(128, 128, 128);

namespace {

QString droppedText(long long n)
{
    return QString("%1 older %2 dropped").arg(n).arg(n == 1 ? "line" : "lines");
}

QTextCharFormat colored(const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

} // namespace

ConsoleText::ConsoleText(QTextDocument* d)
    : document(d)
{
    clear();
}

void ConsoleText::setBound(int maxLines, int maxCharacters)
{
    lineBound = std::max(1, maxLines);
    characterBound = std::max(1, maxCharacters);
    trim();
}

void ConsoleText::append(const QString& text, const QColor& color)
{
    appendPlainParagraph(document, text.size() > characterBound ? text.left(characterBound) : text, colored(color));
    trim();
}

void ConsoleText::clear()
{
    document->clear();
    // Removed text would otherwise stay in the undo history.
    document->setUndoRedoEnabled(false);
    dropped = 0;
}

QString ConsoleText::text() const
{
    return document->toPlainText();
}

int ConsoleText::keptLines() const
{
    if (document->isEmpty())
        return 0;
    return document->blockCount() - (dropped > 0 ? 1 : 0);
}

QString ConsoleText::linesSince(long long mark) const
{
    const long long wanted = appendedLines() - mark;
    QTextBlock from = document->lastBlock();
    const long long available = keptLines();
    long long n = mark < 0 || wanted < 0 || wanted > available ? available : wanted;
    if (n == 0)
        return QString();
    while (--n > 0)
        from = from.previous();
    QTextCursor cursor(document);
    cursor.setPosition(from.position());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // toPlainText, not selectedText: lines end in '\n', as in text().
    QTextDocumentFragment part(cursor);
    return part.toPlainText();
}

void ConsoleText::trim()
{
    const bool counted = dropped > 0;
    const QTextBlock countLine = counted ? document->firstBlock() : QTextBlock();
    // Characters of the kept lines, with their line ends.
    long long characters = document->characterCount() - (counted ? countLine.length() : 0);
    int lines = keptLines();
    if (lines <= lineBound && characters <= characterBound)
        return;
    const QTextBlock first = counted ? countLine.next() : document->firstBlock();
    QTextBlock stay = first;
    int going = 0;
    // The newest line always stays (a longer one was cut to the bound).
    while (lines > 1 && (lines > lineBound || characters > characterBound)) {
        characters -= stay.length();
        --lines;
        ++going;
        stay = stay.next();
    }
    if (going == 0)
        return;
    QTextCursor cursor(document);
    cursor.setPosition(first.position());
    cursor.setPosition(stay.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    dropped += going;
    showDroppedCount(counted);
}

void ConsoleText::showDroppedCount(bool rewrite)
{
    const QTextCharFormat format = colored(kDroppedColor);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    if (rewrite) {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else {
        // A new first line; the line that was first keeps its formats.
        const QTextBlock first = document->firstBlock();
        cursor.insertBlock(first.blockFormat(), first.charFormat());
        cursor.movePosition(QTextCursor::Start);
        cursor.setBlockCharFormat(format);
    }
    cursor.insertText(droppedText(dropped), format);
}
