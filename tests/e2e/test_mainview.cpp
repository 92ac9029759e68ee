// The interface in the real program: the tool panel at the left, a drag that paints, the canvas zoom and pan
// tool picked from its button (that button alone marked) moving the painting by the drag's distance, the panel
// centred below the bar strip again after the window is resized, and the toolbar's Tool toggle following the
// panel's close button and hiding and showing the panel.
#include "E2eFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

using namespace tavrin::test;

namespace {

bool isWhite(uint32_t rgb)
{
    return ((rgb >> 16) & 0xff) > 235 && ((rgb >> 8) & 0xff) > 235 && (rgb & 0xff) > 235;
}

bool isDark(uint32_t rgb)
{
    return ((rgb >> 16) & 0xff) < 100 && ((rgb >> 8) & 0xff) < 100 && (rgb & 0xff) < 100;
}

// Where the GL view and the tool panel stand on the screen, measured from a screenshot.
struct Measured {
    int viewTop = -1;       // the first white row of the canvas
    int panelTop = -1;      // the panel's drawn column, screen rows
    int panelBottom = -1;
    bool valid() const { return viewTop >= 0 && panelTop >= 0 && panelBottom > panelTop; }
};

Measured measure(const XwdImage& image, const WindowGeometry& window)
{
    Measured m;
    // Without a window manager the frame may start a pixel off the screen.
    if (window.x < -8 || window.x + window.width > image.width + 8 || window.width < 100)
        return m;
    const int top = std::max(0, window.y);
    const int bottom = std::min(window.y + window.height, image.height) - 1;
    // The canvas starts at the first of 30 rows of paper across the window; the bars above it are not pure
    // white all the way.
    auto paperRow = [&](int y) {
        for (int i = 1; i < 8; ++i)
            if ((image.at(window.x + window.width * i / 8, y) & 0xffffff) != 0xffffff)
                return false;
        return true;
    };
    int run = 0;
    for (int y = top; y <= bottom && m.viewTop < 0; ++y) {
        run = paperRow(y) ? run + 1 : 0;
        if (run == 30)
            m.viewTop = y - 29;
    }
    // The view's top 50 rows are the bar strip, which the brush bar fills from the start and whose bottom edge
    // takes 2 rows more; the panel is looked for below it.
    const int paperTop = m.viewTop;
    if (m.viewTop >= 0)
        m.viewTop = std::max(top, m.viewTop - 52);
    const int column = window.x + 13;  // the panel's margin, left of the buttons and the separator
    // The paper is pure white; the panel's frame, shadow and title bar are not.
    auto paper = [&](int row) { return (image.at(column, row) & 0xffffff) == 0xffffff; };
    if (m.viewTop < 0)
        return m;
    int y = bottom;
    while (y > paperTop && paper(y))
        --y;
    if (y == paperTop)
        return m;  // no panel
    m.panelBottom = y;
    while (y > paperTop && !paper(y))
        --y;
    m.panelTop = y + 1;
    return m;
}

} // namespace

class MainViewE2e : public E2eTest {
protected:
    // Built-in buttons counted from the bottom of the panel.
    static constexpr int kEraserButton = 5;
    static constexpr int kBrushButton = 6;

    // The screen centre of built-in button k (1 at the bottom) for a panel of n plug-ins in a view of
    // height viewHeight whose bottom row is screen row viewBottom.
    static std::pair<int, int> buttonCentre(const WindowGeometry& window, int viewBottom, int viewHeight, int n, int k)
    {
        const double panelY = toolpanel::bottom(n, viewHeight);
        return {window.x + 20, int(std::lround(viewBottom - (panelY + toolpanel::builtInY(n, k))))};
    }

    static uint64_t boxSum(const XwdImage& image, std::pair<int, int> centre)
    {
        uint64_t sum = 0;
        for (int y = centre.second - 10; y <= centre.second + 10; ++y)
            for (int x = centre.first - 10; x <= centre.first + 10; ++x)
                sum += image.at(x, y) * 7 % 1000003;
        return sum;
    }

    void drag(int x0, int y0, int dx, int dy, int steps)
    {
        std::vector<std::string> args = {"mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1"};
        for (int i = 1; i <= steps; ++i)
            args.insert(args.end(), {"mousemove", std::to_string(x0 + dx * i / steps),
                                     std::to_string(y0 + dy * i / steps)});
        args.insert(args.end(), {"mouseup", "1"});
        sandbox().xdotool(args);
    }
};

TEST_F(MainViewE2e, AtStartTheBrushButtonShowsItsMarkedPictureAndNoOtherDoes)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "mainview-start"));
    const WindowGeometry window = windowGeometry();
    XwdImage shot;
    Measured at;
    struct SaveOnExit {
        XwdImage* shot;
        ~SaveOnExit() { shot->savePng(screenshotFolder() + "/mainview-start-last.png"); }
    } saveOnExit{&shot};
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            at = measure(image, window);
            return at.valid() && at.panelBottom - at.panelTop >= 450;
        },
        60000, &shot))
        << "no tool panel at the left of the canvas";
    const int viewBottom = window.y + window.height - 1;
    const int viewHeight = viewBottom - at.viewTop + 1;
    const int n = int(std::lround((at.panelBottom - at.panelTop - 460) / 50.0));
    ASSERT_GE(n, 0);
    auto box = [&](const XwdImage& image, int k) {
        return boxSum(image, buttonCentre(window, viewBottom, viewHeight, n, k));
    };
    std::map<int, uint64_t> atStart;
    for (int k = 1; k <= 8; ++k)
        atStart[k] = box(shot, k);
    shot.savePng(screenshotFolder() + "/mainview-start.png");

    // A pick of the eraser moves the mark: the brush's picture changes, so it was the marked one.
    const auto eraser = buttonCentre(window, viewBottom, viewHeight, n, kEraserButton);
    sandbox().xdotool({"mousemove", std::to_string(eraser.first), std::to_string(eraser.second), "click", "1"});
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            return box(image, kEraserButton) != atStart[kEraserButton] &&
                   box(image, kBrushButton) != atStart[kBrushButton];
        },
        30000, &shot))
        << "picking the eraser did not move a mark from the brush to the eraser";
    for (int k = 1; k <= 8; ++k) {
        if (k != kEraserButton && k != kBrushButton) {
            EXPECT_EQ(box(shot, k), atStart[k]) << "button " << k << " was marked at start";
        }
    }

    // Picking the brush again shows exactly the start's pictures.
    const auto brush = buttonCentre(window, viewBottom, viewHeight, n, kBrushButton);
    sandbox().xdotool({"mousemove", std::to_string(brush.first), std::to_string(brush.second), "click", "1"});
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            return box(image, kBrushButton) == atStart[kBrushButton] &&
                   box(image, kEraserButton) == atStart[kEraserButton];
        },
        30000, &shot))
        << "the brush button at start did not look as it does when the brush is picked";
    terminate(&app);
}

TEST_F(MainViewE2e, PaintsPansWithTheZoomToolAndKeepsThePanelCentredAfterAResize)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "mainview"));
    const WindowGeometry window = windowGeometry();
    ASSERT_GT(window.width, 600) << window.x << "," << window.y << " " << window.width << "x" << window.height;
    XwdImage shot;
    Measured at;
    struct SaveOnExit {
        XwdImage* shot;
        ~SaveOnExit() { shot->savePng(screenshotFolder() + "/mainview-last.png"); }
    } saveOnExit{&shot};
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            at = measure(image, window);
            return at.valid() && at.panelBottom - at.panelTop >= 450;
        },
        60000, &shot))
        << "no tool panel at the left of the canvas (window " << window.x << "," << window.y << " " << window.width
        << "x" << window.height << "; measured view top " << at.viewTop << ", panel " << at.panelTop << ".."
        << at.panelBottom << ")";
    const int viewBottom = window.y + window.height - 1;
    const int viewHeight = viewBottom - at.viewTop + 1;
    const int viewTopInWindow = at.viewTop - window.y;
    const int n = int(std::lround((at.panelBottom - at.panelTop - 460) / 50.0));
    ASSERT_GE(n, 0);
    // Centred in the area below the 50-unit strip. The drawn frame and its shadow reach past the panel, a little
    // more below than above, so the middle of what is drawn stands a fixed few pixels off the panel's middle.
    auto middleOffset = [](const Measured& m, int bottom, int height) {
        return bottom - (m.panelTop + m.panelBottom) / 2.0 - (height - 50) / 2.0;
    };
    const double offset = middleOffset(at, viewBottom, viewHeight);
    EXPECT_LE(std::abs(offset), 12.0);

    // A drag on the canvas paints its path.
    const int sx = window.x + 300, sy = window.y + window.height - 300;
    drag(sx, sy, 200, 0, 50);
    auto stroke = [&](int dx, int dy) {
        return [=](const XwdImage& image) {
            for (int x = sx + 20; x < sx + 180; x += 20)
                if (!isDark(image.at(x + dx, sy + dy)))
                    return false;
            return isWhite(image.at(sx + 100 + dx, sy + dy - 40)) && isWhite(image.at(sx + 100 + dx, sy + dy + 40));
        };
    };
    ASSERT_TRUE(sandbox().waitForScreen(stroke(0, 0), 60000, &shot)) << "the drag painted nothing on its path";

    // "Zoom & Pan" alone is marked after a click on it.
    std::map<int, uint64_t> before;
    for (int k = 1; k <= 8; ++k)
        before[k] = boxSum(shot, buttonCentre(window, viewBottom, viewHeight, n, k));
    const auto zoom = buttonCentre(window, viewBottom, viewHeight, n, 1);
    sandbox().xdotool({"mousemove", std::to_string(zoom.first), std::to_string(zoom.second), "click", "1"});
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            return boxSum(image, buttonCentre(window, viewBottom, viewHeight, n, 1)) != before[1];
        },
        30000, &shot))
        << "the Zoom & Pan button does not show its marked picture";
    for (int k = 2; k <= 8; ++k) {
        // The brush, marked since the start, loses its mark; the others stay as they were.
        const uint64_t now = boxSum(shot, buttonCentre(window, viewBottom, viewHeight, n, k));
        if (k == kBrushButton) {
            EXPECT_NE(now, before[k]) << "brush";
        } else {
            EXPECT_EQ(now, before[k]) << "button " << k;
        }
    }

    // With the zoom tool a drag moves the painting by the drag's distance.
    drag(sx + 400, sy - 100, 120, 60, 30);
    ASSERT_TRUE(sandbox().waitForScreen(stroke(120, 60), 60000, &shot)) << "the stroke did not move with the drag";
    EXPECT_TRUE(isWhite(shot.at(sx + 100, sy))) << "nothing is left at the stroke's old place";
    shot.savePng(screenshotFolder() + "/mainview-panned.png");

    // After a resize the panel stands centred below the strip again.
    sandbox().xdotool({"windowsize", "--sync", m_mainWindow, std::to_string(window.width - 200),
                       std::to_string(window.height - 150)});
    const WindowGeometry smaller = windowGeometry();
    ASSERT_LT(smaller.height, window.height);
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            at = measure(image, smaller);
            if (!at.valid())
                return false;
            // The zoom tool's bar now covers the strip, so the paper starts below it: the view's top stands
            // where it was measured before, from the window's top.
            const int bottom = smaller.y + smaller.height - 1;
            const int height = bottom - (smaller.y + viewTopInWindow) + 1;
            return std::abs(middleOffset(at, bottom, height) - offset) <= 1.5;
        },
        30000, &shot))
        << "the panel is not centred below the strip after the resize";
    shot.savePng(screenshotFolder() + "/mainview-resized.png");
    terminate(&app);
}

// The rows of the window above the canvas: menu bar and toolbar.
static std::vector<uint32_t> barRows(const XwdImage& image, const WindowGeometry& window, int viewTop)
{
    std::vector<uint32_t> rows;
    for (int y = std::max(0, window.y); y < viewTop; ++y)
        for (int x = std::max(0, window.x); x < std::min(image.width, window.x + window.width); ++x)
            rows.push_back(image.at(x, y));
    return rows;
}

TEST_F(MainViewE2e, ThePanelsCloseButtonUnchecksTheToolToggleAndTheToggleHidesAndShowsIt)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "tooltoggle"));
    const WindowGeometry window = windowGeometry();
    XwdImage shot;
    Measured at;
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            at = measure(image, window);
            return at.valid() && at.panelBottom - at.panelTop >= 450;
        },
        60000, &shot));
    const int viewBottom = window.y + window.height - 1;
    const int viewHeight = viewBottom - at.viewTop + 1;
    ASSERT_GT(at.viewTop, window.y) << "no toolbar above the canvas";
    const int n = int(std::lround((at.panelBottom - at.panelTop - 460) / 50.0));
    const double h = 460 + 50 * n;
    const XwdImage shown = shot;
    auto away = [&] {
        sandbox().xdotool({"mousemove", std::to_string(window.x + window.width / 2),
                           std::to_string(viewBottom - 100)});
    };
    auto hidden = [&](const XwdImage& image) { return !measure(image, window).valid(); };
    auto visible = [&](const XwdImage& image) {
        const Measured m = measure(image, window);
        return m.valid() && m.panelBottom - m.panelTop >= 450;
    };

    // The panel's own close button, at the left of its title bar.
    const int closeX = window.x + 10 + 11, closeY = int(std::lround(viewBottom - (viewHeight - 50 - h) / 2 - h + 11.5));
    sandbox().xdotool({"mousemove", std::to_string(closeX), std::to_string(closeY), "click", "1"});
    away();
    ASSERT_TRUE(sandbox().waitForScreen(hidden, 30000, &shot)) << "the close button left the panel shown";
    // The toggle follows: the only change in the bars above the canvas is the Tool toggle's.
    const std::vector<uint32_t> before = barRows(shown, window, at.viewTop);
    std::vector<uint32_t> closed;
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            closed = barRows(image, window, at.viewTop);
            return closed != before;
        },
        30000, &shot))
        << "the Tool toggle stayed checked";
    const int width = std::min(shot.width, window.x + window.width) - std::max(0, window.x);
    int left = width, right = -1, top = 1 << 30, bottom = -1;
    for (size_t i = 0; i < closed.size(); ++i) {
        if (closed[i] == before[i])
            continue;
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    ASSERT_GE(right, left);
    EXPECT_LT(right - left, 200) << "more than one toggle changed";
    const int toggleX = std::max(0, window.x) + (left + right) / 2, toggleY = std::max(0, window.y) + (top + bottom) / 2;

    // The toggle shows the panel again and checks itself, and hides it again.
    sandbox().xdotool({"mousemove", std::to_string(toggleX), std::to_string(toggleY), "click", "1"});
    away();
    ASSERT_TRUE(sandbox().waitForScreen(visible, 30000, &shot)) << "the Tool toggle did not show the panel";
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) { return barRows(image, window, at.viewTop) == before; }, 30000, &shot))
        << "the toggle is not checked again";
    sandbox().xdotool({"mousemove", std::to_string(toggleX), std::to_string(toggleY), "click", "1"});
    away();
    ASSERT_TRUE(sandbox().waitForScreen(hidden, 30000, &shot)) << "the Tool toggle did not hide the panel";
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) { return barRows(image, window, at.viewTop) == closed; }, 30000, &shot))
        << "hidden by the toggle, the bars do not look as after the close button";
    terminate(&app);
}
