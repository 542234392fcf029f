#pragma once
// The console's text, kept bounded: the newest lines, at most a number of lines and of
// characters, in a text document. Once older lines have gone, the first line of the text says
// how many. The document keeps no undo history, so what goes is gone from memory too.
//
// Lines are queued and reach the document in batches, one edit each: a command that prints
// many lines pays for one edit, not one per line, and lines that newer ones of the same batch
// push out are only counted. The text, its colours and the count are the same as when every
// line is flushed on its own.

#include <QColor>
#include <QString>
#include <deque>

class QTextDocument;

class ConsoleText
{
public:
    // The program's console: 50,000 lines and 8,000,000 characters (about 16 MB of text, some
    // 60 MB with the document's own share); appending stays as quick at the bound as below it.
    static constexpr int kMaxLines = 50000;
    static constexpr int kMaxCharacters = 8000000;
    // Longest a queued line waits while lines keep coming (host().clockMs()).
    static constexpr double kBatchMs = 50.0;
    // Colour of the line that counts the dropped lines.
    static const QColor kDroppedColor;

    // Works on the document, which it empties; the document stays the caller's.
    explicit ConsoleText(QTextDocument* document);

    // Bounds for lines and characters (each at least 1); lines beyond them go at once.
    void setBound(int maxLines, int maxCharacters);
    int maxLines() const { return lineBound; }
    int maxCharacters() const { return characterBound; }

    // Queues the text as a new line in the colour, shown as it is, never as markup; a line
    // break in it starts another line. A text longer than the character bound keeps its first
    // characters. The oldest lines go until the bounds hold again.
    void append(const QString& text, const QColor& color);
    // Brings the queued lines into the document in one edit. When memory runs out on the way,
    // the lines not yet in the document go to standard error.
    void flush() noexcept;
    // Whether the oldest queued line has waited kBatchMs.
    bool due() const;
    // Forgets the text, the queued lines and the count.
    void clear();

    // The readers below see every line appended so far: they flush first.
    // The kept text, the line counting the dropped ones first when there is one.
    QString text();
    // Lines kept, without the counting line.
    int keptLines();
    // Lines dropped since the last clear.
    long long droppedLines();
    // Lines appended since the last clear, kept or not: a mark for linesSince.
    long long appendedLines();
    // The kept lines appended after the mark, one per line; all kept lines when the text was
    // cleared since.
    QString linesSince(long long mark);

private:
    struct Queued
    {
        QString text;
        QColor color;
        // What the text makes in the document: lines, characters with a line end each, and
        // the length of its last line with its end.
        int lines;
        long long characters;
        long long lastLength;
    };

    Queued measured(const QString& text, const QColor& color) const;
    int documentLines() const;
    // Removes the oldest lines, at least atLeast of them and all beyond the bounds, then shows
    // the count of the dropped ones, together with the ones already gone from the queue;
    // counted: the count line is there.
    void trim(bool counted, long long alreadyGone, int atLeast);
    // Writes the count of dropped lines into the first line; rewrite: that line counts already.
    void showDroppedCount(bool rewrite);

    QTextDocument* document;
    int lineBound = kMaxLines;
    int characterBound = kMaxCharacters;
    long long dropped = 0;

    std::deque<Queued> queue;
    // The batch being flushed: kept, so that taking it over from the queue needs no memory.
    std::deque<Queued> showing;
    bool flushing = false;
    long long queuedLines = 0;
    long long queuedCharacters = 0;
    // Lines pushed out of the queue before they reached the document.
    long long queueDropped = 0;
    double queuedSinceMs = 0.0;
    // Colour of the line that began the text since the last clear.
    QColor firstColor;
};
