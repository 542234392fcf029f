#include "io/ColorScheme.h"

#include "elements/Log.h"
#include "io/TextIO.h"

namespace {

constexpr int kSchemeColors = 11;

int schemeComponent(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<int>(v);
}

} // namespace

bool writeColorScheme(const std::string& path, const std::vector<ColorRGBA>& colors)
{
    if (colors.size() < kSchemeColors) {
        printError("a colour scheme needs %d colours, %d given", kSchemeColors, static_cast<int>(colors.size()));
        return false;
    }
    SafeTextWriter writer(path);
    if (!writer.open()) {
        printError("cannot write %s: %s", path.c_str(), writer.errorString().c_str());
        return false;
    }
    std::string& out = writer.text();
    for (int i = 0; i < kSchemeColors; ++i) {
        const ColorRGBA& c = colors[static_cast<size_t>(i)];
        appendInt(out, schemeComponent(c.r));
        out += ' ';
        appendInt(out, schemeComponent(c.g));
        out += ' ';
        appendInt(out, schemeComponent(c.b));
        out += ' ';
        appendInt(out, schemeComponent(c.a));
        out += '\n';
    }
    if (!writer.commit()) {
        printError("cannot write %s: %s", path.c_str(), writer.errorString().c_str());
        return false;
    }
    printMessage("colour scheme saved: %s", path.c_str());
    return true;
}
