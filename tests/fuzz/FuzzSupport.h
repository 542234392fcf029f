#pragma once
// Shared pieces of the reader fuzz targets. The readers take a path, so each input is
// written to a scratch file in memory-backed storage first; console lines are dropped.

#include "elements/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kova::fuzz {

class QuietSink : public LogSink
{
public:
    void appendColored(const std::string&, const QColor&) override {}
};

inline void quietLog()
{
    static QuietSink sink;
    installLogSink(&sink);
}

// The input as a file; the same path on every call of one process.
inline const std::string& inputFile(const uint8_t* data, size_t size, const char* suffix)
{
    static const std::string path = [suffix] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/kova-fuzz-" + std::to_string(getpid()) + suffix;
    }();
    static const bool removedAtExit = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
    (void)removedAtExit;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        __builtin_trap();
    std::fclose(f);
    return path;
}

} // namespace kova::fuzz
