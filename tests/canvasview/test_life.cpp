// Document life: the fresh start, new and opened documents, the hand-over of a playback's output, copies out.
#include "CanvasViewFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace canvasview_test;

namespace {

// Drives the canvas view through starting, replacing, opening, handing over and copying documents,
// and checks each outcome from several sides at once. A test usually paints a stroke with a
// simulated drag, calls the view, then looks at the event rows in the current document, a pixel of
// a drawn frame, the files on disk, and the notifications and plug-in calls recorded so far. Those
// records build up during a test, so they are cleared, or a starting value is taken, just before
// the call under test. Failure cases also check that the document open before is still there, or
// that a fresh one took its place.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, with no error raised.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Logical points (0..63, 0..63) paint the cell right of and below the view centre.
class DocumentLife : public CanvasViewTest {
protected:
    // Counts event rows, not strokes: one drag can give several, so tests compare with zero or
    // with an earlier count.
    int strokePoints() { return std::stoi(queryDocument("SELECT COUNT(*) FROM EventDataInfo WHERE EventClass = 5")[0]); }
    void paintOnce() { drag({{380, 300}, {420, 300}, {460, 300}}); }
    // A document with one stroke, written through the view, and the view back on a fresh document.
    std::string paintedDocument(const std::string& name)
    {
        paintOnce();
        const std::string path = m_home.file(name);
        // EXPECT, because ASSERT needs a function returning void; a failed copy is recorded and
        // the test runs on.
        EXPECT_EQ(m_view->saveDocumentCopy(path.c_str()), 0);
        m_view->newImage();
        return path;
    }
    // Draws a frame first so the pixel is current, then samples the middle point of paintOnce's
    // drag. Anything but white counts as paint, which holds only while a document is open: without
    // one the background is not white either.
    bool paintedAtDragLine()
    {
        showFrame();
        return m_host->pixel(420, 300) != tavrin::test::rgba(255, 255, 255, 255);
    }
};

TEST_F(DocumentLife, StartOpensAFreshWorkingDocumentInCaches)
{
    EXPECT_EQ(workingPath(), m_cache + "/Tavrin/1374142160.064110.trdb");
    EXPECT_EQ(m_view->getEditFilePath(), editPath());
    EXPECT_TRUE(fs::exists(workingPath()));
    int x = 0, y = 0, w = 0, h = 0;
    m_view->getPos(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{-1024, -1024, 2048, 2048}));
    EXPECT_EQ(lastCreatedBrush(), "brush_1.bru");
    EXPECT_FALSE(m_view->doesNeedSave());
    EXPECT_EQ(m_view->getSaveFilePath(), std::string());
    EXPECT_GT(contextRequests(), 0);
    EXPECT_EQ(fakePlugin().calls, (std::vector<std::string>{"create"}));
}

TEST_F(DocumentLife, NewImageStartsEmptyAndAnnouncesTheReopen)
{
    paintOnce();
    // Without this the zero count after newImage would prove nothing.
    ASSERT_GT(strokePoints(), 0);
    clearPosts();
    fakePlugin().calls.clear();
    // Set only so that the empty path checked below shows a reset.
    m_view->setSaveFilePath("/somewhere/picture.png");
    m_view->newImage();
    EXPECT_EQ(strokePoints(), 0);
    EXPECT_FALSE(m_view->doesNeedSave());
    EXPECT_EQ(m_view->getSaveFilePath(), std::string());
    EXPECT_EQ(posts("notificationSetBackgroundCell"), (std::vector<std::string>{"null"}));
    EXPECT_EQ(posts("notificationSetZoomBar").size(), 1u);
    // Nothing here resets this counter, so 1 also means that neither the start nor the stroke
    // raised it.
    EXPECT_EQ(m_parent->toolBrushCalls, 1);
    // Unregistered from the old canvas before it closed, registered with the new one.
    EXPECT_EQ(fakePlugin().calls, (std::vector<std::string>{"destroy", "create"}));
    EXPECT_FALSE(paintedAtDragLine());
}

TEST_F(DocumentLife, OpenImageShowsTheFileAndLeavesItUntouched)
{
    const std::string picture = paintedDocument("picture.trdb");
    const std::string before = fileBytes(picture);
    // The fresh document must be blank here, so that paint seen after opening can only come from
    // the file.
    ASSERT_FALSE(paintedAtDragLine());
    clearPosts();
    EXPECT_EQ(m_view->openImage(picture.c_str()), 0);
    EXPECT_TRUE(paintedAtDragLine());
    EXPECT_GT(strokePoints(), 0);
    // Compared after a frame was drawn and the document queried, so neither opening nor showing it
    // may write to the source.
    EXPECT_EQ(fileBytes(picture), before);
    EXPECT_EQ(posts("notificationSetBackgroundCell"), (std::vector<std::string>{"null"}));
    EXPECT_EQ(posts("notificationSetZoomBar").size(), 1u);
    EXPECT_FALSE(fs::exists(workingPath() + ".opening"));
}

TEST_F(DocumentLife, OpeningTheWorkingPathKeepsIt)
{
    paintOnce();
    const int points = strokePoints();
    ASSERT_GT(points, 0);
    // Source and target are the same file here; clearing the target before reading the source
    // would lose the stroke.
    EXPECT_EQ(m_view->openImage(workingPath().c_str()), 0);
    EXPECT_EQ(strokePoints(), points);
    EXPECT_TRUE(paintedAtDragLine());
}

TEST_F(DocumentLife, TheEditFileGoesOnlyOnceItsCopyOpened)
{
    const std::string picture = paintedDocument("last-run.trdb");
    // copy_file fails if the target exists, so this also relies on no edit file being there yet.
    fs::copy_file(picture, editPath());
    EXPECT_EQ(m_view->openImage(editPath().c_str()), 0);
    EXPECT_FALSE(fs::exists(editPath()));
    EXPECT_GT(strokePoints(), 0);

    // A last-run file that is no document stays, and so does the document open.
    writeFile(editPath(), "not a document at all");
    EXPECT_EQ(m_view->openImage(editPath().c_str()), -1);
    EXPECT_EQ(fileBytes(editPath()), "not a document at all");
    // These points come from the edit file opened above, which is still the current document.
    EXPECT_GT(strokePoints(), 0);
    EXPECT_TRUE(paintedAtDragLine());
}

TEST_F(DocumentLife, AFileThatCannotBeOpenedKeepsTheCurrentDocument)
{
    paintOnce();
    const int points = strokePoints();
    const std::string junk = m_home.file("junk.trdb");
    writeFile(junk, std::string(4096, 'x'));
    for (const std::string& path : {m_home.file("missing.trdb"), junk, std::string()}) {
        clearPosts();
        EXPECT_EQ(m_view->openImage(path.c_str()), -1) << path;
        EXPECT_EQ(strokePoints(), points) << path;
        // No zoom bar post means the view was not reset for a document that never opened.
        EXPECT_TRUE(posts("notificationSetZoomBar").empty()) << path;
    }
    // Kept out of the loop because a std::string cannot be built from a null pointer.
    EXPECT_EQ(m_view->openImage(nullptr), -1);
    EXPECT_TRUE(paintedAtDragLine());
}

TEST_F(DocumentLife, AnUnreadableHandOverIsReportedAndLeavesAFreshDocument)
{
    paintOnce();
    const std::string junk = m_home.file("playback-output.trdb");
    writeFile(junk, std::string(4096, 'x'));
    XR_RECT rect{-512, -512, 1024, 1024};
    m_view->playEdit(junk.c_str(), &rect);
    // One step longer than the one-second delay, so the hand-over runs within it.
    m_host->step(1.1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(canvas(), nullptr);
    EXPECT_EQ(strokePoints(), 0);
    // Unlike an output that was taken over, an unreadable one stays on disk.
    EXPECT_TRUE(fs::exists(junk));
}

TEST_F(DocumentLife, WithoutAnyDocumentItIsReportedAndFramesDrawNothing)
{
    const uint32_t white = tavrin::test::rgba(255, 255, 255, 255);
    showFrame();
    // This point lies away from the drag line, so white here is the empty canvas itself.
    ASSERT_EQ(m_host->pixel(100, 100), white);
    // No working document can be made where the caches folder is a plain file.
    fs::remove_all(m_cache + "/Tavrin");
    writeFile(m_cache + "/Tavrin", "in the way");
    m_view->newImage();
    EXPECT_FALSE(messages().empty());
    EXPECT_EQ(m_view->saveDocumentCopy(m_home.file("copy.trdb").c_str()), -1);
    m_host->step();
    // With no document no canvas is drawn, so the pixel loses its white.
    EXPECT_NE(m_host->pixel(100, 100), white);
    // Input and zoom have no result to check here; they only have to return without a document.
    drag({{380, 300}, {420, 300}});
    m_view->zoom(cocos2d::CCInteger::create(200));
    m_host->step();

    // With the folder back, newImage alone must recover the view.
    fs::remove(m_cache + "/Tavrin");
    fs::create_directories(m_cache + "/Tavrin");
    m_view->newImage();
    showFrame();
    EXPECT_EQ(m_host->pixel(100, 100), white);
}

TEST_F(DocumentLife, PlayEditTakesOverThePlaybackOutputOneSecondLater)
{
    const std::string output = paintedDocument("playback-output.trdb");
    clearPosts();
    // paintedDocument has already called newImage, which raises this counter, so only the
    // difference counts.
    const int toolBrush = m_parent->toolBrushCalls;
    XR_RECT rect{-512, -512, 1024, 1024};
    m_view->playEdit(output.c_str(), &rect);
    m_host->step(0.5);
    // 0.5 + 0.4 = 0.9 seconds, still short of the delay; the 0.2 step below brings it to 1.1 and
    // triggers the hand-over.
    m_host->step(0.4);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(strokePoints(), 0);
    m_host->step(0.2);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_GT(strokePoints(), 0);
    int x = 0, y = 0, w = 0, h = 0;
    m_view->getPos(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{-512, -512, 1024, 1024}));
    EXPECT_EQ(posts("notificationSetBackgroundCell"), (std::vector<std::string>{"null"}));
    EXPECT_EQ(posts("notificationSetZoomBar").size(), 1u);
    EXPECT_EQ(m_parent->toolBrushCalls, toolBrush + 1);

    // 100 % now stands for the playback's view.
    cocos2d::CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationZoomValue",
                                                                               cocos2d::CCInteger::create(100));
    // Zooming to 100 must give the rectangle passed to playEdit, not the 2048-wide view of a fresh
    // document.
    m_view->getPos(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{-512, -512, 1024, 1024}));
}

TEST_F(DocumentLife, SaveDocumentCopyRefusesTheWorkingAndTheEditFile)
{
    paintOnce();
    const std::string workingBefore = fileBytes(workingPath());
    EXPECT_EQ(m_view->saveDocumentCopy(workingPath().c_str()), -1);
    EXPECT_EQ(m_view->saveDocumentCopy(editPath().c_str()), -1);
    // The refusal must come before any file is created at that path.
    EXPECT_FALSE(fs::exists(editPath()));
    EXPECT_EQ(m_view->saveDocumentCopy(""), -1);
    EXPECT_EQ(m_view->saveDocumentCopy(nullptr), -1);
    const std::string copy = m_home.file("copy.trdb");
    // An ordinary path succeeds with the same document, so the refusals above were due to their
    // paths.
    EXPECT_EQ(m_view->saveDocumentCopy(copy.c_str()), 0);
    EXPECT_TRUE(fs::exists(copy));
}

} // namespace
