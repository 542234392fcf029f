#pragma once
// The information panel: the details of the selected elements, written by the views, above
// the controls for selecting elements by index or label. It keeps its top in view.

#include "elements/Log.h"
#include "vis/InfoPanel.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QWidget>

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

    Ui::DockSelectElement* ui;

private:
    void appendInFormat(const QString& text, const QTextCharFormat& format);

    // Format of the lines appended without a colour of their own.
    QTextCharFormat textFormat;
};
