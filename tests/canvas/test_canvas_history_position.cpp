// Where the user stands in the history belongs to the document: a document left after undoing, saved as
// a copy, killed or played back shows what the user last saw, and redo goes on from there. Through
// canvora.h and the shipped library only; the files are read back with plain SQL.
#include <canvora/canvora.h>

#include "ExportedCanvasTest.h"

#include <SqlFixtures.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using tavrin::test::ExecSql;
using namespace canvastest;
using tavrin::test::QueryFirstInt;
using tavrin::test::QueryTextRows;

namespace {

constexpr const char* kKillDocumentVariable = "TAVRIN_HISTORY_KILL_DOCUMENT";
const std::string kPositionRows = "SELECT EventIndex FROM HistoryPosition";
const std::string kHasPositionTable = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'HistoryPosition'";

class HistoryPosition : public ExportedCanvasTest {
protected:
    // Strokes A, B and C at three heights with the frame after each; ends[i] is the log's position then.
    void PaintThree(TRContext* h, void* brush)
    {
        m_frames.push_back(Show(h));
        for (int y : {-200, 0, 200}) {
            Stroke(h, brush, y);
            m_ends.push_back(XRD_GetEventIndex(h));
            m_frames.push_back(Show(h));
        }
    }

    // Whether the frame shows paint at a logical point (origin at the centre, y down).
    static bool Painted(const std::vector<uint8_t>& frame, int x, int y)
    {
        const size_t i = (size_t(kCanvas - 1 - (y + kCanvas / 2)) * kCanvas + size_t(x + kCanvas / 2)) * 4;
        return !(frame[i] == 255 && frame[i + 1] == 255 && frame[i + 2] == 255);
    }

    // m_frames[0] before A, [1] after A, [2] after B, [3] after C.
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<int> m_ends;
};

TEST_F(HistoryPosition, ACopySavedAfterTwoUndosReopensThereAndRedoGoesOn)
{
    const std::string doc = Path("work.trdb"), copy = Path("saved.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    PaintThree(h, Brush(h));
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_GetEventIndex(h), m_ends[0]);
    EXPECT_TRUE(Show(h) == m_frames[1]);
    ASSERT_EQ(XRD_SaveDocumentCopy(h, copy.c_str()), 0);
    EXPECT_EQ(QueryTextRows(doc, kPositionRows), std::vector<std::string>{std::to_string(m_ends[0]) + "|"});
    EXPECT_EQ(QueryTextRows(copy, kPositionRows), std::vector<std::string>{std::to_string(m_ends[0]) + "|"});
    Close(h);

    TRContext* again = Open(copy);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(XRD_GetEventIndex(again), m_ends[0]);
    EXPECT_TRUE(Show(again) == m_frames[1]) << "the copy shows the strokes the user took back";
    ASSERT_EQ(XRD_RedoStroke(again), 0);
    EXPECT_TRUE(Show(again) == m_frames[2]);
    ASSERT_EQ(XRD_RedoStroke(again), 0);
    EXPECT_TRUE(Show(again) == m_frames[3]);
    EXPECT_EQ(XRD_RedoStroke(again), -1);
    Close(again);
    // A redo to the newest step is remembered too; a reopen then walks nothing.
    EXPECT_EQ(QueryTextRows(copy, kPositionRows), std::vector<std::string>{std::to_string(m_ends[2]) + "|"});
    TRContext* third = Open(copy);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(Show(third) == m_frames[3]);
}

TEST_F(HistoryPosition, TheWorkingDocumentReopensWhereTheUserStood)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    PaintThree(h, Brush(h));
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    Close(h);
    EXPECT_EQ(QueryTextRows(doc, kPositionRows), std::vector<std::string>{std::to_string(m_ends[1]) + "|"});

    TRContext* again = Open(doc);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Show(again) == m_frames[2]);
    ASSERT_EQ(XRD_UndoStroke(again), 0);
    EXPECT_TRUE(Show(again) == m_frames[1]);
    ASSERT_EQ(XRD_UndoStroke(again), 0);
    EXPECT_TRUE(Show(again) == m_frames[0]);
}

// A brush selection ends with the mask switched back after its stroke: a redo stops before that switch, and
// the walk back at open must stop there too, not undo the selection stroke below it.
TEST_F(HistoryPosition, ABrushSelectionRedoneReopensWithItsSelection)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    const auto blank = Show(h);
    // As the brush-selection tool paints: its own brush, the mask switched on for the stroke only.
    void* selecting = XRD_CreateBrushFromPackage(h, "pen_1.bru");
    ASSERT_NE(selecting, nullptr);
    XRD_SetBrushParam(h, selecting, 3, 3.0f);
    ASSERT_EQ(XRD_EnableSeletionLayerOperation(h, 1), 0);
    Stroke(h, selecting, 0);
    ASSERT_EQ(XRD_EnableSeletionLayerOperation(h, 0), 0);
    XRD_DestroyBursh(h, selecting);
    const auto selected = Show(h);
    ASSERT_FALSE(selected == blank) << "the selection shows no outline";
    Stroke(h, brush, 10);
    const auto painted = Show(h);

    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_TRUE(Show(h) == blank);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    const auto redone = Show(h);
    EXPECT_TRUE(redone == selected);
    const int position = XRD_GetEventIndex(h);
    Close(h);

    TRContext* again = Open(doc);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(XRD_GetEventIndex(again), position);
    EXPECT_TRUE(Show(again) == redone) << "the reopened document lost the selection the user had redone";
    ASSERT_EQ(XRD_RedoStroke(again), 0);
    EXPECT_TRUE(Show(again) == painted);
}

TEST_F(HistoryPosition, AStrokeAfterTheUndoCutsTheUndonePartAndForgetsThePosition)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    void* brush = Brush(h);
    PaintThree(h, brush);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    Stroke(h, brush, 400);
    const auto shown = Show(h);
    EXPECT_EQ(XRD_RedoStroke(h), -1);
    Close(h);
    EXPECT_EQ(QueryFirstInt(doc, kHasPositionTable), 1);
    EXPECT_TRUE(QueryTextRows(doc, kPositionRows).empty());
    EXPECT_EQ(QueryFirstInt(doc, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 10"), 2)
        << "B and C were not cut";

    TRContext* again = Open(doc);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Show(again) == shown);
}

TEST_F(HistoryPosition, ADocumentNeverUndoneHasNoTableAndOpensAsBefore)
{
    const std::string doc = Path("work.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    PaintThree(h, Brush(h));
    Close(h);
    EXPECT_EQ(QueryFirstInt(doc, kHasPositionTable), 0);
    const int newest = QueryFirstInt(doc, "SELECT MAX(EventIndex) FROM EventDataInfo");
    TRContext* again = Open(doc);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(XRD_GetEventIndex(again), newest);
    EXPECT_TRUE(Show(again) == m_frames[3]);
    Close(again);

    // Positions a document cannot mean are no position: it opens at its newest event.
    for (const char* stored : {"'seven'", "1.5", "NULL", "-3", "2147483648", "99999"}) {
        ExecSql(doc, "CREATE TABLE IF NOT EXISTS HistoryPosition(EventIndex INTEGER); DELETE FROM HistoryPosition; "
                     "INSERT INTO HistoryPosition VALUES(" + std::string(stored) + ")");
        TRContext* odd = Open(doc);
        ASSERT_NE(odd, nullptr) << stored;
        EXPECT_EQ(XRD_GetEventIndex(odd), newest) << stored;
        EXPECT_TRUE(Show(odd) == m_frames[3]) << stored;
        Close(odd);
    }
}

TEST_F(HistoryPosition, APlaybackOfTheCopyEndsWhereTheUserStood)
{
    const std::string doc = Path("work.trdb"), copy = Path("saved.trdb"), target = Path("played.trdb");
    TRContext* h = Open(doc);
    ASSERT_NE(h, nullptr);
    PaintThree(h, Brush(h));
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    ASSERT_EQ(XRD_SaveDocumentCopy(h, copy.c_str()), 0);
    Close(h);

    TRContext* play = XRD_PB_OpenDatabaseAndTable2(target.c_str(), copy.c_str(), IgnorePair, -kCanvas / 2,
                                                   -kCanvas / 2, kCanvas, kCanvas);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(XRD_PB_GetMaxEventIndex(play), m_ends[0]);
    int last = 0, steps = 0;
    for (int r = 0; (r = XRD_PB_PlayBackNextEvent(play, 0)) != -1 && steps < 10000; ++steps)
        last = r;
    EXPECT_EQ(last, m_ends[0]);
    XRD_PB_Close_Database(play);
    EXPECT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 10"), 1)
        << "the playback painted strokes the user took back";
}

TEST_F(HistoryPosition, AKillRightAfterTheSecondUndoReopensAtAStateTheUserSaw)
{
    // The dying process is this test run again from the start; it finds the parent's document by name.
    if (!std::getenv(kKillDocumentVariable))
        setenv(kKillDocumentVariable, Path("killed.trdb").c_str(), 1);
    const std::string doc = std::getenv(kKillDocumentVariable);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TRContext* h = Open(doc);
            if (!h)
                std::exit(3);
            PaintThree(h, Brush(h));
            XRD_UndoStroke(h);
            XRD_UndoStroke(h);
            std::raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    ASSERT_TRUE(fs::exists(doc));

    // The frames of A, A and B, and all three, painted the same way in a document of our own.
    TRContext* again = Open(doc);
    ASSERT_NE(again, nullptr);
    const auto shown = Show(again);
    EXPECT_TRUE(Painted(shown, 0, -200)) << "stroke A is gone";
    EXPECT_FALSE(Painted(shown, 0, 200)) << "stroke C, taken back before the kill, is shown";
    const bool withB = Painted(shown, 0, 0);
    // Redo brings back what lies above the state shown, one step at a time.
    ASSERT_EQ(XRD_RedoStroke(again), 0);
    const auto redone = Show(again);
    EXPECT_TRUE(Painted(redone, 0, 200) == withB);
    EXPECT_TRUE(Painted(redone, 0, 0));
    Close(again);
    EXPECT_EQ(QueryTextRows(doc, "PRAGMA integrity_check"), std::vector<std::string>{"ok|"});
}

}  // namespace
