#include "FeatherBlur.h"

#include "PluginAllocation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Vertical passes run on fixed-point values with exact integer running sums: a value then depends only on the
// rows in its window, not on where the sum started, so a band blurred with its overlap gives the very values the
// whole mask would.
constexpr double kFixedOne = 65536.0;
using Fixed = std::int32_t;

// One vertical box pass over rows x columns (rows outside read as zero); src and dst differ.
void boxColumns(const Fixed* src, Fixed* dst, int rows, int columns, int whole, double fraction, double scale,
                std::int64_t* window)
{
    auto row = [&](int y) -> const Fixed* { return y >= 0 && y < rows ? src + size_t(y) * columns : nullptr; };
    std::fill(window, window + columns, std::int64_t(0));
    for (int k = -whole; k <= whole; ++k)
        if (const Fixed* r = row(k))
            for (int x = 0; x < columns; ++x)
                window[x] += r[x];
    for (int y = 0; y < rows; ++y) {
        Fixed* out = dst + size_t(y) * columns;
        const Fixed* before = row(y - whole - 1);
        const Fixed* after = row(y + whole + 1);
        const Fixed* leaving = row(y - whole);
        for (int x = 0; x < columns; ++x) {
            const std::int64_t ends = std::int64_t(before ? before[x] : 0) + (after ? after[x] : 0);
            out[x] = Fixed(std::llround((double(window[x]) + fraction * double(ends)) * scale));
        }
        if (after)
            for (int x = 0; x < columns; ++x)
                window[x] += after[x];
        if (leaving)
            for (int x = 0; x < columns; ++x)
                window[x] -= leaving[x];
    }
}

void directColumns(const Fixed* src, Fixed* dst, int rows, int columns, const std::vector<float>& taps,
                   double* sum)
{
    const int r = int(taps.size() / 2);
    for (int y = 0; y < rows; ++y) {
        std::fill(sum, sum + columns, 0.0);
        for (int k = std::max(-r, -y); k <= std::min(r, rows - 1 - y); ++k) {
            const double w = taps[size_t(k + r)];
            const Fixed* in = src + size_t(y + k) * columns;
            for (int x = 0; x < columns; ++x)
                sum[x] += w * double(in[x]);
        }
        Fixed* out = dst + size_t(y) * columns;
        for (int x = 0; x < columns; ++x)
            out[x] = Fixed(std::llround(sum[x]));
    }
}

template <typename T> struct FreeArray {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Block = std::unique_ptr<T[], FreeArray<T>>;

template <typename T> Block<T> block(size_t count)
{
    if (count == 0 || !pluginAllocationAllowed())
        return nullptr;
    return Block<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

// Source rows are asked for this many at a time, and the vertical passes run on strips this many columns wide.
constexpr int kSourceRows = 256;
constexpr int kStripColumns = 512;

// The buffers of one feathering. Each direction runs on a line padded by the passes' reach, so a later pass gets
// back what an earlier one spread past the box; only the box is kept in the end. Vertically the band takes the
// rows the passes reach on either side (zero beyond the box), horizontally each row is a line of its own.
struct FeatherWork {
    FeatherWork(const FeatherPlan& p, int w, int height, int count)
        : plan(p), width(w), pad(p.reach), line(w + 2 * pad), tall(count + 2 * pad), guard(p.boxWhole + 2),
          strip(std::min(w, kStripColumns)), rowA(block<float>(size_t(line + 2 * guard))),
          rowB(block<float>(size_t(line + 2 * guard))), raw(block<float>(size_t(std::min(kSourceRows, height)) * w)),
          rows(block<Fixed>(size_t(tall) * w)), colA(block<Fixed>(size_t(tall) * strip)),
          colB(block<Fixed>(size_t(tall) * strip)), window(block<std::int64_t>(size_t(strip))),
          sums(block<double>(size_t(strip)))
    {
    }
    bool allocated() const { return rowA && rowB && raw && rows && colA && colB && window && sums; }

    const FeatherPlan plan;
    const int width, pad, line, tall, guard, strip;
    Block<float> rowA, rowB;
    Block<float> raw;
    Block<Fixed> rows;
    Block<Fixed> colA, colB;
    Block<std::int64_t> window;
    Block<double> sums;
};

// One source row blurred along its padded line and stored in fixed point.
void blurRow(FeatherWork& w, const float* in, Fixed* stored, float scale)
{
    float* src = w.rowA.get() + w.guard;
    float* dst = w.rowB.get() + w.guard;
    std::fill(src, src + w.line, 0.f);
    std::copy(in, in + w.width, src + w.pad);
    if (w.plan.direct) {
        directLine(src, dst, w.line, w.plan.taps);
        std::swap(src, dst);
    } else {
        for (int pass = 0; pass < kBoxPasses; ++pass) {
            boxLine(src, dst, w.line, w.plan.boxWhole, w.plan.boxFraction, scale);
            std::swap(src, dst);
        }
    }
    for (int x = 0; x < w.width; ++x)
        stored[x] = Fixed(std::llround(double(src[w.pad + x]) * kFixedOne));
}

// The horizontal passes over every source row the band's vertical passes reach; rows of zeros stay zero.
bool blurRows(FeatherWork& w, const CoverageRows& source, int height, int first, int count)
{
    const float scale = float(1.0 / (2 * w.plan.boxWhole + 1 + 2.0 * w.plan.boxFraction));
    const int from = std::max(0, first - w.pad), to = std::min(height, first + count + w.pad);
    for (int chunk = from; chunk < to; chunk += kSourceRows) {
        const int n = std::min(kSourceRows, to - chunk);
        if (!source(chunk, n, w.raw.get()))
            return false;
        for (int i = 0; i < n; ++i) {
            const float* in = w.raw.get() + size_t(i) * w.width;
            Fixed* stored = w.rows.get() + size_t(chunk + i - (first - w.pad)) * w.width;
            if (std::all_of(in, in + w.width, [](float v) { return v == 0.f; }))
                continue;
            blurRow(w, in, stored, scale);
        }
    }
    return true;
}

// The vertical passes over one strip of columns from x0 on; the band's own rows go to out.
void blurStrip(FeatherWork& w, int x0, int count, float* out)
{
    const double fraction = w.plan.boxFraction;
    const double boxScale = 1.0 / (2 * w.plan.boxWhole + 1 + 2.0 * fraction);
    const int columns = std::min(w.strip, w.width - x0);
    Fixed* src = w.colA.get();
    Fixed* dst = w.colB.get();
    for (int y = 0; y < w.tall; ++y)
        std::copy_n(w.rows.get() + size_t(y) * w.width + x0, columns, src + size_t(y) * columns);
    if (w.plan.direct) {
        directColumns(src, dst, w.tall, columns, w.plan.taps, w.sums.get());
        std::swap(src, dst);
    } else {
        for (int pass = 0; pass < kBoxPasses; ++pass) {
            boxColumns(src, dst, w.tall, columns, w.plan.boxWhole, fraction, boxScale, w.window.get());
            std::swap(src, dst);
        }
    }
    for (int y = 0; y < count; ++y) {
        const Fixed* kept = src + size_t(y + w.pad) * columns;
        float* o = out + size_t(y) * w.width + x0;
        for (int x = 0; x < columns; ++x)
            o[x] = float(double(kept[x]) / kFixedOne);
    }
}

void blurColumns(FeatherWork& w, int count, float* out)
{
    for (int x0 = 0; x0 < w.width; x0 += w.strip)
        blurStrip(w, x0, count, out);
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

bool featherCoverageRows(const CoverageRows& source, int width, int height, float radius, int first, int count,
                         float* out)
{
    if (!source || !out || width <= 0 || height <= 0 || first < 0 || count <= 0 || first + count > height)
        return false;
    FeatherWork work(featherPlan(radius), width, height, count);
    if (!work.allocated())
        return false;
    if (!blurRows(work, source, height, first, count))
        return false;
    blurColumns(work, count, out);
    return true;
}
