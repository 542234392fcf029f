/*
 * Two pure helpers: a spin-box range that collapses to 0..0 when inverted, and caption splitting.
 */
#include "ui/ViewCaptions.h"

#include <QRegularExpression>

FilterSpinRange filterSpinRange(int smallest, int largest)
{
    if (smallest > largest)
        return {0, 0};
    return {smallest, largest};
}

QStringList captionLinesOf(const QString& text)
{
    return text.split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts);
}
