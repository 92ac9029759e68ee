// Cells and strokes: single-cell look-ups, max-stroke maps and their incremental update, bounds, cutting
// history, and the two bulk writers.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

namespace {

// Checks CDatabase's cell and stroke calls against small histories written to a scratch file.
// Saves are queued, so some tests put the same questions before and after WaitFinfishSaving and
// expect the same answers, while a look through RawDb needs the wait first. Expected values come
// from tables worked out by hand, from a model that replays the history without the store, or from
// pixel arithmetic. Layer rows and cells are separate: cells can be saved for a layer that has no
// row, and CopyLayer is where the difference shows.
class StoreCells : public ::testing::Test {
protected:
    void SetUp() override { m_store = std::make_unique<CDatabase>(m_dir.file("cells.trdb").c_str(), 8000); }
    void Put(int stroke, int x, int y, int layer, uint32_t seed) {
        ASSERT_EQ(0, m_store->SaveCellInfo(PatternCell(seed).data(), x, y, stroke, layer));
    }
    // The braces zero the fields not set here. Saving a cell needs no such row, so just the tests
    // that copy a layer add one.
    void AddLayerRow(int id) {
        tr_layer_info l{};
        l.layerID = id;
        l.dOrder = id;
        l.bVisible = 1;
        l.nAlpha = 255;
        ASSERT_EQ(0, m_store->UpdateOrCreateLayer(l));
    }
    // The result is checked with EXPECT, as ASSERT cannot be used in a function that returns a
    // value. After a failure the caller still gets a buffer of full size and a stroke of -1.
    std::vector<unsigned char> Cell(int x, int y, int stroke, int layer, int* outStroke = nullptr) {
        std::vector<unsigned char> out(16384);
        int s = -1;
        EXPECT_EQ(0, m_store->GetCellInfo(out.data(), x, y, stroke, layer, &s)) << x << "," << y << "@" << stroke;
        if (outStroke)
            *outStroke = s;
        return out;
    }
    TempDir m_dir;
    std::unique_ptr<CDatabase> m_store;
};

TEST_F(StoreCells, GetCellInfoGivesTheLayersNewestSnapshotAtOrBelowTheStroke) {
    Put(3, -2, 5, 1, 3);
    Put(9, -2, 5, 1, 9);
    Put(6, -2, 5, 2, 6);
    Put(4, 0, 0, 1, 4);
    struct Q {
        int layer, stroke, result, outStroke;
    };
    // For layer 1 at stroke 8 the answer is 3: stroke 9 is too new and stroke 6 belongs to layer
    // 2. The last number is not looked at where the result is -1.
    const Q table[] = {{1, 2, -1, 0}, {1, 3, 0, 3},  {1, 5, 0, 3},   {1, 8, 0, 3},  {1, 9, 0, 9},
                       {1, 100, 0, 9}, {2, 5, -1, 0}, {2, 6, 0, 6},   {2, 50, 0, 6}, {3, 50, -1, 0}};
    // Right after queuing (some still queued) and once everything is in the file: the same answers.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "queued" : "written");
        for (const Q& q : table) {
            SCOPED_TRACE(q.layer * 1000 + q.stroke);
            std::vector<unsigned char> out(16384);
            int s = -1;
            ASSERT_EQ(q.result, m_store->GetCellInfo(out.data(), -2, 5, q.stroke, q.layer, &s));
            int s2 = -1;
            // A null buffer asks only whether there is a snapshot and which stroke it has; the
            // answer must be the same as with pixels.
            ASSERT_EQ(q.result, m_store->GetCellInfo(nullptr, -2, 5, q.stroke, q.layer, &s2));
            if (q.result == 0) {
                EXPECT_EQ(q.outStroke, s);
                EXPECT_EQ(q.outStroke, s2);
                EXPECT_EQ(PatternCell(static_cast<uint32_t>(q.outStroke)), out);
            }
        }
        // After the first pass this moves the answers from the queue to the file. A look-up that
        // saw only one of the two would fail in one of the passes.
        m_store->WaitFinfishSaving();
    }
}

TEST_F(StoreCells, GetCellInfoDirectWantsExactlyThatStroke) {
    Put(3, -2, 5, 1, 3);
    Put(6, -2, 5, 2, 6);
    std::vector<unsigned char> out(16384);
    struct Q {
        int x, stroke, result;
        uint32_t seed;
    };
    for (int pass = 0; pass < 2; ++pass) {
        // No layer is passed, so stroke 6 is found although layer 2 wrote it. Stroke 4 fails
        // instead of falling back to 3, unlike GetCellInfo.
        for (Q q : {Q{-2, 3, 0, 3}, Q{-2, 4, -1, 0}, Q{-2, 6, 0, 6}, Q{-2, 7, -1, 0}, Q{0, 3, -1, 0}}) {
            SCOPED_TRACE(q.x * 100 + q.stroke);
            ASSERT_EQ(q.result, m_store->GetCellInfoDirect(out.data(), q.x, 5, q.stroke));
            if (q.result == 0) {
                EXPECT_EQ(PatternCell(q.seed), out);
            }
        }
        m_store->WaitFinfishSaving();
    }
}

TEST_F(StoreCells, MaxStrokeIsZeroForAnEmptyDocumentAndMinusOneForAnEmptyLayer) {
    // Layer -1 stands for the whole document. An empty one gives 0, while a layer without cells
    // gives -1, also when other layers have some.
    EXPECT_EQ(0, m_store->GetMaxStroke(-1));
    EXPECT_EQ(-1, m_store->GetMaxStroke(1));
    Put(4, 0, 0, 1, 1);
    Put(9, 1, 0, 1, 1);
    Put(6, 0, 0, 2, 1);
    EXPECT_EQ(9, m_store->GetMaxStroke(-1));
    EXPECT_EQ(9, m_store->GetMaxStroke(1));
    EXPECT_EQ(6, m_store->GetMaxStroke(2));
    EXPECT_EQ(-1, m_store->GetMaxStroke(7));
}

TEST_F(StoreCells, BoundsCoverTheMatchingCellsAndAreZeroWhenNothingMatches) {
    // Starting from 1 shows that the call writes the zeros itself when nothing matches.
    int a = 1, b = 1, c = 1, d = 1;
    EXPECT_EQ(0, m_store->GetBoundRect(a, b, c, d, -1, -1));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), (std::vector<int>{a, b, c, d}));
    Put(1, -3, -2, 1, 1);
    Put(2, 4, 1, 1, 1);
    Put(3, 0, 7, 2, 1);
    Put(4, -5, 0, 2, 1);
    struct Q {
        int layer, stroke;
        std::vector<int> rect;
    };
    // The stroke is an upper limit and -1 means none; the rect holds the smallest x and y, then
    // the largest, both included. Layer 2 up to stroke 3 has just cell (0, 7), so the rect is 0,
    // 7, 0, 7. A single cell at (0, 0) would also give four zeros, so the rect alone cannot tell
    // that nothing matched.
    for (const Q& q : {Q{-1, -1, {-5, -2, 4, 7}}, Q{1, -1, {-3, -2, 4, 1}}, Q{2, -1, {-5, 0, 0, 7}},
                       Q{-1, 2, {-3, -2, 4, 1}}, Q{2, 3, {0, 7, 0, 7}}, Q{1, 0, {0, 0, 0, 0}}, Q{5, -1, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(q.layer * 100 + q.stroke);
        a = b = c = d = 99;
        EXPECT_EQ(0, m_store->GetBoundRect(a, b, c, d, q.layer, q.stroke));
        EXPECT_EQ(q.rect, (std::vector<int>{a, b, c, d}));
    }
    // Here the number names one stroke and is not a limit: stroke 4 wrote only cell (-5, 0).
    EXPECT_EQ(0, m_store->GetStrokeBoundRect(4, a, b, c, d));
    EXPECT_EQ((std::vector<int>{-5, 0, -5, 0}), (std::vector<int>{a, b, c, d}));
    EXPECT_EQ(0, m_store->GetStrokeBoundRect(8, a, b, c, d));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), (std::vector<int>{a, b, c, d}));
}

TEST_F(StoreCells, GetStrokesInfoFromFollowsUndoAndRedo) {
    // Cell A is first painted in stroke 9; cell B in strokes 3 and 9.
    Put(9, 0, 0, 1, 1);
    Put(3, 1, 0, 1, 2);
    Put(9, 1, 0, 1, 3);
    MAX_STROKE_MAP at10, at7, back, forward;
    ASSERT_EQ(0, m_store->GetMaxStrokesInfo(10, at10, 1));
    ASSERT_EQ(0, m_store->GetMaxStrokesInfo(7, at7, 1));
    // Going back from 10 to 7 undoes stroke 9. Cell A has no older snapshot and must leave the
    // map; cell B falls back to 3.
    ASSERT_EQ(0, m_store->GetStrokesInfoFrom(10, at10, 7, back, 1));
    EXPECT_EQ((MAX_STROKE_MAP{{{1, 0}, 3}}), back);
    ASSERT_EQ(0, m_store->GetStrokesInfoFrom(7, at7, 10, forward, 1));
    EXPECT_EQ((MAX_STROKE_MAP{{{0, 0}, 9}, {{1, 0}, 9}}), forward);
    // In place, as the cache calls it.
    ASSERT_EQ(0, m_store->GetStrokesInfoFrom(10, at10, 7, at10, 1));
    EXPECT_EQ(back, at10);
    // GetMaxStrokesInfo leaves entries the query does not return.
    MAX_STROKE_MAP kept{{{5, 5}, 2}};
    ASSERT_EQ(0, m_store->GetMaxStrokesInfo(7, kept, 1));
    EXPECT_EQ((MAX_STROKE_MAP{{{1, 0}, 3}, {{5, 5}, 2}}), kept);
    MAX_STROKE_MAP all;
    Put(5, 0, 0, 2, 4);
    // Across all layers the newest stroke up to 7 counts: cell A gets 5 from layer 2, while its
    // stroke 9 on layer 1 is too new.
    ASSERT_EQ(0, m_store->GetMaxStrokesInfo(7, all, -1));
    EXPECT_EQ((MAX_STROKE_MAP{{{0, 0}, 5}, {{1, 0}, 3}}), all);
}

// The state a history gives, computed without the store.
MAX_STROKE_MAP ModelMap(const std::map<STROKE_POS, int, stroke_cmp>& history, int stroke, int layer) {
    MAX_STROKE_MAP m;
    for (const auto& [key, l] : history) {
        if (l != layer || key.StrokeID > stroke)
            continue;
        // A new entry starts at 0 and is raised to the highest stroke seen, so the order of the
        // history does not matter. Strokes begin at 1, so no 0 is left in the result.
        auto& v = m[STROKE_POSXY{key.posX, key.posY}];
        v = std::max(v, key.StrokeID);
    }
    return m;
}

TEST(StoreCellsProperty, FollowingAMapBetweenAnyTwoStrokesEqualsLoadingItAfresh) {
    const int kStrokes = 20;
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        TempDir dir;
        CDatabase store(dir.file("random.trdb").c_str(), 8000);
        std::mt19937 rng(seed);
        // The layer is the value and not part of the key: writing the same stroke and position for
        // another layer replaces the entry, as it does in the store.
        std::map<STROKE_POS, int, stroke_cmp> history; // key -> layer
        auto write = [&](int s, int x, int y, int layer) {
            store.SaveCellInfo(PatternCell(rng()).data(), x, y, s, layer);
            history[STROKE_POS{s, x, y}] = layer;
        };
        for (int s = 1; s <= kStrokes; ++s) {
            const int layer = 1 + static_cast<int>(rng() % 2);
            const int cells = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < cells; ++i)
                write(s, static_cast<int>(rng() % 6) - 3, static_cast<int>(rng() % 6) - 3, layer);
            // Now and then one stroke id writes both layers, or moves a cell of it to the other layer.
            if (rng() % 4 == 0)
                write(s, static_cast<int>(rng() % 6) - 3, static_cast<int>(rng() % 6) - 3, 3 - layer);
            if (rng() % 8 == 0) {
                // Finds the first cell of stroke s. The loop above wrote at least one and no later
                // stroke exists yet, so the iterator is valid.
                auto it = history.lower_bound(STROKE_POS{s, INT_MIN, INT_MIN});
                // 3 - layer swaps 1 and 2. The cell leaves its first layer, whose map must fall
                // back to an older stroke or lose the position.
                write(s, it->first.posX, it->first.posY, 3 - it->second);
            }
        }
        store.WaitFinfishSaving();
        // Indexed by layer and stroke: layer 0 stays unused, and strokes run from 0, before the
        // first, to 21, after the last.
        std::vector<std::vector<MAX_STROKE_MAP>> fresh(3, std::vector<MAX_STROKE_MAP>(kStrokes + 2));
        for (int layer = 1; layer <= 2; ++layer) {
            for (int s = 0; s <= kStrokes + 1; ++s) {
                ASSERT_EQ(0, store.GetMaxStrokesInfo(s, fresh[layer][s], layer));
                // The fresh maps are checked against the model first, since the loops below use
                // them both as starting point and as expected result.
                ASSERT_EQ(ModelMap(history, s, layer), fresh[layer][s]) << "layer " << layer << " at " << s;
            }
        }
        for (int layer = 1; layer <= 2; ++layer) {
            for (int from = 0; from <= kStrokes + 1; ++from) {
                // Takes 22 * 22 pairs per layer, going back, going forward and staying at the same
                // stroke.
                for (int to = 0; to <= kStrokes + 1; ++to) {
                    MAX_STROKE_MAP out{{{99, 99}, 1}}; // replaced, not merged
                    ASSERT_EQ(0, store.GetStrokesInfoFrom(from, fresh[layer][from], to, out, layer));
                    ASSERT_EQ(fresh[layer][to], out) << "layer " << layer << " from " << from << " to " << to;
                }
            }
        }
    }
}

TEST_F(StoreCells, DeleteAboveStrokesCutsTheRedoPartOfEveryLayer) {
    // Even strokes go to layer 1 and odd ones to layer 2. After the cut at 5, layer 2 ends at 5
    // and layer 1 at 4.
    for (int s = 1; s <= 8; ++s)
        Put(s, s % 3, 0, 1 + s % 2, s);
    ASSERT_EQ(0, m_store->DeleteAboveStrokes(5));
    EXPECT_EQ(5, m_store->GetMaxStroke(-1));
    EXPECT_EQ(5, m_store->GetMaxStroke(2));
    EXPECT_EQ(4, m_store->GetMaxStroke(1));
}

TEST_F(StoreCells, DeleteBelowStrokesKeepsOnlyTheNewestSnapshotOfEachPosition) {
    Put(1, 0, 0, 1, 1);
    Put(2, 0, 0, 1, 2);
    Put(3, 1, -1, 2, 3);
    Put(4, 1, -1, 2, 4);
    Put(5, 2, 2, 1, 5);
    // Only the whole document can be compacted: the deletes know no layer.
    EXPECT_EQ(-1, m_store->DeleteBelowStrokes(5, 1));
    STROKE_CELL_MAP cells;
    EXPECT_EQ(0, m_store->GetStrokeInfo(1, false, cells));
    // Stroke 1 is still there, so the refused call deleted nothing.
    EXPECT_EQ(1u, cells.size());
    ASSERT_EQ(0, m_store->DeleteBelowStrokes(5, -1));
    m_store->WaitFinfishSaving(); // queued behind the cells, like every write
    RawDb raw(m_dir.file("cells.trdb"));
    // Stroke 1 gives way to 2 at (0, 0) and stroke 3 to 4 at (1, -1). Stroke 5 stays as the only
    // snapshot at (2, 2).
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"2", "0", "0"}, {"4", "1", "-1"}, {"5", "2", "2"}}),
              raw.Rows("SELECT StrokeID, posX, posY FROM StrokesDataInfo ORDER BY StrokeID"));
}

TEST_F(StoreCells, CopyLayerWritesOneSnapshotPerSourceCellUnderANewStroke) {
    AddLayerRow(1);
    Put(1, 0, 0, 1, 10);
    Put(4, 0, 0, 1, 11);
    Put(2, -1, 3, 1, 12);
    Put(5, 7, 7, 2, 13); // another layer: not copied, but counts for the new stroke id
    // Copying a layer onto itself succeeds without writing: the highest stroke is still 5.
    EXPECT_EQ(0, m_store->CopyLayer(1, 1));
    EXPECT_EQ(5, m_store->GetMaxStroke(-1));
    ASSERT_EQ(0, m_store->CopyLayer(1, 3));
    MAX_STROKE_MAP copied;
    ASSERT_EQ(0, m_store->GetMaxStrokesInfo(INT_MAX, copied, 3));
    // Both copies get stroke 6, one above the document's highest, whatever stroke their source
    // had. Cell (0, 0) is copied from stroke 4, not from 1.
    EXPECT_EQ((MAX_STROKE_MAP{{{0, 0}, 6}, {{-1, 3}, 6}}), copied);
    EXPECT_EQ(PatternCell(11), Cell(0, 0, 6, 3));
    EXPECT_EQ(PatternCell(12), Cell(-1, 3, 6, 3));
    // No layer row, or no snapshot: nothing to copy.
    EXPECT_EQ(-1, m_store->CopyLayer(2, 4));
    AddLayerRow(8);
    EXPECT_EQ(-1, m_store->CopyLayer(8, 4));
    EXPECT_EQ(6, m_store->GetMaxStroke(-1));
}

std::vector<unsigned char> Image(int w, int h, uint32_t seed) {
    std::vector<unsigned char> img(static_cast<std::size_t>(w) * h * 4);
    std::mt19937 rng(seed);
    // Setting the lowest bit makes every byte odd and so never 0. A copied pixel can therefore not
    // be mistaken for a transparent one.
    for (auto& b : img)
        b = static_cast<unsigned char>(rng() | 1); // no zero alpha
    return img;
}

// Cells are stored row by row, 64 pixels to a row and four bytes to a pixel; the column comes
// before the row in the arguments.
const unsigned char* Px(const std::vector<unsigned char>& cell, int c, int r) { return &cell[(r * 64 + c) * 4]; }
const unsigned char* ImgPx(const std::vector<unsigned char>& img, int w, int x, int y) {
    return &img[(static_cast<std::size_t>(y) * w + x) * 4];
}
bool SamePx(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, 4) == 0; }
const unsigned char kClear[4] = {0, 0, 0, 0};

TEST_F(StoreCells, PastingIntoEmptyCellsCopiesTheImageAndLeavesTheRestTransparent) {
    std::vector<unsigned char> img = Image(100, 100, 1);
    // The image covers pixels 10 to 109 both ways. Pixel 109 is 64 + 45, so it reaches into cell 1
    // up to column and row 45, and 46 must stay clear.
    ASSERT_EQ(0, m_store->PasteImageDataToLayer(10, 10, 1, img.data(), 100, 100, 2));
    MAX_STROKE_MAP map;
    ASSERT_EQ(0, m_store->GetMaxStrokesInfo(2, map, 1));
    EXPECT_EQ((MAX_STROKE_MAP{{{0, 0}, 2}, {{1, 0}, 2}, {{0, 1}, 2}, {{1, 1}, 2}}), map);
    std::vector<unsigned char> c00 = Cell(0, 0, 2, 1), c11 = Cell(1, 1, 2, 1);
    EXPECT_TRUE(SamePx(kClear, Px(c00, 9, 9)));
    EXPECT_TRUE(SamePx(kClear, Px(c00, 30, 9)));
    EXPECT_TRUE(SamePx(ImgPx(img, 100, 0, 0), Px(c00, 10, 10)));
    EXPECT_TRUE(SamePx(ImgPx(img, 100, 53, 20), Px(c00, 63, 30)));
    EXPECT_TRUE(SamePx(ImgPx(img, 100, 99, 99), Px(c11, 45, 45)));
    EXPECT_TRUE(SamePx(kClear, Px(c11, 46, 45)));
    EXPECT_TRUE(SamePx(kClear, Px(c11, 45, 46)));

    // Negative positions: image pixel (0, 0) lands at index 54 * 64 + 54 of cell (-1, -1).
    std::vector<unsigned char> small = Image(20, 20, 2);
    ASSERT_EQ(0, m_store->PasteImageDataToLayer(-10, -10, 2, small.data(), 20, 20, 3));
    std::vector<unsigned char> cm = Cell(-1, -1, 3, 2);
    EXPECT_TRUE(SamePx(ImgPx(small, 20, 0, 0), &cm[(54 * 64 + 54) * 4]));
    // The image runs from -10 to 9, so its last pixel (19, 19) lands at (9, 9) of cell (0, 0). The
    // temporary vector lives until the end of the full expression, so the pointer into it holds
    // for the comparison.
    EXPECT_TRUE(SamePx(ImgPx(small, 20, 19, 19), Px(Cell(0, 0, 3, 2), 9, 9)));
}

TEST_F(StoreCells, PastingWithAnEdgeOnACellBorderAlsoStoresTheCellsBeyond) {
    std::vector<unsigned char> img = Image(64, 64, 3);
    ASSERT_EQ(0, m_store->PasteImageDataToLayer(0, 0, 1, img.data(), 64, 64, 1));
    MAX_STROKE_MAP map;
    ASSERT_EQ(0, m_store->GetMaxStrokesInfo(1, map, 1));
    // The far edge is 0 + 64 = 64, which falls in cell 1 although the last pixel, 63, is still in
    // cell 0. The three extra cells are stored with zeros.
    EXPECT_EQ((MAX_STROKE_MAP{{{0, 0}, 1}, {{1, 0}, 1}, {{0, 1}, 1}, {{1, 1}, 1}}), map);
    // A 64 x 64 image has the size and row length of a cell, so the bytes can be compared
    // directly.
    EXPECT_EQ(img, Cell(0, 0, 1, 1));
    EXPECT_EQ(std::vector<unsigned char>(16384, 0), Cell(1, 0, 1, 1));
    EXPECT_EQ(std::vector<unsigned char>(16384, 0), Cell(1, 1, 1, 1));
}

TEST_F(StoreCells, PastingOverExistingCellsReplacesInTheFirstColumnAndCompositesElsewhere) {
    // Layer cells (0,0) and (1,0): every pixel (100, 50, 0, 128).
    std::vector<unsigned char> old(16384);
    for (std::size_t i = 0; i < old.size(); i += 4) {
        old[i] = 100;
        old[i + 1] = 50;
        old[i + 2] = 0;
        old[i + 3] = 128;
    }
    m_store->SaveCellInfo(old.data(), 0, 0, 1, 1);
    m_store->SaveCellInfo(old.data(), 1, 0, 1, 1);
    // A 96x8 image at (32, 0): pixel (200, 10, 255, 255), except alpha 0 where x is even.
    std::vector<unsigned char> img(96 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 96; ++x) {
            unsigned char* p = &img[(y * 96 + x) * 4];
            p[0] = 200;
            p[1] = 10;
            p[2] = 255;
            p[3] = x % 2 ? 255 : 0;
        }
    // Cell 0 gets image columns 0 to 31 in its right half; cell 1 gets columns 32 to 95. Rows from
    // 8 down lie below the image.
    ASSERT_EQ(0, m_store->PasteImageDataToLayer(32, 0, 1, img.data(), 96, 8, 2));
    std::vector<unsigned char> first = Cell(0, 0, 2, 1), second = Cell(1, 0, 2, 1);
    // The image's left edge lies inside cell 0: its pixels replace the cell's, alpha 0 included.
    EXPECT_TRUE(SamePx(ImgPx(img, 96, 0, 0), Px(first, 32, 0)));
    EXPECT_TRUE(SamePx(ImgPx(img, 96, 1, 0), Px(first, 33, 0)));
    EXPECT_TRUE(SamePx(Px(old, 31, 0), Px(first, 31, 0)));
    EXPECT_TRUE(SamePx(Px(old, 40, 8), Px(first, 40, 8)));
    // Cell 1: the cell over the image where the image has alpha, untouched where it has none.
    const unsigned char over[4] = {static_cast<unsigned char>(100 + ((200 * 127) >> 8)),
                                   static_cast<unsigned char>(50 + ((10 * 127) >> 8)),
                                   static_cast<unsigned char>(0 + ((255 * 127) >> 8)), 255};
    // The old alpha of 128 leaves 255 - 128 = 127 for the image. Red is 100 + (200 * 127 >> 8) =
    // 199, green 50 + 4 = 54, blue 0 + 126 = 126, and alpha becomes 255.
    EXPECT_TRUE(SamePx(over, Px(second, 1, 0))); // image x = 33
    EXPECT_TRUE(SamePx(Px(old, 0, 0), Px(second, 0, 0)));
    EXPECT_TRUE(SamePx(Px(old, 1, 8), Px(second, 1, 8)));

    // An image starting on a cell border composites in its first cell too.
    std::vector<unsigned char> white(4 * 4 * 4, 255);
    ASSERT_EQ(0, m_store->PasteImageDataToLayer(64, 0, 1, white.data(), 4, 4, 3));
    const unsigned char overWhite[4] = {static_cast<unsigned char>(std::min(255, 100 + ((255 * 127) >> 8))),
                                        static_cast<unsigned char>(std::min(255, 50 + ((255 * 127) >> 8))),
                                        static_cast<unsigned char>(0 + ((255 * 127) >> 8)), 255};
    std::vector<unsigned char> third = Cell(1, 0, 3, 1);
    // 255 * 127 >> 8 is 126, so white gives 226, 176, 126. Both pixels checked have an even x,
    // where the earlier paste had alpha 0 and left the old colour.
    EXPECT_TRUE(SamePx(overWhite, Px(third, 0, 3)));
    EXPECT_TRUE(SamePx(overWhite, Px(third, 2, 2)));
    EXPECT_TRUE(SamePx(Px(second, 0, 4), Px(third, 0, 4)));
}

TEST_F(StoreCells, APasteFindsTheCellsAnEarlierPasteOfTheSameStrokeWrote) {
    std::vector<unsigned char> red(32 * 32 * 4), blue(32 * 32 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
        blue[i + 2] = 255;
        blue[i + 3] = 255;
    }
    ASSERT_EQ(0, m_store->PasteImageDataToLayer(0, 0, 1, red.data(), 32, 32, 5));
    // The second paste must start from the cell stroke 5 has just written, even if that is still
    // queued. Starting from an older snapshot would lose the red half.
    ASSERT_EQ(0, m_store->PasteImageDataToLayer(32, 0, 1, blue.data(), 32, 32, 5));
    std::vector<unsigned char> cell = Cell(0, 0, 5, 1);
    EXPECT_TRUE(SamePx(&red[0], Px(cell, 31, 31)));
    EXPECT_TRUE(SamePx(&blue[0], Px(cell, 32, 31)));
    EXPECT_TRUE(SamePx(kClear, Px(cell, 32, 32)));
    // A null image, a zero width and a negative height are each refused with -1.
    EXPECT_EQ(-1, m_store->PasteImageDataToLayer(0, 0, 1, nullptr, 32, 32, 5));
    EXPECT_EQ(-1, m_store->PasteImageDataToLayer(0, 0, 1, red.data(), 0, 32, 5));
    EXPECT_EQ(-1, m_store->PasteImageDataToLayer(0, 0, 1, red.data(), 32, -1, 5));
}

TEST_F(StoreCells, StrokeLookUpsWithoutCallersStillAnswerRight) {
    Put(3, 0, 0, 1, 30);
    Put(3, 1, 2, 1, 31);
    Put(5, 0, 0, 2, 50);
    Put(8, 4, 4, 1, 80);
    EXPECT_EQ(3, m_store->GetMinStroke(-1));
    EXPECT_EQ(5, m_store->GetMinStroke(2));
    // A layer without cells gives 0 here, where GetMaxStroke gives -1.
    EXPECT_EQ(0, m_store->GetMinStroke(9));
    EXPECT_EQ(2, m_store->GetStrokeLayerID(5));
    EXPECT_EQ(-1, m_store->GetStrokeLayerID(4));
    // Looks strictly below stroke 8 on layer 1 and so passes over stroke 5 of layer 2.
    // GetNextStroke looks strictly above in the same way, and 0 means there is none.
    EXPECT_EQ(3, m_store->GetLastStroke(8, 1));
    EXPECT_EQ(0, m_store->GetLastStroke(3, 1));
    EXPECT_EQ(8, m_store->GetNextStroke(3, 1));
    EXPECT_EQ(0, m_store->GetNextStroke(8, 1));
    STROKE_CELL_MAP cells;
    ASSERT_EQ(0, m_store->GetStrokeInfo(3, true, cells));
    // The count comes before the look-up because operator[] would add a missing key with a null
    // pointer.
    ASSERT_EQ(2u, cells.size());
    const unsigned char* copy = cells[STROKE_POS{3, 1, 2}].get();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(PatternCell(31), std::vector<unsigned char>(copy, copy + 16384));
    STROKE_CELL_MAP keys;
    ASSERT_EQ(0, m_store->GetStrokeInfo(3, false, keys));
    EXPECT_EQ(2u, keys.size());
    // With false the map has the keys of the stroke but no pixel copies.
    EXPECT_EQ(nullptr, (keys[STROKE_POS{3, 0, 0}].get()));
}

TEST_F(StoreCells, CellsOfARectAreReadInSteadyPortionsAndTheReadCanBeCancelled) {
    Put(1, 0, 0, 1, 1);
    Put(2, 0, 0, 1, 2);
    Put(4, 0, 0, 2, 4);
    Put(1, 1, 1, 1, 11);
    Put(1, 5, 5, 1, 55); // outside the rect
    std::vector<CELL_ITEM> items;
    std::mutex vectorMutex, cancelMutex;
    cancelMutex.lock(); // held while the read may go on
    // At stroke 3 the rect holds stroke 2 at (0, 0) and stroke 1 at (1, 1). Stroke 1 at (0, 0) is
    // outdated and stroke 4 is too new.
    sqlite3_stmt* st = m_store->BeginGetCellsInfo(3, XR_RECT{0, 0, 2, 2});
    ASSERT_NE(nullptr, st);
    // The limit of 1 takes one cell. The next call may take five but finds one left, and still
    // returns 1; the end is reported as 0 by the call after it.
    EXPECT_EQ(1, m_store->GetNextCellsInfo(st, items, 1, vectorMutex, cancelMutex));
    EXPECT_EQ(1, m_store->GetNextCellsInfo(st, items, 5, vectorMutex, cancelMutex));
    // At the end it stays at the end: asking again does not start the read over.
    EXPECT_EQ(0, m_store->GetNextCellsInfo(st, items, 5, vectorMutex, cancelMutex));
    EXPECT_EQ(0, m_store->GetNextCellsInfo(st, items, 5, vectorMutex, cancelMutex));
    ASSERT_EQ(2u, items.size());
    // Keyed by column, so the check does not depend on the order in which the cells arrive.
    // data[0] is the seed, which shows that the pixels belong to the right snapshot.
    std::map<int, std::vector<int>> got;
    for (auto& it : items)
        got[it.posX] = {it.nStrokeID, it.posY, it.data[0]};
    EXPECT_EQ((std::vector<int>{2, 0, 2}), got[0]);
    EXPECT_EQ((std::vector<int>{1, 1, 11}), got[1]);
    EXPECT_EQ(0, m_store->EndGetCellsInfo(st));

    st = m_store->BeginGetCellsInfo(3, XR_RECT{0, 0, 2, 2});
    cancelMutex.unlock();
    // With cancelMutex free the read gives up with -1 and adds nothing to the two items from
    // before. The statement must still be ended.
    EXPECT_EQ(-1, m_store->GetNextCellsInfo(st, items, 5, vectorMutex, cancelMutex));
    EXPECT_EQ(2u, items.size());
    m_store->EndGetCellsInfo(st);
}

} // namespace
