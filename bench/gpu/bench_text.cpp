// Re-rendering a 200-character text after a one-character edit (Latin, and Arabic shaped against the same
// letters drawn one at a time), the way a text layer redraws itself (every
// glyph anew through the engine's glyph classes, along its base line or in lines), against drawing the same
// 200 glyphs once with FTGL's own texture font and polygon font into the same frame buffer.
#include <benchmark/benchmark.h>

#include <GLBenchContext.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CDisplayTexture.h"
#include "CRenderFont.h"
#include "CTRContextInfo.h"
#include "FontMatch.h"
#include "GLHelpers.h"
#include "PlatformHelpers.h"
#include "RunTimes.h"

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 128;
constexpr int kFontSize = 24;
constexpr size_t kEditAt = 100;

std::string TwoHundredCharacters()
{
    const std::string words = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. ";
    std::string text;
    while (text.size() < 200)
        text += words;
    return text.substr(0, 200);
}

DRAWING_TEXT_FORMAT StraightLine(int mode)
{
    DRAWING_TEXT_FORMAT f{};
    f.FontColor = 0xff208060u;
    f.EdgeColor = 0xff208060u;
    f.TxtMode = mode;
    f.Spacing = 1.0f;
    f.BPx0 = 0, f.BPy0 = 80, f.BPx1 = 1300, f.BPy1 = 80, f.BPx2 = 2700, f.BPy2 = 80, f.BPx3 = 4000, f.BPy3 = 80;
    f.EScale = 1.0f;
    f.EWidth = 2.0f;
    f.LineW = 4000;
    f.LineS = 1.0f;
    return f;
}

// 200 Arabic letters in words of five, and the same with one letter of the middle word changed.
std::string ArabicText(bool edited)
{
    const char* const letters[] = {"\xd8\xb3", "\xd9\x84", "\xd8\xa7", "\xd9\x85", "\xd8\xb9", "\xd9\x8a",
                                   "\xd9\x83", "\xd9\x86", "\xd8\xa8", "\xd8\xaa"};
    std::string text;
    for (int i = 0; i < 200; ++i) {
        if (i % 6 == 5) {
            text += ' ';
            continue;
        }
        text += edited && i == int(kEditAt) ? "\xd9\x87" : letters[(i * 7) % 10];
    }
    return text;
}

void ReRenderAfterEdit(benchmark::State& state, int mode, const std::string& before, const std::string& after,
                       bool shaping)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    static char canvas;
    SetResourceRoot(TAVRIN_SOURCE_DIR "/Resources");
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(&canvas);
    {
        CRenderFont font;
        if (!font.Init(MatchFontFile("DejaVu Sans"), kFontSize, 0)) {
            state.SkipWithError("no DejaVu Sans");
            return;
        }
        font.SetShaping(shaping);
        CDisplayTexture display(kWidth, kHeight);
        const DRAWING_TEXT_FORMAT format = StraightLine(mode);
        const XR_RECT view{0, 0, kWidth, kHeight};
        const std::string* texts[2] = {&before, &after};
        int edits = 0;
        XR_RECT extent{};
        int placed = 0;
        // Both glyphs of the edit are made and cached before the timing starts, as they are while typing.
        for (int warm = 0; warm < 2; ++warm) {
            const std::string& text = *texts[++edits % 2];
            display.UpdateTextToFBO(text, &format, view, &font, extent, false, false);
        }
        glFinish();
        for (auto _ : state) {
            const std::string& text = *texts[++edits % 2];
            display.ClearFBO(0, 0, 0, 0);
            placed += display.UpdateTextToFBO(text, &format, view, &font, extent, false, false) == 0;
            glFinish();
        }
        benchmark::DoNotOptimize(placed);
        state.counters["extent_width"] = double(extent.width);
    }
    CTRContextInfo::GetCTRContextInfo()->FreeAll(&canvas);
}

std::string LatinText(bool edited)
{
    std::string text = TwoHundredCharacters();
    text[kEditAt] = edited ? 'a' : 'e';
    return text;
}

void BM_TextLayerAlongBaseLineAfterEdit(benchmark::State& state)
{
    ReRenderAfterEdit(state, 0, LatinText(false), LatinText(true), true);
}
BENCHMARK(BM_TextLayerAlongBaseLineAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextLayerInLinesAfterEdit(benchmark::State& state)
{
    ReRenderAfterEdit(state, 1, LatinText(false), LatinText(true), true);
}
BENCHMARK(BM_TextLayerInLinesAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arabic shaped, as a text layer draws it, and the same letters drawn one at a time in stored order.
void BM_ArabicShapedAlongBaseLineAfterEdit(benchmark::State& state)
{
    ReRenderAfterEdit(state, 0, ArabicText(false), ArabicText(true), true);
}
BENCHMARK(BM_ArabicShapedAlongBaseLineAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArabicUnshapedAlongBaseLineAfterEdit(benchmark::State& state)
{
    ReRenderAfterEdit(state, 0, ArabicText(false), ArabicText(true), false);
}
BENCHMARK(BM_ArabicUnshapedAlongBaseLineAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArabicShapedInLinesAfterEdit(benchmark::State& state)
{
    ReRenderAfterEdit(state, 1, ArabicText(false), ArabicText(true), true);
}
BENCHMARK(BM_ArabicShapedInLinesAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArabicUnshapedInLinesAfterEdit(benchmark::State& state)
{
    ReRenderAfterEdit(state, 1, ArabicText(false), ArabicText(true), false);
}
BENCHMARK(BM_ArabicUnshapedInLinesAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The references: FTGL's own texture and polygon fonts draw the same text once, in their fixed-function way.
template <typename Font>
void DrawWithFtgl(benchmark::State& state)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    static char canvas;
    SetResourceRoot(TAVRIN_SOURCE_DIR "/Resources");
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(&canvas);
    {
        const std::string file = MatchFontFile("DejaVu Sans");
        Font font(file.c_str());
        if (file.empty() || font.Error() || !font.FaceSize(kFontSize, 72)) {
            state.SkipWithError("no DejaVu Sans");
            return;
        }
        CDisplayTexture display(kWidth, kHeight);
        const std::string text = TwoHundredCharacters();
        glUseProgram(0);
        cGLEnableVertexAttribs(0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(0.376f, 0.5f, 0.125f, 1.0f);
        // FTGL makes its glyphs (textures, meshes) on the first draw; that is not part of drawing them.
        display.Begin();
        font.Render(text.c_str(), int(text.size()), FTPoint(0, kHeight - 80));
        display.End();
        glFinish();
        for (auto _ : state) {
            display.ClearFBO(0, 0, 0, 0);
            display.Begin();
            font.Render(text.c_str(), int(text.size()), FTPoint(0, kHeight - 80));
            display.End();
            glFinish();
        }
        state.counters["advance"] = double(font.Advance(text.c_str()));
    }
    CTRContextInfo::GetCTRContextInfo()->FreeAll(&canvas);
}

void BM_ReferenceFtglTextureFontOnce(benchmark::State& state)
{
    DrawWithFtgl<FTTextureFont>(state);
}
BENCHMARK(BM_ReferenceFtglTextureFontOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceFtglPolygonFontOnce(benchmark::State& state)
{
    DrawWithFtgl<FTPolygonFont>(state);
}
BENCHMARK(BM_ReferenceFtglPolygonFontOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tavrin::bench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* reference : {"BM_ReferenceFtglTextureFontOnce", "BM_ReferenceFtglPolygonFontOnce"}) {
        const double theirs = reporter.Seconds(reference);
        for (const char* name : {"BM_TextLayerAlongBaseLineAfterEdit", "BM_TextLayerInLinesAfterEdit"}) {
            const double ours = reporter.Seconds(name);
            if (ours > 0 && theirs > 0)
                // Time of one re-render over the time of FTGL's own draw (goal: at most 2).
                std::printf("%s: %.3f ms, %s: %.3f ms, ratio: %.2f\n", name, ours * 1e3, reference, theirs * 1e3,
                            ours / theirs);
        }
    }
    for (const char* mode : {"AlongBaseLine", "InLines"}) {
        const double shaped = reporter.Seconds((std::string("BM_ArabicShaped") + mode + "AfterEdit").c_str());
        const double unshaped = reporter.Seconds((std::string("BM_ArabicUnshaped") + mode + "AfterEdit").c_str());
        if (shaped > 0 && unshaped > 0)
            // Shaping's cost on a 200-letter Arabic text (goal: at most 1.3).
            std::printf("Arabic %s shaped: %.3f ms, unshaped: %.3f ms, ratio: %.2f\n", mode, shaped * 1e3,
                        unshaped * 1e3, shaped / unshaped);
    }
    return 0;
}
