/*
 * Draws all come from the C library's single rand() sequence; the GRand pointer selects nothing.
 * Creating a generator therefore reseeds the sequence for every holder, and the seed setters have
 * no effect.
 */
#include "BrushRandom.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace brushengine {

namespace {
// The value rand() is specified against; glibc's RAND_MAX is the same.
constexpr double kRandMax = 2147483647.0;
}

GRand* g_rand_new()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return new GRand;
}

void g_rand_free(GRand* rand)
{
    delete rand;
}

void g_rand_set_seed(GRand*, unsigned) {}

void g_rand_set_seed_array(GRand*, const unsigned*, int) {}

double g_rand_double(GRand*)
{
    return std::rand() / kRandMax;
}

uint32_t g_rand_int(GRand*)
{
    uint32_t value = 0;
    for (int byte = 0; byte < 4; ++byte) {
        const auto part = static_cast<uint32_t>(std::rand() / kRandMax * 255.0);
        value |= (part & 0xFFu) << (8 * byte);
    }
    return value;
}

float rand_gauss(GRand* rand)
{
    const uint32_t u = g_rand_int(rand);
    const uint32_t w = g_rand_int(rand);
    const double sum = static_cast<double>(u & 0x7FFF) + ((u >> 16) & 0x7FFF) + (w & 0x7FFF) + ((w >> 16) & 0x7FFF);
    // The sum of four 15-bit values, 0..131068, is scaled and shifted to about -3.46..3.46,
    // approximating a normal distribution with mean 0 and deviation 1.
    return static_cast<float>(sum * 5.28596089837e-5 - 3.46410161514);
}

float hypotf(float a, float b)
{
    return std::sqrt(a * a + b * b);
}

}  // namespace brushengine
