#include "ui/ConsoleText.h"

#include "elements/Host.h"
#include "ui/PanelText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>
#include <cstdio>

const QColor ConsoleText::kDroppedColor = QColor(128, 128, 128);

namespace {

QString droppedText(long long n)
{
    return QString("%1 older %2 dropped").arg(n).arg(n == 1 ? "line" : "lines");
}

// A line the console could not take, as the log helpers leave it when memory runs out.
void toStandardError(const QString& text) noexcept
{
    try {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        std::fputc('\n', stderr);
    } catch (...) {
        std::fputs("[ERROR!]a console line was lost: not enough memory\n", stderr);
    }
}

} // namespace

ConsoleText::ConsoleText(QTextDocument* d)
    : document(d)
{
    clear();
}

void ConsoleText::setBound(int maxLines, int maxCharacters)
{
    flush();
    lineBound = std::max(1, maxLines);
    characterBound = std::max(1, maxCharacters);
    trim(dropped > 0, 0, 0);
}

ConsoleText::Queued ConsoleText::measured(const QString& text, const QColor& color) const
{
    // An empty line on an empty console leaves it empty (only its colour stays with the first
    // line until the next one takes it).
    if (text.isEmpty() && queuedLines == 0 && document->isEmpty())
        return {text, color, 0, 0, 0};
    // The document breaks lines where QTextCursor::insertText does: at a line feed, a carriage
    // return (with a line feed after it or not), a paragraph separator and the two frame marks.
    int lines = 1;
    long long characters = 1, last = 1;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            c = text.at(++i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
            c == QChar(0xfdd0) || c == QChar(0xfdd1)) {
            ++lines;
            last = 0;
        }
        ++characters;
        ++last;
    }
    return {text, color, lines, characters, last};
}

void ConsoleText::append(const QString& text, const QColor& color)
{
    Queued line = measured(text.size() > characterBound ? text.left(characterBound) : text, color);
    if (line.lines > 0 && queuedLines == 0 && document->isEmpty())
        firstColor = color;
    if (queue.empty())
        queuedSinceMs = host().clockMs();
    queue.push_back(std::move(line));
    queuedLines += queue.back().lines;
    queuedCharacters += queue.back().characters;
    // The oldest queued line goes when even its last line could not stay beside the newer
    // ones: whatever comes later, it would be pushed out.
    while (queue.size() > 1) {
        const Queued& first = queue.front();
        if (first.lines > 0 && queuedLines - first.lines + 1 <= lineBound &&
            queuedCharacters - first.characters + first.lastLength <= characterBound)
            break;
        queueDropped += first.lines;
        queuedLines -= first.lines;
        queuedCharacters -= first.characters;
        queue.pop_front();
    }
}

bool ConsoleText::due() const
{
    return !queue.empty() && host().clockMs() - queuedSinceMs >= kBatchMs;
}

void ConsoleText::flush() noexcept
{
    if (queue.empty() || flushing)
        return;
    flushing = true;
    // Lines printed meanwhile queue anew.
    showing.swap(queue);
    const long long gone = queueDropped;
    queuedLines = queuedCharacters = queueDropped = 0;
    std::size_t shown = 0;
    try {
        QTextCursor edit(document);
        edit.beginEditBlock();
        try {
            // Lines pushed out of the queue push out every line before them. On an empty
            // console a stand-in for them takes the first line, which the line that began the
            // text would have held, and goes with the rest: the document ends as line by line.
            const bool standIn = gone > 0 && document->isEmpty();
            if (standIn)
                appendPlainParagraph(document, QStringLiteral(" "), textColor(firstColor));
            const int before = gone > 0 ? documentLines() : 0;
            for (; shown < showing.size(); ++shown)
                appendPlainParagraph(document, showing[shown].text, textColor(showing[shown].color));
            trim(dropped > 0, gone - (standIn ? 1 : 0), before);
        } catch (...) {
            edit.endEditBlock();
            throw;
        }
        edit.endEditBlock();
    } catch (...) {
        for (; shown < showing.size(); ++shown)
            toStandardError(showing[shown].text);
    }
    showing.clear();
    flushing = false;
}

void ConsoleText::clear()
{
    queue.clear();
    queuedLines = queuedCharacters = queueDropped = 0;
    document->clear();
    // Removed text would otherwise stay in the undo history.
    document->setUndoRedoEnabled(false);
    dropped = 0;
}

QString ConsoleText::text()
{
    flush();
    return document->toPlainText();
}

int ConsoleText::documentLines() const
{
    if (document->isEmpty())
        return 0;
    return document->blockCount() - (dropped > 0 ? 1 : 0);
}

int ConsoleText::keptLines()
{
    flush();
    return documentLines();
}

long long ConsoleText::droppedLines()
{
    flush();
    return dropped;
}

long long ConsoleText::appendedLines()
{
    // Every queued line counts, kept or pushed out: no need to show them for that.
    return dropped + documentLines() + queueDropped + queuedLines;
}

QString ConsoleText::linesSince(long long mark)
{
    flush();
    const long long wanted = appendedLines() - mark;
    QTextBlock from = document->lastBlock();
    const long long available = documentLines();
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

void ConsoleText::trim(bool counted, long long alreadyGone, int atLeast)
{
    const QTextBlock countLine = counted ? document->firstBlock() : QTextBlock();
    // Characters of the kept lines, with their line ends.
    long long characters = document->characterCount() - (counted ? countLine.length() : 0);
    int lines = documentLines();
    int going = 0;
    if (atLeast > 0 || lines > lineBound || characters > characterBound) {
        const QTextBlock first = counted ? countLine.next() : document->firstBlock();
        QTextBlock stay = first;
        // The newest line always stays (a longer one was cut to the bound).
        while (lines > 1 && (going < atLeast || lines > lineBound || characters > characterBound)) {
            characters -= stay.length();
            --lines;
            ++going;
            stay = stay.next();
        }
        if (going > 0) {
            QTextCursor cursor(document);
            cursor.setPosition(first.position());
            cursor.setPosition(stay.position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    if (going + alreadyGone == 0)
        return;
    dropped += going + alreadyGone;
    showDroppedCount(counted);
}

void ConsoleText::showDroppedCount(bool rewrite)
{
    const QTextCharFormat format = textColor(kDroppedColor);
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
