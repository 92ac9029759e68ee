#pragma once
// The program's window as the plug-in tests drive it: the canvas found below the bars, the tool panel's
// buttons, points of a plug-in's options bar and of the view, drags and settled screenshots.
#include "E2eFixture.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::test {

inline int red(uint32_t c) { return int((c >> 16) & 0xff); }
inline int green(uint32_t c) { return int((c >> 8) & 0xff); }
inline int blue(uint32_t c) { return int(c & 0xff); }
// How much paint covers paper: 0 for white, 255 for black.
inline int ink(uint32_t c) { return 255 - (red(c) + green(c) + blue(c)) / 3; }

class E2eToolTest : public E2eTest {
protected:
    // Finds the canvas below the bars of the window the last launch showed; false when no paper shows.
    bool measureView()
    {
        m_window = windowGeometry();
        XwdImage shot;
        if (!sandbox().waitForScreen([&](const XwdImage& image) { return firstPaperRow(image, m_window) >= 0; },
                                     60000, &shot))
            return false;
        m_viewTop = firstPaperRow(shot, m_window);
        m_viewBottom = m_window.y + m_window.height - 1;
        m_viewHeight = m_viewBottom - m_viewTop + 1;
        return true;
    }

    // Screen centres of the tool panel's buttons with two plug-ins: built-in k (1 at the bottom) and plug-in i.
    std::pair<int, int> centre(double yInPanel) const
    {
        const double panelY = toolpanel::bottom(kPlugins, m_viewHeight);
        return {m_window.x + 20, int(std::lround(m_viewBottom - (panelY + yInPanel)))};
    }
    std::pair<int, int> builtIn(int k) const { return centre(toolpanel::builtInY(kPlugins, k)); }
    std::pair<int, int> plugin(int i) const { return centre(toolpanel::pluginY(kPlugins, i)); }

    // A point of the options bar, from its top-left corner (3 points above the view's top).
    std::pair<int, int> bar(int x, int y) const { return {m_window.x + x, m_viewTop - 3 + y}; }
    // A point of the view, from its top-left corner.
    std::pair<int, int> at(int x, int y) const { return {m_window.x + x, m_viewTop + y}; }
    uint32_t pixel(const XwdImage& s, int x, int y) const { return s.at(m_window.x + x, m_viewTop + y); }

    void drag(std::pair<int, int> a, std::pair<int, int> b, int steps = 40)
    {
        std::vector<std::string> args = {"mousemove", std::to_string(a.first), std::to_string(a.second),
                                         "mousedown", "1"};
        for (int i = 1; i <= steps; ++i)
            args.insert(args.end(), {"mousemove", std::to_string(a.first + (b.first - a.first) * i / steps),
                                     std::to_string(a.second + (b.second - a.second) * i / steps), "sleep", "0.01"});
        args.insert(args.end(), {"mouseup", "1"});
        sandbox().xdotool(args);
    }
    // Waits ms, then until two screenshots 150 ms apart agree over the window (a loaded machine may still be
    // working through the input), at most 15 s more; the last screenshot.
    XwdImage settle(int ms = 1500)
    {
        XwdImage shot = shotAfter(ms);
        for (int i = 0; i < 100; ++i) {
            sandbox().xdotool({"sleep", "0.15"});
            XwdImage next;
            if (!sandbox().waitForScreen([](const XwdImage&) { return true; }, 10000, &next))
                break;
            const bool same = sameOverWindow(shot, next);
            shot = std::move(next);
            if (same)
                break;
        }
        return shot;
    }
    // A screenshot ms from now, whether or not the screen is still changing (a playback's frames).
    XwdImage shotAfter(int ms)
    {
        sandbox().xdotool({"sleep", std::to_string(ms / 1000.0)});
        XwdImage shot;
        sandbox().waitForScreen([](const XwdImage&) { return true; }, 10000, &shot);
        return shot;
    }
    bool sameOverWindow(const XwdImage& a, const XwdImage& b) const
    {
        for (int y = m_window.y; y < m_window.y + m_window.height; ++y)
            for (int x = m_window.x; x < m_window.x + m_window.width; ++x)
                if ((a.at(x, y) & 0xffffff) != (b.at(x, y) & 0xffffff))
                    return false;
        return true;
    }
    void save(const XwdImage& shot, const std::string& name) { shot.savePng(screenshotFolder() + "/" + name); }

    static constexpr int kPlugins = 2;
    WindowGeometry m_window;
    int m_viewTop = -1, m_viewBottom = -1, m_viewHeight = -1;
};

} // namespace tavrin::test
