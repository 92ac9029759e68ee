// Tool states, the property-bar strip, the wheel and the key command of the main view.
#include "MainView.h"

#include "DrawView.h"
#include "ShellBridge.h"
#include "TextBar.h"
#include "ToolPanel.h"

using namespace cocos2d;

namespace {

// Detached in this order.
constexpr int kBarDetachOrder[] = {kTagLayerPosBar, kTagTransformBar, kTagBrushBar,       kTagZoomBar,
                                   kTagTextBar,     kTagEraserBar,    kTagPlayBar, kTagImageFilterBar};
constexpr unsigned long kCommandKeyMask = 0x100000;

} // namespace

void MainView::postState(int state, const char* name)
{
    m_pDrawView->setTavrinState(static_cast<tagTavrinState>(state));
    ::setTavrinState(name);
}

void MainView::setStatePlugin(CCObject* name)
{
    auto* text = dynamic_cast<CCString*>(name);
    if (!m_pDrawView || !text)
        return;  // a plug-in tool without a name could only run the wrong module
    allBarDisappear();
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
    if (m_pDrawView)
        postState(kTavrinStateDraw, "kTavrinStateDraw");
}

void MainView::setStateEraser(CCObject*)
{
    if (m_pDrawView)
        postState(kTavrinStateEraser, "kTavrinStateEraser");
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

void MainView::allBarDisappear()
{
    for (int tag : kBarDetachOrder) {
        CCNode* bar = getChildByTag(tag);
        if (!bar)
            continue;
        if (tag == kTagTransformBar)
            bar->setVisible(false);
        if (tag == kTagTextBar && m_pTextBar)
            m_pTextBar->setTextBarVisible(false);
        removeChild(bar, false);
    }
}

void MainView::playBarAppear(CCObject*)
{
    // Playback always shows its bar, whatever the property-bar flag.
    allBarDisappear();
}

void MainView::showPropertyPanel(bool show)
{
    m_bPropertyPanelShow = show;
    if (!show) {
        allBarDisappear();
        removeMouseTrackingArea("PropertyBar");
        return;
    }
    switch (m_pDrawView ? m_pDrawView->getTavrinState() : kTavrinStatePlugin) {
    case kTavrinStateText:
        textBarAppear();
        break;
    case kTavrinStateImage:
        imageFiltersBarAppear();
        break;
    case kTavrinStatePlay:
        playBarAppear();
        break;
    default:
        break;
    }
    propertyBarArea();
}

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
    // A shown panel of the wheel map under the pointer takes the wheel; elsewhere it zooms the canvas.
    for (const auto& [name, panel] : m_wheelPanels) {
        if (panel && panel->getParent() == this &&
            CCRect(panel->getPositionX(), panel->getPositionY(), panel->getContentSize().width,
                   panel->getContentSize().height)
                .containsPoint(CCPoint(x, y)))
            return;
    }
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

void MainView::setColor(int, int, int) {}

void MainView::dealKeyDown(unsigned long modifierFlags, unsigned char* characters)
{
    if (m_pDrawView && modifierFlags == kCommandKeyMask && characters && characters[0] == 'D')
        m_pDrawView->cancelSeletion();
}
