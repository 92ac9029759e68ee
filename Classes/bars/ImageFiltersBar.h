#pragma once
// The image-effect tool's property bar: the name of the active layer's filter in a drop-down that opens the
// filter list, and one control per visible parameter of that filter, built from the engine's catalogue: a
// slider for a number (live while dragged, recorded on release), a colour button for a colour (picked in the
// system colour dialog, every pick recorded). The canvas view publishes the filter to show; the bar writes
// through the canvas view.
#include "CIBar.h"
#include "cocos2d.h"
#include "extensions/CCControl.h"
#include "extensions/CCControlButton.h"

class DrawView;
class MyColorPanelMac;

enum tagImageFiltersBarChild {
    kImageFiltersBarDropDown = 101,
    kImageFiltersBarName = 102,
    kImageFiltersBarParams = 103,
    kImageFiltersBarBox = 110,
    kImageFiltersBarLabel = 200,   // + parameter index, in the container
    kImageFiltersBarSlider = 300,  // + parameter index, in the container
    kImageFiltersBarColour = 500,  // + parameter index, in the container; also the colour dialog's sender tag
};

class ImageFiltersBar : public CIBar {
public:
    ImageFiltersBar();
    // Closes the colour dialog this bar opened, then lets go of its owner.
    ~ImageFiltersBar() override;

    void SetView(DrawView* view) { m_pView = view; }
    void setContentSize(const cocos2d::CCSize& size) override;
    // The fixed part: icon, drop-down, name and the parameter container (made once).
    void initUI(float width, float height);

    void openImageFilters(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Observer of the canvas view's description. A missing or unknown "index" shows "Null" and no controls.
    void setImageFiltersBar(cocos2d::CCObject* info);
    void sliderChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void openColorPanel(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Observer of the colour dialog. A colour for a parameter without its colour button (the bar was rebuilt
    // while the dialog stayed open) is ignored.
    void setImageFiltersBarColorBtn(cocos2d::CCObject* info);

    cocos2d::CCNode* getParamContainer() const { return getChildByTag(kImageFiltersBarParams); }
    const char* getFilterName() const;

private:
    void clearParams();
    void addColourControl(cocos2d::CCDictionary* info, int i, const char* name, float u, float h);
    void addNumberControl(cocos2d::CCDictionary* info, int i, const char* name, float u, float h, float minimum,
                          float maximum, float start);

    MyColorPanelMac* m_pColorPanel = nullptr;
    DrawView* m_pView = nullptr;
    bool m_bFixedPartMade = false;
};
