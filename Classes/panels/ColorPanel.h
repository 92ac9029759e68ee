#pragma once
// The panel in which the painting colour is chosen: a swatch of the current colour, the colour wheel with its
// brightness slider, and a row of seven custom colours with a button that stores the current colour into the next
// slot. Every change of the current colour is announced as "notificationColorPickerValueChanged" (no payload);
// whoever listens reads the colour back with getRGBColor. Custom colours live as long as the panel.
#include "CIColorItem.h"
#include "CIColorPicker.h"
#include "CIPanel.h"

#include <vector>

extern const char* const kNotificationColorPickerValueChanged;  // "notificationColorPickerValueChanged"

class ColorPanel : public CIPanel, public CIColorPickerDelegate {
public:
    ColorPanel();
    ~ColorPanel() override;

    // Builds the panel for the size (the parts are made on the first call and placed on every one).
    void setContentSize(const cocos2d::CCSize& size) override;
    // The picker's report: the swatch and the current colour follow, and the change is announced.
    void colorPickerValueChanged(int r, int g, int b) override;

    // Shows the colour (each channel clamped to 0..255); the picker reports it back, so it is announced too.
    void setRGBColor(int r, int g, int b);
    void getRGBColor(int* r, int* g, int* b);
    // Observer of "notificationColorItemActive": a custom colour of this panel was pressed.
    void activeColorItem(cocos2d::CCObject* sender);
    // "Add custom color": the current colour into the next slot.
    void onColorConfig(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    CIColorPicker* getColorPicker() const { return m_pColorPicker; }
    cocos2d::CCSprite* getCurrentColorSwatch() const { return m_pCurrentColor; }
    const std::vector<CIColorItem*>& getColorItems() const { return m_colorItems; }
    cocos2d::extension::CCControlButton* getAddButton() const { return m_pAddButton; }
    int getNextSlot() const { return m_nNextSlot; }
    int getActiveSlot() const { return m_nActiveSlot; }

private:
    void makeParts();
    void placeParts(float w, float h);
    int indexOf(cocos2d::CCObject* item) const;

    cocos2d::CCLayer* m_pContentLayer = nullptr;
    cocos2d::CCSprite* m_pCurrentColor = nullptr;
    CIColorPicker* m_pColorPicker = nullptr;
    int m_nR = 0;
    int m_nG = 0;
    int m_nB = 0;
    std::vector<CIColorItem*> m_colorItems;
    cocos2d::extension::CCControlButton* m_pAddButton = nullptr;
    int m_nNextSlot = 0;
    int m_nActiveSlot = 0;
    // Drawn over the swatch and scaled to it; the separator and the bottom strip are stretched to the width.
    cocos2d::CCSprite* m_pCurrentColorFrame = nullptr;
    cocos2d::CCSprite* m_pSeparator = nullptr;
    cocos2d::CCSprite* m_pBottom = nullptr;
};
