// Cell buffers shared by the cell cache and the save queue: a queued snapshot keeps its bytes while the
// cache's cell is written on, copies never write a shared buffer, every buffer goes back to the pool when
// its last holder lets go, and the file holds exactly the bytes queued while the save thread writes.
#include "CCellBuffer.h"
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

namespace {

std::vector<unsigned char> Bytes(const unsigned char* p) { return std::vector<unsigned char>(p, p + CELL_BYTES); }

void Fill(unsigned char* cell, uint32_t seed) { std::memcpy(cell, PatternCell(seed).data(), CELL_BYTES); }

unsigned char* Write(CCellBufferCache& cache, int x, int y) {
    unsigned char* p = nullptr;
    EXPECT_EQ(0, cache.AllocCellBuffer(x, y, &p, 0));
    return p;
}

std::vector<unsigned char> Cached(CCellBufferCache& cache, int x, int y) {
    std::vector<unsigned char> out(CELL_BYTES);
    EXPECT_EQ(0, cache.GetCellBuffer(x, y, -1, out.data()));
    return out;
}

std::vector<unsigned char> Queued(CDatabase& store, int x, int y, int stroke) {
    std::vector<unsigned char> out(CELL_BYTES);
    EXPECT_EQ(0, store.GetCellInfoDirect(out.data(), x, y, stroke));
    return out;
}

std::string StoredBlob(const std::string& path, int stroke, int x, int y) {
    RawDb raw(path);
    auto rows = raw.Rows("SELECT getData FROM StrokesDataInfo WHERE StrokeID = " + std::to_string(stroke) +
                         " AND posX = " + std::to_string(x) + " AND posY = " + std::to_string(y));
    return rows.size() == 1 ? rows[0][0] : "no single row";
}

TEST(CellBuffer, HoldersShareOneBufferAndAWriterIsAlone) {
    const std::size_t inUse = CCellBuffer::CellsInUse();
    {
        CCellBuffer a = CCellBuffer::Allocate();
        ASSERT_TRUE(a);
        EXPECT_TRUE(a.Unique());
        Fill(a.Data(), 7);
        CCellBuffer b = a;
        EXPECT_EQ(a.Data(), b.Data());
        EXPECT_FALSE(a.Unique());
        EXPECT_FALSE(b.Unique());
        CCellBuffer c = CCellBuffer::Copy(a.Data());
        EXPECT_NE(a.Data(), c.Data());
        EXPECT_TRUE(c.Unique());
        EXPECT_EQ(PatternCell(7), Bytes(c.Data()));
        EXPECT_EQ(inUse + 2, CCellBuffer::CellsInUse());
        a.Reset();
        EXPECT_FALSE(a);
        EXPECT_TRUE(b.Unique());
        EXPECT_EQ(PatternCell(7), Bytes(b.Data()));
        // Assignment over a holder lets its old buffer go; moving leaves the source empty.
        b = c;
        EXPECT_EQ(inUse + 1, CCellBuffer::CellsInUse());
        CCellBuffer d = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(c.Data(), d.Data());
        d = d;
        EXPECT_EQ(c.Data(), d.Data());
        EXPECT_FALSE(c.Unique());
    }
    EXPECT_EQ(inUse, CCellBuffer::CellsInUse());
}

TEST(CellBuffer, FreedCellsAreReusedAndOnlyABoundedNumberIsKept) {
    const std::size_t inUse = CCellBuffer::CellsInUse();
    std::vector<CCellBuffer> many;
    // 96 MiB: more than the pool keeps once they are let go.
    for (int i = 0; i < 6144; ++i) {
        many.push_back(CCellBuffer::Allocate());
        many.back().Data()[i % CELL_BYTES] = static_cast<unsigned char>(i);
    }
    EXPECT_EQ(inUse + many.size(), CCellBuffer::CellsInUse());
    many.clear();
    EXPECT_EQ(inUse, CCellBuffer::CellsInUse());
    // 64 MiB of empty blocks, and the free cells of blocks that others still use.
    EXPECT_LE(CCellBuffer::CellsKept(), (std::size_t(64) << 20 >> 14) + inUse * 128);
    // What is kept serves the next cells.
    const std::size_t kept = CCellBuffer::CellsKept();
    ASSERT_GT(kept, 0u);
    CCellBuffer again = CCellBuffer::Allocate();
    EXPECT_EQ(kept - 1, CCellBuffer::CellsKept());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPicturesOnTheHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPicturesOnTheHeap = true;
#else
constexpr bool kPicturesOnTheHeap = false;
#endif
#else
constexpr bool kPicturesOnTheHeap = false;
#endif

TEST(PixelMemory, ALargePictureLetGoOfServesTheNextOneThatFits) {
    const std::size_t bytes = (std::size_t(3) << 20) + 100;
    bool zeroed = false;
    unsigned char* first = CPixelMemory::Allocate(bytes, &zeroed);
    ASSERT_NE(first, nullptr);
    if (zeroed) {
        EXPECT_TRUE(std::all_of(first, first + bytes, [](unsigned char b) { return b == 0; }))
            << "memory said to be zeroed is not";
    }
    std::memset(first, 0xAB, bytes);
    const std::size_t keptBefore = CPixelMemory::BytesKept();
    CPixelMemory::Free(first);
    if (kPicturesOnTheHeap) {
        EXPECT_EQ(keptBefore, CPixelMemory::BytesKept());
        return;
    }
    EXPECT_GE(CPixelMemory::BytesKept(), keptBefore + bytes);
    bool again = true;
    unsigned char* second = CPixelMemory::Allocate(bytes - 4096, &again);
    EXPECT_EQ(second, first) << "the kept block is not reused";
    EXPECT_FALSE(again) << "a reused block holds the old bytes, it must not be called zeroed";
    EXPECT_EQ(second[0], 0xAB);
    // A block far larger than asked for is not handed to a small picture.
    unsigned char* small = CPixelMemory::Allocate(std::size_t(1) << 20, nullptr);
    ASSERT_NE(small, nullptr);
    CPixelMemory::Free(second);
    unsigned char* other = CPixelMemory::Allocate(std::size_t(1) << 20, nullptr);
    EXPECT_NE(other, first);
    CPixelMemory::Free(small);
    CPixelMemory::Free(other);
}

TEST(PixelMemory, OnlyABoundedAmountIsKeptAndSmallPicturesWork) {
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 5; ++i) {
        blocks.push_back(CPixelMemory::Allocate(std::size_t(20) << 20, nullptr));
        ASSERT_NE(blocks.back(), nullptr);
        blocks.back()[(std::size_t(20) << 20) - 1] = 1;
    }
    for (unsigned char* p : blocks)
        CPixelMemory::Free(p);
    EXPECT_LE(CPixelMemory::BytesKept(), std::size_t(64) << 20);
    const std::size_t kept = CPixelMemory::BytesKept();
    bool zeroed = true;
    unsigned char* tiny = CPixelMemory::Allocate(100, &zeroed);
    ASSERT_NE(tiny, nullptr);
    EXPECT_FALSE(zeroed);
    std::memset(tiny, 7, 100);
    CPixelMemory::Free(tiny);
    CPixelMemory::Free(nullptr);
    EXPECT_EQ(kept, CPixelMemory::BytesKept());
}

class SharedCells : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.file("shared.trdb");
        m_store = std::make_unique<CDatabase>(m_path.c_str(), 8000);
        ASSERT_TRUE(m_store->IsOpen());
    }
    TempDir m_dir;
    std::string m_path;
    std::unique_ptr<CDatabase> m_store;
};

TEST_F(SharedCells, AQueuedSnapshotKeepsItsBytesWhileTheCacheWritesTheCellOn) {
    CCellBufferCache cache(m_store.get(), 1, 4, 256, 0, 0);
    cache.SetCacheForPainting(4);
    {
        // Held in the queue, so the snapshots stay queued while the cell is written on.
        CWriteGroup group(m_store.get());
        unsigned char* first = Write(cache, 2, -1);
        Fill(first, 1);
        CCellBuffer shared = cache.ShareCell(2, -1);
        ASSERT_EQ(first, shared.Data());
        ASSERT_EQ(0, m_store->SaveCellInfo(std::move(shared), 2, -1, 4, 1));

        // The next write access gets a copy of its own, with the cell's bytes.
        unsigned char* second = Write(cache, 2, -1);
        EXPECT_NE(first, second);
        EXPECT_EQ(PatternCell(1), Bytes(second));
        Fill(second, 2);
        EXPECT_EQ(PatternCell(1), Queued(*m_store, 2, -1, 4));
        EXPECT_EQ(PatternCell(2), Cached(cache, 2, -1));
        // A buffer the cache holds alone is written in place.
        EXPECT_EQ(second, Write(cache, 2, -1));

        // The same key queued again takes the new buffer.
        ASSERT_EQ(0, m_store->SaveCellInfo(cache.ShareCell(2, -1), 2, -1, 4, 1));
        EXPECT_EQ(PatternCell(2), Queued(*m_store, 2, -1, 4));
        Fill(Write(cache, 2, -1), 3);
        ASSERT_EQ(0, m_store->SaveCellInfo(cache.ShareCell(2, -1), 2, -1, 5, 1));
        EXPECT_EQ(PatternCell(2), Queued(*m_store, 2, -1, 4));
        EXPECT_EQ(PatternCell(3), Queued(*m_store, 2, -1, 5));
    }
    m_store->WaitFinfishSaving();
    EXPECT_EQ(BlobText(PatternCell(2).data(), CELL_BYTES), StoredBlob(m_path, 4, 2, -1));
    EXPECT_EQ(BlobText(PatternCell(3).data(), CELL_BYTES), StoredBlob(m_path, 5, 2, -1));
    EXPECT_EQ(PatternCell(3), Cached(cache, 2, -1));
}

TEST_F(SharedCells, ACopyQueuedOverASharedSnapshotLeavesTheCacheAlone) {
    CCellBufferCache cache(m_store.get(), 1, 3, 256, 0, 0);
    cache.SetCacheForPainting(3);
    {
        CWriteGroup group(m_store.get());
        Fill(Write(cache, 0, 0), 10);
        ASSERT_EQ(0, m_store->SaveCellInfo(cache.ShareCell(0, 0), 0, 0, 3, 1));
        ASSERT_EQ(0, m_store->SaveCellInfo(PatternCell(11).data(), 0, 0, 3, 1));
        EXPECT_EQ(PatternCell(11), Queued(*m_store, 0, 0, 3));
        EXPECT_EQ(PatternCell(10), Cached(cache, 0, 0));
        // A copied snapshot the queue holds alone is overwritten in place by the next copy.
        ASSERT_EQ(0, m_store->SaveCellInfo(PatternCell(12).data(), 0, 0, 3, 1));
        EXPECT_EQ(PatternCell(12), Queued(*m_store, 0, 0, 3));
        EXPECT_EQ(PatternCell(10), Cached(cache, 0, 0));
    }
    m_store->WaitFinfishSaving();
    EXPECT_EQ(BlobText(PatternCell(12).data(), CELL_BYTES), StoredBlob(m_path, 3, 0, 0));
}

TEST_F(SharedCells, ACellLoadedFromTheQueueIsCopiedBeforeItIsWritten) {
    CCellBufferCache cache(m_store.get(), 1, 2, 256, 0, 0);
    CWriteGroup group(m_store.get());
    ASSERT_EQ(0, m_store->SaveCellInfo(PatternCell(20).data(), 1, 1, 2, 1));
    // The group holds the snapshot in the queue, where the cache reads it; the map is told by hand.
    cache.SetCellMaxStroke(1, 1, 2);
    cache.SetCacheForPainting(3);
    unsigned char* p = Write(cache, 1, 1);
    EXPECT_EQ(PatternCell(20), Bytes(p));
    Fill(p, 21);
    EXPECT_EQ(PatternCell(20), Queued(*m_store, 1, 1, 2));
}

TEST_F(SharedCells, AReplacedCellTakesTheBufferAndBacksUpTheCellBeforeTheStroke) {
    ASSERT_EQ(0, m_store->SaveCellInfo(PatternCell(30).data(), 0, 0, 1, 1));
    m_store->WaitFinfishSaving();
    CCellBufferCache cache(m_store.get(), 1, 1, 256, 0, 0);
    cache.SetCacheForPainting(2);
    cache.BeginBackupCell();
    CCellBuffer given = CCellBuffer::Copy(PatternCell(31).data());
    ASSERT_EQ(0, cache.ReplaceCell(0, 0, given));
    ASSERT_EQ(0, cache.ReplaceCell(5, 5, CCellBuffer::Copy(PatternCell(32).data())));
    EXPECT_EQ(-1, cache.ReplaceCell(6, 6, CCellBuffer()));
    EXPECT_EQ(2, cache.GetCellMaxStroke(0, 0));
    EXPECT_EQ(2, cache.GetCellMaxStroke(5, 5));
    EXPECT_EQ(-1, cache.GetCellMaxStroke(6, 6));
    EXPECT_EQ(PatternCell(31), Cached(cache, 0, 0));
    EXPECT_EQ(PatternCell(32), Cached(cache, 5, 5));
    ASSERT_NE(nullptr, cache.GetBackUpCell(0, 0));
    EXPECT_EQ(PatternCell(30), Bytes(cache.GetBackUpCell(0, 0)));
    ASSERT_NE(nullptr, cache.GetBackUpCell(5, 5));
    EXPECT_EQ(std::vector<unsigned char>(CELL_BYTES, 0), Bytes(cache.GetBackUpCell(5, 5)));
    // The caller's handle shares the cell: a write access copies it first.
    unsigned char* p = Write(cache, 0, 0);
    EXPECT_NE(given.Data(), p);
    Fill(p, 33);
    EXPECT_EQ(PatternCell(31), Bytes(given.Data()));
    cache.EndBackupCell();
    cache.ClearBackCells();
}

TEST_F(SharedCells, EveryBufferGoesBackOnceTheCachesAndTheStoreAreClosed) {
    const std::size_t inUse = CCellBuffer::CellsInUse();
    {
        CCellBufferCache cache(m_store.get(), 1, 1, 256, 0, 0);
        cache.SetCacheForPainting(1);
        cache.BeginBackupCell();
        for (int s = 1; s <= 20; ++s) {
            cache.SetCacheForPainting(s);
            for (int i = 0; i < 8; ++i) {
                Fill(Write(cache, i % 3, i / 3), uint32_t(s * 10 + i));
                m_store->SaveCellInfo(cache.ShareCell(i % 3, i / 3), i % 3, i / 3, s, 1);
            }
            m_store->SaveCellInfo(PatternCell(uint32_t(s)).data(), 9, 9, s, 1);
        }
        EXPECT_GT(CCellBuffer::CellsInUse(), inUse);
        m_store.reset();
    }
    EXPECT_EQ(inUse, CCellBuffer::CellsInUse());
}

// The brush's pattern of access against the save thread and a reader: each stroke writes its cells in
// place, queues them shared, and writes some of them again; the file must end with exactly the last
// bytes queued under each key, and the reader never sees a snapshot change after it was queued.
TEST_F(SharedCells, PaintingWhileTheSaveThreadWritesKeepsEveryQueuedByte) {
    std::map<STROKE_POS, uint32_t, stroke_cmp> expected;
    std::atomic<bool> stop{false};
    std::atomic<int> wrongReads{0};
    // Seeds are the key's own numbers and a version, so a reader can tell which bytes are allowed.
    auto seedOf = [](int s, int x, int y, int version) { return uint32_t(((s * 16 + x + 8) * 16 + y + 8) * 4 + version); };
    std::atomic<int> lastStroke{0};
    std::thread reader([&] {
        std::mt19937 rng(5);
        std::vector<unsigned char> out(CELL_BYTES);
        while (!stop.load()) {
            const int s = lastStroke.load();
            if (s == 0)
                continue;
            const int x = int(rng() % 6) - 3, y = int(rng() % 6) - 3;
            if (m_store->GetCellInfoDirect(out.data(), x, y, s) != 0)
                continue;
            bool known = false;
            for (int version = 0; version < 2 && !known; ++version)
                known = out == PatternCell(seedOf(s, x, y, version));
            if (!known)
                ++wrongReads;
        }
    });
    {
        CCellBufferCache cache(m_store.get(), 1, 0, 256, 0, 0);
        std::mt19937 rng(3);
        for (int s = 1; s <= 150; ++s) {
            cache.SetCacheForPainting(s);
            for (int point = 0; point < 6; ++point) {
                const int x = int(rng() % 6) - 3, y = int(rng() % 6) - 3;
                const STROKE_POS key{s, x, y};
                const int version = expected.count(key) ? 1 : 0;
                // The brush writes the pixels in place, piece by piece as dabs do.
                unsigned char* p = Write(cache, x, y);
                const std::vector<unsigned char> pattern = PatternCell(seedOf(s, x, y, version));
                for (std::size_t i = 0; i < CELL_BYTES; i += 512)
                    std::memcpy(p + i, pattern.data() + i, 512);
                ASSERT_EQ(0, m_store->SaveCellInfo(cache.ShareCell(x, y), x, y, s, 1));
                expected[key] = seedOf(s, x, y, version);
            }
            lastStroke = s;
        }
        m_store->WaitFinfishSaving();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(0, wrongReads.load());
    RawDb raw(m_path);
    EXPECT_EQ(static_cast<int64_t>(expected.size()), raw.Count("StrokesDataInfo"));
    int wrong = 0;
    for (auto& r : raw.Rows("SELECT StrokeID, posX, posY, getData FROM StrokesDataInfo")) {
        auto it = expected.find(STROKE_POS{std::stoi(r[0]), std::stoi(r[1]), std::stoi(r[2])});
        if (it == expected.end() || r[3] != BlobText(PatternCell(it->second).data(), CELL_BYTES))
            ++wrong;
    }
    EXPECT_EQ(0, wrong);
}

} // namespace
