// The text tool: the caret and the first typed text, typing into the active text layer, and what the view
// publishes to the text bar and panels.
#include "TextToolFixture.h"
#include "TextCaret.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace canvasview_test;
using namespace cocos2d;

namespace {

// Taps and types with the text tool and checks the caret, the text layer in the engine and the
// dictionaries the view posts for the edit box and the general, advanced and path settings. A tap
// on empty canvas only places a caret; the first setLayerText turns it into a layer, and later
// calls replace that layer's text. Posts gather until clearPosts, so a test clears them before the
// step whose posts it counts. Canvas points have y down and host points y up, and the fixture's
// helpers convert between them.
constexpr uint32_t kWhite = tavrin::test::rgba(255, 255, 255, 255);
constexpr uint32_t kFontColour = tavrin::test::rgba(96, 128, 32, 255);

uint32_t at(const std::vector<uint8_t>& frame, int width, int x, int y)
{
    // Four bytes a pixel with the rows from the bottom up, so y here is the host's y.
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return tavrin::test::rgba(frame[i], frame[i + 1], frame[i + 2], frame[i + 3]);
}

// The general settings posted while no text layer is active. The edge colour is 32, 128, 96 here,
// whereas a newly typed text layer publishes 96, 128, 32.
const PostedDictionary kStartingLook = {
    {"fontRed", integerValue(96)},  {"fontGreen", integerValue(128)}, {"fontBlue", integerValue(32)},
    {"edgeRed", integerValue(32)},  {"edgeGreen", integerValue(128)}, {"edgeBlue", integerValue(96)},
    {"aglinment", integerValue(0)}, {"spacing", floatValue(1.0)},     {"textStyleIndex", integerValue(0)},
};

class Text : public TextToolTest {};

TEST_F(Text, ATapOnEmptyCanvasPlacesABlinkingCaretAndTheStartingLook)
{
    m_view->setTavrinState(kTavrinStateText);
    clearPosts();
    const int events = eventCount();
    m_host->tap(200, 400);
    CCPoint caret;
    ASSERT_TRUE(m_parent->getFocusOnCanvas(&caret));
    EXPECT_FLOAT_EQ(caret.x, 200);
    EXPECT_FLOAT_EQ(caret.y, 400);
    ASSERT_EQ(dictionaries(kEditbox).size(), 1u);
    EXPECT_EQ(dictionaries(kEditbox)[0].at("").text, "");
    ASSERT_EQ(dictionaries(kGeneral).size(), 1u);
    EXPECT_EQ(dictionaries(kGeneral)[0], kStartingLook);
    // Only the text bar hears of it.
    EXPECT_TRUE(dictionaries(kAdvanced).empty());
    EXPECT_TRUE(dictionaries(kPath).empty());

    CCNode* sprite = m_parent->getChildByTag(TextCaret::kTag);
    ASSERT_NE(sprite, nullptr);
    // The checks fall half a second apart, after 0.25, 0.75 and 1.25 seconds, and must find the
    // caret hidden, shown and hidden.
    m_host->step(0.25);
    EXPECT_FALSE(sprite->isVisible());
    m_host->step(0.5);
    EXPECT_TRUE(sprite->isVisible());
    m_host->step(0.5);
    EXPECT_FALSE(sprite->isVisible());

    // A second tap moves the caret; it adds neither a layer nor an event.
    m_host->tap(500, 100);
    ASSERT_TRUE(m_parent->getFocusOnCanvas(&caret));
    EXPECT_FLOAT_EQ(caret.x, 500);
    EXPECT_FLOAT_EQ(caret.y, 100);
    EXPECT_EQ(XRD_Layer_GetCount(canvas()), 1);
    EXPECT_EQ(eventCount(), events);
}

TEST_F(Text, TheFirstTextMakesOneTextLayerAtTheCaret)
{
    const int paint = XRD_Layer_GetActive(canvas());
    const int mask = XRD_Layer_Add2(canvas(), XRD_Layer_GetCount(canvas()), 3);
    ASSERT_GE(mask, 0);
    ASSERT_EQ(XRD_GetSelectionMaskID(canvas()), mask);
    // The text layer goes directly above the active layer, so the paint layer is made active to
    // fix the expected order.
    XRD_Layer_SetActive(canvas(), paint);
    const int paintOrder = XRD_Layer_GetOrder(canvas(), paint);
    const int count = XRD_Layer_GetCount(canvas());
    m_view->setTavrinState(kTavrinStateText);
    m_host->tap(230, 410);
    const CCPoint start = canvasPoint(230, 410);
    clearPosts();

    m_view->setLayerText(CCString::create("Hi"));
    EXPECT_FALSE(caretShown());
    // A negative id means there is no mask any more: making the text layer took the selection
    // away.
    EXPECT_LT(XRD_GetSelectionMaskID(canvas()), 0);
    const int text = XRD_Layer_GetActive(canvas());
    EXPECT_EQ(XRD_Layer_GetType(canvas(), text), 1);
    EXPECT_EQ(XRD_Layer_GetCount(canvas()), count + 1);  // the mask is not counted
    EXPECT_EQ(XRD_Layer_GetOrder(canvas(), text), paintOrder + 1);
    EXPECT_EQ(textOf(text), "Hi");
    const DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(canvas(), text);
    // The copy takes over the fields the test does not set; only the four points of the path are
    // given by hand.
    DRAWING_TEXT_FORMAT expected = f;
    // The path starts at the tapped point and runs level to the right, with its points at 0, 50,
    // 700 and 800 canvas units.
    expected.BPx0 = start.x, expected.BPy0 = start.y;
    expected.BPx1 = start.x + 50, expected.BPy1 = start.y;
    expected.BPx2 = start.x + 700, expected.BPy2 = start.y;
    expected.BPx3 = start.x + 800, expected.BPy3 = start.y;
    expectSamePoints(f, expected);

    ASSERT_EQ(dictionaries(kEditbox).size(), 1u);
    EXPECT_EQ(dictionaries(kEditbox)[0].at("").text, "Hi");
    ASSERT_EQ(dictionaries(kGeneral).size(), 1u);
    PostedDictionary general = kStartingLook;
    general["edgeRed"] = integerValue(96), general["edgeBlue"] = integerValue(32);
    EXPECT_EQ(dictionaries(kGeneral)[0], general);
    ASSERT_EQ(dictionaries(kAdvanced).size(), 1u);
    const PostedDictionary advanced = {
        {"edgeScale", floatValue(1)},   {"edgeLineWidth", floatValue(2)}, {"edgeEnabled", boolValue(false)},
        {"edgeFilled", boolValue(false)}, {"textMode", integerValue(0)},  {"lineSpacing", floatValue(1)},
        {"lineWidth", integerValue(400)},
    };
    EXPECT_EQ(dictionaries(kAdvanced)[0], advanced);
    ASSERT_EQ(dictionaries(kPath).size(), 1u);
    PostedDictionary path;
    const float xs[4] = {0, 50, 700, 800};
    for (int i = 0; i < 4; ++i) {
        const CCPoint p = hostPoint(start.x + xs[i], start.y);
        path["pointBezierPath_" + std::to_string(i) + "_x"] = floatValue(std::trunc(p.x));
        // The posted y counts from the top of the 600 pixel view: the start, tapped at 410, is
        // posted as 190.
        path["pointBezierPath_" + std::to_string(i) + "_y"] = floatValue(std::trunc(600 - p.y));
    }
    EXPECT_EQ(dictionaries(kPath)[0], path);
}

TEST_F(Text, GlyphsInTheFontColourStayInsideTheBoundRect)
{
    const int text = typeText(250, 420, "Hi");
    const std::vector<uint8_t> pixels = frame();
    int x = 0, y = 0, w = 0, h = 0;
    bounds(text, x, y, w, h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // The bounds are in canvas units with y down, so the top edge becomes the larger host y, and
    // the test of a pixel below reads it that way.
    const CCPoint topLeft = hostPoint(float(x), float(y)), bottomRight = hostPoint(float(x + w), float(y + h));
    int inked = 0, outside = 0;
    for (int py = 0; py < 600; ++py) {
        for (int px = 0; px < 800; ++px) {
            const uint32_t colour = at(pixels, 800, px, py);
            // One pixel of margin on each side allows for glyph edges that fall just over the
            // converted rectangle.
            const bool inside = px >= topLeft.x - 1 && px <= bottomRight.x + 1 && py <= topLeft.y + 1 &&
                                py >= bottomRight.y - 1;
            if (!inside && colour != kWhite)
                ++outside;
            // Only the exact font colour counts, so blended edge pixels inside the rectangle are
            // neither ink nor a failure.
            if (inside && colour == kFontColour)
                ++inked;
        }
    }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(Text, LaterTextsReplaceTheWholeTextOneUndoStepEach)
{
    const int text = typeText(250, 420, "Hi");
    // Whole texts, as the edit box gives them after a character, a Backspace and a Delete.
    const char* const typed[] = {"Hi!", "Hi", "i"};
    int events = eventCount();
    for (const char* t : typed) {
        m_view->setLayerText(CCString::create(t));
        EXPECT_EQ(textOf(text), t);
        EXPECT_EQ(XRD_Layer_GetCount(canvas()), 2);
        EXPECT_EQ(eventCount(), events + 1) << t;
        // The count is taken afresh so that the next text, too, must add exactly one event.
        events = eventCount();
    }
    // Three undos from "i" go back through "Hi" and "Hi!" to the "Hi" typed first, whose own step
    // is not undone.
    const char* const undone[] = {"Hi", "Hi!", "Hi"};
    for (const char* t : undone) {
        m_view->onUndo();
        EXPECT_EQ(textOf(text), t);
    }
}

TEST_F(Text, TheEditBoxEndingWithoutTextLeavesNoLayer)
{
    m_view->setTavrinState(kTavrinStateText);
    m_host->tap(300, 300);
    ASSERT_TRUE(caretShown());
    clearPosts();
    m_view->editBoxLostFocus();
    EXPECT_FALSE(caretShown());
    EXPECT_EQ(XRD_Layer_GetCount(canvas()), 1);
    // A paint layer is active: nothing to publish.
    EXPECT_TRUE(dictionaries(kEditbox).empty());
    // Without a caret it does nothing; the next text goes to the active (paint) layer, which refuses it.
    m_view->editBoxLostFocus();
    m_view->setLayerText(CCString::create("lost"));
    EXPECT_EQ(XRD_Layer_GetCount(canvas()), 1);
}

TEST_F(Text, EndingTheEditBoxOverATextLayerPublishesIt)
{
    const int text = typeText(250, 420, "Kept");
    // The tap is far from the text, so it places a caret while the text layer stays active.
    m_host->tap(700, 50);
    ASSERT_TRUE(caretShown());
    clearPosts();
    m_view->editBoxLostFocus();
    EXPECT_FALSE(caretShown());
    EXPECT_EQ(XRD_Layer_GetActive(canvas()), text);
    ASSERT_EQ(dictionaries(kEditbox).size(), 1u);
    EXPECT_EQ(dictionaries(kEditbox)[0].at("").text, "Kept");
    EXPECT_EQ(dictionaries(kPath).size(), 1u);
}

TEST_F(Text, EnteringTheToolPublishesTheActiveLayer)
{
    // The layer is made in the engine and not by typing, and the posts are cleared afterwards, so
    // what is counted comes from entering the state.
    const int text = engineText("Entered", -100, 0);
    XRD_Layer_SetActive(canvas(), text);
    clearPosts();
    m_view->setTavrinState(kTavrinStateText);
    ASSERT_EQ(dictionaries(kEditbox).size(), 1u);
    EXPECT_EQ(dictionaries(kEditbox)[0].at("").text, "Entered");
    EXPECT_EQ(dictionaries(kAdvanced).size(), 1u);
    EXPECT_EQ(dictionaries(kPath).size(), 1u);

    // The tool has to be left, since setting the text state again would be no change.
    m_view->setTavrinState(kTavrinStateCanvasZoom);
    XRD_Layer_SetActive(canvas(), XRD_Layer_GetIDWithOrder(canvas(), 0));
    clearPosts();
    m_view->setTavrinState(kTavrinStateText);
    ASSERT_EQ(dictionaries(kGeneral).size(), 1u);
    EXPECT_EQ(dictionaries(kGeneral)[0], kStartingLook);
    EXPECT_TRUE(dictionaries(kPath).empty());
}

TEST_F(Text, ALayerSwitchInTheToolPublishesATextLayerAndLeavesForTheBrushOtherwise)
{
    const int text = engineText("Switched", -100, 0);
    m_view->setTavrinState(kTavrinStateText);
    // The parent counts the switches to the brush; the difference shows whether the callback asked
    // for one.
    const int brushes = m_parent->toolBrushCalls;
    XRD_Layer_SetActive(canvas(), text);
    clearPosts();
    m_view->cbLayerswitched();
    ASSERT_EQ(dictionaries(kEditbox).size(), 1u);
    EXPECT_EQ(dictionaries(kEditbox)[0].at("").text, "Switched");
    EXPECT_EQ(dictionaries(kGeneral).size(), 1u);
    EXPECT_EQ(dictionaries(kAdvanced).size(), 1u);
    EXPECT_EQ(dictionaries(kPath).size(), 1u);
    EXPECT_EQ(m_parent->toolBrushCalls, brushes);

    XRD_Layer_SetActive(canvas(), XRD_Layer_GetIDWithOrder(canvas(), 0));
    clearPosts();
    m_view->cbLayerswitched();
    EXPECT_TRUE(dictionaries(kEditbox).empty());
    EXPECT_EQ(m_parent->toolBrushCalls, brushes + 1);
}

TEST_F(Text, DocumentTextsOfAnyBytesAndLengthArePublishedWhole)
{
    // The first text is not valid UTF-8: ff and fe never occur in it, and c3 lacks the byte that
    // must follow. The second is 10243 bytes long. Both must come through without a cut or a
    // repair.
    const std::string texts[] = {"\xff\xfe broken \xc3", std::string(10240, 'x') + "end", ""};
    for (const std::string& t : texts) {
        const int layer = engineText(t.c_str(), -300, 50);
        clearPosts();
        m_view->getAndSetTextUIInfo(layer);
        ASSERT_EQ(dictionaries(kEditbox).size(), 1u);
        EXPECT_EQ(dictionaries(kEditbox)[0].at("").text, t);
        frame();
    }
    // Only a text layer has a text to publish.
    clearPosts();
    m_view->getAndSetTextUIInfo(XRD_Layer_GetIDWithOrder(canvas(), 0));
    // The id 9999 belongs to no layer; like the paint layer it must post nothing.
    m_view->getAndSetTextUIInfo(9999);
    EXPECT_TRUE(dictionaries(kEditbox).empty());
}

TEST_F(Text, AFormatReadOfAnotherLayerIsZeroFilled)
{
    m_view->setTavrinState(kTavrinStateCanvasZoom);
    const DRAWING_TEXT_FORMAT f = m_view->getLayerTextDrawingFormat(-1);
    const DRAWING_TEXT_FORMAT zero = {};
    // The comparison covers every byte of the struct, padding included, so the result must be
    // zeroed as a whole.
    EXPECT_EQ(std::memcmp(&f, &zero, sizeof f), 0);
    const int text = engineText("Read", 0, 0);
    // A text placed at x 0 has its second path point at 50, the same offset as a typed one.
    EXPECT_FLOAT_EQ(m_view->getLayerTextDrawingFormat(text).BPx1, 50);
    EXPECT_EQ(m_view->getLayerTextDrawingFormat(text).LineW, 400);
}

} // namespace
