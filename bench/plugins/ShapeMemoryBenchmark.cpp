// One shape event's memory: the raster of a replayed shape event made whole (one buffer) against the same raster
// made a band at a time as the import does, each in a child process of its own. Every shape kind at the
// 16384-pixel cap, filled and outlined with a thick edge (the worst events a document may hold), and a 4096-pixel
// one, which fits in one band and so is drawn whole either way. The whole 16384-pixel raster is measured for one
// kind (a gigabyte on a shared machine); every run prints the whole raster's size beside its peak.
#include "MemoryPeak.h"
#include "GraphicsToBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr COLOR_STRUCT kEdge{0, 255, 0, 255};
constexpr COLOR_STRUCT kFill{255, 0, 0, 255};
constexpr float kEdgeSize = 100.f;  // the largest a replayed event carries

const char* const kKindNames[] = {"line", "rectangle", "ellipse", "round rectangle", "regular polygon"};

// The shape of tool `kind` filling a raster of about side x side pixels.
int plan(ShapeRaster& raster, int kind, int side, bool fill)
{
    GRAPHIC_STRUCT s{};
    s.nType = kind;
    s.edgeColor = kEdge;
    s.fillColor = kFill;
    s.bFill = fill;
    s.fEdgeSize = kEdgeSize;
    s.fLineSize = 100.f;
    s.fCornerRadius = 100.f;
    s.nEdgeCount = 12;
    const float extent = float(side) - 2.f * kEdgeSize - 8.f;
    switch (kind) {
    case 0: {
        // The diagonal: its box is the raster's.
        const CGPoint points[2] = {{40.f, 40.f}, {extent - 40.f, extent - 40.f}};
        return PlanShapeFromLine(raster, points, 2, s);
    }
    case 1:
    case 2: return PlanShapeFromEllipse(raster, CGRect{0.f, 0.f, extent, extent}, s);
    case 3: return PlanShapeFromRoundRectangle(raster, CGRect{0.f, 0.f, extent, extent}, s);
    default: {
        const CGPoint points[2] = {{extent / 2, extent / 2}, {extent, extent / 2}};
        return PlanShapeFromRegularPolygon(raster, points, 2, s);
    }
    }
}

bool whole(const ShapeRaster& raster)
{
    std::vector<unsigned char> pixels(size_t(raster.width) * size_t(raster.height) * 4);
    return MakeShapeRows(raster, 0, raster.height, pixels.data());
}

bool banded(const ShapeRaster& raster)
{
    return benchpeak::madeInBands(raster.width, raster.height, ShapeBandRows(raster),
                                  [&](int first, int rows, unsigned char* data) {
                                      return MakeShapeRows(raster, first, rows, data);
                                  });
}

void ShapePeak(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const int side = int(state.range(1));
    const bool fill = state.range(2) != 0;
    const bool inBands = state.range(3) != 0;
    ShapeRaster raster;
    if (plan(raster, kind, side, fill) != 0) {
        state.SkipWithError("the shape was refused");
        return;
    }
    double peak = -1;
    for (auto _ : state)
        peak = benchpeak::childPeakMiB([&] { return inBands ? banded(raster) : whole(raster); });
    const double rasterMiB = double(raster.width) * raster.height * 4 / (1 << 20);
    state.counters["peak_MiB"] = peak;
    state.counters["whole_raster_MiB"] = rasterMiB;
    state.counters["peak_of_whole"] = peak / rasterMiB;
    state.SetLabel(std::string(kKindNames[kind]) + (fill ? " filled " : " outlined ") +
                   std::to_string(raster.width) + " x " + std::to_string(raster.height) +
                   (!raster.inBands() ? " one band, drawn whole"
                    : inBands ? " in bands of " + std::to_string(ShapeBandRows(raster)) : " whole"));
}

// kind, side, filled, banded
BENCHMARK(ShapePeak)
    ->Args({2, 4096, 1, 0})->Args({2, 4096, 1, 1})
    ->Args({2, 16384, 1, 0})
    ->Args({0, 16384, 1, 1})->Args({0, 16384, 0, 1})
    ->Args({1, 16384, 1, 1})->Args({1, 16384, 0, 1})
    ->Args({2, 16384, 1, 1})->Args({2, 16384, 0, 1})
    ->Args({3, 16384, 1, 1})->Args({3, 16384, 0, 1})
    ->Args({4, 16384, 1, 1})->Args({4, 16384, 0, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
