#pragma once
// The panel in which the canvas background is chosen: a scrolling grid of picture buttons read from the list
// "backgroundConfig.txt" (the first clears the background), an import button that asks the shell for an image
// file, and a slider with a percentage for the background's scale ratio. Choices go to the canvas view, which
// records them in the document.
#include "CIPanel.h"
#include "CIScrollView.h"

#include <string>
#include <vector>

class CCMyControlSlider;
class DrawView;

class BackgroundPanel : public CIPanel, public cocos2d::extension::CCScrollViewDelegate {
public:
    static constexpr int kScrollViewTag = 1000;
    // The chosen name's buffer: an entry, ".png" and the terminator.
    static constexpr size_t kNameSize = 512;
    static constexpr size_t kMaxEntry = kNameSize - 5;

    BackgroundPanel();
    ~BackgroundPanel() override;

    void setView(DrawView* drawView) { m_pDrawView = drawView; }
    // Lays the panel out; the list is read and the grid built on the first call.
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float width, float height);

    // A picture button: the first clears the background, the others set their picture, tiled. A button outside
    // the scroll view's window is ignored.
    void onBackgroundBtn(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onImportImage(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // Live while the slider moves, recorded when it is released.
    void sliderValueChanged(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    // A negative ratio stands for the document's own; the slider keeps it within 0.2..5.0.
    void setZoomRatio(float ratio);
    // dy * 3 points, within the first and the last row; dx is not used.
    void scrollWheel(float dx, float dy);

    // Only the buttons inside the window take presses.
    void scrollViewDidScroll(cocos2d::extension::CCScrollView* view) override;
    void scrollViewDidZoom(cocos2d::extension::CCScrollView*) override {}

    // The names a list file holds, in file order, without the ones no picture may have (a "/", "..", a control
    // byte or more than kMaxEntry bytes); an unreadable file gives none.
    static std::vector<std::string> readList(const std::string& path);

    const std::vector<std::string>& getEntries() const { return m_entries; }
    const char* getChosenName() const { return m_szName; }
    CIScrollView* getScrollView() const { return m_pScrollView; }
    cocos2d::CCLabelTTF* getRatioLabel() const { return m_pLabel; }
    CCMyControlSlider* getRatioSlider() const { return m_pSlider; }
    cocos2d::extension::CCControlButton* getImportButton() const { return m_pImportButton; }
    // Picture button i (0-based entry index), or null.
    cocos2d::extension::CCControlButton* getCell(int index) const;

private:
    void makeGrid(float w);
    void makeScrollView(float w, float h);
    void makeStrip(float w);
    void showRatio(double ratio);
    bool inWindow(cocos2d::CCNode* button) const;

    char m_szName[kNameSize] = {};
    std::vector<std::string> m_entries;
    DrawView* m_pDrawView = nullptr;
    cocos2d::CCLabelTTF* m_pLabel = nullptr;
    CCMyControlSlider* m_pSlider = nullptr;
    // Set while the slider only shows the document's ratio: the engine hears nothing (its call would commit and
    // cut what the user can still redo).
    bool m_bShowingDocumentRatio = false;
    cocos2d::CCLayer* m_pContainer = nullptr;
    CIScrollView* m_pScrollView = nullptr;
    cocos2d::extension::CCControlButton* m_pImportButton = nullptr;
};
