#pragma once
// Text helpers shared by the console and the information panel.

#include <QString>

class QColor;
class QTextCharFormat;
class QTextDocument;
struct InfoText;

// A character format of the colour alone.
QTextCharFormat textColor(const QColor& color);

// Appends the text as a new paragraph in the given format. The text is inserted as it is:
// a label such as "<b>" or "&lt;" is shown literally, never read as markup.
void appendPlainParagraph(QTextDocument* document, const QString& text, const QTextCharFormat& format);

// Writes the information panel's text into an empty document in one edit: each block's
// paragraphs as appendPlainParagraph appends them in the format, each block followed by the rule
// that QTextEdit::insertHtml("<hr>") leaves at the end of a document (but a cut one), then, when
// lines were left out, the line saying how many, in the colour.
void writeInfoText(QTextDocument* document, const InfoText& text, const QTextCharFormat& format,
                   const QColor& leftOutColor);
// Changes the number of lines left out (was, 0 when none were) at the end of a text
// writeInfoText wrote to now, more than 0: the document ends as writeInfoText would have
// written it with the new number.
void rewriteLeftOutLine(QTextDocument* document, long long was, long long now, const QColor& leftOutColor);
// The line that says how many lines were left out.
QString leftOutText(long long lines);

// What both panels do when asked to save their text: nothing for an empty path (a cancelled
// dialog), otherwise write it as UTF-8 through a temporary file that replaces the file only
// when everything was written (a device, FIFO or folder in its place is refused). Says
// "finished saving", or in one error line "fail to save console to <path>: <reason>" with an
// existing file left as it was.
bool savePanelText(const QString& path, const QString& text);
