#pragma once
// The benchmarks' own command-line options, taken out of argv before Google Benchmark reads it.

#include "optimization/EnergyThreads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kova::bench {

// The value of the last "<prefix><value>" argument, or nullptr; every such argument is removed.
inline const char* takeOption(int& argc, char** argv, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    const char* value = nullptr;
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], prefix, length) != 0) {
            ++i;
            continue;
        }
        value = argv[i] + length;
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
    }
    return value;
}

// --threads=<n>: the energy's threads (default: the processors this process may run on),
// named in the report's context.
inline void takeEnergyThreadsOption(int& argc, char** argv)
{
    if (const char* threads = takeOption(argc, argv, "--threads="))
        setEnergyThreadCount(static_cast<unsigned>(std::max(1, std::atoi(threads))));
    benchmark::AddCustomContext("energy threads", std::to_string(energyThreadCount()));
}

} // namespace kova::bench
