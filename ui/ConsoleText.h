#pragma once
// The console's text, kept bounded: the newest lines, at most a number of lines and of
// characters, in a text document. Once older lines have gone, the first line of the text says
// how many. The document keeps no undo history, so what goes is gone from memory too.

#include <QColor>
#include <QString>

class QTextDocument;

class ConsoleText
{
public:
    // The program's console: 50,000 lines and 8,000,000 characters (about 16 MB of text, some
    // 60 MB with the document's own share); appending stays as quick at the bound as below it.
    static constexpr int kMaxLines = 50000;
    static constexpr int kMaxCharacters = 8000000;
    // Colour of the line that counts the dropped lines.
    static const QColor kDroppedColor;

    // Works on the document, which it empties; the document stays the caller's.
    explicit ConsoleText(QTextDocument* document);

    // Bounds for lines and characters (each at least 1); lines beyond them go at once.
    void setBound(int maxLines, int maxCharacters);
    int maxLines() const { return lineBound; }
    int maxCharacters() const { return characterBound; }

    // Appends the text as a new line in the colour, shown as it is, never as markup; a line
    // break in it starts another line. A text longer than the character bound keeps its first
    // characters. The oldest lines go until the bounds hold again.
    void append(const QString& text, const QColor& color);
    void clear();

    // The kept text, the line counting the dropped ones first when there is one.
    QString text() const;
    // Lines kept, without the counting line.
    int keptLines() const;
    // Lines dropped since the last clear.
    long long droppedLines() const { return dropped; }
    // Lines appended since the last clear, kept or not: a mark for linesSince.
    long long appendedLines() const { return dropped + keptLines(); }
    // The kept lines appended after the mark, one per line; all kept lines when the text was
    // cleared since.
    QString linesSince(long long mark) const;

private:
    void trim();
    // Writes the count of dropped lines into the first line; rewrite: that line counts already.
    void showDroppedCount(bool rewrite);

    QTextDocument* document;
    int lineBound = kMaxLines;
    int characterBound = kMaxCharacters;
    long long dropped = 0;
};
