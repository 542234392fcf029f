#include "io/ColorScheme.h"

#include "elements/Log.h"
#include "io/TextIO.h"
#include "io/WriteSupport.h"

constexpr int kSchemeColors = 11;

bool writeColorScheme(const std::string& path, const std::vector<ColorRGBA>& colors)
{
    if (colors.size() < kSchemeColors) {
        printError("a colour scheme needs %d colours, %d given", kSchemeColors, static_cast<int>(colors.size()));
        return false;
    }
    if (!writeThrough(path, [&](SafeTextWriter& writer) {
            std::string& out = writer.text();
            for (int i = 0; i < kSchemeColors; ++i) {
                const ColorRGBA& c = colors[static_cast<size_t>(i)];
                appendInt(out, clampedByte(c.r));
                out += ' ';
                appendInt(out, clampedByte(c.g));
                out += ' ';
                appendInt(out, clampedByte(c.b));
                out += ' ';
                appendInt(out, clampedByte(c.a));
                out += '\n';
            }
        }))
        return false;
    printMessage("colour scheme saved: %s", path.c_str());
    return true;
}
