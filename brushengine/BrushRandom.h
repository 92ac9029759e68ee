// The brush's random numbers, drawn from the C library's process-wide rand(). The GLib-like names
// live in this namespace so they never meet GLib's functions of the same name in one process.
#pragma once

#include <cstdint>

namespace brushengine {

// Holds no state of its own: every draw comes from rand().
struct GRand {
    int unused = 0;
};

GRand* g_rand_new();  // also reseeds rand() with the current second
void g_rand_free(GRand* rand);
void g_rand_set_seed(GRand* rand, unsigned seed);
void g_rand_set_seed_array(GRand* rand, const unsigned* seeds, int count);
double g_rand_double(GRand* rand);  // 0..1, both ends included
uint32_t g_rand_int(GRand* rand);
float rand_gauss(GRand* rand);  // roughly normal, mean 0, deviation 1, within +-3.4641
float hypotf(float a, float b);

}  // namespace brushengine
