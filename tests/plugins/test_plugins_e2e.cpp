// The tool plug-ins in the real program, through the shell's end-to-end harness: their two tool-panel buttons
// with their normal pictures, the pressed one with its selected picture, the options bar half a second later
// with the first tool highlighted, the other plug-in's button swapping the overlays through the overlay, and
// the brush button, clicked through it, taking it away so that a drag paints.
#include "E2eFixture.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace tavrin::test;

namespace {

bool isPaper(uint32_t rgb)
{
    return (rgb & 0xffffff) == 0xffffff;
}

// How far the screen at (x, y) is from a picture drawn over whatever lies under it: the mean difference over
// the picture's opaque pixels, scaled to fit size x size.
double distanceAt(const XwdImage& screen, int x, int y, const QImage& picture, int size)
{
    const QImage p = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int n = 0;
    for (int j = 0; j < p.height(); ++j)
        for (int i = 0; i < p.width(); ++i) {
            const QRgb c = p.pixel(i, j);
            if (qAlpha(c) < 250)
                continue;
            const uint32_t s = screen.at(x + i, y + j);
            sum += std::abs(int((s >> 16) & 0xff) - qRed(c)) + std::abs(int((s >> 8) & 0xff) - qGreen(c)) +
                   std::abs(int(s & 0xff) - qBlue(c));
            ++n;
        }
    return n ? sum / n : 1e9;
}

// The same near (x, y): layouts in points round either way, and the panel's frame stands off the window's edge.
double distance(const XwdImage& screen, int x, int y, const QImage& picture, int size, int reachX = 3)
{
    double best = 1e9;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -reachX; dx <= reachX; ++dx)
            best = std::min(best, distanceAt(screen, x + dx, y + dy, picture, size));
    return best;
}

std::string pictures(const char* bundle)
{
    return std::string(TAVRIN_BUNDLE_RESOURCES) + "/../PlugIns/" + bundle + "/";
}

QImage picture(const char* bundle, const char* file)
{
    return QImage(QString::fromStdString(pictures(bundle) + file));
}

} // namespace

class PluginsE2e : public E2eTest {
protected:
    // Screen centres of the tool panel's buttons with two plug-ins: built-in k (1 at the bottom) and plug-in i.
    std::pair<int, int> centre(double yInPanel) const
    {
        const double panelY = toolpanel::bottom(kPlugins, m_viewHeight);
        return {m_window.x + 20, int(std::lround(m_viewBottom - (panelY + yInPanel)))};
    }
    std::pair<int, int> builtIn(int k) const { return centre(toolpanel::builtInY(kPlugins, k)); }
    std::pair<int, int> plugin(int i) const { return centre(toolpanel::pluginY(kPlugins, i)); }
    // The screen's top-left corner of the GL view.
    int viewX() const { return m_window.x; }

    static constexpr int kPlugins = 2;
    WindowGeometry m_window;
    // The brush bar's favourite buttons in the view's bar strip.
    std::vector<uint32_t> stripRows(const XwdImage& image) const
    {
        std::vector<uint32_t> rows;
        for (int y = m_viewTop; y < m_viewTop + kBarStrip; ++y)
            for (int x = viewX() + 80; x < viewX() + 440; ++x)
                rows.push_back(image.at(x, y));
        return rows;
    }

    static constexpr int kBarStrip = 50;
    static constexpr int kBarEdge = 2;
    int m_viewTop = -1, m_viewBottom = -1, m_viewHeight = -1;
};

TEST_F(PluginsE2e, ButtonsBarsOverlaySwapAndTheBrushThroughTheOverlay)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "plugins"));
    m_window = windowGeometry();
    XwdImage shot;
    struct SaveOnExit {
        XwdImage* shot;
        ~SaveOnExit() { shot->savePng(screenshotFolder() + "/plugins-last.png"); }
    } saveOnExit{&shot};
    // The interface is built on the first frame: the tool panel and the brush bar come together. The bar fills
    // the view's top 50 rows and draws its bottom edge over the next 2, above the paper.
    auto built = [&](const XwdImage& image) {
        const int paper = firstPaperRow(image, m_window);
        return paper >= 0 && !isPaper(image.at(m_window.x + 13, m_window.y + m_window.height / 2));
    };
    ASSERT_TRUE(sandbox().waitForScreen(built, 60000, &shot));
    m_viewTop = firstPaperRow(shot, m_window) - kBarStrip - kBarEdge;
    // The strip as the brush bar shows it, for when the brush tool comes back.
    const std::vector<uint32_t> brushStrip = stripRows(shot);
    m_viewBottom = m_window.y + m_window.height - 1;
    m_viewHeight = m_viewBottom - m_viewTop + 1;

    // Record 0 is DrawGraphic, record 1 Selection (file-name order); both show their normal pictures.
    const char* kDG = "TavrinPlugin_DrawGraphicBundle";
    const char* kSel = "TavrinPlugin_Selection";
    auto iconDistance = [&](const XwdImage& s, int i, const char* bundle, const char* file) {
        const auto c = plugin(i);
        return distance(s, c.first - 15, c.second - 15, picture(bundle, file), 30, 14);
    };
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& s) { return iconDistance(s, 1, kSel, "normalIcon.png") < 40; }, 30000, &shot))
        << "the Selection button does not show its normal picture (distance "
        << iconDistance(shot, 1, kSel, "normalIcon.png") << " at " << plugin(1).first << "," << plugin(1).second
        << ")";
    EXPECT_LT(iconDistance(shot, 0, kDG, "normalIcon.png"), 40) << "the DrawGraphic button";
    EXPECT_LT(iconDistance(shot, 1, kSel, "normalIcon.png"), iconDistance(shot, 1, kSel, "selectedIcon.png"));

    // Selection pressed: its selected picture at once, half a second later the bar with the rectangle tool
    // highlighted.
    click(plugin(1));
    auto barShows = [&](const char* bundle, const char* selected, const char* normal, int x, int y, int size) {
        return [=, this](const XwdImage& s) {
            const double on = distance(s, viewX() + x, m_viewTop + y, picture(bundle, selected), size);
            const double off = distance(s, viewX() + x, m_viewTop + y, picture(bundle, normal), size);
            return on < 40 && on < off;
        };
    };
    ASSERT_TRUE(sandbox().waitForScreen(barShows(kSel, "rectangle2.png", "rectangle.png", 80, 9, 30), 30000, &shot))
        << "no selection bar with rectangle2.png";
    shot.savePng(screenshotFolder() + "/plugins-selection.png");
    EXPECT_LT(iconDistance(shot, 1, kSel, "selectedIcon.png"), iconDistance(shot, 1, kSel, "normalIcon.png"));
    EXPECT_LT(iconDistance(shot, 0, kDG, "normalIcon.png"), 40);

    // DrawGraphic, clicked through the selection overlay, swaps the overlays.
    click(plugin(0));
    ASSERT_TRUE(sandbox().waitForScreen(barShows(kDG, "line2.png", "line.png", 80, 12, 24), 30000, &shot))
        << "the shape bar did not replace the selection bar";
    shot.savePng(screenshotFolder() + "/plugins-drawgraphic.png");
    EXPECT_LT(iconDistance(shot, 0, kDG, "selectedIcon.png"), iconDistance(shot, 0, kDG, "normalIcon.png"));
    EXPECT_GT(distance(shot, viewX() + 80, m_viewTop + 9, picture(kSel, "rectangle2.png"), 30), 20.0);

    // The brush button through the overlay: the overlay goes and a drag paints.
    click(builtIn(6));
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& s) { return firstPaperRow(s, m_window) == m_viewTop + kBarStrip + kBarEdge && stripRows(s) == brushStrip; },
        30000, &shot))
        << "the overlay's bar is still shown";
    const int sx = m_window.x + 300, sy = m_viewBottom - 300;
    std::vector<std::string> args = {"mousemove", std::to_string(sx), std::to_string(sy), "mousedown", "1"};
    for (int i = 1; i <= 50; ++i)
        args.insert(args.end(), {"mousemove", std::to_string(sx + 4 * i), std::to_string(sy)});
    args.insert(args.end(), {"mouseup", "1"});
    sandbox().xdotool(args);
    ASSERT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& s) {
            for (int x = sx + 20; x < sx + 180; x += 20)
                if (strokes::isWhite(s.at(x, sy)))
                    return false;
            return true;
        },
        60000, &shot))
        << "the drag painted nothing";
    terminate(&app);
}
