#include "FeatherBlur.h"

#include "PluginAllocation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kBoxPasses = 3;

// Variance of a box with n whole taps each side and one of weight f beyond them.
double boxVariance(double halfWidth)
{
    const double n = std::floor(halfWidth);
    const double f = halfWidth - n;
    return (n * (n + 1) * (2 * n + 1) / 3.0 + 2.0 * f * (n + 1) * (n + 1)) / (2.0 * halfWidth + 1.0);
}

// The half width whose box variance is the target (the variance rises with it).
double halfWidthForVariance(double variance)
{
    double lo = 0, hi = 1;
    while (boxVariance(hi) < variance)
        hi *= 2;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (boxVariance(mid) < variance ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

struct FreeBlock {
    void operator()(float* p) const { std::free(p); }
};
using FloatBlock = std::unique_ptr<float[], FreeBlock>;

FloatBlock floatBlock(size_t count)
{
    if (!pluginAllocationAllowed())
        return nullptr;
    return FloatBlock(static_cast<float*>(std::calloc(count, sizeof(float))));
}

// One box pass along a line of count values whose neighbours up to whole + 1 beyond either end read as zero
// (the caller keeps guards there); src and dst differ.
void boxLine(const float* src, float* dst, int count, int whole, float fraction, float scale)
{
    float window = 0;
    for (int k = -whole; k <= whole; ++k)
        window += src[k];
    for (int i = 0; i < count; ++i) {
        dst[i] = (window + fraction * (src[i - whole - 1] + src[i + whole + 1])) * scale;
        window += src[i + whole + 1] - src[i - whole];
    }
}

void directLine(const float* src, float* dst, int count, const std::vector<float>& taps)
{
    const int r = int(taps.size() / 2);
    for (int i = 0; i < count; ++i) {
        float sum = 0;
        const int k0 = std::max(-r, -i), k1 = std::min(r, count - 1 - i);
        for (int k = k0; k <= k1; ++k)
            sum += taps[size_t(k + r)] * src[i + k];
        dst[i] = sum;
    }
}

// The vertical box pass over rows x columns, all columns at once: one running sum per column.
void boxColumns(const float* src, float* dst, int rows, int columns, int whole, float fraction, float scale,
                float* window)
{
    auto row = [&](int y) -> const float* { return y >= 0 && y < rows ? src + size_t(y) * columns : nullptr; };
    std::fill(window, window + columns, 0.f);
    for (int k = -whole; k <= whole; ++k)
        if (const float* r = row(k))
            for (int x = 0; x < columns; ++x)
                window[x] += r[x];
    for (int y = 0; y < rows; ++y) {
        float* out = dst + size_t(y) * columns;
        const float* before = row(y - whole - 1);
        const float* after = row(y + whole + 1);
        const float* leaving = row(y - whole);
        for (int x = 0; x < columns; ++x) {
            const float ends = (before ? before[x] : 0.f) + (after ? after[x] : 0.f);
            out[x] = (window[x] + fraction * ends) * scale;
        }
        if (after)
            for (int x = 0; x < columns; ++x)
                window[x] += after[x];
        if (leaving)
            for (int x = 0; x < columns; ++x)
                window[x] -= leaving[x];
    }
}

void directColumns(const float* src, float* dst, int rows, int columns, const std::vector<float>& taps)
{
    const int r = int(taps.size() / 2);
    for (int y = 0; y < rows; ++y) {
        float* out = dst + size_t(y) * columns;
        std::fill(out, out + columns, 0.f);
        for (int k = std::max(-r, -y); k <= std::min(r, rows - 1 - y); ++k) {
            const float w = taps[size_t(k + r)];
            const float* in = src + size_t(y + k) * columns;
            for (int x = 0; x < columns; ++x)
                out[x] += w * in[x];
        }
    }
}

} // namespace

FeatherPlan featherPlan(float radius)
{
    FeatherPlan plan;
    const double sigma = std::max(0.0, double(radius)) / 2.0;
    if (radius < kFeatherDirectBelow) {
        plan.direct = true;
        const int r = std::max(1, int(std::ceil(3.0 * sigma)));
        double sum = 0;
        std::vector<double> w(size_t(2 * r + 1));
        for (int k = -r; k <= r; ++k) {
            w[size_t(k + r)] = sigma > 0 ? std::exp(-0.5 * k * k / (sigma * sigma)) : (k == 0 ? 1.0 : 0.0);
            sum += w[size_t(k + r)];
        }
        for (double v : w)
            plan.taps.push_back(float(v / sum));
        plan.reach = r;
        return plan;
    }
    const double half = halfWidthForVariance(sigma * sigma / kBoxPasses);
    plan.boxWhole = int(std::floor(half));
    plan.boxFraction = float(half - plan.boxWhole);
    plan.reach = kBoxPasses * (plan.boxWhole + 1);
    return plan;
}

std::vector<double> featherKernel(float radius)
{
    const FeatherPlan plan = featherPlan(radius);
    if (plan.direct)
        return std::vector<double>(plan.taps.begin(), plan.taps.end());
    const int n = plan.boxWhole;
    const double f = plan.boxFraction;
    std::vector<double> box(size_t(2 * n + 3), 1.0);
    box.front() = box.back() = f;
    const double scale = 1.0 / (2 * n + 1 + 2 * f);
    for (double& v : box)
        v *= scale;
    std::vector<double> kernel{1.0};
    for (int pass = 0; pass < kBoxPasses; ++pass) {
        std::vector<double> next(kernel.size() + box.size() - 1, 0.0);
        for (size_t i = 0; i < kernel.size(); ++i)
            for (size_t j = 0; j < box.size(); ++j)
                next[i + j] += kernel[i] * box[j];
        kernel.swap(next);
    }
    return kernel;
}

bool featherCoverage(float* values, int width, int height, float radius)
{
    if (!values || width <= 0 || height <= 0)
        return true;
    const FeatherPlan plan = featherPlan(radius);
    const int pad = plan.reach;
    // Each direction runs on a line padded by the passes' reach, so a later pass gets back what an earlier one
    // spread past the box; only the box is kept in the end.
    const int line = width + 2 * pad;
    const int tall = height + 2 * pad;
    // Zero guards around each line for the box passes' reads past its ends.
    const int guard = plan.boxWhole + 2;
    FloatBlock rowA = floatBlock(size_t(line + 2 * guard)), rowB = floatBlock(size_t(line + 2 * guard));
    FloatBlock colA = floatBlock(size_t(tall) * width), colB = floatBlock(size_t(tall) * width);
    FloatBlock window = floatBlock(size_t(width));
    if (!rowA || !rowB || !colA || !colB || !window)
        return false;
    const float scale = float(1.0 / (2 * plan.boxWhole + 1 + 2.0 * plan.boxFraction));
    for (int y = 0; y < height; ++y) {
        float* src = rowA.get() + guard;
        float* dst = rowB.get() + guard;
        const float* in = values + size_t(y) * width;
        float* out = colA.get() + size_t(y + pad) * width;
        if (std::all_of(in, in + width, [](float v) { return v == 0.f; })) {
            std::fill(out, out + width, 0.f);
            continue;
        }
        std::fill(src, src + line, 0.f);
        std::copy(in, in + width, src + pad);
        if (plan.direct) {
            directLine(src, dst, line, plan.taps);
            std::swap(src, dst);
        } else {
            for (int pass = 0; pass < kBoxPasses; ++pass) {
                boxLine(src, dst, line, plan.boxWhole, plan.boxFraction, scale);
                std::swap(src, dst);
            }
        }
        std::copy(src + pad, src + pad + width, out);
    }
    float* src = colA.get();
    float* dst = colB.get();
    if (plan.direct) {
        directColumns(src, dst, tall, width, plan.taps);
        std::swap(src, dst);
    } else {
        for (int pass = 0; pass < kBoxPasses; ++pass) {
            boxColumns(src, dst, tall, width, plan.boxWhole, plan.boxFraction, scale, window.get());
            std::swap(src, dst);
        }
    }
    std::copy(src + size_t(pad) * width, src + size_t(pad + height) * width, values);
    return true;
}
