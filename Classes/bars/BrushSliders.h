#pragma once
// The four labelled sliders of the brush and eraser bars (radius, opacity, pressure, hardness), each tagged with
// the brush property it sets. Made on the first layout, placed on every one.
#include "BrushDelegate.h"
#include "cocos2d.h"
#include "extensions/CCControl.h"
#include "extensions/CCControlSlider.h"

#include <string>

class BrushSliders {
public:
    static constexpr int kCount = 4;
    // Property ids, which are also the sliders' tags.
    static constexpr int kOpacity = 0;
    static constexpr int kRadius = 3;
    static constexpr int kHardness = 4;
    static constexpr int kPressure = 5;

    // Places label and slider pairs from x on, on the line y; makes them on the first call with the action on
    // value changes. Returns the right edge of the last slider.
    float layout(cocos2d::CCNode* bar, float x, float y, int priority, cocos2d::CCObject* target,
                 cocos2d::extension::SEL_CCControlHandler action);

    // The slider or label for a property id, or null.
    cocos2d::extension::CCControlSlider* slider(int tag) const;
    cocos2d::CCLabelTTF* label(int tag) const;

    // The label's text: its prefix and the first four characters of the value as a stream prints a double.
    static std::string labelText(int tag, float value);
    // The label takes the text when showPending runs: a label's picture is drawn anew for every text, so the
    // values of one frame are drawn once, in the frame, and a press is not slowed by them.
    void showValue(int tag, float value);
    void showPending();

    // Sets the sliders from the brush's record, in the order radius, opacity, pressure, hardness; each slider
    // clamps and reports the change. Nothing without a record.
    void setFromRecord(const std::string& name);

    // A bar's brush chosen: the delegate takes it and the sliders show its record.
    void choose(const std::string& name, BrushDelegate* delegate);
    // A slider moved: its label shows the value on showPending, the delegate sets the property and the record
    // of the bar's brush keeps it (no record without a brush).
    void apply(int tag, float value, BrushDelegate* delegate, const std::string* name);

private:
    static int indexOf(int tag);

    cocos2d::extension::CCControlSlider* m_sliders[kCount] = {};
    cocos2d::CCLabelTTF* m_labels[kCount] = {};
    float m_pending[kCount] = {};
    bool m_hasPending[kCount] = {};
    bool m_made = false;
};
