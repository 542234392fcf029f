/*
 * Linear congruential generator over one shared 32-bit state that kovaSrand resets.
 */
#include "elements/Random.h"

#include <cstdint>

namespace {
std::uint32_t g_next = 1;
}

int kovaRand()
{
    g_next = g_next * 1103515245u + 12345u;
    // Takes state bits 16 to 30, giving 0..32767.
    return static_cast<int>((g_next / 65536u) % 32768u);
}

void kovaSrand(unsigned int seed)
{
    g_next = seed;
}

double kovaRandUnitCoordinate()
{
    float quotient = static_cast<float>(kovaRand()) / 32767.0f;
    return static_cast<float>(static_cast<double>(quotient) * 2.0 - 1.0);
}
