/*
 * Puts a real table on top of the canvas view fixture, with the view as both its data source and
 * its delegate. Tests change layers through the engine, call reload() to rebuild the rows, then
 * find a point with inRow() and press it with touchTable(). One CCTouch is reused for all touches
 * and released in TearDown, which removes the table before the base class takes the view down.
 */
#include "LayerTableFixture.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace canvasview_test {

void LayerTableTest::SetUp()
{
    CanvasViewTest::SetUp();
    if (HasFatalFailure())
        return;
    m_view->setTableViewCellSize(CCSize(200, 50));
    m_table = CITableView::create(m_view, CCSize(200, 300));
    m_table->setDirection(kCCScrollViewDirectionVertical);
    m_table->setVerticalFillOrder(kCCTableViewFillTopDown);
    m_table->setDelegate(m_view);
    m_table->setPosition(CCPoint(kTableX, kTableY));
    m_scene->addChild(m_table, 10);
    reload();
    m_touch = new CCTouch();
}

void LayerTableTest::TearDown()
{
    if (m_table) {
        m_table->removeFromParentAndCleanup(true);
        m_table->release();
        m_table = nullptr;
    }
    if (m_touch)
        m_touch->release();
    CanvasViewTest::TearDown();
}

void LayerTableTest::reload()
{
    m_table->reloadData();
    // Aligns the top of the content with the top of the view: eight rows of 50 in a 300 high view
    // give 300 - 400 = -100.
    const float top = m_table->getViewSize().height - m_table->getContainer()->getContentSize().height;
    m_table->setContentOffset(CCPoint(0, top));
}

CCPoint LayerTableTest::inRow(unsigned r, CCPoint local)
{
    CCTableViewCell* cell = m_table->cellAtIndex(r);
    EXPECT_NE(cell, nullptr) << "row " << r;
    return cell ? cell->convertToWorldSpace(local) : CCPointZero;
}

// Follows the usual touch order and stops if the table does not claim the press. A drag moves to
// the midpoint and then to the end; a tap, with from equal to to, gets one move without
// displacement.
void LayerTableTest::touchTable(CCPoint from, CCPoint to)
{
    const float h = float(m_host->height());
    m_touch->setTouchInfo(1, from.x, h - from.y);
    const bool claimed = m_table->ccTouchBegan(m_touch, nullptr);
    if (!claimed)
        return;
    m_touch->setTouchInfo(1, (from.x + to.x) / 2, h - (from.y + to.y) / 2);
    m_table->ccTouchMoved(m_touch, nullptr);
    m_touch->setTouchInfo(1, to.x, h - to.y);
    if (!(from.x == to.x && from.y == to.y))
        m_table->ccTouchMoved(m_touch, nullptr);
    m_table->ccTouchEnded(m_touch, nullptr);
}

std::vector<int> LayerTableTest::idsTopDown()
{
    std::vector<int> ids;
    for (int order = layerCount() - 1; order >= 0; --order)
        ids.push_back(XRD_Layer_GetIDWithOrder(canvas(), order));
    return ids;
}

int LayerTableTest::paintedLayer(int left, int top, int width, int height, uint32_t colour)
{
    // Goes one place above the active layer. The refresh is waited for, so the pixels are
    // processed before the id is returned.
    const int id = XRD_Layer_Add(canvas(), XRD_Layer_GetOrder(canvas(), activeLayer()) + 1);
    EXPECT_GE(id, 0);
    XRD_Layer_SetActive(canvas(), id);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), colour);
    XRD_LayerPaint_ImportImageData(canvas(), id, reinterpret_cast<unsigned char*>(pixels.data()), width, height,
                                   left, top);
    XRD_StartRefreshing(canvas());
    XRD_WaitRefreshed2(canvas());
    return id;
}

} // namespace canvasview_test
