// Selections and shapes in the real program: a polygon left for the brush through the tool panel is finished
// (five corners) or abandoned (two) and the tool changes either way; a shape in a reopened document goes at the
// first Ctrl+Z and comes back with Ctrl+Shift+Z.
#include "E2eToolPanel.h"

#include <sqlite3.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace tavrin::test;

namespace {

bool isRed(uint32_t c) { return red(c) > 200 && green(c) < 60 && blue(c) < 60; }

// The plug-in events of a document: "name|corner count" for each, read with SQLite; empty when unreadable.
std::vector<std::string> pluginEventsIn(const std::string& path)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT FileNameFrom, Para4 FROM EventDataInfo WHERE EventClass = 90 ORDER BY EventIndex",
                           -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(st, 0);
            rows.push_back(std::string(name ? reinterpret_cast<const char*>(name) : "") + "|" +
                           std::to_string(int(sqlite3_column_double(st, 1))));
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

} // namespace

class SelectionShapeE2e : public E2eToolTest {
protected:
    bool start(ChildProcess* app, const std::string& tag, const std::string& file = "")
    {
        if (file.empty()) {
            if (!launchAndWaitForWindow(app, tag))
                return false;
        } else {
            if (!app->start({AppSandbox::bundleProgram(), file}, sandbox().environment(),
                            sandbox().root() + "/" + tag + ".out", sandbox().root() + "/" + tag + ".err"))
                return false;
            const std::string title = std::filesystem::path(file).stem().string();
            m_mainWindow = sandbox().waitForWindow("^" + title + "$", 60000, app->pid());
            if (m_mainWindow.empty())
                return false;
            // The killed run's work is kept aside and said so; the named document stays open.
            const std::string notice = sandbox().waitForWindow("^Tavrin$", 8000, app->pid());
            if (!notice.empty()) {
                pressKeysIn(notice, {"Return"});
                pollUntil([&] { return sandbox().waitForWindow("^Tavrin$", 1, app->pid()).empty(); }, 30000);
            }
        }
        return measureView();
    }

    // A single click well apart in time from the one before, so no two make a double click.
    void corner(std::pair<int, int> p)
    {
        sandbox().xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second), "sleep", "0.2"});
        click(p);
        sandbox().xdotool({"sleep", "0.7"});
    }
    void save(const XwdImage& shot, const std::string& name)
    {
        E2eToolTest::save(shot, "selection-shape-" + name + ".png");
    }

    // The polygon tool's button on the selection's bar, the rectangle's on the shapes' bar.
    static constexpr int kPolygonButtonX = 161, kRectangleButtonX = 129, kBarButtonY = 24;
};

TEST_F(SelectionShapeE2e, APolygonLeftForTheBrushIsFinishedWithFiveCornersAndAbandonedWithTwo)
{
    ChildProcess app;
    ASSERT_TRUE(start(&app, "polygon"));
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> corners;
        bool finished;
        int row;  // of the brush stroke after it
    };
    const Case cases[] = {
        {"two", {{300, 500}, {500, 500}}, false, 480},
        {"five", {{300, 250}, {500, 240}, {560, 330}, {480, 420}, {320, 410}}, true, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " corners");
        const int row = c.row;
        click(plugin(1));
        settle(1000);
        click(bar(kPolygonButtonX, kBarButtonY));
        settle(500);
        const size_t before = pluginEventsIn(sandbox().workingDocument()).size();
        for (const auto& p : c.corners)
            corner(at(p.first, p.second));
        XwdImage shot = settle(300);
        save(shot, std::string(c.what) + "-corners");
        // The brush button: it chooses the brush and never becomes a corner.
        click(builtIn(6));
        shot = settle();
        save(shot, std::string(c.what) + "-left");
        std::vector<std::string> events;
        if (c.finished) {
            ASSERT_TRUE(pollUntil([&] { return (events = pluginEventsIn(sandbox().workingDocument())).size() > before; },
                                  30000));
            ::usleep(500 * 1000);
            events = pluginEventsIn(sandbox().workingDocument());
            ASSERT_EQ(events.size(), before + 1) << "the polygon was recorded more than once";
            EXPECT_EQ(events.back(), "Selection|5");
        } else {
            ::usleep(1000 * 1000);
            EXPECT_EQ(pluginEventsIn(sandbox().workingDocument()).size(), before) << "an abandoned polygon was recorded";
        }
        // The brush paints: inside the polygon always, outside it only when there is no selection.
        drag(at(200, row), at(700, row), 60);
        shot = settle();
        save(shot, std::string(c.what) + "-stroke");
        EXPECT_GT(ink(pixel(shot, 420, row)), 200) << "the brush was not chosen";
        if (c.finished)
            EXPECT_EQ(ink(pixel(shot, 230, row)), 0) << "the stroke went outside the polygon's selection";
        else
            EXPECT_GT(ink(pixel(shot, 230, row)), 200) << "a selection was left behind";
    }
    terminate(&app);
    if (HasFailure())
        std::fprintf(stderr, "%s\n", sandbox().stderrOf("polygon").c_str());
}

TEST_F(SelectionShapeE2e, AShapeInAReopenedDocumentGoesAtTheFirstUndoAndComesBackWithRedo)
{
    ChildProcess painter;
    ASSERT_TRUE(start(&painter, "painter"));
    click(plugin(0));
    settle(1000);
    click(bar(kRectangleButtonX, kBarButtonY));
    settle(300);
    drag(at(650, 250), at(850, 400));
    XwdImage shot = settle();
    ASSERT_TRUE(isRed(pixel(shot, 750, 320))) << "no shape was drawn";
    ASSERT_TRUE(pollUntil([&] { return pluginEventsIn(sandbox().workingDocument()).size() == 1; }, 30000));
    painter.sendSignal(SIGKILL);
    ExitStatus status;
    ASSERT_TRUE(painter.wait(30000, &status));
    const std::string named = sandbox().root() + "/docs/shape.trdb";
    std::filesystem::create_directories(std::filesystem::path(named).parent_path());
    std::filesystem::copy_file(sandbox().workingDocument(), named);

    ChildProcess app;
    ASSERT_TRUE(start(&app, "reopened", named)) << sandbox().stderrOf("reopened");
    shot = settle();
    save(shot, "reopened");
    ASSERT_TRUE(isRed(pixel(shot, 750, 320))) << "the reopened document does not show its shape";
    pressKeysIn(m_mainWindow, {"ctrl+z"});
    shot = settle();
    save(shot, "reopened-undo");
    EXPECT_FALSE(isRed(pixel(shot, 750, 320))) << "the first Ctrl+Z left the shape";
    EXPECT_EQ(ink(pixel(shot, 750, 320)), 0);
    pressKeysIn(m_mainWindow, {"ctrl+shift+z"});
    shot = settle();
    save(shot, "reopened-redo");
    EXPECT_TRUE(isRed(pixel(shot, 750, 320))) << "Ctrl+Shift+Z did not bring the shape back";
    terminate(&app);
    if (HasFailure())
        std::fprintf(stderr, "%s\n", sandbox().stderrOf("reopened").c_str());
}
