// Refresh-side readers against the main thread's strokes, undo, history cuts and cache moves. Built with
// -DTAVRIN_SANITIZE=thread it is the store's race check; in other builds it checks the end state.
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

namespace {

// The main thread paints, undoes and cuts strokes through one cache per layer while a reader
// thread runs on each cache. The readers assert nothing; the checks come once they have joined:
// the active cache's map against the store's, then the closed file against the strokes noted in
// written.
TEST(StoreStress, RefreshReadersRaceMainThreadWritesAndCacheMoves) {
    TempDir dir;
    const std::string path = dir.file("stress.trdb");
    // The key needs no layer because each stroke goes to a single layer. A cell drawn twice in one
    // stroke keeps the later seed, just as the file keeps the last bytes queued under a key.
    std::map<STROKE_POS, uint32_t, stroke_cmp> written; // what the file must hold at the end
    {
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        for (int id : {1, 2}) {
            tr_layer_info l{};
            l.layerID = id;
            l.dOrder = id;
            l.bVisible = 1;
            l.nAlpha = 255;
            store.UpdateOrCreateLayer(l);
        }
        std::mt19937 rng(11);
        // Call this from the main thread only: it changes rng and written, and no lock guards
        // them.
        auto queue = [&](int s, int x, int y, int layer) {
            uint32_t seed = rng();
            store.SaveCellInfo(PatternCell(seed).data(), x, y, s, layer);
            written[STROKE_POS{s, x, y}] = seed;
        };
        // Cells run from -4 to 3 on both axes; odd strokes land on layer 2 and even ones on layer
        // 1.
        for (int s = 1; s <= 10; ++s)
            for (int i = 0; i < 6; ++i)
                queue(s, static_cast<int>(rng() % 8) - 4, static_cast<int>(rng() % 8) - 4, 1 + s % 2);
        store.WaitFinfishSaving();

        CCellBufferCache active(&store, 1, 10, 256, 0, 0);
        CCellBufferCache inactive(&store, 2, 10, 256, 0, 0);
        std::atomic<bool> stop{false};

        // The active layer's refresh: copies the map and the cells it names.
        std::thread refreshActive([&] {
            std::vector<unsigned char> cell(16384);
            while (!stop.load()) {
                MAX_STROKE_MAP map;
                // The walk below uses a private copy of the map, so a stroke it names may already
                // have been cut by the main thread when its cell is requested. No fixed result can
                // be expected from those reads.
                active.GetMaxStrokesInfo(map);
                for (const auto& [pos, stroke] : map) {
                    active.GetCellBuffer(pos.posX, pos.posY, -1, cell.data());
                    store.GetCellInfo(cell.data(), pos.posX, pos.posY, stroke, 1, nullptr);
                }
                uint32_t pixel;
                active.GetPixelValue(-70, 30, 3, pixel);
            }
        });
        // The inactive layer's refresh also drops its buffers; the main thread holds none of them.
        std::thread refreshInactive([&] {
            std::vector<unsigned char> cell(16384);
            std::vector<tr_layer_info> layers;
            for (int turn = 0; !stop.load(); ++turn) {
                MAX_STROKE_MAP map;
                inactive.GetMaxStrokesInfo(map);
                for (const auto& [pos, stroke] : map)
                    inactive.GetCellBuffer(pos.posX, pos.posY, -1, cell.data());
                // Dropping on turns 0, 4, 8 and so on lets the turns between also meet buffers
                // that are still cached.
                if (turn % 4 == 0)
                    inactive.RemoveCache(false, 0);
                store.GetLayerInfo(-1, layers);
                store.GetMaxEventIndex();
            }
        });

        int stroke = 10, eventIndex = 0;
        for (int round = 0; round < 160; ++round) {
            ++stroke;
            active.SetCacheForPainting(stroke);
            for (int i = 0; i < 4; ++i) {
                int x = static_cast<int>(rng() % 8) - 4, y = static_cast<int>(rng() % 8) - 4;
                unsigned char* p = nullptr;
                // Nothing is written through p; the stored bytes come from queue's pattern. The
                // end check therefore compares stroke maps, not cached pixels.
                active.AllocCellBuffer(x, y, &p, 0);
                queue(stroke, x, y, 1);
            }
            EVENT_INFO e;
            e.EventIndex = ++eventIndex;
            e.EventClass = 11;
            e.StrokeID = stroke;
            store.SaveEventInfo(e);
            active.SetCache(stroke);
            if (round % 5 == 4) { // undo, redo, look around
                active.SetCache(stroke - 3);
                active.SetCache(stroke);
                active.SetCacheCenter(static_cast<int>(rng() % 9) - 4, static_cast<int>(rng() % 9) - 4);
                inactive.SetCache(static_cast<int>(rng() % static_cast<unsigned>(stroke)));
                inactive.SetCacheCenter(static_cast<int>(rng() % 9) - 4, 0);
                tr_layer_info l{};
                l.layerID = 2;
                l.nOffsetX = round;
                store.UpdateOrCreateLayer(l);
                // Nothing has waited for the save thread here, so the answer must include strokes
                // that are still queued.
                ASSERT_EQ(stroke, store.GetMaxStroke(-1));
            }
            if (round % 20 == 19) { // undo two strokes, then a new edit cuts them
                // In round 19 stroke goes from 30 to 28 and the event index from 20 to 18, so the
                // next round uses 29 and 19 again with new seeds. A row that survived the cut
                // would show up in the final comparison.
                stroke -= 2;
                active.SetCache(stroke);
                store.DeleteAboveStrokes(stroke);
                store.DeleteAboveEvents(eventIndex -= 2);
                for (auto it = written.begin(); it != written.end();)
                    it = it->first.StrokeID > stroke ? written.erase(it) : std::next(it);
            }
        }
        // Both readers must be joined before the caches and the store they use go out of scope.
        stop = true;
        refreshActive.join();
        refreshInactive.join();

        MAX_STROKE_MAP cached, fresh;
        active.GetMaxStrokesInfo(cached);
        ASSERT_EQ(0, store.GetMaxStrokesInfo(stroke, fresh, 1));
        EXPECT_EQ(fresh, cached);
    }
    RawDb raw(path);
    // The count finds missing or surplus rows, the loop below finds wrong keys or bytes.
    EXPECT_EQ(static_cast<int64_t>(written.size()), raw.Count("StrokesDataInfo"));
    int wrong = 0;
    for (auto& r : raw.Rows("SELECT StrokeID, posX, posY, getData FROM StrokesDataInfo")) {
        auto it = written.find(STROKE_POS{std::stoi(r[0]), std::stoi(r[1]), std::stoi(r[2])});
        if (it == written.end() || r[3] != BlobText(PatternCell(it->second).data(), 16384))
            ++wrong;
    }
    EXPECT_EQ(0, wrong);
}

} // namespace
