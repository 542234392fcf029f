#pragma once
// Text helpers shared by the console and the information panel.

#include <QString>

class QTextCharFormat;
class QTextEdit;

// Appends the text as a new paragraph in the given format. The text is inserted as it is:
// a label such as "<b>" or "&lt;" is shown literally, never read as markup.
void appendPlainParagraph(QTextEdit* edit, const QString& text, const QTextCharFormat& format);

// Writes the text to the file as UTF-8, replacing the file only when everything was written.
// False on any failure, with an existing file left as it was and the system's reason in *reason.
bool writeTextFileAtomically(const QString& path, const QString& text, QString* reason = nullptr);

// What both panels do when asked to save their text: nothing for an empty path (a cancelled
// dialog), otherwise write it and report on the console.
bool savePanelText(const QString& path, const QString& text);
