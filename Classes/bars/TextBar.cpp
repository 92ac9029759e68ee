/*
 * Edits the active text layer from one row of controls and shows that layer's format in them. A
 * control's handler updates its own look and then calls writeFormat, which reads the layer's
 * format, changes one field and writes it back through DrawView. In the other direction
 * setDrawingFormat fills the controls from a dictionary, with m_bCanPost off so that the fill
 * isn't written back as an edit. Typed text goes straight to the view. Controls are found by tag,
 * not by stored pointers, so the tags must stay unique among the children.
 */
#include "TextBar.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "NotificationPayload.h"
#include "PanelBridges.h"
#include "WidgetImages.h"

#include <cmath>
#include <cstdio>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Shared by the buttons, the edit box and the slider; cocos2d-x serves lower numbers first.
constexpr int kControlPriority = -10;
constexpr int kAboveOthers = 1;
constexpr float kEditBoxWidth = 230.f;
constexpr int kEditBoxFontSize = 13;
constexpr float kLabelFontSize = 12.f;
const char* const kLabelFont = "Arial-BoldMT";
// The range and start of the spacing slider. The start agrees with the label's first text,
// "Spacing:1.0".
constexpr float kSpacingMinimum = -0.5f;
constexpr float kSpacingMaximum = 2.0f;
constexpr float kSpacingStart = 1.0f;
constexpr float kFillQuiet = 0.5f;  // seconds after a fill during which the echoes of the controls write nothing
constexpr int kReliefStyle = 11;
constexpr int kPlainStyle = 0;

// Control x positions right of the first separator x0.
constexpr float kIconX = 0.5f;  // times x0
constexpr float kEditBoxX = 11, kSeparator1X = 254, kFontX = 294, kSeparator2X = 335, kLeftX = 366,
                kCentreX = 399, kRightX = 432, kSeparator3X = 462, kFontColourX = 490, kEdgeColourX = 530,
                kSeparator4X = 559, kEdgeX = 595, kPathX = 632, kSeparator5X = 665, kReliefLabelX = 680,
                kReliefX = 750, kSpacingLabelX = 790, kSpacingSliderX = 910;

const CCControlEvent kValueChanged = CCControlEventValueChanged;
const CCControlEvent kTouchUpInside = CCControlEventTouchUpInside;
const CCControlEvent kTouchUpOutside = CCControlEventTouchUpOutside;

// Drops the fraction so that images sit on whole positions: a separator at 40.5 puts the edit box
// at 51, not 51.5.
float whole(float x)
{
    return std::trunc(x);
}

void post(const char* name)
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification(name, nullptr);
}

CCLabelTTF* leftLabel(const char* text, float x, float y)
{
    CCLabelTTF* label = CCLabelTTF::create(text, kLabelFont, kLabelFontSize);
    label->setColor(ccBLACK);
    label->setAnchorPoint(CCPoint(0.f, 0.5f));
    label->setPosition(CCPoint(x, y));
    return label;
}

} // namespace

TextBar::TextBar() = default;

TextBar::~TextBar()
{
    // The panels are closed before they are deleted, because closeColorAndFontPanel uses the two
    // pointers to tell which ones were opened.
    closeColorAndFontPanel();
    delete m_pFontPanel;
    delete m_pColorPanel;
    removeAllChildren();
}

void TextBar::setContentSize(const CCSize& size)
{
    CIBar::setContentSize(size);
    initUI(size.height);
}

// Runs once. Positions come from the first height, and later size changes reach CIBar alone, so
// the controls stay where they are.
void TextBar::initUI(float height)
{
    if (m_bControlsMade)
        return;
    m_bControlsMade = true;
    makeControls(height);
}

// A negative tag means that no lookup by tag is needed, and a null highlighted image leaves that
// state without its own picture. The child list owns the button, so the returned pointer is for
// further setup.
CCControlButton* TextBar::addButton(const char* image, const char* highlighted, int tag, float x, float y,
                                    SEL_CCControlHandler action)
{
    CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty(image));
    if (highlighted)
        button->setBackgroundSpriteForState(widgetNineSliceOrEmpty(highlighted), CCControlStateHighlighted);
    button->setAdjustBackgroundImage(false);
    button->setPosition(CCPoint(whole(x), y));
    button->setTouchPriority(kControlPriority);
    if (tag >= 0)
        button->setTag(tag);
    button->addTargetWithActionForControlEvents(this, action, kTouchUpInside);
    addChild(button);
    return button;
}

// A missing image leaves out the line, and nothing else depends on it.
void TextBar::addSeparator(float x, float y)
{
    if (CCSprite* separator = widgetSprite("text_spacing.png")) {
        separator->setPosition(CCPoint(whole(x), y));
        addChild(separator);
    }
}

void TextBar::makeControls(float height)
{
    const float x0 = getFirstSeparatorPositionX();
    // Half the height plus one: a bar 40 high centres its controls at 21, with an edit box 24
    // high.
    const float cy = height * 0.5f + 1.f;
    addIconAndEditBox(x0, cy, height);
    addFontButton(x0, cy);
    addAlignmentButtons(x0, cy);
    addColourButtons(x0, cy);
    addButton("text_edge.png", nullptr, -1, x0 + kEdgeX, cy, cccontrol_selector(TextBar::openAdvancedFeaturesPanel));
    addButton("text_bPath.png", nullptr, -1, x0 + kPathX, cy, cccontrol_selector(TextBar::setTextPointBezirPath));
    addSeparator(x0 + kSeparator5X, cy);
    addReliefButtons(x0, cy);
    addSpacingSlider(x0, cy);
}

void TextBar::addIconAndEditBox(float x0, float cy, float height)
{
    if (CCSprite* icon = widgetSprite("tool_text.png")) {
        icon->setPosition(CCPoint(whole(x0 * kIconX), cy));
        addChild(icon);
    }

    CCEditBox* editBox = CCEditBox::create(CCSize(kEditBoxWidth, height * 3.f / 5.f),
                                           widgetNineSliceOrEmpty("text_editbox.png"));
    editBox->setAnchorPoint(CCPoint(0.f, 0.5f));
    editBox->setPosition(CCPoint(whole(x0 + kEditBoxX), cy));
    editBox->setFontSize(kEditBoxFontSize);
    editBox->setFontColor(ccBLACK);
    editBox->setInputMode(kEditBoxInputModeAny);
    editBox->setReturnType(kKeyboardReturnTypeDefault);
    // The bar receives the edit box's callbacks, so the box must not outlive it; as a child it is
    // removed in the destructor.
    editBox->setDelegate(this);
    editBox->setTouchPriority(kControlPriority);
    editBox->setTag(kTextBarEditBox);
    addChild(editBox);
}

void TextBar::addFontButton(float x0, float cy)
{
    addSeparator(x0 + kSeparator1X, cy);
    CCControlButton* font =
        addButton("text_font.png", nullptr, -1, x0 + kFontX, cy, cccontrol_selector(TextBar::openFontPanel));
    font->setZOrder(kAboveOthers);
    addSeparator(x0 + kSeparator2X, cy);
}

void TextBar::addAlignmentButtons(float x0, float cy)
{
    const struct {
        const char* image;
        const char* highlighted;
        int tag;
        float x;
    } alignments[] = {{"text_left.png", "text_left1.png", kTextBarAlignLeft, kLeftX},
                      {"text_center.png", "text_center1.png", kTextBarAlignCentre, kCentreX},
                      {"text_right.png", "text_right1.png", kTextBarAlignRight, kRightX}};
    // The three buttons act as a radio group whose highlighted one is the current choice. Left is
    // marked until a fill or a click says otherwise.
    for (const auto& a : alignments) {
        CCControlButton* button =
            addButton(a.image, a.highlighted, a.tag, x0 + a.x, cy, cccontrol_selector(TextBar::setTextAlignment));
        button->setSelected(true);
        button->setHighlighted(a.tag == kTextBarAlignLeft);
    }
    addSeparator(x0 + kSeparator3X, cy);
}

void TextBar::addColourButtons(float x0, float cy)
{
    addButton("text_fontColor.png", nullptr, kTextBarFontColour, x0 + kFontColourX, cy,
              cccontrol_selector(TextBar::openColorPanel));
    // A plain copy of the font colour image lies beneath the edge colour button. It is a separate
    // sprite, so tinting the button leaves it as it is.
    if (CCSprite* under = widgetSprite("text_fontColor.png")) {
        under->setPosition(CCPoint(whole(x0 + kEdgeColourX), cy));
        addChild(under);
    }
    addButton("text_edgeColor.png", nullptr, kTextBarEdgeColour, x0 + kEdgeColourX, cy,
              cccontrol_selector(TextBar::openColorPanel));
    addSeparator(x0 + kSeparator4X, cy);
}

// Two buttons share one place and just one is visible, so together they look like a single switch.
// The "off" button shows first.
void TextBar::addReliefButtons(float x0, float cy)
{
    addChild(leftLabel("Relief effect", whole(x0 + kReliefLabelX), cy));
    for (int tag : {kTextBarReliefOff, kTextBarReliefOn}) {
        const char* image = tag == kTextBarReliefOff ? "text_relief1.png" : "text_relief2.png";
        CCControlButton* relief =
            addButton(image, nullptr, tag, x0 + kReliefX, cy, cccontrol_selector(TextBar::setTextStyle));
        relief->setAnchorPoint(CCPoint(0.f, 0.5f));
        relief->setSelected(true);
        relief->setVisible(tag == kTextBarReliefOff);
    }
}

void TextBar::addSpacingSlider(float x0, float cy)
{
    CCLabelTTF* spacing = leftLabel("Spacing:1.0", whole(x0 + kSpacingLabelX), cy);
    spacing->setTag(kTextBarSpacingLabel);
    addChild(spacing);
    CCMyControlSlider* slider =
        CCMyControlSlider::create("property_sliderTrack.png", "property_sliderTrack.png", "property_sliderThumb.png");
    // Creation can fail, and then the bar works without a slider: getSpacingSlider returns null
    // and its callers test for that.
    if (slider) {
        slider->setPosition(CCPoint(whole(x0 + kSpacingSliderX), cy));
        slider->setMinimumValue(kSpacingMinimum);
        slider->setMaximumValue(kSpacingMaximum);
        // Range and start value are set before the handler is attached, so this setup doesn't
        // reach setTextSpacing.
        slider->setValue(kSpacingStart);
        slider->setTouchPriority(kControlPriority);
        slider->setTag(kTextBarSpacingSlider);
        slider->addTargetWithActionForControlEvents(this, cccontrol_selector(TextBar::setTextSpacing),
                                                    kValueChanged | kTouchUpInside | kTouchUpOutside);
        addChild(slider);
    }
}

void TextBar::setTextBarVisible(bool visible)
{
    setVisible(visible);
    if (CCEditBox* editBox = getEditBox()) {
        // CCEditBox shows a native text field, so it is told its visibility directly. Setting the
        // position it already has makes it pass the place on to that field again.
        editBox->setVisible(visible);
        editBox->setPosition(editBox->getPosition());
    }
}

CCEditBox* TextBar::getEditBox() const
{
    // The cast gives null both when there is no such child and when the tag belongs to another
    // kind of node.
    return dynamic_cast<CCEditBox*>(getChildByTag(kTextBarEditBox));
}

CCControlButton* TextBar::buttonWithTag(int tag) const
{
    return dynamic_cast<CCControlButton*>(getChildByTag(tag));
}

CCMyControlSlider* TextBar::getSpacingSlider() const
{
    return dynamic_cast<CCMyControlSlider*>(getChildByTag(kTextBarSpacingSlider));
}

// Reads the whole format first, so the fields that change doesn't touch keep their values. With
// commit true the edit is recorded as an undoable step; false is for the live values during a
// drag. Without a view or an active text layer it does nothing.
template <typename Change> void TextBar::writeFormat(bool commit, Change change)
{
    if (!m_pView || !m_pView->isActiveLayerText())
        return;
    DRAWING_TEXT_FORMAT format = m_pView->getLayerTextDrawingFormat(-1);
    change(format);
    m_pView->setLayerTextDrawingFormat(&format, commit);
}

void TextBar::openFontPanel(CCObject*, CCControlEvent)
{
    // The bar owns a single font panel, so a new click replaces the last one; deleting null is
    // harmless on the first click.
    delete m_pFontPanel;
    m_pFontPanel = new MyFontPanelMac();
}

void TextBar::openColorPanel(CCObject* sender, CCControlEvent)
{
    // Tested before the old panel is deleted, so a call without a usable sender leaves the open
    // one alone.
    auto* button = dynamic_cast<CCNode*>(sender);
    if (!button)
        return;
    delete m_pColorPanel;
    const int tag = button->getTag();
    // The dialog opens on the colour the text has, so the painter starts from it.
    if (m_pView && m_pView->isActiveLayerText() && (tag == kTextBarFontColour || tag == kTextBarEdgeColour)) {
        const DRAWING_TEXT_FORMAT format = m_pView->getLayerTextDrawingFormat(-1);
        m_pColorPanel = new MyColorPanelMac(tag, tag == kTextBarFontColour ? format.FontColor : format.EdgeColor);
    } else {
        // Without a text layer there is no colour to start from, so the panel gets the tag alone.
        m_pColorPanel = new MyColorPanelMac(tag);
    }
}

void TextBar::setTextAlignment(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCNode*>(sender);
    if (!button)
        return;
    const int tag = button->getTag();
    // Any tag other than left or centre counts as right.
    const int align = tag == kTextBarAlignLeft ? TR_ALIGN_LEFT : tag == kTextBarAlignCentre ? TR_ALIGN_CENTER
                                                                                            : TR_ALIGN_RIGHT;
    for (int t : {kTextBarAlignLeft, kTextBarAlignCentre, kTextBarAlignRight}) {
        // Works because the three tags follow one another in the order of the TR_ALIGN values: tag
        // minus kTextBarAlignLeft is the alignment. setDrawingFormat uses the same sum to find the
        // button.
        if (CCControlButton* b = buttonWithTag(t))
            b->setHighlighted(t == kTextBarAlignLeft + align);
    }
    // The highlight has moved by now, even during a fill; the flag holds back just the write to
    // the layer.
    if (m_bCanPost)
        writeFormat(true, [align](DRAWING_TEXT_FORMAT& f) { f.Align = align; });
}

void TextBar::showRelief(bool on)
{
    if (CCNode* off = getChildByTag(kTextBarReliefOff))
        off->setVisible(!on);
    if (CCNode* relief = getChildByTag(kTextBarReliefOn))
        relief->setVisible(on);
}

void TextBar::setTextStyle(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCNode*>(sender);
    if (!button)
        return;
    // The visible button shows the present state, so a click on the "off" button turns relief on
    // and a click on the other turns it off.
    const bool fromOff = button->getTag() == kTextBarReliefOff;
    showRelief(fromOff);
    if (m_bCanPost)
        writeFormat(true,
                    [fromOff](DRAWING_TEXT_FORMAT& f) { f.TextStyleIndex = fromOff ? kReliefStyle : kPlainStyle; });
}

void TextBar::setTextSpacing(CCObject* sender, CCControlEvent event)
{
    auto* slider = dynamic_cast<CCMyControlSlider*>(sender);
    if (!slider)
        return;
    // The label follows the value before m_bCanPost is tested, so a fill shows its number too:
    // 0.333 reads "Spacing:0.33".
    const float value = slider->getValue();
    if (auto* label = dynamic_cast<CCLabelTTF*>(getChildByTag(kTextBarSpacingLabel))) {
        char text[64];
        std::snprintf(text, sizeof text, "Spacing:%0.2f", value);
        label->setString(text);
    }
    if (!m_bCanPost)
        return;
    // CCControl passes one event at a time, so plain comparison is enough. A release records the
    // value; changes during the drag are written without being recorded.
    if (event == kTouchUpInside || event == kTouchUpOutside)
        writeFormat(true, [value](DRAWING_TEXT_FORMAT& f) { f.Spacing = value; });
    else if (event == kValueChanged)
        writeFormat(false, [value](DRAWING_TEXT_FORMAT& f) { f.Spacing = value; });
}

void TextBar::openAdvancedFeaturesPanel(CCObject*, CCControlEvent)
{
    post("notificationTextOpenAdvancedFeaturesPanel");
}

void TextBar::setTextPointBezirPath(CCObject*, CCControlEvent)
{
    post("notificationTextOpenPointBezierPathPanel");
}

// Colours the normal-state background alone. A missing button or background is skipped.
void TextBar::tintButton(int tag, int r, int g, int b)
{
    CCControlButton* button = buttonWithTag(tag);
    CCScale9Sprite* background = button ? button->getBackgroundSpriteForState(CCControlStateNormal) : nullptr;
    if (background)
        background->setColor(ccc3(GLubyte(payloadChannel(r)), GLubyte(payloadChannel(g)), GLubyte(payloadChannel(b))));
}

// Every colour the dialog reports is its own undoable change, whether or not a fill was just made.
void TextBar::takeColour(CCObject* info, int buttonTag, bool font)
{
    CCDictionary* colour = payloadDictionary(info);
    int r = 0, g = 0, b = 0, a = 0;
    // All four channels must be present; if one is missing, neither the button nor the layer
    // changes.
    if (!payloadInt(colour, "red", &r) || !payloadInt(colour, "green", &g) || !payloadInt(colour, "blue", &b) ||
        !payloadInt(colour, "alpha", &a))
        return;
    tintButton(buttonTag, r, g, b);
    // Alpha takes the top byte, then blue, green and red in the lowest. Red 255, green 128, blue 0
    // and alpha 255 give 0xFF0080FF. Each channel is made unsigned before its shift, so a high
    // alpha can't run into a sign bit.
    const uint32_t packed = uint32_t(payloadChannel(a)) << 24 | uint32_t(payloadChannel(b)) << 16 |
                            uint32_t(payloadChannel(g)) << 8 | uint32_t(payloadChannel(r));
    writeFormat(true, [packed, font](DRAWING_TEXT_FORMAT& f) { (font ? f.FontColor : f.EdgeColor) = packed; });
}

void TextBar::setFontColor(CCObject* info)
{
    takeColour(info, kTextBarFontColour, true);
}

void TextBar::setEdgeColor(CCObject* info)
{
    takeColour(info, kTextBarEdgeColour, false);
}

// Another type of payload, or a bar without its edit box, leaves the text as it was.
void TextBar::setText(CCObject* text)
{
    auto* string = dynamic_cast<CCString*>(text);
    CCEditBox* editBox = getEditBox();
    if (string && editBox)
        editBox->setText(string->getCString());
}

void TextBar::setDrawingFormat(CCObject* payload)
{
    CCDictionary* info = payloadDictionary(payload);
    if (!info)
        return;
    // Must come before the controls are set: the handlers they run would otherwise write the shown
    // values back to the layer as edits. The return above leaves the flag alone, so a bad payload
    // doesn't block editing.
    m_bCanPost = false;
    int align = -1;
    // Goes through the click handler to reuse its highlighting. An alignment outside the range is
    // ignored, as it would lead to some other control's tag.
    if (payloadInt(info, "aglinment", &align) && align >= TR_ALIGN_LEFT && align <= TR_ALIGN_RIGHT)
        setTextAlignment(buttonWithTag(kTextBarAlignLeft + align), kTouchUpInside);
    int r = 0, g = 0, b = 0;
    // A colour is applied when all three of its parts are there, so a partial one doesn't mix with
    // old values.
    if (payloadInt(info, "fontRed", &r) && payloadInt(info, "fontGreen", &g) && payloadInt(info, "fontBlue", &b))
        tintButton(kTextBarFontColour, r, g, b);
    if (payloadInt(info, "edgeRed", &r) && payloadInt(info, "edgeGreen", &g) && payloadInt(info, "edgeBlue", &b))
        tintButton(kTextBarEdgeColour, r, g, b);
    float spacing = 0;
    if (CCMyControlSlider* slider = getSpacingSlider(); slider && payloadFloat(info, "spacing", &spacing))
        slider->setValue(spacing);
    int style = 0;
    // Sets the look directly, since setTextStyle would switch away from the button it is given.
    // Any style other than plain shows as relief.
    if (payloadInt(info, "textStyleIndex", &style))
        showRelief(style != kPlainStyle);
    // Measured from this fill, also when an earlier one is still pending.
    unschedule(schedule_selector(TextBar::setCanBePostNotification));
    // With fills at 0 and 0.3 seconds, writing resumes at 0.8, not at 0.5.
    scheduleOnce(schedule_selector(TextBar::setCanBePostNotification), kFillQuiet);
}

void TextBar::setCanBePostNotification(float)
{
    m_bCanPost = true;
}

// The close calls are static, so the pointers serve as proof that this bar opened a panel. They
// are neither deleted nor cleared here; the destructor and the next open do the deleting.
void TextBar::closeColorAndFontPanel()
{
    if (m_pFontPanel)
        MyFontPanelMac::closeFontPanelMac();
    if (m_pColorPanel)
        MyColorPanelMac::closeColorPanelMac();
}

void TextBar::editBoxEditingDidBegin(CCEditBox* editBox)
{
    CCLog("editBox %p DidBegin !", static_cast<void*>(editBox));
}

void TextBar::editBoxEditingDidEnd(CCEditBox*)
{
    if (getEditBox() && m_pView)
        m_pView->editBoxLostFocus();
}

// Sends the full text on each change, so the layer follows the typing. m_bCanPost isn't consulted
// here.
void TextBar::editBoxTextChanged(CCEditBox*, const std::string& text)
{
    if (m_pView)
        m_pView->setLayerText(CCString::create(text));
}

void TextBar::editBoxReturn(CCEditBox* editBox)
{
    CCLog("editBox %p was returned !", static_cast<void*>(editBox));
}
