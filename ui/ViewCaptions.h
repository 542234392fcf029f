#pragma once
// Small steps of the view commands kept apart for their tests: the range a filter spin-box
// pair gets from a data set's measure, and the split of typed caption text into lines.

#include <QString>
#include <QStringList>

struct FilterSpinRange
{
    int smallest;
    int largest;
};
// The spin-box range of a measure; a measure without elements (smallest above largest, as an
// empty data set leaves it) gives 0..0.
FilterSpinRange filterSpinRange(int smallest, int largest);

// Lines of typed caption text, split at every carriage return or line feed, empty ones dropped.
QStringList captionLinesOf(const QString& text);
