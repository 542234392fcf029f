#include "ui/PanelText.h"

#include "elements/Log.h"
#include "elements/TextFile.h"

#include <QStringView>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <new>

void appendPlainParagraph(QTextDocument* document, const QString& text, const QTextCharFormat& format)
{
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    else
        cursor.setBlockCharFormat(format);
    cursor.insertText(text, format);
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
                if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
                    --n;
                const QByteArray piece = QStringView(text).mid(at, n).toUtf8();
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
