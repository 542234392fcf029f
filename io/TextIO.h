#pragma once
// Plain-text plumbing shared by the file readers and writers: a line reader that works on
// bytes (no per-line decoding or allocation), delimiter splitting, the number fields of the
// formats and a writer that replaces its target only when everything was written.

#include <QFile>
#include <QSaveFile>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads a device line by line. A line is handed out without its end ("\n" or "\r\n") as a
// view that stays valid until the next call. A UTF-8 byte-order mark at the start is dropped.
class LineReader
{
public:
    explicit LineReader(QIODevice& device);

    // False at the end of the data or after a read error (see failed()).
    bool next(std::string_view& line);
    bool failed() const { return readError; }

private:
    bool fill();

    QIODevice& device;
    std::vector<char> buffer;
    size_t begin = 0;
    size_t end = 0;
    bool atEnd = false;
    bool readError = false;
    bool firstLine = true;
};

// Splits at every delimiter: two in a row give an empty field, a delimiter at the very end
// gives no empty last field. The views point into line; out is reused to spare allocations.
void splitFields(std::string_view line, char delimiter, std::vector<std::string_view>& out);

// An integer as strtol reads it: leading white space, a sign, digits, anything after them
// ignored. Nothing when there is no digit or the value does not fit in 32 bits.
std::optional<int> parseIntField(std::string_view field);
// A real number read the same way; nothing when none can be read or it is not finite.
std::optional<double> parseRealField(std::string_view field);

// Appends numbers as printf would in the C locale ("%d", "%.<precision>f").
void appendInt(std::string& out, long long value);
void appendFixed(std::string& out, double value, int precision);

// Collects text and writes it to a temporary file beside the target, which replaces the
// target only when every write and the close succeeded; a failed write leaves an existing
// file as it was.
class SafeTextWriter
{
public:
    explicit SafeTextWriter(const std::string& path);
    ~SafeTextWriter();
    SafeTextWriter(const SafeTextWriter&) = delete;
    SafeTextWriter& operator=(const SafeTextWriter&) = delete;

    bool open();
    // Text to write; hand it over with flushIfLarge() now and then.
    std::string& text() { return pending; }
    void flushIfLarge();
    // Writes the rest and replaces the target; false when anything failed since open().
    bool commit();
    // Qt's description of the last failure.
    std::string errorString() const;

private:
    void flush();

    QSaveFile file;
    std::string pending;
    bool failed = false;
};
