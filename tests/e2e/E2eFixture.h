#pragma once
// One private X server per test and a sandbox for the program under test.
#include "X11Session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::test {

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

} // namespace strokes

} // namespace tavrin::test
