#include "elements/ColorFile.h"

#include "elements/Log.h"
#include "elements/NumberParse.h"
#include "elements/TextFile.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>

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

} // namespace

std::vector<ColorRGBA> readColorFile(const std::string& path)
{
    QFile file;
    std::string failure;
    if (const OpenResult opened = openRegularFile(file, path, failure); opened != OpenResult::Opened) {
        printError("%s", opened == OpenResult::NotRegular ? failure.c_str() : "Color File does not exist.");
        return {};
    }
    LineReader reader(file);
    std::string_view text;
    std::vector<ColorRGBA> colors;
    for (int line = 0; line < kMaxLines && reader.next(text); ++line) {
        const QStringList fields =
            QString::fromUtf8(text.data(), static_cast<int>(text.size())).split(QLatin1Char(' '));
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
