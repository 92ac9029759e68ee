// Undo and redo move a layer's max-stroke map a few strokes at a time. The step must give the map loaded
// afresh at the new stroke id, while the history changes under the store: its own writes, keys written
// again for another layer, the redo part cut, another connection's changes, and keys that are not plain
// integers.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace tavrin::test;

namespace {

void ExpectStepsMatchFreshMaps(CDatabase& store, int maxStroke, const std::string& when) {
    for (int layer = 1; layer <= 2; ++layer) {
        std::vector<MAX_STROKE_MAP> fresh(size_t(maxStroke) + 2);
        for (int s = 0; s <= maxStroke + 1; ++s)
            ASSERT_EQ(0, store.GetMaxStrokesInfo(s, fresh[size_t(s)], layer));
        for (int from = 0; from <= maxStroke + 1; ++from) {
            for (int to = 0; to <= maxStroke + 1; ++to) {
                MAX_STROKE_MAP out{{{99, 99}, 1}};  // replaced, not merged
                ASSERT_EQ(0, store.GetStrokesInfoFrom(from, fresh[size_t(from)], to, out, layer));
                ASSERT_EQ(fresh[size_t(to)], out) << when << ": layer " << layer << " from " << from << " to " << to;
            }
        }
    }
}

}  // namespace

TEST(UndoHistory, StepsBetweenStrokesFollowEveryChangeOfTheFile) {
    TempDir dir;
    const std::string path = dir.file("history.trdb");
    CDatabase store(path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    std::mt19937 rng(41);
    auto write = [&](int s, int x, int y, int layer) {
        ASSERT_EQ(0, store.SaveCellInfo(PatternCell(rng()).data(), x, y, s, layer));
    };
    auto strokes = [&](int first, int last) {
        for (int s = first; s <= last; ++s) {
            const int layer = 1 + int(rng() % 2);
            for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i)
                write(s, int(rng() % 6) - 3, int(rng() % 6) - 3, layer);
            // Now and then a key written before is written again for the other layer.
            if (rng() % 5 == 0)
                write(s - int(rng() % 3), int(rng() % 6) - 3, int(rng() % 6) - 3, 3 - layer);
        }
        store.WaitFinfishSaving();
    };

    strokes(1, 24);
    ExpectStepsMatchFreshMaps(store, 24, "first steps");
    strokes(25, 40);
    ExpectStepsMatchFreshMaps(store, 40, "after more strokes");
    ASSERT_EQ(0, store.DeleteAboveStrokes(33));
    ExpectStepsMatchFreshMaps(store, 40, "after the redo part is cut");
    strokes(34, 36);
    ExpectStepsMatchFreshMaps(store, 40, "after painting over the cut");
    {
        RawDb other(path);
        other.InsertCell(38, 2, 2, 1, PatternCell(5));
        other.InsertCell(12, -3, 1, 2, PatternCell(6));
        other.Exec("DELETE FROM StrokesDataInfo WHERE StrokeID = 20 OR StrokeID = 35");
    }
    ExpectStepsMatchFreshMaps(store, 40, "after another connection's changes");
    strokes(37, 39);
    ExpectStepsMatchFreshMaps(store, 40, "after painting again");
    {
        RawDb other(path);
        other.Exec("UPDATE StrokesDataInfo SET posX = 100.5 WHERE StrokeID = 5");
        other.Exec("UPDATE StrokesDataInfo SET StrokeID = NULL WHERE StrokeID = 9");
    }
    ExpectStepsMatchFreshMaps(store, 40, "with keys that are not plain integers");
}
