// Where the user stands in the history belongs to the document: a document left after undoing, saved as
// a copy, killed or played back shows what the user last saw, and redo goes on from there. Through
// canvora.h and the shipped library only; the files are read back with plain SQL.
#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <TempDir.h>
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
using tavrin::test::OffscreenTarget;
using tavrin::test::QueryFirstInt;
using tavrin::test::QueryTextRows;

namespace {

constexpr int kCanvas = 1024;
constexpr unsigned kRed = 0x0000FFu;
constexpr const char* kKillDocumentVariable = "TAVRIN_HISTORY_KILL_DOCUMENT";
const std::string kPositionRows = "SELECT EventIndex FROM HistoryPosition";
const std::string kHasPositionTable = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'HistoryPosition'";

int IgnorePair(int, int) { return 0; }

class HistoryPosition : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_TRUE(fs::exists(package)) << package;
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        m_target = std::make_unique<OffscreenTarget>(kCanvas, kCanvas);
        ASSERT_TRUE(m_target->complete());
    }

    void TearDown() override
    {
        while (!m_open.empty())
            Close(m_open.back());
        m_target.reset();
        XRD_Exit();
    }

    std::string Path(const std::string& name) const { return m_dir.file(name); }

    TRContext* Open(const std::string& path)
    {
        TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnorePair, -kCanvas / 2, -kCanvas / 2, kCanvas,
                                                 kCanvas, kCanvas, kCanvas);
        if (h) {
            m_open.push_back(h);
            XRD_StartRefreshing(h);
        }
        return h;
    }

    void Close(TRContext* h)
    {
        for (auto it = m_brushes.begin(); it != m_brushes.end();)
            if (it->first == h) {
                XRD_DestroyBursh(h, it->second);
                it = m_brushes.erase(it);
            } else {
                ++it;
            }
        m_open.erase(std::remove(m_open.begin(), m_open.end(), h), m_open.end());
        XRD_CloseDatabase(h);
    }

    // As the application does at open: the brush is made first.
    void* Brush(TRContext* h)
    {
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        EXPECT_NE(brush, nullptr);
        if (brush)
            m_brushes.emplace_back(h, brush);
        return brush;
    }

    // The whole canvas as the canvas view shows it, once the refresh is complete.
    std::vector<uint8_t> Show(TRContext* h)
    {
        XRD_WaitRefreshed2(h);
        XRD_CanvasDisplayPrepare(h);
        const float w = float(kCanvas);
        const float ortho[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / w, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        XRD_Set_GLShaderMatrix(h, 0, ortho);
        XRD_Set_GLShaderMatrix(h, 1, identity);
        XRD_Set_GLShaderMatrix(h, 2, ortho);
        XRD_Set_ViewWindowSize(h, kCanvas, kCanvas);
        void* pair[2] = {tavrin::test::GLTestContext::shared().nativeContext(), nullptr};
        XRD_Set_CGLContextObject(h, pair);
        m_target->bind();
        glViewport(0, 0, kCanvas, kCanvas);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        XRD_CanvasDisplay2(h, trpoint{0, 0}, trpoint{w, w}, trpoint{0, 0}, trpoint{w, w});
        glFinish();
        return m_target->readPixels();
    }

    // A horizontal stroke at y, as the application sends one.
    static void Stroke(TRContext* h, void* brush, int y)
    {
        XRD_BeginOneStroke(h);
        for (int x = -300, i = 0; x <= 300; x += 8, ++i)
            XRD_StrokeTo(h, brush, kRed, x, y, 0.8f, i == 0 ? 5.1f : 0.016f);
        XRD_StrokeTo(h, brush, kRed, 300, y, 0.8f, -1.0f);
        XRD_EndOneStroke(h);
    }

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

    tavrin::test::TempDir m_dir;
    std::vector<TRContext*> m_open;
    std::vector<std::pair<TRContext*, void*>> m_brushes;
    std::unique_ptr<OffscreenTarget> m_target;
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
