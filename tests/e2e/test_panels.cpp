// The docked panels and the simple bars in the real program: a colour chosen on the wheel paints, the layer
// panel's rows and buttons reach the working document, the wheel zooms, a background cell tiles, a typed angle
// turns the layer, and a playback is paused, slowed, resumed and left from its bar.
#include "E2eFixture.h"

#include <QImage>
#include <QString>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

using namespace tavrin::test;
using namespace tavrin::test::strokes;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb rgbOf(uint32_t p)
{
    return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
}

bool isRed(uint32_t p)
{
    const Rgb c = rgbOf(p);
    return c.r > 200 && c.g < 70 && c.b < 70;
}

// A picture of the bundle's resources, for the sizes the bars lay themselves out by.
QSize pictureSize(const char* name)
{
    return QImage(QString::fromStdString(std::string(TAVRIN_BUNDLE_RESOURCES) + "/" + name)).size();
}

struct LayerRow {
    int id;
    double order;
    int visible;
};

// The working document's layers, lowest first, and the layer each stroke point of the log was painted on.
bool readLayers(const std::string& path, std::vector<LayerRow>* layers, std::vector<int>* strokeLayers)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    bool ok = true;
    auto query = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        ok = ok && rc == SQLITE_DONE;
        sqlite3_finalize(st);
    };
    layers->clear();
    strokeLayers->clear();
    query("SELECT layerID, dOrder, bVisible FROM Layer WHERE layerType <> 3 ORDER BY dOrder", [&](sqlite3_stmt* st) {
        layers->push_back({sqlite3_column_int(st, 0), sqlite3_column_double(st, 1), sqlite3_column_int(st, 2)});
    });
    query("SELECT DISTINCT layerID FROM StrokesDataInfo", [&](sqlite3_stmt* st) {
        strokeLayers->push_back(sqlite3_column_int(st, 0));
    });
    sqlite3_close(db);
    return ok;
}

bool readEventClasses(const std::string& path, std::vector<int>* classes)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT EventClass FROM EventDataInfo ORDER BY EventIndex", -1, &st, nullptr) ==
              SQLITE_OK;
    classes->clear();
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW)
        classes->push_back(sqlite3_column_int(st, 0));
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

} // namespace

class PanelsE2e : public E2eTest {
protected:
    // Starts the program and measures where its GL view stands: from the first rows of pure paper under the
    // toolbar to the window's bottom.
    void startApp(const std::string& tag)
    {
        ASSERT_TRUE(launchAndWaitForWindow(&m_app, tag));
        std::istringstream out(sandbox().xdotool({"getwindowgeometry", "--shell", m_mainWindow}));
        std::string line;
        while (std::getline(out, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                m_x = value;
            else if (key == "Y")
                m_y = value;
            else if (key == "WIDTH")
                m_w = value;
            else if (key == "HEIGHT")
                m_h = value;
        }
        XwdImage shot;
        ASSERT_TRUE(sandbox().waitForScreen(
            [&](const XwdImage& image) {
                int run = 0;
                for (int y = std::max(0, m_y); y < m_y + m_h / 2; ++y) {
                    bool paper = true;
                    for (int x = m_x + 80; x < m_x + m_w - kDockedPanelsWidth && paper; x += 37)
                        paper = (image.at(x, y) & 0xffffff) == 0xffffff;
                    run = paper ? run + 1 : 0;
                    if (run == 30) {
                        // The view's top 50 rows are the bar strip, which the brush bar fills from the start, its
                        // bottom edge 2 rows more.
                        m_viewTop = std::max(m_y, y - 29 - 52);
                        m_viewH = m_y + m_h - m_viewTop;
                        return isDark(image.at(colourWheelCentre().first, colourWheelCentre().second));
                    }
                }
                return false;
            },
            60000, &shot))
            << "no view with the colour panel's dark wheel";
        m_viewH = m_y + m_h - m_viewTop;
        savePicture(shot, tag + "-start");
    }
    float gap() const { return std::max(0.f, (float(m_viewH) - 640.f) / 3.f); }
    // Scene coordinates (origin at the view's lower-left corner, y up) to the screen.
    std::pair<int, int> screen(float x, float y) const
    {
        return {m_x + int(std::lround(x)), m_viewTop + m_viewH - 1 - int(std::lround(y))};
    }
    std::pair<int, int> colourWheelCentre() const
    {
        // The picker fills the colour panel above its 60-point strip; the wheel sits left of the brightness slider.
        const float px = float(m_w) - 200.f, py = 2.f * gap() + 320.f + 60.f;
        return screen(px + 83.f, py + 78.5f);
    }
    void drag(std::pair<int, int> from, std::pair<int, int> to, int steps = 30)
    {
        std::vector<std::string> args = {"mousemove", std::to_string(from.first), std::to_string(from.second),
                                         "mousedown", "1"};
        for (int i = 1; i <= steps; ++i)
            args.insert(args.end(), {"mousemove", std::to_string(from.first + (to.first - from.first) * i / steps),
                                     std::to_string(from.second + (to.second - from.second) * i / steps)});
        args.insert(args.end(), {"mouseup", "1"});
        sandbox().xdotool(args);
    }
    void savePicture(const XwdImage& image, const std::string& name)
    {
        image.savePng(screenshotFolder() + "/panels-" + name + ".png");
    }
    // The plug-in bundles the program loads, each a button of the tool panel.
    static int pluginCount()
    {
        int n = 0;
        const std::filesystem::path folder = std::filesystem::path(TAVRIN_BUNDLE_RESOURCES).parent_path() / "PlugIns";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            n += entry.path().extension() == ".so";
        return n;
    }
    // The tool panel's built-in button k (1 at the bottom).
    std::pair<int, int> toolButton(int k) const
    {
        const int n = pluginCount();
        const double h = 460 + 50 * n, s = 30, g = (h - (n + 8) * s - 2 - 23) / (n + 10);
        const double panelY = (m_viewH - 50 - h) / 2;
        const double y = k <= 3 ? k * g + 2 + (k - 0.5) * s : (k + 1) * g + 4 + (k - 0.5) * s;
        return screen(20.f, float(panelY + y));
    }
    // The dark box on the canvas between the tool panel and the docked panels.
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        int width() const { return x1 - x0 + 1; }
        int height() const { return y1 - y0 + 1; }
    };
    Box darkBox(const XwdImage& image, bool (*test)(uint32_t) = nullptr) const
    {
        Box b;
        for (int y = m_viewTop + 60; y < m_y + m_h - 8; ++y)
            for (int x = m_x + 80; x < m_x + m_w - kDockedPanelsWidth; ++x) {
                const uint32_t p = image.at(x, y);
                if (test ? test(p) : isDark(p)) {
                    b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
                }
            }
        return b;
    }

    ChildProcess m_app;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    int m_viewTop = -1, m_viewH = 0;
};

// Brightness up, a click right of the wheel's centre, a drag on the canvas: a red stroke.
TEST_F(PanelsE2e, TheWheelRightOfItsCentreAtFullBrightnessPaintsRed)
{
    startApp("colour");
    const float px = float(m_w) - 200.f, py = 2.f * gap() + 320.f + 60.f;
    drag(screen(px + 183.f, py + 78.5f), screen(px + 183.f, py + 78.5f + 120.f), 20);
    click(screen(px + 83.f + 55.f, py + 78.5f));
    drag(screen(300.f, 300.f), screen(600.f, 300.f));
    XwdImage shot;
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            const Box red = darkBox(image, isRed);
            return red.width() > 250 && red.height() < 40;
        },
        30000, &shot))
        << "no red stroke";
    savePicture(shot, "red-stroke");
    terminate(&m_app);
}

// "Add layer", a stroke on it, its row's handle dragged below the other row, its eye clicked: the screen and the
// working document agree.
TEST_F(PanelsE2e, LayerPanelEditsReachTheScreenAndTheDocument)
{
    startApp("layers");
    const float t = gap(), panelX = float(m_w) - 200.f;
    click(screen(panelX + 145.f, t + 12.f));  // "Add layer"
    drag(screen(300.f, 300.f), screen(600.f, 300.f));
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return darkBox(image).width() > 250; }, 30000,
                                        &shot))
        << "the stroke is not shown";
    // Two rows at the top of the 222-point table that starts 75 points up the panel: row 0 at 272, row 1 at 222.
    drag(screen(panelX + 183.f, t + 272.f), screen(panelX + 183.f, t + 150.f), 25);
    sleep(1);
    click(screen(panelX + 28.f, t + 222.f));  // the eye of the row the stroke's layer moved to
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return darkBox(image).x1 < 0; }, 30000, &shot))
        << "the hidden layer's stroke still shows";
    savePicture(shot, "layer-hidden");
    terminate(&m_app);

    std::vector<LayerRow> layers;
    std::vector<int> painted;
    ASSERT_TRUE(readLayers(sandbox().workingDocument(), &layers, &painted));
    ASSERT_EQ(layers.size(), 2u);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(layers[0].id, painted[0]) << "the painted layer went to the bottom";
    EXPECT_EQ(layers[0].visible, 0) << "and is hidden";
    EXPECT_NE(layers[1].visible, 0);
}

// Ten wheel notches up over the canvas zoom to 200 %: the stroke is drawn twice as wide.
TEST_F(PanelsE2e, TenWheelNotchesDoubleTheStrokeOnScreen)
{
    startApp("wheel");
    // Near the view's centre, which the zoom keeps in place, so the doubled stroke stays on the canvas.
    drag(screen(560.f, 400.f), screen(710.f, 400.f));
    XwdImage shot;
    Box before;
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            before = darkBox(image);
            return before.width() > 130;
        },
        30000, &shot));
    const auto over = screen(500.f, 400.f);
    sandbox().xdotool({"mousemove", std::to_string(over.first), std::to_string(over.second)});
    for (int notch = 0; notch < 10; ++notch)
        sandbox().xdotool({"click", "4"});
    Box after;
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            after = darkBox(image);
            return std::abs(double(after.width()) / before.width() - 2.0) < 0.1 &&
                   std::abs(double(after.height()) / before.height() - 2.0) < 0.3;
        },
        30000, &shot))
        << "width " << before.width() << " -> " << after.width() << ", height " << before.height() << " -> "
        << after.height();
    savePicture(shot, "zoomed");
    terminate(&m_app);
}

// The background row opens the background panel; its second cell tiles the canvas with its picture.
TEST_F(PanelsE2e, TheSecondBackgroundCellTiles)
{
    startApp("background");
    const float t = gap();
    click(screen(float(m_w) - 200.f + 150.f, t + 50.f));
    // 12 entries: two rows of 76 in a 342-point window, the first row at its top; cell 1 is the second of it.
    const float panelX = float(m_w) / 2.f - 237.f, panelY = float(m_viewH) / 2.f - 200.f;
    const float hc = 2 * 76.f + 16.f;
    const float cellY = 36.f + (342.f - hc) + hc - 46.f;
    click(screen(panelX + 76.f + 46.f, panelY + cellY));
    sleep(1);
    click(screen(200.f, 120.f));  // a press on the canvas closes the popup
    XwdImage shot;
    const QSize tile = pictureSize("bg_paper.png");
    ASSERT_GT(tile.width(), 0);
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            // Not plain paper, and the same one tile further right.
            int differing = 0, textured = 0;
            const int y0 = m_viewTop + 150;
            for (int y = y0; y < y0 + 200; y += 3)
                for (int x = m_x + 100; x < m_x + 100 + 2 * tile.width() && x + tile.width() < m_x + m_w - kDockedPanelsWidth;
                     x += 3) {
                    const uint32_t a = image.at(x, y) & 0xffffff, b = image.at(x + tile.width(), y) & 0xffffff;
                    textured += a != 0xffffff;
                    const Rgb ca = rgbOf(a), cb = rgbOf(b);
                    differing += std::abs(ca.r - cb.r) + std::abs(ca.g - cb.g) + std::abs(ca.b - cb.b) > 12;
                }
            return textured > 100 && differing < 20;
        },
        30000, &shot))
        << "the canvas does not show the picture repeated";
    savePicture(shot, "background-tiled");
    terminate(&m_app);
}

// "90" typed into the transform bar and applied turns the horizontal stroke upright.
TEST_F(PanelsE2e, NinetyDegreesTypedAndAppliedTurnTheLayer)
{
    startApp("transform");
    drag(screen(300.f, 300.f), screen(600.f, 300.f));
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return darkBox(image).width() > 250; }, 30000,
                                        &shot));
    click(toolButton(7));  // "Transform layer"
    sleep(1);
    const float barY = float(m_viewH) - 25.f + 1.f;
    click(screen(60.f + 100.f + 50.f, barY));  // into the angle box
    sandbox().xdotool({"key", "ctrl+a"});
    sandbox().xdotool({"type", "90"});
    sleep(1);
    click(screen(60.f + 700.f, barY));  // Apply
    sleep(1);
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            const Box b = darkBox(image);
            return b.height() > 250 && b.width() < 60;
        },
        30000, &shot))
        << "the stroke did not turn upright";
    savePicture(shot, "turned");
    terminate(&m_app);
    // Applied, not only previewed: the log holds the stroke's bracket and a second one without points, the
    // transform's.
    std::vector<int> classes;
    ASSERT_TRUE(readEventClasses(sandbox().workingDocument(), &classes));
    std::vector<int> brackets;  // points inside each bracket
    for (int c : classes) {
        if (c == 10)
            brackets.push_back(0);
        else if (c == 5 && !brackets.empty())
            ++brackets.back();
    }
    ASSERT_EQ(brackets.size(), 2u);
    EXPECT_GT(brackets[0], 10);
    EXPECT_EQ(brackets[1], 0);
}

// A playback paused, slowed to X8, resumed and left by Exit: the document is back and so is the toolbar.
TEST_F(PanelsE2e, APlaybackPausedSlowedResumedAndLeft)
{
    startApp("playback");
    for (int i = 0; i < 6; ++i)
        drag(screen(300.f, 200.f + 40.f * float(i)), screen(600.f, 200.f + 40.f * float(i)), 20);
    XwdImage painted;
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return darkBox(image).height() > 190; }, 30000,
                                        &painted));
    const int toolbarBottom = m_viewTop - 1;
    auto toolbar = [&](const XwdImage& image) {
        uint64_t sum = 0;
        for (int y = m_y + 24; y < toolbarBottom; ++y)
            for (int x = m_x; x < m_x + m_w; x += 2)
                sum += (image.at(x, y) & 0xffffff) * 31 % 1000003;
        return sum;
    };
    const uint64_t enabledToolbar = toolbar(painted);

    // The toolbar's Playback button.
    click({m_x + 476, m_y + 46});
    sleep(1);
    // The bar's row by the pictures it is laid out from.
    const float bw = float(pictureSize("property_play_again.png").width());
    const float tw = float(pictureSize("property_play_track.png").width());
    const float lw = 28.f;
    const float sepX = 60.f, w = float(m_w), y = float(m_viewH) - 25.f;
    float g = ((w - sepX) - 6.f * bw - tw - lw) / 5.f;
    if (g < 30.f)
        g = 30.f;
    const auto speedDown = screen(sepX + g + bw / 2.f, y);
    const auto playPause = screen(sepX + g + 2.5f * bw, y);
    const float trackRight = sepX + g + 4.f * bw + g + lw + g + (g == 30.f ? (w - sepX - 6 * bw - lw - 150.f) : tw);
    const auto exitButton = screen(trackRight + g + 1.5f * bw, y);
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return toolbar(image) != enabledToolbar; },
                                        30000, &shot))
        << "the toolbar is not disabled during the playback";
    savePicture(shot, "playing");
    click(playPause);
    sleep(1);
    XwdImage paused1, paused2;
    ASSERT_TRUE(sandbox().screenshot(&paused1, nullptr));
    click(speedDown);
    click(speedDown);
    sleep(1);
    ASSERT_TRUE(sandbox().screenshot(&paused2, nullptr));
    savePicture(paused2, "paused-x8");
    int moved = 0;
    for (int yy = m_viewTop + 60; yy < m_y + m_h - 8; yy += 2)
        for (int xx = m_x + 80; xx < m_x + m_w - 8; xx += 2)
            moved += (paused1.at(xx, yy) & 0xffffff) != (paused2.at(xx, yy) & 0xffffff);
    EXPECT_EQ(moved, 0) << "the paused picture stands still while the speed changes";
    click(playPause);
    sleep(2);
    click(exitButton);
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            const Box b = darkBox(image);
            return toolbar(image) == enabledToolbar && b.height() > 190 && b.width() > 290;
        },
        30000, &shot))
        << "not back to the document with the toolbar enabled";
    savePicture(shot, "after-exit");
    terminate(&m_app);
}
