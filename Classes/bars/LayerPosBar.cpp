/*
 * Builds an icon, a toggle button and an opacity slider once, then moves the same controls
 * whenever the size changes. User input goes out through DrawView: the toggle sends its new state,
 * and the slider sends an alpha from 0 to 255 with a flag that marks a release. In the other
 * direction refreshLayerAlpha asks the view for the alpha and moves the slider to it. The slider
 * pointer also marks that the controls exist, so the slider's handlers test it together with the
 * view.
 */
#include "LayerPosBar.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "WidgetImages.h"

#include <cmath>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr int kButtonTouchPriority = -10;
// cocos2d-x offers a touch to lower priority numbers first, so the slider is asked before the
// button.
constexpr int kSliderTouchPriority = -12;
constexpr float kTrackScaleX = 1.5f;
constexpr float kMaxAlpha = 255.f;
constexpr CCControlEvent kReleased = CCControlEventTouchUpInside | CCControlEventTouchUpOutside;

// Gives a blank sprite for a missing image, so callers can scale and place the result without a
// null test.
CCSprite* spriteOrEmpty(const char* file)
{
    CCSprite* sprite = widgetSprite(file);
    return sprite ? sprite : CCSprite::create();
}

} // namespace

LayerPosBar::LayerPosBar() = default;

LayerPosBar::~LayerPosBar()
{
    removeAllChildren();
}

void LayerPosBar::setContentSize(const CCSize& size)
{
    CIBar::setContentSize(size);
    initUI(size.width, size.height);
}

void LayerPosBar::makeControls()
{
    m_pIcon = spriteOrEmpty("tool_move.png");
    addChild(m_pIcon, 1);

    m_pAutoLabel = CCLabelTTF::create("Auto Selection", "Arial-BoldMT", 12.f);
    m_pAutoLabel->setColor(ccBLACK);
    m_pAutoLabel->setAnchorPoint(CCPoint(0.f, 0.5f));
    addChild(m_pAutoLabel, 1);

    // The button takes its size from the image, or zero without it. The insets lambda ignores the
    // size it is handed and uses this one for both looks.
    const CCSize natural = [] {
        CCSprite* probe = widgetSprite("text_relief1.png");
        return probe ? probe->getContentSize() : CCSizeZero;
    }();
    auto insets = [natural](const CCSize&) { return widgetWholeImage(natural); };
    m_pAutoSelect = CCControlButton::create(widgetNineSliceOrEmpty("text_relief1.png", insets));
    m_pAutoSelect->setBackgroundSpriteForState(widgetNineSliceOrEmpty("text_relief2.png", insets),
                                               CCControlStateHighlighted);
    m_pAutoSelect->setAdjustBackgroundImage(false);
    m_pAutoSelect->setPreferredSize(natural);
    m_pAutoSelect->setAnchorPoint(CCPoint(0.f, 0.5f));
    m_pAutoSelect->setTouchPriority(kButtonTouchPriority);
    m_pAutoSelect->addTargetWithActionForControlEvents(this, cccontrol_selector(LayerPosBar::checkAutoSelectLayer),
                                                       CCControlEventTouchUpInside);
    addChild(m_pAutoSelect, 1);

    m_pAlphaLabel = CCLabelTTF::create("Layer Alpha", "Arial", 12.f);
    m_pAlphaLabel->setColor(ccBLACK);
    addChild(m_pAlphaLabel, 1);

    CCSprite* track = spriteOrEmpty("property_sliderTrack.png");
    CCSprite* progress = spriteOrEmpty("property_sliderTrack.png");
    track->setScaleX(kTrackScaleX);
    progress->setScaleX(kTrackScaleX);
    m_pSlider = CCMyControlSlider::create(track, progress, spriteOrEmpty("property_sliderThumb.png"));
    m_pSlider->setMinimumValue(0.f);
    m_pSlider->setMaximumValue(1.f);
    m_pSlider->setTouchPriority(kSliderTouchPriority);
    m_pSlider->addTargetWithActionForControlEvents(this, cccontrol_selector(LayerPosBar::sliderValueChanged),
                                                   CCControlEventValueChanged | kReleased);
    addChild(m_pSlider, 1);
}

// Positions count from the first separator: with it at 40, the icon goes to 20, the toggle's left
// edge to 140 and the slider to 460.
void LayerPosBar::initUI(float, float height)
{
    if (!m_pSlider)
        makeControls();
    const float y = height / 2.f + 1.f;
    const float s = getFirstSeparatorPositionX();
    m_pIcon->setPosition(CCPoint(std::trunc(s / 2.f), y));
    m_pAutoLabel->setPosition(CCPoint(std::trunc(s + 11.f), y));
    m_pAutoSelect->setPosition(CCPoint(std::trunc(s + 100.f), y));
    m_pAlphaLabel->setPosition(CCPoint(std::trunc(s + 250.f), y));
    m_pSlider->setPosition(CCPoint(std::trunc(s + 420.f), y));
}

void LayerPosBar::checkAutoSelectLayer(CCObject* sender, CCControlEvent)
{
    m_bAutoSelect = !m_bAutoSelect;
    // The highlighted image stands for "on", so it is set from the flag after each click.
    if (auto* button = dynamic_cast<CCControlButton*>(sender))
        button->setHighlighted(m_bAutoSelect);
    if (m_pDrawView)
        m_pDrawView->LayerPos_EnableAutoSlectLayer(m_bAutoSelect);
}

// Truncates instead of rounding: 0.5 gives 127.5 and so 127, and within the slider's range only a
// full 1 reaches 255.
int LayerPosBar::alphaForValue(float value)
{
    return int(std::trunc(double(value) * 255.0));
}

float LayerPosBar::valueForAlpha(int alpha)
{
    return float(alpha) / kMaxAlpha;
}

void LayerPosBar::sliderValueChanged(CCObject*, CCControlEvent event)
{
    if (!m_pSlider || !m_pDrawView)
        return;
    // The flag is true for a release inside or outside the slider, and false while the value is
    // still changing.
    m_pDrawView->LayerPos_SetAlpha(alphaForValue(m_pSlider->getValue()), (event & kReleased) != 0);
}

void LayerPosBar::refreshLayerAlpha(CCObject*)
{
    if (!m_pSlider || !m_pDrawView)
        return;
    const int alpha = m_pDrawView->LayerPos_GetAlpha();
    // A negative answer holds no opacity to show, so the slider stays where it is; 51 moves it to
    // 0.2.
    if (alpha >= 0)
        m_pSlider->setValue(valueForAlpha(alpha));
}
