// The eraser bar: one button per eraser of the list, the current one sends nothing, another one is sent with
// its sliders; an empty list. Erasing through the tool is the main view's test.
#include "BrushBarsFixture.h"

#include "BrushConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace bars_test {
namespace {

using Names = std::vector<std::string>;

// Drives an eraser bar with taps and slider changes and reads the results from three places: the
// bar's own controls, the calls its delegate collects, and the last brush file created. A tap goes
// from the host through a button to the delegate, so the call list is cleared before the tap being
// checked. The bar is built first and its current eraser applied afterwards.
class EraserBarTest : public BrushBarsTest {};

TEST_F(EraserBarTest, ShowsEveryEraserOfTheList)
{
    makeEraserBar();
    EXPECT_EQ(m_eraserBar->getEraserNames(), (Names{"eraser_1", "eraser_2", "eraser_3"}));
    ASSERT_EQ(m_eraserBar->getEraserButtons().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(m_eraserBar->getButtonWithTag(i)->getPositionX(), 100.f + 40.f * float(i));
        // The current eraser's button is grey, so index 0 alone may match; the red channel is
        // enough to tell the two looks apart.
        const ccColor3B c = m_eraserBar->getButtonWithTag(i)->getBackgroundSprite()->getColor();
        EXPECT_EQ(c.r == ccGRAY.r, i == 0) << i;
    }
    ASSERT_NE(m_eraserBar->getSliders().slider(3), nullptr);
    EXPECT_GT(m_eraserBar->getSliders().label(3)->getPositionX(), 220.f) << "after the separator at 220";
}

TEST_F(EraserBarTest, TheCurrentEraserSendsNothingAnotherOneIsSentWithItsSliders)
{
    makeEraserBar();
    m_eraserBar->setCurrentEraser();
    EXPECT_EQ(lastCreatedBrush(), "eraser_1.bru");
    m_delegate.calls.clear();
    tapAt(onScreen(m_eraserBar->getButtonWithTag(0)));
    EXPECT_TRUE(m_delegate.calls.empty());
    tapAt(onScreen(m_eraserBar->getButtonWithTag(2)));
    // The brush name comes first and four more calls follow; the assert also guards the indexes up
    // to 4 read below.
    ASSERT_EQ(m_delegate.calls.size(), 5u);
    EXPECT_EQ(m_delegate.calls[0], "brush eraser_3");
    EXPECT_EQ(m_delegate.calls[1].substr(0, 2), "3 ");
    EXPECT_EQ(m_delegate.calls[4].substr(0, 2), "4 ");
    EXPECT_EQ(m_eraserBar->getCurrentIndex(), 2);
    EXPECT_EQ(lastCreatedBrush(), "eraser_3.bru");
    // Its sliders are remembered under its own name.
    m_eraserBar->getSliders().slider(0)->setValue(0.25f);
    // The -1 would show through if nothing were read, and 0.25 has an exact float form, so plain
    // equality holds.
    float opaque = -1;
    BrushConfig::sharedBrushConfig()->readBrushParam("eraser_3", nullptr, &opaque, nullptr, nullptr);
    EXPECT_EQ(opaque, 0.25f);
}

TEST_F(EraserBarTest, AnEmptyEraserListGivesNoButtonsAndSendsNothing)
{
    const std::string empty = m_home.file("eraser-empty.txt");
    // The temporary stream closes at the end of this statement, so the empty file exists before
    // the bar reads it.
    std::ofstream(empty) << "";
    m_eraserBar = new EraserBar();
    m_eraserBar->readEraserNameFromFile(empty);
    m_eraserBar->setPosition(CCPoint(0.f, float(m_host->height()) - 50.f));
    m_eraserBar->setContentSize(CCSize(2048.f, 50.f));
    m_eraserBar->setBrushDelegate(&m_delegate);
    m_parent->addChild(m_eraserBar, 1);
    m_host->step();
    m_eraserBar->setCurrentEraser();
    EXPECT_TRUE(m_eraserBar->getEraserButtons().empty());
    EXPECT_TRUE(m_delegate.calls.empty());
    // With no entry to select, the brush created earlier is still the last one.
    EXPECT_EQ(lastCreatedBrush(), "brush_1.bru");
}

} // namespace
} // namespace bars_test
