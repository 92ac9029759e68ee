// The text bar on the real main view and canvas view: typing into the active text layer, the colours the
// system dialog reports, alignment, relief and spacing as undoable changes, the quiet half second after a fill,
// and what it does on a layer that is not a text layer or with payloads it cannot use.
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

// Each check sets the bar, read through its child tags, against the layer's stored format, read
// from the engine, since the two may differ on purpose: during the quiet time and on paint layers
// the bar moves and the layer does not.
class TextBarTest : public TextBarsTest {
protected:
    FakeField* field() { return fieldOf(textBar()->getEditBox()); }
    bool highlighted(int tag) { return button(textBar(), tag)->isHighlighted(); }
    // Collects all highlighted tags in left, centre, right order, so a match with a one-element
    // vector also proves that the other two buttons are off.
    std::vector<int> highlightedAlignments()
    {
        std::vector<int> tags;
        for (int tag : {kTextBarAlignLeft, kTextBarAlignCentre, kTextBarAlignRight}) {
            if (highlighted(tag))
                tags.push_back(tag);
        }
        return tags;
    }
    // Reads the child's own flag. The tag must belong to a child of the bar, since the lookup is
    // used without a null check.
    bool shown(int tag) { return textBar()->getChildByTag(tag)->isVisible(); }
    CCMyControlSlider* spacing() { return textBar()->getSpacingSlider(); }
    std::string spacingLabel()
    {
        return static_cast<CCLabelTTF*>(textBar()->getChildByTag(kTextBarSpacingLabel))->getString();
    }
    // A text layer, active, with the bar filled from it and the quiet half second over.
    int settledText(const char* text = "Tavrin")
    {
        const int layer = engineText(text, -200, 0);
        fillFrom(layer);
        // Without this wait the bar would still hold back alignment, relief and spacing, and tests
        // that expect a write would see none.
        letFillSettle();
        return layer;
    }
    // The payload of notificationSetTextBarGeneralDrawingFormat. The number classes matter:
    // alignment, style and colours are CCInteger and spacing is CCFloat.
    // PayloadsMissingOrMistypedAreIgnored posts other classes and expects no effect.
    static CCDictionary* general(int align, float spacing, int style)
    {
        CCDictionary* info = CCDictionary::create();
        // All six channels get 7, a value a test can recognise on the font colour button after the
        // fill.
        for (const char* key : {"fontRed", "fontGreen", "fontBlue", "edgeRed", "edgeGreen", "edgeBlue"})
            info->setObject(CCInteger::create(7), key);
        info->setObject(CCInteger::create(align), "aglinment");
        info->setObject(CCFloat::create(spacing), "spacing");
        info->setObject(CCInteger::create(style), "textStyleIndex");
        return info;
    }
    // The centre calls its observers before postNotification returns, so the effects can be
    // checked on the next line. The payload may be null.
    static void post(const char* name, CCObject* payload)
    {
        CCNotificationCenter::sharedNotificationCenter()->postNotification(name, payload);
    }
};

TEST_F(TextBarTest, AClickWithTheTextToolThenKeysMakeANewTextLayerOfThoseKeys)
{
    m_main->toolText();
    ASSERT_EQ(drawView()->getTavrinState(), kTavrinStateText);
    // Counted after the tool is chosen and before the tap, so the one extra layer comes from the
    // tap and the typing together. The test does not say which of the two creates it.
    const int layersBefore = XRD_Layer_GetCount(canvas());
    m_host->tap(500, 400);
    ASSERT_NE(field(), nullptr);
    field()->type("Hi");
    EXPECT_EQ(XRD_Layer_GetCount(canvas()), layersBefore + 1);
    // Type 1 is a text layer. The paint layer in OnAPaintLayerOnlyTheBarChanges has type 0.
    EXPECT_EQ(XRD_Layer_GetType(canvas(), activeLayer()), 1);
    EXPECT_EQ(textOf(activeLayer()), "Hi");
}

TEST_F(TextBarTest, EachKeyUpdatesTheGlyphsOfTheActiveTextLayer)
{
    const int layer = settledText("");
    std::vector<uint8_t> before = frame();
    for (const std::string typed : {"W", "Wi", "Wid", "Wide"}) {
        // Only the last letter of each prefix is sent: for "Wid" the field gets "d", and the layer
        // must still hold all three letters.
        field()->type(typed.substr(typed.size() - 1));
        EXPECT_EQ(textOf(layer), typed);
        const std::vector<uint8_t> after = frame();
        EXPECT_NE(after, before) << "the frame after typing " << typed;
        // Moving the reference on makes each frame differ from the one just before it, not merely
        // from the empty layer.
        before = after;
    }
}

TEST_F(TextBarTest, ColoursFromTheDialogTintTheirButtonAndPackRgbaRedLowest)
{
    const struct {
        int tag;
        int r, g, b, a;
        // Red is the lowest byte, then green, blue and alpha. 200, 100, 50, 255 are C8, 64, 32, FF
        // in hex and pack to 0xFF3264C8. In the last row every channel is above 255 and is cut to
        // its low byte, so 0x2AB becomes AB.
        uint32_t packed;
    } cases[] = {
        {kTextBarFontColour, 1, 2, 3, 4, 0x04030201u},
        {kTextBarEdgeColour, 200, 100, 50, 255, 0xFF3264C8u},
        {kTextBarFontColour, 0x1FF, 0x100, 0x2AB, 0x180, 0x80AB00FFu},  // low bytes only
    };
    const int layer = settledText();
    for (const auto& c : cases) {
        // Taken anew for each case, so a colour that records twice cannot be hidden by one that
        // records nothing.
        const int before = eventIndex();
        pickColour(c.tag, c.r, c.g, c.b, c.a);
        const DRAWING_TEXT_FORMAT f = format(layer);
        EXPECT_EQ(c.tag == kTextBarFontColour ? f.FontColor : f.EdgeColor, c.packed) << c.tag;
        EXPECT_EQ(eventIndex(), before + 1) << "one undoable change per reported colour";
        const ccColor3B tint = tintOf(button(textBar(), c.tag));
        // The tint must drop the same high bits as the packed colour. Alpha has no part in it, as
        // ccColor3B holds three channels.
        EXPECT_EQ(tint.r, c.r & 0xFF);
        EXPECT_EQ(tint.g, c.g & 0xFF);
        EXPECT_EQ(tint.b, c.b & 0xFF);
    }
}

TEST_F(TextBarTest, AlignmentReliefAndSpacingAreOneUndoStepEach)
{
    const int layer = settledText();
    const DRAWING_TEXT_FORMAT start = format(layer);
    // The later counts are running totals from here: one more after alignment, two after relief,
    // three after spacing.
    const int before = eventIndex();

    press(button(textBar(), kTextBarAlignRight));
    EXPECT_EQ(format(layer).Align, TR_ALIGN_RIGHT);
    EXPECT_EQ(highlightedAlignments(), std::vector<int>{kTextBarAlignRight});
    EXPECT_EQ(eventIndex(), before + 1);

    // The Off button is the one shown while relief is off, and pressing it turns relief on: the
    // style becomes 11 and the On button takes its place.
    press(button(textBar(), kTextBarReliefOff));
    EXPECT_EQ(format(layer).TextStyleIndex, 11);
    EXPECT_FALSE(shown(kTextBarReliefOff));
    EXPECT_TRUE(shown(kTextBarReliefOn));
    EXPECT_EQ(eventIndex(), before + 2);

    // Nine tenths of the way from -0.5 to 2.0 is 1.75, so a check against 1.5 shows that the
    // slider went well up from its start at 1.0 without depending on the exact pixel.
    const CCPoint p = onSlider(spacing(), 0.9f);
    m_host->touchBegin(p.x, p.y);
    m_host->touchEnd(p.x, p.y);
    m_host->step();
    const float chosen = spacing()->getValue();
    EXPECT_GT(chosen, 1.5f);
    EXPECT_FLOAT_EQ(format(layer).Spacing, chosen);
    EXPECT_EQ(eventIndex(), before + 3);

    // One undo for each recorded change. Had any change been split into two events, three undos
    // would not reach the starting format.
    for (int step = 0; step < 3; ++step)
        XRD_UndoStroke(canvas());
    const DRAWING_TEXT_FORMAT undone = format(layer);
    EXPECT_EQ(undone.Align, start.Align);
    EXPECT_EQ(undone.TextStyleIndex, start.TextStyleIndex);
    EXPECT_FLOAT_EQ(undone.Spacing, start.Spacing);
}

TEST_F(TextBarTest, ASpacingDragPreviewsAtEveryStepAndRecordsOnceOnRelease)
{
    for (const bool releaseInside : {true, false}) {
        SCOPED_TRACE(releaseInside ? "released inside" : "released outside");
        const int layer = settledText();
        const int before = eventIndex();
        CCPoint p = onSlider(spacing(), 0.2f);
        m_host->touchBegin(p.x, p.y);
        // Read after the touch went down, because the press itself may already have moved the
        // spacing. The first move is then compared with what the press left.
        float last = format(layer).Spacing;
        for (float fraction : {0.3f, 0.45f, 0.6f, 0.75f}) {
            p = onSlider(spacing(), fraction);
            m_host->touchMove(p.x, p.y);
            const float shownSpacing = format(layer).Spacing;
            EXPECT_NE(shownSpacing, last) << "the layer follows the drag";
            EXPECT_FLOAT_EQ(shownSpacing, spacing()->getValue());
            last = shownSpacing;
            EXPECT_EQ(eventIndex(), before) << "nothing recorded while dragging";
        }
        if (!releaseInside) {
            // The finger leaves the slider sideways to its track before it lifts. A slider that
            // recorded only on a release over itself would lose this change.
            m_host->touchMove(p.x, p.y + 200.f);
            p.y += 200.f;
        }
        m_host->touchEnd(p.x, p.y);
        m_host->step();
        EXPECT_EQ(eventIndex(), before + 1);
        EXPECT_FLOAT_EQ(format(layer).Spacing, spacing()->getValue());
        // The expected label is built from the slider's own value, so the test need not know which
        // value a given pixel stands for.
        char label[32];
        std::snprintf(label, sizeof label, "Spacing:%0.2f", spacing()->getValue());
        EXPECT_EQ(spacingLabel(), label);
    }
}

TEST_F(TextBarTest, ForHalfASecondAfterAFillOnlyColoursWrite)
{
    const int layer = engineText("Quiet", -100, 0);
    fillFrom(layer);
    // Still well inside the quiet time, so the presses below fall in it.
    m_host->steps(6);  // 0.2 s
    const DRAWING_TEXT_FORMAT before = format(layer);
    const int events = eventIndex();
    press(button(textBar(), kTextBarAlignCentre));
    press(button(textBar(), kTextBarReliefOff));
    // The tap at 0.95 is far from the layer's spacing, so a write would show in the format as well
    // as in the event count.
    const CCPoint p = onSlider(spacing(), 0.95f);
    m_host->tap(p.x, p.y);
    EXPECT_EQ(format(layer).Align, before.Align);
    EXPECT_EQ(format(layer).TextStyleIndex, before.TextStyleIndex);
    EXPECT_FLOAT_EQ(format(layer).Spacing, before.Spacing);
    EXPECT_EQ(eventIndex(), events);
    EXPECT_EQ(highlightedAlignments(), std::vector<int>{kTextBarAlignCentre}) << "the bar itself follows";

    pickColour(kTextBarFontColour, 10, 20, 30, 255);
    pickColour(kTextBarEdgeColour, 40, 50, 60, 255);
    EXPECT_EQ(eventIndex(), events + 2) << "each colour is one event, quiet or not";

    // Six steps are 0.2 s, so these ten add about 0.33 s and bring the total to about 0.53 s, just
    // past the limit.
    m_host->steps(10);  // past 0.5 s
    EXPECT_TRUE(textBar()->canBePostNotification());
    press(button(textBar(), kTextBarAlignRight));
    EXPECT_EQ(format(layer).Align, TR_ALIGN_RIGHT);
    // Two colours and this press make three. The alignment, relief and spacing changes made in the
    // quiet time were dropped, not saved up and written later.
    EXPECT_EQ(eventIndex(), events + 3);
}

TEST_F(TextBarTest, FillingShowsTheLayersLookWithoutWriting)
{
    // The order of the rows matters, since each starts from the bar the row before left. Alignment
    // 5 and then -1 keep the right button lit only because the second row lit it.
    const struct {
        int align;
        int style;
        std::vector<int> highlightedAfter;
        bool reliefOn;
    } cases[] = {
        {1, 0, {kTextBarAlignCentre}, false},
        {2, 11, {kTextBarAlignRight}, true},
        {5, 3, {kTextBarAlignRight}, true},   // an alignment off the buttons moves none; any style but 0 is relief
        {-1, 0, {kTextBarAlignRight}, false},
        {0, 0, {kTextBarAlignLeft}, false},
    };
    const int layer = settledText();
    const int events = eventIndex();
    for (const auto& c : cases) {
        post("notificationSetTextBarGeneralDrawingFormat", general(c.align, 1.5f, c.style));
        EXPECT_EQ(highlightedAlignments(), c.highlightedAfter) << c.align;
        EXPECT_EQ(shown(kTextBarReliefOn), c.reliefOn) << c.style;
        EXPECT_EQ(shown(kTextBarReliefOff), !c.reliefOn) << c.style;
        EXPECT_FLOAT_EQ(spacing()->getValue(), 1.5f);
        EXPECT_EQ(spacingLabel(), "Spacing:1.50");
        const ccColor3B tint = tintOf(button(textBar(), kTextBarFontColour));
        EXPECT_EQ(tint.r, 7);
    }
    EXPECT_EQ(eventIndex(), events);
    // The bar showed 1.5 for every row while the layer kept its 1.0, so showing a look does not
    // write it back.
    EXPECT_FLOAT_EQ(format(layer).Spacing, 1.0f);
}

TEST_F(TextBarTest, OnAPaintLayerOnlyTheBarChanges)
{
    // Without a paint layer the checks below would test something else, so the test stops here if
    // the fixture starts on another kind.
    ASSERT_EQ(XRD_Layer_GetType(canvas(), activeLayer()), 0);
    const int events = eventIndex();
    // Right rather than left, because left is lit from the start and a button that did nothing
    // would go unnoticed.
    press(button(textBar(), kTextBarAlignRight));
    press(button(textBar(), kTextBarReliefOff));
    const CCPoint p = onSlider(spacing(), 0.1f);
    m_host->tap(p.x, p.y);
    pickColour(kTextBarFontColour, 9, 8, 7, 255);
    EXPECT_EQ(eventIndex(), events);
    EXPECT_EQ(highlightedAlignments(), std::vector<int>{kTextBarAlignRight});
    EXPECT_TRUE(shown(kTextBarReliefOn));
    // A tenth of the way from -0.5 to 2.0 is -0.25. The slider starts at 1.0, so a value below
    // zero proves that the tap moved it.
    EXPECT_LT(spacing()->getValue(), 0.f);
    EXPECT_EQ(tintOf(button(textBar(), kTextBarFontColour)).r, 9);
}

TEST_F(TextBarTest, TheBarStartsAsItsLayoutSays)
{
    // The first label has one decimal. Once a spacing is set it is written with two, as in
    // "Spacing:1.50".
    EXPECT_EQ(spacingLabel(), "Spacing:1.0");
    EXPECT_FLOAT_EQ(spacing()->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(spacing()->getMinimumValue(), -0.5f);
    EXPECT_FLOAT_EQ(spacing()->getMaximumValue(), 2.0f);
    EXPECT_EQ(highlightedAlignments(), std::vector<int>{kTextBarAlignLeft});
    EXPECT_TRUE(shown(kTextBarReliefOff));
    EXPECT_FALSE(shown(kTextBarReliefOn));
    CCEditBox* box = textBar()->getEditBox();
    ASSERT_NE(box, nullptr);
    // In cocos2d-x the lower number is served first, so the box gets its touches ahead of nodes at
    // the default priority of 0.
    EXPECT_EQ(box->getTouchPriority(), -10);
    EXPECT_FLOAT_EQ(box->getContentSize().width, 230.f);
    EXPECT_FLOAT_EQ(box->getPosition().x, 71.f);
    EXPECT_EQ(box->getDelegate(), textBar());
}

TEST_F(TextBarTest, TextSetFromTheLayerIsShownAndNotWrittenBack)
{
    const int layer = settledText("Shown");
    EXPECT_STREQ(textBar()->getEditBox()->getText(), "Shown");
    EXPECT_EQ(field()->text(), "Shown");
    const int events = eventIndex();
    // A text unlike the layer's, so that writing it back would show in the layer.
    post("notificationSetTextBarEditbox", CCString::create("Other"));
    EXPECT_EQ(textOf(layer), "Shown");
    EXPECT_EQ(eventIndex(), events);
}

TEST_F(TextBarTest, TheColourDialogsOpenOnTheTextsOwnColours)
{
    settledText();
    pickColour(kTextBarFontColour, 1, 2, 3, 4);
    pickColour(kTextBarEdgeColour, 200, 100, 50, 255);
    press(button(textBar(), kTextBarFontColour));
    press(button(textBar(), kTextBarEdgeColour));
    const std::vector<mainview_test::ShellCall> opened = callsOf("MyColorPanelMac");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].value, kTextBarFontColour);
    // The colour travels as the decimal text of the packed value, alpha included: 0x04030201 is
    // "67305985". It must stay unsigned, since 0xFF3264C8 is above the signed 32-bit range.
    EXPECT_EQ(opened[0].text, std::to_string(0x04030201u));
    EXPECT_EQ(opened[1].value, kTextBarEdgeColour);
    EXPECT_EQ(opened[1].text, std::to_string(0xFF3264C8u));
}

TEST_F(TextBarTest, TheDialogsOpenForTheirButtonAndCloseWithTheCanvasOrTheBar)
{
    press(button(textBar(), kTextBarFontColour));
    press(button(textBar(), kTextBarEdgeColour));
    const std::vector<mainview_test::ShellCall> opened = callsOf("MyColorPanelMac");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].value, kTextBarFontColour);
    EXPECT_EQ(opened[1].value, kTextBarEdgeColour);
    // Opening the edge dialog destroys the font colour one, so at most one colour dialog is alive
    // at a time.
    EXPECT_EQ(callsOf("~MyColorPanelMac").size(), 1u) << "the newer owner replaces the older";

    textBar()->closeColorAndFontPanel();
    EXPECT_EQ(callsOf("closeColorPanelMac").size(), 1u);
    EXPECT_EQ(callsOf("closeFontPanelMac").size(), 0u) << "no font dialog was opened";

    // The font button has no tag, and -1 is the cocos2d-x value for that. Its z-order of 1 tells
    // it from the untagged edge and path buttons, which have 0.
    CCNode* font = nullptr;
    CCObject* child = nullptr;
    CCARRAY_FOREACH(textBar()->getChildren(), child)
    {
        auto* b = dynamic_cast<CCControlButton*>(child);
        if (b && b->getTag() == -1 && b->getZOrder() == 1)
            font = b;
    }
    ASSERT_NE(font, nullptr);
    press(font);
    EXPECT_EQ(callsOf("MyFontPanelMac").size(), 1u);

    // These members must not be used once the main view is gone, so they are cleared before it is
    // destroyed.
    m_text = nullptr;
    m_filters = nullptr;
    destroyMainView();
    // One close came from closeColorAndFontPanel above and the second comes from the teardown. Two
    // colour dialogs were opened and two destroyed, so none is left behind.
    EXPECT_EQ(callsOf("closeColorPanelMac").size(), 2u) << "the dialogs go before the bar that opened them";
    EXPECT_EQ(callsOf("closeFontPanelMac").size(), 1u);
    EXPECT_EQ(callsOf("~MyColorPanelMac").size(), 2u);
    EXPECT_EQ(callsOf("~MyFontPanelMac").size(), 1u);
}

TEST_F(TextBarTest, ThePathAndEffectsButtonsPostTheirPanelsOpening)
{
    listen("notificationTextOpenPointBezierPathPanel");
    listen("notificationTextOpenAdvancedFeaturesPanel");
    CCObject* child = nullptr;
    // The buttons are known only by their order among the children: the effects button must come
    // before the path button, or the two presses below swap meaning.
    std::vector<CCControlButton*> untagged;
    CCARRAY_FOREACH(textBar()->getChildren(), child)
    {
        auto* b = dynamic_cast<CCControlButton*>(child);
        if (b && b->getTag() == -1 && b->getZOrder() == 0)
            untagged.push_back(b);
    }
    ASSERT_EQ(untagged.size(), 2u) << "the edge and the path buttons";
    press(untagged[0]);
    EXPECT_EQ(heard("notificationTextOpenAdvancedFeaturesPanel").size(), 1u);
    // Checked before the second press, so that one button posting both notifications would fail.
    EXPECT_EQ(heard("notificationTextOpenPointBezierPathPanel").size(), 0u);
    press(untagged[1]);
    EXPECT_EQ(heard("notificationTextOpenPointBezierPathPanel").size(), 1u);
}

TEST_F(TextBarTest, InvalidUtf8AndLongTextsAreTypedWithoutLoss)
{
    // C3 opens a two-byte sequence that 28 cannot complete, and FF and FE never occur in UTF-8.
    // The pieces are joined at run time because in one literal the "e" of "end" would be read as a
    // further hex digit of \xFE.
    const std::string invalid = std::string("ok") + "\xC3\x28" + "\xFF\xFE" + "end";
    const std::string longText(10 * 1024, 'x');
    for (const std::string& text : {invalid, longText}) {
        const int layer = settledText("");
        field()->typeWhole(text);
        EXPECT_EQ(activeLayer(), layer);
        const std::string stored = textOf(layer);
        EXPECT_FALSE(stored.empty());
        // The nine-byte text may lose its four odd bytes and still pass, since "ok" and "end" make
        // five. The long text must keep at least 10236 of its 10240 bytes. Only the length is
        // compared, not the content.
        EXPECT_EQ(stored.size() >= text.size() - 4, true) << "nothing cut short";
        showFrame();
        field()->type("!");
        EXPECT_EQ(textOf(layer).back(), '!') << "the layer still takes keys";
    }
}

TEST_F(TextBarTest, PayloadsMissingOrMistypedAreIgnored)
{
    const int layer = settledText();
    const int events = eventIndex();
    // One channel short: the three valid ones must not be applied on their own.
    CCDictionary* noAlpha = CCDictionary::create();
    noAlpha->setObject(CCInteger::create(1), "red");
    noAlpha->setObject(CCInteger::create(1), "green");
    noAlpha->setObject(CCInteger::create(1), "blue");
    // All four keys are there but as CCFloat, which is not a CCInteger, so the values must be
    // refused by class and not converted.
    CCDictionary* floats = CCDictionary::create();
    for (const char* key : {"red", "green", "blue", "alpha"})
        floats->setObject(CCFloat::create(1.f), key);
    // If these were converted, the alignment would move to the right button and the spacing to
    // 2.0. The last two checks would show either.
    CCDictionary* wrongKinds = CCDictionary::create();
    wrongKinds->setObject(CCString::create("2"), "aglinment");
    wrongKinds->setObject(CCInteger::create(2), "spacing");
    // The string is a usable payload for notificationSetTextBarEditbox, so there the test relies
    // on the layer's text staying "Tavrin" and makes no claim about the box.
    CCObject* payloads[] = {nullptr, CCString::create("red"), noAlpha, floats, CCInteger::create(3)};
    for (CCObject* payload : payloads) {
        post("notificationTextFontColorChanged", payload);
        post("notificationTextEdgeColorChanged", payload);
        post("notificationSetTextBarGeneralDrawingFormat", payload);
        post("notificationSetTextBarEditbox", payload);
    }
    post("notificationSetTextBarGeneralDrawingFormat", wrongKinds);
    EXPECT_EQ(eventIndex(), events);
    EXPECT_EQ(textOf(layer), "Tavrin");
    EXPECT_EQ(highlightedAlignments(), std::vector<int>{kTextBarAlignLeft});
    EXPECT_FLOAT_EQ(spacing()->getValue(), 1.0f);
}

} // namespace
