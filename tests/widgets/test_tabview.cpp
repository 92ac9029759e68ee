// Tab view: the first layout, pressing tabs (pages, grey buttons in pixels, onTabChanged), tab images and
// indexes out of range.
#include "WidgetTestSupport.h"

#include "CITabView.h"

using namespace widgettest;

namespace {

// Drives a five-tab view through taps and direct calls, then checks which page is attached, which
// tab is current, what is reported and which colours are drawn. The subclass overrides
// onTabChanged and stores each call in order, so a test can tell a silent change of the current
// tab from a reported one. A test that changes the view calls draw() before it reads colours.
class RecordingTabView : public CITabView {
public:
    explicit RecordingTabView(int count) : CITabView(count) {}
    // init() runs on the finished object, and autorelease() leaves the caller without a reference
    // of its own, so a parent has to keep the view alive.
    static RecordingTabView* create(int count)
    {
        RecordingTabView* view = new RecordingTabView(count);
        view->init();
        view->autorelease();
        return view;
    }
    void onTabChanged(CITabView* view, int oldTab, int newTab) override
    {
        changes.push_back({view, oldTab, newTab});
    }
    struct Change {
        CITabView* view;
        int oldTab, newTab;
    };
    std::vector<Change> changes;
};

// Five tabs over 300 x 227 at (100, 100): buttons 60 x 30 centred at (130 + 60 i, 312).
class TabViewTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before m_scene is used.
        if (HasFatalFailure())
            return;
        m_view = RecordingTabView::create(5);
        m_view->setContentSize(CCSize(300, 227));
        m_view->setPosition(CCPoint(100, 100));
        m_scene->addChild(m_view);
        draw();
    }
    // 300 / 5 makes a button 60 wide, so tab 0 is centred at 100 + 30 = 130 and tab 2 at 250. The
    // view ends at 100 + 227 = 327, and half of the height 30 below that is 312.
    CCPoint tab(int i) const { return CCPoint(130.f + 60.f * float(i), 312.f); }
    // Goes by the parent and not by getCurrentTab(), so a page left behind by a switch turns up as
    // an extra index.
    std::vector<int> attachedPages()
    {
        std::vector<int> out;
        for (int i = 0; i < m_view->getTabCount(); ++i) {
            if (m_view->getTab(i)->getParent() == m_view)
                out.push_back(i);
        }
        return out;
    }
    RecordingTabView* m_view = nullptr;
};

} // namespace

TEST_F(TabViewTest, AfterLayoutPageZeroShowsAndNoTabIsCurrent)
{
    EXPECT_EQ(attachedPages(), std::vector<int>{0});
    // The page shown by the layout does not count as chosen, so the first press reports -1 as the
    // old tab.
    EXPECT_EQ(m_view->getCurrentTab(), -1);
    EXPECT_TRUE(m_view->changes.empty());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(pixelNear(pixel(tab(i).x, tab(i).y), {255, 255, 255})) << i;
        // 227 less the 30 of the button row leaves 197 for a page.
        EXPECT_TRUE(m_view->getTab(i)->getContentSize().equals(CCSize(300, 197)));
    }
    EXPECT_TRUE(pixelNear(pixel(250, 150), {90, 60, 30}));  // the background below the tabs
}

TEST_F(TabViewTest, PressingATabShowsOnlyItsPageGreysItsButtonAndTellsTheChange)
{
    m_host->tap(tab(2).x, tab(2).y);
    EXPECT_EQ(attachedPages(), std::vector<int>{2});
    EXPECT_EQ(m_view->getCurrentTab(), 2);
    ASSERT_EQ(m_view->changes.size(), 1u);
    EXPECT_EQ(m_view->changes[0].view, m_view);
    EXPECT_EQ(m_view->changes[0].oldTab, -1);
    EXPECT_EQ(m_view->changes[0].newTab, 2);
    draw();
    for (int i = 0; i < 5; ++i) {
        const Rgb expected = i == 2 ? Rgb{166, 166, 166} : Rgb{255, 255, 255};
        EXPECT_TRUE(pixelNear(pixel(tab(i).x, tab(i).y), expected)) << i;
    }

    // The current tab again: detached and attached once more, told as (2, 2).
    m_host->tap(tab(2).x, tab(2).y);
    EXPECT_EQ(attachedPages(), std::vector<int>{2});
    ASSERT_EQ(m_view->changes.size(), 2u);
    EXPECT_EQ(m_view->changes[1].oldTab, 2);
    EXPECT_EQ(m_view->changes[1].newTab, 2);

    m_host->tap(tab(4).x, tab(4).y);
    EXPECT_EQ(attachedPages(), std::vector<int>{4});
    EXPECT_EQ(m_view->changes.back().oldTab, 2);
    EXPECT_EQ(m_view->changes.back().newTab, 4);
}

TEST_F(TabViewTest, TabImagesAndIndexesOutOfRange)
{
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(QColor(0, 200, 0));
    image.save(QString::fromStdString(m_dir.file("tab_green.png")));

    // 5 is the first index past the last tab.
    for (int i : {5, -1, 100})
        m_view->setTabImage(i, "tab_green.png");
    EXPECT_EQ(m_view->getCurrentTab(), -1);
    EXPECT_EQ(m_view->getTab(5), nullptr);
    EXPECT_EQ(m_view->getTab(-1), nullptr);
    EXPECT_NE(m_view->getTab(4), nullptr);
    draw();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(pixelNear(pixel(tab(i).x, tab(i).y), {255, 255, 255})) << i;

    m_view->setTabImage(3, "tab_green.png");
    EXPECT_EQ(m_view->getCurrentTab(), -1);
    // An image for tab 0 also makes that tab current, which the one for tab 3 did not, and
    // onTabChanged stays silent.
    m_view->setTabImage(0, "tab_green.png");
    EXPECT_EQ(m_view->getCurrentTab(), 0);
    EXPECT_TRUE(m_view->changes.empty());
    draw();
    EXPECT_TRUE(pixelNear(pixel(tab(3).x, tab(3).y), {0, 200, 0}));
    // The tint multiplies each channel by 166 / 255, so 200 becomes about 130 and the zeros stay.
    EXPECT_TRUE(pixelNear(pixel(tab(0).x, tab(0).y), {0, 130, 0}));  // green tinted grey 166
    EXPECT_TRUE(pixelNear(pixel(tab(1).x, tab(1).y), {255, 255, 255}));
}
