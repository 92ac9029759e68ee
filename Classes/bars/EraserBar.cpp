#include "EraserBar.h"

#include "BrushListFile.h"
#include "CITouchPriority.h"
#include "FileHelpers.h"
#include "WidgetImages.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr float kSideMargin = 20.f;
constexpr float kStepGap = 10.f;
constexpr float kSeparatorMargin = 5.f;

CCRect wholeImage(const CCSize& size)
{
    return CCRect(0.f, 0.f, size.width, size.height);
}

void tint(CCControlButton* button, const ccColor3B& colour)
{
    if (button && button->getBackgroundSprite())
        button->getBackgroundSprite()->setColor(colour);
}

} // namespace

EraserBar::EraserBar()
{
    readEraserNameFromFile(getPathForResource("eraser", "txt"));
}

EraserBar::~EraserBar()
{
    removeAllChildren();
}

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
    if (!m_pIcon) {
        m_pIcon = widgetSprite("tool_eraser.png");
        if (m_pIcon)
            addChild(m_pIcon);
    }
    if (m_pIcon)
        m_pIcon->setPosition(CCPoint(x / 2.f, y));

    if (m_vecButtons.empty()) {
        for (size_t i = 0; i < m_vecEraserNames.size(); ++i) {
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
        if (!getButtonWithTag(m_nCurrentIndex) && !m_vecButtons.empty())
            m_nCurrentIndex = m_vecButtons.front()->getTag();
        tint(getButtonWithTag(m_nCurrentIndex), ccGRAY);
    } else {
        for (CCControlButton* button : m_vecButtons) {
            button->setPreferredSize(CCSize(side, side));
            button->setPosition(CCPoint(x + step * float(button->getTag() + 1), y));
        }
        x += step * float(m_vecEraserNames.size());
    }

    x += step;
    if (!m_pButtonSeparator) {
        m_pButtonSeparator = widgetSprite("property_separator.png");
        if (m_pButtonSeparator)
            addChild(m_pButtonSeparator);
    }
    if (m_pButtonSeparator) {
        const float imageHeight = m_pButtonSeparator->getContentSize().height;
        if (imageHeight > 0.f)
            m_pButtonSeparator->setScaleY((h - kSeparatorMargin) / imageHeight);
        m_pButtonSeparator->setPosition(CCPoint(x, y));
    }
    m_sliders.layout(this, x, y, kCIPriorityControl, this, cccontrol_selector(EraserBar::sliderValueChanged));
}

CCControlButton* EraserBar::getButtonWithTag(int tag) const
{
    for (CCControlButton* button : m_vecButtons)
        if (button->getTag() == tag)
            return button;
    return nullptr;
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
    if (!button || button->getTag() == m_nCurrentIndex)
        return;
    const int tag = button->getTag();
    if (tag < 0 || static_cast<size_t>(tag) >= m_vecEraserNames.size())
        return;
    if (m_pDelegate && !m_pDelegate->setBrush(m_vecEraserNames[static_cast<size_t>(tag)].c_str()))
        return;
    tint(getButtonWithTag(m_nCurrentIndex), ccWHITE);
    m_nCurrentIndex = tag;
    tint(button, ccGRAY);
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
