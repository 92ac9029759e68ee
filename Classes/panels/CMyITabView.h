#pragma once
// The brush selector's tab view: five catalogue pages; a tab change is passed on to the panel holding it.
#include "CITabView.h"

class CMyITabView : public CITabView {
public:
    static constexpr int kTabs = 5;

    CMyITabView() : CITabView(kTabs) {}
    static CMyITabView* create();

    void setContentSize(const cocos2d::CCSize& size) override;
    void onTabChanged(CITabView* view, int oldTab, int newTab) override;
};
