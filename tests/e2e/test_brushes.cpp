// Brushes in the real program: a favourite chosen on the brush bar paints its own stroke, a dragged favourite
// reorders the favourites file, the eraser tool erases, and the brush selector's pick becomes the
// eighth favourite and the brush in use.
#include "E2eFixture.h"

#include <QImage>

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tavrin::test;
using namespace tavrin::test::strokes;

namespace {

std::vector<std::string> words(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// The entry of the brush the document logged as created last.
std::string lastCreatedBrush(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string name;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT FileName FROM EventDataInfo WHERE EventClass = 3 ORDER BY EventIndex DESC",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return name;
}

QSize pictureSize(const char* name)
{
    return QImage(QString::fromStdString(std::string(TAVRIN_BUNDLE_RESOURCES) + "/" + name)).size();
}

} // namespace

class BrushesE2e : public E2eTest {
protected:
    // Launches and waits until the canvas shows under the brush bar; finds the view's top row on the screen.
    void startApp(ChildProcess* app, const std::string& tag)
    {
        ASSERT_TRUE(launchAndWaitForWindow(app, tag));
        m_window = windowGeometry();
        // The paper is pure white; the toolbar's light grey is not.
        auto paperRow = [&](const XwdImage& image, int y) {
            for (int i = 2; i < 6; ++i)
                if ((image.at(m_window.x + m_window.width * i / 8, y) & 0xffffff) != 0xffffff)
                    return false;
            return true;
        };
        ASSERT_TRUE(sandbox().waitForScreen(
            [&](const XwdImage& image) {
                int run = 0;
                for (int y = std::max(0, m_window.y); y < std::min(image.height, m_window.y + m_window.height); ++y) {
                    run = paperRow(image, y) ? run + 1 : 0;
                    if (run == 30) {
                        // Once the first frame has made the bar, the bar strip's 50 rows and the bar's bottom
                        // edge (2 rows more, not white) stand above the paper.
                        // The bar comes with the tool panel, in the same frame.
                        const int paperTop = y - 29;
                        m_viewTop = paperTop - 52;
                        const int middle = m_window.y + m_window.height / 2;
                        return m_viewTop > m_window.y && !paperRow(image, paperTop - 1) &&
                               !isWhite(image.at(m_window.x + 13, middle));
                    }
                }
                return false;
            },
            60000, &m_shot))
            << "no canvas under a bar strip";
    }

    // A point of the view (origin at its lower-left corner, y up) on the screen.
    std::pair<int, int> screen(double x, double y) const
    {
        const int bottom = m_window.y + m_window.height - 1;
        return {m_window.x + int(std::lround(x)), bottom - int(std::lround(y))};
    }
    int viewHeight() const { return m_window.y + m_window.height - m_viewTop; }
    // The centre of a brush bar's slot (the replace button's slot is 8).
    std::pair<int, int> barSlot(int slot) const { return screen(100 + 40 * slot, viewHeight() - 50 + 26); }
    void dragTo(std::pair<int, int> from, std::pair<int, int> to, int steps)
    {
        std::vector<std::string> args = {"mousemove", std::to_string(from.first), std::to_string(from.second),
                                         "mousedown", "1", "mousemove", std::to_string(from.first + 2),
                                         std::to_string(from.second), "sleep", "0.1"};
        for (int i = 1; i <= steps; ++i)
            args.insert(args.end(), {"mousemove", std::to_string(from.first + (to.first - from.first) * i / steps),
                                     std::to_string(from.second), "sleep", "0.05"});
        args.insert(args.end(), {"mouseup", "1"});
        sandbox().xdotool(args);
    }
    // Rows around y at column x that are not white.
    static int paintedRows(const XwdImage& image, int x, int y)
    {
        int rows = 0;
        for (int dy = -40; dy <= 40; ++dy)
            rows += !isWhite(image.at(x, y + dy));
        return rows;
    }
    std::string favouritesFile() { return sandbox().dataFolder() + "/favouritebrushconfig.txt"; }
    void save(const std::string& name) { m_shot.savePng(screenshotFolder() + "/" + name + ".png"); }

    WindowGeometry m_window;
    int m_viewTop = -1;
    XwdImage m_shot;
};

TEST_F(BrushesE2e, TheFourthFavouritePaintsAnotherStrokeThanTheFirst)
{
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(startApp(&app, "favourites"));
    const int y1 = m_viewTop + 300, y2 = m_viewTop + 500;
    dragStroke(sandbox(), y1);
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& i) { return paintedRows(i, 400, y1) > 0; }, 30000,
                                        &m_shot));
    click(barSlot(3));
    dragStroke(sandbox(), y2);
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& i) { return paintedRows(i, 400, y2) > 0; }, 30000,
                                        &m_shot));
    save("brushes-favourites");
    const int first = paintedRows(m_shot, 400, y1), fourth = paintedRows(m_shot, 400, y2);
    EXPECT_GT(first, fourth + 3) << "the first favourite is the wider brush (" << first << " / " << fourth << ")";
    // And its paint is another: the pencil's is lighter.
    uint32_t darkest1 = 0xffffff, darkest2 = 0xffffff;
    for (int dy = -40; dy <= 40; ++dy) {
        darkest1 = std::min(darkest1, m_shot.at(400, y1 + dy) & 0xff);
        darkest2 = std::min(darkest2, m_shot.at(400, y2 + dy) & 0xff);
    }
    EXPECT_NE(darkest1, darkest2);
    terminate(&app);
    EXPECT_EQ(lastCreatedBrush(sandbox().workingDocument()), "pencil_1.bru");
}

TEST_F(BrushesE2e, ADraggedFavouriteReordersTheFavouritesFile)
{
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(startApp(&app, "reorder"));
    ASSERT_EQ(words(favouritesFile()),
              (std::vector<std::string>{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1",
                                        "chalk_1"}))
        << "the bundle's favourites were not copied to the program's folder";
    click(barSlot(3));
    const auto to = barSlot(1);
    dragTo(barSlot(3), {to.first + 5, to.second}, 10);
    EXPECT_TRUE(pollUntil(
        [&] {
            return words(favouritesFile()) ==
                   std::vector<std::string>{"brush_1", "pencil_1", "pen_1", "brush_2", "brush_3", "brush_4", "Blur_1",
                                            "chalk_1"};
        },
        20000))
        << "favourites now: " << readTextFile(favouritesFile());
    ASSERT_TRUE(sandbox().screenshot(&m_shot, nullptr));
    save("brushes-reordered");
    terminate(&app);
}

TEST_F(BrushesE2e, TheEraserToolErasesAStroke)
{
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(startApp(&app, "eraser"));
    const int y = m_viewTop + 300;
    click(barSlot(5));  // brush_4
    dragStroke(sandbox(), y);
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& i) { return paintedRows(i, 400, y) > 0; }, 30000,
                                        &m_shot));
    // The tool panel's eraser: the fifth built-in button from the bottom; each shipped plug-in adds a button
    // above them.
    const int n = toolpanel::pluginCount();
    const double panelY = toolpanel::bottom(n, viewHeight());
    auto barPixels = [&](const XwdImage& image) {
        std::vector<uint32_t> row;
        for (int x = barSlot(0).first - 20; x < barSlot(8).first + 20; ++x)
            row.push_back(image.at(x, barSlot(0).second));
        return row;
    };
    const std::vector<uint32_t> brushBar = barPixels(m_shot);
    click(screen(20, panelY + toolpanel::builtInY(n, 5)));
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return barPixels(image) != brushBar; }, 30000,
                                        &m_shot))
        << "the eraser bar did not replace the brush bar";
    // Three passes of the eraser over the stroke.
    for (int pass = 0; pass < 3; ++pass)
        dragStroke(sandbox(), y);
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            for (int x = kStrokeX0 + 40; x < kStrokeX0 + kStep * kMotions - 40; x += 40)
                if (paintedRows(image, x, y) > 0)
                    return false;
            return true;
        },
        30000, &m_shot))
        << "paint is left on the stroke's path";
    save("brushes-erased");
    terminate(&app);
    EXPECT_EQ(lastCreatedBrush(sandbox().workingDocument()), "eraser_1.bru");
}

TEST_F(BrushesE2e, TheSelectorsPickBecomesTheEighthFavouriteAndPaints)
{
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(startApp(&app, "selector"));
    click(barSlot(8));
    // The selector slides in at x 400, its top under the bar strip; its own parts by the pictures' sizes.
    const QSize bottom = pictureSize("replacebrush_bottom.png"), done = pictureSize("replacebrush_done.png");
    ASSERT_FALSE(bottom.isEmpty());
    ASSERT_FALSE(done.isEmpty());
    const double B = 300.0 / bottom.width() * bottom.height();
    const double panelY = viewHeight() - 50 - 480;
    auto inPanel = [&](double x, double y) { return screen(400 + x, panelY + y); };
    // Its Done button is the blue one in the bottom strip (a white tick in its middle).
    const auto doneAt = inPanel(300 - done.width() + 10 - done.width() / 2 + 4, B / 2);
    struct SaveAtEnd {
        XwdImage* shot;
        ~SaveAtEnd() { shot->savePng(screenshotFolder() + "/brushes-selector-last.png"); }
    } saveAtEnd{&m_shot};
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return !isWhite(image.at(doneAt.first, doneAt.second)); },
                                        30000, &m_shot))
        << "no selector at " << doneAt.first << "," << doneAt.second << " (view top " << m_viewTop << ")";
    sleep(1);
    const double tabTop = B + 120 + (480 - 23 - 120 - B - 80);
    click(inPanel(90, tabTop - 15));          // tab 1
    click(inPanel(67.5, tabTop - 30 - 26.25));  // its second brush: pen_2
    // The preview paints its test stroke with it.
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            for (int x = 20; x < 280; x += 2)
                for (int y = int(B) + 10; y < int(B) + 110; y += 2)
                    if (isDark(image.at(inPanel(x, y).first, inPanel(x, y).second)))
                        return true;
            return false;
        },
        30000, &m_shot))
        << "the preview shows no stroke";
    save("brushes-selector");
    click(doneAt);
    EXPECT_TRUE(pollUntil([&] { auto w = words(favouritesFile()); return w.size() >= 8 && w[7] == "pen_2"; }, 20000))
        << "favourites now: " << readTextFile(favouritesFile());
    sleep(1);
    const int y = m_viewTop + 400;
    dragStroke(sandbox(), y);
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            for (int x = kStrokeX0; x < kStrokeX0 + kStep * kMotions; x += 4)
                if (paintedRows(image, x, y) > 0)
                    return true;
            return false;
        },
        30000, &m_shot))
        << "the pick painted nothing";
    save("brushes-picked");
    terminate(&app);
    EXPECT_EQ(lastCreatedBrush(sandbox().workingDocument()), "pen_2.bru");
}
