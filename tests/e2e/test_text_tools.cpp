// Text and filters in the real program: the text tool, a click on the canvas and keys typed make a text layer
// that the window shows, the text bar's right alignment is stored with it; the filter list puts "Brightness" on
// a painted layer and the filter bar's slider makes it lighter on screen and in the document.
#include "E2eFixture.h"

#include <canvora/canvora.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace tavrin::test;

namespace {

constexpr int kBarStrip = 50;
constexpr int kPanelWidth = 40;

int brightness(uint32_t rgb)
{
    return int((rgb >> 16) & 0xff) + int((rgb >> 8) & 0xff) + int(rgb & 0xff);
}

bool isWhite(uint32_t rgb)
{
    return ((rgb >> 16) & 0xff) > 235 && ((rgb >> 8) & 0xff) > 235 && (rgb & 0xff) > 235;
}

// The events of a document as (class, file name), read with SQLite itself; empty while it cannot be read.
std::vector<std::pair<int, std::string>> events(const std::string& path)
{
    std::vector<std::pair<int, std::string>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT EventClass, FileName FROM EventDataInfo ORDER BY EventIndex", -1, &st,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* name = sqlite3_column_text(st, 1);
                out.emplace_back(sqlite3_column_int(st, 0), name ? reinterpret_cast<const char*>(name) : "");
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace

class TextToolsE2e : public E2eTest {
protected:
    // Finds the window and its GL view: the view ends at the window's bottom; the tool panel is centred in the
    // view below its 50-point bar strip, which tells whether the first paper row is the view's top (no bar
    // drawn) or the strip's bottom.
    void measure()
    {
        m_window = windowGeometry();
        ASSERT_GT(m_window.width, 600);
        m_viewBottom = m_window.y + m_window.height - 1;
        XwdImage shot;
        int panelTop = -1, panelBottom = -1;
        auto found = [&](const XwdImage& image) {
            m_paper = firstPaperRow(image, m_window, 2);
            if (m_paper < 0)
                return false;
            const int column = m_window.x + 13;
            auto paper = [&](int row) { return (image.at(column, row) & 0xffffff) == 0xffffff; };
            int y = std::min(m_viewBottom, image.height - 1);
            while (y > m_paper && paper(y))
                --y;
            panelBottom = y;
            while (y > m_paper && !paper(y))
                --y;
            panelTop = y + 1;
            return panelBottom - panelTop > 400;
        };
        ASSERT_TRUE(sandbox().waitForScreen(found, 60000, &shot)) << "no tool panel";
        const int height = 2 * (m_viewBottom - (panelTop + panelBottom) / 2) + kBarStrip;
        const int top = m_viewBottom - height + 1;
        m_viewTop = std::abs(top - m_paper) < std::abs(top - (m_paper - kBarStrip)) ? m_paper : m_paper - kBarStrip;
        m_paper = m_viewTop + kBarStrip;
    }
    // Screen point of a scene point (origin at the view's lower-left corner, y up).
    std::pair<int, int> screen(double x, double y) const
    {
        return {m_window.x + int(std::lround(x)), m_viewBottom - int(std::lround(y))};
    }
    // Screen point of a point of the bar strip given from the strip's lower-left corner.
    std::pair<int, int> inBar(double x, double y) const { return {m_window.x + int(std::lround(x)), m_paper - int(y)}; }
    // The tool panel's built-in button k (1 at the bottom), for a panel of n plug-ins.
    std::pair<int, int> toolButton(int k) const
    {
        const int n = toolpanel::pluginCount();
        const int viewHeight = m_viewBottom - m_viewTop + 1;
        const double s = kPanelWidth - 10;
        return screen(10 + s / 2 + 5, toolpanel::bottom(n, viewHeight) + toolpanel::builtInY(n, k));
    }
    // Clicks a tool button until it shows its marked picture: on a busy machine the first click can come before
    // the view takes input.
    void pickTool(int k)
    {
        const std::pair<int, int> at = toolButton(k);
        auto box = [&](const XwdImage& image) {
            uint64_t sum = 0;
            for (int y = at.second - 10; y <= at.second + 10; ++y)
                for (int x = at.first - 10; x <= at.first + 10; ++x)
                    sum = sum * 31 + (image.at(x, y) & 0xffffff);
            return sum;
        };
        XwdImage before;
        ASSERT_TRUE(sandbox().screenshot(&before, nullptr));
        const uint64_t unmarked = box(before);
        XwdImage shot;
        for (int attempt = 0; attempt < 5; ++attempt) {
            click(at);
            if (sandbox().waitForScreen([&](const XwdImage& image) { return box(image) != unmarked; }, 5000, &shot))
                return;
        }
        FAIL() << "tool button " << k << " does not show as picked";
    }
    // Starts the program and picks the text tool; false, with the failure recorded, when it does not get there.
    bool startWithTextTool(ChildProcess* app, const std::string& tag)
    {
        if (!launchAndWaitForWindow(app, tag)) {
            ADD_FAILURE() << "the program does not start";
            return false;
        }
        measure();
        if (HasFatalFailure())
            return false;
        pickTool(3);
        return !HasFatalFailure();
    }
    void save(const XwdImage& image, const std::string& name) const
    {
        image.savePng(screenshotFolder() + "/" + name + ".png");
    }

    WindowGeometry m_window;
    int m_paper = -1, m_viewTop = -1, m_viewBottom = -1;
};

TEST_F(TextToolsE2e, TypedTextBecomesAVisibleTextLayerAlignedRight)
{
    ChildProcess app;
    if (!startWithTextTool(&app, "text"))
        return;
    // The new text's base line runs 800 points to the right of the click, so its right end stays in the window.
    const std::pair<int, int> at = {m_window.x + 150, m_paper + 250};
    XwdImage shot;
    auto blank = [](const XwdImage& image, int x0, int x1, int y) {
        for (int yy = y - 60; yy < y + 20; yy += 3)
            for (int x = x0; x < x1; x += 3)
                if (!isWhite(image.at(x, yy)))
                    return false;
        return true;
    };
    auto atClick = [&](const XwdImage& image) { return blank(image, at.first, at.first + 120, at.second); };
    auto atLineEnd = [&](const XwdImage& image) {
        return blank(image, at.first + 650, at.first + 820, at.second);
    };
    ASSERT_TRUE(sandbox().waitForScreen(atClick, 30000, &shot));
    click(at);
    sandbox().xdotool({"windowfocus", "--sync", m_mainWindow});
    sandbox().xdotool({"type", "--delay", "80", "Hi"});
    const bool shown = sandbox().waitForScreen(
        [&](const XwdImage& image) { return !atClick(image) && atLineEnd(image); }, 30000, &shot);
    save(shot, "text-typed");
    ASSERT_TRUE(shown) << "the typed text is not shown where the canvas was clicked";

    // Right alignment from the text bar, once the half second after the new layer filled the bar is over: the
    // text moves to the base line's right end.
    sandbox().xdotool({"sleep", "1"});
    click(inBar(60 + 432, 26));
    const bool aligned = sandbox().waitForScreen(
        [&](const XwdImage& image) { return atClick(image) && !atLineEnd(image); }, 30000, &shot);
    save(shot, "text-aligned");
    EXPECT_TRUE(aligned) << "the window does not show the text at the base line's right end";
    terminate(&app);

    const auto log = events(sandbox().workingDocument());
    std::string lastText, lastFormat;
    for (const auto& [eventClass, name] : log) {
        if (eventClass == 61)
            lastText = name;
        if (eventClass == 62)
            lastFormat = name;
    }
    EXPECT_EQ(lastText, "Hi");
    EXPECT_NE(lastFormat.find("Align=2 "), std::string::npos) << lastFormat;
}

// The pieces of ink (8-connected runs of pixels that are not white, of at least a few pixels) in a rectangle.
int inkPieces(const XwdImage& image, int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, image.width - 1), y1 = std::min(y1, image.height - 1);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0)
        return 0;
    std::vector<int> seen(size_t(w) * size_t(h), 0);
    int pieces = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * w + x] || isWhite(image.at(x0 + x, y0 + y)))
                continue;
            int size = 0;
            stack.assign(1, {x, y});
            seen[size_t(y) * w + x] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++size;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] ||
                            isWhite(image.at(x0 + nx, y0 + ny)))
                            continue;
                        seen[size_t(ny) * w + nx] = 1;
                        stack.emplace_back(nx, ny);
                    }
            }
            pieces += size >= 12;
        }
    return pieces;
}

// Arabic typed into the text tool is shown joined: of "salaam" the first three letters are one piece of ink and
// the last one another, where letters drawn apart would be four.
TEST_F(TextToolsE2e, TypedArabicIsShownJoined)
{
    ChildProcess app;
    if (!startWithTextTool(&app, "arabic"))
        return;
    const std::pair<int, int> at = {m_window.x + 150, m_paper + 250};
    auto blank = [&](const XwdImage& image) {
        for (int yy = at.second - 60; yy < at.second + 20; yy += 3)
            for (int x = at.first; x < at.first + 300; x += 3)
                if (!isWhite(image.at(x, yy)))
                    return false;
        return true;
    };
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen(blank, 30000, &shot));
    click(at);
    sandbox().xdotool({"windowfocus", "--sync", m_mainWindow});
    auto pieces = [&](const XwdImage& image) {
        return inkPieces(image, at.first - 20, at.second - 80, at.first + 400, at.second + 30);
    };
    auto ink = [&](const XwdImage& image) {
        int count = 0;
        for (int y = at.second - 80; y < at.second + 30; ++y)
            for (int x = at.first - 20; x < at.first + 400; ++x)
                count += !isWhite(image.at(x, y));
        return count;
    };
    // One letter at a time, each once the last is shown: xdotool maps a letter outside the keyboard's map to a
    // spare key first, and a letter typed before the program has seen that mapping is lost (it is typed again).
    for (const char* letter : {"\xd8\xb3", "\xd9\x84", "\xd8\xa7", "\xd9\x85"}) {
        ASSERT_TRUE(sandbox().screenshot(&shot, nullptr));
        const int before = ink(shot);
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            sandbox().xdotool({"type", "--delay", "150", letter});
            shown = sandbox().waitForScreen([&](const XwdImage& image) { return ink(image) != before; }, 5000, &shot);
        }
        ASSERT_TRUE(shown) << "a typed letter is not shown";
    }
    const bool joined = sandbox().waitForScreen([&](const XwdImage& image) { return pieces(image) == 2; }, 30000, &shot);
    save(shot, "text-arabic");
    EXPECT_TRUE(joined) << "pieces of ink: " << pieces(shot);
    // The typed text is kept once the text field loses the keyboard: the left alignment button takes it.
    click(inBar(60 + 366, 26));
    sandbox().xdotool({"sleep", "0.5"});
    terminate(&app);
    std::string lastText;
    for (const auto& [eventClass, name] : events(sandbox().workingDocument()))
        if (eventClass == 61)
            lastText = name;
    EXPECT_EQ(lastText, "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
}

// The font dialog's choices reach the text on screen: a URW family changes the typed word's look, and the
// dialog's own default font brings the first look back.
TEST_F(TextToolsE2e, FontsPickedInTheDialogChangeTheText)
{
    ChildProcess app;
    if (!startWithTextTool(&app, "fonts"))
        return;
    const std::pair<int, int> at = {m_window.x + 150, m_paper + 250};
    auto region = [&](const XwdImage& image) {
        std::vector<uint32_t> pixels;
        for (int y = at.second - 90; y < at.second + 40; ++y)
            for (int x = at.first - 20; x < at.first + 600; ++x)
                pixels.push_back(image.at(x, y) & 0xffffff);
        return pixels;
    };
    auto inked = [&](const XwdImage& image) {
        int count = 0;
        for (uint32_t p : region(image))
            count += !isWhite(p);
        return count;
    };
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return inked(image) == 0; }, 30000, &shot));
    click(at);
    sandbox().xdotool({"windowfocus", "--sync", m_mainWindow});
    sandbox().xdotool({"type", "--delay", "80", "Hamburg"});
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return inked(image) > 800; }, 30000, &shot));
    sandbox().xdotool({"sleep", "1"});
    ASSERT_TRUE(sandbox().screenshot(&shot, nullptr));
    const std::vector<uint32_t> first = region(shot);

    click(inBar(60 + 294, 26));
    const std::string dialog = sandbox().waitForWindow("^Select Font$", 30000, app.pid());
    ASSERT_FALSE(dialog.empty()) << "no font dialog";
    // Out of the text's way (there is no window manager to place it).
    sandbox().xdotool({"windowmove", "--sync", dialog, std::to_string(m_window.x + 620), std::to_string(at.second + 60)});
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return region(image) == first; }, 30000, &shot))
        << "the dialog covers the text";
    // The family list has the keyboard: typing a name picks it.
    pressKeysIn(dialog, {});
    sandbox().xdotool({"type", "--delay", "80", "Nimbus Roman"});
    const bool changed = sandbox().waitForScreen(
        [&](const XwdImage& image) { return inked(image) > 800 && region(image) != first; }, 30000, &shot);
    save(shot, "font-urw");
    EXPECT_TRUE(changed) << "the URW family does not reach the text";

    // The dialog's default font, by the name it shows for it.
    sandbox().xdotool({"sleep", "1"});
    pressKeysIn(dialog, {});
    sandbox().xdotool({"type", "--delay", "80", "Sans Serif"});
    const bool back = sandbox().waitForScreen([&](const XwdImage& image) { return region(image) == first; }, 30000, &shot);
    save(shot, "font-default");
    EXPECT_TRUE(back) << "the default font does not reach the text";
    terminate(&app);
}

TEST_F(TextToolsE2e, BrightnessFromTheListAndTheSliderLightensThePainting)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "filter"));
    measure();
    if (HasFatalFailure())
        return;
    // A dark stroke with the brush, the tool at start.
    const int sy = m_paper + 300, sx = m_window.x + 400;
    std::vector<std::string> args = {"mousemove", std::to_string(sx), std::to_string(sy), "mousedown", "1"};
    for (int i = 1; i <= 40; ++i)
        args.insert(args.end(), {"mousemove", std::to_string(sx + 5 * i), std::to_string(sy)});
    args.insert(args.end(), {"mouseup", "1"});
    sandbox().xdotool(args);
    XwdImage shot;
    const std::pair<int, int> probe = {sx + 100, sy};
    auto dark = [&](const XwdImage& image) { return brightness(image.at(probe.first, probe.second)) < 300; };
    ASSERT_TRUE(sandbox().waitForScreen(dark, 60000, &shot)) << "the stroke is not shown";
    const int painted = brightness(shot.at(probe.first, probe.second));

    pickTool(2);
    if (HasFatalFailure())
        return;
    click(inBar(60 + 166, 27));  // the drop-down
    int position = -1;
    ASSERT_GE(XRD_GetAlgorithmFromName("Brightness", &position), 0);
    ASSERT_GE(position, 0);
    // The list hangs under the drop-down: its table starts below its 23-point title bar, rows 30 high.
    const double rowY = (m_viewBottom - m_viewTop + 1) - kBarStrip - 23 - 30 * (position + 1) - 15;
    sandbox().xdotool({"sleep", "0.5"});
    click(screen(75 + 40, rowY));
    sandbox().xdotool({"sleep", "1"});
    sandbox().waitForScreen([](const XwdImage&) { return true; }, 5000, &shot);
    save(shot, "filter-chosen");

    // The first parameter's slider: its track starts an eighth of a cell into the container, a third up the bar.
    const double u = (m_window.width - 60 - 179) / 9.0;
    const double left = 60 + 179 + 0.125 * u;
    const auto from = inBar(left + 30, 50.0 / 3 + 1);
    const auto to = inBar(left + 45, 50.0 / 3 + 1);
    std::vector<std::string> dragArgs = {"mousemove", std::to_string(from.first), std::to_string(from.second),
                                         "mousedown", "1"};
    for (int i = 1; i <= 10; ++i)
        dragArgs.insert(dragArgs.end(), {"mousemove", std::to_string(from.first + (to.first - from.first) * i / 10),
                                         std::to_string(from.second)});
    dragArgs.insert(dragArgs.end(), {"mouseup", "1"});
    sandbox().xdotool(dragArgs);
    const bool lighter = sandbox().waitForScreen(
        [&](const XwdImage& image) { return brightness(image.at(probe.first, probe.second)) > painted + 60; }, 30000,
        &shot);
    save(shot, "filter-lighter");
    EXPECT_TRUE(lighter) << "the painting is not lighter after the slider";
    terminate(&app);

    const auto log = events(sandbox().workingDocument());
    std::vector<std::string> chains;
    for (const auto& [eventClass, name] : log) {
        if (name.find("Brightness") != std::string::npos)
            chains.push_back(name);
    }
    ASSERT_GE(chains.size(), 2u) << "the filter and the released slider are both recorded";
    EXPECT_NE(chains.back(), chains.front()) << "the released value is stored: " << chains.back();
}
