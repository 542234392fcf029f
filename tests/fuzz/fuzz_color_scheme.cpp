// The polygon colour scheme reader.
#include "FuzzSupport.h"

#include "io/ColorScheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kova::fuzz::quietLog();
    std::vector<ColorRGBA> colors = readColorFile(kova::fuzz::inputFile(data, size, ".PolyColors"));
    // The reader must return at most 12 colours; the trap turns any longer result into a crash the
    // fuzzer reports.
    if (colors.size() > 12)
        __builtin_trap();
    return 0;
}
