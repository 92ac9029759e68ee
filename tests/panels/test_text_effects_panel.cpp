// The text effects panel on the real main view and canvas view: the controls of each text mode, whole-pixel line
// widths, one undoable event per change, and the quiet half second after a fill.
#include "TextPanelsFixture.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "extensions/CCControlSwitch.h"

#include <gtest/gtest.h>

using namespace panels_test;
using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Tags shown only while TxtMode is 0; kWrapTags holds those shown only while it is 1. The lists
// must not overlap, and the mode buttons 217 and 218 are in neither because they stay visible in
// both modes.
const std::vector<int> kLineTags = {201, 202, 203, 204, 207, 208, 215, 216};
const std::vector<int> kWrapTags = {209, 210, 211, 212};

class EffectsPanelTest : public TextPanelsTest {
protected:
    // A failed ASSERT in the base SetUp returns only from that function, so the check stops this
    // one before it uses a panel that may not have been built.
    void SetUp() override
    {
        TextPanelsTest::SetUp();
        if (HasFatalFailure())
            return;
        effectsPanel()->enable(true);
        m_host->step();
    }
    bool shown(int tag) { return effectsPanel()->getChildByTag(tag)->isVisible(); }
    // The cast gives null for a tag of another control type, and the tests use the result
    // directly, so pass only slider tags (207 to 210).
    CCMyControlSlider* slider(int tag) { return dynamic_cast<CCMyControlSlider*>(effectsPanel()->getChildByTag(tag)); }
    CCControlSwitch* toggle(int tag) { return dynamic_cast<CCControlSwitch*>(effectsPanel()->getChildByTag(tag)); }
    CCControlButton* mode(int tag) { return dynamic_cast<CCControlButton*>(effectsPanel()->getChildByTag(tag)); }
    std::string label(int tag) { return static_cast<CCLabelTTF*>(effectsPanel()->getChildByTag(tag))->getString(); }
    // Makes a text layer in the wanted mode and returns its id with the panel ready to write to
    // it. The format has to be set before the fill, because the fill copies it into the controls.
    // The settling wait has to come last, because until it is over control changes do not reach
    // the layer.
    int settledText(int txtMode)
    {
        const int layer = engineText("Effects", -100.f, 0.f);
        DRAWING_TEXT_FORMAT f = format(layer);
        f.TxtMode = txtMode;
        XRD_LayerText_SetDrawingTextFormat(canvas(), layer, &f, 1);
        fillFrom(layer);
        letFillSettle();
        return layer;
    }
};

TEST_F(EffectsPanelTest, EachTextModeShowsItsOwnControls)
{
    // The panel starts in mode 0, so this order enters each mode from the other one and also
    // returns to a mode shown before.
    for (const int txtMode : {1, 0, 1}) {
        SCOPED_TRACE(txtMode);
        settledText(txtMode);
        for (int tag : kWrapTags)
            EXPECT_EQ(shown(tag), txtMode == 1) << tag;
        for (int tag : kLineTags)
            EXPECT_EQ(shown(tag), txtMode == 0) << tag;
        EXPECT_EQ(mode(218)->isHighlighted(), txtMode == 1);
        EXPECT_EQ(mode(217)->isHighlighted(), txtMode == 0);
        EXPECT_TRUE(shown(217));
        EXPECT_TRUE(shown(218));
    }
}

TEST_F(EffectsPanelTest, TheLineWidthIsStoredInWholePixels)
{
    const int layer = settledText(1);
    const struct {
        float value;
        int stored;
        const char* label;
    } cases[] = {{399.7f, 399, "LIWidth: 399"}, {0.9f, 0, "LIWidth: 0"}, {1000.f, 1000, "LIWidth: 1000"}};
    for (const auto& c : cases) {
        slider(209)->setValue(c.value);
        EXPECT_EQ(format(layer).LineW, c.stored) << c.value;
        EXPECT_EQ(label(211), c.label);
    }
}

TEST_F(EffectsPanelTest, EveryControlWritesItsFieldAndReleasesRecordOnce)
{
    const int layer = settledText(0);
    // The running expected index. Each ++events below allows exactly one new event, so a control
    // that records none or two fails at its own line.
    int events = eventIndex();
    toggle(215)->setOn(true);
    EXPECT_EQ(format(layer).bEdge, 1);
    EXPECT_EQ(eventIndex(), ++events);
    toggle(216)->setOn(true);
    EXPECT_EQ(format(layer).bEFilled, 1);
    EXPECT_EQ(eventIndex(), ++events);

    slider(207)->setValue(4.5f);
    EXPECT_FLOAT_EQ(format(layer).EScale, 4.5f);
    EXPECT_EQ(label(203), "EdgeScale: 4.50");
    slider(208)->setValue(1.25f);
    EXPECT_FLOAT_EQ(format(layer).EWidth, 1.25f);
    EXPECT_EQ(label(204), "EdgeWidth: 1.25");
    EXPECT_EQ(eventIndex(), events) << "value changes preview only";
    // Both sliders moved without an event; releasing one of them records a single event. Letting
    // go outside the slider counts as a release too.
    slider(208)->sendActionsForControlEvents(CCControlEventTouchUpOutside);
    EXPECT_EQ(eventIndex(), ++events);

    press(mode(218));
    EXPECT_EQ(format(layer).TxtMode, 1);
    EXPECT_EQ(eventIndex(), ++events);
    // This slider is never released, so its change adds no event and the next count covers the
    // button press alone.
    slider(210)->setValue(1.5f);
    EXPECT_FLOAT_EQ(format(layer).LineS, 1.5f);
    EXPECT_EQ(label(212), "LISpacing: 1.50");
    press(mode(218));
    EXPECT_EQ(eventIndex(), ++events) << "the mode is one event even when it stays";
    press(mode(217));
    EXPECT_EQ(format(layer).TxtMode, 0);
    EXPECT_EQ(eventIndex(), ++events);
}

TEST_F(EffectsPanelTest, DuringTheHalfSecondAfterAFillNothingIsWritten)
{
    const int layer = engineText("Quiet", -100.f, 0.f);
    fillFrom(layer);
    // Six steps let the fill take effect but stay inside the half second. letFillSettle here would
    // let the changes below through.
    m_host->steps(6);
    const DRAWING_TEXT_FORMAT before = format(layer);
    const int events = eventIndex();
    // Tries each way of writing that works in the test above: a switch, a slider value, a slider
    // release and a mode button.
    toggle(215)->setOn(true);
    slider(207)->setValue(7.f);
    slider(207)->sendActionsForControlEvents(CCControlEventTouchUpInside);
    press(mode(218));
    EXPECT_EQ(eventIndex(), events);
    EXPECT_EQ(format(layer).bEdge, before.bEdge);
    EXPECT_FLOAT_EQ(format(layer).EScale, before.EScale);
    EXPECT_EQ(format(layer).TxtMode, before.TxtMode);
    EXPECT_EQ(label(203), "EdgeScale: 7.00") << "the labels follow";
}

TEST_F(EffectsPanelTest, AFillSetsEveryControlFromTheLayer)
{
    const int layer = engineText("Fill", -100.f, 0.f);
    DRAWING_TEXT_FORMAT f = format(layer);
    // Apart from bEFilled, the values differ from those the panel starts with, so a control the
    // fill skips is noticed. bEdge and bEFilled differ from each other, so mixing up the two
    // switches would show.
    f.EScale = 3.f, f.EWidth = 0.5f, f.bEdge = 1, f.bEFilled = 0, f.LineS = 1.75f, f.LineW = 250;
    XRD_LayerText_SetDrawingTextFormat(canvas(), layer, &f, 1);
    fillFrom(layer);
    // Read straight after the fill, without settling: the quiet time holds back writes to the
    // layer, not the display of its values.
    EXPECT_FLOAT_EQ(slider(207)->getValue(), 3.f);
    EXPECT_FLOAT_EQ(slider(208)->getValue(), 0.5f);
    EXPECT_TRUE(toggle(215)->isOn());
    EXPECT_FALSE(toggle(216)->isOn());
    EXPECT_FLOAT_EQ(slider(210)->getValue(), 1.75f);
    EXPECT_FLOAT_EQ(slider(209)->getValue(), 250.f);
    EXPECT_EQ(label(211), "LIWidth: 250");
}

TEST_F(EffectsPanelTest, TheLabelsStartAsTheLayoutSays)
{
    // Nothing has been filled yet. These texts differ in wording and decimals from the ones a
    // change writes ("Edge Scale: 1.0" against "EdgeScale: 4.50"), so refreshing the labels during
    // setup would break this test.
    EXPECT_EQ(label(203), "Edge Scale: 1.0");
    EXPECT_EQ(label(204), "Edge Line: 2.0");
    EXPECT_EQ(label(211), "lIWidth: 80");
    EXPECT_EQ(label(212), "LISpacing: 1");
    EXPECT_FALSE(toggle(215)->isOn());
    EXPECT_FALSE(toggle(216)->isOn());
    EXPECT_TRUE(mode(217)->isHighlighted());
    for (int tag : kWrapTags)
        EXPECT_FALSE(shown(tag)) << tag;
}

TEST_F(EffectsPanelTest, OnAPaintLayerAndWithBadPayloadsNothingIsWritten)
{
    // No text layer is made in this test, so the controls have no text format to write to.
    const int events = eventIndex();
    toggle(215)->setOn(true);
    slider(209)->setValue(500.f);
    press(mode(218));
    // Both values have the wrong class for their key: an integer for a float slider and a float
    // for the mode. The other two payloads are not dictionaries at all.
    CCDictionary* mistyped = CCDictionary::create();
    mistyped->setObject(CCInteger::create(4), "edgeScale");
    mistyped->setObject(CCFloat::create(1.f), "textMode");
    for (CCObject* payload : {static_cast<CCObject*>(mistyped), static_cast<CCObject*>(CCString::create("x")),
                              static_cast<CCObject*>(nullptr)}) {
        CCNotificationCenter::sharedNotificationCenter()->postNotification(
            "notificationSetEdgePanelAdvanceDrawingFormat", payload);
    }
    EXPECT_EQ(eventIndex(), events);
    EXPECT_TRUE(mode(218)->isHighlighted()) << "a mistyped mode leaves the mode shown";
    // The slider still has its starting value, so the 4 sent as an integer was not converted and
    // used.
    EXPECT_FLOAT_EQ(slider(207)->getValue(), 1.f);
}

} // namespace
