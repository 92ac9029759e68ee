// Table view with drag reordering: drops reported by row (on itself, elsewhere, above the first row, below the
// last), the floating copy following only vertically, cancels, presses beside the handle or on rows that cannot
// be dragged selecting as the platform's table does, and the rows' handle and background pictures.
#include "WidgetTestSupport.h"

#include "CITableView.h"
#include "CITableViewCell.h"

#include <utility>

using namespace widgettest;

namespace {

constexpr float kRowWidth = 200;
constexpr float kRowHeight = 50;
constexpr unsigned kRows = 4;
const CCPoint kTableAt(100, 100);

// Four 200 x 50 rows, row 0 at the top; row 3 cannot be dragged. Records what the table reports.
class Rows : public CITableViewDataSource, public CITableViewDelegate {
public:
    CCSize cellSizeForTable(CCTableView*) override { return CCSize(kRowWidth, kRowHeight); }
    unsigned numberOfCellsInTableView(CCTableView*) override { return kRows; }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned idx) override
    {
        ++cellsMade;
        CITableViewCell* cell = dynamic_cast<CITableViewCell*>(table->dequeueCell());
        if (!cell)
            cell = CITableViewCell::create();
        cell->setCellDragEnabled(idx != 3);
        cell->setContentSize(CCSize(kRowWidth, kRowHeight));
        return cell;
    }
    void tableCellTouched(CCTableView*, CCTableViewCell* cell) override { touched.push_back(int(cell->getIdx())); }
    void tableCellMoved(int from, int to) override { moves.emplace_back(from, to); }
    void scrollViewDidScroll(CCScrollView*) override {}
    void scrollViewDidZoom(CCScrollView*) override {}

    std::vector<int> touched;
    std::vector<std::pair<int, int>> moves;
    int cellsMade = 0;
};

class TableTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure())
            return;
        m_table = CITableView::create(&m_rows, CCSize(kRowWidth, kRowHeight * kRows));
        m_table->setDirection(kCCScrollViewDirectionVertical);
        m_table->setVerticalFillOrder(kCCTableViewFillTopDown);
        m_table->setDelegate(&m_rows);
        m_table->setPosition(kTableAt);
        m_table->reloadData();
        m_scene->addChild(m_table);
        draw();
    }
    void TearDown() override
    {
        if (m_table) {
            m_table->removeFromParentAndCleanup(true);
            m_table->release();
        }
        WidgetTest::TearDown();
    }
    // A point of a row in window coordinates, from the row's own space.
    CCPoint inRow(unsigned row, CCPoint local) const
    {
        CCTableViewCell* cell = m_table->cellAtIndex(row);
        EXPECT_NE(cell, nullptr) << "row " << row;
        return cell ? cell->convertToWorldSpace(local) : CCPointZero;
    }
    CCPoint handleOf(unsigned row) const { return inRow(row, CCPoint(kRowWidth - 17, kRowHeight / 2)); }
    // Cells of the container other than the rows in use.
    int containerChildren() const { return int(m_table->getContainer()->getChildrenCount()); }

    Rows m_rows;
    CITableView* m_table = nullptr;
};

} // namespace

TEST_F(TableTest, DropsReportTheRowUnderTheReleaseAndTakeTheCopyAway)
{
    struct Case {
        unsigned from;
        float dropY;  // window y of the release
        int to;
    };
    const float top = kTableAt.y + kRowHeight * kRows;
    const Case cases[] = {
        {1, top - kRowHeight * 1.5f, 1},   // on itself
        {0, top - kRowHeight * 2.5f, 2},   // two rows down
        {2, top + 30, 0},                  // above the first row
        {0, kTableAt.y - 30, -1},          // below the last row
        {1, kTableAt.y + 5, 3},            // onto the row that cannot itself be dragged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        m_rows.moves.clear();
        const int before = containerChildren();
        const CCPoint grip = handleOf(c.from);
        m_host->touchBegin(grip.x, grip.y);
        ASSERT_TRUE(m_table->isDragging());
        ASSERT_NE(m_table->floatingCopy(), nullptr);
        EXPECT_EQ(containerChildren(), before + 1);
        m_host->touchMove(grip.x, (grip.y + c.dropY) / 2);
        m_host->touchEnd(grip.x, c.dropY);
        ASSERT_EQ(m_rows.moves.size(), 1u);
        EXPECT_EQ(m_rows.moves[0], std::make_pair(int(c.from), c.to));
        EXPECT_FALSE(m_table->isDragging());
        EXPECT_EQ(m_table->floatingCopy(), nullptr);
        EXPECT_EQ(containerChildren(), before);
        EXPECT_TRUE(m_rows.touched.empty());
    }
}

TEST_F(TableTest, TheCopyStartsOnThePressedRowAndFollowsOnlyVertically)
{
    CCTableViewCell* pressed = m_table->cellAtIndex(1);
    ASSERT_NE(pressed, nullptr);
    const CCPoint grip = handleOf(1);
    m_host->touchBegin(grip.x, grip.y);
    CCTableViewCell* copy = m_table->floatingCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, pressed);
    EXPECT_EQ(copy->getParent(), m_table->getContainer());
    EXPECT_EQ(copy->getZOrder(), 1);
    EXPECT_TRUE(copy->getPosition().equals(pressed->getPosition()));
    const CCPoint start = copy->getPosition();
    m_host->touchMove(grip.x + 150, grip.y + 12);
    EXPECT_FLOAT_EQ(copy->getPosition().x, start.x);
    EXPECT_FLOAT_EQ(copy->getPosition().y, start.y + 12);
    m_host->touchMove(grip.x - 300, grip.y - 40);
    EXPECT_FLOAT_EQ(copy->getPosition().x, start.x);
    EXPECT_FLOAT_EQ(copy->getPosition().y, start.y - 40);
    // The pressed row itself stays where it was.
    EXPECT_TRUE(m_table->cellAtIndex(1)->getPosition().equals(start));
    m_host->touchEnd(grip.x - 300, grip.y - 40);
    EXPECT_EQ(m_rows.moves.size(), 1u);
}

TEST_F(TableTest, ACancelledDragReportsNothingAndLeavesNoCopy)
{
    const int before = containerChildren();
    const CCPoint grip = handleOf(0);
    m_host->touchBegin(grip.x, grip.y);
    m_host->touchMove(grip.x, grip.y - 70);
    ASSERT_EQ(containerChildren(), before + 1);
    m_host->touchCancel(grip.x, grip.y - 70);
    EXPECT_TRUE(m_rows.moves.empty());
    EXPECT_TRUE(m_rows.touched.empty());
    EXPECT_EQ(m_table->floatingCopy(), nullptr);
    EXPECT_EQ(containerChildren(), before);
}

TEST_F(TableTest, PressesOffTheHandleOrOnAFixedRowSelectAsThePlatformTableDoes)
{
    struct Case {
        const char* what;
        unsigned row;
        CCPoint local;
    };
    const Case cases[] = {
        {"beside the handle", 0, CCPoint(60, 25)},
        {"just left of the handle", 2, CCPoint(kRowWidth - 27, 25)},
        {"on the handle place of a row that cannot be dragged", 3, CCPoint(kRowWidth - 17, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_rows.touched.clear();
        const int made = m_rows.cellsMade;
        const CCPoint p = inRow(c.row, c.local);
        m_host->touchBegin(p.x, p.y);
        EXPECT_FALSE(m_table->isDragging());
        EXPECT_EQ(m_table->floatingCopy(), nullptr);
        EXPECT_EQ(m_rows.cellsMade, made);
        m_host->touchEnd(p.x, p.y);
        EXPECT_EQ(m_rows.touched, std::vector<int>{int(c.row)});
        EXPECT_TRUE(m_rows.moves.empty());
    }
}

TEST_F(TableTest, WithoutADelegateTheCopyStillGoesAtTheRelease)
{
    m_table->setDelegate(nullptr);
    EXPECT_EQ(m_table->getDelegate(), nullptr);
    EXPECT_EQ(m_table->CCTableView::getDelegate(), nullptr);
    const int before = containerChildren();
    const CCPoint grip = handleOf(2);
    m_host->touchBegin(grip.x, grip.y);
    m_host->touchEnd(grip.x, grip.y + 60);
    EXPECT_EQ(containerChildren(), before);
    EXPECT_EQ(m_table->floatingCopy(), nullptr);
    EXPECT_TRUE(m_rows.moves.empty());
}

TEST_F(TableTest, PressesOutsideOrOnAHiddenTableAreNotClaimed)
{
    const CCPoint grip = handleOf(0);
    m_table->setVisible(false);
    m_host->touchBegin(grip.x, grip.y);
    m_host->touchEnd(grip.x, grip.y);
    EXPECT_EQ(m_table->floatingCopy(), nullptr);
    EXPECT_TRUE(m_rows.touched.empty());
    m_table->setVisible(true);
    m_host->touchBegin(kTableAt.x - 10, kTableAt.y + 10);
    m_host->touchEnd(kTableAt.x - 10, kTableAt.y + 10);
    EXPECT_TRUE(m_rows.touched.empty());
    EXPECT_TRUE(m_rows.moves.empty());
    EXPECT_EQ(m_table->getDataSource(), &m_rows);
    EXPECT_EQ(m_table->CCTableView::getDataSource(), &m_rows);
}

TEST_F(TableTest, RowsShowTheirHandleAndBackgroundPicturesAndSwapThemOnHighlight)
{
    CITableViewCell* cell = dynamic_cast<CITableViewCell*>(m_table->cellAtIndex(0));
    ASSERT_NE(cell, nullptr);
    DragArea* handle = cell->dragArea();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getParent(), cell);
    EXPECT_EQ(handle->getZOrder(), 1);
    EXPECT_TRUE(handle->getContentSize().equals(CCSize(15, 15)));
    EXPECT_TRUE(handle->getPosition().equals(CCPoint(kRowWidth - 17, kRowHeight / 2)));
    ASSERT_NE(cell->background(), nullptr);
    EXPECT_EQ(cell->background()->getZOrder(), 0);
    // A second sizing replaces the background instead of stacking another.
    const unsigned children = cell->getChildrenCount();
    cell->setContentSize(CCSize(kRowWidth, kRowHeight));
    EXPECT_EQ(cell->getChildrenCount(), children);
    draw();

    const CCPoint middle = inRow(0, CCPoint(60, 25));
    const CCPoint grip = handleOf(0);
    const CCPoint nearEdge = inRow(0, CCPoint(2, 2));
    EXPECT_TRUE(pixelNear(pixel(middle.x, middle.y), {30, 130, 30}));
    EXPECT_TRUE(pixelNear(pixel(nearEdge.x, nearEdge.y), {30, 130, 30}));
    EXPECT_TRUE(pixelNear(pixel(grip.x, grip.y), {0, 200, 200}));
    cell->setHighlight(true);
    draw();
    EXPECT_TRUE(pixelNear(pixel(middle.x, middle.y), {200, 120, 0}));
    EXPECT_TRUE(pixelNear(pixel(grip.x, grip.y), {240, 0, 0}));
    cell->setHighlight(false);
    draw();
    EXPECT_TRUE(pixelNear(pixel(middle.x, middle.y), {30, 130, 30}));
    EXPECT_TRUE(pixelNear(pixel(grip.x, grip.y), {0, 200, 200}));

    // Drag turned off takes the handle away and the row can no longer be lifted.
    cell->setCellDragEnabled(false);
    EXPECT_EQ(cell->dragArea(), nullptr);
    EXPECT_EQ(cell->getChildrenCount(), children - 1);
    m_host->touchBegin(grip.x, grip.y);
    EXPECT_FALSE(m_table->isDragging());
    m_host->touchEnd(grip.x, grip.y);
    EXPECT_EQ(m_rows.touched, std::vector<int>{0});
}
