#pragma once
// The narrow panel at the left edge with one button per tool: eight built-in tools and one per loaded tool
// plug-in. A press marks its button as the current tool and posts what makes the main view switch the property
// bar and the canvas view's tool state; the shell's menu commands go through the same handlers.
#include "CIPanel.h"

#include <string>

class ToolPanel : public CIPanel {
public:
    ToolPanel();
    ~ToolPanel() override;

    // The panel's layout for the size, then the buttons set out in it (made on the first call).
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float width, float height);

    void onCanvasZoom(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onImage(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onText(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onPickColor(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onEraser(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onBrush(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onTransform(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onLayerPos(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // The sender's tag is the plug-in's index in the main view's list.
    void onPlugin(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Playback has no button: the shell reaches it through toolPlay. Nothing reaches onLayerZoom.
    void onPlay(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onLayerZoom(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void recoveryButtonStateNormal();

    // As a press on the tool's button would.
    void toolBrush();
    void toolEraser();
    void toolText();
    void toolImage();
    void toolPickColor();
    void toolCanvasZoom();
    void toolPlay();

    cocos2d::extension::CCControlButton* getLayerPosButton() const { return m_pLayerPosButton; }
    cocos2d::extension::CCControlButton* getTransformButton() const { return m_pTransformButton; }
    cocos2d::extension::CCControlButton* getBrushButton() const { return m_pBrushButton; }
    cocos2d::extension::CCControlButton* getEraserButton() const { return m_pEraserButton; }
    cocos2d::extension::CCControlButton* getPickColorButton() const { return m_pPickColorButton; }
    cocos2d::extension::CCControlButton* getTextButton() const { return m_pTextButton; }
    cocos2d::extension::CCControlButton* getImageButton() const { return m_pImageButton; }
    cocos2d::extension::CCControlButton* getCanvasZoomButton() const { return m_pCanvasZoomButton; }
    cocos2d::CCSprite* getSeparator() const { return m_pSeparator; }

private:
    void pick(cocos2d::CCObject* sender);
    void post(const char* name, cocos2d::CCObject* payload = nullptr);
    cocos2d::extension::CCControlButton* makeButton(const char* normal, const char* highlighted,
                                                    cocos2d::extension::SEL_CCControlHandler action,
                                                    const std::string& toolTip);
    void makeBuiltInButtons();
    void makePluginButtons();
    int pluginCount() const;
    // A tool button pressed: it alone is marked, then its bar and its state are posted.
    void pickTool(cocos2d::CCObject* sender, const char* bar, const char* state);

    cocos2d::extension::CCControlButton* m_pLayerPosButton = nullptr;
    cocos2d::extension::CCControlButton* m_pTransformButton = nullptr;
    cocos2d::extension::CCControlButton* m_pBrushButton = nullptr;
    cocos2d::extension::CCControlButton* m_pEraserButton = nullptr;
    cocos2d::extension::CCControlButton* m_pPickColorButton = nullptr;
    cocos2d::extension::CCControlButton* m_pTextButton = nullptr;
    cocos2d::extension::CCControlButton* m_pImageButton = nullptr;
    cocos2d::extension::CCControlButton* m_pCanvasZoomButton = nullptr;
    cocos2d::CCSprite* m_pSeparator = nullptr;
    bool m_bPluginButtonsMade = false;
};
