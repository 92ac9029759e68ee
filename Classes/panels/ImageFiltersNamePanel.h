#pragma once
// The filter bar's drop-down list: a row "Null" that takes the active layer's filter off, then one row per
// filter of the engine's catalogue in its order. Touching a row puts that filter on the active layer through
// the canvas view and closes the list 0.3 s later.
#include "CIPanel.h"
#include "cocos2d.h"
#include "extensions/CCTableView.h"
#include "extensions/CCTableViewDataSource.h"
#include "extensions/CCTableViewDelegate.h"

class DrawView;

enum tagImageFiltersNamePanelChild {
    kFilterListRowBackground = 101,
    kFilterListRowLabel = 102,
    kFilterListTable = 103,
};

class ImageFiltersNamePanel : public CIPanel,
                              public cocos2d::extension::CCTableViewDataSource,
                              public cocos2d::extension::CCTableViewDelegate {
public:
    ImageFiltersNamePanel();
    ~ImageFiltersNamePanel() override;

    void SetView(DrawView* view) { m_pView = view; }
    // The panel's layout without its Done button, then the table for the size (made once).
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float width, float height);
    // A close still pending when the list is taken down by others is dropped, and the rows drawn normally, so
    // the list never closes itself right after it opens again.
    void onExit() override;

    cocos2d::CCSize cellSizeForTable(cocos2d::extension::CCTableView* table) override;
    cocos2d::extension::CCTableViewCell* tableCellAtIndex(cocos2d::extension::CCTableView* table,
                                                          unsigned int index) override;
    // The catalogue's filters and "Null"; only "Null" when the catalogue is missing.
    unsigned int numberOfCellsInTableView(cocos2d::extension::CCTableView* table) override;
    void tableCellTouched(cocos2d::extension::CCTableView* table, cocos2d::extension::CCTableViewCell* cell) override;
    void tableCellHighlight(cocos2d::extension::CCTableView* table,
                            cocos2d::extension::CCTableViewCell* cell) override;
    void tableCellUnhighlight(cocos2d::extension::CCTableView* table,
                              cocos2d::extension::CCTableViewCell* cell) override;
    void scrollViewDidScroll(cocos2d::extension::CCScrollView*) override {}
    void scrollViewDidZoom(cocos2d::extension::CCScrollView*) override {}

    void closeAndReloadImageFilterPanel(float dt = 0.f);
    cocos2d::extension::CCTableView* getTable() const;
    // The text of row index, as the list shows it.
    static std::string rowText(unsigned int index);

private:
    static void paintRow(cocos2d::extension::CCTableViewCell* cell, bool touched);

    DrawView* m_pView = nullptr;
    bool m_bClosePending = false;
};
