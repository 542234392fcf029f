#include "ui/PanelText.h"

#include "elements/Log.h"

#include <QSaveFile>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextStream>

void appendPlainParagraph(QTextEdit* edit, const QString& text, const QTextCharFormat& format)
{
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    if (!edit->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    else
        cursor.setBlockCharFormat(format);
    cursor.insertText(text, format);
}

bool writeTextFileAtomically(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    // Any character of a label must survive, whatever the user's locale.
    out.setCodec("UTF-8");
    out << text;
    out.flush();
    if (out.status() != QTextStream::Ok)
        return false; // the unfinished file is discarded, the old one stays
    return file.commit();
}

bool savePanelText(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return false;
    if (!writeTextFileAtomically(path, text)) {
        printError("fail to save console");
        return false;
    }
    printMessage("finished saving");
    return true;
}
