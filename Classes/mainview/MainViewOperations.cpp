// What the shell calls on the main view: document commands forwarded to the canvas view, the docked panels'
// toggles, the panel owner's side of the panels, and the import copies.
#include "MainView.h"

#include "AddBrushPanel.h"
#include "BackgroundPanel.h"
#include "BrushesBar.h"
#include "CCFileUtils.h"
#include "ColorPanel.h"
#include "DrawView.h"
#include "FileHelpers.h"
#include "ImageFiltersNamePanel.h"
#include "LayerPanel.h"
#include "PointBezierPathPanel.h"
#include "ShellBridge.h"
#include "TextAdvancedFeaturesPanel.h"
#include "TextBar.h"
#include "TextCaret.h"
#include "ToolPanel.h"

#include <cstdio>
#include <cstring>

using namespace cocos2d;

namespace {

constexpr size_t kMaxImportPath = 1023;
// Both the selector's content size and the end of its slide are taken from this value, so a change
// here moves the resting place with it.
const CCSize kBrushSelectorSize(300.f, 480.f);
constexpr float kBrushSelectorX = 400.f;
constexpr float kBarStripHeight = 50.f;
constexpr float kSlideSeconds = 0.5f;
// Slide-in and slide-out carry the same tag, so starting one can stop the other and two moves
// never pull at the selector together.
constexpr int kSlideActionTag = 0x5E1;

} // namespace

void MainView::onUndo(CCObject*)
{
    if (m_pDrawView)
        m_pDrawView->onUndo();
}

void MainView::onRedo(CCObject*)
{
    if (m_pDrawView)
        m_pDrawView->onRedo();
}

// Without a canvas view the result is -1 and neither the buffer nor the two sizes are written, so
// a caller must check the result before reading them.
int MainView::onCopy(unsigned char* buffer, int* width, int* height)
{
    return m_pDrawView ? m_pDrawView->onCopy(buffer, width, height) : -1;
}

int MainView::onPaste(char* path)
{
    return m_pDrawView ? m_pDrawView->onPaste(path) : -1;
}

int MainView::saveImage(unsigned char* buffer, int* width, int* height, const char** tempFilePath)
{
    return m_pDrawView ? m_pDrawView->saveImage(buffer, width, height, tempFilePath) : -1;
}

// The order matters: playback is told to exit first, then the document is replaced, then the brush
// is set. Notifications are delivered synchronously, so the observers of the exit have finished
// before the canvas view starts the new document.
void MainView::newImage()
{
    if (!m_pDrawView)
        return;
    if (m_pPlayView)
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPlayExit");
    m_pDrawView->newImage();
    if (m_pBrushBar)
        m_pBrushBar->setCurrentBrush();
    // A new document has nothing to save: the brush it starts with is no change.
    m_pDrawView->setNeedSave(false);
}

// The unsaved flag is read before the brush is chosen and cleared afterwards only if it was clear
// then. A document that already had changes stays marked as unsaved, while an unchanged one does
// not become so through the brush.
void MainView::applyCurrentBrush()
{
    if (!m_pBrushBar || !m_pDrawView)
        return;
    // Choosing the brush a document starts with is no change of the document.
    const bool unsaved = m_pDrawView->doesNeedSave();
    m_pBrushBar->setCurrentBrush();
    if (!unsaved)
        m_pDrawView->setNeedSave(false);
}

int MainView::openImage(const char* path)
{
    if (!m_pDrawView)
        return -1;
    const int result = m_pDrawView->openImage(path);
    // On any other result the brush, the flags, the save path and the background ratio are left
    // alone, since the current document is still the one being edited.
    if (result == 0) {
        if (m_pBrushBar)
            m_pBrushBar->setCurrentBrush();
        // This comes after the brush is set, so that choosing the brush cannot leave a freshly
        // opened document marked as changed.
        m_pDrawView->setNeedSave(false);
        m_pDrawView->setSaveFilePath("");
        // The opened document's own background ratio.
        if (m_pBackgroundPanel)
            m_pBackgroundPanel->setZoomRatio(-1.f);
    }
    return result;
}

// The name is made from the time, and only the extension comes from the source: documents "/d",
// source "/a/cat.png" and 12.5 seconds give "/d/12.500000.png", because %f prints six decimals. A
// null source counts as an empty path and gives a name without an extension.
std::string MainView::importCopyPath(const std::string& documents, const char* source, double seconds)
{
    const std::string path = source ? source : "";
    std::string extension;
    const size_t dot = path.rfind('.');
    // A dot followed by a slash belongs to a folder, not to the file: "/a.b/cat" has no extension,
    // while "/a.b/cat.png" gives ".png". With several dots in the file name only the last part is
    // kept.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        extension = path.substr(dot);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%f", seconds);
    std::string copy = documents + "/" + stamp + extension;
    // The limit applies to the whole path including the extension: 1023 bytes pass, 1024 give the
    // empty string, which importCopy treats as failure.
    return copy.size() > kMaxImportPath ? std::string() : copy;
}

// True means that a copy exists at *copy and that the canvas view exists, so the two import
// methods use the view without testing it again. On failure *copy may already hold a path, so only
// the result tells whether it can be used.
bool MainView::importCopy(const char* path, std::string* copy) const
{
    if (!m_pDrawView || !path || !*path)
        return false;
    *copy = importCopyPath(getAppDataPath(), path, getTimeSince1970());
    if (copy->empty()) {
        CCLOG("import: the copy of %s would need a path over %zu bytes", path, kMaxImportPath);
        return false;
    }
    if (!CopyFile(path, copy->c_str()))
        return false;
    // The copy is looked up once more after the copying, so a path is handed on only when the file
    // can be found there.
    return CCFileUtils::sharedFileUtils()->isFileExist(*copy);
}

void MainView::importImage(const char* path, bool atDropPoint)
{
    std::string copy;
    if (importCopy(path, &copy))
        m_pDrawView->importImage(copy.c_str(), false, atDropPoint);
}

void MainView::importBackgroundImage(const char* path)
{
    std::string copy;
    if (importCopy(path, &copy))
        m_pDrawView->setBackgroundImage(copy.c_str(), false, false);
}

void MainView::clearLayer()
{
    if (m_pDrawView)
        m_pDrawView->clearLayer();
}

bool MainView::doesNeedSave() const
{
    return m_pDrawView && m_pDrawView->doesNeedSave();
}

void MainView::setNeedSave(bool needSave)
{
    if (m_pDrawView)
        m_pDrawView->setNeedSave(needSave);
}

// Null when there is no canvas view, so the caller has to test the pointer before using it as a
// string.
const char* MainView::getTempFilePath() const
{
    return m_pDrawView ? m_pDrawView->getTempFilePath() : nullptr;
}

void MainView::setSaveFilePath(const char* path)
{
    if (m_pDrawView)
        m_pDrawView->setSaveFilePath(path);
}

const char* MainView::getSaveFilePath() const
{
    return m_pDrawView ? m_pDrawView->getSaveFilePath() : nullptr;
}

int MainView::saveDocumentCopy(const char* path)
{
    return m_pDrawView ? m_pDrawView->saveDocumentCopy(path) : -1;
}

int MainView::failedWriteCount() const
{
    return m_pDrawView ? m_pDrawView->failedWriteCount() : 0;
}

// The four pan commands return 1 once the call has been passed on; the value says nothing about
// whether the picture moved.
int MainView::canvasZoomLeft()
{
    if (!m_pDrawView)
        return 0;
    m_pDrawView->canvasZoomLeft();
    return 1;
}

int MainView::canvasZoomRight()
{
    if (!m_pDrawView)
        return 0;
    m_pDrawView->canvasZoomRight();
    return 1;
}

int MainView::canvasZoomUp()
{
    if (!m_pDrawView)
        return 0;
    m_pDrawView->canvasZoomUp();
    return 1;
}

int MainView::canvasZoomDown()
{
    if (!m_pDrawView)
        return 0;
    m_pDrawView->canvasZoomDown();
    return 1;
}

void MainView::layerZoomLeft()
{
    if (m_pDrawView)
        m_pDrawView->layerZoomLeft();
}

void MainView::layerZoomRight()
{
    if (m_pDrawView)
        m_pDrawView->layerZoomRight();
}

void MainView::layerZoomUp()
{
    if (m_pDrawView)
        m_pDrawView->layerZoomUp();
}

void MainView::layerZoomDown()
{
    if (m_pDrawView)
        m_pDrawView->layerZoomDown();
}

void MainView::applyTransform(bool apply)
{
    if (m_pDrawView)
        m_pDrawView->applyTransform(apply);
}

int MainView::cancelSelection()
{
    if (m_pDrawView)
        m_pDrawView->cancelSeletion();
    return 0;
}

// The flag is stored before the panel is tested, so the wish is remembered even when the panel
// does not exist. The overload without an argument attaches the panel but leaves this flag as it
// is.
void MainView::showToolPanel(bool show)
{
    m_bToolPanelShow = show;
    if (!m_pToolPanel)
        return;
    m_pToolPanel->enable(show);
    if (!show)
        m_pToolPanel->removeMouseTrackingArea();
}

void MainView::showColorPanel(bool show)
{
    m_bColorPanelShow = show;
    if (m_pColorPanel)
        m_pColorPanel->enable(show);
}

void MainView::showLayerPanel(bool show)
{
    m_bLayerPanelShow = show;
    if (!m_pLayerPanel)
        return;
    if (show) {
        showLayerPanel();
    } else {
        m_pLayerPanel->enable(false);
        // The wheel map holds plain pointers to panels that take the wheel; leaving the entry
        // would keep a hidden layer panel registered for it.
        m_wheelPanels.erase(kWheelLayerPanel);
    }
}

void MainView::showToolPanel()
{
    if (m_pToolPanel)
        m_pToolPanel->enable(true);
}

void MainView::showColorPanel()
{
    if (m_pColorPanel)
        m_pColorPanel->enable(true);
}

void MainView::showLayerPanel()
{
    if (!m_pLayerPanel)
        return;
    m_pLayerPanel->enable(true);
    // Assigning by key makes repeated calls harmless: the map keeps a single entry for the layer
    // panel.
    m_wheelPanels[kWheelLayerPanel] = m_pLayerPanel;
}

// The tag lookup searches only attached children, so a panel that exists but is detached counts as
// not shown. Comparing the pointers also rules out another child with the same tag. The cast is
// there because the lookup is not a const method.
bool MainView::isShown(int tag, CCNode* node) const
{
    return node && const_cast<MainView*>(this)->getChildByTag(tag) == node && node->isVisible();
}

void MainView::openBgImagPanel(CCObject*)
{
    if (!m_pBackgroundPanel)
        return;
    m_pBackgroundPanel->enable(true);
    m_wheelPanels[kWheelBackgroundPanel] = m_pBackgroundPanel;
}

void MainView::openAddBrushPanel(CCObject*)
{
    // The selector stays attached until its slide-out ends, so a request during that half second
    // is dropped and does not turn the slide round.
    if (getChildByTag(kTagBrushSelectorPanel))
        return;  // shown, or sliding out
    // The selector reads the favourites as it opens: a reorder dropped on the bar a moment ago is written first.
    if (m_pBrushBar)
        m_pBrushBar->flushPendingWrites();
    // The selector is built once and kept; closing only disables it, so later requests take the
    // other branch and reuse the same object.
    if (!m_pAddBrushPanel) {
        m_pAddBrushPanel = new AddBrushPanel();
        m_pAddBrushPanel->setContentSize(kBrushSelectorSize);
        m_pAddBrushPanel->setTag(kTagBrushSelectorPanel);
        m_pAddBrushPanel->setPanelDelegate(this);
        m_pAddBrushPanel->setTitle("Favorite Brushes Selector");
        m_pAddBrushPanel->setParentLayer(this);
    } else {
        m_pAddBrushPanel->enable(true);
    }
    const float H = CCDirector::sharedDirector()->getVisibleSize().height;
    m_pAddBrushPanel->setZOrder(0);
    m_pAddBrushPanel->stopActionByTag(kSlideActionTag);
    // Each opening starts at the top edge of the visible area. With a visible height of 768 it
    // moves from y = 768 to 768 - 480 - 50 = 238, which puts its top at 718, just below the 50
    // high strip.
    m_pAddBrushPanel->setPosition(CCPoint(kBrushSelectorX, H));
    // Its top meets the bar strip's bottom.
    CCAction* slide =
        CCMoveTo::create(kSlideSeconds, CCPoint(kBrushSelectorX, H - kBrushSelectorSize.height - kBarStripHeight));
    slide->setTag(kSlideActionTag);
    m_pAddBrushPanel->runAction(slide);
}

// The panel is disabled only by the callback at the end of the sequence, so it remains a child
// while it moves. The move starts from the current position, so closing halfway through the
// slide-in works too, and a second call restarts the half second from wherever the panel is.
void MainView::CloseAddBrushPanel()
{
    if (!m_pAddBrushPanel || getChildByTag(kTagBrushSelectorPanel) != m_pAddBrushPanel)
        return;
    const float H = CCDirector::sharedDirector()->getVisibleSize().height;
    m_pAddBrushPanel->stopActionByTag(kSlideActionTag);
    CCAction* slide = CCSequence::create(CCMoveTo::create(kSlideSeconds, CCPoint(kBrushSelectorX, H)),
                                         CCCallFunc::create(this, callfunc_selector(MainView::CloseAddBrushNow)),
                                         nullptr);
    slide->setTag(kSlideActionTag);
    m_pAddBrushPanel->runAction(slide);
}

void MainView::CloseAddBrushNow()
{
    // Attachment is tested again because the callback runs later than the request, and the panel
    // may have been detached in between.
    if (m_pAddBrushPanel && getChildByTag(kTagBrushSelectorPanel) == m_pAddBrushPanel)
        m_pAddBrushPanel->enable(false);
}

void MainView::setPopUpPanelDisapper(CCObject*)
{
    // The popups in this order; the docked panels stay.
    if (isShown(kTagBackgroundPanel, m_pBackgroundPanel)) {
        m_pBackgroundPanel->enable(false);
        m_wheelPanels.erase(kWheelBackgroundPanel);
    }
    if (isShown(kTagTextPathPanel, m_pPointBezierPathPanel)) {
        m_pPointBezierPathPanel->enable(false);
        if (m_pDrawView)
            m_pDrawView->setLayerTextShowBezier(false);
    }
    if (isShown(kTagBrushSelectorPanel, m_pAddBrushPanel))
        CloseAddBrushPanel();
    if (isShown(kTagTextEffectsPanel, m_pTextAdvancedFeaturesPanel)) {
        m_pTextAdvancedFeaturesPanel->enable(false);
        if (m_pDrawView)
            m_pDrawView->setLayerTextShowBezier(false);
    }
    if (isShown(kTagFilterListPanel, m_pImageFiltersNamePanel))
        m_pImageFiltersNamePanel->enable(false);
    // Last the system colour and font dialogs the text bar opened.
    if (m_pTextBar)
        m_pTextBar->closeColorAndFontPanel();
}

void MainView::closePanel(CCNode* panel)
{
    // A null node or one that is not a panel ends here, so the comparisons below cannot match a
    // member that is still null.
    auto* owned = dynamic_cast<CIPanel*>(panel);
    if (!owned)
        return;
    if (panel == m_pAddBrushPanel && getChildByTag(kTagBrushSelectorPanel) == panel)
        CloseAddBrushPanel();
    else
        owned->enable(false);
    if (panel == m_pBackgroundPanel)
        m_wheelPanels.erase(kWheelBackgroundPanel);
    // For the three docked panels the shown flag is cleared as well, and the leading :: calls the
    // global function with 0, 1 or 2 for tool, colour and layer panel instead of calling this
    // method again.
    if (panel == m_pToolPanel) {
        m_bToolPanelShow = false;
        ::closePanel(0);
    } else if (panel == m_pColorPanel) {
        m_bColorPanelShow = false;
        ::closePanel(1);
    } else if (panel == m_pLayerPanel) {
        m_wheelPanels.erase(kWheelLayerPanel);
        m_bLayerPanelShow = false;
        ::closePanel(2);
    }
    const bool textPanel = owned == static_cast<CIPanel*>(m_pPointBezierPathPanel) ||
                           owned == static_cast<CIPanel*>(m_pTextAdvancedFeaturesPanel);
    if (textPanel && m_pDrawView)
        m_pDrawView->setLayerTextShowBezier(false);
}

void MainView::minimizePanel(CCNode*) {}

void MainView::resizePanel(CCNode*) {}

// Done closes the background panel but leaves the brush selector open, only refreshing the bar.
// The null tests matter because a null argument would otherwise equal a panel that has not been
// made.
void MainView::donePanel(CCNode* panel)
{
    if (panel && panel == m_pBackgroundPanel)
        closePanel(panel);
    else if (panel && panel == m_pAddBrushPanel && m_pBrushBar)
        m_pBrushBar->refreshBrushes();  // shows what the selector has just written
}

void MainView::donePanelObserved(CCObject* panel)
{
    // Only a panel of this view counts; any other payload is ignored.
    if (panel && panel == m_pBackgroundPanel)
        donePanel(m_pBackgroundPanel);
}

void MainView::addFocusOnCanvas(CCPoint point)
{
    // The caret is the child tagged for it, so a second one always replaces the first.
    TextCaret::place(this, point);
    // Typing after the click becomes the new text: the text bar's edit box takes the keyboard.
    if (auto* editBox = m_pTextBar ? m_pTextBar->getEditBox() : nullptr)
        editBox->touchDownAction(editBox, cocos2d::extension::CCControlEventTouchDown);
}

void MainView::removeFocusOnCanvas()
{
    TextCaret::remove(this);
}

// The point is written only when a caret exists and may be null when the caller just wants to know
// whether there is one.
bool MainView::getFocusOnCanvas(CCPoint* point)
{
    CCSprite* caret = TextCaret::find(this);
    if (caret && point)
        *point = caret->getPosition();
    return caret != nullptr;
}
