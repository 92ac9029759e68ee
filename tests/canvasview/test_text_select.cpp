// The text tool on existing text layers: hit-testing, selecting, dragging, the path after a pan, and the look,
// font and base line the bars and panels write through the view.
#include "CCFontResolver.h"
#include "TextToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace canvasview_test;
using namespace cocos2d;

namespace {

// Two overlapping text layers and a hidden one stand beside a paint layer. The tests tell a hit
// from a miss by two signs: which layer is active afterwards, and whether the caret is shown.
class TextSelect : public TextToolTest {
protected:
    void SetUp() override
    {
        // An ASSERT that fails inside the base set-up only leaves that function, so the failure
        // has to be asked for before the layers below are built on it.
        TextToolTest::SetUp();
        if (HasFatalFailure())
            return;
        // Read before the text layers are made, while the layer to paint on is still the active
        // one. "Nothing was selected" is later checked against this index.
        m_paint = XRD_Layer_GetActive(canvas());
        m_lower = engineText("Lower layer text", -300, 0);
        m_upper = engineText("Upper layer text", -250, 10);
        m_hidden = engineText("Hidden", 100, 200);
        XRD_Layer_SetVisible(canvas(), m_hidden, 0);
        // Every test starts with the paint layer active, so a touch on a text is a real change of
        // selection.
        XRD_Layer_SetActive(canvas(), m_paint);
        m_view->setTavrinState(kTavrinStateText);
    }
    // The fractions run over the layer's rect in canvas pixels, y downwards: 0.5, 0.5 is the
    // centre. Keep them strictly between 0 and 1, because a point on the border does not count as
    // a hit.
    CCPoint insideOf(int layer, float fx = 0.5f, float fy = 0.5f)
    {
        int x = 0, y = 0, w = 0, h = 0;
        bounds(layer, x, y, w, h);
        return CCPoint(float(x) + float(w) * fx, float(y) + float(h) * fy);
    }
    // Sends only the start of the touch, which is the moment a layer is selected or the caret
    // placed. The caller has to send the matching touchEnd.
    void tapCanvas(CCPoint canvasPoint)
    {
        const CCPoint p = hostPoint(canvasPoint.x, canvasPoint.y);
        m_host->touchBegin(p.x, p.y);
    }

    int m_paint = -1, m_lower = -1, m_upper = -1, m_hidden = -1;
};

// The four borders x, x + w, y and y + h all miss, while one pixel in from the corner already
// hits. Visibility plays no part in the hit test.
TEST_F(TextSelect, ATouchSelectsTheTopmostTextLayerStrictlyInsideItsRect)
{
    int ux = 0, uy = 0, uw = 0, uh = 0;
    bounds(m_upper, ux, uy, uw, uh);
    int lx = 0, ly = 0, lw = 0, lh = 0;
    bounds(m_lower, lx, ly, lw, lh);
    ASSERT_GT(uw, 0);
    ASSERT_GT(lw, 0);
    ASSERT_LT(lx, ux);  // the lower layer starts further left: its own part stands clear of the upper one
    struct Case {
        const char* what;
        CCPoint at;
        int selected;  // -1: nothing, the caret is placed
    };
    int hx = 0, hy = 0, hw = 0, hh = 0;
    bounds(m_hidden, hx, hy, hw, hh);
    ASSERT_LT(lx + lw, ux + uw);  // and ends further left: the upper one's right border is clear of it
    // The lower text is placed 50 pixels further left than the upper one, so points 5 or 10 pixels
    // in from its left side meet the lower rect alone.
    const Case cases[] = {
        {"the upper rect's right border", CCPoint(float(ux + uw), float(uy) + float(uh) * 0.5f), -1},
        {"the lower rect's bottom border", CCPoint(float(lx) + 5, float(ly + lh)), -1},
        {"the hidden rect's left border", CCPoint(float(hx), float(hy) + float(hh) * 0.5f), -1},
        {"the hidden rect's top border", CCPoint(float(hx) + float(hw) * 0.5f, float(hy)), -1},
        {"just inside the hidden rect's corner", CCPoint(float(hx) + 1, float(hy) + 1), m_hidden},
        {"the overlap gives the topmost", insideOf(m_upper), m_upper},
        {"the lower layer's own part", CCPoint(float(lx) + 10, float(ly) + float(lh) * 0.5f), m_lower},
        {"a hidden layer is hit", insideOf(m_hidden), m_hidden},
        {"empty canvas", CCPoint(-900, -700), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have selected a layer or left a caret; without this reset its result
        // would leak into the next one.
        XRD_Layer_SetActive(canvas(), m_paint);
        m_parent->removeFocusOnCanvas();
        tapCanvas(c.at);
        EXPECT_EQ(XRD_Layer_GetActive(canvas()), c.selected < 0 ? m_paint : c.selected);
        EXPECT_EQ(caretShown(), c.selected < 0);
        // The touch ends where it began, so no drag is added and the next case starts with a fresh
        // touch.
        const CCPoint p = hostPoint(c.at.x, c.at.y);
        m_host->touchEnd(p.x, p.y);
    }
}

TEST_F(TextSelect, SelectingAnotherLayerPublishesItAndItsReleaseRecordsOneEvent)
{
    clearPosts();
    // Close to the left side, where the lower text is not covered; the centre could lie in the
    // overlap and select the upper layer instead.
    const CCPoint at = insideOf(m_lower, 0.05f);
    tapCanvas(at);
    // The engine records the activation itself; the text tool adds nothing until the release.
    const int events = eventCount();
    EXPECT_EQ(XRD_Layer_GetActive(canvas()), m_lower);
    EXPECT_FALSE(caretShown());
    ASSERT_EQ(dictionaries(kEditbox).size(), 1u);
    EXPECT_EQ(dictionaries(kEditbox)[0].at("").text, "Lower layer text");
    EXPECT_EQ(dictionaries(kGeneral).size(), 1u);
    EXPECT_EQ(dictionaries(kAdvanced).size(), 1u);
    EXPECT_EQ(dictionaries(kPath).size(), 1u);
    const CCPoint p = hostPoint(at.x, at.y);
    m_host->touchEnd(p.x, p.y);
    // The count was taken after the touch, so the event of the activation is already in it and
    // this one belongs to the release alone.
    EXPECT_EQ(eventCount(), events + 1);

    // The active one again: the edit box takes the keyboard, nothing is published on the touch.
    clearPosts();
    tapCanvas(at);
    EXPECT_EQ(XRD_Layer_GetActive(canvas()), m_lower);
    EXPECT_FALSE(caretShown());
    EXPECT_TRUE(dictionaries(kEditbox).empty());
    EXPECT_TRUE(dictionaries(kGeneral).empty());
    EXPECT_TRUE(dictionaries(kPath).empty());
    m_host->touchEnd(p.x, p.y);
}

TEST_F(TextSelect, ADragMovesTheBaseLineLiveAndRecordsOnceAtTheRelease)
{
    // At 200 % two view points make one canvas pixel, and y changes sign between them: the drag by
    // (+40, -20) has to move the text by (+20, +10).
    m_view->zoom(CCInteger::create(200));
    XRD_StartRefreshing(canvas());
    const DRAWING_TEXT_FORMAT before = XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper);
    const CCPoint start = hostPoint(insideOf(m_upper).x, insideOf(m_upper).y);
    m_host->touchBegin(start.x, start.y);
    ASSERT_EQ(XRD_Layer_GetActive(canvas()), m_upper);
    // Taken after the touch has selected the layer, so that the event of the selection is not
    // mistaken for one of the moves.
    const int events = eventCount();
    m_host->touchMove(start.x + 10, start.y - 5);
    m_host->touchMove(start.x + 40, start.y - 20);
    expectSamePoints(XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper), moved(before, 20, 10));
    EXPECT_EQ(eventCount(), events);
    clearPosts();
    // Released at the place of the last move: the position stays as it is and only the record and
    // the published path are added.
    m_host->touchEnd(start.x + 40, start.y - 20);
    const DRAWING_TEXT_FORMAT after = XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper);
    expectSamePoints(after, moved(before, 20, 10));
    EXPECT_EQ(eventCount(), events + 1);
    EXPECT_EQ(dictionaries(kPath).size(), 1u);

    // The two moves and the release are one step, so a single undo goes back to the position
    // before the touch.
    m_view->onUndo();
    expectSamePoints(XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper), before);
    m_view->onRedo();
    expectSamePoints(XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper), after);
}

TEST_F(TextSelect, WithTheCaretShownADragDoesNothing)
{
    // With a text layer active there is something the drag could wrongly move; over the paint
    // layer the test would prove nothing.
    XRD_Layer_SetActive(canvas(), m_upper);
    const DRAWING_TEXT_FORMAT before = XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper);
    const int events = eventCount();
    const CCPoint empty = hostPoint(-900, -700);
    m_host->touchBegin(empty.x, empty.y);
    ASSERT_TRUE(caretShown());
    m_host->touchMove(empty.x + 60, empty.y + 30);
    m_host->touchEnd(empty.x + 60, empty.y + 30);
    expectSamePoints(XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper), before);
    EXPECT_EQ(eventCount(), events);
    EXPECT_EQ(XRD_Layer_GetActive(canvas()), m_upper);
}

TEST_F(TextSelect, APanPublishesThePathInTheMovedView)
{
    XRD_Layer_SetActive(canvas(), m_upper);
    m_view->setTavrinState(kTavrinStateCanvasZoom);
    m_view->zoom(CCInteger::create(150));
    clearPosts();
    drag({{400, 300}, {450, 280}, {530, 240}});
    ASSERT_EQ(dictionaries(kPath).size(), 1u);
    const DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(canvas(), m_upper);
    const float points[4][2] = {{f.BPx0, f.BPy0}, {f.BPx1, f.BPy1}, {f.BPx2, f.BPy2}, {f.BPx3, f.BPy3}};
    PostedDictionary path;
    // The points are converted after the pan, hence with the moved view. The published y counts
    // from the top of the 600 point high view, and both coordinates are cut to whole points.
    for (int i = 0; i < 4; ++i) {
        const CCPoint p = hostPoint(points[i][0], points[i][1]);
        path["pointBezierPath_" + std::to_string(i) + "_x"] = floatValue(std::trunc(p.x));
        path["pointBezierPath_" + std::to_string(i) + "_y"] = floatValue(std::trunc(600 - p.y));
    }
    EXPECT_EQ(dictionaries(kPath)[0], path);
    // The view really moved: the first point is not where it was shown before the pan.
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(canvas(), &x, &y, &w, &h);
    // At 150 % the view covers 2048 / 1.5 = 1365.3 canvas pixels. Centred, it would start at -1024
    // + 341.3 = -682.7, truncated to -682.
    EXPECT_NE(x, int(std::trunc(-1024 + (2048 - 2048 / 1.5f) * 0.5f)));

    // A pan over a paint layer publishes no path.
    XRD_Layer_SetActive(canvas(), m_paint);
    clearPosts();
    drag({{400, 300}, {420, 310}});
    EXPECT_TRUE(dictionaries(kPath).empty());
}

TEST_F(TextSelect, TheLookIsReadModifiedAndWrittenAsThePathPanelDoes)
{
    // The setter takes no layer index: it writes to the active layer, so that has to be chosen
    // first.
    XRD_Layer_SetActive(canvas(), m_upper);
    const std::vector<uint8_t> straight = frame();
    const int events = eventCount();
    DRAWING_TEXT_FORMAT f = m_view->getLayerTextDrawingFormat(-1);
    // Only the two inner control points go up, by 100 canvas pixels. The ends stay, which bends
    // the line instead of moving it.
    f.BPy1 -= 100;
    f.BPy2 -= 100;
    EXPECT_EQ(m_view->setLayerTextDrawingFormat(&f, false), 0);
    const std::vector<uint8_t> bent = frame();
    EXPECT_NE(bent, straight);
    EXPECT_EQ(eventCount(), events);
    EXPECT_EQ(m_view->setLayerTextDrawingFormat(&f, true), 0);
    EXPECT_EQ(eventCount(), events + 1);
    EXPECT_EQ(frame(), bent);
    // The undo has to lead to the straight line from before the live write. Had the recording call
    // taken the look it found as the old one, the text would stay bent.
    m_view->onUndo();
    EXPECT_EQ(frame(), straight);

    // A paint layer: the engine refuses, nothing changes.
    XRD_Layer_SetActive(canvas(), m_paint);
    const std::vector<uint8_t> paintActive = frame();
    const int paintEvents = eventCount();
    DRAWING_TEXT_FORMAT other = m_view->getLayerTextDrawingFormat(-1);
    other.BPx0 = 300;
    // The call returns 0 here too, so the result does not tell a caller that nothing was written;
    // the event count and the frame do.
    EXPECT_EQ(m_view->setLayerTextDrawingFormat(&other, true), 0);
    EXPECT_EQ(eventCount(), paintEvents);
    EXPECT_EQ(frame(), paintActive);
}

TEST_F(TextSelect, TheBaseLineShowsAndHides)
{
    XRD_Layer_SetActive(canvas(), m_upper);
    const std::vector<uint8_t> plain = frame();
    m_view->setLayerTextShowBezier(true);
    EXPECT_NE(frame(), plain);
    m_view->setLayerTextShowBezier(false);
    EXPECT_EQ(frame(), plain);
    // Over a paint layer it does nothing, and shows no curve of another layer.
    XRD_Layer_SetActive(canvas(), m_paint);
    const std::vector<uint8_t> paintActive = frame();
    m_view->setLayerTextShowBezier(true);
    EXPECT_EQ(frame(), paintActive);
}

TEST_F(TextSelect, AFontFromTheFontPanelIsTruncatedToWholePointsAndUndoable)
{
    XRD_Layer_SetActive(canvas(), m_upper);
    // The lower text overlaps this one. With it hidden, the differences between frames and the ink
    // counted at the end come from the upper layer.
    XRD_Layer_SetVisible(canvas(), m_lower, 0);
    char name[512] = {};
    int size = 0, style = 0;
    XRD_LayerText_GetFont(canvas(), m_upper, name, &size, &style);
    const int oldSize = size;
    const std::string liberation = CCFontResolver::fileFor("Liberation Serif");
    ASSERT_FALSE(liberation.empty());
    const std::vector<uint8_t> before = frame();

    // Goes through the notification centre, which calls its observers before it returns, so the
    // font can be read back on the next line.
    auto postFont = [](const std::string& path, float points) {
        CCDictionary* info = CCDictionary::create();
        info->setObject(CCString::create(path), "fontName");
        info->setObject(CCFloat::create(points), "fontSize");
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTextFontChanged", info);
    };
    // 48.7 tells truncation from rounding, which would give 49.
    postFont(liberation, 48.7f);
    XRD_LayerText_GetFont(canvas(), m_upper, name, &size, &style);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(std::string(name), liberation);
    EXPECT_NE(frame(), before);
    m_view->onUndo();
    XRD_LayerText_GetFont(canvas(), m_upper, name, &size, &style);
    EXPECT_EQ(size, oldSize);

    // A file that is not there: the layer falls back to the built-in font and still shows its glyphs.
    postFont(m_home.file("no-such-font.ttf"), 30.0f);
    XRD_LayerText_GetFont(canvas(), m_upper, name, &size, &style);
    EXPECT_EQ(size, 30);
    const std::vector<uint8_t> fallback = frame();
    int inked = 0;
    // Four bytes make a pixel. Only the exact colour counts, so glyph edges blended with the
    // background are left out.
    for (size_t i = 0; i + 3 < fallback.size(); i += 4)
        inked += fallback[i] == 96 && fallback[i + 1] == 128 && fallback[i + 2] == 32;
    EXPECT_GT(inked, 20);
}

TEST_F(TextSelect, AFontOverAPaintLayerOrWithoutItsKeysChangesNothing)
{
    const int events = eventCount();
    CCDictionary* info = CCDictionary::create();
    info->setObject(CCString::create(CCFontResolver::fileFor("Liberation Sans")), "fontName");
    // Each call lacks something different: the size, then a text layer to write to, then the
    // dictionary itself. None may reach the history.
    m_view->setLayerTextFont(info);  // no size
    info->setObject(CCFloat::create(20), "fontSize");
    m_view->setLayerTextFont(info);  // a paint layer is active
    m_view->setLayerTextFont(CCString::create("not a dictionary"));
    EXPECT_EQ(eventCount(), events);
}

} // namespace
