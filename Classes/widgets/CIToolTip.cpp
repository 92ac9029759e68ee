/*
 * Keeps a list of tool-tip entries and mirrors them to the shell as world-space rectangles keyed
 * by id. Adding only fills the list; Refresh computes the rectangles and sends them, recording in
 * m_shownIds which ids the shell now shows. Removal and destruction consult that set, so only
 * rectangles still shown are withdrawn.
 */
#include "CIToolTip.h"

#include "ShellBridge.h"

using namespace cocos2d;

namespace {
int nGUID = 0;
constexpr int kGUIDLimit = 16777217;  // 2^24 + 1
} // namespace

int CIToolTip::getGUID()
{
    // Tested before the increment, so 16777216 is still handed out and the call after it starts
    // again at 0.
    if (nGUID >= kGUIDLimit)
        nGUID = 0;
    return nGUID++;
}

CIToolTip::CIToolTip(CCLayer* owner) : m_pOwnerLayer(owner) {}

CIToolTip::~CIToolTip()
{
    for (const TOOLTIP_ITEM& item : m_vecItems)
        withdraw(item);
}

int CIToolTip::AddToolTip(CCLayer* control, std::string text)
{
    m_vecItems.push_back(TOOLTIP_ITEM{getGUID(), control, CCRectZero, std::move(text)});
    return 0;
}

int CIToolTip::AddToolTipRect(CCRect* rect, std::string text)
{
    m_vecItems.push_back(TOOLTIP_ITEM{getGUID(), nullptr, rect ? *rect : CCRectZero, std::move(text)});
    return 0;
}

int CIToolTip::GetCount()
{
    return static_cast<int>(m_vecItems.size());
}

int CIToolTip::GetItemInfo(int index, TOOLTIP_ITEM* item)
{
    if (index < 0 || index >= GetCount())
        return -1;
    if (item)
        *item = m_vecItems[static_cast<size_t>(index)];
    return 0;
}

int CIToolTip::GetItemFromContrle(CCLayer* control)
{
    for (size_t i = 0; i < m_vecItems.size(); ++i) {
        if (m_vecItems[i].control == control)
            return static_cast<int>(i);
    }
    return -1;
}

// Entries may share a text: with the texts a, b, a and n 1 the answer is index 2. A negative n
// matches nothing.
int CIToolTip::GetItemFromString(std::string text, int n)
{
    int seen = 0;
    for (size_t i = 0; i < m_vecItems.size(); ++i) {
        if (m_vecItems[i].text != text)
            continue;
        if (seen == n)
            return static_cast<int>(i);
        ++seen;
    }
    return -1;
}

int CIToolTip::RemoveToolTip(int index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    // Withdrawn while the entry still exists, since the call to the shell needs its id and text.
    withdraw(m_vecItems[static_cast<size_t>(index)]);
    m_vecItems.erase(m_vecItems.begin() + index);
    return 0;
}

void CIToolTip::withdraw(const TOOLTIP_ITEM& item)
{
    if (m_shownIds.erase(item.id) > 0)
        refreshToolTipArea(item.id, 0, 0.f, 0.f, 0.f, 0.f, item.text);
}

void CIToolTip::Refresh(bool enable)
{
    if (!m_pOwnerLayer || !m_pOwnerLayer->getParent() || m_vecItems.empty())
        return;
    for (const TOOLTIP_ITEM& item : m_vecItems) {
        CCRect local = item.rect;
        CCAffineTransform transform;
        // A control is measured in its own space at each call, so its entry picks up a move or a
        // new size at the next Refresh; a fixed rectangle goes through the owner's transform.
        if (item.control) {
            const CCSize size = item.control->getContentSize();
            local = CCRect(0.f, 0.f, size.width, size.height);
            transform = item.control->nodeToWorldTransform();
        } else {
            transform = m_pOwnerLayer->nodeToWorldTransform();
        }
        // For a rotated node this is the upright box around the turned rectangle.
        const CCRect world = CCRectApplyAffineTransform(local, transform);
        if (enable)
            m_shownIds.insert(item.id);
        else
            m_shownIds.erase(item.id);
        refreshToolTipArea(item.id, enable ? 1 : 0, world.origin.x, world.origin.y, world.size.width,
                           world.size.height, item.text);
    }
}
