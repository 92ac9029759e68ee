/*
 * Lets a colour be picked by pressing a disc for hue and saturation and by moving a brightness
 * slider. A press or drag inside the circle goes through checkSliderPosition to
 * updateSliderPosition, while slider events arrive in valueChanged; both paths end in
 * tellDelegate. setRGBColor works the other way, placing cursor and slider from the new colour in
 * updateControlPicker. Setting the slider fires its event at once, so layouts and programmatic
 * changes reach the delegate too. setContentSize must run before presses can pick anything useful,
 * as it sets the circle's centre and radius.
 */
#include "CIColorPicker.h"

#include "CITouchPriority.h"
#include "CIControlSlider.h"
#include "ColorWheelMapping.h"
#include "WidgetImages.h"

#include "extensions/CCControlUtils.h"

#include <algorithm>
#include <cmath>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr float kSliderStrip = 35.f;  // the slider's strip along the right edge
constexpr float kSliderInset = 17.f;  // the slider's centre from the right edge
constexpr float kWheelMargin = 20.f;

// Clamps first and then truncates rather than rounds, so 0.5 gives 127 and just a full 1.0 gives
// 255.
GLubyte byteOf(double unit)
{
    return static_cast<GLubyte>(std::clamp(unit, 0.0, 1.0) * 255.0);
}

ccColor3B colourOf(const RGBA& c)
{
    return ccc3(byteOf(c.r), byteOf(c.g), byteOf(c.b));
}

} // namespace

CIColorPicker* CIColorPicker::create()
{
    CIColorPicker* picker = new CIColorPicker();
    if (!picker->init()) {
        delete picker;
        return nullptr;
    }
    return picker;
}

CIColorPicker::~CIColorPicker()
{
    removeAllChildren();
}

bool CIColorPicker::init()
{
    if (!CCLayer::init())
        return false;
    m_dHue = m_dSaturation = m_dValue = 0.0;
    setTouchEnabled(true);
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kCIPriorityColorPicker);
    return true;
}

// Runs once, from the first setContentSize. Each part may be missing, which is why the other
// methods test the pointers before use.
void CIColorPicker::makeParts()
{
    m_bPartsMade = true;
    m_pWheel = widgetSprite("colour.png");
    if (m_pWheel)
        addChild(m_pWheel, 1);
    m_pSlider = CIControlSlider::create("slider.png", "slider.png", "hdt-1.png");
    if (m_pSlider) {
        m_pSlider->setAnchorPoint(CCPoint(0.5f, 0.5f));
        m_pSlider->setMinimumValue(0.f);
        m_pSlider->setMaximumValue(1.f);
        addChild(m_pSlider, 1);
        // Registered after the range is set, because both range setters send value-changed and
        // would otherwise call back into a picker that is still being built.
        m_pSlider->addTargetWithActionForControlEvents(this, cccontrol_selector(CIColorPicker::valueChanged),
                                                       CCControlEventValueChanged);
        m_pSlider->setTouchPriority(kCIPriorityControl);
    }
    m_pSliderFrame = widgetSprite("cicolorpicker_sliderbg.png");
    if (m_pSliderFrame)
        addChild(m_pSliderFrame, 0);
    // Added after the wheel at the same z order, so the cursor is drawn on top of it.
    m_pCursor = widgetSprite("dian.png");
    if (m_pCursor)
        addChild(m_pCursor, 1);
}

void CIColorPicker::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
    const float w = size.width, h = size.height;
    if (!m_bPartsMade)
        makeParts();
    // The slider's strip is taken off the width before the smaller side is chosen. For 235 by 180
    // that is min(200, 180) - 20 = 160, giving a radius of 80, a centre at (100, 90) and a slider
    // centred at x 218.
    const float diameter = std::max(0.f, std::min(w - kSliderStrip, h) - kWheelMargin);
    m_tWheelCentre = CCPoint((w - kSliderStrip) / 2.f, h / 2.f);
    m_fWheelRadius = diameter / 2.f;
    if (m_pWheel) {
        const float imageWidth = m_pWheel->getContentSize().width;
        m_pWheel->setScale(imageWidth > 0.f ? diameter / imageWidth : 1.f);
        m_pWheel->setPosition(m_tWheelCentre);
    }
    const CCPoint sliderCentre(w - kSliderInset, h / 2.f);
    if (m_pSlider)
        m_pSlider->setPosition(sliderCentre);
    if (m_pSliderFrame) {
        CCSize track;
        if (m_pSlider && m_pSlider->getBackgroundSprite())
            track = m_pSlider->getBackgroundSprite()->getContentSize();
        widgetScaleTo(m_pSliderFrame, track.width + 2.f, track.height + 2.f);
        m_pSliderFrame->setPosition(sliderCentre);
    }
    if (m_pCursor)
        m_pCursor->setPosition(m_tWheelCentre);
    // This sends value-changed even if the number is the same, so each layout also shades the
    // wheel through valueChanged and informs the delegate.
    if (m_pSlider)
        m_pSlider->setValue(static_cast<float>(m_dValue));
}

void CIColorPicker::setRGBColor(float r, float g, float b)
{
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
        return;
    // The conversion works on channels in 0..1. A channel above 255 can give a value above 1,
    // which the slider, when there is one, clamps and hands back through valueChanged.
    const HSV hsv = CCControlUtils::HSVfromRGB(RGBA{r / 255.0, g / 255.0, b / 255.0, 1.0});
    m_dHue = hsv.h;
    m_dSaturation = hsv.s;
    m_dValue = hsv.v;
    updateControlPicker();
}

void CIColorPicker::getRGBColor(float* r, float* g, float* b)
{
    const RGBA c = CCControlUtils::RGBfromHSV(HSV{m_dHue, m_dSaturation, m_dValue});
    if (r)
        *r = static_cast<float>(c.r * 255.0);
    if (g)
        *g = static_cast<float>(c.g * 255.0);
    if (b)
        *b = static_cast<float>(c.b * 255.0);
}

// Shades the wheel by multiplying its picture with a grey, so a value of 0.5 tints it with level
// 127. The stored colour is not touched here.
void CIColorPicker::brightnessChanged(float value)
{
    if (m_pWheel && std::isfinite(value)) {
        const GLubyte level = byteOf(value);
        m_pWheel->setColor(ccc3(level, level, level));
    }
}

// Channels are truncated to integers. A delegate must not answer by calling setRGBColor without a
// guard of its own, since that call leads straight back here and would recurse without end.
void CIColorPicker::tellDelegate()
{
    if (!m_pDelegate)
        return;
    const RGBA c = CCControlUtils::RGBfromHSV(HSV{m_dHue, m_dSaturation, m_dValue});
    m_pDelegate->colorPickerValueChanged(static_cast<int>(c.r * 255.0), static_cast<int>(c.g * 255.0),
                                         static_cast<int>(c.b * 255.0));
}

void CIColorPicker::tintSlider()
{
    if (!m_pSlider)
        return;
    // Uses a value of 1.0 instead of the current one, so the slider keeps showing the hue at full
    // brightness even while the picked colour is black.
    const ccColor3B full = colourOf(CCControlUtils::RGBfromHSV(HSV{m_dHue, m_dSaturation, 1.0}));
    if (m_pSlider->getBackgroundSprite())
        m_pSlider->getBackgroundSprite()->setColor(full);
    if (m_pSlider->getProgressSprite())
        m_pSlider->getProgressSprite()->setColor(full);
}

void CIColorPicker::valueChanged(CCObject*, CCControlEvent)
{
    if (!m_pSlider)
        return;
    m_dValue = m_pSlider->getValue();
    brightnessChanged(static_cast<float>(m_dValue));
    tellDelegate();
}

void CIColorPicker::updateControlPicker()
{
    // A hue that is not a number must become a real angle: its cosine would be NaN, and NaN times
    // a reach of zero is still NaN, so the cursor would lose its position.
    const double angle = std::isnan(m_dHue) ? 0.0 : m_dHue / 360.0 * 2.0 * M_PI;
    if (m_pCursor) {
        // Saturation is the distance from the centre and hue the anticlockwise angle from the
        // right. With radius 80, hue 90 and saturation 0.5 the cursor sits 40 points straight
        // above the centre.
        const double reach = m_fWheelRadius * m_dSaturation;
        m_pCursor->setPosition(CCPoint(m_tWheelCentre.x + static_cast<float>(std::cos(angle) * reach),
                                       m_tWheelCentre.y + static_cast<float>(std::sin(angle) * reach)));
    }
    // Runs valueChanged before returning, which writes the slider's float back into m_dValue and
    // tells the delegate. With a slider present the delegate therefore hears twice per update,
    // here and at the end.
    if (m_pSlider)
        m_pSlider->setValue(static_cast<float>(m_dValue));
    tintSlider();
    tellDelegate();
}

bool CIColorPicker::checkSliderPosition(CCPoint point)
{
    const float d = point.getDistance(m_tWheelCentre);
    // Written as a negated comparison so that a NaN distance is refused as well.
    if (!(d <= m_fWheelRadius))
        return false;
    if (m_pCursor)
        m_pCursor->setPosition(point);
    updateSliderPosition(point);
    return true;
}

// Takes hue and saturation from the offset to the wheel's centre and leaves brightness alone. The
// slider is retinted but not set, so the delegate hears once.
void CIColorPicker::updateSliderPosition(CCPoint point)
{
    const ColorWheelHueSat hs =
        colorWheelHueSatAt(point.x - m_tWheelCentre.x, point.y - m_tWheelCentre.y, m_fWheelRadius);
    m_dHue = hs.hue;
    m_dSaturation = hs.saturation;
    tintSlider();
    tellDelegate();
}

bool CIColorPicker::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    return checkSliderPosition(convertTouchToNodeSpace(touch));
}

void CIColorPicker::ccTouchMoved(CCTouch* touch, CCEvent*)
{
    checkSliderPosition(convertTouchToNodeSpace(touch));
}
