#pragma once
// The tool tips of one panel: entries of a control (or a fixed rectangle) and a text, pushed to the shell as
// tool-tip rectangles of the OpenGL view, each under an id unique in the process.
#include "cocos2d.h"

#include <set>
#include <string>
#include <vector>

struct TOOLTIP_ITEM {
    int id;
    cocos2d::CCLayer* control;  // not owned; null for a rectangle entry
    cocos2d::CCRect rect;       // in the owner layer's space; used only without a control
    std::string text;
};

class CIToolTip : public cocos2d::CCNode {
public:
    explicit CIToolTip(cocos2d::CCLayer* owner);
    // Withdraws from the shell every rectangle it still shows.
    virtual ~CIToolTip();

    // The next id: 0, 1, ..., 16777216, then 0 again. One counter for the whole process.
    static int getGUID();

    // Each appends an entry and returns 0; nothing reaches the shell before the next Refresh.
    int AddToolTip(cocos2d::CCLayer* control, std::string text);
    int AddToolTipRect(cocos2d::CCRect* rect, std::string text);
    int GetCount();
    // 0 with the entry copied into item, or -1 (item untouched) when index is out of range.
    int GetItemInfo(int index, TOOLTIP_ITEM* item);
    // The index of the first entry of the control, or -1.
    int GetItemFromContrle(cocos2d::CCLayer* control);
    // The index of the n-th entry (from 0) whose text is exactly text, or -1.
    int GetItemFromString(std::string text, int n);
    // Erases the entry, withdrawing its rectangle when the shell shows it; -1 when index is out of range.
    int RemoveToolTip(int index);
    // Pushes every entry's rectangle (world space) with enable; nothing while the owner is not attached.
    void Refresh(bool enable);

private:
    void withdraw(const TOOLTIP_ITEM& item);

    std::vector<TOOLTIP_ITEM> m_vecItems;
    cocos2d::CCLayer* m_pOwnerLayer;
    std::set<int> m_shownIds;  // ids whose rectangle the shell holds now
};
