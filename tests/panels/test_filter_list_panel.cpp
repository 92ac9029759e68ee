// The filter list on the real main view and canvas view: "Null" and the catalogue's rows, the touched row
// marked until the list closes 0.3 s later, and the filters the touches put on the active layer.
#include "TextPanelsFixture.h"

#include "DrawView.h"
#include "extensions/CCScale9Sprite.h"

#include <gtest/gtest.h>

using namespace panels_test;
using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Opens the list over the active layer before each test. Touches go through the host, while
// results are read from the row nodes and from the engine's own filter chain.
class FilterListTest : public TextPanelsTest {
protected:
    void SetUp() override
    {
        TextPanelsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Remembered once, so chain() keeps reading the layer that was active at the start.
        m_layer = activeLayer();
        drawView()->setTavrinState(kTavrinStateImage);
        filterList()->enable(true);
        m_host->step();
    }
    // The list counts as open while it is a child of the main view.
    bool open() { return filterList()->getParent() == m_main; }
    CCTableView* table() { return filterList()->getTable(); }
    // Presses the row (counted from the top) and lets go.
    void touchRow(unsigned row)
    {
        const float height = table()->getViewSize().height;
        // Rows are 30 high and y grows upwards, so a row's middle is measured down from the view's
        // top: row 3 in a view 527 high is at 527 - 3.5 * 30 = 422. This holds only while the list
        // is scrolled to its top.
        const CCPoint p = table()->convertToWorldSpace(CCPoint(40.f, height - (float(row) + 0.5f) * 30.f));
        m_host->touchBegin(p.x, p.y);
        m_host->touchEnd(p.x, p.y);
    }
    // Gives null for a row that is out of sight, and the colour helpers below don't check for it;
    // ask only for rows in view.
    CCTableViewCell* cell(unsigned row) { return table()->cellAtIndex(row); }
    ccColor3B background(unsigned row)
    {
        return static_cast<CCScale9Sprite*>(cell(row)->getChildByTag(kFilterListRowBackground))->getColor();
    }
    ccColor3B text(unsigned row)
    {
        return static_cast<CCLabelTTF*>(cell(row)->getChildByTag(kFilterListRowLabel))->getColor();
    }
    // Asks the engine for the names in chain order, so it shows what was really applied to the
    // layer.
    std::vector<std::string> chain()
    {
        std::vector<std::string> names;
        for (int i = 0; i < XRD_Layer_GetImageFiltersCount(canvas(), m_layer); ++i) {
            char name[XRD_TEXT_BUFFER_SIZE] = {};
            XRD_Layer_GetFilterName(canvas(), m_layer, i, name);
            names.push_back(name);
        }
        return names;
    }
    static bool same(ccColor3B a, ccColor3B b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

    int m_layer = -1;
};

TEST_F(FilterListTest, NullComesFirstThenTheTwentyFiltersOfTheCatalogue)
{
    // Fatal, because the loop below uses every index up to 19. Row 0 is "Null", so filter i is in
    // row i + 1 and row 21 is the first past the end.
    ASSERT_EQ(XRD_GetSupportedCount(), 20);
    EXPECT_EQ(filterList()->numberOfCellsInTableView(table()), 21u);
    EXPECT_EQ(ImageFiltersNamePanel::rowText(0), "Null");
    for (int i = 0; i < 20; ++i) {
        char name[XRD_TEXT_BUFFER_SIZE] = {};
        XRD_GetAlgorithmName(i, name);
        EXPECT_EQ(ImageFiltersNamePanel::rowText(unsigned(i + 1)), name);
    }
    EXPECT_EQ(static_cast<CCLabelTTF*>(cell(0)->getChildByTag(kFilterListRowLabel))->getString(), std::string("Null"));
    EXPECT_EQ(ImageFiltersNamePanel::rowText(21), "") << "a row past the catalogue reads as empty";
    EXPECT_EQ(ImageFiltersNamePanel::rowText(100000), "");
    EXPECT_FLOAT_EQ(table()->getViewSize().width, 164.f);
    EXPECT_FLOAT_EQ(table()->getViewSize().height, 550.f - 23.f);
}

TEST_F(FilterListTest, ATouchedRowIsBlueUntilTheListClosesAThirdOfASecondLater)
{
    touchRow(3);
    EXPECT_EQ(chain(), std::vector<std::string>{ImageFiltersNamePanel::rowText(3)});
    EXPECT_TRUE(same(background(3), ccBLUE));
    EXPECT_TRUE(same(text(3), ccWHITE));
    m_host->steps(8, 1.0 / 30.0);  // 0.27 s
    EXPECT_TRUE(open());
    EXPECT_TRUE(same(background(3), ccBLUE));
    // Ten steps of 1/30 s make 0.33 s, just past the 0.3 s delay.
    m_host->steps(2, 1.0 / 30.0);
    EXPECT_FALSE(open());
    filterList()->enable(true);
    m_host->step();
    // Ten rows take 300 of the view's 527 points, so all have cells, and they include the touched
    // row 3.
    for (unsigned row = 0; row < 10; ++row) {
        EXPECT_TRUE(same(background(row), ccWHITE)) << row;
        EXPECT_TRUE(same(text(row), ccBLACK)) << row;
    }
}

TEST_F(FilterListTest, TwoTouchesPutBothFiltersOnAndCloseOnceAfterTheFirst)
{
    touchRow(2);
    EXPECT_EQ(chain(), std::vector<std::string>{ImageFiltersNamePanel::rowText(2)});
    m_host->steps(3);
    EXPECT_TRUE(open());
    touchRow(5);
    EXPECT_EQ(chain(), std::vector<std::string>{ImageFiltersNamePanel::rowText(5)}) << "the second replaces the first";
    // A second touch that restarted the delay would leave the list open here.
    m_host->steps(7);  // 0.33 s after the first touch, 0.23 s after the second
    EXPECT_FALSE(open());
}

TEST_F(FilterListTest, NullOnALayerWithoutFilterChangesNothingAndStillCloses)
{
    // An unchanged event index shows that the touch added no event in the engine.
    const int events = XRD_GetEventIndex(canvas());
    touchRow(0);
    EXPECT_TRUE(chain().empty());
    EXPECT_EQ(XRD_GetEventIndex(canvas()), events);
    m_host->steps(10);
    EXPECT_FALSE(open());
}

TEST_F(FilterListTest, AListClosedByOthersBeforeItsCloseDoesNotCloseItselfOnReopening)
{
    touchRow(1);
    m_host->steps(2);
    filterList()->enable(false);  // a press on the canvas closes the popups
    m_host->steps(2);
    filterList()->enable(true);
    // 0.4 s after reopening and 0.53 s after the touch, so a close still pending from the touch
    // would have run by now.
    m_host->steps(12);
    EXPECT_TRUE(open());
    EXPECT_TRUE(same(background(1), ccWHITE)) << "drawn normally again";
}

} // namespace
