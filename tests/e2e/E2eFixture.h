#pragma once
// One private X server per test and a sandbox for the program under test.
#include "X11Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace tavrin::test {

// A window's frame on the screen, as xdotool reports it.
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The first of 30 rows of pure white paper across the window (sampled at its eighths from firstEighth to the
// seventh), or -1: where the canvas starts below the bars, which are not white all the way across.
inline int firstPaperRow(const XwdImage& image, const WindowGeometry& window, int firstEighth = 1)
{
    constexpr int kPaperRows = 30;
    int run = 0;
    for (int y = std::max(0, window.y); y < std::min(image.height, window.y + window.height); ++y) {
        bool paper = true;
        for (int i = firstEighth; i < 8 && paper; ++i)
            paper = (image.at(window.x + window.width * i / 8, y) & 0xffffff) == 0xffffff;
        run = paper ? run + 1 : 0;
        if (run == kPaperRows)
            return y - (kPaperRows - 1);
    }
    return -1;
}

// The tool panel's layout for n plug-ins, in points from the panel's bottom edge (y up): built-in button k
// (1 at the bottom) and plug-in button i stand above the built-in ones.
namespace toolpanel {

constexpr double kButton = 30;
constexpr double kBarStrip = 50;

inline double height(int n) { return 460 + 50 * n; }
inline double gap(int n) { return (height(n) - (n + 8) * kButton - 2 - 23) / (n + 10); }
inline double builtInY(int n, int k)
{
    const double g = gap(n);
    return k <= 3 ? k * g + 2 + (k - 0.5) * kButton : (k + 1) * g + 4 + (k - 0.5) * kButton;
}
inline double pluginY(int n, int i) { return (10 + i) * gap(n) + 4 + (8.5 + i) * kButton; }
// The panel's bottom edge above the view's bottom: centred in the view below its bar strip.
inline double bottom(int n, double viewHeight) { return (viewHeight - kBarStrip - height(n)) / 2; }

// The tool plug-ins the program loads, from PlugIns beside its bin folder: one button each.
inline int pluginCount()
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(AppSandbox::bundleProgram()).parent_path().parent_path() / "PlugIns";
    std::error_code error;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder, error))
        count += entry.path().extension() == ".so";
    return count;
}

} // namespace toolpanel

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_display.start(1280, 1024, &error)) << error;
        m_sandbox = std::make_unique<AppSandbox>(m_display.name());
    }

    AppSandbox& sandbox() { return *m_sandbox; }

    // Starts the program and waits for its main window; false (with the reason logged) when it does not show.
    bool launchAndWaitForWindow(ChildProcess* app, const std::string& tag, const std::string& title = "Untitled")
    {
        if (!sandbox().launch(app, tag))
            return false;
        std::string id = sandbox().waitForWindow("^" + title + "$", 60000, app->pid());
        if (id.empty())
            ADD_FAILURE() << "no window \"" << title << "\"; stderr: " << sandbox().stderrOf(tag);
        m_mainWindow = id;
        return !id.empty();
    }

    // Gives a window the keyboard and types keys to it (there is no window manager to do the focusing).
    void pressKeysIn(const std::string& windowId, const std::vector<std::string>& keys)
    {
        sandbox().xdotool({"windowfocus", "--sync", windowId});
        for (const std::string& key : keys)
            sandbox().xdotool({"key", key});
    }

    // The main window's frame on the screen.
    WindowGeometry windowGeometry()
    {
        WindowGeometry g;
        std::istringstream out(sandbox().xdotool({"getwindowgeometry", "--shell", m_mainWindow}));
        std::string line;
        while (std::getline(out, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                g.x = value;
            else if (key == "Y")
                g.y = value;
            else if (key == "WIDTH")
                g.width = value;
            else if (key == "HEIGHT")
                g.height = value;
        }
        return g;
    }

    // Types path into the name field of the file panel titled title (of process pid) and accepts it.
    void typeIntoPanel(const std::string& panel, const std::string& title, pid_t pid, const std::string& path)
    {
        sandbox().xdotool({"windowfocus", "--sync", panel});
        sandbox().xdotool({"key", "--window", panel, "ctrl+a"});
        sandbox().xdotool({"type", "--delay", "5", path});
        ::usleep(300 * 1000);
        sandbox().xdotool({"key", "Return"});
        // A completion list that popped up over the name field takes the first Return.
        if (!pollUntil([&] { return sandbox().waitForWindow("^" + title + "$", 1, pid).empty(); }, 3000)) {
            sandbox().xdotool({"windowfocus", "--sync", panel});
            sandbox().xdotool({"key", "Return"});
        }
    }

    // A left click at a screen point.
    void click(std::pair<int, int> at)
    {
        sandbox().xdotool({"mousemove", std::to_string(at.first), std::to_string(at.second), "click", "1"});
    }

    // Ends the program as the session would and expects a clean exit.
    void terminate(ChildProcess* app)
    {
        app->sendSignal(SIGTERM);
        ExitStatus status;
        ASSERT_TRUE(app->wait(60000, &status)) << "did not end after SIGTERM";
        EXPECT_TRUE(status.exited) << "signal " << status.signal;
        EXPECT_EQ(status.code, 0);
    }

    XvfbDisplay m_display;
    std::unique_ptr<AppSandbox> m_sandbox;
    std::string m_mainWindow;
};

// The stroke the drawing tests drag and the colours they read back from the screen.
namespace strokes {

constexpr int kStrokeX0 = 200;
constexpr int kStep = 4;
constexpr int kMotions = 100;
// The window's menu bar and toolbar, and the brush bar along the view's top, stand above the canvas.
constexpr int kBarsHeight = 130;
// The docked colour and layer panels (and their shadow) stand along the window's right edge, this wide.
constexpr int kDockedPanelsWidth = 230;

inline bool isWhite(uint32_t rgb)
{
    return ((rgb >> 16) & 0xff) > 235 && ((rgb >> 8) & 0xff) > 235 && (rgb & 0xff) > 235;
}

inline bool isDark(uint32_t rgb)
{
    return ((rgb >> 16) & 0xff) < 100 && ((rgb >> 8) & 0xff) < 100 && (rgb & 0xff) < 100;
}

// One xdotool call: press at (kStrokeX0, y), kMotions moves of kStep to the right in a burst, release.
inline void dragStroke(AppSandbox& box, int y)
{
    std::vector<std::string> args = {"mousemove", std::to_string(kStrokeX0), std::to_string(y), "mousedown", "1"};
    for (int i = 1; i <= kMotions; ++i)
        args.insert(args.end(), {"mousemove", std::to_string(kStrokeX0 + kStep * i), std::to_string(y)});
    args.insert(args.end(), {"mouseup", "1"});
    box.xdotool(args);
}

// Whether the screen shows the stroke dragStroke drew at row y: dark along it, white 40 rows above it and, with
// kWhiteBelow, 40 rows below it too.
constexpr bool kWhiteBelow = true;
constexpr bool kWhiteAboveOnly = false;
inline bool showsStrokeAt(const XwdImage& image, int y, bool whiteBelow = kWhiteBelow)
{
    const int x1 = kStrokeX0 + kStep * kMotions;
    if (image.width <= x1 || image.height <= y + 40)
        return false;
    for (int x = kStrokeX0 + 10; x < x1 - 10; x += 20)
        if (!isDark(image.at(x, y)) || !isWhite(image.at(x, y - 40)) || (whiteBelow && !isWhite(image.at(x, y + 40))))
            return false;
    return true;
}

// Whether row y is white all along where dragStroke draws.
inline bool blankAt(const XwdImage& image, int y)
{
    const int x1 = kStrokeX0 + kStep * kMotions;
    if (image.width <= x1 || image.height <= y + 40)
        return false;
    for (int x = kStrokeX0 + 10; x < x1 - 10; x += 20)
        if (!isWhite(image.at(x, y)))
            return false;
    return true;
}

} // namespace strokes

} // namespace tavrin::test
