// A document's whole life from the fuzzer's bytes: opened, its first frame drawn, 30 undos and redos, a
// stroke, the edits of the layers panel on the layers it holds (undone again), a saved copy, the visible area
// exported, and its recording played to the end, not live and live, then sought
// back to its middle and its start, played again, and edited from where it stands. GL state is
// per process, so the campaign runs this target in libFuzzer's fork mode; inputs are capped in size (by the
// campaign's -max_len) and every walk here in steps, so a slow but valid document is not taken for a hang.
#include "DocumentQueries.h"
#include "FuzzSupport.h"
#include "HeadlessGL.h"
#include "PlatformHelpers.h"

#include <canvora/canvora.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kView = 256;
constexpr int kHistorySteps = 30;
constexpr int kMaxPlaybackSteps = 3000;
// Seeks and a second pass go over the whole recording again, event by event, each waiting for the file; they are
// tried on recordings up to this many events, so a long but valid one is not taken for a hang.
constexpr int kMaxSoughtEvents = 300;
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

void Stroke(TRContext* h)
{
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    if (!brush)
        return;
    XRD_BeginOneStroke(h);
    for (int x = -100, i = 0; x <= 100; x += 10, ++i)
        XRD_StrokeTo(h, brush, kRed, x, x / 2, 0.8f, i == 0 ? 5.1f : 0.016f);
    XRD_StrokeTo(h, brush, kRed, 100, 50, 0.8f, -1.0f);
    XRD_EndOneStroke(h);
    XRD_DestroyBursh(h, brush);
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
    TRContext* h = XRD_PB_OpenDatabaseAndTable2(target.c_str(), recording.c_str(), IgnorePair, -kView / 2,
                                                -kView / 2, kView, kView);
    if (!h)
        return;
    XRD_PB_GetMaxStroke(h);
    XRD_PB_GetMaxEventIndex(h);
    int last = 0;
    for (int i = 0; i < kMaxPlaybackSteps; ++i) {
        const int index = XRD_PB_PlayBackNextEvent(h, live ? 1 : 0);
        if (index < 0)
            break;
        last = index;
    }
    DrawFrame(h);
    if (live && last <= kMaxSoughtEvents) {
        XRD_PB_PlayBackSeekTo(h, last / 2);
        XRD_PB_PlayBackSeekTo(h, 0);
        DrawFrame(h);
        XRD_PB_PlayAgain(h);
        XRD_PB_PlayBackNextEvent(h, 0);
        int x = 0, y = 0, w = 0, hgt = 0;
        char brushName[XRD_TEXT_BUFFER_SIZE] = {};
        float settings[5] = {};
        const std::string edit = fuzzsupport::WorkFile("edit.trdb");
        fuzzsupport::RemoveDocument(edit);
        XRD_PB_EnterEdit(h, edit.c_str(), &x, &y, &w, &hgt, brushName, settings);
        FUZZ_CHECK(std::memchr(brushName, 0, sizeof brushName) != nullptr);
        fuzzsupport::RemoveDocument(edit);
    }
    fuzzsupport::CloseDocument(h, true);
    fuzzsupport::RemoveDocument(target);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    fuzzsupport::NeedGL();
    FUZZ_CHECK(XRD_Init(TAVRIN_BUNDLE_RESOURCES "/brush.dat") != nullptr);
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
        XRD_StartRefreshing(h);
        DrawFrame(h);
        for (int i = 0; i < kHistorySteps; ++i)
            XRD_UndoStroke(h);
        DrawFrame(h);
        for (int i = 0; i < kHistorySteps; ++i)
            XRD_RedoStroke(h);
        Stroke(h);
        DrawFrame(h);
        EditLayers(h);
        DrawFrame(h);
        ExportVisible(h);
        fuzzsupport::QueryDocument(h);
        fuzzsupport::CloseDocument(h);
    }
    Play(recording, false);
    Play(recording, true);
    fuzzsupport::RemoveDocument(path);
    fuzzsupport::RemoveDocument(recording);
    return 0;
}
