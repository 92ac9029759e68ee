// The brush selector: catalogue pages, the favourites strip and its drags, the pick, Done and what it writes,
// the strip read again at each opening.
#include "AddBrushPanel.h"
#include "BrushListFile.h"
#include "CCFileUtils.h"
#include "CMyITabView.h"
#include "MainViewFixture.h"
#include "ShowBrushView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

using Names = std::vector<std::string>;

constexpr int kSelectorTag = 102;  // the main view tells its shown panels by their tags
// Nine lines, two more than the strip takes: the first seven become strip buttons, chalk_1 on the
// eighth line is where Done puts the pick, and ninth_kept shows that a line after it comes through
// unchanged.
constexpr const char* kNine = "brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n";

// Notes the panel's calls in the order they come, so a test can check that "done" precedes
// "close"; a null panel in either is noted under another text and fails the comparison.
class RecordingOwner : public CIPanelDelegate {
public:
    void closePanel(CCNode* panel) override { calls.push_back(panel ? "close" : "close null"); }
    void minimizePanel(CCNode*) override { calls.push_back("minimize"); }
    void resizePanel(CCNode*) override { calls.push_back("resize"); }
    void donePanel(CCNode* panel) override { calls.push_back(panel ? "done" : "done null"); }
    std::vector<std::string> calls;
};

// On the real main view and canvas view, the panel made and owned by the test as the main view would.
class BrushSelector : public mainview_test::MainViewTest {
protected:
    // The test holds the reference from new, so it takes the panel off its parent and releases it
    // before the base teardown runs. A test that did not call open() has a null pointer and skips
    // this.
    void TearDown() override
    {
        if (m_panel) {
            m_panel->removeFromParentAndCleanup(true);
            m_panel->release();
            m_panel = nullptr;
        }
        MainViewTest::TearDown();
    }
    std::string documents() const { return m_home.file("Documents"); }
    // The favourites file lives in the program's own folder.
    std::string favouritesPath() const { return m_home.file("data/Tavrin/favouritebrushconfig.txt"); }
    void writeFavourites(const std::string& text)
    {
        std::filesystem::create_directories(m_home.file("data/Tavrin"));
        // Binary mode keeps the bytes as given, including a zero byte inside a line, and opening
        // the stream replaces the old contents. Call this before open(), as the tests expect the
        // strip to show the file once open() returns.
        std::ofstream(favouritesPath(), std::ios::binary) << text;
    }
    Names favourites() const { return BrushListFile::read(favouritesPath()); }

    // As the main view makes it: sized, owned, attached to the layer above the canvas, under the bar strip.
    void open()
    {
        // Wide enough that the docked panels on the right leave the selector's place free.
        if (!m_main)
            start(1280, 800);
        m_panel = new AddBrushPanel();
        m_panel->setTag(kSelectorTag);
        m_panel->setContentSize(CCSize(300.f, 480.f));
        m_panel->setPanelDelegate(&m_owner);
        m_panel->setParentLayer(m_main);
        m_panel->setPosition(CCPoint(400.f, float(m_host->height()) - 480.f - 50.f));
        m_host->step();
    }
    Names strip() const
    {
        Names names;
        for (const BRUSH_BUTTON_ITEM& item : m_panel->getStrip())
            names.push_back(item.name);
        return names;
    }
    std::vector<int> stripTags() const
    {
        std::vector<int> tags;
        for (const BRUSH_BUTTON_ITEM& item : m_panel->getStrip())
            tags.push_back(item.button->getTag());
        return tags;
    }
    // getPosition() is in the parent's coordinates, so the parent has to convert it; the result is
    // the node's anchor point in world space, where the touches are sent.
    CCPoint world(CCNode* node) const { return node->getParent()->convertToWorldSpace(node->getPosition()); }
    // Slots are in the panel's own coordinates, so the panel converts them. at() throws for a slot
    // that does not exist, which fails the test instead of reading past the list.
    CCPoint slot(size_t i) const { return m_panel->convertToWorldSpace(m_panel->getStripSlots().at(i)); }
    // Pressed at a node, nudged inside it (which starts a drag), moved to a point in steps and released there.
    void dragFrom(CCNode* node, CCPoint to)
    {
        const CCPoint from = world(node);
        m_host->touchBegin(from.x, from.y);
        m_host->touchMove(from.x + 1, from.y);
        m_host->touchMove(from.x + 2, from.y);
        // Ten equal moves, so a drag of 200 points goes 20 at a time and the tenth lands on the
        // target. The 15 steps of 0.05 s after the release give the buttons 0.75 s to come to rest
        // before a test compares positions.
        for (int i = 1; i <= 10; ++i) {
            m_host->touchMove(from.x + (to.x - from.x) * float(i) / 10.f, from.y + (to.y - from.y) * float(i) / 10.f);
            m_host->step(0.03);
        }
        m_host->touchEnd(to.x, to.y);
        m_host->steps(15, 0.05);
    }
    void tapAt(CCPoint p)
    {
        m_host->touchBegin(p.x, p.y);
        m_host->touchEnd(p.x, p.y);
        m_host->step();
    }

    RecordingOwner m_owner;
    AddBrushPanel* m_panel = nullptr;
};

// Seven buttons of 30 and eight gaps of 11.25 fill the width: 210 + 90 = 300. The first centre is
// 11.25 + 15 = 26.25 and the pitch 41.25, so index 6 is at 26.25 + 6 * 41.25 = 273.75 and index 7
// starts the second row, 41.25 lower.
TEST_F(BrushSelector, APage300WideHasSevenColumnsWithGapsOf11_25)
{
    writeFavourites(kNine);
    open();
    CITabLayer* page = m_panel->getTabView()->getTab(0);
    ASSERT_FLOAT_EQ(page->getContentSize().width, 300.f);
    const float h = page->getContentSize().height;
    struct Place {
        int index;
        float x, y;
    };
    const Place places[] = {
        {0, 26.25f, h - 26.25f}, {1, 67.5f, h - 26.25f}, {6, 273.75f, h - 26.25f}, {7, 26.25f, h - 67.5f}};
    ASSERT_GE(m_panel->getCatalogue(0).size(), 8u - 2u);
    for (const Place& p : places) {
        if (static_cast<size_t>(p.index) >= m_panel->getCatalogue(0).size())
            continue;
        CCControlButton* b = m_panel->getCatalogueButton(0, p.index);
        ASSERT_NE(b, nullptr) << p.index;
        EXPECT_FLOAT_EQ(b->getPositionX(), p.x) << p.index;
        EXPECT_FLOAT_EQ(b->getPositionY(), p.y) << p.index;
        EXPECT_EQ(b->getPreferredSize().width, 30.f);
        // The preview is shown whole.
        EXPECT_EQ(b->getBackgroundSprite()->getCapInsets().size.width,
                  b->getBackgroundSprite()->getOriginalSize().width);
    }
    // The fifth page has the last list, "other.txt", under the pencil picture.
    EXPECT_EQ(m_panel->getCatalogue(4), BrushListFile::read(std::string(TAVRIN_BUNDLE_RESOURCES) + "/other.txt"));
    EXPECT_EQ(m_panel->getCatalogue(2), BrushListFile::read(std::string(TAVRIN_BUNDLE_RESOURCES) + "/blur.txt"));
    int tab = -1, index = -1;
    EXPECT_TRUE(AddBrushPanel::catalogueEntry(m_panel->getCatalogueButton(1, 2)->getTag(), &tab, &index));
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(index, 2);
}

TEST_F(BrushSelector, TheStripShowsTheFirstSevenFavourites)
{
    writeFavourites(kNine);
    open();
    EXPECT_EQ(strip(), (Names{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1"}));
    EXPECT_EQ(stripTags(), (std::vector<int>{10000, 10001, 10002, 10003, 10004, 10005, 10006}));
    // Centres run from 30 to 30 + 6 * 40 = 270; with buttons 36 wide that leaves 4 points between
    // neighbours and ends at 288, inside the panel's 300.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(m_panel->getStrip()[i].button->getPositionX(), 30.f + 40.f * float(i));
        EXPECT_FLOAT_EQ(m_panel->getStrip()[i].button->getPreferredSize().width, 36.f);
    }
    EXPECT_FLOAT_EQ(m_panel->getStripSlots()[0].y, 480.f - m_panel->getPanelBarHeight() - 40.f);
}

TEST_F(BrushSelector, AnInsertAtSlotTwoShiftsTwoToFiveAndDropsTheSeventh)
{
    writeFavourites(kNine);
    open();
    CCControlButton* source = m_panel->getCatalogueButton(0, 4);  // brush_5
    ASSERT_NE(source, nullptr);
    // Slot 2 has its centre at 110 and the release is at 105, left of it but right of slot 1 at
    // 70, so the new brush goes in at index 2. Those from brush_2 to brush_4 move one slot right
    // and Blur_1 falls off the end.
    dragFrom(source, CCPoint(slot(2).x - 5.f, slot(2).y));
    EXPECT_EQ(strip(), (Names{"brush_1", "pen_1", "brush_5", "brush_2", "pencil_1", "brush_3", "brush_4"}));
    std::vector<int> tags = stripTags();
    // Sorted, since the check is that seven different tags in the strip's range are in use, not
    // which slot has which.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int>{10000, 10001, 10002, 10003, 10004, 10005, 10006})) << "tags stay unique";
    for (size_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(m_panel->getStrip()[i].button->getPositionX(), 30.f + 40.f * float(i)) << i;
    EXPECT_EQ(m_panel->getStrip()[2].button->getPreferredSize().width, 36.f);
    EXPECT_EQ(m_panel->getDraggedButton(), nullptr);
    EXPECT_EQ(std::string(m_panel->getSelectedBrush()), "brush_5") << "the pressed catalogue brush is the pick";
}

TEST_F(BrushSelector, AnInsertReleasedOutsideTheBandChangesNothing)
{
    writeFavourites(kNine);
    open();
    const Names before = strip();
    const unsigned children = m_panel->getChildrenCount();
    CCControlButton* source = m_panel->getCatalogueButton(1, 1);
    // Through the band, then back out and released below it.
    const CCPoint from = world(source);
    m_host->touchBegin(from.x, from.y);
    m_host->touchMove(from.x + 1, from.y);
    m_host->touchMove(from.x + 2, from.y);
    m_host->touchMove(slot(3).x, slot(3).y);
    m_host->step(0.1);
    m_host->touchMove(slot(3).x, slot(3).y - 100.f);
    m_host->touchEnd(slot(3).x, slot(3).y - 100.f);
    m_host->steps(15, 0.05);
    EXPECT_EQ(strip(), before);
    EXPECT_EQ(m_panel->getChildrenCount(), children) << "the dragged copy is gone";
    // The names alone would not show a button left hidden or out of its place, so visibility and
    // position are checked as well.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(m_panel->getStrip()[i].button->isVisible());
        EXPECT_FLOAT_EQ(m_panel->getStrip()[i].button->getPositionX(), 30.f + 40.f * float(i)) << i;
    }
}

TEST_F(BrushSelector, AStripBrushDroppedOutsideTheBandGoesLast)
{
    writeFavourites(kNine);
    open();
    // The release is 120 points below the strip. Unlike a catalogue brush, a strip brush is not
    // discarded there: pen_1 goes to the end and the five after it close up by one slot.
    dragFrom(m_panel->getStrip()[1].button, CCPoint(slot(1).x, slot(1).y - 120.f));
    EXPECT_EQ(strip(), (Names{"brush_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1", "pen_1"}));
    for (size_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(m_panel->getStrip()[i].button->getPositionX(), 30.f + 40.f * float(i)) << i;
    EXPECT_EQ(m_panel->getStrip()[6].button->getScale(), 1.f);
}

TEST_F(BrushSelector, AStripBrushMovedWithinTheBand)
{
    writeFavourites(kNine);
    open();
    // The release at 67 is just left of slot 1's centre at 70, so brush_4 moves from index 5 to
    // index 1 and the four between shift right. Blur_1, behind the old place, stays at index 6.
    dragFrom(m_panel->getStrip()[5].button, CCPoint(slot(1).x - 3.f, slot(1).y));
    EXPECT_EQ(strip(), (Names{"brush_1", "brush_4", "pen_1", "brush_2", "pencil_1", "brush_3", "Blur_1"}));
}

TEST_F(BrushSelector, AShortStripTakesAnInsertInASlotOfItsOwnAndDoneWritesThePickLast)
{
    writeFavourites("brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\n");
    open();
    ASSERT_EQ(m_panel->getStripSlots().size(), 5u);
    m_panel->getTabView()->onSelectTab(m_panel->getTabView()->getTabButton(1), CCControlEventTouchUpInside);
    CCControlButton* source = m_panel->getCatalogueButton(1, 2);  // pen_3
    // Slot 4 is centred at 190, so this point is at 230, where a sixth slot would be: 30 + 5 * 40.
    // With five favourites there is room to grow, and nothing is dropped.
    const CCPoint past = CCPoint(slot(4).x + 40.f, slot(4).y);
    dragFrom(source, past);
    ASSERT_EQ(strip(), (Names{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "pen_3"}));
    EXPECT_EQ(m_panel->getStripSlots().size(), 6u);
    EXPECT_FLOAT_EQ(m_panel->getStrip()[5].button->getPositionX(), 230.f);
    EXPECT_EQ(m_panel->getStrip()[5].button->getTag(), 10005);
    m_panel->onDone(nullptr, CCControlEventTouchDown);
    // pen_3 is both the new sixth strip brush and the pick. The file is too short to have an
    // eighth line, so the pick belongs at the end, where it already stands, and it is written
    // once.
    EXPECT_EQ(favourites(), (Names{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "pen_3"}));
    EXPECT_EQ(m_owner.calls, (Names{"done", "close"}));
}

TEST_F(BrushSelector, ATabPreviewsItsFirstBrushWhichDoneWritesAsTheEighth)
{
    writeFavourites(kNine);
    open();
    // Opening the panel picks nothing; choosing a tab does, and its first brush becomes both the
    // pick and the previewed brush.
    EXPECT_EQ(m_panel->getSelectedBrush(), nullptr);
    m_panel->getTabView()->onSelectTab(m_panel->getTabView()->getTabButton(1), CCControlEventTouchUpInside);
    EXPECT_EQ(m_panel->getSelectedTag(), m_panel->getCatalogueButton(1, 0)->getTag());
    EXPECT_EQ(m_panel->getPreviewedName(), "pen_1");
    const ccColor3B grey = m_panel->getCatalogueButton(1, 0)->getBackgroundSprite()->getColor();
    EXPECT_EQ(grey.r, ccGRAY.r);
    // A strip brush is previewed but is not the pick.
    tapAt(world(m_panel->getStrip()[3].button));
    EXPECT_EQ(m_panel->getPreviewedName(), "pencil_1");
    EXPECT_EQ(std::string(m_panel->getSelectedBrush()), "pen_1");
    // The pressed catalogue brush is: pen_2.
    tapAt(world(m_panel->getCatalogueButton(1, 1)));
    EXPECT_EQ(std::string(m_panel->getSelectedBrush()), "pen_2");
    EXPECT_EQ(m_panel->getPreviewedName(), "pen_2");
    EXPECT_EQ(m_panel->getCatalogueButton(1, 0)->getBackgroundSprite()->getColor().r, ccWHITE.r);
    // A real touch on the button, where other tests call onDone directly. The pick has moved on
    // from pen_1 to pen_2 by now, so pen_2 replaces chalk_1 on the eighth line and the ninth
    // stays.
    tapAt(world(m_panel->getDoneButton()));
    EXPECT_EQ(favourites(),
              (Names{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1", "pen_2", "ninth_kept"}));
    EXPECT_EQ(m_owner.calls, (Names{"done", "close"}));
}

// A catalogue of more than a hundred names: every button stands for its own name, and no tag of a catalogue
// button is another page's or a strip button's.
TEST_F(BrushSelector, EveryButtonOfALongCatalogueIsItsOwnBrush)
{
    const std::string folder = m_home.file("lists");
    std::filesystem::create_directories(folder);
    std::ostringstream list;
    for (int i = 0; i < 130; ++i)
        list << "n" << (i < 10 ? "00" : i < 100 ? "0" : "") << i << "\n";
    std::ofstream(folder + "/brush.txt") << list.str();
    // The test's folder comes first, so its brush.txt is found before the bundle's, while lists it
    // does not have still come from the bundle. The paths must be set before open() makes the
    // panel and its catalogue.
    CCFileUtils::sharedFileUtils()->setSearchPaths({folder, TAVRIN_BUNDLE_RESOURCES});
    writeFavourites(kNine);
    open();
    ASSERT_EQ(m_panel->getCatalogue(0).size(), 130u);
    std::set<int> tags;
    size_t buttons = 0;
    for (int tab = 0; tab < AddBrushPanel::kTabs; ++tab)
        for (size_t i = 0; i < m_panel->getCatalogue(tab).size(); ++i)
            if (CCControlButton* button = m_panel->getCatalogueButton(tab, int(i))) {
                ++buttons;
                tags.insert(button->getTag());
                // Strip buttons have tags from 10000, so a catalogue tag within 10000 to 10007
                // could be taken for one of them.
                EXPECT_TRUE(button->getTag() < 10000 || button->getTag() > 10007) << tab << " " << i;
            }
    EXPECT_EQ(tags.size(), buttons) << "a tag names one button";
    // Indices on both sides of a hundred. 5 comes just before the end, so that choosing 129 has to
    // turn it white again, and 129 is left as the pick that Done writes.
    for (int index : {120, 100, 5, 129}) {
        CCControlButton* button = m_panel->getCatalogueButton(0, index);
        ASSERT_NE(button, nullptr) << index;
        m_panel->selectBrush(button, CCControlEventTouchDown);
        ASSERT_NE(m_panel->getSelectedBrush(), nullptr) << index;
        EXPECT_EQ(std::string(m_panel->getSelectedBrush()), m_panel->getCatalogue(0)[size_t(index)]);
        EXPECT_EQ(button->getBackgroundSprite()->getColor().r, ccGRAY.r) << index;
    }
    EXPECT_EQ(m_panel->getCatalogueButton(0, 5)->getBackgroundSprite()->getColor().r, ccWHITE.r)
        << "the pick before goes back to white";
    m_panel->onDone(nullptr, CCControlEventTouchDown);
    EXPECT_EQ(favourites().at(7), "n129");
}

// The preview strip shows nothing before a brush is pressed, then the pressed brush's test stroke; a strip
// brush pressed next paints another picture there.
TEST_F(BrushSelector, TheLivePreviewPaintsThePressedBrush)
{
    writeFavourites(kNine);
    open();
    ShowBrushView* preview = m_panel->getPreview();
    ASSERT_NE(preview->getCanvas(), nullptr);
    const CCPoint corner = preview->convertToWorldSpace(CCPoint(0.f, 0.f));
    const CCSize size = preview->getContentSize();
    const uint32_t white = tavrin::test::rgba(255, 255, 255, 255);
    // The preview's pixels after its stroke has ended, and how many are painted.
    auto picture = [&](int* painted) {
        // The order matters: 40 steps of 0.05 s give the stroke 2 s to play out, the wait lets the
        // preview's canvas finish refreshing, and showFrame then draws the frame that the pixels
        // are read from.
        m_host->steps(40, 0.05);
        XRD_WaitRefreshed2(preview->getCanvas());
        showFrame();
        std::vector<uint32_t> pixels;
        *painted = 0;
        // Two pixels are left out on each side so that the preview's edge is not counted as
        // painted.
        for (int y = int(corner.y) + 2; y < int(corner.y + size.height) - 2; ++y)
            for (int x = int(corner.x) + 2; x < int(corner.x + size.width) - 2; ++x) {
                pixels.push_back(m_host->pixel(x, y));
                *painted += pixels.back() != white;
            }
        return pixels;
    };
    int painted = -1;
    picture(&painted);
    EXPECT_EQ(painted, 0) << "nothing shown before a press";
    tapAt(world(m_panel->getCatalogueButton(0, 3)));
    EXPECT_EQ(m_panel->getPreviewedName(), "brush_4");
    const std::vector<uint32_t> first = picture(&painted);
    EXPECT_GT(painted, 500) << "brush_4's stroke";
    tapAt(world(m_panel->getStrip()[1].button));
    EXPECT_EQ(m_panel->getPreviewedName(), "pen_1");
    int second = -1;
    const std::vector<uint32_t> other = picture(&second);
    EXPECT_GT(second, 100) << "pen_1's stroke";
    EXPECT_NE(second, painted) << "another brush paints another picture";
    EXPECT_NE(other, first);
}

TEST_F(BrushSelector, DoneWithoutAPickKeepsTheEighthAndTheNinth)
{
    writeFavourites(kNine);
    open();
    // With brush_1 lifted and the others closed up, brush_3 would stand in slot 3 at 150. The
    // release at 153 is just right of it, so brush_1 lands behind brush_3, at index 4.
    dragFrom(m_panel->getStrip()[0].button, CCPoint(slot(3).x + 3.f, slot(3).y));
    m_panel->onDone(nullptr, CCControlEventTouchDown);
    EXPECT_EQ(favourites(), (Names{"pen_1", "brush_2", "pencil_1", "brush_3", "brush_1", "brush_4", "Blur_1",
                                   "chalk_1", "ninth_kept"}));
}

TEST_F(BrushSelector, EachOpeningReadsTheStripFromTheFileAndThePickStays)
{
    writeFavourites(kNine);
    open();
    tapAt(world(m_panel->getCatalogueButton(0, 2)));  // a pick on the page shown at first
    const std::string pick = m_panel->getSelectedBrush();
    dragFrom(m_panel->getStrip()[0].button, CCPoint(slot(4).x + 3.f, slot(4).y));
    // Confirms that the drag took effect, so there is an unsaved order for the reopening to throw
    // away.
    ASSERT_NE(strip()[0], "brush_1");
    // Closed without Done, then the brush bar reorders the file: the next opening shows the file.
    m_panel->enable(false);
    // Rewritten while the panel is disabled. pencil_1 leads now, unlike in the dragged strip or
    // the first file, so the strip read after enable(true) can be told from both.
    writeFavourites("pencil_1\nbrush_1\npen_1\nbrush_2\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n");
    m_panel->enable(true);
    m_host->step();
    EXPECT_EQ(strip(), (Names{"pencil_1", "brush_1", "pen_1", "brush_2", "brush_3", "brush_4", "Blur_1"}));
    EXPECT_EQ(std::string(m_panel->getSelectedBrush()), pick);
    EXPECT_EQ(m_panel->getHintArrow()->getOpacity(), 255);
    m_host->steps(10, 0.5);
    EXPECT_EQ(m_panel->getHintArrow()->getOpacity(), 0) << "shown 3 s, faded in 1 s";
    // And Done keeps that order.
    m_panel->onDone(nullptr, CCControlEventTouchDown);
    EXPECT_EQ(favourites(), (Names{"pencil_1", "brush_1", "pen_1", "brush_2", "brush_3", "brush_4", "Blur_1",
                                   pick, "ninth_kept"}));
}

// One call of doneLines: the file's lines before, the strip's names from left to right, the pick
// or null for none, and the lines expected afterwards.
struct DoneCase {
    const char* what;
    Names file, strip;
    const char* pick;
    Names written;
};

TEST_F(BrushSelector, DoneLinesKeepEveryLineThatHadNoSlot)
{
    const std::string bad = "../x";
    const DoneCase cases[] = {
        {"full, with a pick", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, {"g", "a", "b", "c", "d", "e", "f"}, "p",
         {"g", "a", "b", "c", "d", "e", "f", "p", "i"}},
        {"full, no pick", {"a", "b", "c", "d", "e", "f", "g", "h"}, {"b", "a", "c", "d", "e", "f", "g"}, nullptr,
         {"b", "a", "c", "d", "e", "f", "g", "h"}},
        {"five, a pick", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}, "p", {"a", "b", "c", "d", "e", "p"}},
        {"five and an insert of the pick", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e", "p"}, "p",
         {"a", "b", "c", "d", "e", "p"}},
        {"five, no pick", {"a", "b", "c", "d", "e"}, {"e", "a", "b", "c", "d"}, nullptr, {"e", "a", "b", "c", "d"}},
        {"empty", {}, {}, "p", {"p"}},
        {"a bad line keeps its place", {"a", bad, "c", "d", "e", "f", "g", "h", "i"},
         {"c", "a", "d", "e", "f", "g"}, "p", {"c", bad, "a", "d", "e", "f", "g", "p", "i"}},
        {"a bad line and one strip entry too many, a pick", {"a", bad, "c", "d", "e", "f", "g", "h", "i"},
         {"c", "a", "d", "e", "f", "g", "q"}, "p", {"c", bad, "a", "d", "e", "f", "g", "p", "i"}},
        {"a bad line and one strip entry too many, no pick", {"a", bad, "c", "d", "e", "f", "g", "h", "i"},
         {"c", "a", "d", "e", "f", "g", "q"}, nullptr, {"c", bad, "a", "d", "e", "f", "g", "h", "i"}},
        {"a short file with a bad line grows around it", {"a", bad, "c"}, {"c", "a", "q"}, "p",
         {"c", bad, "a", "q", "p"}},
    };
    for (const DoneCase& c : cases)
        EXPECT_EQ(AddBrushPanel::doneLines(c.file, c.strip, c.pick), c.written) << c.what;
}

// A line of the first seven that cannot stand for a brush keeps its place, so the strip has one slot fewer: a
// brush dragged in drops the last one, as in a full strip, and Done writes the pick as the eighth line.
TEST_F(BrushSelector, AStripShortOfABadLineIsFullAtSixAndDoneStillWritesThePick)
{
    writeFavourites("brush_1\n../x\nbrush_2\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n");
    open();
    ASSERT_EQ(strip(), (Names{"brush_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1"}));
    CCControlButton* source = m_panel->getCatalogueButton(0, 4);  // brush_5
    ASSERT_NE(source, nullptr);
    // Six slots end at 230 and the release is at 270, past the last. Six is full here because ../x
    // uses up one of the seven lines, so Blur_1 is dropped and no seventh slot is made.
    dragFrom(source, CCPoint(slot(5).x + 40.f, slot(5).y));
    EXPECT_EQ(strip(), (Names{"brush_1", "brush_2", "pencil_1", "brush_3", "brush_4", "brush_5"}));
    EXPECT_EQ(m_panel->getStripSlots().size(), 6u);
    m_panel->onDone(nullptr, CCControlEventTouchDown);
    // brush_5 is expected twice: as the last strip brush on the seventh line, and as the pick on
    // the eighth, where it replaces chalk_1.
    EXPECT_EQ(favourites(), (Names{"brush_1", "../x", "brush_2", "pencil_1", "brush_3", "brush_4", "brush_5",
                                   "brush_5", "ninth_kept"}));
}

TEST_F(BrushSelector, BadFavouritesGetNoStripButtonAndComeBackWhereTheyWere)
{
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 8 + 6 + 6 + 9 = 29 bytes. The other bad line is a name of 60 letters.
    writeFavourites(std::string("brush_1\npen_1\nbr\0sh\npencil_1\n", 29) + std::string(60, 'n') +
                    "\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n");
    open();
    // Two of the first seven lines are unusable, so five buttons remain; later lines do not move
    // up to fill the gap, and chalk_1 stays out of the strip.
    EXPECT_EQ(strip(), (Names{"brush_1", "pen_1", "pencil_1", "brush_4", "Blur_1"}));
    m_panel->onDone(nullptr, CCControlEventTouchDown);
    // Without a pick and with the strip untouched, the file comes back line for line.
    EXPECT_EQ(favourites(), (Names{"brush_1", "pen_1", std::string("br\0sh", 5), "pencil_1", std::string(60, 'n'),
                                   "brush_4", "Blur_1", "chalk_1", "ninth_kept"}));
}

} // namespace
