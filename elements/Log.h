#pragma once
// Console log helpers. Every message of the program becomes one coloured line on the
// installed log sink: the console panel in the program, standard error before it exists,
// a recorder in tests.

#include <QColor>
#include <QString>
#include <string>

#define KOVA_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

// Where the lines go. The console panel implements it; the default writes to stderr.
class LogSink
{
public:
    virtual ~LogSink() = default;
    virtual void appendColored(const std::string& text, const QColor& color) = 0;
};

// Installs a sink (not owned); null restores the standard-error sink.
void installLogSink(LogSink* sink);
LogSink& logSink();

void printMessage(const char* format, ...) KOVA_PRINTF(1, 2);
void printStatus(const char* format, ...) KOVA_PRINTF(1, 2);
void printNotice(const char* format, ...) KOVA_PRINTF(1, 2);
void printAlert(const char* format, ...) KOVA_PRINTF(1, 2);
void printError(const char* format, ...) KOVA_PRINTF(1, 2);
void printWarning(const char* format, ...) KOVA_PRINTF(1, 2);
void printColored(int r, int g, int b, const char* format, ...) KOVA_PRINTF(4, 5);
void printColoredF(float r, float g, float b, const char* format, ...) KOVA_PRINTF(4, 5);
void printWithColor(const QColor& color, const char* format, ...) KOVA_PRINTF(2, 3);
void printQString(QString text);
void printSeparator();

// Ok/Cancel question in a warning box titled "Warning!"; false only for Cancel.
bool confirmWarning(const char* format, ...) KOVA_PRINTF(1, 2);
