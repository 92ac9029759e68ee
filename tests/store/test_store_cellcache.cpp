// The cell buffer cache: handing out cells, backups, moving the stroke id and the centre, and when a
// cell read from the store is kept.
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

namespace {

// Compares the buffers CCellBufferCache hands out with the snapshots a real CDatabase holds in a
// scratch directory. Tests put seeded pattern cells into the store, open a cache on one layer and
// stroke id, then read or write cells through AllocCellBuffer and move the cache to other strokes
// or centres. The cache keeps two things the tests tell apart: a map from cell position to stroke
// id, and the pixel buffers themselves. Deleting the stored rows behind the cache shows which
// buffers it still holds, since a cell that must be loaded again then comes back as zeros.
const std::vector<unsigned char> kEmpty(16384, 0);

// Copies the cell so that EXPECT_EQ compares contents, not addresses. p must point at a whole
// cell: 64 * 64 pixels of four bytes, 16384 bytes.
std::vector<unsigned char> Bytes(const unsigned char* p) { return std::vector<unsigned char>(p, p + 16384); }

class CellCache : public ::testing::Test {
protected:
    void SetUp() override { m_store = std::make_unique<CDatabase>(m_dir.file("cache.trdb").c_str(), 8000); }
    // A failed ASSERT returns from this helper only; the calling test goes on.
    void Put(int stroke, int x, int y, int layer, uint32_t seed) {
        ASSERT_EQ(0, m_store->SaveCellInfo(PatternCell(seed).data(), x, y, stroke, layer));
    }
    // The last argument 1 asks for reading, the 0 in Write for writing, and a write also records
    // the cache's stroke id for the cell. EXPECT is used because ASSERT needs a function that
    // returns void.
    unsigned char* Read(CCellBufferCache& cache, int x, int y) {
        unsigned char* p = nullptr;
        EXPECT_EQ(0, cache.AllocCellBuffer(x, y, &p, 1));
        return p;
    }
    unsigned char* Write(CCellBufferCache& cache, int x, int y) {
        unsigned char* p = nullptr;
        EXPECT_EQ(0, cache.AllocCellBuffer(x, y, &p, 0));
        return p;
    }
    // The layer's cell as the store has it at a stroke id; zeros when empty.
    std::vector<unsigned char> Stored(int x, int y, int stroke, int layer) {
        std::vector<unsigned char> out(16384);
        // A nonzero result means the layer has no snapshot at or below the stroke. That becomes
        // zeros here, because the cache hands out a zeroed buffer for such a cell.
        if (m_store->GetCellInfo(out.data(), x, y, stroke, layer, nullptr) != 0)
            return kEmpty;
        return out;
    }
    // The limit lies below the stroke ids used here, so the cut takes every snapshot. Whatever the
    // cache still shows afterwards comes from its own buffers.
    void ForgetStoredCells() { ASSERT_EQ(0, m_store->DeleteAboveStrokes(-1000000)); }
    // Declared before m_store, so it is destroyed after it: the database closes while its
    // directory object still exists.
    TempDir m_dir;
    std::unique_ptr<CDatabase> m_store;
};

TEST_F(CellCache, AReadOfAnEmptyCellIsZeroAndUnrecordedAWriteRecordsTheStroke) {
    Put(3, 0, 0, 1, 30);
    Put(4, 0, 0, 2, 40); // another layer
    CCellBufferCache cache(m_store.get(), 1, 5, 256, 0, 0);
    // Stroke 4 is also below the cache's 5, but it belongs to layer 2, so the map has 3.
    EXPECT_EQ(3, cache.GetCellMaxStroke(0, 0));
    EXPECT_EQ(PatternCell(30), Bytes(Read(cache, 0, 0)));

    unsigned char* p = Read(cache, 2, -3);
    EXPECT_EQ(kEmpty, Bytes(p));
    // The read made a buffer but no map entry. The write below gets the same buffer and enters
    // stroke 5, the cache's own id.
    EXPECT_EQ(-1, cache.GetCellMaxStroke(2, -3));
    EXPECT_EQ(p, Write(cache, 2, -3));
    EXPECT_EQ(5, cache.GetCellMaxStroke(2, -3));
    EXPECT_EQ(p, XRD_GetTileMemory(&cache, 2, -3, 0));
    EXPECT_EQ(nullptr, XRD_GetTileMemory(nullptr, 2, -3, 0));
    EXPECT_EQ(-1, cache.AllocCellBuffer(2, -3, nullptr, 0));
}

TEST_F(CellCache, BackupsKeepTheCellAsItWasBeforeTheStrokeFirstWroteIt) {
    Put(2, 1, 1, 1, 21);
    CCellBufferCache cache(m_store.get(), 1, 2, 256, 0, 0);
    cache.SetCacheForPainting(3);
    cache.BeginBackupCell();
    unsigned char* p = Write(cache, 1, 1);
    std::memset(p, 0xEE, 16384); // the brush paints
    // The second write of the same stroke must not renew the backup: by now the buffer is full of
    // 0xEE, and the cell as it was before the stroke would be lost.
    EXPECT_EQ(p, Write(cache, 1, 1));
    ASSERT_NE(nullptr, cache.GetBackUpCell(1, 1));
    EXPECT_EQ(PatternCell(21), Bytes(cache.GetBackUpCell(1, 1)));
    Read(cache, 5, 5);
    EXPECT_EQ(nullptr, cache.GetBackUpCell(5, 5));
    // A cell that already has a backup refuses another one, so the first copy stays.
    EXPECT_EQ(-1, cache.Backup(1, 1, kEmpty.data()));
    cache.EndBackupCell();
    Write(cache, 6, 6);
    EXPECT_EQ(nullptr, cache.GetBackUpCell(6, 6));
    // Ending backups stops the automatic copies on write, but a copy can still be added by hand.
    // ClearBackCells then drops both kinds.
    EXPECT_EQ(0, cache.Backup(6, 6, kEmpty.data()));
    cache.ClearBackCells();
    EXPECT_EQ(nullptr, cache.GetBackUpCell(1, 1));
    EXPECT_EQ(nullptr, cache.GetBackUpCell(6, 6));
}

// Layer 1 over strokes 1..20 on a 6x6 patch around the origin, some cells of layer 2 in between.
void WriteHistory(CDatabase& store, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int s = 1; s <= 20; ++s) {
        int cells = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < cells; ++i) {
            int layer = rng() % 5 == 0 ? 2 : 1;
            // Positions run from -3 to 2. The order in which the arguments draw from rng is
            // unspecified in C++, so the history may differ between compilers; tests must take
            // their expectations from the store, not from fixed positions.
            store.SaveCellInfo(PatternCell(rng()).data(), static_cast<int>(rng() % 6) - 3,
                               static_cast<int>(rng() % 6) - 3, s, layer);
        }
    }
    store.WaitFinfishSaving();
}

TEST_F(CellCache, MovingTheStrokeIdGivesTheFreshMapAndKeepsUnchangedBuffers) {
    WriteHistory(*m_store, 7);
    struct Move {
        int from, to;
        const char* how;
    };
    // The targets come in pairs one stroke apart, 6 and 5 going back, 18 and 19 going forward, so
    // that both ways named in the labels are taken in each direction. The result must not depend
    // on the way.
    for (Move m : {Move{10, 6, "incremental back"}, Move{10, 18, "incremental forward"}, Move{10, 5, "reload back"},
                   Move{10, 19, "reload forward"}, Move{10, 10, "no move"}}) {
        SCOPED_TRACE(m.how);
        CCellBufferCache cache(m_store.get(), 1, m.from, 256, 0, 0);
        std::map<std::pair<int, int>, unsigned char*> before;
        for (int y = -4; y <= 3; ++y)
            for (int x = -4; x <= 3; ++x)
                before[{x, y}] = Read(cache, x, y); // empty ones too
        MAX_STROKE_MAP oldMap, newMap, fresh;
        cache.GetMaxStrokesInfo(oldMap);
        ASSERT_EQ(0, cache.SetCache(m.to));
        EXPECT_EQ(m.to, cache.GetStrokeID());
        cache.GetMaxStrokesInfo(newMap);
        ASSERT_EQ(0, m_store->GetMaxStrokesInfo(m.to, fresh, 1));
        EXPECT_EQ(fresh, newMap);
        for (auto& [pos, pointer] : before) {
            const STROKE_POSXY p{pos.first, pos.second};
            // A cell is unchanged when it is in neither map, or in both with the same stroke. A
            // cell at stroke 8 that falls back to 5 is changed. The counts are compared first, so
            // operator[] does not insert an entry that was missing.
            const bool unchanged = oldMap.count(p) == fresh.count(p) && (!oldMap.count(p) || oldMap[p] == fresh[p]);
            unsigned char* now = Read(cache, p.posX, p.posY);
            if (unchanged) {
                // The address is promised only for unchanged cells, whose buffers callers may
                // still hold. A changed cell may get another buffer, but its contents must match
                // the store in either case.
                EXPECT_EQ(pointer, now) << p.posX << "," << p.posY;
            }
            EXPECT_EQ(Stored(p.posX, p.posY, m.to, 1), Bytes(now)) << p.posX << "," << p.posY;
        }
    }
}

TEST_F(CellCache, ARandomWalkOverTheHistoryAlwaysShowsTheStoredCells) {
    for (uint32_t seed : {3u, 4u}) {
        SCOPED_TRACE(seed);
        TempDir dir;
        CDatabase store(dir.file("walk.trdb").c_str(), 8000);
        WriteHistory(store, seed);
        CCellBufferCache cache(&store, 1, 0, 256, 0, 0);
        std::mt19937 rng(seed);
        int stroke = 0;
        for (int step = 0; step < 40; ++step) {
            // Mostly small steps either way, sometimes a jump.
            int to = rng() % 4 == 0 ? static_cast<int>(rng() % 23) : stroke + static_cast<int>(rng() % 13) - 5;
            // Small steps go from -5 to +7 and so drift forward. From stroke 3 a step of -5 gives
            // -2, which becomes 0. Strokes 21 and 22 lie past the end of the history and must show
            // the same cells as 20.
            to = std::max(0, std::min(22, to));
            ASSERT_EQ(0, cache.SetCache(to));
            stroke = to;
            MAX_STROKE_MAP map, fresh;
            cache.GetMaxStrokesInfo(map);
            ASSERT_EQ(0, store.GetMaxStrokesInfo(to, fresh, 1));
            ASSERT_EQ(fresh, map) << "at " << to;
            for (int i = 0; i < 6; ++i) {
                int x = static_cast<int>(rng() % 8) - 4, y = static_cast<int>(rng() % 8) - 4;
                unsigned char* p = Read(cache, x, y);
                // Starts as zeros because the result of GetCellInfo is ignored: where no snapshot
                // exists, zeros are what the cache must show.
                std::vector<unsigned char> want(16384, 0);
                store.GetCellInfo(want.data(), x, y, to, 1, nullptr);
                ASSERT_EQ(want, Bytes(p)) << x << "," << y << " at " << to;
            }
        }
    }
}

TEST_F(CellCache, SetCacheToTheCurrentStrokeOnlyEndsPainting) {
    Put(2, 0, 0, 1, 2);
    CCellBufferCache cache(m_store.get(), 1, 2, 256, 0, 0);
    cache.SetCacheForPainting(3);
    EXPECT_TRUE(cache.IsPainting());
    unsigned char* p = Write(cache, 0, 0);
    EXPECT_EQ(0, cache.SetCache(3));
    EXPECT_FALSE(cache.IsPainting());
    // The painted cell was never saved, so a map loaded from the store would say 2. Finding 3 and
    // the same buffer shows that nothing was reloaded.
    EXPECT_EQ(3, cache.GetCellMaxStroke(0, 0));
    EXPECT_EQ(p, Read(cache, 0, 0));
}

TEST_F(CellCache, GetCellBufferGivesOnlyWhatTheMapHas) {
    Put(2, 0, 0, 1, 2);
    Put(4, 0, 0, 1, 4);
    Put(8, 3, 3, 1, 8); // above the cache's stroke id
    CCellBufferCache cache(m_store.get(), 1, 5, 256, 0, 0);
    std::vector<unsigned char> out(16384);
    // A stroke of -1 asks for the one in the map. The cell's only snapshot is stroke 8, above the
    // cache's 5, so it is absent even when 8 is named.
    EXPECT_EQ(-1, cache.GetCellBuffer(3, 3, -1, out.data()));
    EXPECT_EQ(-1, cache.GetCellBuffer(3, 3, 8, out.data()));
    ASSERT_EQ(0, cache.GetCellBuffer(0, 0, -1, out.data()));
    EXPECT_EQ(PatternCell(4), out);
    ASSERT_EQ(0, cache.GetCellBuffer(0, 0, 2, out.data()));
    EXPECT_EQ(PatternCell(2), out);
    // A named stroke must match exactly: with snapshots at 2 and 4, asking for 3 fails instead of
    // falling back to 2.
    EXPECT_EQ(-1, cache.GetCellBuffer(0, 0, 3, out.data()));
    EXPECT_EQ(-1, cache.GetCellBuffer(0, 0, -1, nullptr));
}

TEST_F(CellCache, CellsReadFromTheStoreAreKeptOnlyAsTheMapHasThemAndNotWhilePainting) {
    // Which reads leave the cell in the cache shows once the store no longer has it.
    struct Case {
        const char* name;
        bool painting;
        bool pixel;     // GetPixelValue instead of GetCellBuffer
        int readStroke; // -1: the map's
        bool kept;
    };
    for (Case c : {Case{"cell as mapped", false, false, -1, true}, Case{"cell while painting", true, false, -1, false},
                   Case{"older cell", false, false, 2, false}, Case{"pixel as mapped", false, true, 4, true},
                   Case{"pixel of an older cell", false, true, 2, false},
                   Case{"pixel while painting", true, true, 4, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CDatabase store(dir.file("kept.trdb").c_str(), 8000);
        store.SaveCellInfo(PatternCell(2).data(), 0, 0, 2, 1);
        store.SaveCellInfo(PatternCell(4).data(), 0, 0, 4, 1);
        CCellBufferCache cache(&store, 1, 5, 256, 0, 0);
        if (c.painting)
            cache.SetCacheForPainting(6);
        std::vector<unsigned char> out(16384);
        uint32_t value = 0;
        if (c.pixel) {
            ASSERT_EQ(0, cache.GetPixelValue(0, 0, c.readStroke, value));
            // The seeds equal the stroke ids, so the low byte tells which snapshot the pixel came
            // from.
            EXPECT_EQ(c.readStroke, int(value & 0xFF)); // PatternCell puts the seed in byte 0
        } else {
            ASSERT_EQ(0, cache.GetCellBuffer(0, 0, c.readStroke, out.data()));
        }
        // Removes strokes 2 and 4 while the cache's map still has 4. The read below gives pattern
        // 4 if the buffer was kept and zeros if it has to be loaded. Pattern 2 would mean that an
        // older cell had taken the mapped cell's place.
        ASSERT_EQ(0, store.DeleteAboveStrokes(0));
        unsigned char* p = nullptr;
        cache.AllocCellBuffer(0, 0, &p, 1);
        EXPECT_EQ(c.kept ? PatternCell(4) : kEmpty, Bytes(p));
    }
}

TEST_F(CellCache, PixelsAreLittleEndianWordsAndNegativePixelsFindTheirCell) {
    std::vector<unsigned char> cell(16384, 0);
    const unsigned char px[4] = {0x11, 0x22, 0x33, 0x44};
    // Pixel 4095 is the last one, 63 * 64 + 63. Pixel (-1, -1) must be found there in cell (-1,
    // -1), so the division rounds down; rounding toward zero would look in cell (0, 0).
    std::memcpy(&cell[4095 * 4], px, 4);
    m_store->SaveCellInfo(cell.data(), -1, -1, 1, 1);
    std::memcpy(&cell[(3 * 64 + 5) * 4], "\x01\x02\x03\x04", 4);
    m_store->SaveCellInfo(cell.data(), 2, -3, 1, 1);
    CCellBufferCache cache(m_store.get(), 1, 1, 256, 0, 0);
    uint32_t value = 0;
    ASSERT_EQ(0, cache.GetPixelValue(-1, -1, 1, value));
    EXPECT_EQ(0x44332211u, value);
    // Pixel (133, -189) lies in cell (2, -3) at column 5, row 3, which is index 3 * 64 + 5.
    ASSERT_EQ(0, cache.GetPixelValue(2 * 64 + 5, -3 * 64 + 3, 1, value));
    EXPECT_EQ(0x04030201u, value);
    EXPECT_EQ(-1, cache.GetPixelValue(500, 500, 1, value));
}

TEST_F(CellCache, MovingTheCentreKeepsEveryBufferAndBackupFindable) {
    CCellBufferCache cache(m_store.get(), 1, 1, 256, 0, 0);
    cache.SetCacheForPainting(2);
    cache.BeginBackupCell();
    std::map<std::pair<int, int>, unsigned char*> pointers;
    for (int y = -5; y <= 5; ++y)
        for (int x = -5; x <= 5; ++x) {
            unsigned char* p = Write(cache, x, y);
            // Tags the buffer with its position, modulo 256: cell (-5, -5) gives -85, stored as
            // 171. These cells are never saved, so a buffer dropped by a move could not be loaded
            // again.
            p[0] = static_cast<unsigned char>(x * 16 + y);
            pointers[{x, y}] = p;
        }
    // Each move starts from the previous centre. (-40, 17) lies outside the painted range of -5 to
    // 5, and later moves come back into it.
    for (auto centre : {std::pair{3, -2}, std::pair{-40, 17}, std::pair{0, 0}, std::pair{5, 5}}) {
        SCOPED_TRACE(centre.first * 1000 + centre.second);
        ASSERT_EQ(0, cache.SetCacheCenter(centre.first, centre.second));
        for (auto& [pos, p] : pointers) {
            ASSERT_EQ(p, Read(cache, pos.first, pos.second));
            ASSERT_EQ(static_cast<unsigned char>(pos.first * 16 + pos.second), p[0]);
            ASSERT_NE(nullptr, cache.GetBackUpCell(pos.first, pos.second));
        }
    }
}

TEST_F(CellCache, RemoveCacheDropsBuffersAndAReloadStartsFromAnEmptyMap) {
    Put(2, 0, 0, 1, 2);
    CCellBufferCache cache(m_store.get(), 1, 2, 256, 0, 0);
    Read(cache, 0, 0);
    cache.SetCacheForPainting(3);
    Write(cache, 9, 9); // painted but never stored
    EXPECT_EQ(3, cache.GetCellMaxStroke(9, 9));

    ASSERT_EQ(0, cache.RemoveCache(false, 0));
    EXPECT_EQ(3, cache.GetCellMaxStroke(9, 9)); // the map stays
    ForgetStoredCells();
    EXPECT_EQ(kEmpty, Bytes(Read(cache, 0, 0))); // loaded again: the buffer was gone

    Put(2, 0, 0, 1, 2);
    m_store->WaitFinfishSaving();
    // With true the map is built anew from the store at the given stroke. Cell (9, 9) was painted
    // but not saved, so it disappears, and (0, 0) goes back to its stored stroke 2. Waiting first
    // makes sure the row is in the file.
    ASSERT_EQ(0, cache.RemoveCache(true, 3));
    MAX_STROKE_MAP map;
    cache.GetMaxStrokesInfo(map);
    EXPECT_EQ((MAX_STROKE_MAP{{{0, 0}, 2}}), map);
    EXPECT_EQ(3, cache.GetStrokeID());

    cache.ResetCacheCenter(4, 4, 7);
    EXPECT_EQ(7, cache.GetStrokeID());
    EXPECT_EQ(PatternCell(2), Bytes(Read(cache, 0, 0)));
}

TEST_F(CellCache, ReadsARectOfCellsAtItsStrokeId) {
    Put(1, 0, 0, 1, 1);
    Put(3, 0, 0, 1, 3);
    CCellBufferCache cache(m_store.get(), 1, 2, 256, 0, 0);
    std::vector<CELL_ITEM> items;
    std::mutex vectorMutex, cancelMutex;
    cancelMutex.lock();
    sqlite3_stmt* st = cache.BeginGetCellsInfo(XR_RECT{0, 0, 1, 1});
    ASSERT_NE(nullptr, st);
    // At stroke 2 the rect gives the snapshot of stroke 1; that of stroke 3 is still ahead.
    // cancelMutex stays locked until the read has ended, because an unlocked one cancels it.
    EXPECT_EQ(1, cache.GetNextCellsInfo(st, items, 10, vectorMutex, cancelMutex));
    EXPECT_EQ(0, cache.EndGetCellsInfo(st));
    cancelMutex.unlock();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(1, items[0].nStrokeID);
}

} // namespace
