// The image filter bar on the real main view and canvas view: the controls it builds from the catalogue for the
// active layer's filter, live and recorded slider values, colours from the system dialog, and descriptions it
// cannot use.
#include "TextBarsFixture.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"

#include <gtest/gtest.h>

#include <string>

using namespace bars_test;
using namespace cocos2d;
using namespace cocos2d::extension;
using mainview_test::callsOf;

namespace {

// Exercises the filter bar in both directions: a filter set through the canvas view makes the bar
// rebuild its controls, and touches or dialog picks on those controls change the parameters stored
// for the layer. A control's tag is a base constant plus its parameter index, and the same index
// leads to the stored value. Values are read back from the canvas, where the event index tells a
// recorded change from a mere preview. Setup shows the bar and enters the image state before a
// filter is chosen.
class FilterBarTest : public TextBarsTest {
protected:
    void SetUp() override
    {
        TextBarsTest::SetUp();
        // A failed ASSERT in the base setup returns from that function only, so without this check
        // the code below would run on a half-built view.
        if (HasFatalFailure())
            return;
        m_layer = activeLayer();
        m_main->imageFiltersBarAppear();
        drawView()->setTavrinState(kTavrinStateImage);
    }
    CCNode* params() { return filterBar()->getParamContainer(); }
    std::vector<int> paramTags()
    {
        std::vector<int> tags;
        CCObject* child = nullptr;
        // A node has no child array until its first child is added; the macro skips a null array,
        // so both cases give an empty list.
        CCARRAY_FOREACH(params()->getChildren(), child)
        {
            tags.push_back(static_cast<CCNode*>(child)->getTag());
        }
        return tags;
    }
    VARIABLE_VALUE param(int i)
    {
        // Reads the canvas's stored value, not the control's, so a test can compare the two
        // independently.
        return XRD_Layer_GetFilterParam(canvas(), m_layer, drawView()->getFilterIndex(), i);
    }
    CCMyControlSlider* slider(int i)
    {
        // Gives null both when no child has the tag and when the child is of another type.
        return dynamic_cast<CCMyControlSlider*>(params()->getChildByTag(kImageFiltersBarSlider + i));
    }
    static void describe(CCObject* info)
    {
        // Observers run inside the post, so the bar has already reacted when this returns.
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationSetImageFilterBar", info);
    }
    float cell() const
    {
        // Nine equal cells share the visible width less 60 and 179: at a width of 2048 that is
        // 1809 / 9 = 201 per cell.
        return (CCDirector::sharedDirector()->getVisibleSize().width - 60.f - 179.f) / 9.f;
    }

    int m_layer = -1;
};

TEST_F(FilterBarTest, ALayerWithoutFilterShowsNullAndNoControls)
{
    EXPECT_STREQ(filterBar()->getFilterName(), "Null");
    EXPECT_TRUE(paramTags().empty());
}

TEST_F(FilterBarTest, AFilterWithOnlyItsHiddenOpacityShowsItsNameAlone)
{
    drawView()->layerChangeFilter("Negative");
    EXPECT_STREQ(filterBar()->getFilterName(), "Negative");
    EXPECT_TRUE(paramTags().empty());
}

TEST_F(FilterBarTest, LevelsShowsFiveColourButtonsInTheFirstFiveCells)
{
    drawView()->layerChangeFilter("Levels");
    EXPECT_STREQ(filterBar()->getFilterName(), "Levels");
    // Buttons sit in the middle of their cell and labels a quarter in: with 201 per cell, index 2
    // has its button at 502.5 and its label at 452.25.
    const float u = cell();
    for (int i = 0; i < 5; ++i) {
        CCControlButton* colour = button(params(), kImageFiltersBarColour + i);
        ASSERT_NE(colour, nullptr) << i;
        EXPECT_FLOAT_EQ(colour->getPosition().x, float(i) * u + 0.5f * u);
        EXPECT_EQ(colour->getTouchPriority(), -10);
        auto* label = dynamic_cast<CCLabelTTF*>(params()->getChildByTag(kImageFiltersBarLabel + i));
        ASSERT_NE(label, nullptr) << i;
        EXPECT_FLOAT_EQ(label->getPosition().x, float(i) * u + 0.25f * u);
    }
    EXPECT_EQ(button(params(), kImageFiltersBarColour + 5), nullptr);
    // Five buttons and five labels account for all ten children, so no other control was built.
    EXPECT_EQ(paramTags().size(), 10u);
}

TEST_F(FilterBarTest, ABrightnessDragShowsEachStepUnrecordedAndRecordsOnceOnRelease)
{
    drawView()->layerChangeFilter("Brightness");
    ASSERT_NE(slider(0), nullptr);
    int position = -1;
    // The slider's range is looked up in the catalogue by the filter's name, so the test holds no
    // limits of its own.
    XRD_GetAlgorithmFromName("Brightness", &position);
    const UNI_VARIABLE d = XRD_GetParamInfo(position, 0);
    EXPECT_FLOAT_EQ(slider(0)->getMinimumValue(), d.minValue.fValue);
    EXPECT_FLOAT_EQ(slider(0)->getMaximumValue(), d.maxValue.fValue);
    EXPECT_FLOAT_EQ(slider(0)->getValue(), param(0).fValue) << "the slider starts at the stored value";

    for (const bool releaseInside : {true, false}) {
        SCOPED_TRACE(releaseInside ? "released inside" : "released outside");
        // Taken anew in each pass, so each drag must add exactly one event, whatever the previous
        // pass recorded.
        const int before = eventIndex();
        CCPoint p = onSlider(slider(0), 0.5f);
        m_host->touchBegin(p.x, p.y);
        for (float fraction : {0.6f, 0.7f, 0.8f, 0.9f}) {
            p = onSlider(slider(0), fraction);
            m_host->touchMove(p.x, p.y);
            EXPECT_FLOAT_EQ(param(0).fValue, slider(0)->getValue()) << "the layer follows the drag";
            EXPECT_EQ(eventIndex(), before);
        }
        // The second pass lets go 300 below the slider; the release must still reach it, or the
        // previewed value would stay unrecorded.
        if (!releaseInside)
            p.y -= 300.f;
        m_host->touchMove(p.x, p.y);
        m_host->touchEnd(p.x, p.y);
        m_host->step();
        EXPECT_EQ(eventIndex(), before + 1);
        EXPECT_FLOAT_EQ(param(0).fValue, slider(0)->getValue());
    }
}

TEST_F(FilterBarTest, AColourFromTheDialogTintsItsButtonAndIsRecordedRedLowest)
{
    drawView()->layerChangeFilter("Levels");
    press(button(params(), kImageFiltersBarColour + 0));
    ASSERT_EQ(callsOf("MyColorPanelMac").size(), 1u);
    // The dialog's tag is 500 plus the parameter index, so button 0 opens 500 and button 1 opens
    // 501.
    EXPECT_EQ(callsOf("MyColorPanelMac")[0].value, 500);
    const int before = eventIndex();
    pickColour(500, 0x12, 0x34, 0x56, 0xFF);
    // Red is the lowest byte: 0x12 + (0x34 << 8) + (0x56 << 16) = 0x563412. The mask drops the top
    // byte, which is not checked here.
    EXPECT_EQ(param(0).uValue & 0xFFFFFFu, 0x563412u);
    EXPECT_EQ(eventIndex(), before + 1);
    const ccColor3B tint = tintOf(button(params(), kImageFiltersBarColour + 0));
    EXPECT_EQ(tint.r, 0x12);
    EXPECT_EQ(tint.g, 0x34);
    EXPECT_EQ(tint.b, 0x56);
    // Red differs by one from the previous pick, and that still makes a separate event.
    pickColour(500, 0x13, 0x34, 0x56, 0xFF);
    EXPECT_EQ(eventIndex(), before + 2) << "every pick is recorded";
}

TEST_F(FilterBarTest, ASecondColourButtonTakesTheDialog)
{
    drawView()->layerChangeFilter("Levels");
    const uint32_t first = param(0).uValue;
    press(button(params(), kImageFiltersBarColour + 0));
    press(button(params(), kImageFiltersBarColour + 1));
    const auto opened = callsOf("MyColorPanelMac");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].value, 501);
    // Two dialogs opened and one destroyed: the first has gone and the second is still up.
    EXPECT_EQ(callsOf("~MyColorPanelMac").size(), 1u);
    pickColour(501, 1, 2, 3, 255);
    EXPECT_EQ(param(1).uValue & 0xFFFFFFu, 0x030201u);
    // Parameter 0 was read before either press, so this shows that the pick reached parameter 1
    // alone.
    EXPECT_EQ(param(0).uValue, first);
}

TEST_F(FilterBarTest, AColourForAParameterWithoutItsButtonIsIgnored)
{
    drawView()->layerChangeFilter("Brightness");
    const float value = param(0).fValue;
    const int before = eventIndex();
    // Tag 500 names parameter 0, which has a slider here instead of a colour button; 499 lies
    // below the first tag, and the others point past it.
    for (int tag : {500, 504, 499, 560, 500 + 100000})
        pickColour(tag, 255, 0, 0, 255);
    EXPECT_EQ(eventIndex(), before);
    EXPECT_FLOAT_EQ(param(0).fValue, value);
}

TEST_F(FilterBarTest, DescriptionsItCannotUseShowNull)
{
    drawView()->layerChangeFilter("Brightness");
    CCDictionary* offCatalogue = CCDictionary::create();
    // Indexes count from zero, so the count itself is the first one past the end of the catalogue.
    offCatalogue->setObject(CCInteger::create(XRD_GetSupportedCount()), "index");
    CCDictionary* negative = CCDictionary::create();
    negative->setObject(CCInteger::create(-7), "index");
    CCDictionary* mistyped = CCDictionary::create();
    // The key is present but holds a string, which must not be taken for the number 3.
    mistyped->setObject(CCString::create("3"), "index");
    CCDictionary* empty = CCDictionary::create();
    CCDictionary* noValues = CCDictionary::create();
    int position = -1;
    XRD_GetAlgorithmFromName("Levels", &position);
    noValues->setObject(CCInteger::create(position), "index");
    for (CCDictionary* info : {offCatalogue, negative, mistyped, empty}) {
        describe(info);
        EXPECT_STREQ(filterBar()->getFilterName(), "Null");
        EXPECT_TRUE(paramTags().empty());
        // Describes the layer's own filter again, which proves that the bad description left it
        // alone and gives the next case a bar that is not already at Null.
        drawView()->refreshImageFiltersBar();
        EXPECT_STREQ(filterBar()->getFilterName(), "Brightness");
    }
    describe(noValues);
    EXPECT_STREQ(filterBar()->getFilterName(), "Levels") << "values missing: the controls in their plain look";
    EXPECT_EQ(tintOf(button(params(), kImageFiltersBarColour)).r, 255);
    // Unlike a dictionary without a usable index, which resets the bar to Null, a payload that is
    // no dictionary leaves the present controls standing.
    describe(nullptr);
    describe(CCString::create("index"));
    EXPECT_STREQ(filterBar()->getFilterName(), "Levels") << "a payload of another kind changes nothing";
}

TEST_F(FilterBarTest, TheDropDownAsksForTheListAndTheBarPlacesItsBox)
{
    // Listening starts before the press, since a notification reaches only the observers
    // registered when it is posted.
    listen("notificationOpenImageFiltersPanel");
    press(button(filterBar(), kImageFiltersBarDropDown));
    EXPECT_EQ(heard("notificationOpenImageFiltersPanel").size(), 1u);
    CCNode* box = filterBar()->getChildByTag(kImageFiltersBarBox);
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->getContentSize().width, 164.f);
    EXPECT_FLOAT_EQ(box->getPosition().x, 75.f);
}

TEST_F(FilterBarTest, TheColourDialogClosesBeforeTheBarGoes)
{
    drawView()->layerChangeFilter("Levels");
    press(button(params(), kImageFiltersBarColour + 2));
    // The fixture's bar pointers are dropped first, because the bars go away with the main view.
    m_text = nullptr;
    m_filters = nullptr;
    destroyMainView();
    // The press opened a single dialog, so exactly one close and one destruction are expected,
    // read from the call log after the view has gone.
    EXPECT_EQ(callsOf("closeColorPanelMac").size(), 1u);
    EXPECT_EQ(callsOf("~MyColorPanelMac").size(), 1u);
}

} // namespace
