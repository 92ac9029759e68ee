// The main window under a window manager: its frame, title bar included, lies within the screen's available
// area on small, middling and large screens.
#include "E2eFixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace tavrin::test;

namespace {

// For each screen size the test starts a separate X server, sandbox, window manager and program,
// so nothing carries over between sizes. It polls the window's place and frame extents until the
// frame computed from them lies within the screen, then checks that the frame also fills the
// screen up to a limit of 2048. The last computed frame outlives the polling, which lets the later
// checks and the failure message use it. The program is ended before the window manager.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Reads the integer after the first occurrence of the label; stoi skips the blanks before it and
// stops at the first character that is no digit, so "Width: 800" gives 800. A missing label gives
// -1, which for a position makes the frame's corner negative and keeps the polling going.
int numberAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + label.size()));
}

} // namespace

TEST(WindowFrameE2e, TheFrameFitsTheAvailableScreenArea)
{
    if (!std::filesystem::exists("/usr/bin/openbox"))
        GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    // The widest screen exceeds the 2048 limit used in the size checks below, so both the
    // screen-bound and the limit-bound case are covered.
    struct Screen {
        int width, height;
    } screens[] = {{800, 700}, {1280, 800}, {2560, 1440}};
    for (const Screen& s : screens) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        XvfbDisplay display;
        std::string error;
        ASSERT_TRUE(display.start(s.width, s.height, &error)) << error;
        AppSandbox box(display.name());
        ChildProcess wm;
        ASSERT_TRUE(wm.start({"/usr/bin/openbox"}, box.environment(), box.root() + "/wm.out", box.root() + "/wm.err"));
        ChildProcess app;
        ASSERT_TRUE(box.launch(&app, "app"));
        const std::string window = box.waitForWindow("^Untitled$", 60000, app.pid());
        ASSERT_FALSE(window.empty()) << box.stderrOf("app");
        // The frame as the window manager drew it: the client's place widened by the frame's extents.
        Box frame;
        const bool settled = pollUntil(
            [&] {
                int status = -1;
                std::vector<uint8_t> info = runCapture({"xwininfo", "-id", window}, box.environment(), &status);
                std::vector<uint8_t> ext =
                    runCapture({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, box.environment(), &status);
                const std::string text(info.begin(), info.end()), extents(ext.begin(), ext.end());
                const size_t eq = extents.find(" = ");
                // Without the property xprop prints no " = ", which is the case until the window
                // manager has set it; the poll then tries again.
                if (eq == std::string::npos)
                    return false;
                int left = 0, right = 0, top = 0, bottom = 0;
                char comma;
                std::istringstream in(extents.substr(eq + 3));
                in >> left >> comma >> right >> comma >> top >> comma >> bottom;
                // The extents come as left, right, top, bottom. For example, a client of 798 x 675
                // at 1,20 with extents 1, 1, 20, 5 gives a frame of 800 x 700 at 0,0, which just
                // fits the 800 x 700 screen.
                frame.x = numberAfter(text, "Absolute upper-left X:") - left;
                frame.y = numberAfter(text, "Absolute upper-left Y:") - top;
                frame.width = numberAfter(text, "Width:") + left + right;
                frame.height = numberAfter(text, "Height:") + top + bottom;
                // A top extent of zero means no title bar yet, so a bare window that fits does not
                // count as settled.
                return top > 0 && frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= s.width &&
                       frame.y + frame.height <= s.height;
            },
            20000, 200);
        XwdImage image;
        if (box.screenshot(&image, &error))
            image.savePng(screenshotFolder() + "/window-frame-" + std::to_string(s.width) + "x" +
                          std::to_string(s.height) + ".png");
        // A non-fatal check: a frame that does not fit still lets the program and window manager
        // be stopped and the remaining sizes run.
        EXPECT_TRUE(settled) << "frame " << frame.x << "," << frame.y << " " << frame.width << " x " << frame.height;
        // It uses the screen: as large as the limits allow.
        EXPECT_GE(frame.width, std::min(s.width, 2048) - 2);
        // Two pixels of slack are allowed: 800 x 700 needs at least 798 x 698, while 2560 x 1440
        // needs 2046 x 1438 because only its width meets the limit.
        EXPECT_GE(frame.height, std::min(s.height, 2048) - 2);
        app.sendSignal(SIGTERM);
        ExitStatus status;
        EXPECT_TRUE(app.wait(60000, &status));
        EXPECT_EQ(status.code, 0);
        wm.sendSignal(SIGTERM);
        wm.wait(10000, &status);
    }
}
