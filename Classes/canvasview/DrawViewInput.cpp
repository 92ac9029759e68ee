// Touch dispatch by tool state, the tool state machine, panning the canvas and the plug-in tools.
#include "DrawView.h"

#include "DrawViewParent.h"
#include "ShellBridge.h"

using namespace cocos2d;

namespace {

// Gives null for a null argument, an object that is not a set, or an empty set, so callers need a
// single check.
CCTouch* anyTouch(CCObject* touches)
{
    CCSet* set = dynamic_cast<CCSet*>(touches);
    return set ? dynamic_cast<CCTouch*>(set->anyObject()) : nullptr;
}

// Layer types as XRD_Layer_GetType reports them.
constexpr int kPaintLayer = 0;
constexpr int kTextLayer = 1;
constexpr int kImageLayer = 2;

} // namespace

// The tool is looked up from m_state at every event, not fixed when the touch begins. A state
// change during a gesture therefore sends the rest of it to another tool, and handlers must cope
// with a move or end they saw no beginning for.
void DrawView::ccTouchesBegan(CCSet* touches, CCEvent*)
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPopUpPanelDisappear");
    switch (m_state) {
    case kTavrinStateDraw:
    case kTavrinStateEraser:
    case kTavrinStateImage: drawingWithTouchBegan(touches); break;
    case kTavrinStateCanvasZoom: dragCanvasWithTouchBegan(touches); break;
    case kTavrinStatePickColor: pickColorWithTouchBegan(touches); break;
    case kTavrinStateLayerPos:
    case kTavrinStateTransform: movingWithTouchBegan(touches); break;
    case kTavrinStateText: textWithTouchBegan(touches); break;
    default: break;
    }
}

void DrawView::ccTouchesMoved(CCSet* touches, CCEvent*)
{
    switch (m_state) {
    case kTavrinStateDraw:
    case kTavrinStateEraser:
    case kTavrinStateImage: drawingWithTouchMoved(touches); break;
    case kTavrinStateCanvasZoom: dragCanvasWithTouchMoved(touches); break;
    case kTavrinStatePickColor: pickColorWithTouchMoved(touches); break;
    case kTavrinStateLayerPos:
    case kTavrinStateTransform: movingWithTouchMoved(touches); break;
    case kTavrinStateText: textWithTouchMoved(touches); break;
    default: break;
    }
}

void DrawView::ccTouchesEnded(CCSet* touches, CCEvent*)
{
    switch (m_state) {
    case kTavrinStateDraw:
    case kTavrinStateEraser:
    case kTavrinStateImage: drawingWithTouchEnd(touches); break;
    case kTavrinStateCanvasZoom: dragCanvasWithTouchEnded(touches); break;
    case kTavrinStatePickColor: pickColorWithTouchEnded(touches); break;
    case kTavrinStateLayerPos:
    case kTavrinStateTransform: movingWithTouchEnded(touches); break;
    case kTavrinStateText: textWithTouchEnded(touches); break;
    default: break;
    }
}

// Handled as a normal end, so a cancelled pan still clears m_panning.
void DrawView::ccTouchesCancelled(CCSet* touches, CCEvent* event)
{
    ccTouchesEnded(touches, event);
}

// Leaves the old tool first, while m_state still names it, then stores the new state and enters
// it. An unanswered transform splits the switch in two: the second half runs later from
// applyTransform.
void DrawView::setTavrinState(tagTavrinState state)
{
    redraw();
    // A plug-in tool chosen again runs again: the one running is stopped first.
    if (state != kTavrinStatePlugin && state == m_state)
        return;
    // A caret means a text layer pending at its place; no other tool would ever begin it.
    if (m_state == kTavrinStateText && state != kTavrinStateText) {
        if (DrawViewParent* parent = parentView())
            parent->removeFocusOnCanvas();
    }
    if (m_state == kTavrinStatePlay)
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPlayExit");
    // Stops the plug-in that was started, not m_pluginToRun, which may already name the next one.
    if (m_state == kTavrinStatePlugin && !m_runningPlugin.empty() && m_canvas)
        XRD_StopPlugin(m_canvas, m_runningPlugin.c_str());
    // Stored before the question is asked, because applyTransform takes its target from here:
    // going from transform to draw, m_state is already draw when the answer arrives.
    m_state = state;
    if (state != kTavrinStateTransform) {
        // The question answers through applyTransform, which completes this switch.
        if (m_transformPending) {
            alertApplyTransform();
            return;
        }
        Transform_EnableShowController(false);
    }
    enterState(state);
}

// Without apply, the controller is closed and the transform is not applied. If the question came
// from the layer table or addLayer, m_state is still the transform tool, and entering it again
// brings the controller back through cbLayerswitched.
void DrawView::applyTransform(bool apply)
{
    redraw();
    if (apply)
        Transform_Apply();
    Transform_EnableShowController(false);
    enterState(m_state);
}

// The second half of a tool switch. It acts on the state passed in and expects the previous tool
// to have been left already.
void DrawView::enterState(tagTavrinState state)
{
    redraw();
    switch (state) {
    case kTavrinStatePlugin:
        if (m_canvas)
            XRD_RunPlugin(m_canvas, m_pluginToRun.c_str());
        // Remembered separately so that the right plug-in is stopped even if another is chosen
        // meanwhile.
        m_runningPlugin = m_pluginToRun;
        break;
    case kTavrinStateLayerPos: cbLayerswitched(); break;
    case kTavrinStateTransform:
        // Must come before cbLayerswitched, which in the transform state hands a text layer over
        // to the text tool.
        leaveTextLayer();
        cbLayerswitched();
        break;
    case kTavrinStateDraw:
    case kTavrinStateEraser: leaveTextLayer(); break;
    case kTavrinStateText: {
        if (!m_canvas)
            break;
        const int active = XRD_Layer_GetActive(m_canvas);
        const int type = XRD_Layer_GetType(m_canvas, active);
        // A paint or image layer has no text of its own, so the bar starts from the initial
        // format; a text layer supplies its own settings.
        if (type == kPaintLayer || type == kImageLayer)
            setTextBarInitialDrawingFormat();
        else if (type == kTextLayer)
            getAndSetTextUIInfo(active);
        break;
    }
    case kTavrinStateImage: refreshImageFiltersBar(); break;
    default: break;
    }
}

// Moves the selection from a text layer to the topmost paint or image layer, so drawing has
// something to work on. Does nothing if the active layer is not text, and leaves it active if the
// document holds only text layers.
void DrawView::leaveTextLayer()
{
    redraw();
    if (!m_canvas)
        return;
    m_activeLayerId = XRD_Layer_GetActive(m_canvas);
    if (XRD_Layer_GetType(m_canvas, m_activeLayerId) != kTextLayer)
        return;
    m_activeOrder = XRD_Layer_GetOrder(m_canvas, m_activeLayerId);
    m_layerCount = XRD_Layer_GetCount(m_canvas);
    // Order 0 is the bottom, so the search runs downwards: with paint at 0, image at 1 and the
    // active text at 2, the image layer is chosen.
    for (int order = m_layerCount - 1; order >= 0; --order) {
        const int id = XRD_Layer_GetIDWithOrder(m_canvas, order);
        const int type = XRD_Layer_GetType(m_canvas, id);
        if (type == kPaintLayer || type == kImageLayer) {
            XRD_Layer_SetActive(m_canvas, id);
            m_activeLayerId = XRD_Layer_GetActive(m_canvas);
            m_activeOrder = XRD_Layer_GetOrder(m_canvas, m_activeLayerId);
            return;
        }
    }
}

// Registers the parent's plug-ins with the current canvas; empty slots are skipped.
void DrawView::registPlugin()
{
    redraw();
    DrawViewParent* parent = parentView();
    if (!parent || !m_canvas)
        return;
    void* window = parent->getPluginMainWindow();
    const int count = parent->getPluginCount();
    for (int i = 0; i < count; ++i)
        if (TR_PLUGIN_MODULE* module = parent->getPluginAtIndex(i))
            XRD_RegisterPlugin(m_canvas, module, window);
}

void DrawView::unRegistPlugin()
{
    redraw();
    // A running plug-in is stopped before its module is unregistered. The state is set directly,
    // without going through setTavrinState, so none of the draw tool's entry steps run.
    if (m_state == kTavrinStatePlugin) {
        if (m_canvas)
            XRD_StopPlugin(m_canvas, m_runningPlugin.c_str());
        m_state = kTavrinStateDraw;
    }
    DrawViewParent* parent = parentView();
    if (!parent || !m_canvas)
        return;
    const int count = parent->getPluginCount();
    for (int i = 0; i < count; ++i) {
        TR_PLUGIN_MODULE* module = parent->getPluginAtIndex(i);
        // A module is unregistered by name, so one without a name function or with a null name is
        // passed over.
        if (module && module->getName)
            if (const char* name = module->getName())
                XRD_UnregisterPlugin(m_canvas, name);
    }
}

// Cocos2d measures y from the bottom, the canvas view from the top: in a view 768 high, y = 100
// becomes 668.
CCPoint DrawView::flippedViewPoint(CCTouch* touch)
{
    const CCPoint p = convertToNodeSpace(touch->getLocation());
    return CCPoint(p.x, visibleSize().height - p.y);
}

void DrawView::dragCanvasWithTouchBegan(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    if (!touch || !m_canvas)
        return;
    m_touchPoint = flippedViewPoint(touch);
    // The anchor and the view rectangle stay fixed during the pan; panTo measures every move
    // against them.
    m_anchorPoint = m_touchPoint;
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    m_viewRect.setRect(float(x), float(y), float(w), float(h));
    m_panning = true;
}

// Uses the whole distance from the anchor rather than the step since the last event, so rounding
// does not add up over a long drag.
void DrawView::panTo(CCTouch* touch)
{
    m_touchPoint = flippedViewPoint(touch);
    // Converts view points to canvas pixels: when the rectangle is half as wide as
    // kDisplayTexture, the canvas is shown at double size and a drag of 100 points moves it by 50
    // pixels.
    const float dx = (m_touchPoint.x - m_anchorPoint.x) * m_viewRect.size.width / kDisplayTexture;
    const float dy = (m_touchPoint.y - m_anchorPoint.y) * m_viewRect.size.height / kDisplayTexture;
    // Subtracted, because dragging the picture to the right uncovers what lies to its left.
    moveView(m_viewRect.origin.x - dx, m_viewRect.origin.y - dy, m_viewRect.size.width, m_viewRect.size.height);
    if (m_controllerShown)
        Transform_ShowController(true);
}

void DrawView::dragCanvasWithTouchMoved(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    // m_panning is set only by a beginning that found a touch and a canvas; a move without one has
    // no anchor to measure from.
    if (!touch || !m_canvas || !m_panning)
        return;
    panTo(touch);
}

void DrawView::dragCanvasWithTouchEnded(CCSet* touches)
{
    redraw();
    CCTouch* touch = anyTouch(touches);
    if (!touch || !m_canvas || !m_panning)
        return;
    panTo(touch);
    m_panning = false;
    XRD_StartRefreshing(m_canvas);
    int x = 0, y = 0, w = 0, h = 0;
    // Read back from the engine, so the rectangle holds the position in force rather than the one
    // panTo asked for.
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    m_viewRect.setRect(float(x), float(y), float(w), float(h));
    // The path panel shows the base line in view points, which the pan has moved.
    const int active = XRD_Layer_GetActive(m_canvas);
    if (XRD_Layer_GetType(m_canvas, active) == kTextLayer)
        getAndSetTextBPathUI(active);
}

// The right button pans whatever tool is active, as it does not pass through the dispatch by
// m_state. An argument that is not a set becomes null, which the pan handlers ignore.
void DrawView::rightMouseDown(CCObject* touches)
{
    dragCanvasWithTouchBegan(dynamic_cast<CCSet*>(touches));
}

void DrawView::rightMouseMove(CCObject* touches)
{
    dragCanvasWithTouchMoved(dynamic_cast<CCSet*>(touches));
}

void DrawView::rightMouseUp(CCObject* touches)
{
    dragCanvasWithTouchEnded(dynamic_cast<CCSet*>(touches));
}

// Keeps the point for importImage. It is not flipped, unlike the points of a pan, since
// ConvertCocos2dxToCanvas is applied to it there.
void DrawView::dragInMousePosition(CCObject* touches)
{
    if (CCTouch* touch = anyTouch(touches))
        m_touchPoint = convertToNodeSpace(touch->getLocation());
}
