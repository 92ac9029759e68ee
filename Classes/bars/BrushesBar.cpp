/*
 * Lays out a row of favourites from a list file and turns taps, drags and slider moves into calls
 * on the brush delegate and into a new file order. Setting the content size builds the row. From
 * then on a button's tag names its line in m_vecFavouriteNames and m_vecButtonSlots tells where it
 * stands, so a drag changes slots but not tags. Touches reach the bar first and are handed on to
 * the favourite under them. A drop that changes the order queues DelayProcess, which works out the
 * file's lines from the slots.
 */
#include "BrushesBar.h"

#include "BrushBarParts.h"
#include "BrushListFile.h"
#include "FileHelpers.h"
#include "WidgetImages.h"

#include <cmath>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// A lower number gets a touch earlier. The replace button and the sliders at -12 therefore take
// theirs before the bar, while the bar at -11 comes before the favourites at -10 and passes
// touches on to them itself, which lets it follow a drag.
constexpr int kBarPriority = -11;
constexpr int kFavouritePriority = -10;
constexpr int kReplacePriority = -12;
constexpr float kSideMargin = 20.f;   // a button's side is the bar's height less this
constexpr float kStepGap = 10.f;      // and the next one starts this much further
constexpr float kSameX = 0.1f;
constexpr float kSlideSeconds = 0.2f;
constexpr float kWriteDelay = 0.9f;
constexpr float kDragImageScale = 0.45f;
constexpr GLubyte kDragImageOpacity = 128;
constexpr int kWriteActionTag = 0x7B5;

using brushbar::tint;
using brushbar::wholeImage;

} // namespace

// Only the names are read here. The buttons need a height for their size, so they wait for
// setContentSize.
BrushesBar::BrushesBar()
{
    setTouchEnabled(true);
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(kBarPriority);
    m_strFavouritesPath = configFavouriteBrushFile();
    readBrushNameFromFile(m_strFavouritesPath);
}

BrushesBar::~BrushesBar()
{
    // The waiting order is worked out from the buttons, so this must run before the children are
    // removed. One call is enough for several drops, since it writes the whole current order.
    if (m_nPendingWrites > 0)
        DelayProcess();
    removeAllChildren();
}

// Replaces the names alone. Existing buttons keep tags that point into the old list, so initUI has
// to follow once there are buttons.
void BrushesBar::readBrushNameFromFile(const std::string& path)
{
    m_vecFavouriteNames = BrushListFile::read(path);
}

void BrushesBar::setContentSize(const CCSize& size)
{
    CIBar::setContentSize(size);
    initUI(size.height);
}

// The tag is the line's index and keeps that value when the button is dragged elsewhere. The
// caller must pass an index within the list and leave out a null result.
CCControlButton* BrushesBar::makeFavouriteButton(int index, float side, CCPoint at)
{
    const std::string& name = m_vecFavouriteNames[static_cast<size_t>(index)];
    CCScale9Sprite* picture = widgetNineSliceOrEmpty((name + "_prev.png").c_str(), wholeImage);
    CCControlButton* button = CCControlButton::create(picture);
    if (!button)
        return nullptr;
    button->setPreferredSize(CCSize(side, side));
    button->setTag(index);
    button->setPosition(at);
    button->setTouchPriority(kFavouritePriority);
    // The drag event comes to the same handler as the tap, and selectBrush tells them apart.
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(BrushesBar::selectBrush),
                                                CCControlEventTouchUpInside | CCControlEventTouchDragInside);
    addChild(button);
    return button;
}

// Runs on every resize and refresh; the favourites are made anew, the replace button is kept. With
// h = 60 a side is 40 and a step 50, so three lines put slots 50, 100 and 150 right of the first
// separator, the replace button at 200 and the closing separator at 250.
void BrushesBar::initUI(float h)
{
    const float y = h / 2.f + 1.f;
    const float side = h - kSideMargin;
    const float step = side + kStepGap;
    float x = getFirstSeparatorPositionX();
    brushbar::placeIcon(this, m_pIcon, "tool_brush.png", CCPoint(x / 2.f, y));
    x = makeFavouriteSlots(x, y, side, step);
    x += step;
    placeReplaceButton(CCPoint(x, y), side);
    x += step;
    brushbar::placeSeparator(this, m_pButtonSeparator, h, CCPoint(x, y));
    m_sliders.layout(this, x, y, kReplacePriority, this, cccontrol_selector(BrushesBar::sliderValueChanged));
}

float BrushesBar::makeFavouriteSlots(float x, float y, float side, float step)
{
    // Every favourite line of the first eight has a slot; a name that cannot stand for a brush leaves its slot
    // empty, so slot i always stands for line i.
    removeFavouriteButtons();
    m_vecSlots.clear();
    const int shown = std::min<int>(kFavouriteSlots, static_cast<int>(m_vecFavouriteNames.size()));
    for (int i = 0; i < shown; ++i) {
        x += step;
        m_vecSlots.push_back(CCPoint(x, y));
        if (!BrushListFile::isUsableName(m_vecFavouriteNames[static_cast<size_t>(i)]))
            continue;
        if (CCControlButton* button = makeFavouriteButton(i, side, CCPoint(x, y))) {
            m_vecButtons.push_back(button);
            m_vecButtonSlots.push_back(i);
        }
    }
    // The rebuilt row need not hold a button with the old tag, so the index is taken again from
    // the call's result.
    m_nCurrentIndex = brushbar::tintCurrent(m_vecButtons, m_nCurrentIndex);
    return x;
}

void BrushesBar::placeReplaceButton(const CCPoint& at, float side)
{
    if (!m_pReplaceButton) {
        m_pReplaceButton = CCControlButton::create(widgetNineSliceOrEmpty("property_brush_replace.png"));
        if (m_pReplaceButton) {
            m_pReplaceButton->setTouchPriority(kReplacePriority);
            m_pReplaceButton->addTargetWithActionForControlEvents(
                this, cccontrol_selector(BrushesBar::replaceBrush), CCControlEventTouchUpInside);
            addChild(m_pReplaceButton);
        }
    }
    // Size and place are set on each layout, as the button outlives the height it was made for.
    if (m_pReplaceButton) {
        m_pReplaceButton->setPreferredSize(CCSize(side, side));
        m_pReplaceButton->setPosition(at);
    }
}

// Clears both parallel lists together, since entry i of one belongs to entry i of the other. The
// touched button is forgotten too, or the next touch event would go to a button that has been
// removed.
void BrushesBar::removeFavouriteButtons()
{
    for (CCControlButton* button : m_vecButtons)
        removeChild(button, true);
    m_vecButtons.clear();
    m_vecButtonSlots.clear();
    m_pTouchedButton = nullptr;
}

CCControlButton* BrushesBar::getButtonWithTag(int tag) const
{
    return brushbar::buttonWithTag(m_vecButtons, tag);
}

const std::string* BrushesBar::currentName() const
{
    return BrushListFile::usableNameAt(m_vecFavouriteNames, m_nCurrentIndex);
}

void BrushesBar::setCurrentBrush()
{
    if (const std::string* name = currentName())
        m_sliders.choose(*name, m_pDelegate);
    // without a favourite the brush in use stays
}

void BrushesBar::setSliderValueFromRecord()
{
    if (const std::string* name = currentName())
        m_sliders.setFromRecord(*name);
}

// Handles the tap and drag events, and is also called directly by replaceBrush and refreshBrushes
// with a tap event to select a button in code. The delegate is asked before any state changes;
// without a delegate the highlight moves all the same.
void BrushesBar::selectBrush(CCObject* sender, CCControlEvent event)
{
    auto* button = dynamic_cast<CCControlButton*>(sender);
    if (!button)
        return;
    if (event == CCControlEventTouchDragInside) {
        startDrag(button);
        return;
    }
    if (event != CCControlEventTouchUpInside)
        return;
    const int tag = button->getTag();
    if (tag < 0 || static_cast<size_t>(tag) >= m_vecFavouriteNames.size())
        return;
    const std::string& name = m_vecFavouriteNames[static_cast<size_t>(tag)];
    // A brush the package lacks leaves the one in use, and so the highlight.
    if (m_pDelegate && !m_pDelegate->setBrush(name.c_str()))
        return;
    // White goes on before grey because both may be the same button: tapping the current favourite
    // would otherwise end with its highlight gone.
    tint(getButtonWithTag(m_nCurrentIndex), ccWHITE);
    m_nCurrentIndex = tag;
    tint(button, ccGRAY);
    // Comes after the index has changed, as the record is looked up by the current name.
    setSliderValueFromRecord();
}

void BrushesBar::replaceBrush(CCObject*, CCControlEvent)
{
    // Looks by slot and not by tag, since after a drag the button standing in the eighth slot may
    // carry another line's tag.
    if (CCControlButton* button = getButtonFromPos(kReplaceSlot, 0)) {
        button->setHighlighted(true);
        selectBrush(button, CCControlEventTouchUpInside);
    }
    // Also without an eighth favourite: the selector is where a short favourites file is mended.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationActiveAddBrushPanel");
}

// Takes the names from the file and rebuilds the buttons in its order, so a drop still waiting for
// its write must be flushed before this is called.
void BrushesBar::refreshBrushes()
{
    m_strFavouritesPath = configFavouriteBrushFile();
    readBrushNameFromFile(m_strFavouritesPath);
    initUI(getContentSize().height);
    if (m_vecButtons.empty())
        return;
    // The eighth is the brush just picked in the selector; a shorter list ends with it.
    CCControlButton* chosen = static_cast<int>(m_vecFavouriteNames.size()) >= kFavouriteSlots
                                  ? getButtonWithTag(kReplaceSlot)
                                  : nullptr;
    // Reached with a short list, and also when the eighth line has no button because its name is
    // unusable.
    if (!chosen)
        chosen = m_vecButtons.back();
    selectBrush(chosen, CCControlEventTouchUpInside);
}

void BrushesBar::sliderValueChanged(CCObject* sender, CCControlEvent)
{
    auto* slider = dynamic_cast<CCControlSlider*>(sender);
    if (!slider)
        return;
    m_sliders.apply(slider->getTag(), slider->getValue(), m_pDelegate, currentName());
    // A delay of 0 leaves the drawing to the scheduler's next pass, so several changes before it
    // can be drawn together.
    scheduleOnce(schedule_selector(BrushesBar::showSliderLabels), 0.f);
}

// Gives an index that is good for m_vecButtons and m_vecButtonSlots alike, or -1 for a button that
// is not a favourite.
int BrushesBar::buttonPosition(CCControlButton* button) const
{
    for (size_t i = 0; i < m_vecButtons.size(); ++i)
        if (m_vecButtons[i] == button)
            return static_cast<int>(i);
    return -1;
}

int BrushesBar::getButtonIndex(CCControlButton* button)
{
    const int i = buttonPosition(button);
    return i < 0 ? -1 : m_vecButtonSlots[static_cast<size_t>(i)];
}

// Counts n from 0 in the order of m_vecButtons, so n = 1 asks whether a slot is held twice. Hidden
// buttons are passed over, which makes the dragged one's slot look empty to the buttons sliding
// into it.
CCControlButton* BrushesBar::getButtonFromPos(int slot, int n)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_vecSlots.size() || m_vecButtons.empty())
        return nullptr;
    for (size_t i = 0; i < m_vecButtons.size(); ++i) {
        if (m_vecButtonSlots[i] != slot || !m_vecButtons[i]->isVisible())
            continue;
        if (n-- == 0)
            return m_vecButtons[i];
    }
    return nullptr;
}

void BrushesBar::moveButtonToSlot(CCControlButton* button, int slot, float seconds)
{
    const int i = buttonPosition(button);
    if (i < 0 || slot < 0 || static_cast<size_t>(slot) >= m_vecSlots.size())
        return;
    // The slot is recorded before the slide ends, so the next dragTo already finds the button at
    // its goal.
    m_vecButtonSlots[static_cast<size_t>(i)] = slot;
    // A new move of the button replaces the one under way.
    button->stopActionByTag(button->getTag());
    if (seconds <= 0.f) {
        button->setPosition(m_vecSlots[static_cast<size_t>(slot)]);
        return;
    }
    CCAction* move = CCMoveTo::create(seconds, m_vecSlots[static_cast<size_t>(slot)]);
    move->setTag(button->getTag());
    button->runAction(move);
}

void BrushesBar::startDrag(CCControlButton* sender)
{
    // The drag event keeps coming while the pointer moves, and the existing image stops a second
    // start. Only the current favourite can be dragged.
    if (m_pDragImage || sender->getTag() != m_nCurrentIndex)
        return;
    const int slot = getButtonIndex(sender);
    if (slot < 0)
        return;
    const std::string& name = m_vecFavouriteNames[static_cast<size_t>(sender->getTag())];
    m_pDragImage = widgetNineSlice((name + "_prev.png").c_str(), wholeImage);
    if (m_pDragImage) {
        m_pDragImage->setScale(kDragImageScale);
        m_pDragImage->setOpacity(kDragImageOpacity);
        m_pDragImage->setPosition(sender->getPosition());
        addChild(m_pDragImage, 2);
    } else {
        // Without its picture the drag still works; an empty sprite stands in.
        m_pDragImage = CCScale9Sprite::create();
        addChild(m_pDragImage, 2);
    }
    // Being hidden also marks the button as the dragged one: drop finds it by this, and
    // getButtonFromPos leaves it out.
    sender->setVisible(false);
    m_nDragOriginSlot = slot;
    m_nDragCurrentSlot = slot;
}

void BrushesBar::dragTo(float x)
{
    const int n = static_cast<int>(m_vecSlots.size());
    if (n == 0 || m_nDragCurrentSlot < 0)
        return;
    // A pointer right on a slot's centre counts for that slot (not for the first one).
    int k = 0;
    for (int i = 0; i + 1 < n; ++i)
        if (m_vecSlots[static_cast<size_t>(i)].x <= x && x < m_vecSlots[static_cast<size_t>(i + 1)].x)
            k = i;
    if (x > m_vecSlots[static_cast<size_t>(n - 1)].x)
        k = n - 1;
    if (k == m_nDragCurrentSlot)
        return;
    // Slides the buttons between the gap and the new slot by one place towards the gap. From slot
    // 5 to slot 2, the buttons at 4, 3 and 2 go to 5, 4 and 3. The one next to the gap goes first,
    // so each enters a slot just vacated and no lookup meets a button already moved. Slots without
    // a button are skipped.
    if (k < m_nDragCurrentSlot) {
        for (int s = m_nDragCurrentSlot - 1; s >= k; --s)
            if (CCControlButton* button = getButtonFromPos(s, 0))
                moveButtonToSlot(button, s + 1, kSlideSeconds);
    } else {
        for (int s = m_nDragCurrentSlot + 1; s <= k; ++s)
            if (CCControlButton* button = getButtonFromPos(s, 0))
                moveButtonToSlot(button, s - 1, kSlideSeconds);
    }
    m_nDragCurrentSlot = k;
}

// Runs at the end of every touch; without a drag there is no hidden button and no image, so it
// only resets the drag slots.
void BrushesBar::drop()
{
    CCControlButton* dragged = nullptr;
    for (CCControlButton* button : m_vecButtons)
        if (!button->isVisible())
            dragged = button;
    if (dragged) {
        dragged->setVisible(true);
        // Back at its origin the button's recorded slot is still right, so neither a move nor a
        // write is needed.
        if (m_nDragCurrentSlot >= 0 && m_nDragCurrentSlot != m_nDragOriginSlot) {
            moveButtonToSlot(dragged, m_nDragCurrentSlot, 0.f);
            ++m_nPendingWrites;
            CCAction* later = CCSequence::create(CCDelayTime::create(kWriteDelay),
                                                 CCCallFunc::create(this, callfunc_selector(BrushesBar::DelayProcess)),
                                                 nullptr);
            later->setTag(kWriteActionTag);
            runAction(later);
        }
    }
    m_nDragOriginSlot = -1;
    m_nDragCurrentSlot = -1;
    if (m_pDragImage) {
        removeChild(m_pDragImage, true);
        m_pDragImage = nullptr;
    }
}

// Builds the file's lines from where the buttons stand. With A, B, C, D and A dragged to the third
// slot, B and C move up and the lines become B, C, A, D. The names in memory keep their old order,
// because the tags still point into it.
void BrushesBar::DelayProcess()
{
    if (m_nPendingWrites > 0)
        --m_nPendingWrites;
    const int slots = static_cast<int>(m_vecSlots.size());
    // Two buttons at one slot: the second goes to the first empty slot.
    for (int s = 0; s < slots; ++s) {
        CCControlButton* second = getButtonFromPos(s, 1);
        if (!second)
            continue;
        for (int e = 0; e < slots; ++e)
            if (!getButtonFromPos(e, 0)) {
                moveButtonToSlot(second, e, 0.f);
                break;
            }
    }
    // The lines of the slots without a button (names that have none) fill the empty slots in their order.
    std::vector<std::string> unshown;
    for (int i = 0; i < slots; ++i)
        if (!getButtonWithTag(i))
            unshown.push_back(m_vecFavouriteNames[static_cast<size_t>(i)]);
    size_t nextUnshown = 0;
    std::vector<std::string> lines;
    for (size_t i = 0; i < m_vecFavouriteNames.size(); ++i) {
        if (static_cast<int>(i) < slots) {
            if (CCControlButton* button = getButtonFromPos(static_cast<int>(i), 0)) {
                lines.push_back(m_vecFavouriteNames[static_cast<size_t>(button->getTag())]);
                continue;
            }
            if (nextUnshown < unshown.size()) {
                lines.push_back(unshown[nextUnshown++]);
                continue;
            }
        }
        // Lines beyond the slots are copied through, so a ninth favourite stays ninth.
        lines.push_back(m_vecFavouriteNames[i]);
    }
    m_strFavouritesPath = configFavouriteBrushFile();
    BrushListFile::write(m_strFavouritesPath, lines);
}

void BrushesBar::flushPendingWrites()
{
    if (m_nPendingWrites <= 0)
        return;
    // stopActionByTag ends one action per call, and each drop has queued its own.
    while (getActionByTag(kWriteActionTag))
        stopActionByTag(kWriteActionTag);
    // One write holds the order of all the drops, and DelayProcess takes this 1 down to 0.
    m_nPendingWrites = 1;
    DelayProcess();
}

void BrushesBar::onExit()
{
    flushPendingWrites();
    CIBar::onExit();
}

// Offers the touch to the favourites by hand and remembers the one that takes it for the later
// phases. Touches between the buttons are claimed as well.
bool BrushesBar::ccTouchBegan(CCTouch* touch, CCEvent* event)
{
    if (!containsTouchLocation(touch))
        return false;
    m_pTouchedButton = nullptr;
    for (int tag = 0; tag < kFavouriteSlots && !m_pTouchedButton; ++tag) {
        CCControlButton* button = getButtonWithTag(tag);
        if (button && button->ccTouchBegan(touch, event))
            m_pTouchedButton = button;
    }
    return true;
}

void BrushesBar::ccTouchMoved(CCTouch* touch, CCEvent* event)
{
    // The button goes first, since its drag event may create the image through startDrag; the same
    // move then places it under the pointer.
    if (m_pTouchedButton)
        m_pTouchedButton->ccTouchMoved(touch, event);
    if (!m_pDragImage)
        return;
    const CCPoint at = convertTouchToNodeSpace(touch);
    m_pDragImage->setPosition(at);
    dragTo(at.x);
}

void BrushesBar::ccTouchEnded(CCTouch* touch, CCEvent* event)
{
    // The drop comes first so that the button is visible and in its new slot when its own touch
    // end, which may select it, is handled.
    drop();
    if (m_pTouchedButton)
        m_pTouchedButton->ccTouchEnded(touch, event);
    m_pTouchedButton = nullptr;
}

void BrushesBar::ccTouchCancelled(CCTouch* touch, CCEvent* event)
{
    // A lost press drops where it stands, so no button stays hidden.
    drop();
    if (m_pTouchedButton)
        m_pTouchedButton->ccTouchCancelled(touch, event);
    m_pTouchedButton = nullptr;
}

void BrushesBar::showSliderLabels(float)
{
    m_sliders.showPending();
}
