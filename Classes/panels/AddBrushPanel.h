#pragma once
// The brush selector: the favourites strip (the first seven favourites, reordered by dragging, and filled by
// dragging brushes in from the catalogues), five catalogue pages, a preview of the brush last pressed, and Done,
// which writes the strip and the brush picked in a catalogue into the favourites file and closes the panel.
#include "CIPanel.h"
#include "CITabView.h"
#include "cocos2d.h"
#include "extensions/CCControlButton.h"

#include <climits>
#include <string>
#include <vector>

class CMyITabView;
class ShowBrushView;

struct BRUSH_BUTTON_ITEM {
    std::string name;
    cocos2d::extension::CCControlButton* button = nullptr;
};

// Moves the node to point in the time given; a move already under way for the node is replaced.
void SetPositionAnimatiaon(cocos2d::CCNode* node, float seconds, cocos2d::CCPoint point);

class AddBrushPanel : public CIPanel {
public:
    static constexpr int kTabs = 5;
    static constexpr int kStripSlots = 7;
    static constexpr int kStripTag = 10000;
    // Catalogue buttons' tags: above the strip's, the tabs interleaved, so that no two buttons share a tag
    // however long a list is.
    static constexpr int kCatalogueTagBase = 20000;
    static constexpr int kMaxCatalogueIndex = (INT_MAX - kCatalogueTagBase) / kTabs - 1;
    static constexpr int kNoSelection = -1;

    AddBrushPanel();
    ~AddBrushPanel() override;

    void setContentSize(const cocos2d::CCSize& size) override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchMoved(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    void ccTouchCancelled(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // Shown again: the strip is read anew from the favourites file and the hint arrow shows for a while.
    int enable(bool on) override;

    static void readBrushNameFromFile(const std::string& path, std::vector<std::string>& names);
    void updateTabView(int tab);
    void notifyTabChanged(CITabView* view, int oldTab, int newTab);
    void selectBrush(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void selectFavoriateBrush(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void beginDragMoveBrush(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void beginDragInsertBrush(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void endDragMoveBrush();
    void endDragInsertBrush();
    // The picked catalogue brush, or null.
    const char* getSelectedBrush() const;
    void onDone(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    // The tag of a catalogue button (index at most kMaxCatalogueIndex), and the tab and index a tag stands for
    // (false for a tag that is no catalogue button's).
    static int catalogueTag(int tab, int index);
    static bool catalogueEntry(int tag, int* tab, int* index);

    // The lines Done writes over the favourites file's lines.
    static std::vector<std::string> doneLines(const std::vector<std::string>& file,
                                              const std::vector<std::string>& strip, const char* pick);

    CMyITabView* getTabView() const { return m_pTabView; }
    ShowBrushView* getPreview() const { return m_pPreview; }
    const std::string& getPreviewedName() const { return m_strPreviewed; }
    cocos2d::extension::CCControlButton* getDoneButton() const { return m_pDoneButton; }
    cocos2d::CCSprite* getHintArrow() const { return m_pHintArrow; }
    int getSelectedTag() const { return m_nSelectedBrush; }
    const std::vector<BRUSH_BUTTON_ITEM>& getStrip() const { return m_vectorFavoriateBrush; }
    const std::vector<cocos2d::CCPoint>& getStripSlots() const { return m_vecStripSlots; }
    const std::vector<std::string>& getCatalogue(int tab) const { return m_vecCatalogues[tab]; }
    cocos2d::extension::CCControlButton* getCatalogueButton(int tab, int index) const;
    cocos2d::extension::CCControlButton* getDraggedButton() const { return m_pDraggedButton; }
    int getDragSlot() const { return m_nDragSlot; }

private:
    // setContentSize's steps; placeBottom returns the bottom picture's height.
    void readCatalogues();
    float placeBottom(float w);
    void placeDoneButton(float w, float bottom);
    void makeTabView(const cocos2d::CCSize& size, float bottom, float titleBar);
    void showHintArrow();
    void buildStrip();
    void removeStrip();
    void addStripSlot();
    cocos2d::extension::CCControlButton* makeStripButton(const std::string& name, int tag, cocos2d::CCPoint at);
    void showBrush(const std::string& name);
    void dragMove(cocos2d::CCPoint at);
    void clearDrag();
    void showHint();
    // The slot a point in the band points at: the first whose centre is at or right of it, else the last.
    int slotAt(float x) const;

    CMyITabView* m_pTabView = nullptr;
    cocos2d::extension::CCControlButton* m_pTouchedButton = nullptr;
    cocos2d::CCSprite* m_pHintArrow = nullptr;
    ShowBrushView* m_pPreview = nullptr;
    cocos2d::extension::CCControlButton* m_pDoneButton = nullptr;
    int m_nSelectedBrush = kNoSelection;
    std::vector<std::string> m_vecCatalogues[kTabs];
    std::vector<BRUSH_BUTTON_ITEM> m_vectorFavoriateBrush;
    std::vector<cocos2d::CCPoint> m_vecStripSlots;
    std::string m_strDraggedName;
    cocos2d::extension::CCControlButton* m_pDraggedButton = nullptr;
    int m_nDragSlot = -1;
    bool m_bInserting = false;

    cocos2d::CCSprite* m_pBottom = nullptr;
    std::string m_strPreviewed;
    // The strip had fewer than seven slots when this insert began: it grows by one slot instead of dropping one.
    bool m_bGrowingStrip = false;
    // The strip's slots: seven less the lines among the first seven that cannot stand for a brush.
    size_t m_nStripCapacity = kStripSlots;
    bool m_bLaidOut = false;
    float m_fStripY = 0.f;
};
