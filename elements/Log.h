#pragma once
// Console log helpers. Every message of the program becomes one coloured line on the
// installed log sink: the console panel in the program, standard error before it exists,
// a recorder in tests.
//
// The helpers never throw. They format into a fixed buffer on the stack; a sink that cannot
// take a line (its memory ran out) leaves that line on standard error instead, so reporting a
// memory failure cannot fail again.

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

void printMessage(const char* format, ...) noexcept KOVA_PRINTF(1, 2);
void printStatus(const char* format, ...) noexcept KOVA_PRINTF(1, 2);
void printNotice(const char* format, ...) noexcept KOVA_PRINTF(1, 2);
void printAlert(const char* format, ...) noexcept KOVA_PRINTF(1, 2);
void printError(const char* format, ...) noexcept KOVA_PRINTF(1, 2);
void printWarning(const char* format, ...) noexcept KOVA_PRINTF(1, 2);
void printColored(int r, int g, int b, const char* format, ...) noexcept KOVA_PRINTF(4, 5);
void printColoredF(float r, float g, float b, const char* format, ...) noexcept KOVA_PRINTF(4, 5);
void printWithColor(const QColor& color, const char* format, ...) noexcept KOVA_PRINTF(2, 3);
void printQString(QString text) noexcept;
void printSeparator() noexcept;
// One line of text as it stands (not a format, not cut), for printers with buffers of their own.
void printLine(const QColor& color, const char* text) noexcept;

// Ok/Cancel question in a warning box titled "Warning!"; false only for Cancel.
bool confirmWarning(const char* format, ...) KOVA_PRINTF(1, 2);
