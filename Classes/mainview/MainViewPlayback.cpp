// Opening and closing a playback over the canvas view.
#include "MainView.h"

#include "DrawView.h"
#include "PlayView.h"
#include "ShellBridge.h"
#include "ToolPanel.h"

using namespace cocos2d;

namespace {

constexpr int kPlayViewZ = 2;

} // namespace

void MainView::openPlayPanel(CCObject*)
{
    CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
    if (m_pPlayView) {
        center->postNotification("notificationPlayAgain");
        return;
    }
    if (!m_pDrawView)
        return;
    // The playback covers the canvas; a caret left blinking over it would stand for nothing.
    removeFocusOnCanvas();
    int x = 0, y = 0, width = 0, height = 0;
    m_pDrawView->getBoundsRect(&x, &y, &width, &height);
    // A view that could not open its copy has warned already; it stays until Exit or Edit like any other, so
    // leaving the playback takes the one path.
    m_pPlayView = new PlayView(m_pDrawView, x, y, width, height);
    m_pPlayView->setPosition(CCPointZero);
    m_pPlayView->setContentSize(CCDirector::sharedDirector()->getVisibleSize());
    addChild(m_pPlayView, kPlayViewZ);
    center->postNotification("notificationSetPlayPauseState", CCInteger::create(1));
}

void MainView::closePlayView()
{
    // Its plug-ins end before its canvas closes, on Edit as on Exit.
    m_pPlayView->unRegistPlugin();
    if (m_pPlayView->getParent())
        m_pPlayView->removeFromParentAndCleanup(true);
    m_pPlayView->release();
    m_pPlayView = nullptr;
}

void MainView::playEdit(CCObject*)
{
    if (!m_pPlayView)
        return;
    const char* path = nullptr;
    XR_RECT viewRect{};
    BRUSH_INFO brush{};
    m_pPlayView->playEdit(&path, &viewRect, &brush);
    if (m_pDrawView && path && *path)
        m_pDrawView->playEdit(path, &viewRect);
    closePlayView();
    if (m_pToolPanel)
        m_pToolPanel->toolBrush();
    setWindowTitle("Untitled");
    exitFromPlayState();
}

void MainView::playExit(CCObject*)
{
    if (!m_pPlayView)
        return;
    closePlayView();
    exitFromPlayState();
}
