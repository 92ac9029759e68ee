// Stroke points change cells on the CPU; the next frame brings them into the display and thumbnail targets.
// What a frame shows must be exactly what a fresh open of the same document shows after its full refresh,
// and the GL work of a frame must follow the cells it changed, never the points that changed them.
#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CPaintCanvas.h"
#include "CPaintLayer.h"
#include "CSelectionLayer.h"
#include "CTRContextInfo.h"
#include "CVirtualLayer.h"
#include "GLHelpers.h"
#include "PlatformHelpers.h"
#include "XRBrushLayer.h"

#include <GLTestContext.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 512;
constexpr unsigned kRed = 0x0000FFu;
constexpr unsigned kBlue = 0xFF2000u;

int Ignore(int, int) { return 0; }

// Main thread only here: in-place undo and redo notify from the call itself.
int g_completions = 0;
int CountCompletions(int what, int arg)
{
    if (what == 1 && arg == 0)
        ++g_completions;
    return 0;
}

// A layer row with the given visibility and opacity, no offset or limit.
std::string Row(int id, double order, int visible, int alpha, int active)
{
    return "INSERT INTO Layer VALUES(" + std::to_string(id) + ", 0, " + std::to_string(order) + ", " +
           std::to_string(visible) + ", 0, 0, " + std::to_string(alpha) + ", 0, " + std::to_string(active) +
           ", 0, 0, 0, 0, 0);";
}

// A cell of stripes and a translucent band, premultiplied, as a blob literal.
std::string PatternCell(int stroke, int x, int y, int layer, int seed)
{
    static const char* hex = "0123456789ABCDEF";
    std::string blob;
    blob.reserve(CELL_BYTES * 2);
    for (int py = 0; py < CELL_SIDE; ++py) {
        for (int px = 0; px < CELL_SIDE; ++px) {
            const int a = (px + seed) % 16 < 8 ? 255 : 96;
            const unsigned char p[4] = {static_cast<unsigned char>((px * 4 + seed) % (a + 1)),
                                        static_cast<unsigned char>((py * 4) % (a + 1)),
                                        static_cast<unsigned char>((seed * 37) % (a + 1)),
                                        static_cast<unsigned char>(a)};
            for (unsigned char byte : p) {
                blob += hex[byte >> 4];
                blob += hex[byte & 15];
            }
        }
    }
    return "INSERT INTO StrokesDataInfo VALUES(" + std::to_string(stroke) + ", " + std::to_string(x) + ", " +
           std::to_string(y) + ", " + std::to_string(layer) + ", X'" + blob + "');";
}

// A cell of one byte value throughout, as a blob literal: 0xFF is a fully selected cell of a mask.
std::string FilledCell(int stroke, int x, int y, int layer, unsigned char value)
{
    static const char* hex = "0123456789ABCDEF";
    const std::string byte{hex[value >> 4], hex[value & 15]};
    std::string blob;
    blob.reserve(CELL_BYTES * 2);
    for (size_t i = 0; i < CELL_BYTES; ++i)
        blob += byte;
    return "INSERT INTO StrokesDataInfo VALUES(" + std::to_string(stroke) + ", " + std::to_string(x) + ", " +
           std::to_string(y) + ", " + std::to_string(layer) + ", X'" + blob + "');";
}

struct Frame {
    std::vector<uint8_t> shown;
    std::vector<uint8_t> active;
    std::vector<std::vector<uint8_t>> thumbnails;
};

class CanvasFrameCells : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        ASSERT_NE(XR_Init((std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat").c_str()), nullptr);
        m_target = std::make_unique<tavrin::test::OffscreenTarget>(kSide, kSide);
        ASSERT_TRUE(m_target->complete());
    }

    std::unique_ptr<CPaintCanvas> Open(const std::string& path, int (*callback)(int, int) = Ignore)
    {
        XR_RECT view{-kSide / 2, -kSide / 2, kSide, kSide};
        auto canvas = std::make_unique<CPaintCanvas>(path.c_str(), view, callback, kSide, kSide);
        MakeCurrent(*canvas);
        const float ortho[16] = {2.0f / kSide, 0, 0, 0, 0, 2.0f / kSide, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        float* matrix = new float[16];
        std::memcpy(matrix, ortho, sizeof ortho);
        CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
        registry->Save(OBJECT_INFO_SAVE{OBJECT_MVP_MATRIX, nullptr, matrix,
                                        [](void* p) { delete[] static_cast<float*>(p); }});
        registry->Save(OBJECT_INFO_SAVE{OBJECT_SCREENVIEW_SIZE, nullptr, new int[2]{kSide, kSide},
                                        [](void* p) { delete[] static_cast<int*>(p); }});
        return canvas;
    }

    // As the exports do: every call on a canvas makes it the registry's current context first.
    static void MakeCurrent(CPaintCanvas& canvas) { CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(&canvas); }

    // One frame as the view draws it, with what it left in the active target and every layer's thumbnail.
    Frame Show(CPaintCanvas& canvas)
    {
        MakeCurrent(canvas);
        canvas.ContinueRefresh();
        m_target->bind();
        glViewport(0, 0, kSide, kSide);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const trpoint origin{0, 0}, corner{float(kSide), float(kSide)};
        canvas.Display2(origin, corner, origin, corner);
        glFinish();
        Frame frame;
        frame.shown = m_target->readPixels();
        frame.active.resize(size_t(kSide) * kSide * 4);
        canvas.GetActiveTexture()->GetPixelData(frame.active.data());
        for (CVirtualLayer* layer : canvas.GetLayers()) {
            int w = 0, h = 0;
            layer->GetThumbSize(w, h);
            frame.thumbnails.emplace_back(size_t(w) * size_t(h) * 4);
            layer->GetThumbBuffer(frame.thumbnails.back().data());
        }
        return frame;
    }

    // The document as it is now, opened afresh and refreshed in full; prepare gives its layers what the
    // painted canvas's layers were given outside the document (filters).
    Frame FreshOpen(CPaintCanvas& painted, const std::string& copy, const std::function<void(CPaintCanvas&)>& prepare)
    {
        MakeCurrent(painted);
        EXPECT_EQ(painted.SaveDocumentCopy(copy.c_str()), 0);
        Frame frame = Opened(copy, prepare);
        MakeCurrent(painted);
        return frame;
    }

    // A stored document opened and refreshed in full, as a frame; the canvas is closed again.
    Frame Opened(const std::string& path, const std::function<void(CPaintCanvas&)>& prepare)
    {
        auto fresh = Open(path);
        if (prepare)
            prepare(*fresh);
        fresh->StartRefreshing(false);
        fresh->WaitRefreshedOnly();
        return Show(*fresh);
    }

    static void ExpectSame(const Frame& painted, const Frame& fresh, const std::string& when)
    {
        EXPECT_TRUE(painted.shown == fresh.shown) << "shown picture differs " << when;
        EXPECT_TRUE(painted.active == fresh.active) << "active target differs " << when;
        ASSERT_EQ(painted.thumbnails.size(), fresh.thumbnails.size()) << when;
        for (size_t i = 0; i < painted.thumbnails.size(); ++i)
            EXPECT_TRUE(painted.thumbnails[i] == fresh.thumbnails[i]) << "thumbnail of layer " << i << " differs " << when;
    }

    tavrin::test::TempDir m_dir;
    std::unique_ptr<tavrin::test::OffscreenTarget> m_target;
};

struct ExactCase {
    const char* name;
    int radius;
    // Visibility and opacity of the painted (active, middle) layer.
    int visible;
    int alpha;
    // Gives the painted layer of either canvas its filters.
    std::function<void(CPaintCanvas&)> prepare;
    // A selection mask over part of the stroke's path: whole cells and a cell of stripes (alpha 255 and 96).
    bool mask = false;
};

TEST_F(CanvasFrameCells, EveryFrameShowsWhatAFreshOpenShows)
{
    auto haze = [](CPaintCanvas& canvas) {
        CVirtualLayer* layer = canvas.GetLayerFromLayerID(2);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->AddImageFilter("Haze"), 0);
        VARIABLE_VALUE slope;
        std::memset(&slope, 0, sizeof slope);
        slope.fValue = 0.6f;
        // A filter that reads the cell's texture coordinates: any other placement of the cell shows.
        ASSERT_EQ(layer->SetFilterParam(0, 2, slope, true), 0);
    };
    const ExactCase cases[] = {
        {"radius 2", 2, 1, 255, nullptr},       {"radius 10", 10, 1, 255, nullptr},
        {"radius 50", 50, 1, 255, nullptr},     {"radius 200", 200, 1, 255, nullptr},
        {"with a filter", 10, 1, 255, haze},    {"hidden", 10, 0, 255, nullptr},
        {"at opacity 128", 50, 1, 128, nullptr},
        {"with a mask", 10, 1, 255, nullptr, true},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(&c - cases);
        // Layers 1 and 3 hold pattern cells under and over the painted layer 2, which has a few of its own.
        std::string sql = Row(1, 1.0, 1, 255, 0) + Row(2, 2.0, c.visible, c.alpha, 1) + Row(3, 3.0, 1, 200, 0);
        int stroke = 1;
        for (int y = -4; y < 4; y += 3)
            for (int x = -4; x < 4; x += 2)
                sql += PatternCell(stroke++, x, y, 1, x * 7 + y);
        const int own[][4] = {{-1, -1, 2, 3}, {0, 0, 2, 11}, {2, -3, 3, 5}, {-3, 2, 3, 9}};
        for (const auto& cell : own)
            sql += PatternCell(stroke++, cell[0], cell[1], cell[2], cell[3]);
        if (c.mask) {
            sql += "INSERT INTO Layer VALUES(" + std::to_string(MASK_LAYER_ID) + ", " + std::to_string(SELECTION_LAYER) +
                   ", 99999.0, 1, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0);";
            for (int x : {-3, -2})
                sql += FilledCell(stroke++, x, -2, MASK_LAYER_ID, 0xFF);
            sql += FilledCell(stroke++, -1, -1, MASK_LAYER_ID, 0xFF);
            sql += PatternCell(stroke++, 0, 0, MASK_LAYER_ID, 3);
            sql += PatternCell(stroke++, 1, 0, MASK_LAYER_ID, 12);
        }
        const std::string path = tavrin::test::MakeDocument(m_dir, "doc" + tag + ".trdb", sql);

        auto canvas = Open(path);
        if (c.prepare)
            c.prepare(*canvas);
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        ASSERT_EQ(canvas->GetRealActiveLayer(), canvas->GetLayerFromLayerID(2));
        if (c.mask) {
            auto* mask = dynamic_cast<CSelectionLayer*>(canvas->GetSelectionLayer());
            ASSERT_NE(mask, nullptr);
            ASSERT_TRUE(mask->bEffect()) << "the mask limits nothing";
        }
        void* brush = canvas->CreateBrushFromPackage("brush_1.bru");
        ASSERT_NE(brush, nullptr);
        canvas->SetBrushParam(brush, 3, std::log(float(c.radius)));
        const std::string before = m_dir.file("before" + tag + ".trdb");
        ASSERT_EQ(canvas->SaveDocumentCopy(before.c_str()), 0);
        const Frame start = Show(*canvas);

        canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
        ASSERT_EQ(canvas->BeginOneStroke(), 0);
        int frames = 0;
        for (int i = 0; i < 12; ++i) {
            STROKE_POS_MAP touched;
            canvas->StrokeTo(brush, i % 2 ? kRed : kBlue, -150 + 27 * i, -120 + 19 * i, 0.9f, i == 0 ? 5.1f : 0.016f,
                             touched);
            if (i % 3 != 2)
                continue;
            const std::string when = "after frame " + std::to_string(++frames);
            ExpectSame(Show(*canvas), FreshOpen(*canvas, m_dir.file("f" + tag + "_" + std::to_string(i) + ".trdb"),
                                                c.prepare),
                       when);
        }
        canvas->EndOneStroke();
        const Frame painted = Show(*canvas);
        EXPECT_FALSE(painted.thumbnails[1] == start.thumbnails[1]) << "the stroke changed nothing";
        const std::string after = m_dir.file("after" + tag + ".trdb");
        ExpectSame(painted, FreshOpen(*canvas, after, c.prepare), "after the stroke");

        ASSERT_EQ(canvas->UndoStroke(), 0);
        {
            // The file keeps the undone snapshots until the next edit cuts them, so the undone picture is the
            // document's as it was before the stroke.
            const Frame old = Opened(before, c.prepare);
            ExpectSame(Show(*canvas), old, "after undo, against the document before the stroke");
        }
        ASSERT_EQ(canvas->RedoStroke(), 0);
        ExpectSame(Show(*canvas), FreshOpen(*canvas, m_dir.file("redo" + tag + ".trdb"), c.prepare), "after redo");
        ExpectSame(Show(*canvas), painted, "after redo, against the painted frame");
        // A moved layer places its cells anew, in its thumbnail too.
        MakeCurrent(*canvas);
        ASSERT_EQ(canvas->Layer_SetOffset(2, 70, -45), 0);
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        const Frame moved = Show(*canvas);
        EXPECT_FALSE(moved.thumbnails[1] == painted.thumbnails[1]) << "the move changed nothing";
        ExpectSame(moved, FreshOpen(*canvas, m_dir.file("moved" + tag + ".trdb"), c.prepare), "after a layer move");
        MakeCurrent(*canvas);
        canvas->DestroyBursh(brush);
    }
}

// The mask is shown at its fixed opacity, through its outline filter: the cells a selection stroke writes into
// the mask's display must show what the same cells show when a full refresh draws them, after undo and redo
// too. An opacity applied twice, or not at all, changes the outline's strength.
TEST_F(CanvasFrameCells, ASelectionStrokeShowsTheMaskAsAFullRefreshShowsIt)
{
    constexpr unsigned kWhite = 0xFFFFFFu;
    struct Case {
        const char* name;
        int radius;
        // Rows of the stroke (canvas y), each from x = -150 to 150.
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"thin", 4, {10}},
        // Wide and over three rows: cells selected through and through, next to partly selected ones.
        {"wide", 40, {-40, 0, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(&c - cases);
        // A painted layer under a mask that selects a few whole cells and a striped one already.
        std::string sql = Row(1, 1.0, 1, 255, 1);
        int stroke = 1;
        for (int y = -3; y < 3; y += 2)
            for (int x = -3; x < 3; x += 2)
                sql += PatternCell(stroke++, x, y, 1, x * 5 + y);
        sql += "INSERT INTO Layer VALUES(" + std::to_string(MASK_LAYER_ID) + ", " + std::to_string(SELECTION_LAYER) +
               ", 99999.0, 1, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0);";
        for (int x : {-4, -3})
            sql += FilledCell(stroke++, x, 2, MASK_LAYER_ID, 0xFF);
        sql += PatternCell(stroke++, 2, -3, MASK_LAYER_ID, 6);
        auto canvas = Open(tavrin::test::MakeDocument(m_dir, "sel" + tag + ".trdb", sql));
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        auto* mask = dynamic_cast<CSelectionLayer*>(canvas->GetSelectionLayer());
        ASSERT_NE(mask, nullptr);
        ASSERT_TRUE(mask->bEffect());
        const Frame start = Show(*canvas);
        const std::string before = m_dir.file("selbefore" + tag + ".trdb");
        ASSERT_EQ(canvas->SaveDocumentCopy(before.c_str()), 0);

        void* brush = canvas->CreateBrushFromPackage("brush_1.bru");
        ASSERT_NE(brush, nullptr);
        canvas->SetBrushParam(brush, 3, std::log(float(c.radius)));
        // As the brush-selection tool paints: the mask operation on for the stroke only.
        canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
        ASSERT_EQ(canvas->EnableSeletionLayerOperation(true), 0);
        ASSERT_EQ(canvas->GetRealActiveLayer(), mask);
        canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
        ASSERT_EQ(canvas->BeginOneStroke(), 0);
        bool first = true;
        for (int y : c.rows) {
            for (int x = -150; x <= 150; x += 10) {
                STROKE_POS_MAP touched;
                canvas->StrokeTo(brush, kWhite, x, y, 1.0f, first ? 5.1f : 0.016f, touched);
                first = false;
            }
        }
        STROKE_POS_MAP last;
        canvas->StrokeTo(brush, kWhite, 150, c.rows.back(), 1.0f, -1.0f, last);
        canvas->EndOneStroke();
        canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
        ASSERT_EQ(canvas->EnableSeletionLayerOperation(false), 0);
        const Frame painted = Show(*canvas);
        ASSERT_EQ(canvas->GetRefreshState(), REFRESH_COMPLETE);
        EXPECT_FALSE(painted.shown == start.shown) << "the stroke changed nothing shown";
        ExpectSame(painted, FreshOpen(*canvas, m_dir.file("selafter" + tag + ".trdb"), nullptr), "after the stroke");

        // The same canvas refreshed in full draws the mask's cells anew.
        MakeCurrent(*canvas);
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        ExpectSame(Show(*canvas), painted, "after a full refresh");

        ASSERT_EQ(canvas->UndoStroke(), 0);
        {
            const Frame old = Opened(before, nullptr);
            ExpectSame(Show(*canvas), old, "after undo, against the document before the stroke");
        }
        ASSERT_EQ(canvas->RedoStroke(), 0);
        const Frame redone = Show(*canvas);
        ExpectSame(redone, painted, "after redo, against the painted frame");
        MakeCurrent(*canvas);
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        ExpectSame(Show(*canvas), redone, "after redo and a full refresh");
        MakeCurrent(*canvas);
        canvas->DestroyBursh(brush);
    }
}

struct PartialCase {
    const char* name;
    // Canvas points (the view starts centred on 0, 0 at 1:1) of two dabs, each shown in a frame of its box only.
    int x0, y0, x1, y1;
    int radius;
    // The painted layer's offset, and whether the layer above it is hidden.
    int offsetX, offsetY;
    bool aboveHidden;
    // The view's side in canvas pixels (the textures keep kSide): above kSide zooms out, below zooms in.
    int viewSide;
};

// One frame of the window's box (x, y, w, h in target pixels, y down) drawn over what the target holds, as a
// partial frame of the director draws it.
void ShowBox(CPaintCanvas& canvas, tavrin::test::OffscreenTarget& target, int x, int y, int w, int h)
{
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(&canvas);
    canvas.ContinueRefresh();
    target.bind();
    glViewport(0, 0, kSide, kSide);
    const trpoint from{float(x), float(y)}, to{float(x + w), float(y + h)};
    canvas.Display2(from, to, from, to);
    glFinish();
}

TEST_F(CanvasFrameCells, AFrameOfADabsBoxShowsWhatAFullRefreshShows)
{
    const PartialCase cases[] = {
        {"inside one cell", 30, 30, 40, 34, 6, 0, 0, false, kSide},
        {"at a cell's edge", 64, 20, 0, 40, 8, 0, 0, false, kSide},
        {"at a cell's corner", 64, 64, -64, -64, 6, 0, 0, false, kSide},
        {"across four cells", 0, 0, 128, 64, 10, 0, 0, false, kSide},
        {"at the textures' edge", -kSide / 2 + 2, 0, kSide / 2 - 3, kSide / 2 - 2, 10, 0, 0, false, kSide},
        {"on a layer with an offset", 10, 10, 70, -20, 10, 37, -21, false, kSide},
        {"at the textures' edge on a layer with an offset", -kSide / 2 + 1, 5, kSide / 2 - 4, -kSide / 2 + 2, 10, 37,
         -21, false, kSide},
        {"under a hidden layer", -40, 20, -100, -90, 10, 0, 0, true, kSide},
        {"zoomed out", 30, 30, 100, -60, 10, 0, 0, false, kSide * 2},
        {"zoomed in", 20, 10, -30, -40, 10, 0, 0, false, kSide / 2},
        {"zoomed out on a layer with an offset", -70, 90, 50, 40, 10, 13, 29, false, kSide * 2},
    };
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(&c - cases);
        std::string sql = Row(1, 1.0, 1, 255, 0) + Row(2, 2.0, 1, 255, 1) + Row(3, 3.0, c.aboveHidden ? 0 : 1, 200, 0);
        int stroke = 1;
        for (int y = -4; y < 4; y += 2)
            for (int x = -4; x < 4; x += 3)
                sql += PatternCell(stroke++, x, y, 1, x * 5 + y);
        // The painted layer's own cells, and cells of the layer above over most of the dabs.
        for (const auto& cell : {std::array<int, 3>{0, 0, 2}, {-1, -1, 2}, {1, -1, 2}, {-1, 0, 3}, {0, -1, 3},
                                 {1, 0, 3}, {-2, -2, 3}, {1, 1, 3}, {-4, 0, 3}, {3, -4, 3}, {3, 3, 3}})
            sql += PatternCell(stroke++, cell[0], cell[1], cell[2], cell[0] * 3 + 7);
        auto canvas = Open(tavrin::test::MakeDocument(m_dir, "partial" + tag + ".trdb", sql));
        if (c.offsetX || c.offsetY) {
            ASSERT_EQ(canvas->Layer_SetOffset(2, c.offsetX, c.offsetY), 0);
        }
        if (c.viewSide != kSide) {
            ASSERT_EQ(canvas->MoivingToPos(XR_RECT{-c.viewSide / 2, -c.viewSide / 2, c.viewSide, c.viewSide}), 0);
        }
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        ASSERT_EQ(canvas->GetRealActiveLayer(), canvas->GetLayerFromLayerID(2));
        void* brush = canvas->CreateBrushFromPackage("brush_1.bru");
        ASSERT_NE(brush, nullptr);
        canvas->SetBrushParam(brush, 3, std::log(float(c.radius)));
        // The window as the frames before left it.
        Show(*canvas);

        canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
        std::vector<uint8_t> partial;
        const int points[2][2] = {{c.x0, c.y0}, {c.x1, c.y1}};
        for (int i = 0; i < 2; ++i) {
            MakeCurrent(*canvas);
            // A stroke of two points a radius apart: the dabs of a short move.
            ASSERT_EQ(canvas->BeginOneStroke(), 0);
            STROKE_POS_MAP touched;
            canvas->StrokeTo(brush, i ? kRed : kBlue, points[i][0], points[i][1], 0.9f, 5.1f, touched);
            canvas->StrokeTo(brush, i ? kRed : kBlue, points[i][0] + c.radius, points[i][1], 0.9f, 0.05f, touched);
            canvas->EndOneStroke();
            ASSERT_FALSE(touched.empty()) << "the dab painted nothing";
            ASSERT_EQ(canvas->GetRefreshState(), REFRESH_COMPLETE);
            // The dabs' box in target pixels, as wide as the largest dab the brush makes there, clipped to the
            // target.
            const float scale = float(kSide) / float(c.viewSide);
            const float reach = float(c.radius) * std::exp(1.5f) + 4.0f;
            const float cx = (float(points[i][0]) + float(c.viewSide) / 2.0f) * scale;
            const float cy = (float(points[i][1]) + float(c.viewSide) / 2.0f) * scale;
            const int x = std::max(0, int(std::floor(cx - reach * scale))), y = std::max(0, int(std::floor(cy - reach * scale)));
            const int right = std::min(kSide, int(std::ceil(cx + (reach + float(c.radius)) * scale)) + 1);
            const int bottom = std::min(kSide, int(std::ceil(cy + reach * scale)) + 1);
            ShowBox(*canvas, *m_target, x, y, right - x, bottom - y);
            partial = m_target->readPixels();
            // The same canvas drawn whole: the picture kept for whole frames catches up with the dabs' frames.
            const Frame whole = Show(*canvas);
            EXPECT_TRUE(partial == whole.shown) << "the box's frame differs from a whole frame after dab " << i;
        }
        std::vector<uint8_t> active(size_t(kSide) * kSide * 4);
        canvas->GetActiveTexture()->GetPixelData(active.data());
        MakeCurrent(*canvas);
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        const Frame refreshed = Show(*canvas);
        EXPECT_TRUE(partial == refreshed.shown) << "the box's frame differs from a full refresh";
        EXPECT_TRUE(active == refreshed.active) << "the active target differs from a full refresh";
        MakeCurrent(*canvas);
        canvas->DestroyBursh(brush);
    }
}

struct FrameWork {
    uint64_t uploads;
    uint64_t draws;
    size_t cells;
    size_t rowRuns;  // runs of cells side by side in a row: what written cells go up in
};

// The runs of cells side by side in a row among the cells (x, y).
size_t RowRuns(const std::set<std::pair<int, int>>& cells)
{
    size_t runs = 0;
    std::set<std::pair<int, int>> byRow;
    for (const auto& [x, y] : cells)
        byRow.emplace(y, x);
    std::pair<int, int> before{0, 0};
    bool any = false;
    for (const auto& cell : byRow) {
        if (!any || cell.first != before.first || cell.second != before.second + 1)
            ++runs;
        before = cell;
        any = true;
    }
    return runs;
}

class CanvasFrameWork : public CanvasFrameCells {
protected:
    // Strokes over an active layer of the given opacity, with or without a filter: the GL work of each frame
    // against the cells changed.
    void FrameWorkFollowsCells(int alpha, bool filtered);
};

void CanvasFrameWork::FrameWorkFollowsCells(int alpha, bool filtered)
{
    // Drawn through a quad, a cell costs a draw; written into the display, none.
    const bool written = !filtered;
    const std::string path = tavrin::test::MakeDocument(
        m_dir, "work" + std::to_string(alpha) + (filtered ? "f" : "") + ".trdb", Row(1, 1.0, 1, alpha, 1));
    auto canvas = Open(path, CountCompletions);
    if (filtered) {
        CVirtualLayer* painted = canvas->GetLayerFromLayerID(1);
        ASSERT_NE(painted, nullptr);
        ASSERT_EQ(painted->AddImageFilter("Haze"), 0);
    }
    void* brush = canvas->CreateBrushFromPackage("brush_1.bru");
    ASSERT_NE(brush, nullptr);
    canvas->SetBrushParam(brush, 3, std::log(3.0f));
    canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
    ASSERT_EQ(canvas->BeginOneStroke(), 0);
    // The stroke starts where the cases begin, and the first frame makes what every later one reuses.
    STROKE_POS_MAP first;
    canvas->StrokeTo(brush, kRed, 20, 30, 0.8f, 5.1f, first);
    Show(*canvas);

    // points stroke points from x0 to x1 at y, then one frame; the GL work of the points and of the frame.
    std::set<std::pair<int, int>> strokeCells;
    auto frame = [&](int points, int x0, int x1, int y, uint64_t& pointUploads, uint64_t& pointDraws) {
        const GLWorkCount start = GetGLWorkCount();
        std::set<std::pair<int, int>> cells;
        for (int i = 0; i < points; ++i) {
            STROKE_POS_MAP touched;
            const int x = points == 1 ? x0 : x0 + (x1 - x0) * i / (points - 1);
            canvas->StrokeTo(brush, kRed, x, y, 0.8f, 0.016f, touched);
            for (const auto& entry : touched) {
                cells.emplace(entry.first.posX, entry.first.posY);
                strokeCells.emplace(entry.first.posX, entry.first.posY);
            }
        }
        const GLWorkCount painted = GetGLWorkCount();
        pointUploads = painted.uploads - start.uploads;
        pointDraws = painted.draws - start.draws;
        MakeCurrent(*canvas);
        canvas->ContinueRefresh();
        const GLWorkCount shown = GetGLWorkCount();
        return FrameWork{shown.uploads - painted.uploads, shown.draws - painted.draws, cells.size(), RowRuns(cells)};
    };
    struct Case {
        const char* name;
        int points, x0, x1, y;
    };
    // Inside one cell (layer pixels 8..56 of cell 0, 0), then across four cells.
    const Case cases[] = {
        {"one point in one cell", 1, 30, 30, 32},
        {"forty points in the same cell", 40, 12, 52, 30},
        {"two hundred points in the same cell", 200, 12, 52, 34},
        {"forty points over four cells", 40, -100, 150, 30},
    };
    std::vector<FrameWork> work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t pointUploads = 0, pointDraws = 0;
        work.push_back(frame(c.points, c.x0, c.x1, c.y, pointUploads, pointDraws));
        EXPECT_EQ(pointUploads, 0u) << "a stroke point uploaded a texture";
        EXPECT_EQ(pointDraws, 0u) << "a stroke point drew";
        ASSERT_GT(work.back().cells, 0u) << "the points painted nothing";
        // Written cells go up a row's run at a time, drawn ones a cell at a time with a draw each; the thumbnail
        // waits until it is read.
        EXPECT_EQ(work.back().uploads, written ? work.back().rowRuns : work.back().cells);
        EXPECT_EQ(work.back().draws, written ? 0u : work.back().cells);
    }
    EXPECT_EQ(work[0].cells, 1u);
    EXPECT_EQ(work[1].uploads, work[0].uploads) << "forty points cost more uploads than one in the same cell";
    EXPECT_EQ(work[2].draws, work[0].draws) << "two hundred points cost more draws than one in the same cell";
    EXPECT_GE(work[3].cells, 4u);

    canvas->EndOneStroke();
    MakeCurrent(*canvas);
    canvas->ContinueRefresh();
    // Reading the thumbnail draws the layer's cells into it once; reading it again unchanged draws nothing.
    CVirtualLayer* layer = canvas->GetLayerFromLayerID(1);
    ASSERT_NE(layer, nullptr);
    std::vector<uint8_t> thumb(256 * 256 * 4), again(thumb.size());
    const GLWorkCount beforeThumb = GetGLWorkCount();
    ASSERT_EQ(layer->GetThumbBuffer(thumb.data()), 0);
    const GLWorkCount drawnThumb = GetGLWorkCount();
    EXPECT_EQ(drawnThumb.draws - beforeThumb.draws, strokeCells.size());
    ASSERT_EQ(layer->GetThumbBuffer(again.data()), 0);
    EXPECT_EQ(GetGLWorkCount().draws, drawnThumb.draws);
    EXPECT_TRUE(thumb == again);
    EXPECT_TRUE(std::any_of(thumb.begin(), thumb.end(), [](uint8_t b) { return b != 0; })) << "an empty thumbnail";
    Show(*canvas);
    // Undo and redo draw the cells the stroke changed, in the next frame, and nothing else.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        const GLWorkCount start = GetGLWorkCount();
        g_completions = 0;
        ASSERT_EQ(undo ? canvas->UndoStroke() : canvas->RedoStroke(), 0);
        EXPECT_EQ(g_completions, 1) << "the client did not hear that the picture is complete";
        const GLWorkCount walked = GetGLWorkCount();
        EXPECT_EQ(walked.uploads, start.uploads);
        EXPECT_EQ(walked.draws, start.draws);
        MakeCurrent(*canvas);
        canvas->ContinueRefresh();
        const GLWorkCount shown = GetGLWorkCount();
        if (written) {
            // Each cell is written, an undone one cleared in place, a row's run at a time.
            EXPECT_EQ(shown.draws - walked.draws, 0u);
            EXPECT_EQ(shown.uploads - walked.uploads, RowRuns(strokeCells));
        } else {
            EXPECT_EQ(shown.draws - walked.draws, strokeCells.size());
            // Undone, the cells hold nothing and are all drawn from one transparent texture, made once.
            if (undo) {
                EXPECT_LE(shown.uploads - walked.uploads, 1u);
            } else
                EXPECT_EQ(shown.uploads - walked.uploads, strokeCells.size());
        }
        EXPECT_EQ(canvas->GetRefreshState(), REFRESH_COMPLETE);
    }
    // Once drawn, the thumbnail takes a later stroke's cells alone, and shows what a full redraw shows.
    MakeCurrent(*canvas);
    ASSERT_EQ(layer->GetThumbBuffer(thumb.data()), 0);
    ASSERT_EQ(canvas->BeginOneStroke(), 0);
    std::set<std::pair<int, int>> secondCells;
    for (int i = 0; i < 10; ++i) {
        STROKE_POS_MAP touched;
        canvas->StrokeTo(brush, kBlue, 150, -200 + 9 * i, 0.8f, i == 0 ? 5.1f : 0.016f, touched);
        for (const auto& entry : touched)
            secondCells.emplace(entry.first.posX, entry.first.posY);
    }
    canvas->EndOneStroke();
    MakeCurrent(*canvas);
    canvas->ContinueRefresh();
    ASSERT_FALSE(secondCells.empty());
    const GLWorkCount beforeSecond = GetGLWorkCount();
    ASSERT_EQ(layer->GetThumbBuffer(thumb.data()), 0);
    EXPECT_EQ(GetGLWorkCount().draws - beforeSecond.draws, secondCells.size());
    auto prepare = [filtered](CPaintCanvas& fresh) {
        if (filtered) {
            ASSERT_EQ(fresh.GetLayerFromLayerID(1)->AddImageFilter("Haze"), 0);
        }
    };
    ExpectSame(Show(*canvas), FreshOpen(*canvas, m_dir.file("second" + std::to_string(alpha) + ".trdb"), prepare),
               "after a second stroke");
    // An opacity change redraws the whole thumbnail at the new opacity.
    MakeCurrent(*canvas);
    ASSERT_EQ(canvas->Layer_SetAlpha(1, alpha / 2, true), 0);
    ASSERT_EQ(layer->GetThumbBuffer(thumb.data()), 0);
    const Frame faded = FreshOpen(*canvas, m_dir.file("faded" + std::to_string(alpha) + ".trdb"), prepare);
    ASSERT_EQ(faded.thumbnails.size(), 1u);
    EXPECT_TRUE(thumb == faded.thumbnails[0]) << "the thumbnail kept the old opacity";
    MakeCurrent(*canvas);
    canvas->DestroyBursh(brush);
}

TEST_F(CanvasFrameWork, AFramesUploadsAndDrawsFollowItsCellsNotItsPoints)
{
    // A layer's replaced cells are written straight into the display at 1:1, scaled by its opacity; a filtered
    // layer's are drawn, one quad each.
    const struct {
        const char* name;
        int alpha;
        bool filtered;
    } layers[] = {{"opaque layer", 255, false}, {"translucent layer", 128, false}, {"filtered layer", 255, true}};
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.name);
        FrameWorkFollowsCells(layer.alpha, layer.filtered);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
