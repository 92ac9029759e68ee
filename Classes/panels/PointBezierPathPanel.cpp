/*
 * Turns slider moves and preset presses into edits of the active text layer's curve, and shows
 * that curve in the same sliders. The sliders hold view points while the text format holds canvas
 * coordinates, so values pass through TextPathGeometry in both directions. Controls are found by
 * tag, a base plus a number, instead of being kept in fields. A fill through setPathType, from
 * outside or from onButton, turns m_bCanPost off so that slider events refresh the labels without
 * writing back; a timed action turns it on again. Edits need a view from SetView and an active
 * text layer.
 */
#include "PointBezierPathPanel.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "NotificationPayload.h"
#include "TextPathPresets.h"
#include "WidgetImages.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// cocos2d-x offers touches to lower priority numbers first, so these controls come before handlers
// at 0.
constexpr int kControlPriority = -10;
constexpr int kCoordinates = 8;
constexpr int kColumns = 3;
constexpr float kBackgroundWidth = 226.f;
constexpr float kPresetWidth = 74.f;
constexpr float kPresetPitch = 75.f;
constexpr float kPresetFirstX = 40.f;
constexpr float kLabelX = 245.f;
constexpr float kSliderX = 387.f;
const char* const kLabelFont = "Arial-BoldMT";
constexpr float kLabelFontSize = 14.f;
constexpr float kFillQuiet = 0.5f;  // seconds after a fill during which the sliders' echoes write nothing
// Tag by which a new fill finds and stops the pending end of the previous quiet time.
constexpr int kQuietAction = 0x7b3a;

// Stand until the first event of a slider, when sliderChanged rewrites its text with two decimals.
const char* const kStartTexts[kCoordinates] = {"p[0].x: 0",   "p[0].y: 0", "p[1].x: 0",   "p[1].y: 0",
                                               "p[2].x: 800", "p[2].y: 0", "p[3].x: 800", "p[3].y: 0"};

const CCControlEvent kValueChanged = CCControlEventValueChanged;
const CCControlEvent kTouchUpInside = CCControlEventTouchUpInside;
const CCControlEvent kTouchUpOutside = CCControlEventTouchUpOutside;

// Coordinate k (1..8) of the record: odd k an x, even k a y, of point (k - 1) / 2.
float* coordinate(DRAWING_TEXT_FORMAT& f, int k)
{
    // The order must match the numbering of the slider tags: k = 6 takes index 5, BPy2. The index
    // is not checked, so callers keep k within 1..8.
    float* points[kCoordinates] = {&f.BPx0, &f.BPy0, &f.BPx1, &f.BPy1, &f.BPx2, &f.BPy2, &f.BPx3, &f.BPy3};
    return points[k - 1];
}

std::string pathKey(int k)
{
    // For k = 5 this gives "pointBezierPath_2_x". onButton writes and setPathType reads with this
    // one function, so the keys cannot drift apart.
    return "pointBezierPath_" + std::to_string((k - 1) / 2) + ((k % 2) ? "_x" : "_y");
}

CCSize visibleSize()
{
    return CCDirector::sharedDirector()->getVisibleSize();
}

} // namespace

PointBezierPathPanel::PointBezierPathPanel()
{
    setClassName("PointBezierPathPanel");
}

PointBezierPathPanel::~PointBezierPathPanel()
{
    removeAllChildren();
}

// The Done button is removed after the base class has laid out the panel, on every call; the
// controls keep the layout of the first height they were built for.
void PointBezierPathPanel::setContentSize(const CCSize& size)
{
    CIPanel::setContentSize(size);
    removeButtonDone();
    initUI(size.height);
}

void PointBezierPathPanel::initUI(float height)
{
    // Another pass would add a second set of children under the same tags, and lookups by tag
    // could no longer tell them apart.
    if (m_bControlsMade)
        return;
    m_bControlsMade = true;
    const float h = height - getPanelBarHeight();
    CCScale9Sprite* background = widgetNineSliceOrEmpty("text_bPathBG.png");
    background->setPreferredSize(CCSize(kBackgroundWidth, h));
    background->setAnchorPoint(CCPoint(0.f, 0.f));
    background->setPosition(CCPoint(2.f, 2.f));
    addChild(background);

    // Fifteen presets in three columns make five rows. With h = 408, r is 80: the first row is
    // centred at 368 and the second, one point of gap further down, at 287.
    const float r = (h - 8.f) / 5.f;
    for (int i = 0; i < kTextPathPresetCount; ++i) {
        char image[64];
        std::snprintf(image, sizeof image, "text_bPathType%d.png", i + 1);
        CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty(image));
        button->setPreferredSize(CCSize(kPresetWidth, r));
        button->setAdjustBackgroundImage(false);
        // Numbered from 1, so that 0 can mean "no preset" in onButton.
        button->setTag(kPathPanelPreset + i + 1);
        button->setPosition(CCPoint(kPresetFirstX + kPresetPitch * float(i % kColumns),
                                    std::trunc(h - float(i / kColumns) * (1.f + r) - 0.5f * r)));
        button->setTouchPriority(kControlPriority);
        button->addTargetWithActionForControlEvents(this, cccontrol_selector(PointBezierPathPanel::onButton),
                                                    kTouchUpInside);
        addChild(button);
    }

    const float s = h * 0.125f;
    const CCSize visible = visibleSize();
    for (int k = 1; k <= kCoordinates; ++k) {
        // Eight equal rows from the top down: with h = 400, s is 50, so k = 1 sits at 375 and k =
        // 8 at 25.
        const float y = (8.5f - float(k)) * s;
        CCLabelTTF* label = CCLabelTTF::create(kStartTexts[k - 1], kLabelFont, kLabelFontSize);
        label->setColor(ccBLACK);
        label->setAnchorPoint(CCPoint(0.f, 0.5f));
        label->setPosition(CCPoint(kLabelX, y));
        label->setTag(kPathPanelLabel + k);
        addChild(label);

        CCMyControlSlider* slider = CCMyControlSlider::create("property_sliderTrack.png", "property_sliderTrack.png",
                                                              "property_sliderThumb.png");
        // The row then keeps its label only; sliderFor returns null for this k and its users skip
        // it.
        if (!slider)
            continue;
        slider->setPosition(CCPoint(kSliderX, y));
        slider->setMinimumValue(0.f);
        slider->setMaximumValue((k % 2) ? visible.width : visible.height);
        slider->setTouchPriority(kControlPriority);
        slider->setTag(kPathPanelSlider + k);
        // Added after the range is set, so the setup above calls no handler.
        slider->addTargetWithActionForControlEvents(this, cccontrol_selector(PointBezierPathPanel::sliderChanged),
                                                    kValueChanged | kTouchUpInside | kTouchUpOutside);
        addChild(slider);
    }
}

CCMyControlSlider* PointBezierPathPanel::sliderFor(int k) const
{
    return dynamic_cast<CCMyControlSlider*>(getChildByTag(kPathPanelSlider + k));
}

CCLabelTTF* PointBezierPathPanel::labelFor(int k) const
{
    return dynamic_cast<CCLabelTTF*>(getChildByTag(kPathPanelLabel + k));
}

void PointBezierPathPanel::fitSliderRanges()
{
    // Read again at each fill because the visible size can differ from the one the sliders were
    // made with.
    const CCSize visible = visibleSize();
    for (int k = 1; k <= kCoordinates; ++k) {
        if (CCMyControlSlider* slider = sliderFor(k)) {
            const float maximum = (k % 2) ? visible.width : visible.height;
            if (slider->getMaximumValue() != maximum)
                slider->setMaximumValue(maximum);
        }
    }
}

void PointBezierPathPanel::setPathType(CCObject* payload)
{
    CCDictionary* info = payloadDictionary(payload);
    if (!info)
        return;
    // Must come before the ranges and values change: a value event raised by them then updates its
    // label but leaves the layer alone.
    m_bCanPost = false;
    fitSliderRanges();
    for (int k = 1; k <= kCoordinates; ++k) {
        float value = 0;
        CCMyControlSlider* slider = sliderFor(k);
        // A coordinate that cannot be read from the payload leaves its slider where it was.
        if (slider && payloadFloat(info, pathKey(k), &value))
            slider->setValue(value);
    }
    // Measured from this fill, also when an earlier one is still pending.
    stopActionByTag(kQuietAction);
    // The delay runs first and the call second, so writing comes back half a second after the
    // latest fill.
    CCCallFunc* ready = CCCallFunc::create(this, callfunc_selector(PointBezierPathPanel::setCanBePostNotification));
    CCAction* quiet = CCSequence::create(CCDelayTime::create(kFillQuiet), ready, nullptr);
    quiet->setTag(kQuietAction);
    runAction(quiet);
}

void PointBezierPathPanel::setCanBePostNotification()
{
    m_bCanPost = true;
}

void PointBezierPathPanel::sliderChanged(CCObject* sender, CCControlEvent event)
{
    auto* slider = dynamic_cast<CCMyControlSlider*>(sender);
    // A sender that is no slider gives 0, which the range check below rejects.
    const int k = slider ? slider->getTag() - kPathPanelSlider : 0;
    if (k < 1 || k > kCoordinates)
        return;
    const float value = slider->getValue();
    // The label follows every event, also during a fill or without a text layer; the checks that
    // guard the write come after it. For k = 6 and a value of 12.5 it reads "p[2].y: 12.50".
    if (CCLabelTTF* label = labelFor(k)) {
        char text[64];
        std::snprintf(text, sizeof text, "p[%d].%c: %0.2f", (k - 1) / 2, (k % 2) ? 'x' : 'y', value);
        label->setString(text);
    }
    if (!m_pView || !m_bCanPost || !m_pView->isActiveLayerText())
        return;
    // Value changes during a drag are written with false, the release with true.
    const bool release = event == kTouchUpInside || event == kTouchUpOutside;
    if (!release && event != kValueChanged)
        return;
    const TextPathGeometry geometry = m_pView->textPathGeometry();
    // Without a usable geometry the view value has no canvas coordinate, so nothing is written.
    if (!geometry.usable())
        return;
    // A fresh copy of the layer's format, so the other seven coordinates go back as they are now.
    DRAWING_TEXT_FORMAT f = m_pView->getLayerTextDrawingFormat(-1);
    *coordinate(f, k) = float((k % 2) ? geometry.canvasX(value) : geometry.canvasY(value));
    m_pView->setLayerTextDrawingFormat(&f, release);
}

void PointBezierPathPanel::onButton(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCNode*>(sender);
    const int preset = button ? button->getTag() - kPathPanelPreset : 0;
    // m_bCanPost is not asked here: a preset is written even during the quiet time of a fill.
    if (preset < 1 || preset > kTextPathPresetCount || !m_pView || !m_pView->isActiveLayerText())
        return;
    const TextPathPreset& offsets = kTextPathPresets[preset - 1];
    DRAWING_TEXT_FORMAT f = m_pView->getLayerTextDrawingFormat(-1);
    // The first point is the fixed one. The other three are placed by offsets from its truncated
    // position, so their former places are lost: BPx0 = 10 with p1.x = 50 puts BPx1 at 60.
    f.BPx0 = float(TextPathGeometry::truncated(f.BPx0));
    f.BPy0 = float(TextPathGeometry::truncated(f.BPy0));
    f.BPx1 = f.BPx0 + offsets.p1.x, f.BPy1 = f.BPy0 + offsets.p1.y;
    f.BPx2 = f.BPx0 + offsets.p2.x, f.BPy2 = f.BPy0 + offsets.p2.y;
    f.BPx3 = f.BPx0 + offsets.p3.x, f.BPy3 = f.BPy0 + offsets.p3.y;
    // Written before the geometry is asked for, so the layer takes the preset even when the
    // sliders cannot show it.
    m_pView->setLayerTextDrawingFormat(&f, true);

    const TextPathGeometry geometry = m_pView->textPathGeometry();
    if (!geometry.usable())
        return;
    CCDictionary* info = CCDictionary::create();
    for (int k = 1; k <= kCoordinates; ++k) {
        const float c = *coordinate(f, k);
        info->setObject(CCFloat::create(float((k % 2) ? geometry.viewX(c) : geometry.viewY(c))), pathKey(k));
    }
    // Shown through the same path as an outside fill; its quiet time keeps the sliders from
    // writing converted view values over the exact preset.
    setPathType(info);
}
