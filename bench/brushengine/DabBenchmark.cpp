// Dab rendering speed: dabs and pixels per second for radii 2, 10, 50 and 200 at hardness 0.5 and 1,
// each against a reference loop that blends the same pixels of the same cells with the same formula at
// a constant opacity (no dab shape, no cell lookup): the memory-bound limit of the machine. At the end
// the ratio engine time / reference time is printed per case.
//
// BM_ExtremeSample: the time of one stroke sample of a brush with one setting at an extreme value
// (radius_by_random, the dab counts and tracking_noise at 1e6, 1e30 and infinity), on fresh cells.
#include "Brush.h"
#include "TiledSurface.h"
#include "RunTimes.h"
#include "TileMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using brushengine::TiledSurface;

namespace {

constexpr int kCellsPerSide = 24;  // cells -12..11: pixels -768..767
using Cell = std::array<uint8_t, 64 * 64 * 4>;

struct Cells {
    // The fixed seed gives the same pixels on each run, so timings can be compared between runs.
    Cells()
    {
        std::mt19937 rng(7);
        for (int cy = -kCellsPerSide / 2; cy < kCellsPerSide / 2; ++cy) {
            for (int cx = -kCellsPerSide / 2; cx < kCellsPerSide / 2; ++cx) {
                Cell& cell = map[{cx, cy}];
                for (size_t i = 0; i < cell.size(); i += 4) {
                    const auto a = static_cast<uint8_t>(rng() % 256);
                    // Colour never exceeds alpha, as premultiplied pixels require; the + 1u also
                    // keeps the divisor above zero when alpha is 0.
                    for (size_t c = 0; c < 3; ++c)
                        cell[i + c] = static_cast<uint8_t>(rng() % (a + 1u));
                    cell[i + 3] = a;
                }
            }
        }
    }
    // Spans hold raw pointers into these cells. A std::map keeps its elements in place when others
    // are added, so only erasing or clearing cells would leave the pointers dangling.
    std::map<std::pair<int, int>, Cell> map;
};

// One set for the engine and the reference loop. Both blend into it for good, so each run starts
// from the pixels the previous one left.
Cells& cells()
{
    static Cells instance;
    return instance;
}

// One run of covered pixels in one row of one cell.
struct Span {
    uint8_t* pixels;
    int count;
};

struct DabCase {
    float radius;
    float hardness;
    std::vector<std::array<float, 2>> centres;
    std::vector<std::vector<Span>> spans;  // per centre
    double pixelsPerDab = 0;
};

// The pixels a round dab covers (rr <= 1, as the renderer decides), as spans over the cells.
std::vector<Span> coveredSpans(float x, float y, float radius, int* pixels)
{
    std::vector<Span> spans;
    const float inv = 1.0f / (radius * radius);
    for (int py = static_cast<int>(std::floor(y - radius)) - 1; py <= static_cast<int>(std::ceil(y + radius)) + 1; ++py) {
        int run = 0;
        int start = 0;
        // Ends the current run, if there is one, as a span and resets the count; start is set
        // again when the next covered pixel comes.
        auto flush = [&](int end) {
            if (run > 0) {
                // The shift rounds down and the mask gives the offset, also for negative pixels:
                // -65 lies in cell -2 at offset 63. at() throws for a cell outside the grid
                // instead of adding one.
                Cell& cell = cells().map.at({start >> 6, py >> 6});
                spans.push_back({cell.data() + ((py & 63) * 64 + (start & 63)) * 4, run});
                *pixels += run;
            }
            run = 0;
            start = end;
        };
        for (int px = static_cast<int>(std::floor(x - radius)) - 1; px <= static_cast<int>(std::ceil(x + radius)) + 1; ++px) {
            const float xx = static_cast<float>(px) + 0.5f - x, yy = static_cast<float>(py) + 0.5f - y;
            const bool inside = (xx * xx + yy * yy) * inv <= 1.0f;
            // A run is also cut at a cell border, because the next pixel lies in another cell's
            // memory: pixels 60 to 70 become spans of 4 (60..63) and 7 (64..70).
            if (!inside || (run > 0 && (px & 63) == 0))
                flush(px);
            if (inside) {
                if (run == 0)
                    start = px;
                ++run;
            }
        }
        flush(0);
    }
    return spans;
}

// Built on first use and kept, so the engine and the reference get the same centres and pixels,
// and the setup stays outside the timed loops.
DabCase& dabCase(int radius, int hardnessPercent)
{
    static std::map<std::pair<int, int>, DabCase> cases;
    DabCase& c = cases[{radius, hardnessPercent}];
    if (c.centres.empty()) {
        c.radius = static_cast<float>(radius);
        c.hardness = static_cast<float>(hardnessPercent) / 100.0f;
        // Seeded by the radius alone, so both hardness values of a radius are measured at the same
        // 64 places.
        std::mt19937 rng(static_cast<unsigned>(radius));
        // Keeps the whole dab within -500..500, inside the grid: at radius 200 the centres range
        // over -300..300.
        std::uniform_real_distribution<float> position(-500.0f + c.radius, 500.0f - c.radius);
        long total = 0;
        for (int i = 0; i < 64; ++i) {
            const float x = position(rng), y = position(rng);
            int pixels = 0;
            c.centres.push_back({x, y});
            c.spans.push_back(coveredSpans(x, y, c.radius, &pixels));
            total += pixels;
        }
        c.pixelsPerDab = static_cast<double>(total) / static_cast<double>(c.centres.size());
    }
    return c;
}

void setCounters(benchmark::State& state, const DabCase& c)
{
    // One iteration is one dab in both benchmarks. The pixel rate uses the mean over the 64
    // centres, as dabs that fall differently on the pixel grid cover slightly different counts.
    const auto dabs = static_cast<double>(state.iterations());
    state.counters["dabs/s"] = benchmark::Counter(dabs, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(dabs * c.pixelsPerDab, benchmark::Counter::kIsRate);
}

void BM_EngineDab(benchmark::State& state)
{
    DabCase& c = dabCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TiledSurface surface;
    surface.SetTileSource(&cells());
    surface.begin_atomic();
    size_t i = 0;
    for (auto _ : state) {
        const auto& centre = c.centres[i++ % c.centres.size()];
        benchmark::DoNotOptimize(surface.draw_dab(centre[0], centre[1], c.radius, 0.8f, 0.4f, 0.2f, 0.5f, c.hardness,
                                                  1.0f, 1.0f, 0.0f));
        // This runs inside the timed loop, so its cost counts; clearing only past 256 spreads it
        // over many dabs.
        if (surface.GetDirtyCount() > 256)
            surface.ClearDirty();
    }
    surface.end_atomic();
    setCounters(state, c);
}

void BM_ReferenceBlend(benchmark::State& state)
{
    DabCase& c = dabCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The weights match the engine call's opacity of 0.5 (128 of 256), and the colour its 0.8,
    // 0.4, 0.2 times 255.
    const uint32_t A = 128, Aa = 128, Ab = 256 - A;
    const uint32_t R = 204, G = 102, B = 51;
    size_t i = 0;
    for (auto _ : state) {
        for (const Span& span : c.spans[i++ % c.spans.size()]) {
            uint8_t* p = span.pixels;
            for (int k = 0; k < span.count; ++k, p += 4) {
                p[3] = static_cast<uint8_t>(std::min(255u, p[3] * Ab / 256 + Aa));
                // Old and new colour each weigh half: 100 becomes (100 * 128 + 128 * 204) / 256 =
                // 152.
                p[0] = static_cast<uint8_t>(std::min(255u, (p[0] * Ab + Aa * R) / 256));
                p[1] = static_cast<uint8_t>(std::min(255u, (p[1] * Ab + Aa * G) / 256));
                p[2] = static_cast<uint8_t>(std::min(255u, (p[2] * Ab + Aa * B) / 256));
            }
        }
        // Makes the compiler treat the written pixels as read, so it cannot drop the blending.
        benchmark::ClobberMemory();
    }
    setCounters(state, c);
}

void cases(benchmark::internal::Benchmark* b)
{
    for (int radius : {2, 10, 50, 200})
        for (int hardness : {50, 100})
            b->Args({radius, hardness});
}

// Cells of their own, emptied between samples so that memory does not pile up over the iterations.
Cells& extremeCells()
{
    // Kept apart from cells() because clearing that map would leave the cached spans pointing at
    // freed memory.
    static Cells instance;
    return instance;
}

// Times only the third sample of a stroke; the brush, the surface and the first two samples are
// prepared with the timer paused.
void BM_ExtremeSample(benchmark::State& state)
{
    const int ids[] = {brushengine::BRUSH_RADIUS_BY_RANDOM, brushengine::BRUSH_DABS_PER_BASIC_RADIUS,
                       brushengine::BRUSH_DABS_PER_ACTUAL_RADIUS, brushengine::BRUSH_DABS_PER_SECOND,
                       brushengine::BRUSH_TRACKING_NOISE};
    const float values[] = {1e6f, 1e30f, std::numeric_limits<float>::infinity()};
    const int id = ids[state.range(0)];
    const float value = values[state.range(1)];
    Cells& cells = extremeCells();
    double worstMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        cells.map.clear();
        brushengine::Brush brush;
        brush.set_base_value(brushengine::BRUSH_OPAQUE, 1.0f);
        brush.set_base_value(brushengine::BRUSH_OPAQUE_MULTIPLY, 1.0f);
        brush.set_base_value(brushengine::BRUSH_HARDNESS, 0.8f);
        brush.set_base_value(brushengine::BRUSH_RADIUS_LOGARITHMIC, std::log(30.0f));
        brush.set_base_value(brushengine::BRUSH_DABS_PER_ACTUAL_RADIUS, 2.0f);
        // Must come after the defaults: when id is BRUSH_DABS_PER_ACTUAL_RADIUS, the extreme value
        // has to replace the 2.0 set above.
        brush.set_base_value(id, value);
        TiledSurface surface;
        surface.SetTileSource(&cells);
        surface.begin_atomic();
        brush.stroketo(&surface, 300, 300, 0.7f, 5.1);
        brush.stroketo(&surface, 310, 300, 0.7f, 0.02);
        surface.end_atomic();
        surface.ClearDirty();
        state.ResumeTiming();
        // A clock of its own catches the slowest sample, which an average would hide. It also
        // leaves out the destruction of brush and surface, which falls into the benchmark's own
        // time.
        const auto start = std::chrono::steady_clock::now();
        surface.begin_atomic();
        brush.stroketo(&surface, 320, 300, 0.7f, 0.02);
        surface.end_atomic();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
    }
    state.counters["worst_ms"] = worstMs;
}

BENCHMARK(BM_EngineDab)->Apply(cases);
// The arguments are indices into ids and values, giving 15 cases; /1/2 is
// BRUSH_DABS_PER_BASIC_RADIUS at infinity. A longer list there needs its new index here.
BENCHMARK(BM_ExtremeSample)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReferenceBlend)->Apply(cases);

// The engine's time per dab against the plain blend's, after the table.
void PrintRatios(const tavrin::bench::RunTimesReporter& reporter)
{
    for (int radius : {2, 10, 50, 200}) {
        for (int hardness : {50, 100}) {
            char engineName[64], referenceName[64];
            // Must equal the name the library builds from function and arguments, such as
            // BM_EngineDab/10/50, or the lookup finds no time.
            std::snprintf(engineName, sizeof engineName, "BM_EngineDab/%d/%d", radius, hardness);
            std::snprintf(referenceName, sizeof referenceName, "BM_ReferenceBlend/%d/%d", radius, hardness);
            const double engine = reporter.Seconds(engineName);
            const double reference = reporter.Seconds(referenceName);
            // Skips a pair unless both times are positive, for example when a filter ran only one
            // side; written with ! so that NaN is skipped too.
            if (!(engine > 0) || !(reference > 0))
                continue;
            std::printf("ratio: radius %d hardness %.1f: engine / reference = %.2f\n", radius, hardness / 100.0,
                        engine / reference);
        }
    }
}

}  // namespace

// Serves cells from the Cells object given to SetTileSource, so any other type there would break
// the cast. A missing cell is added as transparent black, so the result is never null.
unsigned char* XRD_GetTileMemory(void* cache, int cellX, int cellY, int)
{
    auto& map = static_cast<Cells*>(cache)->map;
    auto it = map.find({cellX, cellY});
    if (it == map.end()) {
        it = map.try_emplace({cellX, cellY}).first;
        it->second.fill(0);
    }
    return it->second.data();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Collects the run times while the benchmarks run, so the ratios can only be printed
    // afterwards.
    tavrin::bench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
