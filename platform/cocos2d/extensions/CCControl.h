#pragma once

#include "CCLayer.h"
#include "CCRGBAProtocol.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace cocos2d {
namespace extension {

// Control events, one bit each; a target registers for any combination.
enum {
    CCControlEventTouchDown = 1 << 0,          // a press inside the control
    CCControlEventTouchDragInside = 1 << 1,    // a move inside, the press having stayed inside
    CCControlEventTouchDragOutside = 1 << 2,   // a move outside, the press having left
    CCControlEventTouchDragEnter = 1 << 3,     // the press comes back inside
    CCControlEventTouchDragExit = 1 << 4,      // the press leaves
    CCControlEventTouchUpInside = 1 << 5,      // the release inside
    CCControlEventTouchUpOutside = 1 << 6,     // the release outside
    CCControlEventTouchCancel = 1 << 7,        // the press was cancelled
    CCControlEventValueChanged = 1 << 8,       // the control's value was set, by a touch or by code
};
typedef unsigned int CCControlEvent;
#define CCControlEventTotalNumber 9

enum {
    CCControlStateNormal = 1 << 0,
    CCControlStateHighlighted = 1 << 1,
    CCControlStateDisabled = 1 << 2,
    CCControlStateSelected = 1 << 3,
};
typedef unsigned int CCControlState;

typedef void (CCObject::*SEL_CCControlHandler)(CCObject* sender, CCControlEvent event);
#define cccontrol_selector(_SELECTOR) static_cast<cocos2d::extension::SEL_CCControlHandler>(&_SELECTOR)

// The base of the widgets that take presses: enabled, selected and highlighted flags, and per event a list of
// targets that sendActionsForControlEvents calls with the control and the single event. A control is a
// swallowing targeted touch handler at its touch priority (1 unless set). The touch methods may also be called
// directly by a parent that routes presses itself. Tint and opacity are passed on to the children that take
// them. Targets are not retained: a target must remove itself (or outlive the control).
class CCControl : public CCLayer, public CCRGBAProtocol {
public:
    CCControl();
    ~CCControl() override;
    bool init() override;
    static CCControl* create();

    virtual void setEnabled(bool bEnabled);
    virtual bool isEnabled() const { return m_bEnabled; }
    virtual void setSelected(bool bSelected);
    virtual bool isSelected() const { return m_bSelected; }
    virtual void setHighlighted(bool bHighlighted);
    virtual bool isHighlighted() const { return m_bHighlighted; }
    // Disabled, else highlighted, else selected, else normal: the state the control shows.
    virtual CCControlState getState() const;
    // True when no ancestor is hidden.
    bool hasVisibleParents() const;

    // Each event bit of controlEvents, in ascending order, goes to the targets registered for it when the call
    // began; a target removed by an earlier one in the same call is skipped.
    virtual void sendActionsForControlEvents(CCControlEvent controlEvents);
    // A pair already registered for an event is not added twice.
    virtual void addTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                     CCControlEvent controlEvents);
    // A null target removes every target of those events; a null action every action of the target.
    virtual void removeTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                        CCControlEvent controlEvents);

    // The touch in the control's own space.
    virtual CCPoint getTouchLocation(CCTouch* touch);
    // The touch lies in the control's bounding box (its rectangle in the parent's space).
    virtual bool isTouchInside(CCTouch* touch);
    // Brings the look up to date with the state; nothing in the base.
    virtual void needsLayout() {}

    void registerWithTouchDispatcher() override;

    void setColor(const ccColor3B& color) override;
    const ccColor3B& getColor() override { return m_tColor; }
    GLubyte getOpacity() override { return m_cOpacity; }
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool bOpacityModifyRGB) override;
    bool isOpacityModifyRGB() override { return m_bOpacityModifyRGB; }

protected:
    void forEachColouredChild(const std::function<void(CCRGBAProtocol*)>& apply);
    struct Invocation {
        CCObject* target;
        SEL_CCControlHandler action;
        bool removed;
    };

    bool m_bEnabled = true;
    bool m_bSelected = false;
    bool m_bHighlighted = false;
    ccColor3B m_tColor = ccWHITE;
    GLubyte m_cOpacity = 255;
    bool m_bOpacityModifyRGB = true;
    std::map<CCControlEvent, std::vector<std::shared_ptr<Invocation>>> m_dispatchTable;
};

} // namespace extension
} // namespace cocos2d
