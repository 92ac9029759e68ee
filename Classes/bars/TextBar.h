#pragma once
// The text tool's property bar: the edit box whose every change becomes the active text layer's text, the
// system font and colour dialogs, alignment, relief, character spacing, and the buttons that open the text
// effects and text path panels. It reads the active layer's whole look from the canvas view, changes one field
// and writes it back; the canvas view fills it through notifications when a text layer becomes active.
#include "CIBar.h"
#include "cocos2d.h"
#include "extensions/CCControl.h"
#include "extensions/CCEditBox.h"

class DrawView;
class MyColorPanelMac;
class MyFontPanelMac;
class CCMyControlSlider;

// The bar's children, found again by tag. The two colour tags also tell the colour dialog which colour it edits.
enum tagTextBarChild {
    kTextBarEditBox = 201,
    kTextBarSpacingLabel = 202,
    kTextBarSpacingSlider = 206,
    kTextBarReliefOff = 207,
    kTextBarReliefOn = 208,
    kTextBarAlignLeft = 300,
    kTextBarAlignCentre = 301,
    kTextBarAlignRight = 302,
    kTextBarFontColour = 551,
    kTextBarEdgeColour = 552,
};

class TextBar : public CIBar, public cocos2d::extension::CCEditBoxDelegate {
public:
    TextBar();
    // Closes the dialogs the bar opened, then lets go of their owners.
    ~TextBar() override;

    // The strip and first separator, then the controls for the height (made once).
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float height);
    void SetView(DrawView* view) { m_pView = view; }
    // Shows or hides the bar with its edit box, whose native field follows at once.
    void setTextBarVisible(bool visible);

    void openFontPanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void openColorPanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextAlignment(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextStyle(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextSpacing(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void openAdvancedFeaturesPanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void setTextPointBezirPath(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    // Observers. Payloads of another kind, and dictionaries missing a key, are ignored (field by field where the
    // fields stand alone).
    void setFontColor(cocos2d::CCObject* info);
    void setEdgeColor(cocos2d::CCObject* info);
    void setText(cocos2d::CCObject* text);
    void setDrawingFormat(cocos2d::CCObject* info);
    void setCanBePostNotification(float dt = 0.f);
    bool canBePostNotification() const { return m_bCanPost; }
    // Orders out the dialogs this bar opened; their owners stay.
    void closeColorAndFontPanel();

    void editBoxEditingDidBegin(cocos2d::extension::CCEditBox* editBox) override;
    void editBoxEditingDidEnd(cocos2d::extension::CCEditBox* editBox) override;
    void editBoxTextChanged(cocos2d::extension::CCEditBox* editBox, const std::string& text) override;
    void editBoxReturn(cocos2d::extension::CCEditBox* editBox) override;

    cocos2d::extension::CCEditBox* getEditBox() const;
    cocos2d::extension::CCControlButton* buttonWithTag(int tag) const;
    CCMyControlSlider* getSpacingSlider() const;

private:
    void makeControls(float height);
    // makeControls' steps, left to right along the bar.
    void addIconAndEditBox(float x0, float cy, float height);
    void addFontButton(float x0, float cy);
    void addAlignmentButtons(float x0, float cy);
    void addColourButtons(float x0, float cy);
    void addReliefButtons(float x0, float cy);
    void addSpacingSlider(float x0, float cy);
    cocos2d::extension::CCControlButton* addButton(const char* image, const char* highlighted, int tag, float x,
                                                   float y, cocos2d::extension::SEL_CCControlHandler action);
    void addSeparator(float x, float y);
    void tintButton(int tag, int r, int g, int b);
    void showRelief(bool on);
    // The active text layer's look with one field changed, written back; nothing on any other layer.
    template <typename Change> void writeFormat(bool commit, Change change);
    void takeColour(cocos2d::CCObject* info, int buttonTag, bool font);

    DrawView* m_pView = nullptr;
    MyFontPanelMac* m_pFontPanel = nullptr;
    MyColorPanelMac* m_pColorPanel = nullptr;
    bool m_bCanPost = true;
    bool m_bControlsMade = false;
};
