/*
 * Runs four label and slider pairs from one constant table, whose row number also indexes the
 * sliders, labels and pending values. layout makes the controls once and places them on every
 * call. A slider's change goes through apply to the label, the delegate and the stored record,
 * while choose goes the other way, from the record to the sliders. Label texts wait in m_pending
 * until showPending runs.
 */
#include "BrushSliders.h"

#include "BrushConfig.h"

#include <sstream>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// The placeholder gives a label its width for the first layout, before a value is known; the
// prefix starts the later texts.
struct SliderRow {
    int tag;
    float minimum;
    float maximum;
    const char* placeholder;
    const char* prefix;
};

// In the order the bar shows them.
constexpr SliderRow kRows[BrushSliders::kCount] = {
    {BrushSliders::kRadius, -2.f, 5.f, "Radius:xxxx", "Radius:"},
    {BrushSliders::kOpacity, 0.f, 2.f, "Opaque:xxxx", "Opaque:"},
    {BrushSliders::kPressure, 0.f, 1.f, "Pressure:xxxx", "Pressure:"},
    {BrushSliders::kHardness, 0.f, 1.f, "Hardness:xxxx", "Hardness:"},
};

constexpr const char* kTrack = "property_sliderTrack.png";
constexpr const char* kThumb = "property_sliderThumb.png";
constexpr const char* kFont = "Arial";
constexpr float kFontSize = 12.f;
constexpr float kGap = 10.f;
constexpr size_t kShownCharacters = 4;

} // namespace

int BrushSliders::indexOf(int tag)
{
    for (int i = 0; i < kCount; ++i)
        if (kRows[i].tag == tag)
            return i;
    // Callers must test for -1 before using the result as an array index.
    return -1;
}

float BrushSliders::layout(CCNode* bar, float x, float y, int priority, CCObject* target,
                           SEL_CCControlHandler action)
{
    if (!m_made) {
        // Set before the controls are made, so a control that failed is not tried again on later
        // layouts.
        m_made = true;
        for (int i = 0; i < kCount; ++i) {
            m_labels[i] = CCLabelTTF::create(kRows[i].placeholder, kFont, kFontSize);
            if (m_labels[i]) {
                m_labels[i]->setColor(ccc3(0, 0, 0));
                bar->addChild(m_labels[i]);
            }
            // A slider whose pictures are missing is left out; the rest of the bar still works.
            m_sliders[i] = CCControlSlider::create(kTrack, kTrack, kThumb);
            if (!m_sliders[i])
                continue;
            m_sliders[i]->setMinimumValue(kRows[i].minimum);
            m_sliders[i]->setMaximumValue(kRows[i].maximum);
            m_sliders[i]->setTag(kRows[i].tag);
            m_sliders[i]->setTouchPriority(priority);
            // Attached after the range is set, so setting the limits cannot trigger the action.
            m_sliders[i]->addTargetWithActionForControlEvents(target, action, CCControlEventValueChanged);
            bar->addChild(m_sliders[i], 1);
        }
    }
    for (int i = 0; i < kCount; ++i) {
        if (m_labels[i]) {
            const float width = m_labels[i]->getContentSize().width;
            // Positions are centres. With x 100 and width 40 the centre is 130 and x moves on to
            // 150, the label's right edge.
            m_labels[i]->setPosition(CCPoint(x + width / 2.f + kGap, y));
            x += kGap + width;
        }
        if (m_sliders[i]) {
            CCSprite* track = m_sliders[i]->getBackgroundSprite();
            // Only the track's width counts; without a track the slider takes just the gap.
            const float width = track ? track->getContentSize().width : 0.f;
            m_sliders[i]->setPosition(CCPoint(x + width / 2.f + kGap, y));
            x += kGap + width;
        }
    }
    return x;
}

CCControlSlider* BrushSliders::slider(int tag) const
{
    const int i = indexOf(tag);
    // Also null for a known tag whose slider could not be made.
    return i < 0 ? nullptr : m_sliders[i];
}

CCLabelTTF* BrushSliders::label(int tag) const
{
    const int i = indexOf(tag);
    return i < 0 ? nullptr : m_labels[i];
}

std::string BrushSliders::labelText(int tag, float value)
{
    const int i = indexOf(tag);
    if (i < 0)
        return "";
    std::ostringstream text;
    // The stream's default of six significant digits applies before the cut: 1.23456 under the
    // radius tag gives "Radius:1.23", and -1.5 gives "Radius:-1.5".
    text << static_cast<double>(value);
    return kRows[i].prefix + text.str().substr(0, kShownCharacters);
}

void BrushSliders::showValue(int tag, float value)
{
    const int i = indexOf(tag);
    if (i < 0)
        return;
    // A later value for the same row overwrites this one, so only the last is drawn.
    m_pending[i] = value;
    m_hasPending[i] = true;
}

void BrushSliders::showPending()
{
    for (int i = 0; i < kCount; ++i) {
        if (!m_hasPending[i])
            continue;
        // Cleared even when the label is missing, so the entry does not stay pending.
        m_hasPending[i] = false;
        if (m_labels[i])
            m_labels[i]->setString(labelText(kRows[i].tag, m_pending[i]).c_str());
    }
}

void BrushSliders::setFromRecord(const std::string& name)
{
    BrushConfig* config = BrushConfig::sharedBrushConfig();
    // Without a record the sliders keep the values of the brush before.
    if (!config->doesHaveRecord(name.c_str()))
        return;
    float radius = 0, opaque = 0, pressure = 0, hardness = 0;
    // All four values are read before a slider moves, so a change the action makes to the record
    // cannot alter the ones still to be set.
    config->readBrushParam(name.c_str(), &radius, &opaque, &pressure, &hardness);
    const std::pair<int, float> values[] = {{kRadius, radius}, {kOpacity, opaque}, {kPressure, pressure},
                                            {kHardness, hardness}};
    for (const auto& [tag, value] : values)
        if (CCControlSlider* s = slider(tag))
            s->setValue(value);
}

void BrushSliders::choose(const std::string& name, BrushDelegate* delegate)
{
    // The delegate gets the brush first, so property changes reported by the sliders afterwards
    // apply to the new brush.
    if (delegate)
        delegate->setBrush(name.c_str());
    setFromRecord(name);
}

void BrushSliders::apply(int tag, float value, BrushDelegate* delegate, const std::string* name)
{
    showValue(tag, value);
    if (delegate)
        delegate->setBrushProperty(tag, value);
    // A null name means the bar has no brush; the label and the delegate still get the value.
    if (name)
        BrushConfig::sharedBrushConfig()->modifyBrushParam(name->c_str(), tag, value);
}
