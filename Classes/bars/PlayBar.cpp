/*
 * Lays out the playback controls in one row and turns clicks into notifications. Speed, paused
 * look and progress live in plain members, while the controls are thrown away and rebuilt from
 * them on each size change. Therefore the control pointers are null between removeControls and
 * initUI, and the methods that update a control test its pointer first. Progress and play state
 * come back as notifications with a CCInteger, which update the members and whatever controls
 * exist.
 */
#include "PlayBar.h"

#include "WidgetImages.h"

#include <algorithm>
#include <cstdio>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

const char* const kPlayImage = "property_play_play.png";
const char* const kPauseImage = "property_play_pause.png";
constexpr int kButtonTouchPriority = -10;
constexpr int kButtonCount = 6;
// One gap before the first button, one on each side of the speed label, one after the track and
// one at the right edge.
constexpr int kGapCount = 5;
constexpr float kMinGap = 30.f;
// The room the track gives up when the gaps would fall under their minimum: the five gaps of kMinGap.
constexpr float kNarrowTrackMargin = kGapCount * kMinGap;
constexpr float kMinTrackWidth = 1.f;

// A missing image counts as zero width in the layout.
CCSize imageSize(const char* file)
{
    CCTexture2D* texture = widgetTexture(file);
    return texture ? texture->getContentSize() : CCSizeZero;
}

CCNotificationCenter* centre()
{
    return CCNotificationCenter::sharedNotificationCenter();
}

} // namespace

PlayBar::PlayBar()
{
    // The centre keeps a plain pointer to its observer, so the destructor has to remove both
    // registrations or a later post would reach a dead bar.
    centre()->addObserver(this, callfuncO_selector(PlayBar::setProgress), "notificationPlayProgressValue", nullptr);
    centre()->addObserver(this, callfuncO_selector(PlayBar::setPlayPauseState), "notificationSetPlayPauseState",
                          nullptr);
}

PlayBar::~PlayBar()
{
    centre()->removeObserver(this, "notificationPlayProgressValue");
    centre()->removeObserver(this, "notificationSetPlayPauseState");
    removeAllChildren();
}

void PlayBar::removeControls()
{
    // Removes the controls one by one, because removeAllChildren would take the bar's background
    // too. The parent holds the reference to each control, so the pointers are cleared right
    // after.
    CCNode* controls[] = {m_pSpeedLabel, m_pProgress, m_pPlayAgain, m_pPlayPause, m_pSpeedUp,
                          m_pSpeedDown,  m_pEdit,     m_pExit,      m_pIcon,      m_pTrack};
    for (CCNode* node : controls) {
        if (node)
            removeChild(node, true);
    }
    m_pSpeedLabel = nullptr;
    m_pProgress = nullptr;
    m_pPlayAgain = m_pPlayPause = m_pSpeedUp = m_pSpeedDown = m_pEdit = m_pExit = nullptr;
    m_pIcon = m_pTrack = nullptr;
}

void PlayBar::setContentSize(const CCSize& size)
{
    // The old controls must go first: initUI adds a full new set without looking for an existing
    // one.
    removeControls();
    CIBar::setContentSize(size);
    initUI(size.width, size.height);
}

// The size comes from the caller, so all six buttons share one size even if their images differ.
// The bar's child list keeps the button alive.
CCControlButton* PlayBar::makeButton(const char* file, const CCSize& size, SEL_CCControlHandler action)
{
    CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty(file, widgetWholeImage));
    button->setPreferredSize(size);
    button->setTouchPriority(kButtonTouchPriority);
    button->addTargetWithActionForControlEvents(this, action, CCControlEventTouchUpInside);
    addChild(button, 1);
    return button;
}

// Walks from left to right, passing centre positions along: each step adds half of the previous
// control, one gap and half of the next control.
void PlayBar::initUI(float w, float h)
{
    const float sepX = getFirstSeparatorPositionX();
    const float y = h / 2.f;
    addIcon(sepX, y);
    const Layout layout = layOut(w, sepX);
    const float lastX = addPlayButtons(layout, sepX + layout.gap + layout.button.width / 2.f, y);
    const float labelX = lastX + layout.button.width / 2.f + layout.gap + layout.labelWidth / 2.f;
    addSpeedLabel(labelX, y);
    const float trackX = labelX + layout.labelWidth / 2.f + layout.gap + layout.trackWidth / 2.f;
    addTrack(layout, trackX, y);
    addEditAndExit(layout, trackX + layout.trackWidth / 2.f + layout.gap + layout.button.width / 2.f, y);
}

void PlayBar::addIcon(float sepX, float y)
{
    m_pIcon = widgetSprite("tool_play.png");
    if (!m_pIcon)
        m_pIcon = CCSprite::create();
    m_pIcon->setPosition(CCPoint(sepX / 2.f, y + 1.f));
    addChild(m_pIcon, 1);
}

// Shares the width right of the separator between six buttons, the label, the track and five equal
// gaps. Say 660 is free, with buttons 40 wide, a label of 30 and a track of 300: 420 remains after
// the buttons, and the gap would be (420 - 300 - 30) / 5 = 18. That is under 30, so the gap
// becomes 30 and the track 420 - 30 - 150 = 240, at scale 0.8.
PlayBar::Layout PlayBar::layOut(float w, float sepX) const
{
    Layout layout;
    layout.button = imageSize("property_play_again.png");
    const float bw = layout.button.width;
    float tw = imageSize("property_play_track.png").width;
    // Measured with the longest speed text, so the row doesn't shift when the speed changes.
    CCLabelTTF* probe = CCLabelTTF::create("X32", "Arial", 14.f);
    const float lw = probe->getContentSize().width;
    const float avail = (w - sepX) - float(kButtonCount) * bw;
    float gap = (avail - tw - lw) / float(kGapCount);
    float trackScale = 1.f;
    if (gap < kMinGap) {
        // The track gives way, but keeps a pixel however narrow the window.
        const float narrowed = std::max(kMinTrackWidth, avail - lw - kNarrowTrackMargin);
        // A missing track image has zero width, and the test avoids dividing by it.
        trackScale = tw > 0.f ? narrowed / tw : 1.f;
        tw = narrowed;
        gap = kMinGap;
    }
    layout.trackWidth = tw;
    layout.labelWidth = lw;
    layout.gap = gap;
    layout.trackScale = trackScale;
    return layout;
}

float PlayBar::addPlayButtons(const Layout& layout, float x, float y)
{
    const CCSize& button = layout.button;
    const float bw = button.width;
    m_pSpeedDown = makeButton("property_play_speeddown.png", button, cccontrol_selector(PlayBar::onSpeedDown));
    m_pSpeedDown->setPosition(CCPoint(x, y));
    x += bw;
    m_pPlayAgain = makeButton("property_play_again.png", button, cccontrol_selector(PlayBar::onPlayAgain));
    m_pPlayAgain->setPosition(CCPoint(x, y));
    x += bw;
    // The image shows what a click will do: play while paused, pause while playing.
    m_pPlayPause = makeButton(m_bPaused ? kPlayImage : kPauseImage, button,
                              cccontrol_selector(PlayBar::onPlayOrPause));
    m_pPlayPause->setPosition(CCPoint(x, y));
    x += bw;
    m_pSpeedUp = makeButton("property_play_speedup.png", button, cccontrol_selector(PlayBar::onSpeedUp));
    m_pSpeedUp->setPosition(CCPoint(x, y));
    return x;
}

void PlayBar::addSpeedLabel(float labelX, float y)
{
    m_pSpeedLabel = CCLabelTTF::create("X32", "Arial", 15.f);
    m_pSpeedLabel->setColor(ccBLACK);  // the bar's strip is light, as under every bar's labels
    // Needs m_pSpeedLabel to be set already, since showSpeed returns without it; it replaces the
    // measuring text with the stored speed.
    showSpeed();
    m_pSpeedLabel->setPosition(CCPoint(labelX, y));
    addChild(m_pSpeedLabel, 1);
}

void PlayBar::addTrack(const Layout& layout, float trackX, float y)
{
    m_pTrack = widgetSprite("property_play_track.png");
    if (!m_pTrack)
        m_pTrack = CCSprite::create();
    m_pTrack->setScaleX(layout.trackScale);
    m_pTrack->setPosition(CCPoint(trackX, y));
    addChild(m_pTrack, 0);
    CCSprite* fill = widgetSprite("property_play_process.png");
    m_pProgress = CCProgressTimer::create(fill ? fill : CCSprite::create());
    m_pProgress->setType(kCCProgressTimerTypeBar);
    // A midpoint at the left and a change rate along x alone make the fill grow from left to
    // right. It shares the track's scale and position to stay on top of it.
    m_pProgress->setMidpoint(CCPoint(0.f, 0.f));
    m_pProgress->setBarChangeRate(CCPoint(1.f, 0.f));
    m_pProgress->setScaleX(layout.trackScale);
    m_pProgress->setPercentage(float(m_nProgress));
    m_pProgress->setPosition(CCPoint(trackX, y));
    addChild(m_pProgress, 1);
}

void PlayBar::addEditAndExit(const Layout& layout, float x, float y)
{
    m_pEdit = makeButton("property_play_edit.png", layout.button, cccontrol_selector(PlayBar::onEdit));
    m_pEdit->setPosition(CCPoint(x, y));
    m_pExit = makeButton("property_play_exit.png", layout.button, cccontrol_selector(PlayBar::onExit));
    m_pExit->setPosition(CCPoint(x + layout.button.width, y));
}

void PlayBar::showSpeed()
{
    if (!m_pSpeedLabel)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "X%d", m_nSpeed);
    m_pSpeedLabel->setString(text);
}

void PlayBar::postSpeed()
{
    centre()->postNotification("notificationPlaySpeedValue", CCInteger::create(m_nSpeed));
}

void PlayBar::showPlayPauseImage()
{
    if (!m_pPlayPause)
        return;
    // The layout's size is put back after the swap, so the new image can't resize the button.
    const CCSize size = m_pPlayPause->getPreferredSize();
    m_pPlayPause->setBackgroundSpriteForState(
        widgetNineSliceOrEmpty(m_bPaused ? kPlayImage : kPauseImage, widgetWholeImage), CCControlStateNormal);
    m_pPlayPause->setPreferredSize(size);
}

void PlayBar::reset()
{
    m_nSpeed = kMaxSpeed;
    showSpeed();
    postSpeed();
    if (m_pProgress)
        m_pProgress->setPercentage(0.f);
}

void PlayBar::setProgress(CCObject* percent)
{
    auto* value = dynamic_cast<CCInteger*>(percent);
    if (!value)
        return;
    if (m_pProgress)
        m_pProgress->setPercentage(float(value->getValue()));
    // The stored value is kept within 0 to 100 for the next rebuild: 140 is kept as 100.
    m_nProgress = std::clamp(value->getValue(), 0, 100);
}

void PlayBar::setPlayPauseState(CCObject* state)
{
    auto* value = dynamic_cast<CCInteger*>(state);
    if (!value)
        return;
    if (value->getValue() == 0)
        m_bPaused = true;
    else if (value->getValue() == 1)
        m_bPaused = false;
    showPlayPauseImage();
}

void PlayBar::onSpeedDown(CCObject*, CCControlEvent)
{
    // Halving stops at 1, so the speed can't reach 0. The value is posted even when it didn't
    // change.
    if (m_nSpeed >= 2)
        m_nSpeed /= 2;
    showSpeed();
    postSpeed();
}

void PlayBar::onPlayAgain(CCObject*, CCControlEvent)
{
    if (m_pProgress)
        m_pProgress->setPercentage(0.f);
    centre()->postNotification("notificationPlayAgain");
}

void PlayBar::onPlayOrPause(CCObject*, CCControlEvent)
{
    // The look flips before the post. Posting is synchronous, so a state notification sent in
    // answer arrives afterwards and has the last word.
    m_bPaused = !m_bPaused;
    showPlayPauseImage();
    centre()->postNotification("notificationPlayOrPause");
}

void PlayBar::onSpeedUp(CCObject*, CCControlEvent)
{
    // Starting from 32 and moving by factors of two, the speed stays a power of two, and doubling
    // below 32 can't pass it.
    if (m_nSpeed < kMaxSpeed)
        m_nSpeed *= 2;
    showSpeed();
    postSpeed();
}

void PlayBar::onEdit(CCObject*, CCControlEvent)
{
    retain();  // the main view's answer may take the bar down with the playback
    centre()->postNotification("notificationPlayEdit");
    CCMessageBox("", "Edit the playing Layer!");
    release();
}

void PlayBar::onExit(CCObject*, CCControlEvent)
{
    // Holds the bar through both posts, as observers run inside them and may drop it. Nothing may
    // touch the bar after release.
    retain();
    centre()->postNotification("notificationPlayExit");
    centre()->postNotification("notificationToolBrush");
    release();
}
