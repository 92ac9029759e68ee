// A document's whole life from the fuzzer's bytes: opened with the plug-ins registered, its first frame drawn,
// its history undone and redone to both ends, a stroke, the edits of the layers panel on the layers it holds
// (copies, merges, image layers, imports, transforms, texts, filters, a mask; undone again), a saved copy, the layers
// copied out and the canvas exported, and its recording played to the end, not live and live, then sought to
// points across it, played again, and edited from its middle, the edit going on as on any document. GL state is
// per process, so the campaign runs this target in libFuzzer's fork mode; inputs are capped in size (by the
// campaign's -max_len) and every walk here is bounded, so a slow but valid document is not taken for a hang.
#include "DocumentQueries.h"
#include "FuzzSupport.h"
#include "HeadlessGL.h"
#include "PlatformHelpers.h"

#include <canvora/canvora.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kView = 256;
// Undo and redo walk the whole history of an ordinary document, up to this many steps each way (a step of a
// sanitized build takes some milliseconds, and an input stays within a few seconds).
constexpr int kHistorySteps = 64;
constexpr int kMaxPlaybackSteps = 3000;
constexpr unsigned kRed = 0x0000FFu;

int IgnorePair(int, int) { return 0; }

tavrin::headless::OffscreenTarget* g_target = nullptr;

void DrawFrame(TRContext* h)
{
    XRD_WaitRefreshed2(h);
    XRD_CanvasDisplayPrepare(h);
    const float w = float(kView);
    const float ortho[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / w, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    XRD_Set_GLShaderMatrix(h, 0, ortho);
    XRD_Set_GLShaderMatrix(h, 1, identity);
    XRD_Set_GLShaderMatrix(h, 2, ortho);
    XRD_Set_ViewWindowSize(h, kView, kView);
    void* pair[2] = {tavrin::headless::HeadlessGLContext::shared().nativeContext(), nullptr};
    XRD_Set_CGLContextObject(h, pair);
    g_target->bind();
    glViewport(0, 0, kView, kView);
    glClear(GL_COLOR_BUFFER_BIT);
    XRD_CanvasDisplay2(h, trpoint{0, 0}, trpoint{w, w}, trpoint{0, 0}, trpoint{w, w});
    glFinish();
}

void Stroke(TRContext* h, int y = 0)
{
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    if (!brush)
        return;
    XRD_BeginOneStroke(h);
    for (int x = -100, i = 0; x <= 100; x += 10, ++i)
        XRD_StrokeTo(h, brush, kRed, x, x / 2 + y, 0.8f, i == 0 ? 5.1f : 0.016f);
    XRD_StrokeTo(h, brush, kRed, 100, 50 + y, 0.8f, -1.0f);
    XRD_EndOneStroke(h);
    XRD_DestroyBursh(h, brush);
}

// Undo until there is nothing left, then redo until the end (each way bounded).
void WalkHistory(TRContext* h)
{
    for (int i = 0; i < kHistorySteps && XRD_UndoStroke(h) == 0; ++i) {
    }
    for (int i = 0; i < kHistorySteps && XRD_RedoStroke(h) == 0; ++i) {
    }
}

// Every layer copied out whole and its first cell read, and the canvas exported at its size and sampled down;
// the bytes past what a call may write stay as they were.
void CopyOut(TRContext* h)
{
    constexpr int kSide = 1024;
    std::vector<unsigned char> buffer(size_t(kSide) * kSide * 4 + 64);
    const int count = XRD_Layer_GetCount(h);
    for (int position = 0; position < count && position < 8; ++position) {
        const int id = XRD_Layer_GetIDWithOrder(h, position);
        int width = kSide, height = kSide;
        std::memset(buffer.data() + size_t(kSide) * kSide * 4, 0xA5, 64);
        if (XRD_Layer_CopyToImageBuf(h, id, buffer.data(), &width, &height) == 0)
            FUZZ_CHECK(width >= 0 && height >= 0 && size_t(width) * size_t(height) <= size_t(kSide) * kSide);
        for (size_t i = size_t(kSide) * kSide * 4; i < buffer.size(); ++i)
            FUZZ_CHECK(buffer[i] == 0xA5);
        if (XRD_Layer_GetCellBuffer(h, id, 0, 0, 1))
            XRD_Layer_UpdateCell(h, id, 0, 0, 0);
    }
    // At the canvas's size and, sampled down, at a quarter of it.
    for (int side : {kSide, kSide / 4}) {
        int width = side, height = side;
        XRD_ExportAllToImageBuf(h, buffer.data(), &width, &height);
        FUZZ_CHECK(width >= 0 && height >= 0 && width <= side && height <= side);
    }
}

// What the layers panel and the tools do to a document: an image layer and an imported picture, a transform
// previewed and applied, a text layer with its text, font and format, a background, a mask and a stroke it
// limits, cells filled, a layer cleared.
void AddLayers(TRContext* h)
{
    std::vector<unsigned char> picture(size_t(40) * 30 * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<unsigned char>(i % 4 == 3 ? 200 : (i * 37) % 200);
    XRD_Layer_Add_ImageData(h, 1, picture.data(), 40, 30, -20, -15);
    const int image = XRD_Layer_GetActive(h);
    XRD_LayerPaint_ImportImageData(h, XRD_Layer_GetIDWithOrder(h, 0), picture.data(), 40, 30, 10, 10);
    XRD_Layer_PreviewMovingOffset(h, image, 3, 4);
    XRD_Layer_PreviewMovingTransform(h, image, 0.7f, 0.7f, -0.7f, 0.7f, 5.0f, 5.0f);
    XRD_Layer_CancelPreviewTransform(h, image);
    XRD_Layer_ApplyTransform(h, image, 0.0f, 1.0f, -1.0f, 0.0f, 10.0f, -20.0f);
    const int text = XRD_Layer_Add2(h, 2, TEXT_LAYER);
    XRD_LayerText_SetText(h, text, "Tavrin \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d fi");
    XRD_LayerText_SetFont(h, text, "DejaVu Sans", 20, 1);
    DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, text);
    format.Align = 2;
    XRD_LayerText_SetDrawingTextFormat(h, text, &format, 1);
    XRD_LayerText_SetShowBezier(h, text, 1);
    XRD_Layer_Convert(h, text, PAINT_LAYER);
    XRD_SetBackground(h, "bg_paper", 1, 1);
    XRD_SetBackgroundRatio(h, 2.0f, 1);
    XRD_EnableSeletionLayerOperation(h, 1);
    Stroke(h, 20);
    XRD_EnableSeletionLayerOperation(h, 0);
    Stroke(h, -20);
    XRD_SetCellsColor(h, image, 0, 0, kRed, 2, 1);
    XRD_Layer_Clear(h, image);
}

// What the layers panel does to a layer: copy, merge down, hide, move, fade, filter, delete.
void EditLayers(TRContext* h)
{
    const int count = XRD_Layer_GetCount(h);
    for (int position = 0; position < count && position < 4; ++position) {
        const int id = XRD_Layer_GetIDWithOrder(h, position);
        const int copy = XRD_Layer_Copy(h, id);
        if (copy >= 0) {
            XRD_Layer_Convert(h, copy, PAINT_LAYER);
            XRD_Layer_Combine(h, copy, id, 0);
            XRD_Layer_Delete(h, copy, 0);
        }
        XRD_Layer_SetVisible(h, id, !XRD_Layer_IsVisible(h, id));
        XRD_Layer_SetOffset(h, id, 5, -7);
        XRD_Layer_SetAlpha(h, id, 100, 1);
        if (XRD_Layer_AddImageFilter(h, id, "Brightness") == 0) {
            VARIABLE_VALUE value{};
            value.fValue = 0.5f;
            XRD_Layer_SetFilterParam(h, id, 0, 0, value, 1);
        }
        XRD_Layer_SetActive(h, id);
    }
    XRD_Layer_ChangeOrder(h, XRD_Layer_GetActive(h), 0);
    const std::string copy = fuzzsupport::WorkFile("copy.trdb");
    XRD_SaveDocumentCopy(h, copy.c_str());
    fuzzsupport::RemoveDocument(copy);
    for (int i = 0; i < 8 * 4 + 1; ++i)
        XRD_UndoStroke(h);
}

void ExportVisible(TRContext* h)
{
    int columns = 0, rows = 0;
    if (XRD_GetExprotImageCount(h, &columns, &rows, kView, kView) != 0 || columns <= 0 || rows <= 0)
        return;
    const size_t bytes = size_t(kView) * kView * 4;
    std::vector<unsigned char> tile(bytes + 64, 0xA5);
    int width = 0, height = 0;
    if (XRD_ExportToImageBuf(h, tile.data(), 0, 0, &width, &height, kView, kView) == 0)
        FUZZ_CHECK(width >= 0 && height >= 0 && width <= kView && height <= kView);
    for (size_t i = bytes; i < tile.size(); ++i)
        FUZZ_CHECK(tile[i] == 0xA5);
}

void Play(const std::string& recording, bool live)
{
    const std::string target = fuzzsupport::WorkFile("played.trdb");
    fuzzsupport::RemoveDocument(target);
    // Live, the view starts far from the canvas's middle, so the replay follows the strokes.
    TRContext* h = live ? XRD_PB_OpenDatabaseAndTable2(target.c_str(), recording.c_str(), IgnorePair, -3 * kView,
                                                       -3 * kView, kView, kView)
                        : XRD_PB_OpenDatabaseAndTable(target.c_str(), recording.c_str(), IgnorePair);
    if (!h)
        return;
    fuzzsupport::RegisterPlugins(h);
    XRD_PB_GetMaxStroke(h);
    XRD_PB_GetMaxEventIndex(h);
    XRD_PB_PlayBackNext(h, 0);
    int last = 0;
    for (int i = 0; i < kMaxPlaybackSteps; ++i) {
        const int index = XRD_PB_PlayBackNextEvent(h, live ? 1 : 0);
        if (index < 0)
            break;
        last = index;
    }
    DrawFrame(h);
    fuzzsupport::QueryDocument(h);
    if (!live) {
        CopyOut(h);
        XRD_PB_EnterEdit(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        // Back and forth across the recording, past both ends, as the playback slider goes.
        const long long end = last;
        for (long long to : {end / 2, 0LL, end / 4, end, 3 * end / 4, end + 1, 1LL << 30, -1LL, end / 3})
            XRD_PB_PlayBackSeekTo(h, int(std::min<long long>(to, INT_MAX)));
        DrawFrame(h);
        fuzzsupport::QueryDocument(h);
        XRD_PB_PlayAgain(h);
        for (int i = 0; i < kMaxPlaybackSteps && XRD_GetEventIndex(h) < last / 2; ++i)
            if (XRD_PB_PlayBackNextEvent(h, i % 2) < 0)
                break;
        int x = 0, y = 0, w = 0, hgt = 0;
        char brushName[XRD_TEXT_BUFFER_SIZE] = {};
        float settings[5] = {};
        const std::string edit = fuzzsupport::WorkFile("edit.trdb");
        fuzzsupport::RemoveDocument(edit);
        TRContext* edited = XRD_PB_EnterEdit(h, edit.c_str(), &x, &y, &w, &hgt, brushName, settings);
        FUZZ_CHECK(std::memchr(brushName, 0, sizeof brushName) != nullptr);
        FUZZ_CHECK(edited == h);
        // Editing goes on from there as on any document, its undo reaching back into the replayed part.
        Stroke(h);
        DrawFrame(h);
        for (int i = 0; i < 4; ++i)
            XRD_UndoStroke(h);
        XRD_RedoStroke(h);
        fuzzsupport::QueryDocument(h);
        fuzzsupport::RemoveDocument(edit);
    }
    fuzzsupport::CloseDocument(h, true);
    // What the replay wrote is a document of its own.
    if (TRContext* played = fuzzsupport::OpenDocument(target.c_str())) {
        fuzzsupport::QueryDocument(played);
        for (int i = 0; i < 4; ++i)
            XRD_UndoStroke(played);
        XRD_RedoStroke(played);
        fuzzsupport::CloseDocument(played);
    }
    fuzzsupport::RemoveDocument(target);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    fuzzsupport::NeedGL();
    FUZZ_CHECK(XRD_Init(TAVRIN_BUNDLE_RESOURCES "/brush.dat") != nullptr);
    XRD_PB_Close_Database(nullptr);
    g_target = new tavrin::headless::OffscreenTarget(kView, kView);
    FUZZ_CHECK(g_target->complete());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WorkFile("life.trdb");
    const std::string recording = fuzzsupport::WorkFile("recording.trdb");
    fuzzsupport::RemoveDocument(path);
    fuzzsupport::RemoveDocument(recording);
    if (!fuzzsupport::WriteFile(path, data, size) || !fuzzsupport::WriteFile(recording, data, size))
        return 0;

    TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnorePair, -kView / 2, -kView / 2, kView, kView,
                                             1024, 1024);
    if (h) {
        fuzzsupport::RegisterPlugins(h);
        // The playback calls refuse a handle that is no playback.
        FUZZ_CHECK(XRD_PB_PlayBackNextEvent(h, 1) == -1);
        XRD_StartRefreshing(h);
        DrawFrame(h);
        fuzzsupport::QueryDocument(h);
        CopyOut(h);
        WalkHistory(h);
        DrawFrame(h);
        Stroke(h);
        DrawFrame(h);
        AddLayers(h);
        EditLayers(h);
        DrawFrame(h);
        ExportVisible(h);
        CopyOut(h);
        fuzzsupport::QueryDocument(h);
        fuzzsupport::CloseDocument(h);
    }
    Play(recording, false);
    Play(recording, true);
    fuzzsupport::RemoveDocument(path);
    fuzzsupport::RemoveDocument(recording);
    return 0;
}
