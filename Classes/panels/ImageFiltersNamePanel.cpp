/*
 * Supplies a table view with filter names and applies the one touched. Row 0 is fixed text and row
 * n is algorithm n - 1 of the engine. A touch sends the row's label text, not its index, to the
 * canvas view and starts a short timer that takes the panel off its parent. One pending flag links
 * the timer with onExit, so a panel removed early does not keep an old timer.
 */
#include "ImageFiltersNamePanel.h"

#include "DrawView.h"
#include "WidgetImages.h"

#include <canvora/canvora.h>

#include <algorithm>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr float kRowHeight = 30.f;
constexpr float kTextX = 10.f;
// Touching the first row sends this very text to layerChangeFilter, so it is more than a caption.
const char* const kNull = "Null";
const char* const kRowFont = "Arial-BoldMT";
constexpr float kRowFontSize = 14.f;
constexpr float kCloseDelay = 0.3f;
constexpr int kBackgroundZ = -1;

} // namespace

ImageFiltersNamePanel::ImageFiltersNamePanel()
{
    setClassName("ImageFiltersNamePanel");
}

ImageFiltersNamePanel::~ImageFiltersNamePanel()
{
    removeAllChildren();
}

void ImageFiltersNamePanel::setContentSize(const CCSize& size)
{
    CIPanel::setContentSize(size);
    removeButtonDone();
    initUI(size.width, size.height);
}

void ImageFiltersNamePanel::initUI(float width, float height)
{
    // The tag lookup prevents a second table; a later call leaves the first with the size it was
    // made for.
    if (getTable())
        return;
    CCTableView* table = CCTableView::create(this, CCSize(width, std::max(0.f, height - getPanelBarHeight())));
    table->setDelegate(this);
    table->setDirection(kCCScrollViewDirectionVertical);
    table->setAnchorPoint(CCPoint(0.f, 0.f));
    table->setPosition(CCPoint(0.f, 0.f));
    table->setTag(kFilterListTable);
    table->setVerticalFillOrder(kCCTableViewFillTopDown);
    addChild(table);
    table->reloadData();
}

CCTableView* ImageFiltersNamePanel::getTable() const
{
    return dynamic_cast<CCTableView*>(getChildByTag(kFilterListTable));
}

void ImageFiltersNamePanel::onExit()
{
    CIPanel::onExit();
    // Without a pending close no row is waiting to be repainted, so an ordinary exit skips the
    // reload.
    if (!m_bClosePending)
        return;
    m_bClosePending = false;
    unschedule(schedule_selector(ImageFiltersNamePanel::closeAndReloadImageFilterPanel));
    if (CCTableView* table = getTable())
        table->reloadData();
}

CCSize ImageFiltersNamePanel::cellSizeForTable(CCTableView* table)
{
    return CCSize(table ? table->getViewSize().width : 0.f, kRowHeight);
}

unsigned int ImageFiltersNamePanel::numberOfCellsInTableView(CCTableView*)
{
    // A negative count is treated as 0: 12 filters give 13 rows, and -1 gives the single fixed
    // row.
    return unsigned(std::max(XRD_GetSupportedCount(), 0)) + 1u;
}

std::string ImageFiltersNamePanel::rowText(unsigned int index)
{
    if (index == 0)
        return kNull;
    // The zeroed buffer reads as an empty name if the call writes nothing, and the forced last
    // terminator bounds the copy into the string. Row 3 asks for algorithm 2.
    char name[XRD_TEXT_BUFFER_SIZE] = {};
    XRD_GetAlgorithmName(int(index - 1), name);
    name[sizeof name - 1] = '\0';
    return name;
}

CCTableViewCell* ImageFiltersNamePanel::tableCellAtIndex(CCTableView* table, unsigned int index)
{
    const std::string text = rowText(index);
    CCTableViewCell* cell = table->dequeueCell();
    if (cell) {
        // A recycled cell may still carry the touched colours, so they are reset before the new
        // text goes in.
        paintRow(cell, false);
        if (auto* label = dynamic_cast<CCLabelTTF*>(cell->getChildByTag(kFilterListRowLabel)))
            label->setString(text.c_str());
        return cell;
    }
    cell = new CCTableViewCell();
    cell->autorelease();
    CCScale9Sprite* background = widgetNineSliceOrEmpty("cipanel_content.png");
    background->setPreferredSize(CCSize(table->getViewSize().width, kRowHeight));
    background->setAnchorPoint(CCPoint(0.f, 0.f));
    background->setPosition(CCPoint(0.f, 0.f));
    // The tags are how paintRow and tableCellTouched find the row's parts again, since no pointers
    // to them are kept.
    background->setTag(kFilterListRowBackground);
    cell->addChild(background, kBackgroundZ);
    CCLabelTTF* label = CCLabelTTF::create(text.c_str(), kRowFont, kRowFontSize);
    label->setColor(ccBLACK);
    label->setAnchorPoint(CCPoint(0.f, 0.5f));
    label->setPosition(CCPoint(kTextX, kRowHeight / 2.f));
    label->setTag(kFilterListRowLabel);
    cell->addChild(label);
    return cell;
}

void ImageFiltersNamePanel::paintRow(CCTableViewCell* cell, bool touched)
{
    if (!cell)
        return;
    if (auto* background = dynamic_cast<CCScale9Sprite*>(cell->getChildByTag(kFilterListRowBackground)))
        background->setColor(touched ? ccBLUE : ccWHITE);
    if (auto* label = dynamic_cast<CCLabelTTF*>(cell->getChildByTag(kFilterListRowLabel)))
        label->setColor(touched ? ccWHITE : ccBLACK);
}

void ImageFiltersNamePanel::tableCellHighlight(CCTableView*, CCTableViewCell* cell)
{
    paintRow(cell, true);
}

void ImageFiltersNamePanel::tableCellUnhighlight(CCTableView*, CCTableViewCell* cell)
{
    paintRow(cell, false);
}

void ImageFiltersNamePanel::tableCellTouched(CCTableView*, CCTableViewCell* cell)
{
    // Keeps the row blue through the delay as feedback; the reload on closing restores it.
    paintRow(cell, true);
    auto* label = cell ? dynamic_cast<CCLabelTTF*>(cell->getChildByTag(kFilterListRowLabel)) : nullptr;
    // Without a canvas view nothing is applied, but the list still closes.
    if (m_pView && label)
        m_pView->layerChangeFilter(label->getString());
    // A close already pending keeps its time: a second touch applies its filter and closes with the first.
    m_bClosePending = true;
    scheduleOnce(schedule_selector(ImageFiltersNamePanel::closeAndReloadImageFilterPanel), kCloseDelay);
}

void ImageFiltersNamePanel::closeAndReloadImageFilterPanel(float)
{
    // Cleared before the removal, because removing a running node calls onExit, which would
    // otherwise treat this close as an interrupted one.
    m_bClosePending = false;
    enable(false);
    // No cleanup is asked for, so the panel keeps its children and can be added to a parent again.
    if (getParent())
        removeFromParentAndCleanup(false);
    // Passes the rows through tableCellAtIndex again, which takes the blue off the touched one.
    if (CCTableView* table = getTable())
        table->reloadData();
}
