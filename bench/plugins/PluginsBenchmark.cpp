// The tool plug-ins' rasterisers against references measured in the same run: the feathered selection mask
// against a plain box blur of the same buffer, the whole mouse-up against the engine's import alone, and the
// shape raster against QPainter's own fill and stroke.
#include "GraphicsToBuffer.h"

#include "GLBenchContext.h"
#include "RunTimes.h"
#include "BenchDocuments.h"
#include "MyCreateBitmapContext.h"

#include <canvora/canvora.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The shape plug-in's raster, from its own objects (linked under its names).
int CreateImageBufferFromDrawGraphicRoundRectangle(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect,
                                                   const GRAPHIC_STRUCT& shape);
// Frees what the round rectangle maker above fills in. Mask buffers go to DestroyImageBuffer
// instead, so the two pairs must not be mixed.
void DestroyImageBufferForDrawGraphic(IMAGE_BUFFER buffer);
// Declared by hand, so no header checks it against the definition. A changed parameter type shows
// up as a link error, but a changed return type need not.
QPainterPath getPathForRoundedRectAndRadius(CGRect rect, float radius, const QTransform& transform,
                                            bool limitRadius);

namespace {

constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};
// The report text in main spells out 2048 x 2048 and feather 50 as literals, so a change here or
// to kFeather must be made there too.
constexpr CGRect kMaskRect{10, 10, 2048, 2048};
constexpr float kFeather = 50;
// A box of 51 has a variance of (51 * 51 - 1) / 12, about 216.7. Three in a row add up to 650, a
// sigma of about 25.5.
constexpr int kBoxRadius = 25;  // three boxes of 51: about the same sigma of 25
constexpr CGRect kShapeRect{0, 0, 2000, 2000};

// Collects the run times that main reads back by benchmark name, so a name changed in a
// registration must change in main as well.
tavrin::bench::RunTimesReporter g_reporter;

// The reference blur: integer radius, running sums, four channels, three box passes along the rows, then three
// down the columns, one thread.
void referenceBoxBlur(unsigned char* pixels, int width, int height, int radius)
{
    // One scratch line serves rows and columns alike, hence the longer of the two sides.
    std::vector<unsigned char> line(size_t(std::max(width, height)) * 4);
    const int span = 2 * radius + 1;
    // Blurs one row or column in place; stride is the byte distance between neighbouring pixels, 4
    // along a row and width * 4 down a column. The pixels are first copied to the scratch line,
    // because the sliding sum still needs original values at places already overwritten.
    auto pass = [&](unsigned char* base, int count, size_t stride) {
        for (int i = 0; i < count; ++i)
            std::memcpy(&line[size_t(i) * 4], base + size_t(i) * stride, 4);
        int sum[4] = {0, 0, 0, 0};
        // Pixels beyond either end count as zero, so the blur fades towards the borders and the
        // window needs no special case there.
        auto at = [&](int i, int c) { return i >= 0 && i < count ? int(line[size_t(i) * 4 + c]) : 0; };
        // Fills the window centred on pixel 0. At radius 25 it spans -25 to 25, of which the first
        // 26 can be real pixels.
        for (int k = -radius; k <= radius; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += at(k, c);
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 4; ++c) {
                // The division truncates. A window full of 255 sums to 51 * 255 = 13005 and gives
                // back exactly 255, so flat areas keep their value.
                base[size_t(i) * stride + c] = (unsigned char)(sum[c] / span);
                // Slides the window one pixel on, so the cost per pixel does not depend on the
                // radius. At i = 0 and radius 25, pixel 26 enters and pixel -25, a zero, leaves.
                sum[c] += at(i + radius + 1, c) - at(i - radius, c);
            }
        }
    };
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < height; ++y)
            pass(pixels + size_t(y) * width * 4, width, 4);
    for (int p = 0; p < 3; ++p)
        for (int x = 0; x < width; ++x)
            pass(pixels + size_t(x) * 4, height, size_t(width) * 4);
}

void BM_FeatheredRect(benchmark::State& state)
{
    // Making and freeing the buffer both fall inside the timing, as each round needs a raster of
    // its own.
    for (auto _ : state) {
        IMAGE_BUFFER b{};
        CGPoint o;
        if (CreateImageBufferFromRect(b, o, kMaskRect, kWhite, true, kWhite, kFeather) != 0) {
            state.SkipWithError("no raster");
            return;
        }
        benchmark::DoNotOptimize(b.pData);
        DestroyImageBuffer(b);
    }
}
BENCHMARK(BM_FeatheredRect)->Name("feathered rect")->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ReferenceBlur(benchmark::State& state)
{
    // This buffer is already feathered, which does not matter here: the reference does the same
    // work for given dimensions whatever the pixel values. It supplies the exact size the
    // feathered raster has.
    IMAGE_BUFFER b{};
    CGPoint o;
    if (CreateImageBufferFromRect(b, o, kMaskRect, kWhite, true, kWhite, kFeather) != 0) {
        state.SkipWithError("no raster");
        return;
    }
    std::vector<unsigned char> work(size_t(b.nWidth) * b.nHeight * 4);
    for (auto _ : state) {
        // Restores the input each round, since the blur works in place. The copy is part of the
        // measured time.
        std::memcpy(work.data(), b.pData, work.size());
        referenceBoxBlur(work.data(), b.nWidth, b.nHeight, kBoxRadius);
        benchmark::DoNotOptimize(work.data());
    }
    DestroyImageBuffer(b);
}
BENCHMARK(BM_ReferenceBlur)->Name("reference blur")->Unit(benchmark::kMillisecond)->Repetitions(5);

int IgnoreRefresh(int, int) { return 0; }

// The whole mouse-up of a feathered rectangle selection, and the engine's import of the same buffer alone.
void BM_MouseUp(benchmark::State& state, bool importOnly)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    // Shared by both captures and kept until the program ends; each capture opens a document of
    // its own name in it.
    static tavrin::bench::BenchFolder folder("plugins-bench");
    const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
    XRD_Init(package.c_str());
    TRContext* canvas = XRD_OpenDatabaseAndTable2(folder.Document(importOnly ? "import.trdb" : "mouseup.trdb").c_str(),
                                                  IgnoreRefresh, -1500, -1500, 3000, 3000, 3000, 3000);
    if (!canvas) {
        state.SkipWithError("no canvas");
        return;
    }
    XRD_StartRefreshing(canvas);
    // Made in both modes but outside the loop, so the import alone is timed without any raster or
    // blur.
    IMAGE_BUFFER kept{};
    CGPoint keptOrigin;
    CreateImageBufferFromRect(kept, keptOrigin, kMaskRect, kWhite, true, kWhite, kFeather);
    XRD_EnableSeletionLayerOperation(canvas, 0);
    const int mask = XRD_GetSelectionMaskID(canvas);
    for (auto _ : state) {
        if (importOnly) {
            // No wait for the refresh follows on this side, so only the import call itself is
            // timed; the mouse-up side waits.
            XRD_LayerPaint_ImportImageData(canvas, mask, kept.pData, kept.nWidth, kept.nHeight, int(keptOrigin.x),
                                           int(keptOrigin.y));
        } else {
            IMAGE_BUFFER b{};
            CGPoint o;
            CreateImageBufferFromRect(b, o, kMaskRect, kWhite, true, kWhite, kFeather);
            ImportSelectionMaskBuffer(canvas, b, o);
            XRD_WaitRefreshed2(canvas);
        }
    }
    DestroyImageBuffer(kept);
    XRD_CloseDatabase(canvas);
    XRD_Exit();
}
BENCHMARK_CAPTURE(BM_MouseUp, whole, false)->Name("mouse-up")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_MouseUp, import, true)->Name("import alone")->Unit(benchmark::kMillisecond)->Iterations(3);

// The painter reference repeats these colours and the edge width of 6 as literals. Change them
// together, or the two sides no longer draw the same shape.
GRAPHIC_STRUCT roundRectangle()
{
    GRAPHIC_STRUCT s{};
    s.nType = 3;
    s.edgeColor = COLOR_STRUCT{0, 255, 0, 255};
    s.fillColor = COLOR_STRUCT{255, 0, 0, 255};
    s.bFill = true;
    s.fEdgeSize = 6;
    s.fCornerRadius = 80;
    return s;
}

void BM_RoundRectangleRaster(benchmark::State& state)
{
    const GRAPHIC_STRUCT s = roundRectangle();
    for (auto _ : state) {
        IMAGE_BUFFER b{};
        CGPoint o;
        CreateImageBufferFromDrawGraphicRoundRectangle(b, o, kShapeRect, s);
        benchmark::DoNotOptimize(b.pData);
        DestroyImageBufferForDrawGraphic(b);
    }
}
BENCHMARK(BM_RoundRectangleRaster)->Name("round rectangle raster")->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PainterReference(benchmark::State& state)
{
    const GRAPHIC_STRUCT s = roundRectangle();
    // 2000 + 2 * 6 + 1 = 2013 pixels a side. The path is moved by 6 and its stroke reaches 3
    // beyond it, so the drawing covers about 3 to 2009 and is not clipped.
    const int side = int(kShapeRect.width + 2 * s.fEdgeSize + 1);
    // Built once before the loop, so the reference's time holds only the image's allocation,
    // clearing, fill and stroke.
    const QPainterPath path =
        getPathForRoundedRectAndRadius(kShapeRect, s.fCornerRadius, QTransform::fromTranslate(6, 6), true);
    for (auto _ : state) {
        QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, QColor(255, 0, 0));
        // Stroked after the fill, so that the inner half of the edge lies over the red.
        p.strokePath(path, QPen(QColor(0, 255, 0), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Painting has to be finished before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PainterReference)->Name("painter reference")->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The times looked up below exist only after this run has filled the reporter.
    benchmark::RunSpecifiedBenchmarks(&g_reporter);
    benchmark::Shutdown();
    // Times come in seconds and are printed in milliseconds. The ratio is ours over the reference:
    // 40 ms against 100 ms would print 0.40x, within the goal.
    const double feather = g_reporter.Seconds("feathered rect"), reference = g_reporter.Seconds("reference blur");
    std::printf("feathered 2048 x 2048 rectangle, feather 50: %.1f ms; reference box blur of the same buffer %.1f ms: "
                "%.2fx (goal: at most 0.5x)\n",
                feather * 1e3, reference * 1e3, feather / reference);
    const double mouseUp = g_reporter.Seconds("mouse-up"), import = g_reporter.Seconds("import alone");
    std::printf("mouse-up (raster, blur, import, refresh): %.1f ms; the engine's import of that buffer alone %.1f ms\n",
                mouseUp * 1e3, import * 1e3);
    const double shape = g_reporter.Seconds("round rectangle raster"), painter = g_reporter.Seconds("painter reference");
    std::printf("filled, edged 2000 x 2000 round rectangle: %.1f ms; QPainter into a new cleared image %.1f ms: %.2fx "
                "(goal: at most 1.1x)\n",
                shape * 1e3, painter * 1e3, shape / painter);
    // The goals are only printed; missing one does not change the exit status.
    return 0;
}
