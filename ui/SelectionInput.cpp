/*
 * Splits the input at runs of white space and turns each part into an index or a label, logging
 * each part it reads.
 */
#include "ui/SelectionInput.h"

#include "elements/Log.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList parts(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

} // namespace

std::vector<int> parseIndexList(const QString& text)
{
    std::vector<int> out;
    for (const QString& part : parts(text)) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        // "4 x -2 7" gives {4, 7}, with errors for x and -2. A number beyond the int range also
        // fails toInt and is skipped.
        if (!ok || value < 0) {
            printError("not an index: %s", part.toUtf8().constData());
            continue;
        }
        out.push_back(value);
        printMessage("index: %d", value);
    }
    return out;
}

std::vector<std::string> parseLabelList(const QString& text)
{
    std::vector<std::string> out;
    for (const QString& part : parts(text)) {
        out.push_back(part.toUtf8().toStdString());
        printMessage("label:%s", out.back().c_str());
    }
    return out;
}
