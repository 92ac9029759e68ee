/*
 * Lays out one button per usable name of a bundled text list and passes the chosen name and the
 * slider values to the brush delegate. A button's tag is its name's index in the list, which ties
 * together the button, the name and m_nCurrentIndex. The names are read on construction, the first
 * layout makes the buttons, and later layouts only resize and move them.
 */
#include "EraserBar.h"

#include "BrushBarParts.h"
#include "BrushListFile.h"
#include "CITouchPriority.h"
#include "FileHelpers.h"
#include "WidgetImages.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr float kSideMargin = 20.f;
constexpr float kStepGap = 10.f;

using brushbar::tint;
using brushbar::wholeImage;

} // namespace

EraserBar::EraserBar()
{
    readEraserNameFromFile(getPathForResource("eraser", "txt"));
}

EraserBar::~EraserBar()
{
    removeAllChildren();
}

// Changes the names only. Once buttons exist, later layouts keep them, so a list has to be read
// before the first layout to be shown.
void EraserBar::readEraserNameFromFile(const std::string& path)
{
    m_vecEraserNames = BrushListFile::read(path);
}

void EraserBar::setContentSize(const CCSize& size)
{
    CIBar::setContentSize(size);
    initUI(size.height);
}

void EraserBar::initUI(float h)
{
    const float y = h / 2.f + 1.f;
    const float side = h - kSideMargin;
    const float step = side + kStepGap;
    float x = getFirstSeparatorPositionX();
    brushbar::placeIcon(this, m_pIcon, "tool_eraser.png", CCPoint(x / 2.f, y));
    // Both ways advance x by one step per name, so what follows lands at the same place. A list
    // without a usable name comes to the first branch on each layout.
    if (m_vecButtons.empty())
        x = makeEraserButtons(x, y, side, step);
    else
        x = placeEraserButtons(x, y, side, step);
    x += step;
    brushbar::placeSeparator(this, m_pButtonSeparator, h, CCPoint(x, y));
    m_sliders.layout(this, x, y, kCIPriorityControl, this, cccontrol_selector(EraserBar::sliderValueChanged));
}

float EraserBar::makeEraserButtons(float x, float y, float side, float step)
{
    for (size_t i = 0; i < m_vecEraserNames.size(); ++i) {
        // Advances before the name is checked, so an unusable name leaves a gap and button i
        // stands i + 1 steps along.
        x += step;
        if (!BrushListFile::isUsableName(m_vecEraserNames[i]))
            continue;
        CCControlButton* button = CCControlButton::create(
            widgetNineSliceOrEmpty((m_vecEraserNames[i] + "_prev.png").c_str(), wholeImage));
        if (!button)
            continue;
        button->setPreferredSize(CCSize(side, side));
        button->setTag(static_cast<int>(i));
        button->setPosition(CCPoint(x, y));
        button->setTouchPriority(kCIPriorityControl);
        button->addTargetWithActionForControlEvents(this, cccontrol_selector(EraserBar::selectEraser),
                                                    CCControlEventTouchUpInside);
        addChild(button);
        m_vecButtons.push_back(button);
    }
    m_nCurrentIndex = brushbar::tintCurrent(m_vecButtons, m_nCurrentIndex);
    return x;
}

// Works out each place from the tag and not from the position in m_vecButtons, which keeps the
// gaps of unusable names. With a step of 50 the button with tag 2 stands at x + 150, and four
// names return x + 200 even if the last has no button.
float EraserBar::placeEraserButtons(float x, float y, float side, float step)
{
    for (CCControlButton* button : m_vecButtons) {
        button->setPreferredSize(CCSize(side, side));
        button->setPosition(CCPoint(x + step * float(button->getTag() + 1), y));
    }
    return x + step * float(m_vecEraserNames.size());
}

CCControlButton* EraserBar::getButtonWithTag(int tag) const
{
    return brushbar::buttonWithTag(m_vecButtons, tag);
}

const std::string* EraserBar::currentName() const
{
    return BrushListFile::usableNameAt(m_vecEraserNames, m_nCurrentIndex);
}

void EraserBar::setCurrentEraser()
{
    if (const std::string* name = currentName())
        m_sliders.choose(*name, m_pDelegate);
    // without an eraser listed the brush in use stays
}

void EraserBar::setSliderValueFromRecord()
{
    if (const std::string* name = currentName())
        m_sliders.setFromRecord(*name);
}

void EraserBar::selectEraser(CCObject* sender, CCControlEvent)
{
    auto* button = dynamic_cast<CCControlButton*>(sender);
    // A tap on the eraser in use ends here, so its sliders are not set back to the record.
    if (!button || button->getTag() == m_nCurrentIndex)
        return;
    const int tag = button->getTag();
    if (tag < 0 || static_cast<size_t>(tag) >= m_vecEraserNames.size())
        return;
    // If the delegate refuses the eraser, index, highlight and sliders all stay as they were.
    if (m_pDelegate && !m_pDelegate->setBrush(m_vecEraserNames[static_cast<size_t>(tag)].c_str()))
        return;
    tint(getButtonWithTag(m_nCurrentIndex), ccWHITE);
    m_nCurrentIndex = tag;
    tint(button, ccGRAY);
    // Needs the new index, as the record is looked up by the current name.
    setSliderValueFromRecord();
}

void EraserBar::sliderValueChanged(CCObject* sender, CCControlEvent)
{
    auto* slider = dynamic_cast<CCControlSlider*>(sender);
    if (!slider)
        return;
    m_sliders.apply(slider->getTag(), slider->getValue(), m_pDelegate, currentName());
    scheduleOnce(schedule_selector(EraserBar::showSliderLabels), 0.f);
}

void EraserBar::showSliderLabels(float)
{
    m_sliders.showPending();
}
