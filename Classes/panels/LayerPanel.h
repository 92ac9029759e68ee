#pragma once
// The panel that lists the document's layers: a reorderable table whose rows the canvas view builds (topmost
// layer first), a fixed row for the canvas background with its thumbnail (a press asks for the background panel),
// and a strip with "Clear layer", "Add layer" and "Delete layer". It keeps the rows in place across reloads and
// scrolls by the mouse wheel.
#include "CIPanel.h"
#include "CITableView.h"

class DrawView;

class LayerPanel : public CIPanel {
public:
    // The table's data source and delegate are the canvas view.
    LayerPanel(const cocos2d::CCSize& panelSize, const cocos2d::CCSize& cellSize, DrawView* drawView);
    ~LayerPanel() override;

    // Observer of "notificationTableViewReload": reloads and fixes the scroll position.
    void tableViewReload(cocos2d::CCObject* sender = nullptr);
    // Observer of "notificationTableViewAddLayer": the next reload keeps the rows' place from the top.
    void setTableViewAddLayer(cocos2d::CCObject* sender = nullptr);
    // A CCInteger row, counted from the top; anything else is ignored.
    void updateCell(cocos2d::CCObject* row);
    // A CCString naming the background image ("null" for none); the thumbnail follows. Anything else is ignored.
    void setBackgroundCell(cocos2d::CCObject* name);

    void onAddLayer(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onDeleteLayer(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onClearLayer(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onSetBackGround(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    // A press on the background row asks for the background panel.
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
    // dy * 3 points, within the first and the last row; dx is not used.
    void scrollWheel(float dx, float dy);

    CITableView* getTableView() const { return m_pTableView; }
    cocos2d::CCLayer* getBackgroundRow() const { return m_pBackgroundLayer; }
    cocos2d::CCLayer* getBottomLayer() const { return m_pBottomLayer; }
    cocos2d::extension::CCControlButton* getAddButton() const { return m_pAddButton; }
    cocos2d::extension::CCControlButton* getDeleteButton() const { return m_pDeleteButton; }
    cocos2d::extension::CCControlButton* getClearButton() const { return m_pClearButton; }
    // Null until a background cell was shown, and again after an image that could not be read.
    cocos2d::CCSprite* getBackgroundThumbnail() const { return m_pBackgroundSprite; }

    // The thumbnail's size for an image of width x height in the box of a thumbnail height: the aspect kept,
    // each side at least one pixel.
    static void thumbnailSize(float thumbnailHeight, int* width, int* height);

private:
    void makeTable(const cocos2d::CCSize& panelSize, const cocos2d::CCSize& cellSize, DrawView* drawView);
    void makeBackgroundRow(const cocos2d::CCSize& cellSize);
    void makeBottomStrip(const cocos2d::CCSize& panelSize);
    cocos2d::extension::CCControlButton* makeButton(const char* image, cocos2d::CCPoint centre, const char* tip,
                                                    cocos2d::extension::SEL_CCControlHandler action);
    void dropThumbnail();

    DrawView* m_pDrawView = nullptr;
    CITableView* m_pTableView = nullptr;
    cocos2d::CCLayer* m_pBackgroundLayer = nullptr;
    cocos2d::CCLayer* m_pBottomLayer = nullptr;
    cocos2d::extension::CCControlButton* m_pAddButton = nullptr;
    cocos2d::extension::CCControlButton* m_pDeleteButton = nullptr;
    cocos2d::extension::CCControlButton* m_pClearButton = nullptr;
    cocos2d::CCSprite* m_pBackgroundSprite = nullptr;
    float m_fThumbnailHeight = 0.f;
    bool m_bLayerAdded = false;
    cocos2d::CCSize m_cellSize;
};
