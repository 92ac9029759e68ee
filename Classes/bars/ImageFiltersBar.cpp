/*
 * Shows the name and the adjustable parameters of one image filter and sends the user's changes to
 * the draw view. A payload with a filter index empties the parameter container and fills it again
 * from the filter catalogue, one control per number or colour parameter. Each control's tag is a
 * base plus the parameter's index, and the handlers rely on this to tell the view which parameter
 * changed. The name box, the drop-down button and the container are made once, on the first
 * layout, and must exist before a payload can fill them.
 */
#include "ImageFiltersBar.h"

#include "CCMyControlSlider.h"
#include "DrawView.h"
#include "NotificationPayload.h"
#include "PanelBridges.h"
#include "WidgetImages.h"

#include <canvora/canvora.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr int kControlPriority = -10;
constexpr int kColourButtonZ = 1;
constexpr int kNoFilter = -1;
constexpr int kNumberParam = 1;
constexpr int kColourAlphaParam = 3;
constexpr int kColourParam = 4;
constexpr float kBoxWidth = 164.f;
constexpr float kBoxX = 15.f, kNameX = 21.f, kDropDownX = 166.f, kDropDownWidth = 25.f;
constexpr float kParamsX = 179.f;  // the container's left edge right of the first separator
constexpr int kCells = 9;          // parameter cells across the window
constexpr int kMaxParams = 64;     // far above any catalogue filter; keeps tags from running into each other
const char* const kNull = "Null";
const char* const kNameFont = "Arial-BoldMT";
constexpr float kNameFontSize = 14.f;
const char* const kParamFont = "Arial";
constexpr float kParamFontSize = 12.f;

const CCControlEvent kValueChanged = CCControlEventValueChanged;
const CCControlEvent kTouchUpInside = CCControlEventTouchUpInside;
const CCControlEvent kTouchUpOutside = CCControlEventTouchUpOutside;

// Makes payload keys such as paramIndex2Red from "paramIndex%dRed" and 2. The format must take
// exactly one int; a result over 63 characters is cut short and does not overrun the buffer.
std::string key(const char* format, int i)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, i);
    return buffer;
}

CCLabelTTF* paramLabel(const char* name, int tag)
{
    CCLabelTTF* label = CCLabelTTF::create(name, kParamFont, kParamFontSize);
    label->setColor(ccBLACK);
    label->setTag(tag);
    return label;
}

// Guards the catalogue calls, which are made only with an index that has passed here.
bool knownFilter(int index)
{
    return index >= 0 && index < XRD_GetSupportedCount();
}

} // namespace

ImageFiltersBar::ImageFiltersBar() = default;

ImageFiltersBar::~ImageFiltersBar()
{
    if (m_pColorPanel)
        MyColorPanelMac::closeColorPanelMac();
    delete m_pColorPanel;
    removeAllChildren();
}

void ImageFiltersBar::setContentSize(const CCSize& size)
{
    CIBar::setContentSize(size);
    initUI(size.width, size.height);
}

// The first size fixes the layout; later calls return at once, so the controls are not made twice
// under the same tags.
void ImageFiltersBar::initUI(float width, float height)
{
    if (m_bFixedPartMade)
        return;
    m_bFixedPartMade = true;
    const float sepX = getFirstSeparatorPositionX();
    const float yc = height * 0.5f + 1.f;
    if (CCSprite* icon = widgetSprite("tool_image.png")) {
        icon->setPosition(CCPoint(sepX * 0.5f, yc));
        addChild(icon);
    }
    CCScale9Sprite* box = widgetNineSliceOrEmpty("image_combox_bg.png");
    // Only the width is stretched; the height stays that of the picture.
    box->setPreferredSize(CCSize(kBoxWidth, box->getContentSize().height));
    box->setAnchorPoint(CCPoint(0.f, 0.5f));
    box->setPosition(CCPoint(sepX + kBoxX, yc));
    box->setTag(kImageFiltersBarBox);
    addChild(box);

    CCLabelTTF* name = CCLabelTTF::create(kNull, kNameFont, kNameFontSize);
    name->setColor(ccBLACK);
    name->setAnchorPoint(CCPoint(0.f, 0.5f));
    name->setPosition(CCPoint(sepX + kNameX, yc));
    name->setTag(kImageFiltersBarName);
    addChild(name);

    CCScale9Sprite* arrow = widgetNineSliceOrEmpty("image_combox_btn.png");
    CCControlButton* dropDown = CCControlButton::create(arrow);
    dropDown->setPreferredSize(CCSize(kDropDownWidth, arrow->getContentSize().height));
    dropDown->setAdjustBackgroundImage(false);
    dropDown->setPosition(CCPoint(sepX + kDropDownX, yc + 1.f));
    dropDown->setTouchPriority(kControlPriority);
    dropDown->setTag(kImageFiltersBarDropDown);
    dropDown->addTargetWithActionForControlEvents(this, cccontrol_selector(ImageFiltersBar::openImageFilters),
                                                  kTouchUpInside);
    addChild(dropDown);

    CCSprite* params = CCSprite::create();
    // The container covers the rest of the bar and is placed by its centre. With a width of 1000
    // and the separator at 50 its left edge is 229, its width 771 and its centre 614.5. The lower
    // limit of 0 keeps a narrow bar from giving a negative width.
    params->setContentSize(CCSize(std::fmax(0.f, width - (sepX + kParamsX)), height));
    params->setPosition(CCPoint((sepX + kParamsX + width) / 2.f, yc));
    params->setTag(kImageFiltersBarParams);
    addChild(params);
}

// The text belongs to the label, so the pointer holds only until the name is next set. An empty
// text is returned before the first layout.
const char* ImageFiltersBar::getFilterName() const
{
    auto* name = dynamic_cast<CCLabelTTF*>(getChildByTag(kImageFiltersBarName));
    return name ? name->getString() : "";
}

void ImageFiltersBar::openImageFilters(CCObject*, CCControlEvent)
{
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationOpenImageFiltersPanel", nullptr);
}

void ImageFiltersBar::clearParams()
{
    if (CCNode* params = getParamContainer())
        params->removeAllChildrenWithCleanup(true);
}

// Replaces whatever filter was shown. A payload that is no dictionary leaves the bar as it is,
// while a missing or unknown index empties it and shows "Null".
void ImageFiltersBar::setImageFiltersBar(CCObject* payload)
{
    CCDictionary* info = payloadDictionary(payload);
    if (!info)
        return;
    int index = kNoFilter;
    if (!payloadInt(info, "index", &index) || !knownFilter(index))
        index = kNoFilter;
    auto* name = dynamic_cast<CCLabelTTF*>(getChildByTag(kImageFiltersBarName));
    clearParams();
    if (index == kNoFilter) {
        if (name)
            name->setString(kNull);
        return;
    }
    char filterName[XRD_TEXT_BUFFER_SIZE] = {};
    XRD_GetAlgorithmName(index, filterName);
    // Ends the text even if the name fills the whole buffer.
    filterName[sizeof filterName - 1] = '\0';
    if (name)
        name->setString(filterName);

    // The cell width comes from the window and not from the bar. A window of 1024 with the
    // separator at 35 leaves 810, so a cell is 90 wide and parameter i starts at i * 90 in the
    // container.
    const float u = (CCDirector::sharedDirector()->getVisibleSize().width - getFirstSeparatorPositionX() - kParamsX) /
                    float(kCells);
    const float h = getContentSize().height;
    const int count = XRD_GetParamCount(index);
    for (int i = 0; i < count; ++i) {
        const UNI_VARIABLE d = XRD_GetParamInfo(index, i);
        // One byte longer than the field and zeroed, so a name that fills szName without a
        // terminator still ends.
        char label[sizeof d.szName + 1] = {};
        std::memcpy(label, d.szName, sizeof d.szName);
        // Both colour kinds get the same control. Other kinds get none, but their index still
        // counts, so their cell stays empty and the later tags remain true.
        if (d.nType == kColourAlphaParam || d.nType == kColourParam)
            addColourControl(info, i, label, u, h);
        else if (d.nType == kNumberParam)
            addNumberControl(info, i, label, u, h, d.minValue.fValue, d.maxValue.fValue, d.defaultValue.fValue);
    }
}

void ImageFiltersBar::addColourControl(CCDictionary* info, int i, const char* name, float u, float h)
{
    CCNode* params = getParamContainer();
    CCLabelTTF* label = paramLabel(name, kImageFiltersBarLabel + i);
    // The label is centred a quarter into the cell and the button begins at its middle: with 90
    // wide cells, parameter 2 has them at 202.5 and 225.
    label->setPosition(CCPoint(float(i) * u + 0.25f * u, h * 0.5f + 1.f));
    params->addChild(label);

    CCScale9Sprite* swatch = widgetNineSliceOrEmpty("text_fontColor.png");
    // White is the colour in place before the payload's channels are read.
    int r = 255, g = 255, b = 255;
    payloadInt(info, key("paramIndex%dRed", i), &r);
    payloadInt(info, key("paramIndex%dGreen", i), &g);
    payloadInt(info, key("paramIndex%dBlue", i), &b);
    swatch->setColor(ccc3(GLubyte(payloadChannel(r)), GLubyte(payloadChannel(g)), GLubyte(payloadChannel(b))));
    CCControlButton* button = CCControlButton::create(swatch);
    button->setAnchorPoint(CCPoint(0.f, 0.5f));
    button->setPosition(CCPoint(float(i) * u + 0.5f * u, h * 0.5f + 1.f));
    button->setAdjustBackgroundImage(false);
    button->setTag(kImageFiltersBarColour + i);
    button->setTouchPriority(kControlPriority);
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(ImageFiltersBar::openColorPanel),
                                                kTouchUpInside);
    params->addChild(button, kColourButtonZ);
}

void ImageFiltersBar::addNumberControl(CCDictionary* info, int i, const char* name, float u, float h, float minimum,
                                       float maximum, float start)
{
    CCNode* params = getParamContainer();
    CCLabelTTF* label = paramLabel(name, kImageFiltersBarLabel + i);
    label->setAnchorPoint(CCPoint(0.f, 0.5f));
    // Label and slider share a left edge an eighth into the cell and stand one above the other;
    // with h = 60 they are at 40 and 20.
    label->setPosition(CCPoint(float(i) * u + 0.125f * u, 2.f * h / 3.f));
    params->addChild(label);

    CCMyControlSlider* slider =
        CCMyControlSlider::create("property_sliderTrack.png", "property_sliderTrack.png", "property_sliderThumb.png");
    if (!slider)
        return;
    slider->setAnchorPoint(CCPoint(0.f, 0.5f));
    slider->setPosition(CCPoint(float(i) * u + 0.125f * u, h / 3.f));
    slider->setTag(kImageFiltersBarSlider + i);
    slider->setTouchPriority(kControlPriority);
    // The range is set before the value, so the value meets this filter's limits and not the
    // slider's initial ones. The handler is added last, so an event raised by setValue does not
    // send the starting value back to the view.
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    float value = start;
    payloadFloat(info, key("paramIndex%d", i), &value);
    slider->setValue(value);
    slider->addTargetWithActionForControlEvents(this, cccontrol_selector(ImageFiltersBar::sliderChanged),
                                                kTouchUpInside | kTouchUpOutside | kValueChanged);
    params->addChild(slider);
}

void ImageFiltersBar::sliderChanged(CCObject* sender, CCControlEvent event)
{
    auto* slider = dynamic_cast<CCMyControlSlider*>(sender);
    if (!slider || !m_pView)
        return;
    VARIABLE_VALUE value = {};
    value.fValue = slider->getValue();
    // Taking the base off the tag gives back the parameter's index.
    const int i = slider->getTag() - kImageFiltersBarSlider;
    // The last argument is true once the thumb is let go, inside or outside the slider, and false
    // for the changes on the way.
    if (event == kTouchUpInside || event == kTouchUpOutside)
        m_pView->layerSetFilterParam(i, value, true);
    else if (event == kValueChanged)
        m_pView->layerSetFilterParam(i, value, false);
}

void ImageFiltersBar::openColorPanel(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCNode*>(sender);
    if (!button)
        return;
    // Only one panel object is held at a time. The new one is given the button's tag, which is the
    // colour base plus the parameter's index.
    delete m_pColorPanel;
    m_pColorPanel = new MyColorPanelMac(button->getTag());
}

// Takes a picked colour to the button and to the view. All four values must be present and the
// index in range, or nothing changes.
void ImageFiltersBar::setImageFiltersBarColorBtn(CCObject* payload)
{
    CCDictionary* info = payloadDictionary(payload);
    int r = 0, g = 0, b = 0, i = 0;
    if (!payloadInt(info, "red", &r) || !payloadInt(info, "green", &g) || !payloadInt(info, "blue", &b) ||
        !payloadInt(info, "paramIndex", &i) || i < 0 || i >= kMaxParams)
        return;
    CCNode* params = getParamContainer();
    auto* button = params ? dynamic_cast<CCControlButton*>(params->getChildByTag(kImageFiltersBarColour + i)) : nullptr;
    // The filter may have changed since the panel opened, leaving no colour button at this index;
    // the colour is then dropped.
    if (!button || !m_pView)
        return;
    // Must come before the packing below, where a value above 255 would spill into the next
    // channel.
    r = payloadChannel(r), g = payloadChannel(g), b = payloadChannel(b);
    if (CCScale9Sprite* background = button->getBackgroundSpriteForState(CCControlStateNormal))
        background->setColor(ccc3(GLubyte(r), GLubyte(g), GLubyte(b)));
    VARIABLE_VALUE value = {};
    // Red takes the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 128 * 256 = 33023.
    value.nValue = r | g << 8 | b << 16;
    m_pView->layerSetFilterParam(i, value, true);
}
