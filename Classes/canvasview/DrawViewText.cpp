// The text tool: hit-testing and dragging text layers, the caret that starts a new one, typing, fonts, and
// publishing a text layer's text and look to the text bar and the text panels.
#include "DrawView.h"

#include "DrawViewParent.h"

#include <cstring>
#include <string>

using namespace cocos2d;

namespace {

// The layer type that every hit test, drag and publishing step here compares with the answer of
// XRD_Layer_GetType.
constexpr int kTextLayer = 1;
// View distances become canvas distances through this divisor: with a view rectangle 1024 wide, 10
// view points are 10 * 1024 / 2048 = 5 canvas pixels.
constexpr int kDisplayTexture = 2048;

// The text bar's look when no text layer is active. The edge swatch shows the font colour with red and blue
// swapped, as the bar has always shown it.
constexpr int kStartFont[3] = {96, 128, 32};
constexpr int kStartEdge[3] = {32, 128, 96};

// A null set, an empty set and an object that is no CCTouch all give null, so callers test just
// the result.
CCTouch* anyTouch(CCSet* touches)
{
    return touches ? dynamic_cast<CCTouch*>(touches->anyObject()) : nullptr;
}

void post(const char* name, CCObject* payload)
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification(name, payload);
}

// Byte 0 is the lowest. For 0x00208060, bytes 0, 1 and 2 are 96, 128 and 32, which the callers
// take as red, green and blue.
int colourByte(uint32_t colour, int byte)
{
    return int((colour >> (8 * byte)) & 0xFFu);
}

// The key strings are what an observer has to look up, so their spelling, "aglinment" included,
// must stay the same on both sides. The dictionary is autoreleased: a receiver that keeps it has
// to retain it.
CCDictionary* generalDictionary(const int font[3], const int edge[3], int align, float spacing, int style)
{
    CCDictionary* info = CCDictionary::create();
    info->setObject(CCInteger::create(font[0]), "fontRed");
    info->setObject(CCInteger::create(font[1]), "fontGreen");
    info->setObject(CCInteger::create(font[2]), "fontBlue");
    info->setObject(CCInteger::create(edge[0]), "edgeRed");
    info->setObject(CCInteger::create(edge[1]), "edgeGreen");
    info->setObject(CCInteger::create(edge[2]), "edgeBlue");
    info->setObject(CCInteger::create(align), "aglinment");
    info->setObject(CCFloat::create(spacing), "spacing");
    info->setObject(CCInteger::create(style), "textStyleIndex");
    return info;
}

CCDictionary* generalDictionary(const DRAWING_TEXT_FORMAT& f)
{
    const int font[3] = {colourByte(f.FontColor, 0), colourByte(f.FontColor, 1), colourByte(f.FontColor, 2)};
    const int edge[3] = {colourByte(f.EdgeColor, 0), colourByte(f.EdgeColor, 1), colourByte(f.EdgeColor, 2)};
    return generalDictionary(font, edge, f.Align, f.Spacing, f.TextStyleIndex);
}

// The part of the look that goes out separately from the general one. The engine's integer flags
// become booleans here, any nonzero value counting as true.
CCDictionary* advancedDictionary(const DRAWING_TEXT_FORMAT& f)
{
    CCDictionary* info = CCDictionary::create();
    info->setObject(CCFloat::create(f.EScale), "edgeScale");
    info->setObject(CCFloat::create(f.EWidth), "edgeLineWidth");
    info->setObject(CCBool::create(f.bEdge != 0), "edgeEnabled");
    info->setObject(CCBool::create(f.bEFilled != 0), "edgeFilled");
    info->setObject(CCInteger::create(f.TxtMode), "textMode");
    info->setObject(CCFloat::create(f.LineS), "lineSpacing");
    info->setObject(CCInteger::create(f.LineW), "lineWidth");
    return info;
}

} // namespace

// The result has y running up, as the caret needs it; callers that go on to canvas pixels subtract
// y from the visible height first.
CCPoint DrawView::textViewPoint(CCTouch* touch)
{
    return convertToNodeSpace(touch->getLocation());
}

// Needs a canvas. The rectangle stays in m_viewRect because a drag scales its distances with it
// between events.
void DrawView::readViewRect()
{
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    m_viewRect.setRect(float(x), float(y), float(w), float(h));
}

// A view point with y measured from the top to whole canvas pixels, about the view rectangle's truncated centre.
CCPoint DrawView::viewToTextCanvas(CCPoint topDown)
{
    // Read into locals, so that a conversion leaves the m_viewRect of a running drag alone.
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    const CCSize visible = visibleSize();
    const float cx = float(truncated(float(x) + float(w) * 0.5f));
    const float cy = float(truncated(float(y) + float(h) * 0.5f));
    // With x = 0, w = 1024 and a visible width of 1024, the view point 612 lies 100 right of the
    // centre: 512 + 1024 * 100 / 2048 = 562.
    return CCPoint(float(truncated(cx + float(w) * (topDown.x - visible.width * 0.5f) / kDisplayTexture)),
                   float(truncated(cy + float(h) * (topDown.y - visible.height * 0.5f) / kDisplayTexture)));
}

// The topmost text layer whose bound rect holds the point strictly inside, hidden layers included; -1 for none.
int DrawView::textLayerUnder(CCPoint p)
{
    const int count = XRD_Layer_GetCount(m_canvas);
    // The highest order is on top, so the first hit going down is the one the user sees uppermost.
    for (int order = count - 1; order >= 0; --order) {
        const int id = XRD_Layer_GetIDWithOrder(m_canvas, order);
        if (XRD_Layer_GetType(m_canvas, id) != kTextLayer)
            continue;
        // The comparisons below are strict, so a rectangle left at zero size holds no point. With
        // left 10 and width 5, only the whole pixels 11 to 14 hit.
        int left = 0, top = 0, width = 0, height = 0;
        XRD_GetBoundRect(m_canvas, id, &left, &top, &width, &height);
        const bool insideX = float(left) < p.x && p.x < float(left) + float(width);
        if (insideX && float(top) < p.y && p.y < float(top) + float(height))
            return id;
    }
    return -1;
}

// Decides what the whole gesture means. A tap beside the text layers places a caret and creates
// nothing yet; the layer comes with the first text, in setLayerText. A tap on a text layer makes
// it active, ready to be dragged.
void DrawView::textWithTouchBegan(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    if (!touch || !m_canvas)
        return;
    // Moved and ended events do nothing without this flag, so a touch that began without a canvas
    // cannot drag a layer.
    m_textTouching = true;
    const CCPoint node = textViewPoint(touch);
    readViewRect();
    // From y up to y down: at a visible height of 768, node y 700 becomes 68.
    m_touchPoint = CCPoint(node.x, visibleSize().height - node.y);
    m_anchorPoint = m_touchPoint;
    DrawViewParent* parent = parentView();

    const int hit = XRD_Layer_GetCount(m_canvas) > 0 ? textLayerUnder(viewToTextCanvas(m_touchPoint)) : -1;
    if (hit < 0) {
        if (parent)
            parent->addFocusOnCanvas(node);
        // Clears the bar of the previous layer's text and look, since what is typed next belongs
        // to a new layer.
        setTextBarInitialDrawingFormat();
        return;
    }
    // The edit box takes the keyboard for the layer's own text; no caret stays.
    if (parent) {
        // Adding the caret is what gives the edit box the keyboard. It must be removed again,
        // because a shown caret makes the move handler ignore the drag and makes setLayerText
        // create a new layer.
        parent->addFocusOnCanvas(node);
        parent->removeFocusOnCanvas();
    }
    if (hit == XRD_Layer_GetActive(m_canvas))
        return;
    XRD_Layer_SetActive(m_canvas, hit);
    // Called after the engine has switched, so that the new layer is already the active one.
    cbLayerswitched();
}

// Drags the active text layer by shifting its four control points. While a caret is shown the
// gesture belongs to a new text, and nothing moves.
void DrawView::textWithTouchMoved(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    DrawViewParent* parent = parentView();
    if (!touch || !m_canvas || !m_textTouching || (parent && parent->getFocusOnCanvas(nullptr)))
        return;
    const CCPoint node = textViewPoint(touch);
    m_touchPoint = CCPoint(node.x, visibleSize().height - node.y);
    // The step since the previous event, scaled with the rectangle read at that event; the
    // rectangle and the anchor are then renewed for the next one. The step keeps its fraction, so
    // slow drags are not lost to rounding.
    const float dx = (m_touchPoint.x - m_anchorPoint.x) * m_viewRect.size.width / kDisplayTexture;
    const float dy = (m_touchPoint.y - m_anchorPoint.y) * m_viewRect.size.height / kDisplayTexture;
    readViewRect();
    m_anchorPoint = m_touchPoint;

    const int active = XRD_Layer_GetActive(m_canvas);
    if (XRD_Layer_GetType(m_canvas, active) != kTextLayer)
        return;
    DRAWING_TEXT_FORMAT f = getLayerTextDrawingFormat(-1);
    f.BPx0 += dx, f.BPx1 += dx, f.BPx2 += dx, f.BPx3 += dx;
    f.BPy0 += dy, f.BPy1 += dy, f.BPy2 += dy, f.BPy3 += dy;
    // The last argument 0 makes this a preview without an undo event; textWithTouchEnded commits
    // the final position once. A negative result means nothing was set, so nothing is refreshed.
    if (XRD_LayerText_SetDrawingTextFormat(m_canvas, active, &f, 0) >= 0)
        XRD_StartRefreshingActiveLayer(m_canvas);
}

void DrawView::textWithTouchEnded(CCSet*)
{
    redraw();
    if (!m_canvas || !m_textTouching)
        return;
    m_textTouching = false;
    DrawViewParent* parent = parentView();
    // The tap placed a caret, so there is no dragged layer to commit.
    if (parent && parent->getFocusOnCanvas(nullptr))
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (XRD_Layer_GetType(m_canvas, active) != kTextLayer)
        return;
    // Written back unchanged: the look after the drag (or the selecting tap) becomes one undoable event.
    const DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(m_canvas, active);
    XRD_LayerText_SetDrawingTextFormat(m_canvas, active, &f, 1);
    getAndSetTextBPathUI(active);
}

// Typed text goes one of two ways: with a caret shown it starts a new layer there, otherwise it
// replaces the active layer's text.
void DrawView::setLayerText(CCString* text)
{
    redraw();
    if (!m_canvas || !text)
        return;
    DrawViewParent* parent = parentView();
    CCPoint caret;
    if (parent && parent->getFocusOnCanvas(&caret)) {
        createTextAtCaret(caret, text->getCString());
        return;
    }
    if (XRD_LayerText_SetText(m_canvas, XRD_Layer_GetActive(m_canvas), text->getCString()) >= 0)
        XRD_StartRefreshingActiveLayer(m_canvas);
}

// The first text after the caret was placed: a new text layer whose base line keeps its shape and starts there.
void DrawView::createTextAtCaret(CCPoint caret, const char* text)
{
    redraw();
    // The caller has checked that a parent exists. With the caret gone, the next call of
    // setLayerText edits the new layer instead of creating another.
    parentView()->removeFocusOnCanvas();
    cancelSeletion();
    const int before = XRD_Layer_GetActive(m_canvas);
    addLayer2();
    const int active = XRD_Layer_GetActive(m_canvas);
    // addLayer2 returns nothing here, so success is read from the active layer: it must have
    // changed and be a text layer. Otherwise the text would be written into the layer that was
    // active before.
    if (active == before || XRD_Layer_GetType(m_canvas, active) != kTextLayer)
        return;
    const CCPoint p = viewToTextCanvas(CCPoint(caret.x, visibleSize().height - caret.y));
    DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(m_canvas, active);
    // Point 0 lands exactly on the caret's pixel, the others move by whole pixels. From BPx0 = 100
    // to p.x = 300, the other three move by 200.
    const float dx = float(truncated(p.x - f.BPx0));
    const float dy = float(truncated(p.y - f.BPy0));
    f.BPx0 = p.x;
    f.BPy0 = p.y;
    f.BPx1 += dx, f.BPx2 += dx, f.BPx3 += dx;
    f.BPy1 += dy, f.BPy2 += dy, f.BPy3 += dy;
    XRD_LayerText_SetDrawingTextFormat(m_canvas, active, &f, 1);
    XRD_LayerText_SetText(m_canvas, active, text);
    XRD_StartRefreshingActiveLayer(m_canvas);
    // Replaces the starting look shown since the tap with what the engine really holds for the new
    // layer.
    getAndSetTextUIInfo(active);
}

void DrawView::setLayerTextFont(CCObject* info)
{
    redraw();
    CCDictionary* dictionary = dynamic_cast<CCDictionary*>(info);
    if (!m_canvas || !dictionary)
        return;
    // A missing key or a value of another class gives null, and the font stays as it is; the size
    // must be a CCFloat. It is then truncated, 24.7 to 24.
    CCString* name = dynamic_cast<CCString*>(dictionary->objectForKey("fontName"));
    CCFloat* size = dynamic_cast<CCFloat*>(dictionary->objectForKey("fontSize"));
    if (!name || !size)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (XRD_LayerText_SetFont(m_canvas, active, name->getCString(), truncated(size->getValue()), 0) >= 0)
        XRD_StartRefreshingActiveLayer(m_canvas);
}

// A layerID of -1 means the active layer. Without a canvas, or for a layer that is not text, the
// result is all zeros, so callers that write it back check the type first.
DRAWING_TEXT_FORMAT DrawView::getLayerTextDrawingFormat(int layerID)
{
    DRAWING_TEXT_FORMAT f;
    std::memset(&f, 0, sizeof f);
    if (!m_canvas)
        return f;
    const int id = layerID == -1 ? XRD_Layer_GetActive(m_canvas) : layerID;
    if (XRD_Layer_GetType(m_canvas, id) == kTextLayer)
        f = XRD_LayerText_GetDrawingTextFormat(m_canvas, id);
    return f;
}

// With commit the change becomes an undo event, without it a preview. The return value is 0 on
// every path; the engine's own result decides only about the refresh.
int DrawView::setLayerTextDrawingFormat(DRAWING_TEXT_FORMAT* format, bool commit)
{
    redraw();
    if (!m_canvas || !format)
        return 0;
    if (XRD_LayerText_SetDrawingTextFormat(m_canvas, XRD_Layer_GetActive(m_canvas), format, commit ? 1 : 0) >= 0)
        XRD_StartRefreshingActiveLayer(m_canvas);
    return 0;
}

void DrawView::setLayerTextShowBezier(bool show)
{
    redraw();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (XRD_Layer_GetType(m_canvas, active) != kTextLayer)
        return;
    XRD_LayerText_SetShowBezier(m_canvas, active, show ? 1 : 0);
    XRD_StartRefreshingActiveLayer(m_canvas);
}

void DrawView::getAndSetTextUIInfo(int layerID)
{
    // Only a text layer has a text to show; any other answer of the engine is a status, not text.
    if (!m_canvas || XRD_Layer_GetType(m_canvas, layerID) != kTextLayer)
        return;
    // A null buffer asks for the length alone; a negative answer is treated as an empty text.
    const int length = XRD_LayerText_GetText(m_canvas, layerID, nullptr, 0);
    // One byte more than the engine is offered: for a length of 5 the string has 6 bytes, and the
    // last stays zero, so strlen below ends inside the string.
    std::string text(size_t(length > 0 ? length : 0) + 1, '\0');
    XRD_LayerText_GetText(m_canvas, layerID, text.data(), length > 0 ? length : 0);
    text.resize(std::strlen(text.c_str()));
    post("notificationSetTextBarEditbox", CCString::create(text));

    const DRAWING_TEXT_FORMAT f = XRD_LayerText_GetDrawingTextFormat(m_canvas, layerID);
    post("notificationSetTextBarGeneralDrawingFormat", generalDictionary(f));
    post("notificationSetEdgePanelAdvanceDrawingFormat", advancedDictionary(f));
    postTextPath(f);
}

// Publishes the path alone, which is enough after a drag, as that changes no text, font or colour.
void DrawView::getAndSetTextBPathUI(int layerID)
{
    if (!m_canvas || XRD_Layer_GetType(m_canvas, layerID) != kTextLayer)
        return;
    postTextPath(XRD_LayerText_GetDrawingTextFormat(m_canvas, layerID));
}

// The four control points in whole view points, y measured from the top, as the path panel edits them.
void DrawView::postTextPath(const DRAWING_TEXT_FORMAT& f)
{
    const TextPathGeometry geometry = textPathGeometry();
    // Without a usable mapping the panel keeps the points it has.
    if (!geometry.usable())
        return;
    const float points[4][2] = {{f.BPx0, f.BPy0}, {f.BPx1, f.BPy1}, {f.BPx2, f.BPy2}, {f.BPx3, f.BPy3}};
    CCDictionary* info = CCDictionary::create();
    for (int i = 0; i < 4; ++i) {
        // Gives the keys pointBezierPath_0_x to pointBezierPath_3_y.
        const std::string key = "pointBezierPath_" + std::to_string(i);
        info->setObject(CCFloat::create(float(geometry.viewX(points[i][0]))), key + "_x");
        info->setObject(CCFloat::create(float(geometry.viewY(points[i][1]))), key + "_y");
    }
    post("notificationSetPointBezierPathPanel", info);
}

// Needs a canvas, and renews m_viewRect as a side effect.
TextPathGeometry DrawView::textPathGeometry()
{
    readViewRect();
    const CCSize visible = visibleSize();
    return TextPathGeometry(truncated(m_viewRect.origin.x), truncated(m_viewRect.origin.y),
                            truncated(m_viewRect.size.width), truncated(m_viewRect.size.height), visible.width,
                            visible.height);
}

bool DrawView::isActiveLayerText()
{
    return m_canvas && XRD_Layer_GetType(m_canvas, XRD_Layer_GetActive(m_canvas)) == kTextLayer;
}

void DrawView::setTextBarInitialDrawingFormat()
{
    post("notificationSetTextBarEditbox", CCString::create(""));
    post("notificationSetTextBarGeneralDrawingFormat", generalDictionary(kStartFont, kStartEdge, 0, 1.0f, 0));
}

// Leaving the edit box with the caret still shown gives up the new text. The tap had reset the
// text bar, so if the active layer is a text layer its text and look are published again.
void DrawView::editBoxLostFocus()
{
    redraw();
    DrawViewParent* parent = parentView();
    if (!parent || !parent->getFocusOnCanvas(nullptr))
        return;
    parent->removeFocusOnCanvas();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (XRD_Layer_GetType(m_canvas, active) == kTextLayer)
        getAndSetTextUIInfo(active);
}
