// The selection and shape tools in the real program, through the shell's end-to-end harness: a feathered
// rectangle selection keeps a brush drag inside it, fading across its edge; a filled round rectangle shows its
// fill and edge, goes with Ctrl+Z and comes back with Ctrl+Shift+Z; playback shows the picture being made.
#include "E2eToolPanel.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace tavrin::test;

namespace {

bool isPaper(uint32_t rgb)
{
    return (rgb & 0xffffff) == 0xffffff;
}

} // namespace

class ToolsE2e : public E2eToolTest {};

TEST_F(ToolsE2e, AFeatheredSelectionKeepsAStrokeInsideAndAShapeUndoesAndRedoes)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "tools"));
    ASSERT_TRUE(measureView());
    XwdImage shot;

    // Selection, feather 10 typed into its field, a rectangle dragged.
    click(plugin(1));
    settle(1000);
    click(bar(262 + 160 + 40, 26));
    sandbox().xdotool({"key", "ctrl+a", "type", "10"});
    sandbox().xdotool({"key", "Return"});
    const int left = 300, top = 250, right = 500, bottom = 400;
    drag(at(left, top), at(right, bottom));
    shot = settle();
    save(shot, "tools-selection.png");

    // The brush, through the overlay, drags across the rectangle's middle from well outside to well outside.
    click(builtIn(6));
    settle(800);
    const int row = (top + bottom) / 2;
    drag(at(left - 80, row), at(right + 80, row), 60);
    shot = settle();
    save(shot, "tools-stroke.png");
    // At zoom 1 the rasteriser's box is the rectangle grown by 1 + feather pixels on its left and 2 + feather on
    // its right: no paint beyond it, full paint from 15 pixels inside.
    auto inkAt = [&](const XwdImage& s, int x) { return ink(s.at(m_window.x + x, m_viewTop + row)); };
    for (int x = left - 70; x < left - 11; ++x)
        EXPECT_EQ(inkAt(shot, x), 0) << "paint left of the selection at " << x - left;
    for (int x = right + 13; x < right + 70; ++x)
        EXPECT_EQ(inkAt(shot, x), 0) << "paint right of the selection at " << x - right;
    for (int x = left + 15; x <= right - 15; ++x)
        EXPECT_GT(inkAt(shot, x), 240) << "no full paint inside at " << x - left;

    // DrawGraphic's round rectangle, filled red with a green edge.
    click(plugin(0));
    settle(1000);
    click(bar(182 + 12, 26));
    settle(300);
    drag(at(650, 250), at(850, 400));
    shot = settle();
    save(shot, "tools-shape.png");
    auto isRed = [](uint32_t c) { return red(c) > 200 && green(c) < 60 && blue(c) < 60; };
    auto isGreen = [](uint32_t c) { return green(c) > 180 && red(c) < 120 && blue(c) < 120; };
    auto pixel = [&](const XwdImage& s, int x, int y) { return s.at(m_window.x + x, m_viewTop + y); };
    auto greenEdge = [&](const XwdImage& s) {
        for (int x = 646; x <= 654; ++x)
            if (isGreen(pixel(s, x, 290)))
                return true;
        return false;
    };
    EXPECT_TRUE(isRed(pixel(shot, 750, 290))) << "the fill";
    EXPECT_TRUE(greenEdge(shot)) << "the edge";
    pressKeysIn(m_mainWindow, {"ctrl+z"});
    shot = settle();
    save(shot, "tools-undo.png");
    EXPECT_TRUE(isPaper(pixel(shot, 750, 290))) << "Ctrl+Z left the shape";
    EXPECT_FALSE(greenEdge(shot));
    pressKeysIn(m_mainWindow, {"ctrl+shift+z"});
    shot = settle();
    save(shot, "tools-redo.png");
    EXPECT_TRUE(isRed(pixel(shot, 750, 290))) << "Ctrl+Shift+Z did not bring the shape back";
    EXPECT_TRUE(greenEdge(shot));
    // A deselecting click, then a later stroke over the shape.
    click(plugin(1));
    settle(1000);
    click(at(900, 600));
    click(builtIn(6));
    settle(800);
    drag(at(600, 330), at(900, 330), 60);
    shot = settle();
    save(shot, "tools-later.png");
    const XwdImage before = shot;
    auto firstStroke = [&](const XwdImage& s) { return ink(pixel(s, 400, row)) > 200; };
    auto shape = [&](const XwdImage& s) { return isRed(pixel(s, 750, 290)); };
    auto laterStroke = [&](const XwdImage& s) { return ink(pixel(s, 620, 330)) > 200; };
    ASSERT_TRUE(firstStroke(before) && shape(before) && laterStroke(before));

    // Play: successive frames show the first stroke, then the shape, then the later stroke over it.
    click({m_window.x + 475, m_window.y + 47});
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& s) { return !firstStroke(s) && !shape(s); }, 30000,
                                        &shot))
        << "the playback did not start from an empty picture";
    int stage = 0, frames = 0;
    bool strokeWithoutShape = false, shapeWithoutLater = false;
    for (; frames < 200 && stage < 3; ++frames) {
        shot = shotAfter(100);
        const bool a = firstStroke(shot), b = shape(shot), c = laterStroke(shot);
        EXPECT_FALSE(b && !a) << "the shape came before the first stroke";
        EXPECT_FALSE(c && !b) << "the later stroke came before the shape";
        strokeWithoutShape = strokeWithoutShape || (a && !b);
        shapeWithoutLater = shapeWithoutLater || (b && !c);
        stage = c ? 3 : b ? 2 : a ? 1 : 0;
        if (stage == 2 && !shapeWithoutLater)
            save(shot, "tools-play-shape.png");
    }
    // The later stroke is drawn as it was painted: wait for its end.
    sandbox().waitForScreen([&](const XwdImage& s) { return ink(pixel(s, 880, 330)) > 200; }, 30000, &shot);
    shot = settle(1000);
    save(shot, "tools-play-last.png");
    EXPECT_EQ(stage, 3) << "the playback did not reach the later stroke";
    EXPECT_TRUE(strokeWithoutShape);
    EXPECT_TRUE(shapeWithoutLater);
    // The last frame as the canvas showed them.
    for (int x = 250; x < 950; x += 5)
        for (int y : {290, 330, row})
            EXPECT_LE(std::abs(ink(pixel(shot, x, y)) - ink(pixel(before, x, y))), 40) << x << "," << y;
    terminate(&app);
    if (HasFailure())
        std::fprintf(stderr, "%s\n", sandbox().stderrOf("tools").c_str());
}

// The end signal while a playback runs: the plug-ins are registered on the playback's canvas with their timers
// pending, and the program still closes the document and exits cleanly.
TEST_F(ToolsE2e, AnEndSignalDuringAPlaybackEndsTheProgramCleanly)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "playend"));
    m_window = windowGeometry();
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen([&](const XwdImage& image) { return firstPaperRow(image, m_window) >= 0; }, 60000,
                                        &shot));
    m_viewTop = firstPaperRow(shot, m_window);
    drag(at(300, 330), at(700, 330), 40);
    settle(800);
    click({m_window.x + 475, m_window.y + 47});
    settle(300);
    terminate(&app);
    if (HasFailure())
        std::fprintf(stderr, "%s\n", sandbox().stderrOf("playend").c_str());
}
