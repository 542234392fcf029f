#pragma once
// The project's pseudo-random generator. Layouts are made repeatable by reseeding with fixed
// seeds and by dividing draws by 32767, so the range must be 0..32767 on every platform; the
// C library's rand() here goes up to 2147483647. This is the portable generator of the C
// standard's example.

constexpr int KOVA_RAND_MAX = 32767;

int kovaRand();
void kovaSrand(unsigned int seed);

// One draw made a coordinate in [-1, 1] on the single-precision grid that random layouts are
// repeatable on. Entities and nodes made without a position draw x, then y.
double kovaRandUnitCoordinate();
