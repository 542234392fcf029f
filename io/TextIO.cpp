#include "io/TextIO.h"

#include "elements/NumberParse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kChunk = 1 << 20;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

LineReader::LineReader(QIODevice& device)
    : device(device)
{
    // Sized from the file, so that a small file costs no large buffer; a file that cannot say
    // its size, or a large one, is read in chunks.
    constexpr qint64 kSmallest = 256;
    const qint64 left = device.isSequential() ? qint64(kChunk) : device.size() - device.pos() + 1;
    buffer.resize(static_cast<size_t>(std::clamp(left, kSmallest, qint64(kChunk))));
}

bool LineReader::fill()
{
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    // A line longer than the buffer makes it grow; the text itself decides, never a count.
    if (end == buffer.size())
        buffer.resize(buffer.size() * 2);
    qint64 got = device.read(buffer.data() + end, static_cast<qint64>(buffer.size() - end));
    if (got < 0) {
        readError = true;
        atEnd = true;
        return false;
    }
    if (got == 0) {
        atEnd = true;
        return false;
    }
    end += static_cast<size_t>(got);
    return true;
}

bool LineReader::next(std::string_view& line)
{
    for (;;) {
        const char* start = buffer.data() + begin;
        const void* newline = std::memchr(start, '\n', end - begin);
        if (newline || (atEnd && begin < end)) {
            size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : end - begin;
            begin += newline ? length + 1 : length;
            if (length > 0 && start[length - 1] == '\r')
                --length;
            line = std::string_view(start, length);
            if (firstLine) {
                firstLine = false;
                if (line.substr(0, 3) == "\xEF\xBB\xBF")
                    line.remove_prefix(3);
            }
            return true;
        }
        if (atEnd)
            return false;
        fill();
    }
}

void splitFields(std::string_view line, char delimiter, std::vector<std::string_view>& out)
{
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t at = line.find(delimiter, start);
        if (at == std::string_view::npos) {
            if (start < line.size() || start == 0)
                out.push_back(line.substr(start));
            return;
        }
        out.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<int> parseIntField(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    const size_t digitsStart = i;
    std::int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > (std::int64_t{1} << 32))
            return std::nullopt;
    }
    if (i == digitsStart)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseRealField(std::string_view field)
{
    std::optional<double> v = parseDoublePrefix(field);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Writing

void appendInt(std::string& out, long long value)
{
    char digits[24];
    auto [ptr, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    out.append(digits, ptr);
}

void appendFixed(std::string& out, double value, int precision)
{
    // Room for the largest double in fixed notation with its decimals.
    char digits[400];
    auto [ptr, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    if (ec == std::errc())
        out.append(digits, ptr);
}

SafeTextWriter::SafeTextWriter(const std::string& path)
    : file(QString::fromUtf8(path.data(), static_cast<int>(path.size())))
{
}

SafeTextWriter::~SafeTextWriter()
{
    // An uncommitted temporary is discarded; the target stays as it was.
    if (file.isOpen())
        file.cancelWriting();
}

bool SafeTextWriter::open()
{
    // Unbuffered: a write that fails must fail in write(), where it is seen. A buffered tail
    // is written by the close inside commit(), and QSaveFile does not notice a failure there.
    failed = !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return !failed;
}

void SafeTextWriter::flush()
{
    if (!failed && !pending.empty()) {
        qint64 written = file.write(pending.data(), static_cast<qint64>(pending.size()));
        if (written != static_cast<qint64>(pending.size()))
            failed = true;
    }
    pending.clear();
}

void SafeTextWriter::flushIfLarge()
{
    if (pending.size() >= kChunk)
        flush();
}

bool SafeTextWriter::commit()
{
    flush();
    if (!failed && !file.flush())
        failed = true;
    if (failed) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

std::string SafeTextWriter::errorString() const
{
    return file.errorString().toStdString();
}
