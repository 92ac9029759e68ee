#pragma once
// The canvas view at 1024 x 768 feeding a real layer table of 200 x 50 rows (row 0 at the top) placed at the
// right edge of the window, as the layer panel holds it; touches go to the table directly.
#include "CITableView.h"
#include "CITableViewCell.h"
#include "CanvasViewFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace canvasview_test {

class LayerTableTest : public CanvasViewTest {
protected:
    std::pair<int, int> hostSize() const override { return {1024, 768}; }
    void SetUp() override;
    void TearDown() override;

    // The table's data as the panel shows it after the engine's refresh, row 0 at the top of the table.
    void reload();
    CITableViewCell* row(unsigned r) { return dynamic_cast<CITableViewCell*>(m_table->cellAtIndex(r)); }
    // A point of row r in window coordinates, from the row's own space.
    cocos2d::CCPoint inRow(unsigned r, cocos2d::CCPoint local);
    // One touch through the table: pressed at from, moved and released at to (GL coordinates).
    void touchTable(cocos2d::CCPoint from, cocos2d::CCPoint to);
    // The layer ids from the top of the order down.
    std::vector<int> idsTopDown();
    int activeLayer() { return XRD_Layer_GetActive(canvas()); }
    int layerCount() { return XRD_Layer_GetCount(canvas()); }
    // An opaque paint layer filling the logical rectangle, made active; its id.
    int paintedLayer(int left, int top, int width, int height, uint32_t colour);

    cocos2d::CCTouch* m_touch = nullptr;
    CITableView* m_table = nullptr;
    static constexpr float kTableX = 800;
    static constexpr float kTableY = 200;
};

} // namespace canvasview_test
