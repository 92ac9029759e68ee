// The brush bar: favourites from the file, what a press sends to the canvas view, the sliders remembered per
// brush, dragging the highlighted favourite and the file written after it, the replace button, bad favourites.
#include "BrushBarsFixture.h"

#include "BrushConfig.h"
#include "BrushListFile.h"
#include "SqlFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace bars_test {
namespace {

using Names = std::vector<std::string>;

// The helpers work on m_brushBar, so makeBrushBar must have run first. A button's tag is its line
// in the favourites file and stays the same when a drag moves the button to another slot.
class BrushBar : public BrushBarsTest {
protected:
    CCControlButton* button(int tag) { return m_brushBar->getButtonWithTag(tag); }
    CCPoint slotOnScreen(int slot)
    {
        // Slots are in the bar's own space; at() throws for a slot that does not exist instead of
        // reading past the end.
        return m_brushBar->convertToWorldSpace(m_brushBar->getSlotPositions().at(static_cast<size_t>(slot)));
    }
    void press(int tag)
    {
        // Cleared first, so calls[0] is the first call of this press and nothing from an earlier
        // one can satisfy a check.
        m_delegate.calls.clear();
        tapAt(onScreen(button(tag)));
    }
    bool grey(CCControlButton* b) const
    {
        // The tint is the only sign of the highlight that the tests look at; the index is checked
        // separately.
        const ccColor3B c = b->getBackgroundSprite()->getColor();
        return c.r == ccGRAY.r && c.g == ccGRAY.g && c.b == ccGRAY.b;
    }
    // The highlighted favourite pressed, nudged inside itself (which starts the drag), then moved to x.
    void dragCurrentTo(float x, float y = -1)
    {
        // Taken from where the button stands now, so a second drag after a drop starts from its
        // new slot.
        const CCPoint from = onScreen(button(m_brushBar->getCurrentIndex()));
        if (y < 0)
            y = from.y;
        m_host->touchBegin(from.x, from.y);
        m_host->touchMove(from.x + 2, from.y);
        m_host->touchMove(from.x + 3, from.y);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            // Eight equal moves, each with a frame of 0.05 s, so the bar sees the pointer pass
            // over the slots in between. From x 260 to 185 each move is 75 / 8 = 9.375 to the
            // left. The finger stays down until release() is called.
            m_host->touchMove(from.x + (x - from.x) * float(i) / steps, from.y + (y - from.y) * float(i) / steps);
            m_host->step(0.05);
        }
    }
    void release(float x, float y)
    {
        m_host->touchEnd(x, y);
        m_host->step();
    }
    ino_t favouritesInode() const
    {
        // Zeroed first, so a failed stat gives inode 0. Putting a new file in place of the old one
        // changes the inode even when the text is the same, which a comparison of text would miss.
        struct stat st {};
        ::stat(favouritesPath().c_str(), &st);
        return st.st_ino;
    }
};

TEST_F(BrushBar, ShowsTheFirstEightFavouritesThenReplaceSeparatorAndSliders)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    // The ninth name gets no button but stays in the list, since a later write has to put it back
    // in the file.
    ASSERT_EQ(m_brushBar->getFavouriteNames().size(), 9u);
    ASSERT_EQ(m_brushBar->getFavouriteButtons().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        CCControlButton* b = button(i);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_FLOAT_EQ(b->getPositionX(), 100.f + 40.f * float(i));
        EXPECT_FLOAT_EQ(b->getPositionY(), 26.f);
        EXPECT_EQ(b->getPreferredSize().width, 30.f);
        EXPECT_EQ(grey(b), i == 0) << i;
        // The preview is shown whole: its cap insets are the whole picture.
        CCScale9Sprite* picture = b->getBackgroundSprite();
        EXPECT_EQ(picture->getCapInsets().size.width, picture->getOriginalSize().width) << i;
        EXPECT_EQ(picture->getCapInsets().size.height, picture->getOriginalSize().height) << i;
    }
    // One 40-unit step after the eighth button: 100 + 40 * 7 = 380, then 420.
    EXPECT_FLOAT_EQ(m_brushBar->getReplaceButton()->getPositionX(), 420.f);
    for (int tag : {3, 0, 5, 4})
        ASSERT_NE(m_brushBar->getSliders().slider(tag), nullptr) << tag;
    // No brush has been pressed yet, so the label still holds its starting text and no value.
    EXPECT_STREQ(m_brushBar->getSliders().label(3)->getString(), "Radius:xxxx");
    // Left to right: radius, opacity, pressure, hardness, all after the separator.
    float x = 460.f;
    // x moves on to the slider just checked, so each label must lie to the right of the slider
    // before it, and each slider to the right of its own label.
    for (int tag : {3, 0, 5, 4}) {
        EXPECT_GT(m_brushBar->getSliders().label(tag)->getPositionX(), x) << tag;
        EXPECT_GT(m_brushBar->getSliders().slider(tag)->getPositionX(),
                  m_brushBar->getSliders().label(tag)->getPositionX());
        x = m_brushBar->getSliders().slider(tag)->getPositionX();
    }
}

TEST_F(BrushBar, AFavouriteSendsItsBrushThenTheSlidersInOrderAndPaintsDifferently)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    showFrame();
    // Sampled on the line of the coming stroke while the canvas is still empty.
    const uint32_t background = m_host->pixel(400, 300);
    press(0);
    paintStroke();
    const int firstRows = paintedRows(background);
    // Clears the first stroke; otherwise its rows would be counted again with those of the second
    // brush.
    m_view->newImage();
    press(5);
    // One brush call and four slider values.
    ASSERT_GE(m_delegate.calls.size(), 5u);
    EXPECT_EQ(m_delegate.calls[0], "brush brush_4");
    // The record the canvas view just made, applied in the order radius, opacity, pressure, hardness.
    float radius = 0, opaque = 0, pressure = 0, hardness = 0;
    BrushConfig::sharedBrushConfig()->readBrushParam("brush_4", &radius, &opaque, &pressure, &hardness);
    // Two characters take the id and the space after it, so the order is compared without
    // depending on the values.
    const Names ids = {m_delegate.calls[1].substr(0, 2), m_delegate.calls[2].substr(0, 2),
                       m_delegate.calls[3].substr(0, 2), m_delegate.calls[4].substr(0, 2)};
    EXPECT_EQ(ids, (Names{"3 ", "0 ", "5 ", "4 "}));
    // The slider holds -2 to 5, so a recorded radius outside that range shows as the nearer end.
    EXPECT_FLOAT_EQ(m_brushBar->getSliders().slider(3)->getValue(), std::clamp(radius, -2.f, 5.f));
    EXPECT_TRUE(grey(button(5)));
    EXPECT_FALSE(grey(button(0)));
    EXPECT_EQ(m_brushBar->getCurrentIndex(), 5);
    paintStroke();
    EXPECT_EQ(lastCreatedBrush(), "brush_4.bru");
    EXPECT_NE(paintedRows(background), firstRows) << "the other brush paints another width";
    // Pressing the highlighted favourite again sends its brush again.
    press(5);
    ASSERT_FALSE(m_delegate.calls.empty());
    EXPECT_EQ(m_delegate.calls[0], "brush brush_4");
}

TEST_F(BrushBar, AMovedRadiusComesBackAfterAnotherBrush)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    press(1);
    // 3.25 has an exact binary form, so the checks below can compare floats for equality.
    m_brushBar->getSliders().slider(3)->setValue(3.25f);
    m_host->step();
    EXPECT_STREQ(m_brushBar->getSliders().label(3)->getString(), "Radius:3.25");
    press(2);
    // Shows that the other brush really moved the slider; without this the return to 3.25 would
    // prove nothing.
    EXPECT_NE(m_brushBar->getSliders().slider(3)->getValue(), 3.25f);
    press(1);
    EXPECT_EQ(m_brushBar->getSliders().slider(3)->getValue(), 3.25f);
    EXPECT_NE(std::find(m_delegate.calls.begin(), m_delegate.calls.end(), "3 3.25"), m_delegate.calls.end());
}

TEST_F(BrushBar, ARecordedRadiusOfSixShowsAndSendsFive)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    press(4);
    // The record is changed behind the bar's back, after the first press of brush_3 has made it.
    // The slider takes it up only when the brush is chosen again, hence the detour through another
    // favourite.
    BrushConfig::sharedBrushConfig()->modifyBrushParam("brush_3", 3, 6.f);
    press(0);
    press(4);
    EXPECT_EQ(m_brushBar->getSliders().slider(3)->getValue(), 5.f);
    ASSERT_GE(m_delegate.calls.size(), 2u);
    // Entry 0 is the brush itself and the radius is the first slider sent, already cut from 6 to
    // 5.
    EXPECT_EQ(m_delegate.calls[1], "3 5");
    float radius = 0;
    BrushConfig::sharedBrushConfig()->readBrushParam("brush_3", &radius, nullptr, nullptr, nullptr);
    EXPECT_EQ(radius, 5.f) << "the clamped value is what the memory keeps";
    EXPECT_STREQ(m_brushBar->getSliders().label(3)->getString(), "Radius:5");
}

// The value's text is cut, not rounded: 4.99999 shows as 4.99. The minus sign counts as one of the
// four characters, so -1.5 just fits, and a whole number such as 1 stays short.
TEST_F(BrushBar, LabelsShowTheFirstFourCharactersOfTheValue)
{
    struct Case {
        int tag;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.123456f, "Opaque:0.12"}, {3, -1.5f, "Radius:-1.5"}, {4, 1.f, "Hardness:1"},
        {5, 0.5f, "Pressure:0.5"},     {3, 4.99999f, "Radius:4.99"}, {0, 2.f, "Opaque:2"},
    };
    writeFavourites(kNineFavourites);
    makeBrushBar();
    for (const Case& c : cases) {
        EXPECT_EQ(BrushSliders::labelText(c.tag, c.value), c.text);
        m_brushBar->getSliders().slider(c.tag)->setValue(c.value);
        m_host->step();
        EXPECT_STREQ(m_brushBar->getSliders().label(c.tag)->getString(), c.text);
    }
    // Values of one frame: the label shows the last at the next frame.
    m_brushBar->getSliders().slider(5)->setValue(0.25f);
    m_brushBar->getSliders().slider(5)->setValue(0.75f);
    // The 0.5 still on show comes from the pressure case in the table; neither new value reaches
    // the label until a frame has run.
    EXPECT_STREQ(m_brushBar->getSliders().label(5)->getString(), "Pressure:0.5");
    m_host->step();
    EXPECT_STREQ(m_brushBar->getSliders().label(5)->getString(), "Pressure:0.75");
}

TEST_F(BrushBar, TheHighlightedFavouriteDraggedTwoSlotsLeftIsWrittenInTheNewOrderLater)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    press(4);
    // Past slot 2's centre, short of slot 3's: slot 2 is the target.
    const CCPoint target = slotOnScreen(2);
    // Slot 2 is at 100 + 40 * 2 = 180 and slot 3 at 220, so the pointer ends at 185 in the bar.
    dragCurrentTo(target.x + 5.f);
    m_host->steps(10);
    // The two it passed stand one slot to the right.
    EXPECT_FLOAT_EQ(button(2)->getPositionX(), m_brushBar->getSlotPositions()[3].x);
    EXPECT_FLOAT_EQ(button(3)->getPositionX(), m_brushBar->getSlotPositions()[4].x);
    EXPECT_FALSE(button(4)->isVisible()) << "the dragged one is hidden under its drag image";
    ASSERT_NE(m_brushBar->getDragImage(), nullptr);
    release(target.x + 5.f, target.y);
    EXPECT_TRUE(button(4)->isVisible());
    EXPECT_FLOAT_EQ(button(4)->getPositionX(), m_brushBar->getSlotPositions()[2].x);
    EXPECT_EQ(m_brushBar->getDragImage(), nullptr);
    // The two half-second steps stand on either side of the 0.9 s delay, which runs from the drop.
    m_host->step(0.5);
    EXPECT_EQ(favouritesText(), kNineFavourites) << "nothing is written before 0.9 s";
    m_host->step(0.5);
    EXPECT_EQ(favouritesText(), "brush_1\npen_1\nbrush_3\nbrush_2\npencil_1\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n");
    // Names, tags and the highlight keep their old order: the dragged brush is still the one in use.
    EXPECT_EQ(m_brushBar->getCurrentIndex(), 4);
    EXPECT_EQ(m_brushBar->getFavouriteNames()[4], "brush_3");
    // The tag is still 4 while the slot is now 2: the tag finds the name, and the slot gives the
    // line in the written file.
    EXPECT_EQ(m_brushBar->getButtonIndex(button(4)), 2);
}

TEST_F(BrushBar, ADropInPlaceOrOutsideOrOfAnotherFavouriteWritesNothing)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    press(3);
    // Taken before the drags, so a rewrite with identical text can be told from no write at all.
    const ino_t before = favouritesInode();

    // In place.
    const CCPoint home = onScreen(button(3));
    // Four units is well under half of the 40 between slots, so the nearest slot is still its own.
    dragCurrentTo(home.x + 4.f);
    release(home.x + 4.f, home.y);
    // Outside the bar, straight up from its slot: the pointer's height plays no part.
    dragCurrentTo(home.x, 200.f);
    release(home.x, 200.f);
    // A favourite that is not highlighted does not move.
    const CCPoint other = onScreen(button(6));
    m_host->touchBegin(other.x, other.y);
    m_host->touchMove(other.x + 2, other.y);
    // Far enough to change the order if this button could be dragged; favourite 3 is the
    // highlighted one.
    m_host->touchMove(slotOnScreen(1).x, other.y);
    EXPECT_EQ(m_brushBar->getDragImage(), nullptr);
    m_host->touchEnd(slotOnScreen(1).x, other.y);
    // Forty frames of 0.05 s make two seconds, well past the write delay, so a write still pending
    // would have happened by now.
    m_host->steps(40, 0.05);
    EXPECT_EQ(favouritesInode(), before);
    EXPECT_EQ(favouritesText(), kNineFavourites);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(button(i)->getPositionX(), 100.f + 40.f * float(i)) << i;
}

TEST_F(BrushBar, ADropThenAToolSwitchWithinTheDelayStillWritesTheNewOrder)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    press(0);
    const CCPoint target = slotOnScreen(2);
    dragCurrentTo(target.x + 5.f);
    release(target.x + 5.f, target.y);
    // Only a moment into the delay: the file must still be old here, or the next check could not
    // show that detaching caused the write.
    m_host->step(0.1);
    EXPECT_EQ(favouritesText(), kNineFavourites);
    // The main view detaches the bar on a tool switch: its actions stop, the write does not wait for them.
    m_brushBar->removeFromParentAndCleanup(false);
    // Read with no frame in between, so the write has to happen during the detach itself. The bar
    // survives it because the fixture still holds the reference from new.
    EXPECT_EQ(favouritesText(), "pen_1\nbrush_2\nbrush_1\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n");
    m_parent->addChild(m_brushBar, 1);
    m_host->steps(40, 0.05);
    EXPECT_EQ(favouritesText(), "pen_1\nbrush_2\nbrush_1\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n")
        << "written once, not again when the bar comes back";
}

TEST_F(BrushBar, ReplaceSelectsTheEighthSlotAndAsksForTheSelector)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    tavrin::test::Heard* heard = new tavrin::test::Heard();
    CCNotificationCenter::sharedNotificationCenter()->addObserver(
        heard, callfuncO_selector(tavrin::test::Heard::heard), "notificationActiveAddBrushPanel", nullptr);
    m_delegate.calls.clear();
    tapAt(onScreen(m_brushBar->getReplaceButton()));
    // The payload count is the number of times the selector was asked for, one for this tap.
    EXPECT_EQ(heard->payloads.size(), 1u);
    EXPECT_EQ(m_brushBar->getCurrentIndex(), 7);
    ASSERT_FALSE(m_delegate.calls.empty());
    EXPECT_EQ(m_delegate.calls[0], "brush chalk_1");
    EXPECT_TRUE(grey(button(7)));

    // Five favourites: still asks, and the highlight stays where it was.
    m_brushBar->removeFromParentAndCleanup(true);
    m_brushBar->release();
    writeFavourites("brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\n");
    makeBrushBar();
    press(2);
    m_delegate.calls.clear();
    tapAt(onScreen(m_brushBar->getReplaceButton()));
    // Five buttons put it at 100 + 40 * 5 = 300. With no eighth favourite to select, the tap sends
    // no brush and leaves the index at 2.
    EXPECT_FLOAT_EQ(m_brushBar->getReplaceButton()->getPositionX(), 300.f) << "it follows the last favourite";
    EXPECT_EQ(heard->payloads.size(), 2u);
    EXPECT_EQ(m_brushBar->getCurrentIndex(), 2);
    EXPECT_TRUE(m_delegate.calls.empty());
    // The notification centre does not retain its observers, so this one must be taken off before
    // its last reference goes.
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(heard);
    heard->release();
}

TEST_F(BrushBar, TheEmptyPartOfTheBarSwallowsPresses)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    showFrame();
    const uint32_t background = m_host->pixel(400, 300);
    clearPosts();
    // A stroke that starts on the bar beyond its sliders never reaches the canvas.
    drag({{790, 580}, {700, 400}, {500, 300}, {300, 300}});
    m_host->steps(2);
    EXPECT_TRUE(posts("notificationPopUpPanelDisappear").empty());
    EXPECT_EQ(paintedRows(background), 0);
    // The list has not been cleared since the bar was made, so this also shows that making the bar
    // sends no brush.
    EXPECT_TRUE(m_delegate.calls.empty());
}

TEST_F(BrushBar, AFavouriteMissingFromThePackageKeepsTheBrushAndTheHighlight)
{
    writeFavourites("brush_1\npen_1\nno_such_brush\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\n");
    makeBrushBar();
    press(1);
    press(2);
    // The exact list matters: the brush was refused, so no slider value may follow it and alter
    // the brush still in use.
    EXPECT_EQ(m_delegate.calls, (Names{"brush no_such_brush"}));
    EXPECT_EQ(m_brushBar->getCurrentIndex(), 1);
    EXPECT_TRUE(grey(button(1)));
    EXPECT_FALSE(grey(button(2)));
    EXPECT_EQ(lastCreatedBrush(), "pen_1.bru");
}

TEST_F(BrushBar, RefreshReadsTheFileAgainAndHighlightsTheEighthOrTheLast)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    // Changed under a live bar, which keeps its old names until refreshBrushes. The first and
    // eighth lines differ, and the new eighth, brush_6, is the one that must be sent.
    writeFavourites("pen_2\npen_1\nbrush_2\npencil_1\nbrush_3\nbrush_4\nBlur_1\nbrush_6\nninth_kept\n");
    m_delegate.calls.clear();
    m_brushBar->refreshBrushes();
    EXPECT_EQ(m_brushBar->getCurrentIndex(), 7);
    ASSERT_FALSE(m_delegate.calls.empty());
    EXPECT_EQ(m_delegate.calls[0], "brush brush_6");
    EXPECT_EQ(m_brushBar->getFavouriteButtons().size(), 8u);

    // Six names: six buttons, the replace button after them, the last one highlighted.
    writeFavourites("brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\npen_3\n");
    m_brushBar->refreshBrushes();
    EXPECT_EQ(m_brushBar->getFavouriteButtons().size(), 6u);
    EXPECT_EQ(m_brushBar->getCurrentIndex(), 5);
    EXPECT_TRUE(grey(button(5)));
    // Six buttons, so 100 + 40 * 6 = 340; the highlight falls back to the last index, 5.
    EXPECT_FLOAT_EQ(m_brushBar->getReplaceButton()->getPositionX(), 340.f);
    EXPECT_EQ(lastCreatedBrush(), "pen_3.bru");

    // A favourites file gone from Documents comes back with the bundle's names.
    std::filesystem::remove(favouritesPath());
    m_brushBar->refreshBrushes();
    EXPECT_EQ(m_brushBar->getFavouriteNames(),
              (Names{"brush_1", "pen_1", "brush_2", "pencil_1", "brush_3", "brush_4", "Blur_1", "chalk_1"}));
}

// The text is a std::string so that a case can carry a NUL byte, where a plain C string would end.
struct BadFavourites {
    const char* what;
    std::string text;
    std::vector<int> buttons;  // the tags that get a button
};

TEST_F(BrushBar, BadFavouritesGiveNoButtonButKeepTheirLinesThroughADrag)
{
    const std::string longName(60, 'n');
    const BadFavourites cases[] = {
        {"a 60-byte name", "brush_1\npen_1\n" + longName + "\npencil_1\nbrush_3\n", {0, 1, 3, 4}},
        {"a slash", "brush_1\npen_1\n../brush_2\npencil_1\nbrush_3\n", {0, 1, 3, 4}},
        {"dot dot", "brush_1\npen_1\n..\npencil_1\nbrush_3\n", {0, 1, 3, 4}},
        {"a control byte", "brush_1\npen_1\nbru\x01sh\npencil_1\nbrush_3\n", {0, 1, 3, 4}},
        {"a NUL byte", std::string("brush_1\npen_1\nbru\0sh\npencil_1\nbrush_3\n", 36), {0, 1, 3, 4}},
    };
    for (const BadFavourites& c : cases) {
        SCOPED_TRACE(c.what);
        writeFavourites(c.text);
        makeBrushBar();
        std::vector<int> tags;
        for (CCControlButton* b : m_brushBar->getFavouriteButtons())
            tags.push_back(b->getTag());
        EXPECT_EQ(tags, c.buttons);
        EXPECT_EQ(m_brushBar->getSlotPositions().size(), 5u) << "the bad line keeps its slot";
        // The fourth dragged onto the first: the bad line stays in the file, once.
        press(3);
        // Ten units left of the first slot, so slot 0 is the nearest and pencil_1 becomes the
        // first line.
        dragCurrentTo(slotOnScreen(0).x - 10.f);
        release(slotOnScreen(0).x - 10.f, slotOnScreen(0).y);
        m_host->step(1.0);
        const Names lines = BrushListFile::read(favouritesPath());
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "pencil_1");
        // The drag changes the order, so both lists are sorted and only their contents compared.
        // Splitting on white space leaves slashes, control bytes and NUL inside a word, so a bad
        // name comes through as one entry.
        Names sortedLines = lines, sortedOld;
        {
            std::string text = c.text;
            std::istringstream words(text);
            std::string w;
            while (words >> w)
                sortedOld.push_back(w);
        }
        std::sort(sortedLines.begin(), sortedLines.end());
        std::sort(sortedOld.begin(), sortedOld.end());
        EXPECT_EQ(sortedLines, sortedOld) << "every line kept, none doubled";
        m_brushBar->removeFromParentAndCleanup(true);
        m_brushBar->release();
        // TearDown releases any bar still set, so after the last case a pointer left here would be
        // released twice.
        m_brushBar = nullptr;
    }
}

TEST_F(BrushBar, MissingEmptyShortAndBinaryFavouritesWorkWithoutACrash)
{
    // Missing: the bundle's copy comes to Documents.
    std::filesystem::remove(favouritesPath());
    makeBrushBar();
    EXPECT_EQ(m_brushBar->getFavouriteButtons().size(), 8u);
    EXPECT_TRUE(std::filesystem::exists(favouritesPath()));
    m_brushBar->removeFromParentAndCleanup(true);
    m_brushBar->release();

    // Empty: no buttons; the canvas view keeps its first brush.
    writeFavourites("");
    makeBrushBar();
    m_delegate.calls.clear();
    // Both ways of choosing a brush are tried with nothing to choose from; neither may index into
    // the empty list or call the delegate.
    m_brushBar->setCurrentBrush();
    tapAt(onScreen(m_brushBar->getReplaceButton()));
    EXPECT_TRUE(m_brushBar->getFavouriteButtons().empty());
    EXPECT_TRUE(m_delegate.calls.empty());
    EXPECT_EQ(lastCreatedBrush(), "brush_1.bru");
    m_brushBar->removeFromParentAndCleanup(true);
    m_brushBar->release();

    // Binary bytes: whatever words they make, only usable ones get a button, and pressing them is safe.
    std::string bytes;
    // A fixed sequence, so a failure repeats: 13, 210, 151 and so on. As 197 is odd, 256 steps
    // pass through every byte value, including NUL and line breaks.
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(static_cast<char>((i * 197 + 13) & 0xFF));
    writeFavourites(bytes);
    makeBrushBar();
    for (CCControlButton* b : m_brushBar->getFavouriteButtons()) {
        // The tag serves as the index into the names, which holds even where unusable words
        // between buttons were skipped.
        EXPECT_TRUE(BrushListFile::isUsableName(m_brushBar->getFavouriteNames()[size_t(b->getTag())]));
        tapAt(onScreen(b));
    }
    m_brushBar->setCurrentBrush();
    EXPECT_EQ(favouritesText(), bytes) << "reading never writes";
}

TEST_F(BrushBar, AReadOnlyFavouritesFolderKeepsTheOldFileWholeAndLogsItsName)
{
    writeFavourites(kNineFavourites);
    makeBrushBar();
    press(4);
    // Made only after the bar has read its file and a favourite is highlighted, so that the later
    // write is the one thing affected.
    tavrin::test::ReadOnlyGuard guard(ownFolder());
    if (!guard.Works())
        GTEST_SKIP() << "this system does not let the test make a folder unwritable";
    const CCPoint target = slotOnScreen(1);
    dragCurrentTo(target.x + 5.f);
    release(target.x + 5.f, target.y);
    // Captured only around the step in which the delayed write falls due, so the log holds that
    // attempt and not earlier output.
    testing::internal::CaptureStderr();
    m_host->step(1.0);
    const std::string log = testing::internal::GetCapturedStderr();
    // Given back before the checks, so the folder is writable again when the test's home is
    // cleared away.
    guard.Release();
    // A folder without write permission refuses new files but not changes to an existing one, so
    // whole old text shows that the failed write had not begun by emptying the file.
    EXPECT_EQ(favouritesText(), kNineFavourites);
    EXPECT_NE(log.find(favouritesPath()), std::string::npos) << log;
}

} // namespace
} // namespace bars_test
