/*
 * Builds a column of tool buttons and turns a press into notifications for observers elsewhere.
 * setContentSize drives the setup: the first layout creates the buttons, and later ones only move
 * and resize them. A press runs a handler that usually moves the highlight through pick and then
 * posts names through post, so the panel calls no canvas code itself. Plug-in buttons are tied to
 * the parent layer's plug-in list only by their tag, which both the layout and onPlugin read as an
 * index. The tool methods run the same handlers without a touch.
 */
#include "ToolPanel.h"

#include "DrawViewParent.h"
#include "WidgetImages.h"

#include <canvora/canvora.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr int kButtonZ = 1;
// cocos2d-x offers a touch to lower priority values first, so the buttons are asked before targets
// registered at 0 or above.
constexpr int kButtonTouchPriority = -10;
constexpr float kMargin = 5.f;  // between the panel's edge and a button
// Lifting the finger outside the button counts as well, so a press that slides off still picks the
// tool.
const CCControlEvent kPickEvents = CCControlEventTouchUpInside | CCControlEventTouchUpOutside;

// A plug-in's text slot, "" for a missing slot or a null answer.
const char* moduleText(const char* (*slot)())
{
    // Both the function pointer and its answer may be null. Callers hand the result straight to
    // std::string and CCString, which need a real C string.
    const char* text = slot ? slot() : nullptr;
    return text ? text : "";
}

} // namespace

ToolPanel::ToolPanel()
{
    setClassName("ToolPanel");
}

ToolPanel::~ToolPanel()
{
    removeAllChildren();
}

void ToolPanel::setContentSize(const CCSize& size)
{
    CIPanel::setContentSize(size);
    // Any CCControlButton left among the children when initUI runs would be taken for a plug-in
    // button and placed by its tag, so this comes before it.
    removeButtonDone();
    initUI(size.width, size.height);
}

int ToolPanel::pluginCount() const
{
    auto* parent = dynamic_cast<DrawViewParent*>(getParentLayer());
    return parent ? parent->getPluginCount() : 0;
}

// Creates one button, adds it as a child and returns it. The child list keeps the button alive;
// the members that store the result are plain pointers and own nothing.
CCControlButton* ToolPanel::makeButton(const char* normal, const char* highlighted, SEL_CCControlHandler action,
                                       const std::string& toolTip)
{
    // The normal picture gives both backgrounds their size, so a missing picture leaves a blank button that
    // still takes presses.
    CCSprite* probe = widgetSprite(normal);
    const CCSize size = probe ? probe->getContentSize() : CCSizeZero;
    // The size passed in is ignored: the highlighted picture gets its insets from the normal
    // picture's size too, so both backgrounds are cut alike.
    auto insets = [size](const CCSize&) { return widgetWholeImage(size); };
    CCScale9Sprite* normalBackground = widgetNineSliceOrEmpty(normal, insets);
    CCScale9Sprite* highlightedBackground = widgetNineSliceOrEmpty(highlighted, insets);
    CCControlButton* button = CCControlButton::create(normalBackground);
    button->setBackgroundSpriteForState(highlightedBackground, CCControlStateHighlighted);
    addChild(button, kButtonZ);
    button->addTargetWithActionForControlEvents(this, action, kPickEvents);
    button->setTouchPriority(kButtonTouchPriority);
    addToolTip(button, toolTip);
    return button;
}

// Makes the eight fixed buttons and the separator once. Their positions come later from initUI, so
// the order here has no bearing on the layout.
void ToolPanel::makeBuiltInButtons()
{
    m_pCanvasZoomButton = makeButton("tool_canvaszoom.png", "tool_canvaszoom_selected.png",
                                     cccontrol_selector(ToolPanel::onCanvasZoom), "Zoom & Pan");
    m_pImageButton =
        makeButton("tool_image.png", "tool_image_selected.png", cccontrol_selector(ToolPanel::onImage), "Effect");
    m_pTextButton =
        makeButton("tool_text.png", "tool_text_selected.png", cccontrol_selector(ToolPanel::onText), "Text");
    m_pPickColorButton = makeButton("tool_pickcolor.png", "tool_pickcolor_selected.png",
                                    cccontrol_selector(ToolPanel::onPickColor), "Pick Color");
    m_pEraserButton =
        makeButton("tool_eraser.png", "tool_eraser_selected.png", cccontrol_selector(ToolPanel::onEraser), "Eraser");
    m_pBrushButton = makeButton("tool_brush.png", "tool_brush_selected.png", cccontrol_selector(ToolPanel::onBrush),
                                "Brush Painting");
    m_pTransformButton = makeButton("tool_transform.png", "tool_transform_selected.png",
                                    cccontrol_selector(ToolPanel::onTransform), "Transform layer");
    m_pLayerPosButton = makeButton("tool_move.png", "tool_move_selected.png",
                                   cccontrol_selector(ToolPanel::onLayerPos), "Move layer");
    // The canvas view starts with the brush, so its button is the one marked before any pick.
    m_pBrushButton->setHighlighted(true);
    m_pSeparator = widgetSprite("tool_separator.png");
    // initUI positions and scales the separator without a null check, so a missing picture is
    // replaced by an empty sprite.
    if (!m_pSeparator)
        m_pSeparator = CCSprite::create();
    addChild(m_pSeparator, kButtonZ);
}

void ToolPanel::makePluginButtons()
{
    auto* parent = dynamic_cast<DrawViewParent*>(getParentLayer());
    // Without a DrawViewParent the count is 0, so the loop below never touches the null parent.
    const int count = pluginCount();
    for (int i = 0; i < count; ++i) {
        TR_PLUGIN_MODULE* module = parent->getPluginAtIndex(i);
        // A null module still gets a button, blank and without a tip. Skipping it would leave a
        // hole in the column, since the layout counts plug-ins and not buttons.
        const char* normal = module ? moduleText(module->getNormalIconPath) : "";
        const char* selected = module ? moduleText(module->getSelectedIconPath) : "";
        const char* tip = module ? moduleText(module->getToolTip) : "";
        CCControlButton* button = makeButton(normal, selected, cccontrol_selector(ToolPanel::onPlugin), tip);
        // The tag is the list index. initUI computes the position from it and onPlugin looks up
        // the module with it, so it must not be used for anything else.
        button->setTag(i);
    }
}

void ToolPanel::initUI(float width, float height)
{
    // This button is the first one made and stands for the whole built-in set, separator included.
    if (!m_pCanvasZoomButton)
        makeBuiltInButtons();
    // A flag is needed here because an empty plug-in list leaves no button to test for. The first
    // layout fixes the set, so the panel must already be in its parent layer, with the plug-ins
    // loaded, by then.
    if (!m_bPluginButtonsMade) {
        m_bPluginButtonsMade = true;
        makePluginButtons();
    }
    const float bar = getPanelBarHeight();
    const float side = width - 2.f * kMargin;
    const int n = pluginCount();
    // The column holds n + 8 square buttons and a separator 2 units high, which makes n + 10 gaps.
    // With width 50, height 600, a bar of 18 and no plug-ins, side is 40 and gap is (600 - 320 - 2
    // - 18) / 10 = 26.
    const float gap = (height - float(n + 8) * side - 2.f - bar) / float(n + 10);
    const float x = side / 2.f + kMargin;
    CCControlButton* builtIn[] = {m_pCanvasZoomButton, m_pImageButton,     m_pTextButton,
                                  m_pPickColorButton,  m_pEraserButton,    m_pBrushButton,
                                  m_pTransformButton,  m_pLayerPosButton};
    for (int k = 1; k <= 8; ++k) {
        // The separator between the third and the fourth button takes the extra gap and 2 units.
        const float y = k <= 3 ? float(k) * gap + 2.f + (float(k) - 0.5f) * side
                               : float(k + 1) * gap + 4.f + (float(k) - 0.5f) * side;
        builtIn[k - 1]->setPreferredSize(CCSize(side, side));
        builtIn[k - 1]->setPosition(CCPoint(x, y));
    }
    // With side 40 and gap 26 the centre is 104 + 120 + 3 = 227. The third button ends at 200 and
    // the fourth begins at 254, so the 2-unit line has 26 free on both sides.
    m_pSeparator->setPosition(CCPoint(x, 4.f * gap + 3.f * side + 3.f));
    widgetScaleTo(m_pSeparator, side, 2.f);

    CCObject* child = nullptr;
    CCARRAY_FOREACH(getChildren(), child)
    {
        auto* button = dynamic_cast<CCControlButton*>(child);
        // Whatever button is not one of the eight is treated as a plug-in's.
        if (!button || std::find(std::begin(builtIn), std::end(builtIn), button) != std::end(builtIn))
            continue;
        const float i = float(button->getTag());
        button->setPreferredSize(CCSize(side, side));
        // Continues the built-in formula for k above 3 with k = 9 + i, so tag 0 lands one side and
        // one gap beyond the eighth button.
        button->setPosition(CCPoint(x, (10.f + i) * gap + 4.f + (8.5f + i) * side));
    }
}

// Clears the mark on plug-in buttons too, because it walks the children instead of the named
// members.
void ToolPanel::recoveryButtonStateNormal()
{
    CCObject* child = nullptr;
    CCARRAY_FOREACH(getChildren(), child)
    {
        if (auto* button = dynamic_cast<CCControlButton*>(child))
            button->setHighlighted(false);
    }
}

// Clears first and marks second, which keeps at most one button highlighted. A sender that is null
// or no button leaves none marked.
void ToolPanel::pick(CCObject* sender)
{
    recoveryButtonStateNormal();
    if (auto* button = dynamic_cast<CCControlButton*>(sender))
        button->setHighlighted(true);
}

void ToolPanel::post(const char* name, CCObject* payload)
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification(name, payload);
}

// Notifications are delivered synchronously, so the observers of the bar have finished before the
// state is posted.
void ToolPanel::pickTool(CCObject* sender, const char* bar, const char* state)
{
    pick(sender);
    post(bar);
    post(state);
}

void ToolPanel::onCanvasZoom(CCObject* sender, CCControlEvent)
{
    pickTool(sender, "notificationBarZoomAppear", "notificationStateCanvasZoom");
}

void ToolPanel::onImage(CCObject* sender, CCControlEvent)
{
    pick(sender);
    // The bar again after the state: entering the state may have changed what the bar shows.
    post("notificationBarImageAppear");
    post("notificationStateImage");
    post("notificationBarImageAppear");
}

void ToolPanel::onText(CCObject* sender, CCControlEvent)
{
    pickTool(sender, "notificationBarTextAppear", "notificationStateText");
}

// Posts no bar notification, unlike the other built-in tools, so nothing here asks for a different
// property bar.
void ToolPanel::onPickColor(CCObject* sender, CCControlEvent)
{
    pick(sender);
    post("notificationStatePickColor");
}

void ToolPanel::onEraser(CCObject* sender, CCControlEvent)
{
    pickTool(sender, "notificationBarEraserAppear", "notificationStateEraser");
}

void ToolPanel::onBrush(CCObject* sender, CCControlEvent)
{
    pickTool(sender, "notificationBarBrushAppear", "notificationStateDraw");
}

void ToolPanel::onTransform(CCObject* sender, CCControlEvent)
{
    pickTool(sender, "notificationBarTransformAppear", "notificationStateTransformLayer");
}

void ToolPanel::onLayerPos(CCObject* sender, CCControlEvent)
{
    pickTool(sender, "notificationBarLayerPosAppear", "notificationStateLayerPos");
}

void ToolPanel::onPlugin(CCObject* sender, CCControlEvent)
{
    // The mark moves before the module is looked up, so the button is highlighted even when the
    // lookup fails and nothing is posted.
    pick(sender);
    auto* node = dynamic_cast<CCNode*>(sender);
    auto* parent = dynamic_cast<DrawViewParent*>(getParentLayer());
    if (!node || !parent)
        return;
    TR_PLUGIN_MODULE* module = nullptr;
    try {
        module = parent->getPluginAtIndex(node->getTag());
    } catch (const std::out_of_range&) {
        return;  // a button whose module has gone names nothing
    }
    if (!module)
        return;
    // The module's name, its identity for the canvas view; the tool tip is only its label.
    post("notificationStatePlugin", CCString::create(moduleText(module->getName)));
}

// Leaves the highlight alone: the tool marked before playback is still marked during it.
void ToolPanel::onPlay(CCObject*, CCControlEvent)
{
    post("notificationPlay");
    post("notificationBarPlayAppear");
    post("notificationStateLayerPlay");
}

void ToolPanel::onLayerZoom(CCObject*, CCControlEvent)
{
    post("notificationStateLayerZoom");
}

// Before the first layout the button members are null. These calls then mark nothing but still
// post their notifications.
void ToolPanel::toolBrush()
{
    onBrush(m_pBrushButton, CCControlEventTouchUpInside);
}

void ToolPanel::toolEraser()
{
    onEraser(m_pEraserButton, CCControlEventTouchUpInside);
}

void ToolPanel::toolText()
{
    onText(m_pTextButton, CCControlEventTouchUpInside);
}

void ToolPanel::toolImage()
{
    onImage(m_pImageButton, CCControlEventTouchUpInside);
}

void ToolPanel::toolPickColor()
{
    onPickColor(m_pPickColorButton, CCControlEventTouchUpInside);
}

void ToolPanel::toolCanvasZoom()
{
    onCanvasZoom(m_pCanvasZoomButton, CCControlEventTouchUpInside);
}

void ToolPanel::toolPlay()
{
    onPlay(nullptr, CCControlEventTouchUpInside);
}
