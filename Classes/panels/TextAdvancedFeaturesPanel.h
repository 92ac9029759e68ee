#pragma once
// How the active text layer is laid out and edged: along its base line ("Line", with the edge switches, edge
// scale and edge line width) or as a wrapped block ("Wrap", with line width and line spacing). Filled from the
// layer by the canvas view; writes one field of the layer's look at a time through the canvas view.
#include "CIPanel.h"
#include "cocos2d.h"
#include "extensions/CCControl.h"

struct DRAWING_TEXT_FORMAT;

class DrawView;

enum tagTextAdvancedFeaturesPanelChild {
    kEffectsEdgeLabel = 201,
    kEffectsFilledLabel = 202,
    kEffectsEdgeScaleLabel = 203,
    kEffectsEdgeWidthLabel = 204,
    kEffectsEdgeScaleSlider = 207,
    kEffectsEdgeWidthSlider = 208,
    kEffectsLineWidthSlider = 209,
    kEffectsLineSpacingSlider = 210,
    kEffectsLineWidthLabel = 211,
    kEffectsLineSpacingLabel = 212,
    kEffectsEdgeSwitch = 215,
    kEffectsFilledSwitch = 216,
    kEffectsLineMode = 217,
    kEffectsWrapMode = 218,
};

class TextAdvancedFeaturesPanel : public CIPanel {
public:
    TextAdvancedFeaturesPanel();
    ~TextAdvancedFeaturesPanel() override;

    // The panel's layout without its Done button, then the controls for its height (made once).
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float height);
    void SetView(DrawView* view) { m_pView = view; }

    // Observer of the layer's layout and edge; keys missing or of another kind leave their control as it is.
    void setAdvancedDrawingFormat(cocos2d::CCObject* info);
    void setTextMode(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextEdgeEnable(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextEdgeFilled(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextEdgeScale(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextEdgeLineWidth(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextWrapStyle(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setCanBePostNotification(float dt = 0.f);
    bool canBePostNotification() const { return m_bCanPost; }

private:
    // An edge slider moved: its label shows "name: value" and, when the move writes, the format's field takes it.
    void edgeSliderMoved(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event, const char* name,
                         int labelTag, float DRAWING_TEXT_FORMAT::*field);
    void makeControls(float s);
    cocos2d::CCLabelTTF* addLabel(const char* text, int tag, float x, float y, bool leftAnchored);
    void addSlider(int tag, float x, float y, float minimum, float maximum, float value,
                   cocos2d::extension::SEL_CCControlHandler action);
    void addSwitch(int tag, float x, float y, cocos2d::extension::SEL_CCControlHandler action);
    void addModeButton(int tag, float x, float y);
    void showMode(bool wrap);
    void setLabel(int tag, const char* text);
    // The active text layer's look with one field changed, written back; nothing on any other layer.
    template <typename Change> void writeFormat(bool commit, Change change);
    // Whether a slider event writes, and with commit.
    static bool sliderWrites(cocos2d::extension::CCControlEvent event, bool* commit);

    bool m_bCanPost = true;
    DrawView* m_pView = nullptr;
    bool m_bControlsMade = false;
};
