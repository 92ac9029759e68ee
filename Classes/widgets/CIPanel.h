#pragma once
// Floating panels: a body with a frame and a content background, and a title bar that drags the panel, closes
// it and carries a title. A panel attaches itself to its parent layer when shown, keeps a mouse tracking area
// in the shell under its class name and owns the tool tips of its controls. The panel touched last comes to
// the front of the other panels.
#include "CITouchPriority.h"
#include "cocos2d.h"
#include "extensions/CCControl.h"
#include "extensions/CCControlButton.h"
#include "extensions/CCScale9Sprite.h"

#include <string>

class CIPanel;
class CIToolTip;

// 0: the standard panel (23-point title bar, content tinted grey); 1: the compact one (20-point bar). Other
// values lay out nothing but the size.
enum tagPanelStyle : int {
    kCIPanelStyleStandard = 0,
    kCIPanelStyleCompact = 1,
};

// What the owner of the panels hears; each call passes the panel.
class CIPanelDelegate {
public:
    virtual void closePanel(cocos2d::CCNode* panel) = 0;
    virtual void minimizePanel(cocos2d::CCNode* panel) = 0;
    virtual void resizePanel(cocos2d::CCNode* panel) = 0;
    virtual void donePanel(cocos2d::CCNode* panel) = 0;
};

class CIPanelBar : public cocos2d::CCLayer {
public:
    CIPanelBar();
    ~CIPanelBar() override;

    void setContainer(CIPanel* panel) { m_pContainer = panel; }
    CIPanel* getContainer() const { return m_pContainer; }
    void setStyle(tagPanelStyle style) { m_nStyle = style; }

    // The background and, on the first call, the close and Done buttons.
    void setContentSize(const cocos2d::CCSize& size) override;
    void setTitle(const char* text);
    void setActive(bool active);
    void removeButtonDone();

    void onClosePanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onDonePanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onMinimizePanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onResizePanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    // Dragging the panel: within the visible area, never into the bar strip along its top.
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // Ends the drag as a release does, so a cancelled touch never leaves the bar unable to drag.
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    void updateOrder(float dt = 0.f);
    cocos2d::CCRect rect();
    bool containsTouchLocation(cocos2d::CCTouch* touch);

    cocos2d::extension::CCControlButton* getCloseButton() const { return m_pCloseButton; }
    cocos2d::extension::CCControlButton* getDoneButton() const { return m_pDoneButton; }
    cocos2d::CCLabelTTF* getTitleLabel() const { return m_pTitleLabel; }
    cocos2d::extension::CCScale9Sprite* getBackground() const { return m_pBackground; }

private:
    void endDrag();
    void layoutBackground(float w, float h);
    cocos2d::extension::CCControlButton* makeButton(const char* file, cocos2d::extension::SEL_CCControlHandler action);

    int m_nDragFree = 1;
    cocos2d::CCPoint m_tCurrentLocation;
    cocos2d::CCPoint m_tPreviousLocation;
    cocos2d::extension::CCControlButton* m_pCloseButton = nullptr;
    cocos2d::extension::CCControlButton* m_pDoneButton = nullptr;
    CIPanel* m_pContainer = nullptr;
    cocos2d::CCLabelTTF* m_pTitleLabel = nullptr;
    cocos2d::extension::CCScale9Sprite* m_pBackground = nullptr;
    tagPanelStyle m_nStyle = kCIPanelStyleStandard;
    int m_nBackgroundStyle = -1;  // the style the background was made for; -1 before any
    bool m_bButtonsMade = false;  // the buttons are made on the first layout only, pictures or not
};

class CIPanel : public cocos2d::CCLayer {
public:
    CIPanel();
    ~CIPanel() override;
    CREATE_FUNC(CIPanel)

    // Moves the node, then the tracking area and the tool tips follow.
    void setPosition(const cocos2d::CCPoint& position) override;
    // These only move the node.
    void setPosition(float x, float y) override;
    void setPositionX(float x) override;
    void setPositionY(float y) override;
    // Lays the panel out by its style.
    void setContentSize(const cocos2d::CCSize& size) override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void registerWithTouchDispatcher() override;

    // Detaches from a previous, different parent layer, then attaches to this one.
    virtual void setParentLayer(cocos2d::CCLayer* layer);
    // Attaches (once) and pushes tool tips and tracking area, or withdraws both and detaches. Always 0.
    virtual int enable(bool on);
    virtual void addToolTip(cocos2d::CCLayer* control, std::string text);

    float getPanelBarHeight();
    void setPanelDelegate(CIPanelDelegate* delegate) { m_pDelegate = delegate; }
    CIPanelDelegate* getPanelDelegate() const { return m_pDelegate; }
    // Takes effect at the next setContentSize.
    void setStyle(tagPanelStyle style);
    tagPanelStyle getStyle() const { return m_nStyle; }
    void setTitle(const char* text);
    void setBackground(int r, int g, int b);
    void setActive(bool active);
    void setClassName(const std::string& name) { m_strClassName = name; }
    const std::string& getClassName() const { return m_strClassName; }
    void removeButtonDone();

    void closePanel();
    void minimizePanel();
    void resizePanel();
    void donePanel();
    void addMouseTrackingArea();
    void removeMouseTrackingArea();
    // Brings the panel in front of the other panels of its parent layer.
    void updateOrder(float dt = 0.f);

    cocos2d::CCRect rect();
    bool containsTouchLocation(cocos2d::CCTouch* touch);

    CIPanelBar* getPanelBar() const { return m_pPanelBar; }
    CIToolTip* getToolTip() const { return m_pToolTip; }
    cocos2d::CCLayer* getParentLayer() const { return m_pParentLayer; }
    cocos2d::extension::CCScale9Sprite* getContentBackground() const { return m_pContentBackground; }
    cocos2d::extension::CCScale9Sprite* getFrame() const { return m_pFrame; }

private:
    void makeChrome();
    bool isAttached() const;

    cocos2d::CCLayer* m_pParentLayer = nullptr;
    CIPanelBar* m_pPanelBar = nullptr;
    CIPanelDelegate* m_pDelegate = nullptr;
    tagPanelStyle m_nStyle = kCIPanelStyleStandard;
    cocos2d::extension::CCScale9Sprite* m_pContentBackground = nullptr;
    std::string m_strClassName;
    CIToolTip* m_pToolTip = nullptr;
    cocos2d::extension::CCScale9Sprite* m_pFrame = nullptr;
    int m_nChromeStyle = -1;  // the style frame and content background were made for; -1 before any
};
