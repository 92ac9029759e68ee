/*
 * Keeps one current colour and passes it between the picker, the swatch and a row of stored
 * colours. Colour set from outside goes to the picker, whose report comes back through
 * colorPickerValueChanged; that method updates the swatch and posts the change. Pressing a stored
 * colour takes the same route, and the add button writes the current numbers into a slot. Two slot
 * indices tie these paths together: the slot now highlighted and the slot written next. The
 * widgets do not exist until the first setContentSize.
 */
#include "ColorPanel.h"

#include "WidgetImages.h"

#include <algorithm>

using namespace cocos2d;
using namespace cocos2d::extension;

// The extern declaration in the header is what gives this constant external linkage; a const
// pointer at namespace scope would otherwise be private to this source.
const char* const kNotificationColorPickerValueChanged = "notificationColorPickerValueChanged";

namespace {

constexpr int kItemCount = 7;
constexpr float kContentHeight = 60.f;   // the bottom strip with the custom colours
constexpr float kSwatchBand = 30.f;      // between the picker's top and the title bar
constexpr float kItemSize = 20.f;
constexpr float kItemY = 30.f;
constexpr float kAddButtonSize = 20.f;
constexpr float kBottomHeight = 25.f;
constexpr float kSeparatorY = 55.f;
// In cocos2d-x a lower value is asked first, so the button sees a touch before targets at priority
// 0.
constexpr int kAddButtonTouchPriority = -10;

int channel(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

ColorPanel::ColorPanel()
{
    setClassName("ColorPanel");
    // The null object filter accepts a post from whichever swatch sent it, and the sender arrives
    // as the argument of activeColorItem.
    CCNotificationCenter::sharedNotificationCenter()->addObserver(
        this, callfuncO_selector(ColorPanel::activeColorItem), kNotificationColorItemActive, nullptr);
}

ColorPanel::~ColorPanel()
{
    // The notification centre holds no reference to its observers, so an entry left behind would
    // call into a destroyed panel.
    CCNotificationCenter::sharedNotificationCenter()->removeObserver(this, kNotificationColorItemActive);
    removeAllChildrenWithCleanup(true);
    if (m_pColorPicker)
        m_pColorPicker->release();
}

void ColorPanel::makeParts()
{
    m_pContentLayer = CCLayer::create();
    addChild(m_pContentLayer, 1);

    m_pCurrentColor = widgetSprite("colorpanel_currentcolor.png");
    // An empty sprite stands in for an image that does not load, so the layout code can use the
    // pointer without a check.
    if (!m_pCurrentColor)
        m_pCurrentColor = CCSprite::create();
    m_pCurrentColor->setColor(ccc3(0, 0, 0));
    addChild(m_pCurrentColor, 1);
    m_pCurrentColorFrame = widgetSprite("colorpanel_currentcolorbg.png");
    if (!m_pCurrentColorFrame)
        m_pCurrentColorFrame = CCSprite::create();
    addChild(m_pCurrentColorFrame, 1);

    m_pColorPicker = CIColorPicker::create();
    m_pColorPicker->setColorPickerDelegate(this);
    addChild(m_pColorPicker, 1);

    m_pSeparator = widgetSprite("colorpanel_separator.png");
    if (!m_pSeparator)
        m_pSeparator = CCSprite::create();
    addChild(m_pSeparator, 0);

    m_pAddButton = CCControlButton::create(widgetNineSliceOrEmpty("colorpanel_addconfigcolor.png", widgetWholeImage));
    m_pAddButton->setPreferredSize(CCSize(kAddButtonSize, kAddButtonSize));
    m_pAddButton->addTargetWithActionForControlEvents(this, cccontrol_selector(ColorPanel::onColorConfig),
                                                      CCControlEventTouchUpInside);
    m_pAddButton->setTouchPriority(kAddButtonTouchPriority);
    m_pContentLayer->addChild(m_pAddButton, 1);
    addToolTip(m_pAddButton, "Add custom color");

    for (int i = 0; i < kItemCount; ++i) {
        CIColorItem* item = CIColorItem::create();
        item->setTag(i);
        m_colorItems.push_back(item);
        m_pContentLayer->addChild(item, 1);
    }

    m_pBottom = widgetSprite("colorpanel_bottom.png");
    if (!m_pBottom)
        m_pBottom = CCSprite::create();
    m_pContentLayer->addChild(m_pBottom, 0);
}

void ColorPanel::placeParts(float w, float h)
{
    const float t = getPanelBarHeight();
    m_pContentLayer->setPosition(CCPointZero);
    m_pContentLayer->setContentSize(CCSize(w, kContentHeight));

    // The centre of the 30 point band between the picker and the title bar, hence 15 below the
    // bar.
    const CCPoint swatchAt(w / 2.f, h - t - 15.f);
    m_pCurrentColor->setPosition(swatchAt);
    const CCSize swatch = m_pCurrentColor->getContentSize();
    m_pCurrentColorFrame->setPosition(swatchAt);
    // One point larger than the swatch both ways, which leaves half a point of frame showing on
    // each side.
    widgetScaleTo(m_pCurrentColorFrame, swatch.width + 1.f, swatch.height + 1.f);

    m_pColorPicker->setPosition(CCPoint(0.f, kContentHeight));
    m_pColorPicker->setContentSize(CCSize(w, std::max(0.f, h - t - kContentHeight - kSwatchBand)));

    m_pSeparator->setPosition(CCPoint(w / 2.f, kSeparatorY));
    // Stretched sideways only. The content size ignores the scale already applied, so repeated
    // layouts do not add up.
    widgetScaleTo(m_pSeparator, w, m_pSeparator->getContentSize().height);

    m_pAddButton->setPosition(CCPoint(w - 20.f, 12.f));

    // Eight equal gaps around the seven items.
    const float step = (w - 140.f) / 8.f;
    // With w = 200 the step is 7.5: the items start at 7.5, 35, 62.5 and so on to 172.5, and the
    // last ends 7.5 before the right edge.
    for (int i = 0; i < kItemCount; ++i) {
        CIColorItem* item = m_colorItems[size_t(i)];
        item->setContentSize(CCSize(kItemSize, kItemSize));
        item->setPosition(CCPoint(float(i + 1) * step + kItemSize * float(i), kItemY));
    }

    m_pBottom->setPosition(CCPoint(w / 2.f, 12.f));
    widgetScaleTo(m_pBottom, w, kBottomHeight);
}

void ColorPanel::setContentSize(const CCSize& size)
{
    CIPanel::setContentSize(size);
    removeButtonDone();
    // The content layer doubles as the sign that the parts exist, so a later resize moves them
    // without making them again.
    if (!m_pContentLayer)
        makeParts();
    placeParts(size.width, size.height);
}

void ColorPanel::colorPickerValueChanged(int r, int g, int b)
{
    // The numbers are stored before the post because listeners run inside it and read them back at
    // once.
    m_nR = channel(r);
    m_nG = channel(g);
    m_nB = channel(b);
    if (m_pCurrentColor)
        m_pCurrentColor->setColor(ccc3(GLubyte(m_nR), GLubyte(m_nG), GLubyte(m_nB)));
    CCNotificationCenter::sharedNotificationCenter()->postNotification(kNotificationColorPickerValueChanged);
}

void ColorPanel::setRGBColor(int r, int g, int b)
{
    m_nR = channel(r);
    m_nG = channel(g);
    m_nB = channel(b);
    // The swatch is left to the picker's report. Before the first layout there is no picker, and
    // just the numbers are kept.
    if (m_pColorPicker)
        m_pColorPicker->setRGBColor(float(m_nR), float(m_nG), float(m_nB));
}

void ColorPanel::getRGBColor(int* r, int* g, int* b)
{
    // A null pointer skips its channel, so a caller can ask for one of them.
    if (r)
        *r = m_nR;
    if (g)
        *g = m_nG;
    if (b)
        *b = m_nB;
}

int ColorPanel::indexOf(CCObject* item) const
{
    for (size_t i = 0; i < m_colorItems.size(); ++i) {
        // Only addresses are compared, so a null or foreign sender is never dereferenced and gives
        // -1.
        if (m_colorItems[i] == item)
            return int(i);
    }
    return -1;
}

void ColorPanel::activeColorItem(CCObject* sender)
{
    // Every swatch of the process posts the same name; only this panel's own items count.
    const int i = indexOf(sender);
    if (i < 0)
        return;
    // The pressed slot also becomes the next one written: after pressing slot 3, the add button
    // overwrites slot 3 and then moves on to 4.
    m_nNextSlot = i;
    m_nActiveSlot = i;
    for (CIColorItem* item : m_colorItems)
        item->setColorItemActive(item == sender);
    int r = 255, g = 255, b = 255;
    m_colorItems[size_t(i)]->getColorItemRGB(&r, &g, &b);
    setRGBColor(r, g, b);
}

void ColorPanel::onColorConfig(CCObject*, CCControlEvent)
{
    const int count = int(m_colorItems.size());
    if (m_nNextSlot < 0 || m_nNextSlot >= count)
        return;
    if (m_nActiveSlot != m_nNextSlot && m_nActiveSlot >= 0 && m_nActiveSlot < count)
        m_colorItems[size_t(m_nActiveSlot)]->setColorItemActive(false);
    CIColorItem* item = m_colorItems[size_t(m_nNextSlot)];
    item->setColorItemActive(true);
    item->setColorItemRGB(m_nR, m_nG, m_nB);
    m_nActiveSlot = m_nNextSlot;
    // Slot 6 is followed by slot 0, so an eighth stored colour replaces the oldest if no slot was
    // pressed in between.
    m_nNextSlot = (m_nNextSlot + 1) % count;
}
