// Table view, headless: top-down and bottom-up filling, the index under a point, cell reuse over 1,000 rows,
// a queue that stays bounded for a data source that never reuses, reloads (also during a drag) that keep what
// the caller put in the container, single-row updates, and the highlight, unhighlight and touched callbacks.
#include "test_ext_support.h"

#include <algorithm>
#include <string>

using namespace extest;

namespace {

// A cell that counts how many exist.
class CountedCell : public CCTableViewCell {
public:
    CountedCell() { ++s_live; }
    ~CountedCell() override { --s_live; }
    // Shared by all tables in the process. TearDown expects it to be back at 0, so a single cell
    // still held somewhere fails the test that leaked it.
    static int s_live;
    // Stamped by Rows each time a row is asked for, so a test can tell a row that was filled again
    // from one that was left alone.
    int version = 0;
};
int CountedCell::s_live = 0;

// Tests change these fields directly. A table takes up a new row count when it is reloaded, and a
// new version shows only in rows asked for after the change.
class Rows : public CCTableViewDataSource {
public:
    unsigned int rows = 10;
    // When false, dequeueCell is not called at all and each request makes a new cell.
    bool reuse = true;
    int created = 0;
    // Rows in the order the table asked for them, repeats included.
    std::vector<unsigned int> asked;
    int version = 0;
    std::function<void(unsigned int)> onAsk;

    CCSize cellSizeForTable(CCTableView*) override { return CCSize(100, 20); }
    unsigned int numberOfCellsInTableView(CCTableView*) override { return rows; }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) override
    {
        asked.push_back(idx);
        if (onAsk)
            onAsk(idx);
        // The static cast holds because the table's queue contains only cells this source made,
        // all of them CountedCell. An empty queue gives null, which passes through the cast and
        // leads to a new cell below.
        CountedCell* cell = reuse ? static_cast<CountedCell*>(table->dequeueCell()) : nullptr;
        if (!cell) {
            cell = new CountedCell();
            // Hands the reference from new to the pool. Once the pool drains, only what the table
            // and its container hold keeps the cell alive, and that is what lets s_live measure
            // the table's own bound.
            cell->autorelease();
            cell->setContentSize(CCSize(100, 20));
            ++created;
        }
        // Set on reused cells too; otherwise a cell from the queue would keep the stamp of its
        // earlier row.
        cell->version = version;
        return cell;
    }
};

// Writes the three touch callbacks into one list, so a test can compare their order as well as
// their number. Recycled rows are kept apart because they arrive through scrolling and reloading.
class Events : public CCTableViewDelegate {
public:
    std::vector<std::string> log;
    int scrolls = 0;
    std::function<void(CCTableViewCell*)> onTouched;
    void scrollViewDidScroll(CCScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(CCScrollView*) override {}
    void tableCellTouched(CCTableView*, CCTableViewCell* cell) override
    {
        // The index is read before onTouched runs, since that handler may reload the table and
        // give the cell to another row.
        log.push_back("touched " + std::to_string(cell->getIdx()));
        if (onTouched)
            onTouched(cell);
    }
    void tableCellHighlight(CCTableView*, CCTableViewCell* cell) override
    {
        log.push_back("highlight " + std::to_string(cell->getIdx()));
    }
    void tableCellUnhighlight(CCTableView*, CCTableViewCell* cell) override
    {
        log.push_back("unhighlight " + std::to_string(cell->getIdx()));
    }
    void tableCellWillRecycle(CCTableView*, CCTableViewCell* cell) override
    {
        // The row number is taken inside the callback, while the cell still carries it; a recycled
        // cell may later serve a different row.
        recycled.push_back(cell->getIdx());
    }
    std::vector<unsigned int> recycled;
};

// Opens the protected lookup to the tests.
class ProbeTable : public CCTableView {
public:
    // Gives a table that already knows its row positions and content size, though no rows are
    // filled until reloadData.
    static ProbeTable* create(CCTableViewDataSource* source, CCSize size)
    {
        ProbeTable* t = new ProbeTable();
        t->initWithViewSize(size, nullptr);
        t->autorelease();
        // The source must be set before the two updates below, as row count and sizes come from
        // it. Positions come before content size, because the size is taken from the end of the
        // last position.
        t->setDataSource(source);
        t->_updateCellPositions();
        t->_updateContentSize();
        return t;
    }
    // Takes a point in container space, not in view or world space, so the scroll offset plays no
    // part.
    unsigned int indexAt(float x, float y) { return _indexFromOffset(CCPoint(x, y)); }
};

class TableViewTest : public ExtTest {
protected:
    void TearDown() override
    {
        // The base class goes first, because rows in sight are alive until the scene is gone;
        // counting earlier would report them as leaks.
        ExtTest::TearDown();
        EXPECT_EQ(CountedCell::s_live, 0) << "cells outlived the scene";
    }
    // A 100x100 table at (20, 20) over rows of 20 points: five rows in sight.
    ProbeTable* makeTable(CCTableViewVerticalFillOrder order = kCCTableViewFillTopDown)
    {
        ProbeTable* table = ProbeTable::create(&m_rows, CCSize(100, 100));
        table->setDelegate(&m_events);
        table->setVerticalFillOrder(order);
        table->setPosition(CCPoint(20, 20));
        table->reloadData();
        m_scene->addChild(table);
        m_host->step();
        // Drops what the first fill recorded, so a test sees only the effects of its own calls.
        // The created and scrolls counters are not reset here.
        m_events.recycled.clear();
        m_events.log.clear();
        m_rows.asked.clear();
        return table;
    }
    // Reads the container's children rather than the table's own bookkeeping, so a cell left
    // behind would show up. The cast skips nodes a test added itself, the macro accepts a missing
    // child array, and sorting is needed because child order need not follow row order.
    std::vector<unsigned int> rowsInUse(CCTableView* table)
    {
        std::vector<unsigned int> rows;
        CCObject* o = nullptr;
        CCARRAY_FOREACH(table->getContainer()->getChildren(), o)
        {
            if (CCTableViewCell* cell = dynamic_cast<CCTableViewCell*>(o))
                rows.push_back(cell->getIdx());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The tables point at these two without owning them. As fixture members they outlive TearDown,
    // where the scene and its tables go.
    Rows m_rows;
    Events m_events;
};

} // namespace

TEST_F(TableViewTest, TopDownFillShowsRowZeroAtTheTop)
{
    ProbeTable* table = makeTable();
    // Ten rows of 20 make 200 points. The smallest offset is view minus content, 100 - 200 = -100,
    // which puts the top of the content at the top of the view.
    EXPECT_TRUE(table->getContentSize().equals(CCSize(100, 200)));
    EXPECT_TRUE(table->getContentOffset().equals(CCPoint(0, -100))) << "the start of the rows in sight";
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
    ASSERT_NE(table->cellAtIndex(0), nullptr);
    // A cell's position is its bottom left corner, so row r lies at 200 - 20 * (r + 1): 180 for
    // row 0, 100 for row 4.
    EXPECT_TRUE(table->cellAtIndex(0)->getPosition().equals(CCPoint(0, 180)));
    EXPECT_TRUE(table->cellAtIndex(4)->getPosition().equals(CCPoint(0, 100)));
    // Row 5 spans 80..100 and the view shows 100..200. Sharing an edge does not count as being in
    // sight.
    EXPECT_EQ(table->cellAtIndex(5), nullptr);

    // Scrolled to the end: the last rows, the first ones given back.
    table->setContentOffset(CCPoint(0, 0));
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{5, 6, 7, 8, 9}));
    EXPECT_TRUE(table->cellAtIndex(9)->getPosition().equals(CCPoint(0, 0)));
    std::vector<unsigned int> recycled = m_events.recycled;
    std::sort(recycled.begin(), recycled.end());
    EXPECT_EQ(recycled, (std::vector<unsigned int>{0, 1, 2, 3, 4}));

    // Half a row off: six rows touch the view.
    table->setContentOffset(CCPoint(0, -50));
    // The view now shows 50..150 of the container; row 2 (140..160) and row 7 (40..60) are both
    // cut in half.
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{2, 3, 4, 5, 6, 7}));

    // Fewer rows than fit: at the top of the view, all shown.
    m_rows.rows = 3;
    table->reloadData();
    // Goes far past the limit first, so the rows expected below must come from the second call.
    // Three rows are 60 high, which makes the smallest offset 100 - 60 = 40.
    table->setContentOffset(CCPoint(0, -1000));
    table->setContentOffset(table->minContainerOffset());
    EXPECT_TRUE(table->getContentOffset().equals(CCPoint(0, 40)));
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{0, 1, 2}));
    // Table at 20, offset 40 and row 0 at 40 inside the container add up to 100; with its height
    // of 20 the row ends at the table's top edge, 120.
    EXPECT_TRUE(table->cellAtIndex(0)->convertToWorldSpace(CCPointZero).equals(CCPoint(20, 100)));
}

TEST_F(TableViewTest, BottomUpFillAndHorizontalRows)
{
    ProbeTable* table = makeTable(kCCTableViewFillBottomUp);
    EXPECT_TRUE(table->cellAtIndex(9) != nullptr) << "the start shown is the top, where the last rows are";
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{5, 6, 7, 8, 9}));
    // Bottom-up, row r lies at 20 * r, so the last row is the highest one.
    EXPECT_TRUE(table->cellAtIndex(9)->getPosition().equals(CCPoint(0, 180)));
    table->setContentOffset(CCPoint(0, 0));
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(table->cellAtIndex(0)->getPosition().equals(CCPoint(0, 0)));

    // Changes only the cell size; the count of ten and the making of cells come from Rows.
    class Columns : public Rows {
    public:
        CCSize cellSizeForTable(CCTableView*) override { return CCSize(30, 100); }
    };
    Columns columns;
    ProbeTable* wide = ProbeTable::create(&columns, CCSize(100, 100));
    wide->setDirection(kCCScrollViewDirectionHorizontal);
    wide->reloadData();
    m_scene->addChild(wide);
    EXPECT_TRUE(wide->getContentSize().equals(CCSize(300, 100)));
    EXPECT_TRUE(wide->getContentOffset().equals(CCPoint(0, 0)));
    // Column 3 spans 90..120 and still reaches into the 100 wide view, while column 4 starts at
    // 120.
    EXPECT_EQ(rowsInUse(wide), (std::vector<unsigned int>{0, 1, 2, 3}));
    EXPECT_TRUE(wide->cellAtIndex(3)->getPosition().equals(CCPoint(90, 0)));
    EXPECT_EQ(wide->indexAt(95, 50), 3u);
    // The source is local to this test, so the table leaves the scene before the source goes out
    // of scope.
    wide->removeFromParentAndCleanup(true);
}

TEST_F(TableViewTest, IndexUnderAPointTable)
{
    ProbeTable* table = makeTable();
    // Rows are counted from the top, so the lookup works on 200 - y. For y 150 that is 50, and 50
    // / 20 falls in row 2; for y 180 it is exactly 20, where row 1 begins. A y of -0.5 gives
    // 200.5, past the end. NaN fails every comparison and must not come out as a row.
    struct Case {
        float y;
        unsigned int row;
    };
    // Container space: row 0 spans y 180..200, row 9 spans 0..20.
    const Case cases[] = {
        {199, 0}, {181, 0}, {179, 1}, {150, 2}, {101, 4}, {99, 5}, {1, 9},
        {0.f, 9},                      // the far edge of the last row
        {180, 1},                      // between rows 0 and 1: the later one
        {230, 0},                      // above the first row: row 0
        {200, 0},                      // the top edge
        {-0.5f, CC_INVALID_INDEX},     // below the last row
        {-300, CC_INVALID_INDEX},
        {NAN, CC_INVALID_INDEX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table->indexAt(50, c.y), c.row) << "y " << c.y;

    ProbeTable* bottomUp = makeTable(kCCTableViewFillBottomUp);
    EXPECT_EQ(bottomUp->indexAt(50, 1), 0u);
    // Without the flip, the side that still maps to row 0 is below the content, and the invalid
    // side is above 200.
    EXPECT_EQ(bottomUp->indexAt(50, -4), 0u);
    EXPECT_EQ(bottomUp->indexAt(50, 199), 9u);
    EXPECT_EQ(bottomUp->indexAt(50, 200), 9u);
    EXPECT_EQ(bottomUp->indexAt(50, 200.5f), CC_INVALID_INDEX);

    // Both tables share this source, but only the first one is reloaded and asked again.
    m_rows.rows = 0;
    table->reloadData();
    EXPECT_EQ(table->indexAt(50, 10), CC_INVALID_INDEX) << "no rows";
    EXPECT_TRUE(rowsInUse(table).empty());
}

TEST_F(TableViewTest, ReuseKeepsLiveCellsBoundedOverAThousandRows)
{
    // Must be set before makeTable, which does the first reload.
    m_rows.rows = 1000;
    ProbeTable* table = makeTable();
    const float top = table->minContainerOffset().y;
    EXPECT_FLOAT_EQ(top, -19900.f);
    size_t mostInUse = 0;
    int mostLive = 0;
    std::vector<bool> seen(1000, false);
    // Steps of 7 are shorter than a row, so no row can be jumped over, and they stop at many
    // different fractions of a row. The last step lands on -6, which is why offset 0 is set
    // separately after the loop.
    for (float y = top; y <= 0.f; y += 7.f) {
        table->setContentOffset(CCPoint(0, y));
        const std::vector<unsigned int> rows = rowsInUse(table);
        mostInUse = std::max(mostInUse, rows.size());
        mostLive = std::max(mostLive, CountedCell::s_live);
        for (unsigned int r : rows)
            seen[r] = true;
        // Only rows that touch the view.
        ASSERT_FALSE(rows.empty());
        for (unsigned int r : rows) {
            // The cell's bottom edge in view coordinates. Both comparisons are strict, so a row
            // that merely touches an edge should have been recycled.
            const float cellBottom = table->cellAtIndex(r)->getPositionY() + y;
            ASSERT_LT(cellBottom, 100.f);
            ASSERT_GT(cellBottom + 20.f, 0.f);
        }
    }
    table->setContentOffset(CCPoint(0, 0));
    EXPECT_EQ(rowsInUse(table).back(), 999u);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; })) << "every row was shown";
    // Five rows fill the view exactly; at any other offset a sixth is partly in sight.
    EXPECT_LE(mostInUse, 6u);
    EXPECT_LE(mostLive, 12) << "cells in sight and the queue";
    EXPECT_LE(m_rows.created, 12);

    // Dragging through the list by touch reuses in the same way.
    const int before = m_rows.created;
    // Back to the start, with the creation count noted first: the drags must be served wholly from
    // existing cells.
    table->setContentOffset(CCPoint(0, top));
    for (int drag = 0; drag < 30; ++drag) {
        m_host->touchBegin(70, 30);
        for (float y = 40; y <= 110; y += 10)
            m_host->touchMove(70, y);
        m_host->touchEnd(70, 110);
        m_host->steps(3);
    }
    // Each drag moves 80 points and glides a little until the next press stops it.
    EXPECT_GT(table->getContentOffset().y, top + 30 * 80 - 1);
    // Thirty drags of 80 points give 2400, and the glides may add up to 40 each on average, so the
    // offset must end between -17501 and -16300.
    EXPECT_LT(table->getContentOffset().y, top + 30 * 80 + 30 * 40);
    EXPECT_LE(rowsInUse(table).size(), 6u);
    EXPECT_EQ(m_rows.created, before);
}

TEST_F(TableViewTest, QueueStaysBoundedForASourceThatNeverReuses)
{
    m_rows.rows = 1000;
    m_rows.reuse = false;
    ProbeTable* table = makeTable();
    int mostLive = 0;
    // Again less than a row per step, so nearly each of the thousand rows comes into sight and
    // costs a new cell.
    for (float y = table->minContainerOffset().y; y <= 0.f; y += 13.f) {
        table->setContentOffset(CCPoint(0, y));
        m_host->step();  // the pool gives back the source's references
        mostLive = std::max(mostLive, CountedCell::s_live);
    }
    // Shows that the source really kept making cells; without this, the bound on live cells would
    // prove nothing about the queue.
    EXPECT_GT(m_rows.created, 900);
    EXPECT_LE(mostLive, 12);
}

TEST_F(TableViewTest, ReloadDuringADragKeepsTheCallersNodes)
{
    m_rows.rows = 30;
    ProbeTable* table = makeTable();
    CCNode* floating = CCNode::create();
    table->getContainer()->addChild(floating, 1);

    m_host->touchBegin(70, 40);
    m_host->touchMove(70, 60);
    EXPECT_TRUE(table->isDragging());
    const float dragged = table->getContentOffset().y;
    // Thirty rows are 600 high, so the table starts at -500 and the drag of 20 brings it to -480.
    EXPECT_FLOAT_EQ(dragged, table->minContainerOffset().y + 20);

    m_rows.version = 1;
    // Ten more rows move the smallest offset to -700. The offset under the finger must stay at
    // -480 all the same, or the content would jump in mid-drag.
    m_rows.rows = 40;
    table->reloadData();
    EXPECT_EQ(floating->getParent(), table->getContainer()) << "not one of the table's cells";
    EXPECT_FLOAT_EQ(table->getContentOffset().y, dragged) << "a later reload keeps the offset";
    for (unsigned int r : rowsInUse(table))
        EXPECT_EQ(static_cast<CountedCell*>(table->cellAtIndex(r))->version, 1);

    m_host->touchMove(70, 80);
    EXPECT_FLOAT_EQ(table->getContentOffset().y, dragged + 20) << "the drag goes on";
    m_host->touchEnd(70, 80);
    // Enough frames for the glide after the release to recycle and fill rows around the caller's
    // node.
    m_host->steps(60);
    EXPECT_EQ(floating->getParent(), table->getContainer());
    EXPECT_EQ(table->getContainer()->getChildrenCount(), rowsInUse(table).size() + 1);
}

TEST_F(TableViewTest, UpdateCellAtIndexAsksForThatRowOnly)
{
    ProbeTable* table = makeTable();
    CCTableViewCell* old = table->cellAtIndex(2);
    m_rows.asked.clear();
    // A stamp no other row has: row 2 must show 7 while its neighbour keeps 0.
    m_rows.version = 7;
    table->updateCellAtIndex(2);
    EXPECT_EQ(m_rows.asked, (std::vector<unsigned int>{2}));
    ASSERT_NE(table->cellAtIndex(2), nullptr);
    EXPECT_EQ(static_cast<CountedCell*>(table->cellAtIndex(2))->version, 7);
    EXPECT_EQ(static_cast<CountedCell*>(table->cellAtIndex(1))->version, 0);
    EXPECT_EQ(table->cellAtIndex(2), old) << "its cell went to the queue and came back";
    // The cell passed through the queue, so it has to be placed again: 200 - 20 * 3 = 140.
    EXPECT_TRUE(table->cellAtIndex(2)->getPosition().equals(CCPoint(0, 140)));
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{0, 1, 2, 3, 4}));

    m_rows.asked.clear();
    // One past the last row, 9.
    table->updateCellAtIndex(10);
    table->updateCellAtIndex(CC_INVALID_INDEX);
    EXPECT_TRUE(m_rows.asked.empty()) << "rows out of range";
}

TEST_F(TableViewTest, PressesOnRowsTable)
{
    struct Case {
        const char* name;
        std::function<void(tavrin::test::CocosTestHost&)> act;
        std::vector<std::string> log;
    };
    // The table spans x 20..120, y 20..120; row r spans y 100 - 20 r .. 120 - 20 r in sight.
    const Case cases[] = {
        {"tap", [](auto& h) { h.tap(70, 90); }, {"highlight 1", "unhighlight 1", "touched 1"}},
        {"tremble within the threshold is still a tap",
         [](auto& h) {
             // Two points on each axis, about 2.8 in all, stay below the distance that starts a
             // drag.
             h.touchBegin(70, 90);
             h.touchMove(72, 92);
             h.touchEnd(72, 92);
         },
         {"highlight 1", "unhighlight 1", "touched 1"}},
        {"drag",
         [](auto& h) {
             // Ten points do start a drag. The highlight is taken back and no touch is reported,
             // since the press has become a scroll.
             h.touchBegin(70, 90);
             h.touchMove(70, 100);
             h.touchEnd(70, 100);
         },
         {"highlight 1", "unhighlight 1"}},
        {"cancel",
         [](auto& h) {
             h.touchBegin(70, 30);
             h.touchCancel(70, 30);
         },
         {"highlight 4", "unhighlight 4"}},
        {"released outside the table",
         [](auto& h) {
             // The release is at the same height as row 0 and only x has left the table, so the
             // test is of the bounds and not of the row.
             h.touchBegin(70, 115);
             h.touchEnd(200, 115);
         },
         {"highlight 0", "unhighlight 0"}},
        {"press outside the table", [](auto& h) { h.tap(200, 90); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeTable* table = makeTable();
        m_events.log.clear();
        c.act(*m_host);
        EXPECT_EQ(m_events.log, c.log);
        // Lets a glide left by the drag case run out. The table is then removed, so that the next
        // one at the same place gets the touches alone.
        m_host->steps(30);
        table->removeFromParentAndCleanup(true);
    }

    // A reload under the press gives the row's cell back: unhighlighted, and no touch reported.
    ProbeTable* table = makeTable();
    m_events.log.clear();
    m_host->touchBegin(70, 90);
    // The press at y 90 highlighted row 1. The reload has to drop the table's record of the
    // pressed cell, or the release would report a touch on a cell already given back.
    table->reloadData();
    m_host->touchEnd(70, 90);
    EXPECT_EQ(m_events.log, (std::vector<std::string>{"highlight 1", "unhighlight 1"}));

    // A handler that reloads the table from the touched callback is safe.
    m_events.log.clear();
    m_events.onTouched = [table](CCTableViewCell*) { table->reloadData(); };
    m_host->tap(70, 50);
    EXPECT_EQ(m_events.log, (std::vector<std::string>{"highlight 3", "unhighlight 3", "touched 3"}));
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
    // The handler holds a bare pointer to the table, while m_events outlives the table.
    m_events.onTouched = nullptr;
}

TEST_F(TableViewTest, AnimatedScrollFillsRowsOnTheWay)
{
    m_rows.rows = 100;
    ProbeTable* table = makeTable();
    // The animated form: the offset runs from -1900 to 0 over several frames, and rows are filled
    // and recycled at each stop.
    table->setContentOffset(CCPoint(0, 0), true);
    m_host->steps(10);
    EXPECT_TRUE(table->getContentOffset().equals(CCPoint(0, 0)));
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{95, 96, 97, 98, 99}));
    // A jump straight to the end would give the same final rows; several scroll calls show that
    // the positions between were visited.
    EXPECT_GT(m_events.scrolls, 3) << "the delegate hears the scroll as the table does";
}

// A reload hands each row in sight the cell it had, still in the scene (an action on it runs on); cells that no
// row takes back, because the rows became fewer or the source made new ones, leave the container.
TEST_F(TableViewTest, ReloadTakesCellsBackInPlaceAndDetachesTheRest)
{
    ProbeTable* table = makeTable();
    const std::vector<unsigned int> before = rowsInUse(table);
    ASSERT_EQ(before.size(), 5u);
    // Bare pointers, compared and read after the reloads. Cells that leave the container stay
    // valid because the table's queue still holds them.
    std::vector<CCTableViewCell*> cells;
    for (unsigned int r : before)
        cells.push_back(table->cellAtIndex(r));
    // Far longer than the test runs, so the action can vanish only if the cell is removed with
    // cleanup, which stops a node's actions.
    cells[0]->runAction(CCDelayTime::create(10.f));

    m_rows.version = 1;
    table->reloadData();
    EXPECT_EQ(rowsInUse(table), before);
    EXPECT_EQ(m_events.recycled.size(), before.size()) << "every row is still given back to the delegate";
    for (size_t i = 0; i < before.size(); ++i) {
        // Comparing row by row also checks the order of the queue: each row must get its own
        // former cell, not just any of the five.
        EXPECT_EQ(table->cellAtIndex(before[i]), cells[i]) << "row " << before[i];
        EXPECT_TRUE(cells[i]->isRunning());
        EXPECT_EQ(static_cast<CountedCell*>(cells[i])->version, 1);
    }
    EXPECT_EQ(CCDirector::sharedDirector()->getActionManager()->numberOfRunningActionsInTarget(cells[0]), 1u);

    // Two rows are shorter than the view: shown from their start, they take two of the five cells.
    m_rows.rows = 2;
    table->reloadData();
    // Two rows are 40 high, so the smallest offset is 60 and row 0 ends at the view's top: 60 + 20
    // + 20 = 100.
    table->setContentOffset(CCPoint(0, table->minContainerOffset().y));
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(table->getContainer()->getChildrenCount(), 2u);
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](CCTableViewCell* c) { return c->getParent() == nullptr; }),
              3) << "a cell no row took back stays in the container";

    // From here the source ignores the queue, so the two cells still in use are replaced and join
    // the three already detached, which makes five.
    m_rows.reuse = false;
    table->reloadData();
    EXPECT_EQ(rowsInUse(table), (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(table->getContainer()->getChildrenCount(), 2u) << "the dequeued-and-dropped cells are left behind";
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](CCTableViewCell* c) { return c->getParent() == nullptr; }),
              5);
}
