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

namespace {

// An 8 x 6 RGBA image: red everywhere but the 4 x 3 block at (2, 1), whose first row has the colour top and
// the others the colour rest.
std::vector<unsigned char> blockImage(Rgb top, Rgb rest)
{
    std::vector<unsigned char> image(8 * 6 * 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            const Rgb c = !inside ? Rgb{255, 0, 0} : y == 1 ? top : rest;
            unsigned char* p = &image[size_t(y * 8 + x) * 4];
            p[0] = (unsigned char)c.r, p[1] = (unsigned char)c.g, p[2] = (unsigned char)c.b, p[3] = 255;
        }
    return image;
}

class RowPictureTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure())
            return;
        m_picture = RowPicture::create("Icon.png");
        ASSERT_NE(m_picture, nullptr);
        m_picture->setPosition(CCPoint(400, 300));
        m_scene->addChild(m_picture);
    }
    // The picture 4 x 3 scaled by 40: its top quarter and bottom half, in window pixels.
    uint32_t top() { return pixel(400, 300 + 45); }
    uint32_t bottom() { return pixel(400, 300 - 30); }
    uint32_t outside() { return pixel(400 + 85, 300); }

    RowPicture* m_picture = nullptr;
};

} // namespace

TEST_F(RowPictureTest, ShowsTheBlockUprightAndTakesLaterPixelsAtTheNextDraw)
{
    EXPECT_TRUE(m_picture->placeholderSize().equals(CCSize(64, 64)));
    std::vector<unsigned char> pixels = blockImage({0, 200, 0}, {0, 0, 200});
    ASSERT_TRUE(m_picture->takePixels(pixels, 8, 2, 1, 4, 3));
    // A new size makes its texture at once, holding only the block; the old buffer (none) comes back.
    EXPECT_FALSE(m_picture->hasPendingPixels());
    EXPECT_TRUE(pixels.empty());
    CCTexture2D* texture = m_picture->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4u);
    EXPECT_EQ(texture->getPixelsHigh(), 3u);
    EXPECT_EQ(texture->retainCount(), 1u);
    m_picture->setScale(40);
    draw();
    EXPECT_TRUE(pixelNear(top(), {0, 200, 0}));
    EXPECT_TRUE(pixelNear(bottom(), {0, 0, 200}));
    EXPECT_TRUE(pixelNear(outside(), {kBackground.r, kBackground.g, kBackground.b}));

    // The same size waits for the draw; of two takes before it the later shows, in the same texture.
    std::vector<unsigned char> next = blockImage({200, 200, 0}, {0, 200, 200});
    ASSERT_TRUE(m_picture->takePixels(next, 8, 2, 1, 4, 3));
    EXPECT_TRUE(m_picture->hasPendingPixels());
    EXPECT_EQ(next.size(), size_t(8 * 6 * 4));  // the first buffer, for the caller to reuse
    std::vector<unsigned char> last = blockImage({200, 0, 200}, {250, 250, 250});
    ASSERT_TRUE(m_picture->takePixels(last, 8, 2, 1, 4, 3));
    EXPECT_EQ(m_picture->getTexture(), texture);
    draw();
    EXPECT_FALSE(m_picture->hasPendingPixels());
    EXPECT_TRUE(pixelNear(top(), {200, 0, 200}));
    EXPECT_TRUE(pixelNear(bottom(), {250, 250, 250}));

    // Another size, here the whole image, is a new texture at once.
    std::vector<unsigned char> whole = blockImage({0, 200, 0}, {0, 0, 200});
    ASSERT_TRUE(m_picture->takePixels(whole, 8, 0, 0, 8, 6));
    EXPECT_FALSE(m_picture->hasPendingPixels());
    EXPECT_NE(m_picture->getTexture(), texture);
    EXPECT_EQ(m_picture->getTexture()->getPixelsWide(), 8u);
    m_picture->setScale(20);
    draw();
    EXPECT_TRUE(pixelNear(pixel(400, 300 + 55), {255, 0, 0}));  // the image's top row
}

TEST_F(RowPictureTest, RefusesBlocksOutsideTheImageAndNeverWritesIntoATextureNotItsOwn)
{
    std::vector<unsigned char> pixels = blockImage({0, 200, 0}, {0, 0, 200});
    ASSERT_TRUE(m_picture->takePixels(pixels, 8, 2, 1, 4, 3));
    CCTexture2D* own = m_picture->getTexture();
    struct Case { int stride, x, y, w, h; size_t bytes; } cases[] = {
        {8, 5, 1, 4, 3, 8 * 6 * 4},   // wider than the image
        {8, 2, 4, 4, 3, 8 * 6 * 4},   // below its last row
        {8, 2, 1, 0, 3, 8 * 6 * 4},   // empty
        {8, -1, 1, 4, 3, 8 * 6 * 4},
        {8, 2, 1, 4, 3, 8 * 3 * 4},   // a buffer too short for the block
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bad(c.bytes, 7);
        EXPECT_FALSE(m_picture->takePixels(bad, c.stride, c.x, c.y, c.w, c.h)) << c.x << " " << c.y;
        EXPECT_EQ(bad.size(), c.bytes);  // not taken
        EXPECT_EQ(m_picture->getTexture(), own);
    }

    // Pixels waiting for a texture that the picture no longer shows go nowhere: the shared picture stays.
    std::vector<unsigned char> next = blockImage({200, 200, 0}, {200, 200, 0});
    ASSERT_TRUE(m_picture->takePixels(next, 8, 2, 1, 4, 3));
    CCTexture2D* icon = CCTextureCache::sharedTextureCache()->addImage("Icon.png");
    ASSERT_NE(icon, nullptr);
    m_picture->setTexture(icon);
    m_picture->setTextureRect(CCRect(0, 0, 64, 64));
    EXPECT_FALSE(m_picture->hasPendingPixels());
    m_picture->setScale(2);
    draw();
    EXPECT_TRUE(pixelNear(pixel(400, 300), {255, 255, 255}));
    // A texture of the same size that is not the picture's own is replaced, not written into.
    std::vector<unsigned char> block(64 * 64 * 4, 100);
    EXPECT_TRUE(m_picture->takePixels(block, 64, 0, 0, 64, 64));
    EXPECT_NE(m_picture->getTexture(), icon);
    EXPECT_FALSE(m_picture->hasPendingPixels());
    CCSprite* plain = CCSprite::create("Icon.png");
    ASSERT_NE(plain, nullptr);
    plain->setPosition(CCPoint(100, 100));
    m_scene->addChild(plain);
    draw();
    EXPECT_TRUE(pixelNear(pixel(100, 100), {255, 255, 255}));
}
