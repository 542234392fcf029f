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

bool writeTextFileAtomically(const QString& path, const QString& text, QString* reason)
{
    QSaveFile file(path);
    auto failed = [&] {
        if (reason)
            *reason = file.errorString();
        return false; // the unfinished file is discarded, the old one stays
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return failed();
    QTextStream out(&file);
    // Any character of a label must survive, whatever the user's locale.
    out.setCodec("UTF-8");
    out << text;
    out.flush();
    if (out.status() != QTextStream::Ok)
        return failed();
    return file.commit() || failed();
}

bool savePanelText(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return false;
    QString reason;
    if (!writeTextFileAtomically(path, text, &reason)) {
        printError("cannot write %s: %s", path.toUtf8().constData(), reason.toUtf8().constData());
        printError("fail to save console");
        return false;
    }
    printMessage("finished saving");
    return true;
}
