#include "elements/ColorFile.h"

#include "elements/Log.h"
#include "elements/NumberParse.h"
#include "elements/Settings.h"
#include "elements/TextFile.h"

#include <QFile>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr int kMaxLines = 12;

// A field read as a float, cut toward zero and held to 0..255; nullopt when that is not a
// finite number.
std::optional<double> readComponent(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    std::optional<float> v = parseFloatPrefix(std::string_view(bytes.constData(), bytes.size()));
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return std::clamp(std::trunc(static_cast<double>(*v)), 0.0, 255.0);
}

// The lines of a colour file, decoded as a text stream decodes them: a byte-order mark
// chooses UTF-8, UTF-16 or UTF-32 (either byte order); without one the bytes are UTF-8.
class SchemeLines
{
public:
    explicit SchemeLines(QFile& file)
    {
        constexpr int kUtf8Mib = 106;
        QTextCodec* marked = QTextCodec::codecForUtfText(file.peek(4), nullptr);
        if (marked && marked->mibEnum() != kUtf8Mib) {
            stream.emplace(&file);
            stream->setCodec(marked);
            limit = std::clamp<long long>(g_lineLengthLimit, 1, std::numeric_limits<int>::max() - 1);
        } else {
            reader.emplace(file);
        }
    }

    // The next line without its end; false at the end or when the line is too long.
    bool next(QString& line)
    {
        if (reader) {
            std::string_view text;
            if (!reader->next(text))
                return false;
            line = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
            return true;
        }
        if (tooLong || stream->atEnd())
            return false;
        ++lines;
        // One character more than allowed tells a line that is too long; the rest is not read.
        line = stream->readLine(limit + 1);
        tooLong = line.size() > limit;
        return !tooLong;
    }

    bool lineTooLong() const { return reader ? reader->lineTooLong() : tooLong; }

    std::string failure() const
    {
        if (reader)
            return reader->failure();
        return "line " + std::to_string(lines) + " is longer than " + std::to_string(limit) + " characters";
    }

private:
    std::optional<LineReader> reader;
    std::optional<QTextStream> stream;
    long long limit = 0;
    long long lines = 0;
    bool tooLong = false;
};

} // namespace

std::vector<ColorRGBA> readColorFile(const std::string& path)
{
    QFile file;
    std::string failure;
    if (const OpenResult opened = openRegularFile(file, path, failure); opened != OpenResult::Opened) {
        printError("%s", opened == OpenResult::NotRegular ? failure.c_str() : "Color File does not exist.");
        return {};
    }
    SchemeLines reader(file);
    QString text;
    std::vector<ColorRGBA> colors;
    for (int line = 0; line < kMaxLines && reader.next(text); ++line) {
        const QStringList fields = text.split(QLatin1Char(' '));
        double c[4];
        for (int k = 0; k < 4; ++k) {
            std::optional<double> v = k < fields.size() ? readComponent(fields[k]) : std::nullopt;
            if (!v) {
                printError("colour file line %d does not hold four numbers", line + 1);
                return {};
            }
            c[k] = *v;
        }
        colors.push_back(ColorRGBA{c[0], c[1], c[2], c[3]});
    }
    if (reader.lineTooLong()) {
        printError("cannot read %s: %s", path.c_str(), reader.failure().c_str());
        return {};
    }
    if (colors.empty())
        printError("the colour file %s holds no colours", path.c_str());
    return colors;
}
