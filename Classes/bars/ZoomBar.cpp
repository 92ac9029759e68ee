/*
 * Keeps a zoom percentage in step with a slider, two step buttons and a label, and announces
 * changes through the notification center. The buttons pick the next standard level and set the
 * slider, whose handler turns its ratio back into a whole percentage. That round trip is why
 * ratioForPercent rounds upwards: truncation must give back the same number. Controls are created
 * on the first layout and repositioned on later ones.
 */
#include "ZoomBar.h"

#include "WidgetImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Must stay in ascending order, because getNextRatio takes the first match from either end. Its
// ends, 20 and 800, match the slider's limits of 0.2 and 8.
const int s_ratioStandard[] = {20, 50, 80, 100, 150, 200, 300, 400, 800};
constexpr float kMinRatio = 0.2f;
constexpr float kMaxRatio = 8.f;
constexpr float kSpacing = 10.f;
constexpr int kControlTouchPriority = -10;

// An empty sprite replaces a missing image, so layout code can measure and place it without a null
// check.
CCSprite* spriteOrEmpty(const char* file)
{
    CCSprite* sprite = widgetSprite(file);
    return sprite ? sprite : CCSprite::create();
}

} // namespace

ZoomBar::ZoomBar() = default;

ZoomBar::~ZoomBar()
{
    removeAllChildren();
}

void ZoomBar::setContentSize(const CCSize& size)
{
    // Comes first because initUI starts from the first separator's position.
    CIBar::setContentSize(size);
    initUI(size.width, size.height);
}

void ZoomBar::makeControls()
{
    m_pIcon = spriteOrEmpty("tool_canvaszoom.png");
    addChild(m_pIcon, 1);

    m_pZoomOut = CCControlButton::create(widgetNineSliceOrEmpty("property_zoomout.png", widgetWholeImage));
    m_pZoomOut->setAdjustBackgroundImage(false);
    m_pZoomOut->setTouchPriority(kControlTouchPriority);
    m_pZoomOut->addTargetWithActionForControlEvents(this, cccontrol_selector(ZoomBar::onZoomOut),
                                                    CCControlEventTouchUpInside);
    addChild(m_pZoomOut, 1);

    m_pZoomIn = CCControlButton::create(widgetNineSliceOrEmpty("property_zoomin.png", widgetWholeImage));
    m_pZoomIn->setAdjustBackgroundImage(false);
    m_pZoomIn->setTouchPriority(kControlTouchPriority);
    m_pZoomIn->addTargetWithActionForControlEvents(this, cccontrol_selector(ZoomBar::onZoomIn),
                                                   CCControlEventTouchUpInside);
    addChild(m_pZoomIn, 1);

    m_pSeparator = spriteOrEmpty("property_separator.png");
    addChild(m_pSeparator, 1);

    m_pSlider = CCControlSlider::create(spriteOrEmpty("property_sliderTrack.png"),
                                        spriteOrEmpty("property_sliderTrack.png"),
                                        spriteOrEmpty("property_sliderThumb.png"));
    m_pSlider->setMinimumValue(kMinRatio);
    m_pSlider->setMaximumValue(kMaxRatio);
    // Set before the handler is attached, so creating the bar posts no zoom notification.
    m_pSlider->setValue(1.f);
    m_pSlider->setTouchPriority(kControlTouchPriority);
    m_pSlider->addTargetWithActionForControlEvents(this, cccontrol_selector(ZoomBar::sliderValueChanged),
                                                   CCControlEventValueChanged);
    addChild(m_pSlider, 1);

    m_pLabel = CCLabelTTF::create("100%", "Arial", 14.f);
    m_pLabel->setColor(ccBLACK);
    m_pLabel->setAnchorPoint(CCPoint(0.f, 0.5f));
    addChild(m_pLabel, 1);
}

void ZoomBar::initUI(float, float height)
{
    // Any one control would do as the test, since makeControls creates them all in one go.
    if (!m_pZoomIn)
        makeControls();
    const float y = height / 2.f + 1.f;
    const float s = getFirstSeparatorPositionX();
    m_pIcon->setPosition(CCPoint(s / 2.f, y));

    // Left to right from the separator, 10 points apart.
    float x = s + kSpacing;
    // x is the left edge of the next control. Centred controls are placed half their width further
    // on: with x at 50 and a width of 20, the button sits at 60 and x moves to 80.
    const CCSize out = m_pZoomOut->getContentSize();
    m_pZoomOut->setPosition(CCPoint(x + out.width / 2.f, y));
    x += out.width + kSpacing;
    // The original image size is used, not the current one, so repeated layouts give the same
    // result. The button takes the zoom-out button's height and keeps its own proportions: a 24 by
    // 24 image beside a height of 18 becomes 18 wide. An image without height falls back to the
    // other button's width, avoiding a division by zero.
    const CCSize in = m_pZoomIn->getBackgroundSprite()->getOriginalSize();
    const float inWidth = in.height > 0.f ? in.width * out.height / in.height : out.width;
    m_pZoomIn->setPreferredSize(CCSize(inWidth, out.height));
    m_pZoomIn->setPosition(CCPoint(x + inWidth / 2.f, y));
    x += inWidth + kSpacing;
    const CCSize separator = m_pSeparator->getContentSize();
    // Clamped so that a bar lower than 5 points doesn't give a negative height.
    widgetScaleTo(m_pSeparator, separator.width, std::max(0.f, height - 5.f));
    m_pSeparator->setPosition(CCPoint(x + separator.width / 2.f, y));
    x += separator.width + kSpacing;
    const float sliderWidth = m_pSlider->getContentSize().width;
    m_pSlider->setPosition(CCPoint(x + sliderWidth / 2.f, y));
    x += sliderWidth + kSpacing;
    // The label is anchored at its left edge, so x is used directly.
    m_pLabel->setPosition(CCPoint(x, y));
}

void ZoomBar::report()
{
    // Sixteen bytes hold any int with its percent sign and terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", m_nZoom);
    if (m_pLabel)
        m_pLabel->setString(text);
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationZoomValue",
                                                                       CCInteger::create(m_nZoom));
}

void ZoomBar::onZoomOut(CCObject*, CCControlEvent)
{
    if (m_nZoom <= kMinZoom)
        return;
    // Setting the slider runs sliderValueChanged, which recomputes m_nZoom from the float and
    // reports it. The report below also covers a bar whose slider doesn't exist yet.
    m_nZoom = getNextRatio(m_nZoom, false);
    if (m_pSlider)
        m_pSlider->setValue(ratioForPercent(m_nZoom));
    report();
}

void ZoomBar::onZoomIn(CCObject*, CCControlEvent)
{
    if (m_nZoom >= kMaxZoom)
        return;
    m_nZoom = getNextRatio(m_nZoom, true);
    if (m_pSlider)
        m_pSlider->setValue(ratioForPercent(m_nZoom));
    report();
}

void ZoomBar::sliderValueChanged(CCObject*, CCControlEvent)
{
    if (!m_pSlider)
        return;
    // Fractions are dropped, not rounded: a ratio of 1.239 gives 123. The product is taken in
    // double so that float rounding can't shift the result.
    m_nZoom = int(std::trunc(double(m_pSlider->getValue()) * 100.0));
    report();
}

void ZoomBar::setZoomRatio(float ratio)
{
    // NaN and infinity are ignored. Other ratios are clamped by the slider to its range, and its
    // handler then updates the percentage, label and observers.
    if (m_pSlider && std::isfinite(ratio))
        m_pSlider->setValue(ratio);
}

float ZoomBar::getZoomRatio() const
{
    return m_pSlider ? m_pSlider->getValue() : ratioForPercent(m_nZoom);
}

// Returns a float that is not below the exact ratio. For 70 the nearest float is about 0.69999999,
// which would truncate to 69; the next float up is about 0.70000005 and gives 70.
float ZoomBar::ratioForPercent(double percent)
{
    const double exact = percent / 100.0;
    float ratio = float(exact);
    if (double(ratio) < exact)
        ratio = std::nextafter(ratio, std::numeric_limits<float>::infinity());
    return ratio;
}

float ZoomBar::ratioAfterStep(float ratio, double points)
{
    // A float ratio is within a ten-thousandth of a point of the percentage it stands for, up to 8.0.
    constexpr double kNoise = 1000.0;
    // Rounding to a thousandth of a point removes the float error before stepping, so it can't
    // build up over repeated steps: 0.70000005 plus 10 points gives exactly 80 percent. The result
    // is not clamped here.
    const double percent = std::round(double(ratio) * 100.0 * kNoise) / kNoise;
    return ratioForPercent(percent + points);
}

void ZoomBar::setUIValue(CCObject*)
{
    m_nZoom = 100;
    // With a slider, this also reports 100 to observers through its handler; without one, only the
    // number and label change.
    if (m_pSlider)
        m_pSlider->setValue(1.f);
    if (m_pLabel)
        m_pLabel->setString("100%");
}

// The comparisons are strict, so a percentage already on a level moves off it: 100 goes up to 150
// and down to 80. Between levels it goes to the neighbour, so 120 gives 150 or 100.
int ZoomBar::getNextRatio(int percent, bool up)
{
    if (up) {
        for (int level : s_ratioStandard) {
            if (level > percent)
                return level;
        }
        return kMaxZoom;
    }
    // Scanned from the largest level down, so the first smaller one is the nearest below.
    for (auto it = std::rbegin(s_ratioStandard); it != std::rend(s_ratioStandard); ++it) {
        if (*it < percent)
            return *it;
    }
    return kMinZoom;
}
