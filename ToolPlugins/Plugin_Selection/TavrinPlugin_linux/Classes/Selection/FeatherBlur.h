#pragma once
#include <functional>
#include <vector>

// The selection's feather: a Gaussian of sigma = radius / 2 on a mask of one colour. From radius 2 up it is three
// box passes of a fractional width in each direction (constant work per pixel whatever the radius); below, one
// small sampled Gaussian. Outside the box counts as transparent, and what spreads beyond the box is dropped.

// Below this radius the kernel is the sampled Gaussian itself.
constexpr float kFeatherDirectBelow = 2.f;

// One 1-D pass: taps weights[0..] centred on index (weights.size() - 1) / 2.
struct FeatherPlan {
    bool direct = false;
    std::vector<float> taps;  // direct: the normalised sampled Gaussian
    int boxWhole = 0;         // box passes: whole taps each side
    float boxFraction = 0.f;  // and the weight of the tap beyond them
    int reach = 0;            // how far one direction's passes reach, in pixels
};

FeatherPlan featherPlan(float radius);
// The whole 1-D kernel one direction applies (the passes convolved), centred; the 2-D kernel is its outer
// product with itself.
std::vector<double> featherKernel(float radius);

// The rows [first, first + count) of a width x height coverage's raw values (any scale), row after row.
using CoverageRows = std::function<bool(int first, int count, float* out)>;

// Blurs rows [first, first + count) of the width x height coverage that source gives, into out (count x width).
// Only the rows the passes reach are asked for, so memory follows the band, not the coverage; every value equals
// the one the whole coverage blurred at once has. False when a work buffer or a source row cannot be had.
bool featherCoverageRows(const CoverageRows& source, int width, int height, float radius, int first, int count,
                         float* out);
