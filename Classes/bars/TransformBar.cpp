/*
 * Builds and lays out the controls that rotate a layer and passes their values to the canvas view.
 * A slider move writes the edit box and calls Transform_Rotate; typed text goes through readAngle,
 * moves the slider, and then rotates again with the exact typed number. Because setting the slider
 * fires its own handler, m_bEditing marks when that handler must leave the text alone. Controls
 * are made on the first layout and only repositioned later, and calls to the canvas view are
 * skipped while none is set.
 */
#include "TransformBar.h"

#include "DrawView.h"
#include "WidgetImages.h"

#include <cctype>
#include <charconv>
#include <cmath>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Lower numbers receive touches first in cocos2d, so the slider at -12 is asked before the buttons
// and edit box at -10.
constexpr int kButtonTouchPriority = -10;
constexpr int kSliderTouchPriority = -12;
constexpr float kTrackScaleX = 1.5f;
constexpr float kMaxAngle = 360.f;
constexpr float kEditBoxWidth = 115.f;
constexpr int kEditBoxFontSize = 8;

// A missing image yields an empty sprite, so callers can position, scale and add the result
// without a null check.
CCSprite* spriteOrEmpty(const char* file)
{
    CCSprite* sprite = widgetSprite(file);
    return sprite ? sprite : CCSprite::create();
}

CCControlButton* ownSizeButton(const char* file)
{
    // With background adjustment off, the button keeps the image's size instead of shrinking to
    // its empty title.
    CCControlButton* button = CCControlButton::create(widgetNineSliceOrEmpty(file, widgetWholeImage));
    button->setAdjustBackgroundImage(false);
    button->setTouchPriority(kButtonTouchPriority);
    return button;
}

} // namespace

TransformBar::TransformBar() = default;

TransformBar::~TransformBar()
{
    // Detached first, so an edit box still retained elsewhere cannot call back into a destroyed
    // bar.
    if (m_pEditBox)
        m_pEditBox->setDelegate(nullptr);
    removeAllChildren();
}

void TransformBar::setContentSize(const CCSize& size)
{
    // The base class goes first because initUI measures every position from the first separator.
    CIBar::setContentSize(size);
    initUI(size.width, size.height);
}

// Runs once, from the first initUI. The members are plain pointers kept alive by addChild, so
// removing a child elsewhere would leave its pointer dangling.
void TransformBar::makeControls(float height)
{
    m_pIcon = spriteOrEmpty("tool_transform.png");
    addChild(m_pIcon, 1);

    m_pLabel = CCLabelTTF::create("Rotation angle", "Arial", 12.f);
    m_pLabel->setColor(ccBLACK);
    m_pLabel->setAnchorPoint(CCPoint(0.f, 0.5f));
    addChild(m_pLabel, 1);

    // The height is three fifths of the bar's at creation, so 50 gives 30; later layouts move the
    // box but don't resize it.
    m_pEditBox = CCEditBox::create(CCSize(kEditBoxWidth, height * 3.f / 5.f),
                                   widgetNineSliceOrEmpty("text_editbox.png"));
    m_pEditBox->setAnchorPoint(CCPoint(0.f, 0.5f));
    m_pEditBox->setFontSize(kEditBoxFontSize);
    m_pEditBox->setFontColor(ccBLACK);
    m_pEditBox->setInputMode(kEditBoxInputModeDecimal);
    m_pEditBox->setReturnType(kKeyboardReturnTypeDefault);
    m_pEditBox->setDelegate(this);
    m_pEditBox->setTouchPriority(kButtonTouchPriority);
    m_pEditBox->setText("0.0");
    addChild(m_pEditBox, 1);

    CCSprite* track = spriteOrEmpty("property_sliderTrack.png");
    CCSprite* progress = spriteOrEmpty("property_sliderTrack.png");
    // Track and progress need the same scale or the filled part would not match the track; the
    // thumb is left unscaled.
    track->setScaleX(kTrackScaleX);
    progress->setScaleX(kTrackScaleX);
    m_pSlider = CCControlSlider::create(track, progress, spriteOrEmpty("property_sliderThumb.png"));
    m_pSlider->setMinimumValue(0.f);
    m_pSlider->setMaximumValue(kMaxAngle);
    m_pSlider->setAnchorPoint(CCPoint(0.f, 0.5f));
    m_pSlider->setTouchPriority(kSliderTouchPriority);
    // Attached after the range is set, so building the slider doesn't trigger a rotation.
    m_pSlider->addTargetWithActionForControlEvents(this, cccontrol_selector(TransformBar::sliderValueChanged),
                                                   CCControlEventValueChanged);
    addChild(m_pSlider, 1);

    m_pApply = ownSizeButton("transform_apply.png");
    m_pApply->addTargetWithActionForControlEvents(this, cccontrol_selector(TransformBar::applyTransform),
                                                  CCControlEventTouchUpInside);
    addChild(m_pApply, 1);
    m_pCancel = ownSizeButton("transform_cancel.png");
    m_pCancel->addTargetWithActionForControlEvents(this, cccontrol_selector(TransformBar::cancelTransform),
                                                   CCControlEventTouchUpInside);
    addChild(m_pCancel, 1);
}

void TransformBar::initUI(float, float height)
{
    // The slider stands for the whole set, since makeControls creates all controls together.
    if (!m_pSlider)
        makeControls(height);
    const float y = height / 2.f + 1.f;
    // Offsets are fixed distances from the separator, truncated to whole points: a separator at
    // 60.5 puts the label at 71.
    const float s = getFirstSeparatorPositionX();
    m_pIcon->setPosition(CCPoint(std::trunc(s / 2.f), y));
    m_pLabel->setPosition(CCPoint(std::trunc(s + 11.f), y));
    m_pEditBox->setPosition(CCPoint(std::trunc(s + 100.f), y));
    m_pSlider->setPosition(CCPoint(std::trunc(s + 240.f), y));
    m_pApply->setPosition(CCPoint(std::trunc(s + 700.f), y));
    m_pCancel->setPosition(CCPoint(std::trunc(s + 740.f), y));
}

void TransformBar::setVisible(bool visible)
{
    CIBar::setVisible(visible);
    // Visibility may be set before the first layout, when there is no edit box yet.
    if (m_pEditBox) {
        m_pEditBox->setVisible(visible);
        m_pEditBox->setPosition(m_pEditBox->getPosition());
    }
}

// Runs for user drags and for every setValue made by this class, so it is the common path to the
// preview.
void TransformBar::sliderValueChanged(CCObject*, CCControlEvent)
{
    if (!m_pSlider)
        return;
    const float value = m_pSlider->getValue();
    if (!m_bEditing && m_pEditBox) {
        // Written, as read, with a decimal point whatever the user's locale.
        char text[64];
        // One byte is held back because to_chars writes no terminator. A value of 12.34 becomes
        // "12.3", while the rotation below still gets the unrounded value.
        const auto written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 1);
        *written.ptr = '\0';
        m_pEditBox->setText(text);
    }
    if (m_pDrawView)
        m_pDrawView->Transform_Rotate(value, false);
}

bool TransformBar::readAngle(const std::string& text, float* angle)
{
    // Blanks are trimmed at both ends by moving two indexes, so " +45.5 " parses as 45.5. The cast
    // to unsigned char is needed because isspace is undefined for negative values.
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (begin == end)
        return false;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    if (*first == '+')
        ++first;  // from_chars takes no plus sign; a typed one means the same number
    float value = 0.f;
    const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Parsing must consume everything: "12a" and "12,5" stop early and fail. The finite check is
    // needed because from_chars also accepts "inf" and "nan". On failure the caller's angle is
    // untouched.
    if (error != std::errc() || stop != last || !std::isfinite(value))
        return false;
    *angle = value;
    return true;
}

void TransformBar::editBoxTextChanged(CCEditBox*, const std::string& text)
{
    float angle = 0.f;
    // Half-typed input such as "-" is ignored, leaving the last preview in place.
    if (!readAngle(text, &angle))
        return;
    // The slider clamps to 0..360 and its handler rotates at once, so the exact call must come
    // after it: typing 400 previews 360, then 400.
    if (m_pSlider)
        m_pSlider->setValue(angle);
    // The typed angle is what stays previewed, also outside the slider's range.
    if (m_pDrawView)
        m_pDrawView->Transform_Rotate(angle, false);
}

void TransformBar::restartController()
{
    if (!m_pDrawView)
        return;
    // Off and then on, in that order, so the controller ends up enabled.
    m_pDrawView->Transform_EnableShowController(false);
    m_pDrawView->Transform_EnableShowController(true);
}

void TransformBar::applyTransform(CCObject*, CCControlEvent)
{
    if (m_pDrawView)
        m_pDrawView->Transform_Apply();
    // Cleared so that the next showTransfromController call turns the controller on.
    m_bShowController = false;
    restartController();
}

void TransformBar::cancelTransform(CCObject*, CCControlEvent)
{
    // The same restart as after applying, but without Transform_Apply.
    restartController();
}

void TransformBar::setUIValue(CCObject*)
{
    // The slider's handler does the rest: it rotates to 0 and, unless the user is typing, writes
    // "0.0".
    if (m_pSlider)
        m_pSlider->setValue(0.f);
}

void TransformBar::showTransfromController(CCObject* sender, CCControlEvent)
{
    m_bShowController = !m_bShowController;
    // The toggle works for any sender; only a button also gets its highlight updated.
    if (auto* button = dynamic_cast<CCControlButton*>(sender))
        button->setHighlighted(m_bShowController);
    if (m_pDrawView)
        m_pDrawView->Transform_ShowController(m_bShowController);
}

void TransformBar::editBoxEditingDidBegin(CCEditBox* editBox)
{
    m_bEditing = true;
    (void)editBox;
    CCLOG("editBox %p DidBegin !", static_cast<void*>(editBox));
}

void TransformBar::editBoxEditingDidEnd(CCEditBox*)
{
    // The text is not rewritten here, so a typed 400 stays until the slider next changes.
    m_bEditing = false;
}

void TransformBar::editBoxReturn(CCEditBox* editBox)
{
    (void)editBox;
    CCLOG("editBox %p was returned !", static_cast<void*>(editBox));
}
