/*
 * Routes every console helper to one installed LogSink. Variadic printers format into a 1024-byte
 * stack buffer, optionally put a prefix in front, and hand the text to appendLine. appendLine
 * gives the sink its one std::string copy and writes to standard error if that throws. Each helper
 * has a fixed colour; confirmWarning formats the same way but asks the installed prompt instead of
 * logging.
 */
#include "elements/Log.h"

#include "elements/Prompt.h"

#include <QCoreApplication>
#include <cstdarg>
#include <cstdio>

namespace {

class StderrSink : public LogSink
{
public:
    void appendColored(const std::string& text, const QColor&) override
    {
        // Standard error has no colour, so the colour is dropped.
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

StderrSink g_stderrSink;
LogSink* g_sink = &g_stderrSink;

constexpr int kBufferSize = 1024;
// Room for a prefix in front of a full buffer.
constexpr int kPrefixedSize = kBufferSize + 16;

// Bounded formatting: vsnprintf keeps at most 1023 bytes and terminates the buffer.
void formatInto(char (&buffer)[kBufferSize], const char* format, va_list args)
{
    // A longer message is cut at 1023 bytes; n is the full length wanted, so only a negative n, a
    // formatting failure, needs handling.
    int n = std::vsnprintf(buffer, kBufferSize, format, args);
    if (n < 0)
        buffer[0] = '\0';
}

// The sink's copy of the line is the only allocation on the way; when it or the sink fails,
// standard error takes the line, which needs no memory.
void appendLine(const char* text, const QColor& color) noexcept
{
    try {
        g_sink->appendColored(std::string(text), color);
    } catch (...) {
        std::fputs(text, stderr);
        std::fputc('\n', stderr);
    }
}

void appendFormatted(const QColor& color, const char* format, va_list args) noexcept
{
    char buffer[kBufferSize];
    formatInto(buffer, format, args);
    appendLine(buffer, color);
}

// The prefix goes in front of the bytes as they are; the console reads them as UTF-8.
void appendPrefixed(const char* prefix, const QColor& color, const char* format, va_list args) noexcept
{
    char buffer[kBufferSize];
    formatInto(buffer, format, args);
    char line[kPrefixedSize];
    // The longer prefix, "[Warning!]", is 10 bytes, so it and 1023 message bytes plus the
    // terminator fit the 1040-byte line.
    std::snprintf(line, sizeof line, "%s%s", prefix, buffer);
    appendLine(line, color);
}

} // namespace

void installLogSink(LogSink* sink)
{
    g_sink = sink ? sink : &g_stderrSink;
}

LogSink& logSink()
{
    return *g_sink;
}

// Each printer expands this in its own body, because va_start needs that function's own variadic
// parameters; the list is ended only after appendFormatted has used it.
#define KOVA_FORWARD(color)                \
    va_list args;                          \
    va_start(args, format);                \
    appendFormatted((color), format, args); \
    va_end(args)

void printMessage(const char* format, ...) noexcept { KOVA_FORWARD(QColor(0, 0, 0)); }
void printStatus(const char* format, ...) noexcept { KOVA_FORWARD(QColor(0, 0, 255)); }
void printNotice(const char* format, ...) noexcept { KOVA_FORWARD(QColor(15, 171, 39)); }
void printAlert(const char* format, ...) noexcept { KOVA_FORWARD(QColor(255, 0, 0)); }
void printColored(int r, int g, int b, const char* format, ...) noexcept { KOVA_FORWARD(QColor(r, g, b, 255)); }
void printColoredF(float r, float g, float b, const char* format, ...) noexcept
{
    // Components are fractions from 0 to 1, as fromRgbF takes them.
    KOVA_FORWARD(QColor::fromRgbF(r, g, b, 1.0));
}
void printWithColor(const QColor& color, const char* format, ...) noexcept { KOVA_FORWARD(color); }

#undef KOVA_FORWARD

void printError(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendPrefixed("[ERROR!]", QColor(255, 0, 0), format, args);
    va_end(args);
}

void printWarning(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendPrefixed("[Warning!]", QColor(255, 125, 0), format, args);
    va_end(args);
}

void printQString(QString text) noexcept
{
    try {
        // toUtf8 may throw when memory runs out; the line is then lost and a fixed notice goes to
        // standard error.
        const QByteArray bytes = text.toUtf8();
        appendLine(bytes.constData(), QColor(0, 0, 0));
    } catch (...) {
        std::fputs("[ERROR!]a console line was lost: not enough memory\n", stderr);
    }
}

void printSeparator() noexcept
{
    appendLine("-------------------", QColor(0, 0, 255));
}

void printLine(const QColor& color, const char* text) noexcept
{
    appendLine(text, color);
}

bool confirmWarning(const char* format, ...)
{
    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    // The text is cut at 1023 bytes like a log line and read as UTF-8 for the dialog; the title
    // goes through translate, so it follows the installed translation.
    return prompt().confirm(QCoreApplication::translate("Log", "Warning!"), QString::fromUtf8(buffer));
}
