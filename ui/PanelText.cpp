/*
 * Builds the console and information-panel documents paragraph by paragraph with QTextCursor,
 * always as plain text, and saves panel text to a file. rewriteLeftOutLine relies on the left-out
 * count being the last paragraph that writeInfoText wrote, so the two are used in that order on
 * the same document.
 */
#include "ui/PanelText.h"

#include "elements/Log.h"
#include "elements/TextFile.h"
#include "vis/InfoPanel.h"

#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <new>

void appendPlainParagraph(QTextDocument* document, const QString& text, const QTextCharFormat& format)
{
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; filling that block rather than inserting a new one
    // keeps the document from starting with a blank paragraph.
    if (!document->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    else
        cursor.setBlockCharFormat(format);
    cursor.insertText(text, format);
}

QTextCharFormat textColor(const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

void writeInfoText(QTextDocument* document, const InfoText& text, const QTextCharFormat& format,
                   const QColor& leftOutColor)
{
    QTextBlockFormat rule;
    rule.setTopMargin(0);
    rule.setBottomMargin(0);
    // The trailing-ruler property with an empty length marks this format as a rule paragraph, and
    // the zero margins keep it tight.
    rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength());
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    bool first = true;
    const auto paragraph = [&](const QTextBlockFormat& blockFormat, const QString& line,
                               const QTextCharFormat& charFormat) {
        if (!first) {
            cursor.insertBlock(blockFormat, charFormat);
        } else {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(charFormat);
        }
        first = false;
        cursor.insertText(line, charFormat);
    };
    for (size_t i = 0; i < text.blocks.size(); ++i) {
        for (const std::string& line : text.blocks[i])
            paragraph(QTextBlockFormat(), QString::fromUtf8(line.data(), int(line.size())), format);
        // With three blocks and lastBlockCut set, rules follow blocks 0 and 1 only; without the
        // cut, block 2 gets a rule too.
        if (!text.lastBlockCut || i + 1 < text.blocks.size())
            paragraph(rule, QString(), QTextCharFormat());
    }
    if (text.leftOutLines > 0)
        paragraph(QTextBlockFormat(), leftOutText(text.leftOutLines), textColor(leftOutColor));
    cursor.endEditBlock();
}

void rewriteLeftOutLine(QTextDocument* document, long long was, long long now, const QColor& leftOutColor)
{
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat grey = textColor(leftOutColor);
    // When a count is already shown, the last block is that line, and selecting back to its start
    // lets insertText replace it. When none is shown, a new paragraph is added as writeInfoText
    // would add it.
    if (was > 0)
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    else if (document->isEmpty())
        cursor.setBlockCharFormat(grey);
    else
        cursor.insertBlock(QTextBlockFormat(), grey);
    cursor.insertText(leftOutText(now), grey);
}

QString leftOutText(long long lines)
{
    // 1 gives "1 more line left out", and 12 gives "12 more lines left out".
    return QString("%1 more %2 left out").arg(lines).arg(lines == 1 ? "line" : "lines");
}

bool savePanelText(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = path.toUtf8();
    try {
        SafeFileWriter file(name.toStdString());
        if (file.open()) {
            // As UTF-8, whatever the user's locale, so that any character of a label survives;
            // in pieces, so that a large console is not held twice over.
            constexpr int kPiece = 1 << 20;
            for (int at = 0; at < text.size();) {
                int n = std::min(kPiece, text.size() - at);
                // A piece never ends inside a surrogate pair: when the cut lands after a high
                // surrogate, the piece is shortened by one, so the pair is converted whole in the
                // next piece.
                if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
                    --n;
                const QByteArray piece = QStringView(text).mid(at, n).toUtf8();
                // A failed write stops the loop, and commit then decides the outcome.
                if (!file.write(piece.constData(), piece.size()))
                    break;
                at += n;
            }
        }
        if (!file.commit()) {
            printError("fail to save console to %s: %s", name.constData(), file.errorString().c_str());
            return false;
        }
    } catch (const std::bad_alloc&) {
        printError("not enough memory to write %s", name.constData());
        return false;
    }
    printMessage("finished saving");
    return true;
}
