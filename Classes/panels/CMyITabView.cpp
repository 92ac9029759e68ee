/*
 * Creates the view in two steps and hands a tab change to the parent if that is an AddBrushPanel;
 * under another parent the change goes no further.
 */
#include "CMyITabView.h"

#include "AddBrushPanel.h"

using namespace cocos2d;

CMyITabView* CMyITabView::create()
{
    CMyITabView* view = new CMyITabView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

void CMyITabView::setContentSize(const CCSize& size)
{
    CITabView::setContentSize(size);
}

void CMyITabView::onTabChanged(CITabView* view, int oldTab, int newTab)
{
    if (auto* panel = dynamic_cast<AddBrushPanel*>(getParent()))
        panel->notifyTabChanged(view, oldTab, newTab);
}
