// The selection mask's cells in memory: a selection stroke switches the mask operation on and off again, and
// every stroke on another layer reads the mask while it limits painting, so the mask keeps its cached cells
// when it is switched off and after a refresh, where a user's layer drops them; what it keeps is what the
// document holds, through undo and redo. Its cells are classified as they are drawn.
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "CPaintLayer.h"
#include "CSelectionLayer.h"
#include "CVirtualLayer.h"
#include "PlatformHelpers.h"
#include "XRBrushLayer.h"

#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 512;
constexpr unsigned kWhite = 0xFFFFFFu;
// The brush's radius setting takes the logarithm of the radius in pixels.
constexpr int kRadiusSetting = 3;

int Ignore(int, int) { return 0; }

using Cells = std::map<STROKE_POSXY, std::vector<unsigned char>, stroke_posxy_cmp>;

class SelectionMaskCells : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_TRUE(std::filesystem::exists(package)) << package;
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        m_brush = XR_CreateBrushFromPackage(nullptr, "pen_1.bru");
        ASSERT_NE(m_brush, nullptr);
        XR_SetBrushParam(nullptr, m_brush, kRadiusSetting, std::log(12.0f));
    }

    void TearDown() override
    {
        if (m_brush)
            XR_DestroyBursh(nullptr, m_brush);
        m_brush = nullptr;
        XRD_Exit();
    }

    std::unique_ptr<CPaintCanvas> Open(const std::string& path)
    {
        XR_RECT view{-kSide / 2, -kSide / 2, kSide, kSide};
        auto canvas = std::make_unique<CPaintCanvas>(path.c_str(), view, Ignore, kSide, kSide);
        canvas->StartRefreshing(false);
        canvas->WaitRefreshedOnly();
        return canvas;
    }

    // A stroke along y from x0 to x1, as the export sends it (commit first).
    void Stroke(CPaintCanvas& canvas, int x0, int x1, int y)
    {
        canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
        ASSERT_EQ(canvas.BeginOneStroke(), 0);
        STROKE_POS_MAP touched;
        for (int x = x0; x <= x1; x += 8)
            canvas.StrokeTo(m_brush, kWhite, x, y, 1.0f, x == x0 ? 5.1f : 0.01f, touched);
        canvas.StrokeTo(m_brush, kWhite, x1, y, 1.0f, -1.0f, touched);
        canvas.EndOneStroke();
    }

    // A stroke into the mask as the brush-selection tool paints it: the mask operation on for the stroke only.
    void SelectionStroke(CPaintCanvas& canvas, int x0, int x1, int y)
    {
        canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
        ASSERT_EQ(canvas.EnableSeletionLayerOperation(true), 0);
        Stroke(canvas, x0, x1, y);
        canvas.setPaintingStatus(PAINTING_STATUS_PAINTING);
        ASSERT_EQ(canvas.EnableSeletionLayerOperation(false), 0);
        canvas.WaitRefreshedOnly();
    }

    static CPaintLayer* Paint(CPaintCanvas& canvas, int layerID)
    {
        return dynamic_cast<CPaintLayer*>(canvas.GetLayerFromLayerID(layerID));
    }

    static CPaintLayer* Mask(CPaintCanvas& canvas) { return dynamic_cast<CPaintLayer*>(canvas.GetSelectionLayer()); }

    // The cells of the layer's max-stroke map, and how many of them its cache holds in memory now.
    static MAX_STROKE_MAP CellMap(CPaintLayer& layer)
    {
        MAX_STROKE_MAP map;
        layer.GetCellBufferCache()->GetMaxStrokesInfo(map);
        return map;
    }

    static size_t CachedCount(CPaintLayer& layer)
    {
        size_t cached = 0;
        for (const auto& [pos, stroke] : CellMap(layer))
            if (layer.GetCellBufferCache()->ShareCell(pos.posX, pos.posY))
                ++cached;
        return cached;
    }

    // What the layer shows now, cell by cell, as its cache answers.
    static Cells Shown(CPaintLayer& layer)
    {
        Cells cells;
        for (const auto& [pos, stroke] : CellMap(layer)) {
            std::vector<unsigned char> bytes(CELL_BYTES);
            if (layer.GetCellBufferCache()->GetCellBuffer(pos.posX, pos.posY, -1, bytes.data()) == 0)
                cells[pos] = std::move(bytes);
        }
        return cells;
    }

    // The same cells as the document holds them, read from the file by their snapshot keys once everything
    // queued is written.
    static Cells InTheFile(CPaintCanvas& canvas, CPaintLayer& layer)
    {
        CDatabase* store = canvas.GetDatabase();
        store->WaitFinfishSaving();
        Cells cells;
        for (const auto& [pos, stroke] : CellMap(layer)) {
            std::vector<unsigned char> bytes(CELL_BYTES);
            if (store->GetCellInfoDirect(bytes.data(), pos.posX, pos.posY, stroke) == 0)
                cells[pos] = std::move(bytes);
        }
        return cells;
    }

    tavrin::test::TempDir m_dir;
    void* m_brush = nullptr;
};

TEST_F(SelectionMaskCells, TheMaskKeepsItsCellsInMemoryWhereAUserLayerDropsThem)
{
    struct Case {
        const char* name;
        // After a selection stroke (mask operation off again) and a stroke on layer 1.
        std::function<void(CPaintCanvas&)> then;
        // Whether the mask, and layer 1, still hold every cell in memory afterwards.
        bool maskKeeps;
        bool layerKeeps;
    };
    const Case cases[] = {
        {"the mask operation switched off", [](CPaintCanvas&) {}, true, true},
        {"switched on and off again",
         [](CPaintCanvas& c) {
             c.setPaintingStatus(PAINTING_STATUS_PAINTING);
             c.EnableSeletionLayerOperation(true);
             c.setPaintingStatus(PAINTING_STATUS_PAINTING);
             c.EnableSeletionLayerOperation(false);
         },
         true, true},
        {"a full refresh",
         [](CPaintCanvas& c) {
             c.StartRefreshing(false);
             c.WaitRefreshedOnly();
         },
         true, true},
        {"another layer made active", [](CPaintCanvas& c) { c.Layer_SetActive(2); }, true, false},
        {"another layer made active, then a full refresh",
         [](CPaintCanvas& c) {
             c.Layer_SetActive(2);
             c.StartRefreshing(false);
             c.WaitRefreshedOnly();
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = Open(m_dir.file(std::to_string(&c - cases) + ".trdb"));
        ASSERT_EQ(canvas->Layer_Add(1, PAINT_LAYER, -1, -1, -1), 2);
        ASSERT_EQ(canvas->Layer_SetActive(1), 0);
        SelectionStroke(*canvas, -200, 200, 10);
        CPaintLayer* mask = Mask(*canvas);
        ASSERT_NE(mask, nullptr);
        EXPECT_FALSE(mask->bActived());
        // Inside the selection, which limits it.
        Stroke(*canvas, -150, 150, 10);
        canvas->WaitRefreshedOnly();
        c.then(*canvas);
        CPaintLayer* layer = Paint(*canvas, 1);
        ASSERT_NE(layer, nullptr);
        const size_t maskCells = CellMap(*mask).size(), layerCells = CellMap(*layer).size();
        ASSERT_GT(maskCells, 4u) << "the stroke reached the mask";
        ASSERT_GT(layerCells, 4u) << "the stroke reached layer 1";
        EXPECT_EQ(CachedCount(*mask), c.maskKeeps ? maskCells : 0u);
        EXPECT_EQ(CachedCount(*layer), c.layerKeeps ? layerCells : 0u);
        // What it keeps is what the document holds.
        EXPECT_TRUE(Shown(*mask) == InTheFile(*canvas, *mask));
    }
}

TEST_F(SelectionMaskCells, AnOpenedDocumentsMaskKeepsTheCellsItsRefreshRead)
{
    std::string sql = "INSERT INTO Layer VALUES(1, 0, 1.0, 1, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0);"
                      "INSERT INTO Layer VALUES(" + std::to_string(MASK_LAYER_ID) + ", " +
                      std::to_string(SELECTION_LAYER) + ", 99999.0, 1, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0);";
    int stroke = 1;
    for (int x = -2; x < 2; ++x)
        sql += "INSERT INTO StrokesDataInfo VALUES(" + std::to_string(stroke++) + ", " + std::to_string(x) + ", 0, " +
               std::to_string(MASK_LAYER_ID) + ", randomblob(16384));";
    auto canvas = Open(tavrin::test::MakeDocument(m_dir, "opened.trdb", sql));
    CPaintLayer* mask = Mask(*canvas);
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(CellMap(*mask).size(), 4u);
    EXPECT_EQ(CachedCount(*mask), 4u) << "the refresh's cells stay for the next stroke";
    EXPECT_TRUE(Shown(*mask) == InTheFile(*canvas, *mask));
}

TEST_F(SelectionMaskCells, UndoAndRedoOfSelectionStrokesShowWhatTheDocumentHolds)
{
    auto canvas = Open(m_dir.file("history.trdb"));
    // The mask and a selection that the undos below do not reach.
    SelectionStroke(*canvas, -220, -120, -60);
    CPaintLayer* mask = Mask(*canvas);
    ASSERT_NE(mask, nullptr);
    const Cells start = Shown(*mask);
    ASSERT_FALSE(start.empty());
    SelectionStroke(*canvas, -200, 100, 0);
    const Cells first = Shown(*mask);
    ASSERT_FALSE(first == start);
    SelectionStroke(*canvas, -100, 200, 30);
    const Cells second = Shown(*mask);
    ASSERT_FALSE(second == first);
    // Each press one selection stroke.
    struct Step {
        const char* what;
        bool undo;
        const Cells* expected;
    };
    const Step steps[] = {{"first undo", true, &first},  {"second undo", true, &start},
                          {"first redo", false, &first}, {"second redo", false, &second}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.undo)
            canvas->UndoStroke();
        else
            canvas->RedoStroke();
        canvas->WaitRefreshedOnly();
        ASSERT_EQ(Mask(*canvas), mask);
        EXPECT_TRUE(Shown(*mask) == *s.expected);
        EXPECT_TRUE(Shown(*mask) == InTheFile(*canvas, *mask));
    }
    // A stroke after the redos starts from the redone mask, read from memory.
    EXPECT_EQ(CachedCount(*mask), CellMap(*mask).size());
    canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
    ASSERT_EQ(canvas->EnableSeletionLayerOperation(false), 0);
    EXPECT_EQ(CachedCount(*mask), CellMap(*mask).size());
    SelectionStroke(*canvas, -50, 50, 60);
    EXPECT_TRUE(Shown(*mask) == InTheFile(*canvas, *mask));
    for (const auto& [pos, bytes] : second) {
        const auto now = Shown(*mask);
        ASSERT_TRUE(now.count(pos)) << pos.posX << "," << pos.posY;
        // A white stroke only adds to a selection.
        const std::vector<unsigned char>& after = now.at(pos);
        for (size_t i = 3; i < CELL_BYTES; i += 4)
            ASSERT_GE(after[i], bytes[i]) << pos.posX << "," << pos.posY;
    }
}

TEST_F(SelectionMaskCells, DrawnCellsAreClassifiedByWhatTheyHoldAnywhereInTheCell)
{
    // Each cell's bytes: zero or 0xFF throughout, or so but for one byte at the given place.
    struct Case {
        const char* name;
        unsigned char fill;
        long odd;  // index of the one other byte, -1 for none
        unsigned char oddValue;
        int expected;  // 0 none selected, 1 partly, 2 all
    };
    const Case cases[] = {
        {"nothing", 0x00, -1, 0, 0},
        {"everything", 0xFF, -1, 0, 2},
        {"nothing but the first byte", 0x00, 0, 0x01, 1},
        {"nothing but the last byte", 0x00, long(CELL_BYTES) - 1, 0x80, 1},
        {"everything but the last byte", 0xFF, long(CELL_BYTES) - 1, 0xFE, 1},
        {"everything but a byte in the middle", 0xFF, long(CELL_BYTES) / 2 + 3, 0x00, 1},
        {"half", 0x00, -2, 0, 1},
    };
    auto canvas = Open(m_dir.file("classes.trdb"));
    canvas->setPaintingStatus(PAINTING_STATUS_PAINTING);
    ASSERT_EQ(canvas->EnableSeletionLayerOperation(true), 0);
    auto* mask = dynamic_cast<CSelectionLayer*>(canvas->GetSelectionLayer());
    ASSERT_NE(mask, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> cell(CELL_BYTES, c.fill);
        if (c.odd >= 0)
            cell[size_t(c.odd)] = c.oddValue;
        if (c.odd == -2)
            std::memset(cell.data() + CELL_BYTES / 2, 0xFF, CELL_BYTES / 2);
        const int x = int(&c - cases);
        const size_t black = mask->BlackCellCount(), partial = mask->PartialCellCount(), white = mask->WhiteCellCount();
        unsigned char* buffer = canvas->Layer_GetCellBuffer(mask->GetLayerID(), x, 0, 0);
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer, cell.data(), CELL_BYTES);
        ASSERT_EQ(canvas->Layer_UpdateCell(mask->GetLayerID(), x, 0, 0), 0);
        EXPECT_EQ(mask->BlackCellCount(), black + (c.expected == 0 ? 1 : 0));
        EXPECT_EQ(mask->PartialCellCount(), partial + (c.expected == 1 ? 1 : 0));
        EXPECT_EQ(mask->WhiteCellCount(), white + (c.expected == 2 ? 1 : 0));
    }
    EXPECT_TRUE(mask->bEffect());
}

}  // namespace
