// The main view's rows for the brush bar, the eraser bar and the brush selector: made and placed at start, shown by
// their tools and the property-bar flag, the brush applied at start, on the brush tool and for a new or opened
// document, the eraser on the eraser tool, the selector opened once, slid in and out, and its Done.
#include "AddBrushPanel.h"
#include "BrushConfig.h"
#include "BrushListFile.h"
#include "BrushesBar.h"
#include "CITabView.h"
#include "CMyITabView.h"
#include "EraserBar.h"
#include "MainViewFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;
using namespace mainview_test;

namespace {

using Names = std::vector<std::string>;

// Each coordinate may differ by at most four units in the last place, so layout sums may round but
// not drift. A mismatch doesn't end the test, and it is reported at these lines, not at the
// caller's.
void expectPoint(CCPoint actual, CCPoint expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
}

void expectSize(CCSize actual, CCSize expected)
{
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

// Nine names for a bar whose last slot is the eighth: ninth_kept lets the tests see that a rewrite
// of the file keeps what stands beyond the slots.
constexpr const char* kNine = "brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n";

class BrushRows : public MainViewTest {
protected:
    std::string favouritesPath() const { return m_home.file("data/Tavrin/favouritebrushconfig.txt"); }
    // The tests call this before start(), so the bar finds the list when it is made. The folder
    // has to exist first, because an ofstream creates no directories; the temporary stream closes
    // at the end of its statement, so the text is on disk on return. Binary mode keeps each line
    // end a single byte on every platform.
    void writeFavourites(const std::string& text)
    {
        std::filesystem::create_directories(m_home.file("data/Tavrin"));
        std::ofstream(favouritesPath(), std::ios::binary) << text;
    }
    Names favourites() const { return BrushListFile::read(favouritesPath()); }
    BrushesBar* bar() const { return m_main->getBrushBar(); }
    EraserBar* eraserBar() const { return m_main->getEraserBar(); }
    // Asks the main view anew at each call; the result is null until the first request has made
    // the selector.
    AddBrushPanel* selector() const { return m_main->getAddBrushPanel(); }
    // A node's position is in its parent's space, so the parent does the conversion. The node must
    // be attached: a detached one has no parent to ask.
    CCPoint world(CCNode* node) const { return node->getParent()->convertToWorldSpace(node->getPosition()); }
    // Press and release fall on the same point with no frame between them; the single frame
    // afterwards is all that has run when this returns, so slides and delayed writes are still
    // under way.
    void tapAt(CCPoint p)
    {
        m_host->touchBegin(p.x, p.y);
        m_host->touchEnd(p.x, p.y);
        m_host->step();
    }
    // The entry of the brush the open document logged as created last, read from a copy.
    std::string lastCreatedBrush()
    {
        // Each call saves a fresh copy, so the answer reflects the document at that moment, and
        // removes the copy of the call before it. The result is empty if the copy can't be opened,
        // no row matches or the name is null.
        const std::string copy = m_home.file("brush-copy.trdb");
        std::filesystem::remove(copy);
        EXPECT_EQ(m_main->saveDocumentCopy(copy.c_str()), 0);
        sqlite3* db = nullptr;
        std::string name;
        if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* query = nullptr;
            // The highest EventIndex comes first, so a single step yields the newest entry.
            sqlite3_prepare_v2(db, "SELECT FileName FROM EventDataInfo WHERE EventClass = 3 ORDER BY EventIndex DESC",
                               -1, &query, nullptr);
            // The null check on the column matters: building a std::string from a null pointer is
            // undefined.
            if (query && sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0))
                name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            // The statement goes before the connection, since sqlite3_close refuses while a
            // statement is open. Finalizing null does nothing, which covers a failed prepare.
            sqlite3_finalize(query);
        }
        // Outside the if, because SQLite usually hands back a handle even when opening fails, and
        // that must be closed too.
        sqlite3_close(db);
        return name;
    }
    // Hides the fixture's three-argument stroke in this class. It runs from x = 300 to 700 in
    // steps of 10 and so crosses x = 500, the column paintedRows reads.
    void stroke(float y)
    {
        m_host->touchBegin(300, y);
        for (float x = 310; x <= 700; x += 10)
            m_host->touchMove(x, y);
        m_host->touchEnd(700, y);
        m_host->steps(2);
    }
    // Counts, in the column x = 500, the pixels that differ from the background, from 60 below y
    // to 60 above: for y = 400 that is 340 to 460, 121 pixels. The frame is drawn first so that
    // the pixels show the latest strokes.
    int paintedRows(float y, uint32_t background)
    {
        showFrame();
        int rows = 0;
        for (int dy = -60; dy <= 60; ++dy)
            rows += m_host->pixel(500, int(y) + dy) != background;
        return rows;
    }
    // A favourite pressed (so highlighted), dragged right of the third slot and dropped there; a moment later,
    // within the bar's delay before it writes the new order.
    void dropOnThirdSlot(CCControlButton* button)
    {
        tapAt(world(button));
        const CCPoint from = world(button);
        // Slot positions are in the bar's space, hence the conversion; 5 points past the third
        // slot puts the drop on its right side.
        const float to = bar()->convertToWorldSpace(bar()->getSlotPositions()[2]).x + 5.f;
        m_host->touchBegin(from.x, from.y);
        m_host->touchMove(from.x + 2, from.y);
        m_host->touchMove(from.x + 3, from.y);
        // Six equal moves with a frame after each; at i = 6 the pointer is exactly at the drop
        // point.
        for (int i = 1; i <= 6; ++i) {
            m_host->touchMove(from.x + (to - from.x) * float(i) / 6.f, from.y);
            m_host->step(0.05);
        }
        m_host->touchEnd(to, from.y);
        m_host->step(0.1);
    }
    // Twenty frames of 0.05 seconds give the slide one second, enough for the panel to come to
    // rest.
    void openSelector()
    {
        tapAt(world(bar()->getReplaceButton()));
        m_host->steps(20, 0.05);
    }
};

TEST_F(BrushRows, TheBrushBarIsAttachedAtStartWithItsFavouriteInUseAndTheEraserBarWaits)
{
    // pencil_1 leads this list, while a start without a file uses brush_1. The logged pencil_1.bru
    // further down therefore shows that the file was read.
    writeFavourites("pencil_1\npen_1\nbrush_2\nbrush_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\n");
    start(1280, 800);
    ASSERT_NE(bar(), nullptr);
    ASSERT_NE(eraserBar(), nullptr);
    EXPECT_EQ(bar()->getParent(), m_main);
    EXPECT_EQ(bar()->getTag(), kTagBrushBar);
    EXPECT_EQ(bar()->getZOrder(), 1);
    expectPoint(bar()->getPosition(), CCPoint(0, 750));
    expectSize(bar()->getContentSize(), CCSize(2048, 50));
    EXPECT_EQ(bar()->getBrushDelegate(), drawView());
    // The eraser bar is made and placed but has no parent, so showing it later takes only
    // attaching it.
    EXPECT_EQ(eraserBar()->getParent(), nullptr);
    EXPECT_EQ(eraserBar()->getTag(), kTagEraserBar);
    expectPoint(eraserBar()->getPosition(), CCPoint(0, 750));
    EXPECT_EQ(eraserBar()->getBrushDelegate(), drawView());
    EXPECT_EQ(selector(), nullptr) << "made on the first request";
    EXPECT_EQ(lastCreatedBrush(), "pencil_1.bru");
    EXPECT_FALSE(m_main->doesNeedSave()) << "the first brush is no change of the document";
    // A resize keeps the bars along the top.
    resize(1600, 900);
    // 900 - 50 = 850. The detached eraser bar has to follow as well, or it would appear at the old
    // height when its tool is chosen.
    expectPoint(bar()->getPosition(), CCPoint(0, 850));
    expectPoint(eraserBar()->getPosition(), CCPoint(0, 850));
}

TEST_F(BrushRows, EachToolShowsItsBarAndTheFlagHidesAndShowsTheBarOfTheState)
{
    start(1280, 800);
    m_main->toolEraser();
    EXPECT_EQ(attachedTags({kTagBrushBar, kTagEraserBar}), (std::vector<int>{kTagEraserBar}));
    EXPECT_EQ(lastCreatedBrush(), "eraser_1.bru") << "the eraser tool takes the eraser bar's eraser";
    m_main->toolBrush();
    EXPECT_EQ(attachedTags({kTagBrushBar, kTagEraserBar}), (std::vector<int>{kTagBrushBar}));
    EXPECT_EQ(lastCreatedBrush(), "brush_1.bru") << "and the brush tool the bar's favourite again";
    m_main->showPropertyPanel(false);
    EXPECT_TRUE(attachedTags({kTagBrushBar, kTagEraserBar}).empty());
    // The tool changes while both bars are hidden. The eraser must still be applied, and turning
    // the flag on again must bring the eraser bar, not the brush bar that was hidden.
    m_main->toolEraser();
    EXPECT_TRUE(attachedTags({kTagBrushBar, kTagEraserBar}).empty()) << "no bar while the flag is off";
    EXPECT_EQ(lastCreatedBrush(), "eraser_1.bru");
    m_main->showPropertyPanel(true);
    EXPECT_EQ(attachedTags({kTagBrushBar, kTagEraserBar}), (std::vector<int>{kTagEraserBar}));
    m_main->toolBrush();
    m_main->showPropertyPanel(false);
    m_main->showPropertyPanel(true);
    EXPECT_EQ(attachedTags({kTagBrushBar, kTagEraserBar}), (std::vector<int>{kTagBrushBar}));
}

TEST_F(BrushRows, TheEraserToolErasesPaintBackToTheBackground)
{
    start(1280, 800);
    showFrame();
    // Taken before any paint, at a point the stroke will cross, as the reference for both counts.
    const uint32_t background = m_host->pixel(500, 400);
    tapAt(world(bar()->getButtonWithTag(5)));  // brush_4, wide
    stroke(400);
    // Without paint here the final count of zero would prove nothing, so the test stops if the
    // stroke left none.
    ASSERT_GT(paintedRows(400, background), 0);
    m_main->toolEraser();
    EXPECT_EQ(lastCreatedBrush(), "eraser_1.bru");
    // A wide eraser, fully opaque, pressed hard, over the same line several times.
    CCControlSlider* radius = eraserBar()->getSliders().slider(3);
    // In cocos2d-x setValue also sends the value-changed event, so the bar hears of it as if the
    // slider had been dragged.
    radius->setValue(3.5f);
    eraserBar()->getSliders().slider(0)->setValue(1.f);
    eraserBar()->getSliders().slider(5)->setValue(1.f);
    for (int pass = 0; pass < 3; ++pass)
        stroke(400);
    EXPECT_EQ(paintedRows(400, background), 0);
}

TEST_F(BrushRows, ANewOrOpenedDocumentTakesTheHighlightedFavourite)
{
    start(1280, 800);
    tapAt(world(bar()->getButtonWithTag(3)));
    ASSERT_EQ(lastCreatedBrush(), "pencil_1.bru");
    stroke(400);
    // The stroke has to leave an unsaved change, otherwise the false after newImage would hold
    // anyway.
    ASSERT_TRUE(m_main->doesNeedSave());
    m_main->newImage();
    EXPECT_EQ(lastCreatedBrush(), "pencil_1.bru");
    EXPECT_FALSE(m_main->doesNeedSave());
    const std::string copy = m_home.file("opened.trdb");
    ASSERT_EQ(m_main->saveDocumentCopy(copy.c_str()), 0);
    // The copy was saved with pencil_1 as its newest brush. Highlighting pen_1 before opening it
    // tells the two sources apart: pen_1.bru afterwards means the bar's favourite was applied, not
    // the brush logged in the file.
    tapAt(world(bar()->getButtonWithTag(1)));
    ASSERT_EQ(m_main->openImage(copy.c_str()), 0);
    EXPECT_EQ(lastCreatedBrush(), "pen_1.bru");
    EXPECT_FALSE(m_main->doesNeedSave());
}

TEST_F(BrushRows, AToolSwitchRightAfterADropStillWritesTheNewOrder)
{
    writeFavourites(kNine);
    start(1280, 800);
    dropOnThirdSlot(bar()->getButtonWithTag(0));
    m_main->toolEraser();
    // No frame runs between the tool switch and this read, so the switch itself must have written
    // the order. brush_1 went from first to third, and pen_1 and brush_2 each moved up one.
    EXPECT_EQ(favourites(), (Names{"pen_1", "brush_2", "brush_1", "pencil_1", "brush_3", "brush_4", "Blur_1",
                                   "chalk_1", "ninth_kept"}));
}

// The selector opened before the bar's delayed write has run still starts from the new order, on its first
// opening and on a later one, and its Done keeps that order.
TEST_F(BrushRows, ASelectorOpenedRightAfterADropShowsTheNewOrderAndDoneKeepsIt)
{
    writeFavourites(kNine);
    start(1280, 800);
    auto strip = [this] {
        Names names;
        for (const BRUSH_BUTTON_ITEM& item : selector()->getStrip())
            names.push_back(item.name);
        return names;
    };
    const Names once = {"pen_1", "brush_2", "brush_1", "pencil_1", "brush_3", "brush_4", "Blur_1", "chalk_1",
                        "ninth_kept"};
    dropOnThirdSlot(bar()->getButtonWithTag(bar()->getCurrentIndex()));
    openSelector();
    // The strip shows the first seven of the nine names; the other two must still come back when
    // Done writes the file.
    EXPECT_EQ(strip(), Names(once.begin(), once.begin() + 7)) << "first opening";
    tapAt(world(selector()->getDoneButton()));
    // The slide-out has to end before the next opening, because a request made during it is
    // ignored.
    m_host->steps(20, 0.05);
    EXPECT_EQ(favourites(), once);

    // Done made the eighth the highlighted favourite; the next drop moves it to the third slot.
    ASSERT_EQ(bar()->getCurrentIndex(), 7);
    // chalk_1, eighth in the list before, goes to the third slot; the names from brush_1 to Blur_1
    // each move down one and ninth_kept stays last.
    const Names twice = {"pen_1", "brush_2", "chalk_1", "brush_1", "pencil_1", "brush_3", "brush_4", "Blur_1",
                         "ninth_kept"};
    dropOnThirdSlot(bar()->getButtonWithTag(bar()->getCurrentIndex()));
    openSelector();
    EXPECT_EQ(strip(), Names(twice.begin(), twice.begin() + 7)) << "a later opening";
    tapAt(world(selector()->getDoneButton()));
    m_host->steps(20, 0.05);
    EXPECT_EQ(favourites(), twice);
}

TEST_F(BrushRows, TheSelectorIsMadeOnceSlidesInUnderTheStripAndOutAtAPressOnTheCanvas)
{
    start(1280, 800);
    listen("notificationActiveAddBrushPanel");
    // A plain tap instead of openSelector(), which would run the slide to its end: after one frame
    // the panel must still be above its resting place.
    tapAt(world(bar()->getReplaceButton()));
    EXPECT_EQ(heard("notificationActiveAddBrushPanel").size(), 1u);
    AddBrushPanel* panel = selector();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), m_main);
    EXPECT_EQ(panel->getTag(), kTagBrushSelectorPanel);
    expectSize(panel->getContentSize(), CCSize(300, 480));
    EXPECT_EQ(panel->getPanelDelegate(), m_main);
    EXPECT_STREQ(panel->getPanelBar()->getTitleLabel()->getString(), "Favorite Brushes Selector");
    EXPECT_FLOAT_EQ(panel->getPositionX(), 400.f);
    EXPECT_GT(panel->getPositionY(), 750.f - 480.f) << "it starts above and slides down";
    m_host->steps(20, 0.05);
    // 800 less the panel's 480 and the bar's 50 gives 270, so the panel's top touches the lower
    // edge of the bar.
    expectPoint(panel->getPosition(), CCPoint(400, 800 - 480 - 50));
    // A second request while it is shown does nothing.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationActiveAddBrushPanel");
    m_host->step();
    EXPECT_EQ(selector(), panel);
    expectPoint(panel->getPosition(), CCPoint(400, 270));

    // A press on the canvas slides it out, then detaches it; the docked panels stay.
    tapAt(CCPoint(200, 200));
    EXPECT_EQ(panel->getParent(), m_main) << "still sliding";
    // A request during the slide-out must not bring the panel back; it is still detached at the
    // end.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationActiveAddBrushPanel");
    m_host->steps(20, 0.05);
    EXPECT_EQ(panel->getParent(), nullptr);
    EXPECT_EQ(attachedTags({kTagToolPanel, kTagColorPanel, kTagLayerPanel}),
              (std::vector<int>{kTagToolPanel, kTagColorPanel, kTagLayerPanel}));

    // Opened again: the same panel.
    openSelector();
    EXPECT_EQ(selector(), panel);
    EXPECT_EQ(panel->getParent(), m_main);
    expectPoint(panel->getPosition(), CCPoint(400, 270));
    // Its title bar's close button slides it out too, and writes nothing.
    const Names before = favourites();
    tapAt(world(panel->getPanelBar()->getCloseButton()));
    m_host->steps(20, 0.05);
    EXPECT_EQ(panel->getParent(), nullptr);
    EXPECT_EQ(favourites(), before);
}

TEST_F(BrushRows, ReplaceATabsBrushAndDoneMakeThePickTheEighthFavouriteInUse)
{
    writeFavourites(kNine);
    start(1280, 800);
    openSelector();
    AddBrushPanel* panel = selector();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(bar()->getCurrentIndex(), 7) << "replace selected the eighth slot";
    // The tab press previews the first brush, pen_1; the catalogue button pressed next is the
    // second of tab 1, so pen_2 must be an actual pick and not the preview left over.
    tapAt(world(panel->getTabView()->getTabButton(1)));
    EXPECT_EQ(panel->getPreviewedName(), "pen_1") << "the tab previews its first brush";
    tapAt(world(panel->getCatalogueButton(1, 1)));
    ASSERT_STREQ(panel->getSelectedBrush(), "pen_2");
    tapAt(world(panel->getDoneButton()));
    // Only the eighth name changes, from chalk_1 to pen_2. The list is read one frame after Done,
    // while the panel is still sliding.
    EXPECT_EQ(favourites(), (Names{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1",
                                   "pen_2", "ninth_kept"}));
    EXPECT_EQ(bar()->getCurrentIndex(), 7);
    EXPECT_EQ(bar()->getFavouriteNames()[7], "pen_2");
    EXPECT_EQ(lastCreatedBrush(), "pen_2.bru");
    m_host->steps(20, 0.05);
    EXPECT_EQ(panel->getParent(), nullptr) << "Done slides it out";
    // The bar paints with the pick.
    showFrame();
    const uint32_t background = m_host->pixel(500, 400);
    // (A fine pen that trails the pointer: its fast synthetic stroke leaves paint near its start.)
    stroke(400);
    showFrame();
    // Counts over a box of 421 by 21 pixels around the whole stroke. The single column of
    // paintedRows could miss paint that lies only near the start.
    int painted = 0;
    for (int x = 290; x <= 710; ++x)
        for (int y = 390; y <= 410; ++y)
            painted += m_host->pixel(x, y) != background;
    EXPECT_GT(painted, 0);
    EXPECT_EQ(lastCreatedBrush(), "pen_2.bru");
}

TEST_F(BrushRows, ABarReorderShowsAtTheNextOpeningAndSurvivesDone)
{
    writeFavourites(kNine);
    start(1280, 800);
    // Opening and Done without a pick make the eighth favourite the highlighted one, which is the
    // button dragged next.
    openSelector();
    tapAt(world(selector()->getDoneButton()));
    m_host->steps(20, 0.05);
    // The bar's highlighted favourite (the eighth after Done) dragged to the front.
    const CCPoint from = world(bar()->getButtonWithTag(7));
    // 5 points left of the first slot, so the drop comes before every other favourite.
    const float to = bar()->convertToWorldSpace(bar()->getSlotPositions()[0]).x - 5.f;
    m_host->touchBegin(from.x, from.y);
    m_host->touchMove(from.x + 2, from.y);
    m_host->touchMove(from.x + 3, from.y);
    for (int i = 1; i <= 8; ++i) {
        m_host->touchMove(from.x + (to - from.x) * float(i) / 8.f, from.y);
        m_host->step(0.05);
    }
    m_host->touchEnd(to, from.y);
    // 25 frames of 0.05 seconds let the bar's delayed write run, so the file already holds the new
    // order when the selector opens.
    m_host->steps(25, 0.05);
    const Names reordered = {"chalk_1", "brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1",
                             "ninth_kept"};
    ASSERT_EQ(favourites(), reordered);
    openSelector();
    Names strip;
    for (const BRUSH_BUTTON_ITEM& item : selector()->getStrip())
        strip.push_back(item.name);
    EXPECT_EQ(strip, Names(reordered.begin(), reordered.begin() + 7));
    tapAt(world(selector()->getDoneButton()));
    EXPECT_EQ(favourites(), reordered) << "Done without a pick writes the file's own order back";
}

TEST_F(BrushRows, AShortStripTakesAnInsertAndTheBarHighlightsThePickLast)
{
    // Five names leave the eighth slot empty, so replace has nothing to select and the highlight
    // must stay on index 2.
    writeFavourites("brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\n");
    start(1280, 800);
    tapAt(world(bar()->getButtonWithTag(2)));
    openSelector();
    ASSERT_NE(selector(), nullptr) << "replace opens the selector without an eighth favourite";
    EXPECT_EQ(bar()->getCurrentIndex(), 2) << "and highlights nothing new";
    AddBrushPanel* panel = selector();
    tapAt(world(panel->getTabView()->getTabButton(1)));
    // pen_3 dragged right of the last slot.
    const CCPoint from = world(panel->getCatalogueButton(1, 2));
    // The strip's slots are in the panel's space while touches are in world space. Aiming 40
    // points past the last slot appends the brush.
    const CCPoint last = panel->convertToWorldSpace(panel->getStripSlots().back());
    m_host->touchBegin(from.x, from.y);
    m_host->touchMove(from.x + 1, from.y);
    m_host->touchMove(from.x + 2, from.y);
    for (int i = 1; i <= 10; ++i) {
        // Catalogue and strip lie at different heights, so x and y advance together in tenths
        // along a straight line.
        m_host->touchMove(from.x + (last.x + 40 - from.x) * float(i) / 10.f, from.y + (last.y - from.y) * float(i) / 10.f);
        m_host->step(0.03);
    }
    m_host->touchEnd(last.x + 40, last.y);
    m_host->steps(15, 0.05);
    ASSERT_EQ(panel->getStrip().size(), 6u);
    tapAt(world(panel->getDoneButton()));
    EXPECT_EQ(favourites(), (Names{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "pen_3"}));
    EXPECT_EQ(bar()->getFavouriteButtons().size(), 6u);
    // Five favourites and the inserted one make six, and the pick is the last, index 5.
    EXPECT_EQ(bar()->getCurrentIndex(), 5);
    const ccColor3B tint = bar()->getButtonWithTag(5)->getBackgroundSprite()->getColor();
    // The three channels of ccGRAY are equal, so the red one is enough to recognise the tint.
    EXPECT_EQ(tint.r, ccGRAY.r);
    EXPECT_EQ(lastCreatedBrush(), "pen_3.bru");
}

TEST_F(BrushRows, TheMainViewGoesWithAndWithoutASelectorMade)
{
    // The first round ends before any request, while the selector is still null; the second ends
    // with it open. The old host is dropped only after its main view is gone, and the unload count
    // runs on over both rounds, hence 2.
    start(1280, 800);
    destroyMainView();
    m_host.reset();
    start(1280, 800);
    openSelector();
    ASSERT_NE(selector(), nullptr);
    destroyMainView();
    EXPECT_EQ(shell().unloads, 2);
}

} // namespace
