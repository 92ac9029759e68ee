// The background panel in the real main view: its grid from the list file, the cells' choices on the canvas, the
// ratio slider, the wheel, and bad lists.
#include "BackgroundPanel.h"
#include "MainViewFixture.h"

#include "CCFileUtils.h"
#include "CCMyControlSlider.h"
#include "CIToolTip.h"
#include "LayerPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

using namespace cocos2d;
using namespace cocos2d::extension;
using namespace mainview_test;
namespace fs = std::filesystem;

namespace {

class BackgroundPanelTest : public MainViewTest {
protected:
    // A list file found before the bundle's own; the entries name the bundle's pictures.
    void useList(const std::string& text)
    {
        const std::string folder = m_home.file("list");
        fs::create_directories(folder);
        std::ofstream(folder + "/backgroundConfig.txt", std::ios::binary) << text;
        CCFileUtils::sharedFileUtils()->setSearchPaths({folder, TAVRIN_BUNDLE_RESOURCES});
    }
    static std::string entries(int count)
    {
        const char* names[] = {"bg_none", "bg_squared", "bg_paper", "bg_dotted", "bg_graph"};
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string(names[i % 5]) + (i % 3 == 0 ? "\n" : i % 3 == 1 ? " " : "\t");
        return text;
    }
    void startAndOpen()
    {
        start(1280, 800);
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelOpen");
        ASSERT_EQ(panel()->getParent(), m_main);
        showFrame();
    }
    BackgroundPanel* panel() const { return m_main->getBackgroundPanel(); }
    CIScrollView* grid() const { return panel()->getScrollView(); }
    float offset() const { return grid()->getContentOffset().y; }
    TRContext* canvas() const { return pluginCanvas(); }
    void tapNode(CCNode* node)
    {
        const CCPoint at = centreOf(node);
        m_host->tap(at.x, at.y);
        m_host->steps(2);
    }
    std::string label() const { return panel()->getRatioLabel()->getString(); }
};

} // namespace

TEST_F(BackgroundPanelTest, ThirteenEntriesMakeSixColumnsAndThreeRows)
{
    useList(entries(13));
    startAndOpen();
    ASSERT_EQ(panel()->getEntries().size(), 13u);
    const float hc = 3 * 76.f + 16.f;
    EXPECT_FLOAT_EQ(grid()->getContainer()->getContentSize().height, hc);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        CCControlButton* cell = panel()->getCell(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getTag(), i + 1);
        EXPECT_FLOAT_EQ(cell->getPositionX(), float(i % 6) * 76.f + 46.f);
        EXPECT_FLOAT_EQ(cell->getPositionY(), hc - (float(i / 6) * 76.f + 46.f));
        EXPECT_FLOAT_EQ(cell->getContentSize().width, 60.f);
        EXPECT_FLOAT_EQ(cell->getContentSize().height, 60.f);
        // The picture (256 x 256 but for the first) is shown from a copy of the cell's size.
        CCTexture2D* shown = cell->getBackgroundSprite() ? cell->getBackgroundSprite()->getTexture() : nullptr;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->getPixelsWide(), 60u);
        EXPECT_EQ(shown->getPixelsHigh(), 60u);
    }
    EXPECT_FLOAT_EQ(panel()->getCell(12)->getPositionX(), 46.f) << "entry 12 alone at the left of the third row";
    EXPECT_EQ(panel()->getCell(13), nullptr);
    EXPECT_EQ(panel()->getToolTip()->GetItemFromString("Clear background", 0), 0);
    EXPECT_GE(panel()->getToolTip()->GetItemFromString("Import an image", 0), 0);
    EXPECT_FLOAT_EQ(grid()->getViewSize().height, 400.f - 23.f - 35.f);
    EXPECT_FLOAT_EQ(grid()->getPositionY(), 36.f);
    EXPECT_EQ(grid()->getTag(), BackgroundPanel::kScrollViewTag);
    EXPECT_EQ(panel()->getPanelBar()->getDoneButton(), nullptr);
}

// A cell sets its picture, tiled under the layers; the first cell clears it, whatever its name.
TEST_F(BackgroundPanelTest, ACellTilesItsPictureUnderTheLayersAndTheFirstClears)
{
    useList("bg_squared bg_squared bg_dotted");
    startAndOpen();
    listen("notificationSetBackgroundCell");
    m_main->toolBrush();
    m_main->setPopUpPanelDisapper();
    tapNode(m_main->getLayerPanel()->getBackgroundRow());
    ASSERT_EQ(panel()->getParent(), m_main);
    tapNode(panel()->getCell(1));
    EXPECT_EQ(drawView()->getBackgroundName(), "bg_squared.png");
    EXPECT_STREQ(panel()->getChosenName(), "bg_squared.png");
    ASSERT_FALSE(heard("notificationSetBackgroundCell").empty());
    EXPECT_EQ(heard("notificationSetBackgroundCell").back(), "bg_squared.png");
    EXPECT_NE(m_main->getLayerPanel()->getBackgroundThumbnail(), nullptr);

    // Close it with a press on the canvas, which also paints a stroke over the background.
    m_host->touchBegin(300.f, 150.f);
    for (float x = 304.f; x <= 700.f; x += 4.f)
        m_host->touchMove(x, 150.f);
    m_host->touchEnd(700.f, 150.f);
    m_host->steps(3);
    showFrame();
    EXPECT_EQ(panel()->getParent(), nullptr);
    // The grid's lines repeat across the canvas at one pitch; the stroke lies over them.
    const int y = 400;
    std::vector<int> lines;
    for (int x = 100; x < 1000; ++x) {
        const uint32_t p = m_host->pixel(x, y);
        const int r = int(p & 0xff), b = int(p >> 16 & 0xff);
        if (b - r > 20)
            lines.push_back(x);
    }
    std::vector<int> starts;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i == 0 || lines[i] != lines[i - 1] + 1)
            starts.push_back(lines[i]);
    ASSERT_GE(starts.size(), 10u) << "the picture's lines show on the canvas";
    for (size_t i = 2; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], starts[1] - starts[0], 1) << "one pitch across tiles";
    EXPECT_LT(int(m_host->pixel(500, 150) & 0xff), 80) << "the stroke covers the background";

    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelOpen");
    tapNode(panel()->getCell(0));
    EXPECT_EQ(drawView()->getBackgroundName(), "null");
    EXPECT_EQ(heard("notificationSetBackgroundCell").back(), "null");
    m_main->setPopUpPanelDisapper();
    showFrame();
    for (int x = 100; x < 1000; x += 7) {
        const uint32_t p = m_host->pixel(x, y);
        ASSERT_GT(int(p & 0xff), 235) << x;
        ASSERT_GT(int(p >> 16 & 0xff), 235) << x;
    }
}

// The slider changes the scale live without recording and records once on release; the label follows.
TEST_F(BackgroundPanelTest, TheRatioSliderIsLiveAndRecordsOnce)
{
    startAndOpen();
    ASSERT_EQ(drawView()->setBackgroundImage("bg_squared.png", true, true), 0);
    CCMyControlSlider* slider = panel()->getRatioSlider();
    EXPECT_EQ(label(), "100%");
    const int start = XRD_GetEventIndex(canvas());
    const CCSize size = slider->getContentSize();
    auto at = [&](float value) {
        return slider->convertToWorldSpace(CCPoint(size.width * (value - 0.2f) / 4.8f, size.height / 2.f));
    };
    const CCPoint from = at(1.f);
    m_host->touchBegin(from.x, from.y);
    for (float v : {1.5f, 2.f, 3.f}) {
        const CCPoint p = at(v);
        m_host->touchMove(p.x, p.y);
        EXPECT_NEAR(drawView()->getBackgroundRatio(), v, 0.1) << "live";
        EXPECT_EQ(XRD_GetEventIndex(canvas()), start) << "nothing recorded while it moves";
    }
    const CCPoint to = at(3.f);
    m_host->touchEnd(to.x, to.y);
    EXPECT_EQ(XRD_GetEventIndex(canvas()), start + 1) << "one record on release";
    EXPECT_NEAR(drawView()->getBackgroundRatio(), 3.f, 0.1);
    EXPECT_EQ(label(), std::to_string(int(double(slider->getValue()) * 100.0)) + "%");

    // The document's own ratio, as the main view hands it over after an opening: the label says the ratio the
    // canvas has (the engine keeps a document's ratio within 0.2..5), the slider stands there, and showing it
    // leaves the canvas as it was and records nothing.
    const struct {
        float ratio;
        const char* text;
        float shown;
    } rows[] = {{0.1f, "20%", 0.2f}, {0.2f, "20%", 0.2f}, {1.f, "100%", 1.f}, {2.5f, "250%", 2.5f},
                {5.f, "500%", 5.f},  {7.f, "500%", 5.f}};
    for (const auto& row : rows) {
        ASSERT_EQ(XRD_SetBackgroundRatio(canvas(), row.ratio, 1), 0);
        const int events = XRD_GetEventIndex(canvas());
        const float before = XRD_GetBackgroundRatio(canvas());
        EXPECT_FLOAT_EQ(before, row.shown) << row.ratio;
        panel()->setZoomRatio(-1.f);
        EXPECT_EQ(label(), row.text) << row.ratio;
        EXPECT_FLOAT_EQ(slider->getValue(), row.shown) << row.ratio;
        EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(canvas()), before) << "the canvas keeps its ratio";
        EXPECT_EQ(XRD_GetEventIndex(canvas()), events) << "showing it records nothing";
    }
    // A ratio handed over outside the slider's range is shown as it is, with the slider at its end, and the
    // canvas is left alone until the slider moves.
    panel()->setZoomRatio(7.f);
    EXPECT_EQ(label(), "700%");
    EXPECT_FLOAT_EQ(slider->getValue(), 5.f);
    EXPECT_FLOAT_EQ(XRD_GetBackgroundRatio(canvas()), 5.f);
    panel()->setZoomRatio(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(label(), "700%");
    // The first move of the slider is the user's choice and reaches the canvas.
    const CCPoint end = at(5.f), inside = at(4.f);
    m_host->touchBegin(end.x, end.y);
    m_host->touchMove(inside.x, inside.y);
    m_host->touchEnd(inside.x, inside.y);
    EXPECT_NEAR(drawView()->getBackgroundRatio(), 4.f, 0.1);
    EXPECT_EQ(label(), std::to_string(int(double(slider->getValue()) * 100.0)) + "%");
}

// A document whose ratio is 2.5 opens with the slider at 2.5 and "250%".
TEST_F(BackgroundPanelTest, AnOpenedDocumentShowsItsOwnRatio)
{
    startAndOpen();
    ASSERT_EQ(drawView()->setBackgroundImage("bg_squared.png", true, true), 0);
    ASSERT_EQ(drawView()->setBackgroundRatio(2.5f, true), 0);
    const std::string document = m_home.file("ratio.trdb");
    ASSERT_EQ(m_main->saveDocumentCopy(document.c_str()), 0);
    panel()->setZoomRatio(1.f);
    m_main->newImage();
    ASSERT_EQ(label(), "100%");
    ASSERT_EQ(m_main->openImage(document.c_str()), 0);
    EXPECT_FLOAT_EQ(panel()->getRatioSlider()->getValue(), 2.5f);
    EXPECT_EQ(label(), "250%");
    EXPECT_NEAR(drawView()->getBackgroundRatio(), 2.5f, 1e-5);
}

// The wheel scrolls 3 points a step between the first and the last row; the thumb follows, and only the cells
// inside the window take presses.
TEST_F(BackgroundPanelTest, TheWheelScrollsWithinTheRowsAndHiddenCellsAreIgnored)
{
    useList(entries(40));
    startAndOpen();
    const float top = offset();
    ASSERT_FLOAT_EQ(top, grid()->minContainerOffset().y) << "the first row at the top";
    CCNode* thumb = grid()->getThumb();
    ASSERT_NE(thumb, nullptr);
    const float thumbTop = thumb->getPositionY();
    panel()->scrollWheel(0.f, -2.f);
    EXPECT_FLOAT_EQ(offset(), top + 6.f);
    EXPECT_NE(thumb->getPositionY(), thumbTop) << "the thumb follows";
    panel()->scrollWheel(0.f, 10.f);
    EXPECT_FLOAT_EQ(offset(), top) << "never past the first row";

    CCControlButton* first = panel()->getCell(0);
    CCControlButton* last = panel()->getCell(39);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(last->isEnabled()) << "scrolled out of the window";
    const std::string before = drawView()->getBackgroundName();
    panel()->onBackgroundBtn(last, CCControlEventTouchUpInside);
    EXPECT_EQ(drawView()->getBackgroundName(), before) << "a hidden cell does nothing";

    panel()->scrollWheel(0.f, -10000.f);
    EXPECT_FLOAT_EQ(offset(), 0.f) << "never past the last row";
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(last->isEnabled());
    panel()->onBackgroundBtn(first, CCControlEventTouchUpInside);
    EXPECT_EQ(drawView()->getBackgroundName(), before);
    tapNode(last);
    EXPECT_EQ(drawView()->getBackgroundName(), std::string(panel()->getEntries()[39]) + ".png");
    // Through the main view's wheel routing too.
    const CCPoint over = centreOf(panel());
    wheel(over.x, over.y, 0.f, 5.f);
    EXPECT_FLOAT_EQ(offset(), -15.f);
}

TEST_F(BackgroundPanelTest, TheImportButtonAsksTheShell)
{
    startAndOpen();
    shell().calls.clear();
    tapNode(panel()->getImportButton());
    EXPECT_EQ(callsOf("importBackgroundImage").size(), 1u);
}

// Entries no picture may have give no cell; a missing or empty list gives an empty grid that still works.
TEST_F(BackgroundPanelTest, BadListsGiveNoCellForBadEntriesAndNoListAnEmptyGrid)
{
    const std::string longName(600, 'a');
    const std::string limit(BackgroundPanel::kMaxEntry, 'b');
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    } rows[] = {
        {"good", "bg_none bg_paper\n", {"bg_none", "bg_paper"}},
        {"slash", "bg_none ../bg_paper sub/bg_paper /etc/passwd bg_paper", {"bg_none", "bg_paper"}},
        {"dots", "bg_none .. x..y bg_dotted", {"bg_none", "bg_dotted"}},
        {"long", "bg_none " + longName + " " + limit + " bg_graph", {"bg_none", limit, "bg_graph"}},
        {"control", std::string("bg_none a\x01") + "b bg_paper", {"bg_none", "bg_paper"}},
        {"empty", "", {}},
        {"blanks", " \n\t \r\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_home.file(std::string("list-") + row.name);
        std::ofstream(path, std::ios::binary) << row.text;
        EXPECT_EQ(BackgroundPanel::readList(path), row.expected);
    }
    EXPECT_TRUE(BackgroundPanel::readList(m_home.file("no-such-list")).empty());
    EXPECT_TRUE(BackgroundPanel::readList("").empty());

    // A panel on a list with bad entries, and one with no list at all.
    useList("bg_none ../bg_paper " + longName + " bg_dotted");
    start(1280, 800);
    EXPECT_EQ(panel()->getEntries(), (std::vector<std::string>{"bg_none", "bg_dotted"}));
    destroyMainView();
    m_host.reset();
    const std::string emptyFolder = m_home.file("nolist");
    fs::create_directories(emptyFolder);
    CCFileUtils::sharedFileUtils()->setSearchPaths({emptyFolder});
    BackgroundPanel* bare = new BackgroundPanel();
    bare->setContentSize(CCSize(475.f, 400.f));
    EXPECT_TRUE(bare->getEntries().empty());
    EXPECT_FLOAT_EQ(bare->getScrollView()->getContainer()->getContentSize().height, 16.f);
    bare->scrollWheel(0.f, 5.f);
    bare->setZoomRatio(2.f);
    EXPECT_EQ(std::string(bare->getRatioLabel()->getString()), "200%");
    bare->onImportImage(nullptr, 0);
    bare->release();
}

// However narrow, the grid keeps one column.
TEST_F(BackgroundPanelTest, ANarrowPanelKeepsOneColumn)
{
    useList(entries(5));
    start(1280, 800);
    for (float width : {80.f, 50.f, 10.f, 0.f}) {
        SCOPED_TRACE(width);
        BackgroundPanel* narrow = new BackgroundPanel();
        narrow->setContentSize(CCSize(width, 400.f));
        ASSERT_EQ(narrow->getEntries().size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(narrow->getCell(i)->getPositionX(), 46.f);
            EXPECT_FLOAT_EQ(narrow->getCell(i)->getPositionY(), 5 * 76.f + 16.f - (float(i) * 76.f + 46.f));
        }
        narrow->release();
    }
}
