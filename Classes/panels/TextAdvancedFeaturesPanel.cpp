/*
 * Shows the active text layer's edge, mode and wrap settings in switches, sliders and two mode
 * buttons, and writes changes back to the layer. A fill through setAdvancedDrawingFormat turns
 * m_bCanPost off, sets the controls and schedules the flag back on, so events caused by the fill
 * refresh labels and visible rows but write nothing. User changes go through writeFormat, which
 * reads the layer's current format, changes one field and hands it back. The Line and Wrap
 * controls occupy the same area, and showMode decides which group is seen. Labels and controls are
 * found by tag, so makeControls has to run before a fill can show anything.
 */
#include "TextAdvancedFeaturesPanel.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "NotificationPayload.h"
#include "WidgetImages.h"
#include "extensions/CCControlSwitch.h"

#include <cmath>
#include <cstdio>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Lower numbers are offered touches first in cocos2d-x, which puts these controls before handlers
// at 0.
constexpr int kControlPriority = -10;
const char* const kLabelFont = "Arial-BoldMT";
constexpr float kLabelFontSize = 12.f;
constexpr float kFillQuiet = 0.5f;  // seconds after a fill during which the controls' echoes write nothing
// The two values are stored in the format's TxtMode, and a fill's "textMode" is compared with this
// one.
constexpr int kLineMode = 0;
constexpr int kWrapMode = 1;

// Visible in Line mode only. The mode buttons, their two captions and the separator are in neither
// list, so they stay visible in both modes.
const int kLineControls[] = {kEffectsEdgeLabel,       kEffectsFilledLabel,     kEffectsEdgeScaleLabel,
                             kEffectsEdgeWidthLabel,  kEffectsEdgeScaleSlider, kEffectsEdgeWidthSlider,
                             kEffectsEdgeSwitch,      kEffectsFilledSwitch};
// Visible in Wrap mode only. A new control for one mode has to be entered in its list, or showMode
// will leave it on screen in the other.
const int kWrapControls[] = {kEffectsLineWidthLabel, kEffectsLineSpacingLabel, kEffectsLineWidthSlider,
                             kEffectsLineSpacingSlider};

const CCControlEvent kValueChanged = CCControlEventValueChanged;
const CCControlEvent kTouchUpInside = CCControlEventTouchUpInside;
const CCControlEvent kTouchUpOutside = CCControlEventTouchUpOutside;

// Whole line widths from any slider value, without leaving int.
int wholePixels(float value)
{
    // Converting a NaN or an infinity to int is undefined in C++, so these become 0 first.
    if (!std::isfinite(value))
        return 0;
    // The fraction is cut toward zero and the result held within a billion either way, which a
    // 32-bit int can hold: 399.9 gives 399 and 3e9 gives 1000000000.
    return int(std::fmax(-1.0e9f, std::fmin(1.0e9f, std::trunc(value))));
}

} // namespace

TextAdvancedFeaturesPanel::TextAdvancedFeaturesPanel()
{
    setClassName("TextAdvancedFeaturesPanel");
}

TextAdvancedFeaturesPanel::~TextAdvancedFeaturesPanel()
{
    removeAllChildren();
}

void TextAdvancedFeaturesPanel::setContentSize(const CCSize& size)
{
    // The base layout comes first, and the Done button is taken out after it on every call; initUI
    // acts only on the first.
    CIPanel::setContentSize(size);
    removeButtonDone();
    initUI(size.height);
}

void TextAdvancedFeaturesPanel::initUI(float height)
{
    // Keeps a later resize from adding a second set of controls under the same tags.
    if (m_bControlsMade)
        return;
    m_bControlsMade = true;
    // Four equal rows share the height below the panel's bar; s is the height of one.
    makeControls((height - getPanelBarHeight()) * 0.25f);
}

CCLabelTTF* TextAdvancedFeaturesPanel::addLabel(const char* text, int tag, float x, float y, bool leftAnchored)
{
    CCLabelTTF* label = CCLabelTTF::create(text, kLabelFont, kLabelFontSize);
    label->setColor(ccBLACK);
    // A left-anchored label keeps its left edge when setLabel changes the length of its text; the
    // others are centred on x.
    if (leftAnchored)
        label->setAnchorPoint(CCPoint(0.f, 0.5f));
    label->setPosition(CCPoint(x, y));
    // A negative tag leaves the label without one, for captions that are never looked up again.
    if (tag >= 0)
        label->setTag(tag);
    addChild(label);
    return label;
}

void TextAdvancedFeaturesPanel::addSlider(int tag, float x, float y, float minimum, float maximum, float value,
                                          SEL_CCControlHandler action)
{
    CCMyControlSlider* slider =
        CCMyControlSlider::create("property_sliderTrack.png", "property_sliderTrack.png", "property_sliderThumb.png");
    // The panel then goes without this slider; later lookups by its tag give null and are skipped.
    if (!slider)
        return;
    slider->setPosition(CCPoint(x, y));
    // The range is set before the value, so the value is placed within its final range. The target
    // is added last, and so the starting value reaches no handler.
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    slider->setValue(value);
    slider->setTouchPriority(kControlPriority);
    slider->setTag(tag);
    slider->addTargetWithActionForControlEvents(this, action, kValueChanged | kTouchUpInside | kTouchUpOutside);
    addChild(slider);
}

void TextAdvancedFeaturesPanel::addSwitch(int tag, float x, float y, SEL_CCControlHandler action)
{
    CCSprite* mask = widgetSprite("text_switch_mask.png");
    CCSprite* on = widgetSprite("text_switch_left.png");
    CCSprite* off = widgetSprite("text_switch_right.png");
    CCSprite* thumb = widgetSprite("text_switch_thumb.png");
    // A switch needs all four images; if one is missing, none is made and the fill skips it.
    CCControlSwitch* control = mask && on && off && thumb ? CCControlSwitch::create(mask, on, off, thumb) : nullptr;
    if (!control)
        return;
    control->setEnabled(true);
    // Set before the target is added, so the starting state is not written to a layer.
    control->setOn(false);
    control->setPosition(CCPoint(x, y));
    control->setTouchPriority(kControlPriority);
    control->setTag(tag);
    control->addTargetWithActionForControlEvents(this, action, kValueChanged);
    addChild(control);
}

void TextAdvancedFeaturesPanel::addModeButton(int tag, float x, float y)
{
    CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty("text_combox.png"));
    // The highlighted look doubles as the mark of the chosen mode; showMode sets it again after
    // each press.
    button->setBackgroundSpriteForState(widgetNineSliceOrEmpty("text_combox1.png"), CCControlStateHighlighted);
    button->setAdjustBackgroundImage(false);
    button->setPosition(CCPoint(x, y));
    button->setTouchPriority(kControlPriority);
    button->setTag(tag);
    // Line starts as the chosen mode, in step with the wrap controls that makeControls hides at
    // its end.
    button->setHighlighted(tag == kEffectsLineMode);
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(TextAdvancedFeaturesPanel::setTextMode),
                                                kTouchUpInside);
    addChild(button);
}

void TextAdvancedFeaturesPanel::makeControls(float s)
{
    // With s = 60 the three edge rows are centred at 150, 90 and 30, the mode row above them at
    // 206 and the separator starts at 178. The two wrap rows, at 120 and 64, lie over the edge
    // rows, which is why only one group may be visible.
    addLabel("Edge", kEffectsEdgeLabel, 35.f, 2.5f * s, false);
    addSwitch(kEffectsEdgeSwitch, 80.f, 2.5f * s, cccontrol_selector(TextAdvancedFeaturesPanel::setTextEdgeEnable));
    addLabel("Filled", kEffectsFilledLabel, 148.f, 2.5f * s, false);
    addSwitch(kEffectsFilledSwitch, 198.f, 2.5f * s,
              cccontrol_selector(TextAdvancedFeaturesPanel::setTextEdgeFilled));
    addLabel("Edge Scale: 1.0", kEffectsEdgeScaleLabel, 20.f, 1.5f * s, true);
    addSlider(kEffectsEdgeScaleSlider, 175.f, 1.5f * s, 0.f, 10.f, 1.f,
              cccontrol_selector(TextAdvancedFeaturesPanel::setTextEdgeScale));
    addLabel("Edge Line: 2.0", kEffectsEdgeWidthLabel, 20.f, 0.5f * s, true);
    addSlider(kEffectsEdgeWidthSlider, 175.f, 0.5f * s, 0.f, 3.f, 2.f,
              cccontrol_selector(TextAdvancedFeaturesPanel::setTextEdgeLineWidth));
    if (CCSprite* separator = widgetSprite("text_hspacing.png")) {
        separator->setAnchorPoint(CCPoint(0.f, 0.f));
        separator->setPosition(CCPoint(0.f, 3.f * s - 2.f));
        addChild(separator);
    }
    addLabel("Line", -1, 50.f, 3.5f * s - 4.f, false);
    addModeButton(kEffectsLineMode, 90.f, 3.5f * s - 4.f);
    addLabel("Wrap", -1, 140.f, 3.5f * s - 4.f, false);
    addModeButton(kEffectsWrapMode, 185.f, 3.5f * s - 4.f);
    addLabel("lIWidth: 80", kEffectsLineWidthLabel, 20.f, 2.f * s, true);
    addSlider(kEffectsLineWidthSlider, 175.f, 2.f * s, 0.f, 1000.f, 400.f,
              cccontrol_selector(TextAdvancedFeaturesPanel::setTextWrapStyle));
    addLabel("LISpacing: 1", kEffectsLineSpacingLabel, 20.f, s + 4.f, true);
    addSlider(kEffectsLineSpacingSlider, 175.f, s + 4.f, 0.f, 2.f, 1.f,
              cccontrol_selector(TextAdvancedFeaturesPanel::setTextWrapStyle));
    // Brings the panel to the Line state without calling showMode; the line controls are visible
    // from the start.
    for (int tag : kWrapControls) {
        if (CCNode* control = getChildByTag(tag))
            control->setVisible(false);
    }
}

void TextAdvancedFeaturesPanel::showMode(bool wrap)
{
    // Both buttons are set on each call, so that one is highlighted and the other is not,
    // whichever was pressed.
    if (auto* line = dynamic_cast<CCControlButton*>(getChildByTag(kEffectsLineMode)))
        line->setHighlighted(!wrap);
    if (auto* block = dynamic_cast<CCControlButton*>(getChildByTag(kEffectsWrapMode)))
        block->setHighlighted(wrap);
    for (int tag : kLineControls) {
        // A control that could not be made has no child under its tag, hence the check.
        if (CCNode* control = getChildByTag(tag))
            control->setVisible(!wrap);
    }
    for (int tag : kWrapControls) {
        if (CCNode* control = getChildByTag(tag))
            control->setVisible(wrap);
    }
}

void TextAdvancedFeaturesPanel::setLabel(int tag, const char* text)
{
    if (auto* label = dynamic_cast<CCLabelTTF*>(getChildByTag(tag)))
        label->setString(text);
}

template <typename Change> void TextAdvancedFeaturesPanel::writeFormat(bool commit, Change change)
{
    if (!m_pView || !m_pView->isActiveLayerText())
        return;
    // Read anew for each change, not kept between events, so fields changed elsewhere in the
    // meantime are not overwritten with old values.
    DRAWING_TEXT_FORMAT format = m_pView->getLayerTextDrawingFormat(-1);
    change(format);
    m_pView->setLayerTextDrawingFormat(&format, commit);
}

bool TextAdvancedFeaturesPanel::sliderWrites(CCControlEvent event, bool* commit)
{
    *commit = event == kTouchUpInside || event == kTouchUpOutside;
    // A value change gives true with commit false, a release inside or outside gives true with
    // commit true, and any other event gives false for both. The events are compared as whole
    // values, so a mask of several would not write.
    return *commit || event == kValueChanged;
}

void TextAdvancedFeaturesPanel::setTextMode(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCNode*>(sender);
    // The fill passes whatever getChildByTag finds, which may be null.
    if (!button)
        return;
    // Any sender other than the Line button counts as Wrap.
    const bool wrap = button->getTag() != kEffectsLineMode;
    // Comes before the check of m_bCanPost, so a fill can call this handler to switch the visible
    // rows without writing the mode back.
    showMode(wrap);
    if (m_bCanPost)
        writeFormat(true, [wrap](DRAWING_TEXT_FORMAT& f) { f.TxtMode = wrap ? kWrapMode : kLineMode; });
}

void TextAdvancedFeaturesPanel::setTextEdgeEnable(CCObject* sender, CCControlEvent)
{
    auto* control = dynamic_cast<CCControlSwitch*>(sender);
    // A switch has no drag to follow, so each change is written at once with commit. During the
    // quiet time after a fill it is not written at all.
    if (control && m_bCanPost)
        writeFormat(true, [on = control->isOn()](DRAWING_TEXT_FORMAT& f) { f.bEdge = on ? 1 : 0; });
}

void TextAdvancedFeaturesPanel::setTextEdgeFilled(CCObject* sender, CCControlEvent)
{
    auto* control = dynamic_cast<CCControlSwitch*>(sender);
    // Only bEFilled changes; whether the edge itself is on stays with bEdge and its own switch.
    if (control && m_bCanPost)
        writeFormat(true, [on = control->isOn()](DRAWING_TEXT_FORMAT& f) { f.bEFilled = on ? 1 : 0; });
}

void TextAdvancedFeaturesPanel::setTextEdgeScale(CCObject* sender, CCControlEvent event)
{
    // The pointer to member tells the shared handler which float of the format to write, so both
    // edge sliders follow the same rules.
    edgeSliderMoved(sender, event, "EdgeScale", kEffectsEdgeScaleLabel, &DRAWING_TEXT_FORMAT::EScale);
}

void TextAdvancedFeaturesPanel::setTextEdgeLineWidth(CCObject* sender, CCControlEvent event)
{
    edgeSliderMoved(sender, event, "EdgeWidth", kEffectsEdgeWidthLabel, &DRAWING_TEXT_FORMAT::EWidth);
}

void TextAdvancedFeaturesPanel::edgeSliderMoved(CCObject* sender, CCControlEvent event, const char* name,
                                                int labelTag, float DRAWING_TEXT_FORMAT::*field)
{
    auto* slider = dynamic_cast<CCMyControlSlider*>(sender);
    if (!slider)
        return;
    const float value = slider->getValue();
    char text[64];
    std::snprintf(text, sizeof text, "%s: %0.2f", name, value);
    // The label is refreshed before the write is considered, so it also follows values set by a
    // fill. A value of 1.25 under the name "EdgeScale" reads "EdgeScale: 1.25".
    setLabel(labelTag, text);
    bool commit = false;
    // With m_bCanPost off, sliderWrites is not even called; commit is used only after it has been
    // set there.
    if (m_bCanPost && sliderWrites(event, &commit))
        writeFormat(commit, [value, field](DRAWING_TEXT_FORMAT& f) { f.*field = value; });
}

void TextAdvancedFeaturesPanel::setTextWrapStyle(CCObject* sender, CCControlEvent event)
{
    auto* slider = dynamic_cast<CCMyControlSlider*>(sender);
    if (!slider)
        return;
    const float value = slider->getValue();
    // Both wrap sliders share this handler, and the tag tells them apart: any slider but the width
    // one is taken as line spacing.
    const bool width = slider->getTag() == kEffectsLineWidthSlider;
    char text[64];
    // The label and the write below use the same conversion, so the number shown is the number
    // stored: a slider at 399.9 shows 399 and writes 399.
    if (width)
        std::snprintf(text, sizeof text, "LIWidth: %d", wholePixels(value));
    else
        std::snprintf(text, sizeof text, "LISpacing: %0.2f", value);
    setLabel(width ? kEffectsLineWidthLabel : kEffectsLineSpacingLabel, text);
    bool commit = false;
    if (!m_bCanPost || !sliderWrites(event, &commit))
        return;
    // The lambda holds copies of the value and the choice, and writeFormat runs it at once on its
    // own copy of the format.
    writeFormat(commit, [value, width](DRAWING_TEXT_FORMAT& f) {
        if (width)
            f.LineW = wholePixels(value);
        else
            f.LineS = value;
    });
}

void TextAdvancedFeaturesPanel::setAdvancedDrawingFormat(CCObject* payload)
{
    CCDictionary* info = payloadDictionary(payload);
    if (!info)
        return;
    // Goes off before the first control is set, because setting one can call its handler at once.
    // A payload that is no dictionary has returned above and leaves the flag as it was.
    m_bCanPost = false;
    auto slider = [this](int tag) { return dynamic_cast<CCMyControlSlider*>(getChildByTag(tag)); };
    auto toggle = [this](int tag) { return dynamic_cast<CCControlSwitch*>(getChildByTag(tag)); };
    // Shared by the reads below; each is used only after its payload call has returned true, so a
    // failed read cannot carry the previous value into the next control.
    float number = 0;
    bool on = false;
    int whole = 0;
    if (CCMyControlSlider* s = slider(kEffectsEdgeScaleSlider); s && payloadFloat(info, "edgeScale", &number))
        s->setValue(number);
    if (CCMyControlSlider* s = slider(kEffectsEdgeWidthSlider); s && payloadFloat(info, "edgeLineWidth", &number))
        s->setValue(number);
    if (CCControlSwitch* t = toggle(kEffectsEdgeSwitch); t && payloadBool(info, "edgeEnabled", &on))
        t->setOn(on);
    if (CCControlSwitch* t = toggle(kEffectsFilledSwitch); t && payloadBool(info, "edgeFilled", &on))
        t->setOn(on);
    if (CCMyControlSlider* s = slider(kEffectsLineSpacingSlider); s && payloadFloat(info, "lineSpacing", &number))
        s->setValue(number);
    // Read as a whole number, the form in which LineW is written, and turned into a float for the
    // slider.
    if (CCMyControlSlider* s = slider(kEffectsLineWidthSlider); s && payloadInt(info, "lineWidth", &whole))
        s->setValue(float(whole));
    int mode = 0;
    // Any mode other than 0 chooses the Wrap button. The handler is called as if that button had
    // been pressed, but with m_bCanPost off it only changes what is shown. Without a readable mode
    // the visible rows stay as they are.
    if (payloadInt(info, "textMode", &mode))
        setTextMode(getChildByTag(mode != kLineMode ? kEffectsWrapMode : kEffectsLineMode), kTouchUpInside);
    // Measured from this fill, also when an earlier one is still pending.
    unschedule(schedule_selector(TextAdvancedFeaturesPanel::setCanBePostNotification));
    // Fires a single time, so writing stays on until the next fill turns it off.
    scheduleOnce(schedule_selector(TextAdvancedFeaturesPanel::setCanBePostNotification), kFillQuiet);
}

// The float is there because cocos2d-x passes the elapsed time to a scheduled selector; it is not
// used.
void TextAdvancedFeaturesPanel::setCanBePostNotification(float)
{
    m_bCanPost = true;
}
