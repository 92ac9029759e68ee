// Two layer operations that make cells from a picture, each against a reference measured in the same run:
//  (a) converting a text layer about 2048 x 512 pixels into a paint layer, against rendering its 1024-wide
//      blocks into a canvas-sized texture alone (the reading back and the cells are the difference); the
//      goal is at most 1.5x;
//  (b) applying a transform to a 2048 x 2048 image layer, against applying it to a paint layer of the same
//      cells: the image layer's picture rebuild must stay within the transform's own time, at most 1.2x.
// Each figure is the median of its rounds.
#include "BenchDocuments.h"
#include "BenchEngine.h"
#include "RunTimes.h"
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CPaintCanvas.h"
#include "CTextLayer.h"
#include "PlatformHelpers.h"
#include "TRContextCell.h"

#include <GLTestContext.h>
#include <benchmark/benchmark.h>

#include <canvora/canvora.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using tavrin::bench::IgnoreRefresh;
using tavrin::bench::MedianOf;
using tavrin::bench::NamedRounds;
using tavrin::bench::SetUpEngine;

namespace {

constexpr int kCanvas = 2048;
constexpr int kPicture = 2048;
constexpr int kBlock = 1024;
// Enough rounds that a median is not one side's luck with the machine; odd, so it is one round's figure.
constexpr int kRounds = 11;

std::string TempDocument(const std::string& name)
{
    static const tavrin::bench::BenchFolder folder("raster-bench");
    return folder.Document(name);
}

TRContext* OpenNew(const std::string& name)
{
    const std::string path = TempDocument(name);
    std::remove(path.c_str());
    TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                             kCanvas, kCanvas, kCanvas);
    if (h) {
        XRD_StartRefreshing(h);
        XRD_WaitRefreshed2(h);
    }
    return h;
}

// A text layer in large glyphs along a base line across the canvas, drawn once so its bound is the text's.
int AddWideText(TRContext* h)
{
    const int id = XRD_Layer_Add2(h, 1, 1);
    DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, id);
    format.BPx0 = -900.0f, format.BPx1 = -300.0f, format.BPx2 = 300.0f, format.BPx3 = 900.0f;
    format.BPy0 = format.BPy1 = format.BPy2 = format.BPy3 = 0.0f;
    format.LineW = 2000;
    XRD_LayerText_SetDrawingTextFormat(h, id, &format, 1);
    // Glyphs about 400 pixels high: the drawn text is some 2048 x 512 pixels.
    char font[XRD_TEXT_BUFFER_SIZE] = {};
    int size = 0, style = 0;
    XRD_LayerText_GetFont(h, id, font, &size, &style);
    XRD_LayerText_SetFont(h, id, font, 360, style);
    XRD_LayerText_SetText(h, id, "Tavrin paints");
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    return id;
}

void BM_TextConversion(benchmark::State& state)
{
    if (!SetUpEngine(TAVRIN_BUNDLE_RESOURCES)) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    int runs = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            TRContext* h = OpenNew("convert.trdb");
            CPaintCanvas* canvas = CanvasFromHandle(h);
            const int text = AddWideText(h);
            int x = 0, y = 0, w = 0, hh = 0;
            XRD_GetBoundRect(h, text, &x, &y, &w, &hh);
            CTextLayer* layer = dynamic_cast<CTextLayer*>(canvas->GetLayerFromLayerID(text));
            const XR_RECT view = layer->GetViewPos();

            // The reference: each block of the bound drawn into a canvas-sized texture, nothing read back. The
            // text is drawn once before, so neither figure includes making its glyphs.
            CDisplayTexture scratch(kCanvas, kCanvas);
            layer->SetViewPos(XR_RECT{x, y, kCanvas, kCanvas});
            scratch.ClearFBO(0, 0, 0, 0);
            layer->UpdateInfoToTexture(&scratch, false);
            scratch.SetImageFilter(nullptr, 1.0f);
            glFinish();
            auto start = Clock::now();
            for (int by = 0; by < hh; by += kBlock)
                for (int bx = 0; bx < w; bx += kBlock) {
                    layer->SetViewPos(XR_RECT{x + bx, y + by, kCanvas, kCanvas});
                    scratch.ClearFBO(0, 0, 0, 0);
                    layer->UpdateInfoToTexture(&scratch, false);
                    scratch.SetImageFilter(nullptr, 1.0f);
                }
            glFinish();
            NamedRounds()["render"].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            layer->SetViewPos(view);

            // What the text layer's making queued is written first: the conversion's own cells are queued and
            // written by the save thread, off the main thread.
            canvas->GetDatabase()->WaitFinfishSaving();
            start = Clock::now();
            XRD_Layer_Convert(h, text, 0);
            glFinish();
            NamedRounds()["convert"].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            NamedRounds()["width"].push_back(double(w));
            NamedRounds()["height"].push_back(double(hh));
            canvas->GetDatabase()->WaitFinfishSaving();
            XRD_CloseDatabase(h);
        }
        state.SetIterationTime(MedianOf(NamedRounds()["convert"]));
        ++runs;
    }
    (void)runs;
}
BENCHMARK(BM_TextConversion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

const std::vector<unsigned char>& PictureBytes()
{
    static const std::vector<unsigned char> rgba = [] {
        std::vector<unsigned char> bytes(size_t(kPicture) * kPicture * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
        for (size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = 255;
        return bytes;
    }();
    return rgba;
}

// A rotation by a quarter turn about the canvas centre and a shift, so every cell is resampled.
constexpr float kA = 0.0f, kB = 1.0f, kC = -1.0f, kD = 0.0f, kTx = 32.0f, kTy = -32.0f;

void BM_TransformApply(benchmark::State& state)
{
    if (!SetUpEngine(TAVRIN_BUNDLE_RESOURCES)) {
        state.SkipWithError("no GL context or brush package");
        return;
    }
    std::vector<unsigned char> rgba = PictureBytes();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // The side that goes first in a round changes each round: whichever follows a close finds the
            // machine in another state.
            const bool order[2] = {round % 2 == 1, round % 2 == 0};
            for (bool image : order) {
                TRContext* h = OpenNew(image ? "image.trdb" : "paint.trdb");
                CPaintCanvas* canvas = CanvasFromHandle(h);
                int layer = XRD_Layer_GetActive(h);
                if (image) {
                    XRD_Layer_Add_ImageData(h, 1, rgba.data(), kPicture, kPicture, -kPicture / 2, -kPicture / 2);
                    layer = XRD_Layer_GetActive(h);
                } else {
                    XRD_LayerPaint_ImportImageData(h, layer, rgba.data(), kPicture, kPicture, -kPicture / 2,
                                                   -kPicture / 2);
                }
                canvas->GetDatabase()->WaitFinfishSaving();
                XRD_StartRefreshing(h);
                XRD_WaitRefreshed2(h);
                // The drawing queued by the refresh is done before the timing starts, and the transform's own
                // drawing before it ends.
                glFinish();
                const auto start = Clock::now();
                XRD_Layer_ApplyTransform(h, layer, kA, kB, kC, kD, kTx, kTy);
                glFinish();
                NamedRounds()[image ? "image apply" : "paint apply"].push_back(
                    std::chrono::duration<double>(Clock::now() - start).count());
                canvas->GetDatabase()->WaitFinfishSaving();
                XRD_CloseDatabase(h);
            }
        }
        state.SetIterationTime(MedianOf(NamedRounds()["image apply"]));
    }
}
BENCHMARK(BM_TransformApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& r = NamedRounds();
    if (!r["render"].empty() && !r["convert"].empty()) {
        const double render = MedianOf(r["render"]), convert = MedianOf(r["convert"]);
        std::printf("text conversion of %.0f x %.0f: rendering its blocks %.1f ms, conversion %.1f ms (%.2fx); goal "
                    "<= 1.5x\n",
                    MedianOf(r["width"]), MedianOf(r["height"]), render * 1e3, convert * 1e3, convert / render);
    }
    if (!r["paint apply"].empty() && !r["image apply"].empty()) {
        const double paint = MedianOf(r["paint apply"]), image = MedianOf(r["image apply"]);
        std::printf("transform of 2048 x 2048: paint layer %.1f ms, image layer %.1f ms (%.2fx); goal <= 1.2x\n",
                    paint * 1e3, image * 1e3, image / paint);
    }
    return 0;
}
