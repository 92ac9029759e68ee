#pragma once
// Edits the base line of the active text layer, the cubic Bezier curve its glyphs follow: fifteen presets that
// reshape the curve from its first point, and eight sliders, one per coordinate in view points, that move the
// control points one at a time. Filled from the layer by the canvas view; while open, the layer shows its base
// line.
#include "CIPanel.h"
#include "cocos2d.h"
#include "extensions/CCControl.h"

class DrawView;
class CCMyControlSlider;

enum tagPointBezierPathPanelChild {
    kPathPanelPreset = 0,    // + preset number 1..15
    kPathPanelSlider = 100,  // + coordinate k = 1..8: p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y
    kPathPanelLabel = 200,   // + coordinate k
};

class PointBezierPathPanel : public CIPanel {
public:
    PointBezierPathPanel();
    ~PointBezierPathPanel() override;

    // The panel's layout without its Done button, then the controls for its height (made once).
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float height);
    void SetView(DrawView* view) { m_pView = view; }

    // Observer of the layer's base line in view points; also shows a chosen preset. The sliders' ranges follow
    // the visible size of the moment.
    void setPathType(cocos2d::CCObject* info);
    void onButton(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void sliderChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setCanBePostNotification();
    bool canBePostNotification() const { return m_bCanPost; }

    CCMyControlSlider* sliderFor(int k) const;
    cocos2d::CCLabelTTF* labelFor(int k) const;

private:
    void fitSliderRanges();

    bool m_bCanPost = true;
    DrawView* m_pView = nullptr;
    bool m_bControlsMade = false;
};
