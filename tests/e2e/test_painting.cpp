// Painting in the real program: the empty canvas, a drag that paints its path, the working document after the
// end signals, and the last run's work offered at the next start.
#include "E2eDocument.h"
#include "E2eFixture.h"


#include <cmath>
#include <filesystem>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

constexpr int kStrokeY = 300;

// Every 16th pixel of the window's area below its menu bar and toolbar and right of the tool panel is white.
bool canvasIsEmpty(const XwdImage& image)
{
    for (int y = kBarsHeight; y < image.height - 8; y += 16)
        for (int x = 72; x < image.width - kDockedPanelsWidth; x += 16)
            if (!isWhite(image.at(x, y)))
                return false;
    return true;
}

// Dark along the stroke's path, white a little above and below it and past its ends.
bool showsStroke(const XwdImage& image)
{
    const int x1 = kStrokeX0 + kStep * kMotions;
    for (int x = kStrokeX0 + 10; x < x1 - 10; x += 20)
        if (!isDark(image.at(x, kStrokeY)))
            return false;
    for (int x = kStrokeX0; x <= x1; x += 20)
        if (!isWhite(image.at(x, kStrokeY - 40)) || !isWhite(image.at(x, kStrokeY + 40)))
            return false;
    return isWhite(image.at(kStrokeX0 - 40, kStrokeY)) && isWhite(image.at(x1 + 40, kStrokeY)) &&
           isWhite(image.at(900, 700));
}

struct PointEvent {
    double x, y, pressure, seconds;
};

// The stroke events of a document, read with SQLite itself; false while the file cannot be read.
bool readStroke(const std::string& path, std::vector<PointEvent>* points, int* begins, int* ends)
{
    std::vector<std::vector<double>> rows;
    if (!queryRows(path, "SELECT EventClass, Para3, Para4, Para5, Para6 FROM EventDataInfo ORDER BY EventIndex",
                   &rows))
        return false;
    points->clear();
    *begins = *ends = 0;
    for (const std::vector<double>& row : rows) {
        if (row[0] == 5)
            points->push_back({row[1], row[2], row[3], row[4]});
        *begins += row[0] == 10;
        *ends += row[0] == 11;
    }
    return true;
}

} // namespace

class PaintingTest : public E2eTest {
protected:
    void savePicture(const XwdImage& image, const std::string& name)
    {
        image.savePng(screenshotFolder() + "/" + name + ".png");
    }

    // Waits for the last-file question of this process and answers it with key.
    void answerLastFileQuestion(ChildProcess* app, const std::string& key)
    {
        std::string alert = sandbox().waitForWindow("^Tavrin$", 60000, app->pid());
        ASSERT_FALSE(alert.empty()) << "no question about the last file";
        pressKeysIn(alert, {key});
        EXPECT_TRUE(pollUntil([&] { return sandbox().waitForWindow("^Tavrin$", 1, app->pid()).empty(); }, 30000));
    }
};

TEST_F(PaintingTest, DragPaintsItsPathKeepsEveryMotionAndIsOfferedAgain)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "paint"));
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen(canvasIsEmpty, 60000, &shot)) << "the canvas is not all white";
    savePicture(shot, "empty-canvas");

    dragStroke(sandbox(), kStrokeY);
    ASSERT_TRUE(sandbox().waitForScreen(showsStroke, 60000, &shot)) << "the stroke is not shown on its path";
    savePicture(shot, "stroke");
    terminate(&app);

    std::vector<PointEvent> points;
    int begins = 0, ends = 0;
    ASSERT_TRUE(readStroke(sandbox().workingDocument(), &points, &begins, &ends));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    // The press, every motion of the burst, and the release (its time -1).
    ASSERT_EQ(points.size(), size_t(kMotions + 2));
    EXPECT_EQ(points.back().seconds, -1.0);
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].x - points[i - 1].x, double(kStep)) << i;
        EXPECT_DOUBLE_EQ(points[i].y, points[0].y) << i;
    }

    // The next start offers it; Open shows it again.
    ChildProcess second;
    ASSERT_TRUE(launchAndWaitForWindow(&second, "reopen"));
    EXPECT_TRUE(fs::exists(sandbox().lastRunDocument()));
    answerLastFileQuestion(&second, "Return");
    ASSERT_TRUE(sandbox().waitForScreen(showsStroke, 60000, &shot)) << "the reopened stroke is not shown";
    savePicture(shot, "reopened");
    EXPECT_TRUE(pollUntil([&] { return !fs::exists(sandbox().lastRunDocument()); }, 30000));
    terminate(&second);

    // Escape at a further start leaves the canvas empty and keeps the last run's copy in Documents, which an
    // alert names.
    ChildProcess third;
    ASSERT_TRUE(launchAndWaitForWindow(&third, "dismiss"));
    std::string question = sandbox().waitForWindow("^Tavrin$", 60000, third.pid());
    ASSERT_FALSE(question.empty()) << "no question about the last file";
    pressKeysIn(question, {"Escape"});
    EXPECT_TRUE(pollUntil([&] { return !fs::exists(sandbox().lastRunDocument()); }, 30000));
    const std::string documents = sandbox().root() + "/home/Documents";
    std::string recovered;
    ASSERT_TRUE(pollUntil(
        [&] {
            if (fs::is_directory(documents))
                for (const auto& entry : fs::directory_iterator(documents))
                    if (entry.path().filename().string().rfind("Recovered ", 0) == 0)
                        recovered = entry.path().string();
            return !recovered.empty();
        },
        30000));
    std::vector<PointEvent> kept;
    int keptBegins = 0, keptEnds = 0;
    ASSERT_TRUE(readStroke(recovered, &kept, &keptBegins, &keptEnds));
    EXPECT_EQ(kept.size(), size_t(kMotions + 2));
    const std::string notice = sandbox().waitForWindow("^Tavrin$", 30000, third.pid());
    ASSERT_FALSE(notice.empty()) << "no alert naming " << recovered;
    EXPECT_NE(sandbox().stderrOf("dismiss").find(recovered), std::string::npos) << sandbox().stderrOf("dismiss");
    pressKeysIn(notice, {"Return"});
    ASSERT_TRUE(sandbox().waitForScreen(canvasIsEmpty, 30000, &shot));
    savePicture(shot, "dismissed");
    terminate(&third);
}

TEST_F(PaintingTest, KilledAfterTheStrokeEndsTheNextStartOffersItAndOpenShowsIt)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "kill"));
    XwdImage shot;
    ASSERT_TRUE(sandbox().waitForScreen(canvasIsEmpty, 60000, &shot));
    dragStroke(sandbox(), kStrokeY);
    std::vector<PointEvent> points;
    int begins = 0, ends = 0;
    ASSERT_TRUE(pollUntil([&] { return readStroke(sandbox().workingDocument(), &points, &begins, &ends) && ends == 1; },
                          60000))
        << "the stroke's end never reached the file";
    app.sendSignal(SIGKILL);
    ExitStatus status;
    ASSERT_TRUE(app.wait(30000, &status));
    EXPECT_EQ(status.signal, SIGKILL);

    ChildProcess next;
    ASSERT_TRUE(launchAndWaitForWindow(&next, "afterkill"));
    answerLastFileQuestion(&next, "Return");
    ASSERT_TRUE(sandbox().waitForScreen(showsStroke, 60000, &shot)) << "the stroke of the killed run is not shown";
    savePicture(shot, "after-kill");
    terminate(&next);
}
