// Bars in the real program: one wheel notch down over the canvas shows and applies 90 %, and with a German
// locale the transform bar's angle field takes "45.5" with its point and refuses the comma of "45,5".
#include "E2eFixture.h"

#include <array>
#include <cmath>

using namespace tavrin::test;
using namespace tavrin::test::strokes;

namespace {

// A rectangle of the screen, its pixels in rows.
struct Region {
    int x0, y0, x1, y1;  // inclusive
};

std::vector<uint32_t> pixelsOf(const XwdImage& image, Region r)
{
    std::vector<uint32_t> out;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            out.push_back(image.at(x, y) & 0xffffff);
    return out;
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return int(std::max(a.size(), b.size()));
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

} // namespace

class BarsE2e : public E2eTest {
protected:
    // Launches and waits until the canvas shows under the bar strip with the tool panel at its left.
    void startApp(ChildProcess* app, const std::string& tag, const std::vector<std::string>& env = {})
    {
        ASSERT_TRUE(sandbox().launch(app, tag, env));
        m_mainWindow = sandbox().waitForWindow("^Untitled$", 60000, app->pid());
        ASSERT_FALSE(m_mainWindow.empty()) << "no window; stderr: " << sandbox().stderrOf(tag);
        m_window = windowGeometry();
        ASSERT_TRUE(sandbox().waitForScreen(
            [&](const XwdImage& image) {
                const int paper = firstPaperRow(image, m_window, 2);
                if (paper < 0)
                    return false;
                m_viewTop = paper - 52;
                return m_viewTop > m_window.y &&
                       !isWhite(image.at(m_window.x + 13, m_window.y + m_window.height / 2));
            },
            60000, &m_shot))
            << "no canvas under a bar strip";
    }
    int viewBottom() const { return m_window.y + m_window.height - 1; }
    int viewHeight() const { return viewBottom() - m_viewTop + 1; }
    // A point of the view (origin at its lower-left corner, y up) on the screen.
    std::pair<int, int> screen(double x, double y) const
    {
        return {m_window.x + int(std::lround(x)), viewBottom() - int(std::lround(y))};
    }
    // The centre of a bar's item at x of the view, on the bar's middle line.
    std::pair<int, int> onBar(double x) const { return screen(x, viewHeight() - 50 + 26); }
    // A band of the bar strip from x0 to x1 of the view, 2 * half rows high around its middle line.
    Region barBand(int x0, int x1, int half) const
    {
        const auto a = onBar(x0), b = onBar(x1);
        return {a.first, a.second - half, b.first, b.second + half};
    }
    // Built-in tool button k, 1 at the bottom of the tool panel.
    std::pair<int, int> toolButton(int k) const
    {
        const int n = toolpanel::pluginCount();
        return screen(20, toolpanel::bottom(n, viewHeight()) + toolpanel::builtInY(n, k));
    }
    // The screen's dark pixels over the canvas, left of the docked panels and right of the tool panel: their
    // left, right, top and bottom.
    std::array<int, 4> inkBox(const XwdImage& image) const
    {
        std::array<int, 4> box{1 << 20, -1, 1 << 20, -1};
        for (int y = m_viewTop + 60; y < viewBottom() - 5; ++y)
            for (int x = m_window.x + 70; x < m_window.x + m_window.width - kDockedPanelsWidth - 10; ++x)
                if (isDark(image.at(x, y))) {
                    box[0] = std::min(box[0], x), box[1] = std::max(box[1], x);
                    box[2] = std::min(box[2], y), box[3] = std::max(box[3], y);
                }
        return box;
    }
    // Polls until two screenshots in a row agree on the region and pred holds for it; the last in m_shot.
    bool waitSettled(Region r, const std::function<bool(const std::vector<uint32_t>&)>& pred, int timeoutMs)
    {
        std::vector<uint32_t> last;
        return sandbox().waitForScreen(
            [&](const XwdImage& image) {
                std::vector<uint32_t> now = pixelsOf(image, r);
                const bool settled = now == last && pred(now);
                last = std::move(now);
                return settled;
            },
            timeoutMs, &m_shot);
    }
    void typeInto(const std::string& text)
    {
        sandbox().xdotool({"windowfocus", "--sync", m_mainWindow});
        sandbox().xdotool({"key", "ctrl+a"});
        sandbox().xdotool({"type", "--delay", "60", text});
    }
    void save(const std::string& name) { m_shot.savePng(screenshotFolder() + "/" + name + ".png"); }

    WindowGeometry m_window;
    int m_viewTop = -1;
    XwdImage m_shot;
};

// One notch down shows 90 % on the zoom bar and draws the painting at nine tenths of its size; the same 90 %
// reached from 80 % with one notch up looks the same on the bar.
TEST_F(BarsE2e, OneWheelNotchDownShowsAndAppliesNinetyPercent)
{
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(startApp(&app, "bars-zoom"));
    const int y = m_viewTop + 350;
    std::vector<std::string> drag = {"mousemove", "150", std::to_string(y), "mousedown", "1"};
    for (int x = 154; x <= 950; x += 4)
        drag.insert(drag.end(), {"mousemove", std::to_string(x), std::to_string(y)});
    drag.insert(drag.end(), {"mouseup", "1"});
    sandbox().xdotool(drag);
    // The stroke shows while it is drawn: measure it once two screens in a row agree on its whole width.
    std::array<int, 4> full{};
    std::array<int, 4> previous{};
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            previous = full;
            full = inkBox(image);
            return full[1] - full[0] > 780 && full == previous;
        },
        30000, &m_shot))
        << "the stroke is not drawn";

    click(toolButton(1));  // zoom and pan
    const Region band = barBand(0, 420, 12);
    const std::vector<uint32_t> brushBar = pixelsOf(m_shot, band);
    ASSERT_TRUE(waitSettled(band, [&](const std::vector<uint32_t>& now) { return differing(now, brushBar) > 100; },
                            30000))
        << "no zoom bar";
    const std::vector<uint32_t> atHundred = pixelsOf(m_shot, band);
    const std::pair<int, int> overCanvas{m_window.x + 600, m_viewTop + 250};
    sandbox().xdotool({"mousemove", std::to_string(overCanvas.first), std::to_string(overCanvas.second), "click",
                       "5"});
    ASSERT_TRUE(waitSettled(band, [&](const std::vector<uint32_t>& now) { return now != atHundred; }, 30000))
        << "the bar did not change after a notch";
    const std::vector<uint32_t> notchDown = pixelsOf(m_shot, band);
    // The painting at 90 %: wait for its frame.
    std::array<int, 4> zoomed{};
    const double fullWidth = full[1] - full[0] + 1;
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& image) {
            previous = zoomed;
            zoomed = inkBox(image);
            return zoomed[1] > zoomed[0] && (zoomed[1] - zoomed[0] + 1) < fullWidth - 40 && zoomed == previous;
        },
        30000, &m_shot))
        << "the canvas kept its size";
    save("bars-zoom-90");
    const double ratio = (zoomed[1] - zoomed[0] + 1) / fullWidth;
    EXPECT_NEAR(ratio, 0.90, 0.004) << "drawn at " << ratio << " of its size, not 90 %";

    // 80 % from the zoom-out button, one notch up: 90 % again, and the bar must look as it did.
    click(onBar(85));
    ASSERT_TRUE(waitSettled(band, [&](const std::vector<uint32_t>& now) { return now != notchDown; }, 30000))
        << "zoom out changed nothing";
    sandbox().xdotool({"mousemove", std::to_string(overCanvas.first), std::to_string(overCanvas.second), "click",
                       "4"});
    EXPECT_TRUE(waitSettled(band, [&](const std::vector<uint32_t>& now) { return now == notchDown; }, 15000))
        << "90 % from 80 % looks otherwise on the bar than one notch down from 100 %";
    save("bars-zoom-90-again");
    terminate(&app);
}

// With a German locale the angle field still reads a point: "45.5" is taken (the slider stands near 45, not at
// the 455 that dropping the point would give), and the comma of "45,5" is refused as it is typed.
TEST_F(BarsE2e, AGermanLocaleStartTakesAPointInTheAngleField)
{
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(startApp(&app, "bars-angle", {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"}));
    const int s = 60;  // the bar's first separator
    const Region field = barBand(s + 102, s + 213, 11);
    const Region slider = barBand(s + 232, s + 340, 9);
    click(toolButton(7));  // transform layer
    const std::vector<uint32_t> brushBar = pixelsOf(m_shot, slider);
    ASSERT_TRUE(waitSettled(slider, [&](const std::vector<uint32_t>& now) { return differing(now, brushBar) > 50; },
                            30000))
        << "no transform bar";
    const std::vector<uint32_t> atZero = pixelsOf(m_shot, slider);

    click(onBar(s + 157));
    typeInto("455");
    ASSERT_TRUE(waitSettled(slider, [&](const std::vector<uint32_t>& now) { return now != atZero; }, 15000))
        << "typing 455 did not move the slider";
    const std::vector<uint32_t> atEnd = pixelsOf(m_shot, slider);
    const std::vector<uint32_t> typed455 = pixelsOf(m_shot, field);

    typeInto("45.5");
    sandbox().xdotool({"key", "Return"});
    EXPECT_TRUE(waitSettled(
        slider, [&](const std::vector<uint32_t>& now) { return now != atEnd && now != atZero; }, 15000))
        << "45.5 was not read as a number near 45";
    save("bars-angle-45.5");

    // The comma is refused, so "45,5" types as "455": the field and the slider show what 455 showed (the
    // field's caret may blink in between).
    typeInto("45,5");
    const bool refused = sandbox().waitForScreen(
        [&](const XwdImage& image) {
            return pixelsOf(image, slider) == atEnd && differing(pixelsOf(image, field), typed455) < 30;
        },
        15000, &m_shot);
    save("bars-angle-comma");
    EXPECT_TRUE(refused) << "the field took the comma of 45,5";
    terminate(&app);
}
