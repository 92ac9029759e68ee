// Tool states, the property-bar strip, the wheel and the key command of the main view.
#include "MainView.h"

#include "BackgroundPanel.h"
#include "BrushesBar.h"
#include "ColorPanel.h"
#include "DrawView.h"
#include "EraserBar.h"
#include "LayerPanel.h"
#include "LayerPosBar.h"
#include "PlayBar.h"
#include "ShellBridge.h"
#include "TextBar.h"
#include "ToolPanel.h"
#include "TransformBar.h"
#include "ZoomBar.h"

#include <cmath>

using namespace cocos2d;

namespace {

// Detached in this order.
constexpr int kBarDetachOrder[] = {kTagLayerPosBar, kTagTransformBar, kTagBrushBar,       kTagZoomBar,
                                   kTagTextBar,     kTagEraserBar,    kTagPlayBar, kTagImageFilterBar};
constexpr unsigned long kCommandKeyMask = 0x100000;
constexpr int kBarZ = 1;
constexpr int kPlayBarZ = 2;
constexpr double kWheelZoomPoints = 1.0;  // zoom percentage points per wheel unit (100 per zoom ratio of 1)

} // namespace

// Tells both sides of a tool change: the canvas view gets the number, the global setTavrinState
// gets the name. It uses m_pDrawView without a check, so a caller has to test the pointer first,
// as the setState handlers do.
void MainView::postState(int state, const char* name)
{
    m_pDrawView->setTavrinState(static_cast<tagTavrinState>(state));
    ::setTavrinState(name);
}

// The module name travels in the notification's object, which has to be a CCString. Any bar on
// screen is taken off first, because the plug-in state has no bar of its own to replace it.
void MainView::setStatePlugin(CCObject* name)
{
    auto* text = dynamic_cast<CCString*>(name);
    if (!m_pDrawView || !text)
        return;  // a plug-in tool without a name could only run the wrong module
    allBarDisappear();
    // The name goes in before the state, so that the canvas view already knows which plug-in is
    // meant when the state changes.
    m_pDrawView->setCurPluginName(text->getCString());
    postState(kTavrinStatePlugin, "kTavrinStatePlugin");
}

void MainView::setStateLayerPos(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStateLayerPos, "kTavrinStateLayerPos");
}

void MainView::setStateTransform(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStateTransform, "kTavrinStateTransform");
}

void MainView::setStateDraw(CCObject*)
{
    if (!m_pDrawView)
        return;
    postState(kTavrinStateDraw, "kTavrinStateDraw");
    // The bar's highlighted favourite is the stroke brush again (the eraser may have been).
    if (m_pBrushBar)
        m_pBrushBar->setCurrentBrush();
}

// Follows the same order as setStateDraw: the state first, then the bar makes its own eraser the
// current one. Without the bar the state still changes.
void MainView::setStateEraser(CCObject*)
{
    if (!m_pDrawView)
        return;
    postState(kTavrinStateEraser, "kTavrinStateEraser");
    if (m_pEraserBar)
        m_pEraserBar->setCurrentEraser();
}

void MainView::setStateText(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStateText, "kTavrinStateText");
}

void MainView::setStateCanvasZoom(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStateCanvasZoom, "kTavrinStateCanvasZoom");
}

void MainView::setStateLayerZoom(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStateLayerZoom, "kTavrinStateLayerZoom");
}

// Does the two halves of postState itself, so that the bars go away between the canvas view's
// change and the named one.
void MainView::setStatePickColor(CCObject*)
{
    if (!m_pDrawView)
        return;
    m_pDrawView->setTavrinState(kTavrinStatePickColor);
    allBarDisappear();
    ::setTavrinState("kTavrinStatePickColor");
}

void MainView::setStateImage(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStateImage, "kTavrinStateImage");
}

void MainView::setStatePlay(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStatePlay, "kTavrinStatePlay");
}

// Takes down whichever bars are attached, finding them by tag, so a new bar needs its tag in
// kBarDetachOrder or it would stay on screen under the next one. The bars are detached, not
// destroyed: the members keep pointing at them and showBar attaches them again later.
void MainView::allBarDisappear()
{
    for (int tag : kBarDetachOrder) {
        CCNode* bar = getChildByTag(tag);
        if (!bar)
            continue;
        // A detached transform bar is left invisible, which is why transformBarAppear has to turn
        // it visible again after attaching it.
        if (tag == kTagTransformBar)
            bar->setVisible(false);
        // The text bar is hidden through its own method while it is still attached; textBarAppear
        // is the counterpart that shows it again.
        if (tag == kTagTextBar && bar == m_pTextBar)
            m_pTextBar->setTextBarVisible(false);
        // No cleanup, so the bar keeps its actions and callbacks for the next time it is attached.
        removeChild(bar, false);
    }
}

// Puts one bar in the strip in place of the others and tells whether it did. A null bar returns
// false before anything is detached, so the bar on screen stays.
bool MainView::showBar(CCNode* bar, int z)
{
    if (!bar)
        return false;
    // Also detaches the very bar asked for if it is already up; cocos2d-x does not accept addChild
    // on a node that still has a parent.
    allBarDisappear();
    addChild(bar, z);
    return true;
}

void MainView::appearLayerPosBar(CCObject*)
{
    if (m_bPropertyPanelShow)
        showBar(m_pLayerPosBar, kBarZ);
}

void MainView::transformBarAppear(CCObject*)
{
    // The order of the test matters: the flag first, then the attaching, and the bar is made
    // visible only once it is really in place.
    if (m_bPropertyPanelShow && showBar(m_pTransformBar, kBarZ))
        m_pTransformBar->setVisible(true);
}

void MainView::zoomBarAppear(CCObject*)
{
    if (m_bPropertyPanelShow)
        showBar(m_pZoomBar, kBarZ);
}

void MainView::brushBarAppear(CCObject*)
{
    if (m_bPropertyPanelShow)
        showBar(m_pBrushBar, kBarZ);
}

void MainView::eraserBarAppear(CCObject*)
{
    if (m_bPropertyPanelShow)
        showBar(m_pEraserBar, kBarZ);
}

void MainView::playBarAppear(CCObject*)
{
    // Playback always shows its bar, whatever the property-bar flag, at the speed it starts with.
    if (showBar(m_pPlayBar, kPlayBarZ))
        m_pPlayBar->reset();
}

// Switches the strip on or off. Switching off clears the bars and the tracking area but leaves the
// tool state alone, so switching on can find the right bar again from the canvas view's state.
void MainView::showPropertyPanel(bool show)
{
    // Set before the switch below, since nearly all the bar handlers test this flag and would do
    // nothing while it is still false.
    m_bPropertyPanelShow = show;
    if (!show) {
        allBarDisappear();
        removeMouseTrackingArea("PropertyBar");
        return;
    }
    // The bar of the state in force, as that state's bar handler shows it; states 0, 9 and 10 have none.
    switch (m_pDrawView ? m_pDrawView->getTavrinState() : kTavrinStatePlugin) {
    case kTavrinStateLayerPos:
        appearLayerPosBar();
        break;
    case kTavrinStateTransform:
        transformBarAppear();
        break;
    case kTavrinStateDraw:
        brushBarAppear();
        break;
    case kTavrinStateEraser:
        eraserBarAppear();
        break;
    case kTavrinStateText:
        textBarAppear();
        break;
    case kTavrinStateCanvasZoom:
        zoomBarAppear();
        break;
    case kTavrinStateImage:
        imageFiltersBarAppear();
        break;
    case kTavrinStatePlay:
        playBarAppear();
        break;
    // Without a canvas view the switch runs on the plug-in state and also ends here, so no bar is
    // attached.
    default:
        break;
    }
    propertyBarArea();
}

// Sends one wheel step to the panel under the mouse or else to the zoom. The dictionary has to
// hold four CCFloat values; if one is missing or of another type, the whole step is dropped. With
// kWheelZoomPoints at 1, a vertical delta of 3 asks the zoom bar for 3 percentage points, whatever
// the horizontal delta.
void MainView::scrollWheel(CCObject* info)
{
    auto* dictionary = dynamic_cast<CCDictionary*>(info);
    if (!dictionary)
        return;
    auto number = [dictionary](const char* key, float* value) {
        auto* f = dynamic_cast<CCFloat*>(dictionary->objectForKey(key));
        if (f)
            *value = f->getValue();
        return f != nullptr;
    };
    float x = 0, y = 0, dx = 0, dy = 0;
    if (!number("MousePositionX", &x) || !number("MousePositionY", &y) || !number("WheelDeltaX", &dx) ||
        !number("WheelDeltaY", &dy))
        return;
    // A NaN or an infinity would pass into the zoom ratio or the scroll offset, where later steps
    // could not bring it back to a usable number.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    // The panels of the wheel map by their stored rectangle, even under a popup; elsewhere the wheel zooms.
    auto over = [this, x, y](const char* key, CIPanel* panel) {
        if (!panel || !m_wheelPanels.count(key))
            return false;
        // The rectangle runs from the panel's position by its content size, so the position counts
        // as the lower left corner and scale is left out.
        const CCSize size = panel->getContentSize();
        return CCRect(panel->getPositionX(), panel->getPositionY(), size.width, size.height)
            .containsPoint(CCPoint(x, y));
    };
    // Asked first, so where the two panels overlap the layer panel gets the wheel.
    if (over(kWheelLayerPanel, m_pLayerPanel)) {
        m_pLayerPanel->scrollWheel(dx, dy);
        return;
    }
    if (over(kWheelBackgroundPanel, m_pBackgroundPanel)) {
        m_pBackgroundPanel->scrollWheel(dx, dy);
        return;
    }
    // Shown or not, the zoom bar's slider takes the step and tells the canvas view.
    if (m_pZoomBar)
        m_pZoomBar->setZoomRatio(ZoomBar::ratioAfterStep(m_pZoomBar->getZoomRatio(), dy * kWheelZoomPoints));
}

void MainView::toolBrush()
{
    if (m_pToolPanel)
        m_pToolPanel->toolBrush();
}

void MainView::toolEraser()
{
    if (m_pToolPanel)
        m_pToolPanel->toolEraser();
}

void MainView::toolText()
{
    if (m_pToolPanel)
        m_pToolPanel->toolText();
}

void MainView::toolImage()
{
    if (m_pToolPanel)
        m_pToolPanel->toolImage();
}

void MainView::toolPlay()
{
    if (m_pToolPanel)
        m_pToolPanel->toolPlay();
}

void MainView::toolPickColor()
{
    if (m_pToolPanel)
        m_pToolPanel->toolPickColor();
}

void MainView::toolCanvasZoom()
{
    if (m_pToolPanel)
        m_pToolPanel->toolCanvasZoom();
}

// The notification carries no colour that is used here; the colour is read from the panel, which
// holds the current one.
void MainView::colorPickerValueChanged(CCObject*)
{
    if (!m_pColorPanel || !m_pDrawView)
        return;
    int r = 0, g = 0, b = 0;
    m_pColorPanel->getRGBColor(&r, &g, &b);
    m_pDrawView->setCurrentColor(r, g, b);
}

void MainView::setColor(int r, int g, int b)
{
    // The panel shows it and reports it back, so it also becomes the stroke colour.
    if (m_pColorPanel)
        m_pColorPanel->setRGBColor(r, g, b);
}

// Acts on Command with a capital D alone. The flags are compared as a whole, so Command held with
// another modifier does not match, and only the first character is looked at.
void MainView::dealKeyDown(unsigned long modifierFlags, unsigned char* characters)
{
    if (m_pDrawView && modifierFlags == kCommandKeyMask && characters && characters[0] == 'D')
        m_pDrawView->cancelSeletion();
}
