/*
 * Shows one colour as a tinted picture over a frame and announces presses on it through the
 * notification centre. A press does not change the item itself: an observer has to call
 * setColorItemActive, and from then on setColorItemRGB takes effect. State and colour live in
 * members as well as in the sprites, so both can be set before the first setContentSize creates
 * the parts.
 */
#include "CIColorItem.h"

#include "CITouchPriority.h"
#include "WidgetImages.h"

#include <algorithm>

using namespace cocos2d;

const char* const kNotificationColorItemActive = "notificationColorItemActive";

namespace {
const ccColor3B kFrameGrey = {192, 192, 192};
const ccColor3B kFrameBlack = {0, 0, 0};

// Clamping comes before the narrowing cast, because a plain cast would wrap: 300 would become 44
// instead of 255.
GLubyte channel(int c)
{
    return static_cast<GLubyte>(std::clamp(c, 0, 255));
}
} // namespace

CIColorItem::CIColorItem()
{
    setTouchEnabled(true);
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kCIPriorityControl);
}

CIColorItem::~CIColorItem()
{
    removeAllChildren();
}

void CIColorItem::setContentSize(const CCSize& size)
{
    CCLayer::setContentSize(size);
    const float w = size.width, h = size.height;
    if (!m_bPartsMade) {
        m_bPartsMade = true;
        m_pFrame = CCLayerColor::create(ccc4(kFrameGrey.r, kFrameGrey.g, kFrameGrey.b, 255));
        if (m_pFrame) {
            // The item may have been activated before its first layout, when there was no frame to
            // colour, so the stored flag is applied here.
            m_pFrame->setColor(m_bActive ? kFrameBlack : kFrameGrey);
            addChild(m_pFrame, 0);
        }
        m_pSwatch = widgetSprite("coloritem.png");
        if (m_pSwatch) {
            m_pSwatch->setColor(ccc3(channel(m_nR), channel(m_nG), channel(m_nB)));
            addChild(m_pSwatch, 1);
        }
    }
    if (m_pFrame) {
        m_pFrame->setPosition(CCPointZero);
        m_pFrame->setContentSize(CCSize(w, h));
    }
    if (m_pSwatch) {
        const float imageWidth = m_pSwatch->getContentSize().width;
        // One scale serves both directions and comes from the width alone, so the picture is
        // expected to be square. An 18 point image in a 20 wide item gets scale 1, leaving one
        // point of frame on each side.
        m_pSwatch->setScale(imageWidth > 0.f ? (w - 2.f) / imageWidth : 1.f);
        m_pSwatch->setPosition(CCPoint(w / 2.f, h / 2.f));
    }
}

void CIColorItem::setColorItemActive(bool active)
{
    m_bActive = active;
    if (m_pFrame)
        m_pFrame->setColor(active ? kFrameBlack : kFrameGrey);
}

void CIColorItem::setColorItemRGB(int r, int g, int b)
{
    if (!m_bActive)
        return;
    // The raw numbers are kept and just the tint is clamped, so after a red of 300 getColorItemRGB
    // gives back 300 while the swatch shows 255.
    m_nR = r;
    m_nG = g;
    m_nB = b;
    if (m_pSwatch)
        m_pSwatch->setColor(ccc3(channel(r), channel(g), channel(b)));
}

void CIColorItem::getColorItemRGB(int* r, int* g, int* b)
{
    if (r)
        *r = m_nR;
    if (g)
        *g = m_nG;
    if (b)
        *b = m_nB;
}

bool CIColorItem::ccTouchBegan(CCTouch* touch, CCEvent*)
{
    const CCRect rect(0.f, 0.f, m_obContentSize.width, m_obContentSize.height);
    if (!rect.containsPoint(convertTouchToNodeSpace(touch)))
        return false;
    // Observers run inside this call and receive the item as the notification's object. The press
    // is claimed whether or not anyone listens.
    CCNotificationCenter::sharedNotificationCenter()->postNotification(kNotificationColorItemActive, this);
    return true;
}
