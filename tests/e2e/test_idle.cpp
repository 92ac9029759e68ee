// The real program left alone: with an empty document and no input it draws no frame at all, while a drag
// still draws frames as it paints and the screen shows the stroke whole.
#include "E2eFixture.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace tavrin::test;
using namespace tavrin::test::strokes;

namespace {

constexpr int kStrokeY = 300;
constexpr int kIdleSeconds = 10;

// The frames the program reports having drawn, or -1 before it wrote any.
long framesIn(const std::string& path)
{
    const std::string text = readTextFile(path);
    if (text.empty())
        return -1;
    return std::strtol(text.c_str(), nullptr, 10);
}

bool canvasIsEmpty(const XwdImage& image)
{
    for (int y = kBarsHeight; y < image.height - 8; y += 16)
        for (int x = 72; x < image.width - 8; x += 16)
            if (!isWhite(image.at(x, y)))
                return false;
    return true;
}

bool showsStroke(const XwdImage& image)
{
    const int x1 = kStrokeX0 + kStep * kMotions;
    for (int x = kStrokeX0 + 10; x < x1 - 10; x += 20)
        if (!isDark(image.at(x, kStrokeY)))
            return false;
    return isWhite(image.at(kStrokeX0 - 40, kStrokeY)) && isWhite(image.at(x1 + 40, kStrokeY)) &&
           isWhite(image.at(900, 700));
}

} // namespace

class IdleTest : public E2eTest {};

TEST_F(IdleTest, AStillWindowDrawsNoFrameAndADragStillPaints)
{
    const std::string counter = sandbox().root() + "/frames.txt";
    ChildProcess app;
    ASSERT_TRUE(sandbox().launch(&app, "idle", {"TAVRIN_FRAME_COUNT_FILE=" + counter}));
    ASSERT_FALSE(sandbox().waitForWindow("^Untitled$", 60000, app.pid()).empty());
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen(canvasIsEmpty, 60000, &shot)) << "the canvas is not all white";
    ASSERT_GT(framesIn(counter), 0) << "no frame was counted; stderr: " << sandbox().stderrOf("idle");

    // Start-up settles (the document's first refresh, slower on a loaded machine): two seconds without a
    // frame; then nothing may be drawn.
    long settled = framesIn(counter);
    for (int i = 0, quiet = 0; i < 60 && quiet < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long now = framesIn(counter);
        quiet = now == settled ? quiet + 1 : 0;
        settled = now;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    EXPECT_EQ(framesIn(counter), settled) << "frames were drawn in " << kIdleSeconds << " s without input";

    // A drag draws its frames and shows its whole path.
    dragStroke(sandbox(), kStrokeY);
    ASSERT_TRUE(sandbox().waitForScreen(showsStroke, 60000, &shot)) << "the stroke is not shown on its path";
    shot.savePng(screenshotFolder() + "/idle-stroke.png");
    EXPECT_GT(framesIn(counter), settled + 1);
    terminate(&app);
}
