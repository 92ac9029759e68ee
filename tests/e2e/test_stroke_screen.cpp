// Strokes on the screen of the real program while the hand draws them, driven with XTest under a window
// manager: a fast stroke held still shows what the end of the stroke shows, and strokes started one after
// another, each after a motion to its start, begin at their press points.
#include "E2eDocument.h"
#include "E2eFixture.h"

// Qt before Xlib, whose macros clash with its names.
#include <QImage>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tavrin::test;
using namespace tavrin::test::strokes;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Sample {
    double x, y, seconds;
};

// The samples of every stroke of a document in order; false while it cannot be read.
bool readStrokes(const std::string& path, std::vector<std::vector<Sample>>* strokes)
{
    std::vector<std::vector<double>> rows;
    if (!queryRows(path, "SELECT EventClass, Para3, Para4, Para6 FROM EventDataInfo ORDER BY EventIndex", &rows))
        return false;
    strokes->clear();
    for (const std::vector<double>& row : rows) {
        if (row[0] == 10)
            strokes->emplace_back();
        else if (row[0] == 5 && !strokes->empty())
            strokes->back().push_back({row[1], row[2], row[3]});
    }
    return true;
}

// The frames the view painted and how many of them were whole, as it writes them to its count file.
std::pair<unsigned, unsigned> framesPainted(const std::string& file)
{
    std::ifstream in(file);
    unsigned all = 0, full = 0;
    in >> all >> full;
    return {all, full};
}

class StrokeScreenTest : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!std::filesystem::exists("/usr/bin/openbox"))
            GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
        ASSERT_TRUE(m_wm.start({"/usr/bin/openbox"}, sandbox().environment(), sandbox().root() + "/wm.out",
                               sandbox().root() + "/wm.err"));
        m_frames = sandbox().root() + "/frames.txt";
        ASSERT_TRUE(sandbox().launch(&m_app, "app", {"TAVRIN_FRAME_COUNT_FILE=" + m_frames}));
        m_mainWindow = sandbox().waitForWindow("^Untitled$", 60000, m_app.pid());
        ASSERT_FALSE(m_mainWindow.empty()) << sandbox().stderrOf("app");
        m_x = XOpenDisplay(m_display.name().c_str());
        ASSERT_NE(m_x, nullptr);
        XwdImage shot;
        ASSERT_TRUE(pollUntil([&] { return std::filesystem::exists(sandbox().workingDocument()); }, 60000));
        ASSERT_TRUE(sandbox().waitForScreen([this](const XwdImage& i) { return canvasWhite(i); }, 60000, &shot));
        // The window manager may still be placing the window (slowly on a loaded machine): its place is read once
        // it has stayed for a second.
        m_window = windowGeometry();
        for (int still = 0, i = 0; still < 4 && i < 80; ++i) {
            sleepMs(250);
            const WindowGeometry now = windowGeometry();
            const bool same = now.x == m_window.x && now.y == m_window.y && now.width == m_window.width &&
                              now.height == m_window.height;
            still = same ? still + 1 : 0;
            m_window = now;
        }
    }

    void TearDown() override
    {
        if (m_x)
            XCloseDisplay(m_x);
        if (m_app.running())
            terminate(&m_app);
        if (m_wm.running()) {
            m_wm.sendSignal(SIGTERM);
            m_wm.wait(10000, nullptr);
        }
    }

    // Every 16th pixel of the canvas area of the window is white.
    bool canvasWhite(const XwdImage& image) const
    {
        const WindowGeometry w = windowGeometry();
        for (int y = w.y + kBarsHeight; y < w.y + w.height - 40; y += 16)
            for (int x = w.x + 80; x < w.x + w.width - kDockedPanelsWidth; x += 16)
                if (!isWhite(image.at(x, y)))
                    return false;
        return true;
    }
    WindowGeometry windowGeometry() const { return const_cast<StrokeScreenTest*>(this)->E2eTest::windowGeometry(); }

    void motion(int x, int y)
    {
        XTestFakeMotionEvent(m_x, 0, m_window.x + x, m_window.y + y, 0);
        XFlush(m_x);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(m_x, 1, down ? True : False, 0);
        XFlush(m_x);
    }

    XwdImage screen()
    {
        XSync(m_x, False);
        XwdImage shot;
        std::string error;
        EXPECT_TRUE(sandbox().screenshot(&shot, &error)) << error;
        return shot;
    }

    // Pixels of the canvas area (in window points from 80 to the docked panels, below the bars) that differ.
    int canvasDifference(const XwdImage& a, const XwdImage& b) const
    {
        int differing = 0;
        for (int y = m_window.y + kBarsHeight; y < m_window.y + m_window.height - 40; ++y)
            for (int x = m_window.x + 80; x < m_window.x + m_window.width - kDockedPanelsWidth; ++x)
                differing += (a.at(x, y) & 0xffffff) != (b.at(x, y) & 0xffffff);
        return differing;
    }

    bool darkAt(const XwdImage& image, int x, int y) const { return isDark(image.at(m_window.x + x, m_window.y + y)); }

    ChildProcess m_wm;
    ChildProcess m_app;
    std::string m_frames;
    Display* m_x = nullptr;
    WindowGeometry m_window;
};

TEST_F(StrokeScreenTest, AFastStrokeHeldStillShowsBeforeReleaseWhatItsEndShows)
{
    // 40 points every 30 ms, then the pen stays where it is.
    const int y = 400;
    motion(150, y);
    button(true);
    sleepMs(30);
    int x = 150;
    for (int i = 0; i < 12; ++i) {
        x += 40;
        motion(x, y + (i % 2 ? 15 : -15));
        sleepMs(30);
    }
    // The pen stays down: the last segment must come on screen without another motion (a loaded machine may
    // take a while to work through the motions), and the screen then stays as it is.
    XwdImage held = screen();
    const bool shown = pollUntil(
        [&] {
            sleepMs(200);
            const XwdImage now = screen();
            const bool still = darkAt(now, x - 2, y + 15) && canvasDifference(now, held) == 0;
            held = now;
            return still;
        },
        15000);
    held.savePng(screenshotFolder() + "/stroke-screen-held.png");
    EXPECT_TRUE(shown) << "the last segment is not on screen while the pen is held";
    const auto [framesBefore, fullBefore] = framesPainted(m_frames);

    button(false);
    ASSERT_TRUE(pollUntil(
        [&] {
            std::vector<std::vector<Sample>> strokes;
            return readStrokes(sandbox().workingDocument(), &strokes) && strokes.size() == 1 &&
                   !strokes[0].empty() && strokes[0].back().seconds < 0;
        },
        30000));
    // The stroke's end draws its last segment's box again, not the whole window, and changes nothing there.
    ASSERT_TRUE(pollUntil([&] { return framesPainted(m_frames).first > framesBefore; }, 30000));
    sleepMs(500);
    const XwdImage ended = screen();
    ended.savePng(screenshotFolder() + "/stroke-screen-ended.png");
    EXPECT_EQ(framesPainted(m_frames).second, fullBefore) << "the stroke's end drew the whole window";
    EXPECT_EQ(canvasDifference(held, ended), 0);

    // The canvas shows what the document holds: its export, placed by the stroke's dark box, composited on white.
    const std::string out = sandbox().root() + "/held-export";
    sandbox().xdotool({"key", "--window", m_mainWindow, "ctrl+e"});
    const std::string dialog = sandbox().waitForWindow("^Export$", 60000, m_app.pid());
    ASSERT_FALSE(dialog.empty()) << "no Export dialog";
    sandbox().xdotool({"windowfocus", "--sync", dialog});
    sandbox().xdotool({"key", "--window", dialog, "ctrl+a"});
    sandbox().xdotool({"type", "--delay", "5", out});
    sleepMs(300);
    sandbox().xdotool({"key", "Return"});
    ASSERT_TRUE(pollUntil([&] { return std::filesystem::exists(out + ".png"); }, 30000)) << sandbox().stderrOf("app");
    sleepMs(500);
    QImage png(QString::fromStdString(out + ".png"));
    ASSERT_FALSE(png.isNull());
    png = png.convertToFormat(QImage::Format_ARGB32);
    auto onWhite = [&](int x, int y) {
        const QRgb e = png.pixel(x, y);
        const int a = qAlpha(e);
        auto channel = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
        return uint32_t(channel(qRed(e))) << 16 | uint32_t(channel(qGreen(e))) << 8 | uint32_t(channel(qBlue(e)));
    };
    int sx0 = 1 << 30, sy0 = 1 << 30, ex0 = 1 << 30, ey0 = 1 << 30;
    for (int y = m_window.y + kBarsHeight; y < m_window.y + m_window.height - 40; ++y)
        for (int x = m_window.x + 80; x < m_window.x + m_window.width - kDockedPanelsWidth; ++x)
            if (isDark(ended.at(x, y)))
                sx0 = std::min(sx0, x), sy0 = std::min(sy0, y);
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            if (isDark(onWhite(x, y)))
                ex0 = std::min(ex0, x), ey0 = std::min(ey0, y);
    ASSERT_LT(sx0, 1 << 30);
    ASSERT_LT(ex0, 1 << 30) << "the export holds no stroke";
    // The dark boxes place the export to a pixel or so; the place where the two agree best is taken.
    constexpr int kRounding = 3;
    auto compare = [&](int dx, int dy, int* compared) {
        int differing = 0;
        *compared = 0;
        for (int y = m_window.y + kBarsHeight; y < m_window.y + m_window.height - 40; ++y)
            for (int x = m_window.x + 80; x < m_window.x + m_window.width - kDockedPanelsWidth; ++x) {
                const int px = x - sx0 + ex0 + dx, py = y - sy0 + ey0 + dy;
                if (px < 0 || py < 0 || px >= png.width() || py >= png.height())
                    continue;
                ++*compared;
                // Within the range of the export's pixels around it: the view may sample the picture up to half a
                // pixel off, which blends neighbours, but a missing or added dab is far outside that range.
                const uint32_t a = ended.at(x, y);
                for (int shift = 0; shift <= 16; shift += 8) {
                    int low = 255, high = 0;
                    for (int j = std::max(0, py - 1); j <= std::min(png.height() - 1, py + 1); ++j)
                        for (int i = std::max(0, px - 1); i <= std::min(png.width() - 1, px + 1); ++i) {
                            const int v = int(onWhite(i, j) >> shift & 0xff);
                            low = std::min(low, v);
                            high = std::max(high, v);
                        }
                    const int v = int(a >> shift & 0xff);
                    if (v < low - kRounding || v > high + kRounding) {
                        ++differing;
                        break;
                    }
                }
            }
        return differing;
    };
    int compared = 0, differing = 1 << 30;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int n = 0;
            const int d = compare(dx, dy, &n);
            if (d < differing)
                differing = d, compared = n;
        }
    EXPECT_GT(compared, 100000);
    EXPECT_EQ(differing, 0) << "of " << compared;
}

TEST_F(StrokeScreenTest, StrokesStartedAfterAMotionToTheirStartBeginAtTheirPressPoints)
{
    // Each stroke: a motion to its start, the press 100 ms later, 150 ms still, then 12 points every 25 ms.
    constexpr int kStrokes = 20, kSteps = 10, kStepPoints = 12;
    // How far from a stroke's path its own paint may reach.
    constexpr double kClear = 25;
    struct Placed {
        int x0, y;
    };
    std::vector<Placed> placed;
    for (int k = 0; k < kStrokes; ++k) {
        // Columns out of order, so each start is far from the end before it.
        constexpr int kColumns[4] = {0, 2, 1, 3};
        const int row = k / 4, column = kColumns[k % 4];
        placed.push_back({120 + column * 200, kBarsHeight + 80 + row * 150});
    }
    for (const Placed& p : placed) {
        motion(p.x0, p.y);
        sleepMs(100);
        button(true);
        sleepMs(150);
        for (int i = 1; i <= kSteps; ++i) {
            motion(p.x0 + i * kStepPoints, p.y);
            sleepMs(25);
        }
        button(false);
        sleepMs(30);
    }
    std::vector<std::vector<Sample>> strokes;
    ASSERT_TRUE(pollUntil(
        [&] {
            return readStrokes(sandbox().workingDocument(), &strokes) && strokes.size() == size_t(kStrokes) &&
                   !strokes.back().empty() && strokes.back().back().seconds < 0;
        },
        60000))
        << strokes.size() << " strokes";
    sleepMs(800);
    const XwdImage shot = screen();
    shot.savePng(screenshotFolder() + "/stroke-screen-starts.png");

    for (int k = 0; k < kStrokes; ++k) {
        SCOPED_TRACE("stroke " + std::to_string(k));
        const std::vector<Sample>& s = strokes[size_t(k)];
        ASSERT_GE(s.size(), 3u);
        // The first sample marks the start; every sample of a level drag lies on its row, the first at its press.
        EXPECT_FLOAT_EQ(float(s[0].seconds), 5.1f);
        for (size_t i = 0; i + 1 < s.size(); ++i)
            EXPECT_EQ(s[i].y, s[0].y) << "sample " << i;
        EXPECT_LT(s[0].x, s[1].x);
        // Nothing painted on the way from the stroke before, away from both strokes.
        if (k == 0)
            continue;
        const double ax = placed[size_t(k - 1)].x0 + kSteps * kStepPoints, ay = placed[size_t(k - 1)].y;
        const double bx = placed[size_t(k)].x0, by = placed[size_t(k)].y;
        const double length = std::hypot(bx - ax, by - ay);
        int dark = 0;
        for (double t = 0; t < length; t += 2) {
            const double x = ax + (bx - ax) * t / length, y = ay + (by - ay) * t / length;
            const bool offStrokes = std::all_of(placed.begin(), placed.end(), [&](const Placed& q) {
                return x < q.x0 - kClear || x > q.x0 + kSteps * kStepPoints + kClear || std::abs(y - q.y) > kClear;
            });
            dark += offStrokes && darkAt(shot, int(x), int(y));
        }
        EXPECT_EQ(dark, 0) << "paint between the stroke before and this one's start";
        EXPECT_TRUE(darkAt(shot, placed[size_t(k)].x0 + 60, placed[size_t(k)].y));
    }
}

} // namespace
