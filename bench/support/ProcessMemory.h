#pragma once
// The process's memory as the kernel reports it, for benchmarks that give peaks.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kova::bench {

// A field of /proc/self/status in kB (VmRSS, VmHWM), 0 when unknown.
inline double statusKB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atof(line.c_str() + length + 1);
    return 0.0;
}

// Restarts the resident peak (VmHWM) at the present size; false when the kernel does not allow it.
inline bool resetResidentPeak()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace kova::bench
