#pragma once
// The information panel: the details of the selected elements, written by the views, above
// the controls for selecting elements by index or label. It keeps its top in view.
//
// A view writes a whole selection at once (showInfo). The panel keeps at most kMaxLines lines,
// the grey one included, and kMaxCharacters characters of it: the first lines, then one grey
// line saying how many were left out. Its text is laid out in steps between other events, so
// that the window answers while a long text is still being laid out. Running out of memory
// while it writes, it keeps a whole document (the text it had, the new one, or an empty one)
// and says so in one console line.

#include "elements/Log.h"
#include "vis/InfoPanel.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class DockSelectElement;
}

class DockSelectElement : public QWidget, public InfoPanel
{
    Q_OBJECT

public:
    explicit DockSelectElement(QWidget* parent = nullptr);
    ~DockSelectElement() override;

    // printf-style; the text is cut at 1023 characters.
    void print(const char* format, ...) KOVA_PRINTF(2, 3);
    // As print, in the colour; later lines keep the colour in force before.
    void printColored(const QColor& color, const char* format, ...) KOVA_PRINTF(3, 4);
    void appendColored(const QColor& color, const QString& text);
    void appendLines(const QColor& color, const QStringList& lines);
    void append(const QString& text);
    // A horizontal rule below the last block.
    void appendSeparator();
    void clear();
    // Replaces the whole text; cut at 1023 characters.
    void setTextPrintf(const char* format, ...) KOVA_PRINTF(2, 3);
    bool saveToFile(const QString& path);

    // What the views write: each text shown whole, never read as a format or as markup.
    void clearInfo() override { clear(); }
    void appendInfo(const std::string& text) override { append(QString::fromStdString(text)); }
    void appendInfoSeparator() override { appendSeparator(); }
    void showInfo(const InfoText& text) override;
    InfoBound infoBound() const override { return bound; }

    // The console's kind of bound, smaller: the panel writes its whole text anew at every change
    // of the selection, and a text edit takes some 10 microseconds a line to lay out. 10,000
    // lines are some five blocks of a relationship that touches 2,000 others.
    static constexpr int kMaxLines = 10000;
    static constexpr long long kMaxCharacters = 2000000;
    // Colour of the line saying how many lines were left out.
    static const QColor kLeftOutColor;
    // Another bound for what showInfo shows (each at least 2).
    void setBound(int maxLines, long long maxCharacters);

    Ui::DockSelectElement* ui;

private:
    void appendInFormat(const QString& text, const QTextCharFormat& format);

    // Format of the lines appended without a colour of their own.
    QTextCharFormat textFormat;
    InfoBound bound{kMaxLines, kMaxCharacters};
    // What showInfo wrote last, while the document holds just that: a text that differs from it
    // only in the number of lines left out (a click adding an element past the bound) changes
    // that line alone.
    std::optional<InfoText> shown;
    // Given back when a swap of documents runs out of memory midway, to put the old one back.
    std::unique_ptr<char[]> spare;
};
