// What the painter took back stays in the document until the painter paints again: the real program, its
// Copy and its tools looking at the document after an undo, and a reopen in the middle of the history.
#include "E2eDocument.h"
#include "E2eFixture.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cmath>

using namespace tavrin::test;
using namespace tavrin::test::strokes;

namespace {

constexpr int kFirstY = 260;
constexpr int kGap = 120;
constexpr int kLayerPosButton = 8;

// Samples row y every 20 pixels, leaving 10 pixels off each end of the stroke, and needs every
// sample dark. It looks at nothing above or below the row, so it says nothing about neighbouring
// strokes.
bool darkAlong(const XwdImage& image, int y)
{
    // A shot too small to hold the row counts as not dark, which also keeps at() inside the image.
    const int x1 = kStrokeX0 + kStep * kMotions;
    if (image.width <= x1 || image.height <= y)
        return false;
    for (int x = kStrokeX0 + 10; x < x1 - 10; x += 20)
        if (!isDark(image.at(x, y)))
            return false;
    return true;
}

}  // namespace

// Screen and document are checked apart: undone strokes must vanish from the pixels, yet
// strokesIn() must still count them in the working document.
class HistoryE2e : public E2eTest {
protected:
    // Waits for a total of exactly n strokes, so it suits only a document that had none. A failed
    // ASSERT leaves just this helper, hence the callers' ASSERT_NO_FATAL_FAILURE.
    void paint(int n, int firstY, int gap)
    {
        pressKeysIn(m_mainWindow, {});
        for (int i = 0; i < n; ++i)
            dragStroke(sandbox(), firstY + gap * i);
        ASSERT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == n; }, 30000))
            << strokesIn(sandbox().workingDocument());
    }

    // Waits for the strokes of rows [0, shown) to be on the screen and those of [shown, all) not.
    bool shows(int shown, int all)
    {
        return sandbox().waitForScreen(
            [&](const XwdImage& shot) {
                for (int i = 0; i < all; ++i) {
                    const int y = kFirstY + kGap * i;
                    // With shown = 2 and all = 4, rows 260 and 380 must carry strokes while 500
                    // and 620 must be blank.
                    if (i < shown ? !showsStrokeAt(shot, y, kWhiteAboveOnly) : !blankAt(shot, y))
                        return false;
                }
                return true;
            },
            30000, &m_shot);
    }

    // The tool panel's built-in button k (1 at the bottom) on the screen: the panel stands centred in the view
    // below the bar strip, whose top is found as the first white rows of paper less the strip's 52 rows.
    std::pair<int, int> toolButton(int k)
    {
        const WindowGeometry window = windowGeometry();
        XwdImage image;
        if (!sandbox().screenshot(&image, nullptr))
            return {-1, -1};
        const int paperTop = firstPaperRow(image, window, 2);
        const int bottom = window.y + window.height - 1;
        // With the window at y 0, 800 high, and paper from row 152, the view starts at row 100 and
        // is 700 high.
        const double viewHeight = double(window.y + window.height - (paperTop - 52));
        const int n = toolpanel::pluginCount();
        const double y = toolpanel::bottom(n, viewHeight) + toolpanel::builtInY(n, k);
        // The panel's y grows upwards from the window's last row, so it is subtracted: 300 in that
        // window gives screen row 499.
        return {window.x + 20, bottom - int(std::lround(y))};
    }

    // SIGKILL leaves the program no chance to write anything on its way out, so the document stays
    // as last written. The wait ensures it has ended before another start.
    void kill(ChildProcess* app)
    {
        app->sendSignal(SIGKILL);
        ExitStatus status;
        ASSERT_TRUE(app->wait(30000, &status));
    }

    void answerOpen(ChildProcess* app)
    {
        const std::string box = sandbox().waitForWindow("^Tavrin$", 30000, app->pid());
        ASSERT_FALSE(box.empty()) << "no question";
        pressKeysIn(box, {"Return"});
        // Compares window ids, so the question counts as answered even if another window with the
        // same title follows it.
        ASSERT_TRUE(pollUntil([&] { return sandbox().waitForWindow("^Tavrin$", 1, app->pid()) != box; }, 30000));
    }

    XwdImage m_shot;
};

TEST_F(HistoryE2e, UndoTwiceCopyTheLayerPositionToolAndRedoTwiceBringEveryStrokeBack)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "copy-redo"));
    ASSERT_NO_FATAL_FAILURE(paint(4, kFirstY, kGap));
    ASSERT_TRUE(shows(4, 4));
    pressKeysIn(m_mainWindow, {"ctrl+z", "ctrl+z"});
    ASSERT_TRUE(shows(2, 4)) << "two undos do not show two strokes";
    pressKeysIn(m_mainWindow, {"ctrl+c"});
    const std::pair<int, int> layerPos = toolButton(kLayerPosButton);
    // A failed screenshot gives -1 here, and the click would land nowhere useful.
    ASSERT_GT(layerPos.second, 0);
    click(layerPos);
    ::usleep(500 * 1000);
    pressKeysIn(m_mainWindow, {"ctrl+shift+z", "ctrl+shift+z"});
    EXPECT_TRUE(shows(4, 4)) << "Redo did not bring both strokes back";
    m_shot.savePng(screenshotFolder() + "/history-copy-redo.png");
    // Redo on the screen is not enough; the count is read again after the exit, in case closing
    // changes the document.
    EXPECT_TRUE(pollUntil([&] { return strokesIn(sandbox().workingDocument()) == 4; }, 10000))
        << strokesIn(sandbox().workingDocument());
    terminate(&app);
    EXPECT_EQ(strokesIn(sandbox().workingDocument()), 4);
}

TEST_F(HistoryE2e, AReopenWithFiveOfTwentyStrokesUndoneKeepsAllAndRedoBringsThemBack)
{
    constexpr int kStrokes = 20, kUndone = 5, kTop = 200, kCloseGap = 30;
    ChildProcess first;
    ASSERT_TRUE(launchAndWaitForWindow(&first, "twenty"));
    ASSERT_NO_FATAL_FAILURE(paint(kStrokes, kTop, kCloseGap));
    const std::string working = sandbox().workingDocument();
    const int last = queryInt(working, "SELECT max(EventIndex) FROM EventDataInfo");
    for (int i = 0; i < kUndone; ++i)
        pressKeysIn(m_mainWindow, {"ctrl+z"});
    // Row 19 lies at 200 + 30 * 19 = 770, and the five undone strokes are rows 650 to 770. The
    // last row blanks with the first undo, so this wait alone does not prove all five.
    const int lastRow = kTop + kCloseGap * (kStrokes - 1);
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& shot) { return blankAt(shot, lastRow); }, 30000, &m_shot))
        << "the undos did not take the last strokes back";
    // Killed once the document knows where the painter stands, five strokes below its end.
    int at = -1;
    ASSERT_TRUE(pollUntil(
        [&] {
            at = queryInt(working, "SELECT EventIndex FROM HistoryPosition");
            // The position must lie below the end noted before the undos, with exactly five class
            // 11 events after it; an earlier position, written after fewer undos, keeps the poll
            // going.
            return at >= 0 && at < last &&
                   queryInt(working, ("SELECT count(*) FROM EventDataInfo WHERE EventClass = 11 AND EventIndex > " +
                                      std::to_string(at)).c_str()) == kUndone;
        },
        30000))
        << "no history position five strokes down was written: " << at;
    kill(&first);

    ChildProcess second;
    ASSERT_TRUE(launchAndWaitForWindow(&second, "twenty-again"));
    ASSERT_NO_FATAL_FAILURE(answerOpen(&second));
    // The dark first row proves the document has been drawn; a canvas still empty would pass the
    // blank check alone.
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& shot) { return darkAlong(shot, kTop) && blankAt(shot, lastRow); }, 30000, &m_shot))
        << "the reopened document does not show where the painter stood";
    ::usleep(1000 * 1000);
    EXPECT_EQ(strokesIn(working), kStrokes) << "the reopen cut the undone strokes";
    for (int i = 0; i < kUndone; ++i)
        pressKeysIn(m_mainWindow, {"ctrl+shift+z"});
    EXPECT_TRUE(sandbox().waitForScreen([&](const XwdImage& shot) { return darkAlong(shot, lastRow); }, 30000, &m_shot))
        << "Redo did not bring the last stroke back";
    m_shot.savePng(screenshotFolder() + "/history-reopen-redo.png");
    terminate(&second);
    EXPECT_EQ(strokesIn(working), kStrokes);
}
