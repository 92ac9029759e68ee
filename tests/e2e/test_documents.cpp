// The document commands in the real program, driven by their keys: save into a new file, a new picture,
// open it again, the close question, a file named on the command line, export, and the tutorial's box.
#include "E2eDocument.h"
#include "E2eFixture.h"

#include <QImage>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

bool canvasIsEmpty(const XwdImage& image)
{
    for (int y = kBarsHeight; y < image.height - 100; y += 16)
        for (int x = 100; x < image.width - kDockedPanelsWidth; x += 16)
            if (!isWhite(image.at(x, y)))
                return false;
    return true;
}

// Dark along the stroke at y, white well above and below it.
} // namespace

class DocumentsE2eTest : public E2eTest {
protected:
    void shot(const XwdImage& image, const std::string& name)
    {
        image.savePng(screenshotFolder() + "/documents-" + name + ".png");
    }

    // Waits for a window of the program by its title and types text and keys into it.
    std::string typeInto(ChildProcess* app, const std::string& title, const std::string& text,
                         const std::vector<std::string>& keys)
    {
        std::string id = sandbox().waitForWindow("^" + title + "$", 60000, app->pid());
        if (id.empty()) {
            ADD_FAILURE() << "no window \"" << title << "\"";
            return id;
        }
        sandbox().xdotool({"windowfocus", "--sync", id});
        if (!text.empty()) {
            // Clear what the name field holds, then the path.
            sandbox().xdotool({"key", "--window", id, "ctrl+a"});
            sandbox().xdotool({"type", "--delay", "5", text});
        }
        ::usleep(300 * 1000);
        for (const std::string& key : keys)
            sandbox().xdotool({"key", key});
        // A completion list that popped up over the name field takes the first Return.
        if (keys == std::vector<std::string>{"Return"} && !windowGone(app, title, 3000)) {
            sandbox().xdotool({"windowfocus", "--sync", id});
            sandbox().xdotool({"key", "Return"});
        }
        return id;
    }

    bool windowGone(ChildProcess* app, const std::string& title, int timeoutMs = 30000)
    {
        return pollUntil([&] { return sandbox().waitForWindow("^" + title + "$", 1, app->pid()).empty(); },
                         timeoutMs);
    }

    bool titled(ChildProcess* app, const std::string& title)
    {
        return !sandbox().waitForWindow("^" + title + "$", 30000, app->pid()).empty();
    }

    bool startWithFile(ChildProcess* app, const std::string& tag, const std::string& file)
    {
        return app->start({AppSandbox::bundleProgram(), file}, sandbox().environment(),
                          sandbox().root() + "/" + tag + ".out", sandbox().root() + "/" + tag + ".err");
    }
};

TEST_F(DocumentsE2eTest, SaveNewOpenCloseQuestionAndTheCommandLine)
{
    const std::string picture = sandbox().root() + "/docs/picture.trdb";
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "save"));
    XwdImage image;
    ASSERT_TRUE(sandbox().waitForScreen(canvasIsEmpty, 60000, &image));
    dragStroke(sandbox(), 300);
    ASSERT_TRUE(sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, 300); }, 60000, &image));

    // Ctrl+S with no save path: the panel; a path without suffix and Return.
    pressKeysIn(m_mainWindow, {"ctrl+s"});
    typeInto(&app, "Save", sandbox().root() + "/docs/picture", {"Return"});
    ASSERT_TRUE(pollUntil([&] { return strokesIn(picture) == 1; }, 30000)) << sandbox().stderrOf("save");
    EXPECT_TRUE(titled(&app, "picture"));

    // Ctrl+N: nothing unsaved, so no question; the canvas empties.
    pressKeysIn(m_mainWindow, {"ctrl+n"});
    ASSERT_TRUE(sandbox().waitForScreen(canvasIsEmpty, 30000, &image)) << "New left the stroke";
    EXPECT_TRUE(titled(&app, "Untitled"));
    EXPECT_TRUE(sandbox().waitForWindow("^Tavrin$", 500, app.pid()).empty()) << "New asked a question";
    shot(image, "new");

    // Ctrl+O of the saved file shows the stroke again.
    pressKeysIn(m_mainWindow, {"ctrl+o"});
    typeInto(&app, "Open", picture, {"Return"});
    ASSERT_TRUE(sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, 300); }, 60000, &image))
        << "the opened document does not show its stroke";
    EXPECT_TRUE(titled(&app, "picture"));
    shot(image, "opened");

    // Paint again; Ctrl+Q asks; Escape stays; Return saves into the file, without a panel, and quits.
    dragStroke(sandbox(), 500);
    ASSERT_TRUE(sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, 500); }, 60000, &image));
    pressKeysIn(m_mainWindow, {"ctrl+q"});
    std::string question = sandbox().waitForWindow("^Tavrin$", 30000, app.pid());
    ASSERT_FALSE(question.empty()) << "Quit asked nothing";
    pressKeysIn(question, {"Escape"});
    ASSERT_TRUE(windowGone(&app, "Tavrin"));
    EXPECT_TRUE(app.running());
    EXPECT_EQ(strokesIn(picture), 1);

    pressKeysIn(m_mainWindow, {"ctrl+q"});
    question = sandbox().waitForWindow("^Tavrin$", 30000, app.pid());
    ASSERT_FALSE(question.empty());
    pressKeysIn(question, {"Return"});
    ExitStatus status;
    ASSERT_TRUE(app.wait(60000, &status)) << "did not quit after saving";
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(strokesIn(picture), 2);

    // The file named on the command line opens once the program has started.
    ChildProcess again;
    ASSERT_TRUE(startWithFile(&again, "cmdline", picture));
    ASSERT_TRUE(titled(&again, "picture")) << sandbox().stderrOf("cmdline");
    // The last run ended with the document saved: nothing is offered, the named file stays open.
    EXPECT_TRUE(sandbox().waitForWindow("^Tavrin$", 4000, again.pid()).empty()) << "a question after a saved quit";
    EXPECT_FALSE(fs::exists(sandbox().lastRunDocument()));
    EXPECT_TRUE(titled(&again, "picture"));
    ASSERT_TRUE(sandbox().waitForScreen(
        [](const XwdImage& i) { return showsStrokeAt(i, 300) && showsStrokeAt(i, 500); }, 60000, &image));
    shot(image, "command-line");
    terminate(&again);
}

TEST_F(DocumentsE2eTest, ExportWritesThePictureTheWindowShows)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "export"));
    XwdImage image;
    ASSERT_TRUE(sandbox().waitForScreen(canvasIsEmpty, 60000, &image));
    dragStroke(sandbox(), 300);
    ASSERT_TRUE(sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, 300); }, 60000, &image));

    const std::string out = sandbox().root() + "/docs/out.png";
    pressKeysIn(m_mainWindow, {"ctrl+e"});
    typeInto(&app, "Export", sandbox().root() + "/docs/out", {"Return"});
    ASSERT_TRUE(pollUntil([&] { return fs::exists(out); }, 30000)) << sandbox().stderrOf("export");
    ASSERT_TRUE(windowGone(&app, "Export"));
    ASSERT_TRUE(sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, 300); }, 30000, &image));
    shot(image, "export-window");

    QImage png(QString::fromStdString(out));
    ASSERT_FALSE(png.isNull());
    png = png.convertToFormat(QImage::Format_ARGB32);
    // The stroke's dark box places the canvas in the screenshot.
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        void add(int x, int y)
        {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    } onScreen, exported;
    // Inside the window's frame lines, between the tool panel and the docked panels.
    for (int y = kBarsHeight; y < image.height - 8; ++y)
        for (int x = 72; x < image.width - kDockedPanelsWidth; ++x)
            if (isDark(image.at(x, y)))
                onScreen.add(x, y);
    const auto exportedDark = [&](int x, int y) {
        const QRgb e = png.pixel(x, y);
        return qAlpha(e) > 200 && isDark(e & 0xffffff);
    };
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            if (exportedDark(x, y))
                exported.add(x, y);
    ASSERT_GE(onScreen.x1, 0);
    ASSERT_GE(exported.x1, 0) << "the exported picture holds no stroke";
    // The same stroke at the same scale.
    EXPECT_NEAR(exported.x1 - exported.x0, onScreen.x1 - onScreen.x0, 2);
    EXPECT_NEAR(exported.y1 - exported.y0, onScreen.y1 - onScreen.y0, 2);
    // Sampled around it, the exported pixels agree with the screen's.
    const int dx = exported.x0 - onScreen.x0;
    const int dy = exported.y0 - onScreen.y0;
    int sampled = 0, agreeing = 0;
    for (int y = onScreen.y0 - 60; y <= onScreen.y1 + 60; ++y)
        for (int x = onScreen.x0 - 60; x <= onScreen.x1 + 60; ++x) {
            if (y < kBarsHeight || x < 8 || y >= image.height - 8 || x >= image.width - kDockedPanelsWidth ||
                x + dx < 0 || y + dy < 0 ||
                x + dx >= png.width() || y + dy >= png.height())
                continue;
            ++sampled;
            agreeing += exportedDark(x + dx, y + dy) == isDark(image.at(x, y));
        }
    ASSERT_GT(sampled, 20000);
    EXPECT_GE(agreeing, sampled * 99 / 100) << agreeing << " of " << sampled;
    terminate(&app);
}

TEST_F(DocumentsE2eTest, TheTutorialsBoxHidesItAtTheNextStart)
{
    const std::string conf = sandbox().root() + "/config/Tavrin/Tavrin.conf";
    std::ofstream(conf) << "[General]\n";
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "tutorial"));
    const std::string help = sandbox().waitForWindow("^Tavrin Tutorial$", 60000, app.pid());
    ASSERT_FALSE(help.empty()) << "no tutorial at the first start";
    // The box sits in the dark strip along the bottom, from 32 points in.
    const std::string geometry = sandbox().xdotool({"getwindowgeometry", "--shell", help});
    int width = 0, height = 0;
    for (size_t at = 0; at < geometry.size();) {
        size_t nl = geometry.find('\n', at);
        std::string line = geometry.substr(at, nl - at);
        if (line.rfind("WIDTH=", 0) == 0)
            width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            height = std::stoi(line.substr(7));
        at = nl == std::string::npos ? geometry.size() : nl + 1;
    }
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 100);
    sandbox().xdotool({"mousemove", "--window", help, "44", std::to_string(height - 19), "click", "1"});
    ASSERT_TRUE(pollUntil([&] { return readTextFile(conf).find("HideFennickHelpWindow=true") != std::string::npos; },
                          30000))
        << "the box did not write the setting at once";
    // Close on its button at the right of the strip.
    sandbox().xdotool(
        {"mousemove", "--window", help, std::to_string(width - 45 - 30), std::to_string(height - 19), "click", "1"});
    ASSERT_TRUE(windowGone(&app, "Tavrin Tutorial"));
    terminate(&app);

    ChildProcess next;
    ASSERT_TRUE(launchAndWaitForWindow(&next, "tutorial-hidden"));
    // Well past the moment it would show.
    EXPECT_TRUE(sandbox().waitForWindow("^Tavrin Tutorial$", 5000, next.pid()).empty());
    terminate(&next);
}

TEST_F(DocumentsE2eTest, ACompletedNameAsksBeforeReplacingAFile)
{
    ChildProcess app;
    ASSERT_TRUE(launchAndWaitForWindow(&app, "replace"));
    XwdImage image;
    dragStroke(sandbox(), 300);
    ASSERT_TRUE(sandbox().waitForScreen([](const XwdImage& i) { return showsStrokeAt(i, 300); }, 60000, &image));

    struct Case {
        const char* command;
        const char* panel;
        const char* typed;
        const char* existing;  // what the name becomes once the format's suffix is added
    } cases[] = {
        {"ctrl+s", "Save", "sketch.v2", "sketch.v2.trdb"},
        {"ctrl+e", "Export", "photo.jpg", "photo.jpg.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        const std::string existing = sandbox().root() + "/docs/" + c.existing;
        const std::string old = "an older file that must stay";
        std::ofstream(existing, std::ios::binary) << old;
        // No (the default, so Return) writes nothing.
        pressKeysIn(m_mainWindow, {c.command});
        typeInto(&app, c.panel, sandbox().root() + "/docs/" + c.typed, {"Return"});
        std::string question = sandbox().waitForWindow("^Tavrin$", 30000, app.pid());
        ASSERT_FALSE(question.empty()) << "no question before replacing " << existing;
        ASSERT_TRUE(sandbox().screenshot(&image, nullptr));
        shot(image, std::string("replace-question-") + c.panel);
        pressKeysIn(question, {"Return"});
        ASSERT_TRUE(windowGone(&app, "Tavrin"));
        ::usleep(500 * 1000);
        EXPECT_EQ(readTextFile(existing), old);
        // Yes replaces it.
        pressKeysIn(m_mainWindow, {c.command});
        typeInto(&app, c.panel, sandbox().root() + "/docs/" + c.typed, {"Return"});
        question = sandbox().waitForWindow("^Tavrin$", 30000, app.pid());
        ASSERT_FALSE(question.empty());
        pressKeysIn(question, {"alt+y"});
        ASSERT_TRUE(pollUntil([&] { return readTextFile(existing) != old; }, 30000)) << "Yes did not replace it";
        if (std::string(c.panel) == "Save") {
            EXPECT_TRUE(pollUntil([&] { return strokesIn(existing) == 1; }, 30000));
        } else
            EXPECT_FALSE(QImage(QString::fromStdString(existing)).isNull());
    }
    terminate(&app);
}
