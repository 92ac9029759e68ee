// Opening and closing a playback over the canvas view.
#include "MainView.h"

#include "DrawView.h"
#include "ShellBridge.h"
#include "ToolPanel.h"

using namespace cocos2d;

CCLayer* MainView::getPlayView() const
{
    return m_pPlayView;
}

void MainView::openPlayPanel(CCObject*)
{
    if (m_pPlayView)
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPlayAgain");
}

// Needs an open playback, since the view is dereferenced; both callers test that first. Removing
// the child drops the parent's reference, release drops the member's own.
void MainView::closePlayView(bool)
{
    removeChild(m_pPlayView, true);
    m_pPlayView->release();
    m_pPlayView = nullptr;
}

void MainView::playEdit(CCObject*)
{
    // A repeated notification after closing stops here, so the title and play state stay
    // untouched.
    if (!m_pPlayView)
        return;
    closePlayView(true);
    if (m_pToolPanel)
        m_pToolPanel->toolBrush();
    setWindowTitle("Untitled");
    exitFromPlayState();
}

void MainView::playExit(CCObject*)
{
    if (!m_pPlayView)
        return;
    closePlayView(true);
    exitFromPlayState();
}
