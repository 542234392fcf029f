#pragma once
// Text helpers shared by the console and the information panel.

#include <QString>

class QTextCharFormat;
class QTextDocument;

// Appends the text as a new paragraph in the given format. The text is inserted as it is:
// a label such as "<b>" or "&lt;" is shown literally, never read as markup.
void appendPlainParagraph(QTextDocument* document, const QString& text, const QTextCharFormat& format);

// What both panels do when asked to save their text: nothing for an empty path (a cancelled
// dialog), otherwise write it as UTF-8 through a temporary file that replaces the file only
// when everything was written (a device, FIFO or folder in its place is refused). Says
// "finished saving", or in one error line "fail to save console to <path>: <reason>" with an
// existing file left as it was.
bool savePanelText(const QString& path, const QString& text);
