// The layer panel in the real main view over the real canvas view and engine: scroll offsets across reloads, the
// wheel, the background thumbnail, the buttons and the rows, with pixels and the engine's layers read back.
#include "LayerPanel.h"
#include "MainViewFixture.h"

#include "BackgroundPanel.h"
#include "CITableViewCell.h"
#include "CIToolTip.h"
#include "ColorPanel.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

using namespace cocos2d;
using namespace cocos2d::extension;
using namespace mainview_test;

namespace {

class LayerPanelTest : public MainViewTest {
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        if (HasFatalFailure())
            return;
        start(1280, 800);
        showFrame();
    }

    LayerPanel* panel() const { return m_main->getLayerPanel(); }
    CITableView* table() const { return panel()->getTableView(); }
    float offset() const { return table()->getContentOffset().y; }
    TRContext* canvas() const { return pluginCanvas(); }
    int layers() const { return XRD_Layer_GetCount(canvas()); }
    // Adds layers until there are count, each reload seen by the panel.
    void growTo(int count)
    {
        while (layers() < count) {
            drawView()->addLayer();
            showFrame();
        }
        showFrame();
    }
    void tapNode(CCNode* node)
    {
        const CCPoint at = centreOf(node);
        m_host->tap(at.x, at.y);
        m_host->steps(2);
        showFrame();
    }
    // A point of row r in scene coordinates, from the row's own space.
    CCPoint inRow(unsigned r, CCPoint local) const
    {
        CCTableViewCell* cell = table()->cellAtIndex(r);
        EXPECT_NE(cell, nullptr) << "row " << r << " is in sight";
        return cell ? cell->convertToWorldSpace(local) : CCPointZero;
    }
    // Whether row r lies wholly inside the table's window.
    bool rowShown(unsigned r) const
    {
        CCTableViewCell* cell = table()->cellAtIndex(r);
        if (!cell)
            return false;
        const float y = cell->getPositionY() + table()->getContentOffset().y;
        return y >= -0.5f && y + 50.f <= table()->getViewSize().height + 0.5f;
    }
    std::vector<int> idsTopDown() const
    {
        std::vector<int> ids;
        for (int order = layers() - 1; order >= 0; --order)
            ids.push_back(XRD_Layer_GetIDWithOrder(canvas(), order));
        return ids;
    }
    std::string picture(const std::string& name, int width, int height, QColor colour = QColor(0, 128, 255))
    {
        const std::string path = m_home.file(name);
        QImage image(width, height, QImage::Format_RGBA8888);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
        return path;
    }
    CCSize thumbnail() const
    {
        CCSprite* sprite = panel()->getBackgroundThumbnail();
        if (!sprite)
            return CCSizeZero;
        return CCSize(float(sprite->getTexture()->getPixelsWide()), float(sprite->getTexture()->getPixelsHigh()));
    }
    bool inked(int x, int y) const { return (m_host->pixel(x, y) & 0xff) < 128; }
};

} // namespace

TEST_F(LayerPanelTest, PartsStandWhereTheLayoutPutsThem)
{
    EXPECT_FLOAT_EQ(table()->getViewSize().width, 200.f);
    EXPECT_FLOAT_EQ(table()->getViewSize().height, 222.f);
    EXPECT_FLOAT_EQ(table()->getPositionY(), 75.f);
    EXPECT_EQ(table()->getDataSource(), drawView());
    EXPECT_EQ(table()->getDelegate(), drawView());
    EXPECT_FLOAT_EQ(panel()->getBackgroundRow()->getPositionY(), 25.f);
    const struct {
        CCControlButton* button;
        float x;
        const char* tip;
    } buttons[] = {{panel()->getAddButton(), 145.f, "Add layer"},
                   {panel()->getDeleteButton(), 175.f, "Delete layer"},
                   {panel()->getClearButton(), 25.f, "Clear layer"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.tip);
        EXPECT_FLOAT_EQ(b.button->getPositionX(), b.x);
        EXPECT_FLOAT_EQ(b.button->getPositionY(), 12.f);
        EXPECT_FLOAT_EQ(b.button->getContentSize().width, 30.f);
        EXPECT_FLOAT_EQ(b.button->getContentSize().height, 20.f);
        EXPECT_GE(panel()->getToolTip()->GetItemFromString(b.tip, 0), 0);
    }
    EXPECT_EQ(panel()->getPanelBar()->getDoneButton(), nullptr);
}

// Rows that fit sit at the top (offset = view - rows); a longer list keeps its top when a layer is added by the
// button, and the wheel stops at both ends.
TEST_F(LayerPanelTest, OffsetsKeepTheRowsInPlaceAcrossReloads)
{
    const struct {
        int layers;
        float offset;
    } fits[] = {{1, 172.f}, {2, 122.f}, {4, 22.f}};
    for (const auto& row : fits) {
        SCOPED_TRACE(row.layers);
        growTo(row.layers);
        ASSERT_EQ(layers(), row.layers);
        EXPECT_FLOAT_EQ(offset(), row.offset);
        EXPECT_TRUE(rowShown(0));
    }
    growTo(10);
    EXPECT_FLOAT_EQ(offset(), 0.f) << "a list that outgrew the view shows its last rows";
    // Scrolled to the top of the list.
    panel()->scrollWheel(0.f, 1000.f);
    EXPECT_FLOAT_EQ(offset(), -278.f);
    EXPECT_TRUE(rowShown(0));
    tapNode(panel()->getAddButton());
    ASSERT_EQ(layers(), 11);
    EXPECT_FLOAT_EQ(offset(), -328.f);
    EXPECT_TRUE(rowShown(0)) << "the list still shows its top";

    // The wheel: 3 points a step, never past the first or the last row.
    panel()->scrollWheel(0.f, -10.f);
    EXPECT_FLOAT_EQ(offset(), -298.f);
    panel()->scrollWheel(0.f, -1000.f);
    EXPECT_FLOAT_EQ(offset(), 0.f) << "the last row at the bottom";
    panel()->scrollWheel(0.f, 5.f);
    EXPECT_FLOAT_EQ(offset(), -15.f);
    panel()->scrollWheel(3.f, 1000.f);
    EXPECT_FLOAT_EQ(offset(), -328.f) << "the first row at the top";
    panel()->scrollWheel(0.f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(offset(), -328.f);
}

// A layer the canvas view adds itself (a new text layer) moves the list as a button press does.
TEST_F(LayerPanelTest, ALayerTheCanvasViewAddsKeepsTheTopToo)
{
    growTo(10);
    panel()->scrollWheel(0.f, 1000.f);
    ASSERT_FLOAT_EQ(offset(), -278.f);
    drawView()->addLayer2();
    showFrame();
    showFrame();
    ASSERT_EQ(layers(), 11);
    EXPECT_FLOAT_EQ(offset(), -328.f);
}

// The thumbnail fits 59.3 x 38 keeping the aspect, each side at least one pixel; "null" shows the content picture.
TEST_F(LayerPanelTest, TheBackgroundThumbnailFitsItsBox)
{
    const QImage content(QString::fromStdString(std::string(TAVRIN_BUNDLE_RESOURCES) + "/cipanel_content.png"));
    ASSERT_FALSE(content.isNull());
    int cw = content.width(), ch = content.height();
    LayerPanel::thumbnailSize(40.f, &cw, &ch);
    const struct {
        const char* name;
        int width, height;
        int expectW, expectH;
    } rows[] = {
        {"wide.png", 800, 400, 59, 29}, {"square.png", 500, 500, 38, 38}, {"small.png", 20, 20, 20, 20},
        {"tall.png", 100, 400, 9, 38},  {"thin.png", 1000, 1, 59, 1},    {"needle.png", 1, 1000, 1, 38},
        {"null", 0, 0, cw, ch},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name =
            std::string(row.name) == "null" ? "null" : picture(row.name, row.width, row.height);
        panel()->setBackgroundCell(CCString::create(name));
        EXPECT_EQ(thumbnail().width, float(row.expectW));
        EXPECT_EQ(thumbnail().height, float(row.expectH));
        CCSprite* sprite = panel()->getBackgroundThumbnail();
        ASSERT_NE(sprite, nullptr);
        EXPECT_TRUE(sprite->isFlipY()) << "the engine's rows run bottom-up";
        EXPECT_FLOAT_EQ(sprite->getPositionX(), 60.f);
        EXPECT_FLOAT_EQ(sprite->getPositionY(), 25.f);
        EXPECT_EQ(sprite->getParent(), panel()->getBackgroundRow());
    }
}

// The canvas view's background, set from outside, reaches the thumbnail through the bus; its pixels show it.
TEST_F(LayerPanelTest, ABackgroundSetOnTheCanvasShowsInTheRow)
{
    const std::string red = picture("red.png", 60, 40, QColor(255, 0, 0));
    ASSERT_EQ(drawView()->setBackgroundImage(red.c_str(), false, false), 0);
    EXPECT_EQ(thumbnail().width, 57.f);
    EXPECT_EQ(thumbnail().height, 38.f);
    showFrame();
    const CCPoint at = panel()->getBackgroundRow()->convertToWorldSpace(CCPoint(60.f, 25.f));
    const uint32_t p = m_host->pixel(int(at.x), int(at.y));
    EXPECT_GT(int(p & 0xff), 200);
    EXPECT_LT(int(p >> 8 & 0xff), 60);
    EXPECT_LT(int(p >> 16 & 0xff), 60);
}

// An image that cannot be read takes the old thumbnail away and builds none; the panel goes on working.
TEST_F(LayerPanelTest, AnUnreadableBackgroundLeavesNoThumbnail)
{
    const std::string good = picture("good.png", 30, 30);
    const std::string garbage = m_home.file("garbage.png");
    {
        std::ofstream out(garbage);
        out << "this is not a picture";
    }
    const std::string huge = picture("huge.png", 16385, 1);
    const std::string rows[] = {garbage, m_home.file("missing.png"), huge, "no_such_picture.png", "../etc/passwd",
                                ""};
    for (const std::string& bad : rows) {
        SCOPED_TRACE(bad);
        panel()->setBackgroundCell(CCString::create(good));
        ASSERT_EQ(thumbnail().width, 30.f);
        panel()->setBackgroundCell(CCString::create(bad));
        EXPECT_EQ(panel()->getBackgroundThumbnail(), nullptr);
    }
    // Payloads of the wrong kind are ignored.
    panel()->setBackgroundCell(CCString::create(good));
    CCNotificationCenter* centre = CCNotificationCenter::sharedNotificationCenter();
    centre->postNotification("notificationSetBackgroundCell");
    centre->postNotification("notificationSetBackgroundCell", CCInteger::create(3));
    centre->postNotification("notificationTableViewReloadCell");
    centre->postNotification("notificationTableViewReloadCell", CCString::create("0"));
    centre->postNotification("notificationTableViewReloadCell", CCInteger::create(-5));
    centre->postNotification("notificationTableViewReloadCell", CCInteger::create(999));
    EXPECT_EQ(thumbnail().width, 30.f);
    tapNode(panel()->getAddButton());
    EXPECT_EQ(layers(), 2) << "the panel stays usable";
}

// Add, delete, clear and hide from the panel: the rows and the engine follow, and so do the canvas's pixels.
TEST_F(LayerPanelTest, ButtonsAndRowsActOnTheDocument)
{
    m_main->toolBrush();
    stroke(300.f, 500.f, 400.f);
    ASSERT_TRUE(inked(400, 400));
    const int painted = XRD_Layer_GetActive(canvas());

    tapNode(panel()->getAddButton());
    EXPECT_EQ(layers(), 2);
    EXPECT_EQ(table()->cellAtIndex(1) != nullptr, true);
    const int added = XRD_Layer_GetActive(canvas());
    EXPECT_NE(added, painted);
    EXPECT_EQ(idsTopDown(), (std::vector<int>{added, painted}));

    tapNode(panel()->getDeleteButton());
    EXPECT_EQ(layers(), 1);
    EXPECT_EQ(table()->cellAtIndex(1), nullptr);
    EXPECT_TRUE(inked(400, 400)) << "the painted layer is left";

    // Hide from the row's eye, show again.
    const CCPoint eye = inRow(0, CCPoint(28.f, 25.f));
    m_host->tap(eye.x, eye.y);
    showFrame();
    EXPECT_EQ(XRD_Layer_IsVisible(canvas(), painted), 0);
    EXPECT_FALSE(inked(400, 400));
    m_host->tap(eye.x, eye.y);
    showFrame();
    EXPECT_NE(XRD_Layer_IsVisible(canvas(), painted), 0);
    EXPECT_TRUE(inked(400, 400));

    // Clear goes through the shell, which clears the active layer before it returns.
    shell().calls.clear();
    tapNode(panel()->getClearButton());
    EXPECT_EQ(callsOf("clearLayer").size(), 1u);
    showFrame();
    EXPECT_FALSE(inked(400, 400));
    EXPECT_EQ(layers(), 1);
}

// A row's handle dragged below the last row puts its layer at the bottom of the order.
TEST_F(LayerPanelTest, AHandleDraggedBelowTheLastRowMovesTheLayerToTheBottom)
{
    growTo(3);
    const std::vector<int> before = idsTopDown();
    const CCPoint handle = inRow(0, CCPoint(183.f, 25.f));
    const CCPoint last = inRow(2, CCPoint(183.f, 25.f));
    m_host->touchBegin(handle.x, handle.y);
    for (float y = handle.y - 5.f; y >= last.y - 40.f; y -= 5.f)
        m_host->touchMove(handle.x, y);
    m_host->touchEnd(handle.x, last.y - 40.f);
    m_host->steps(2);
    showFrame();
    EXPECT_EQ(idsTopDown(), (std::vector<int>{before[1], before[2], before[0]}));
    EXPECT_FLOAT_EQ(offset(), 72.f) << "three rows still sit at the top";
}

// The background row asks for the background panel; the strip between the buttons only raises the panel.
TEST_F(LayerPanelTest, TheBackgroundRowAsksForTheBackgroundPanelAndTheStripOnlyRaises)
{
    listen("notificationBackgroundPanelOpen");
    const CCPoint row = panel()->getBackgroundRow()->convertToWorldSpace(CCPoint(150.f, 25.f));
    m_host->tap(row.x, row.y);
    EXPECT_EQ(heard("notificationBackgroundPanelOpen").size(), 1u);
    EXPECT_EQ(m_main->getBackgroundPanel()->getParent(), m_main);
    m_main->closePanel(m_main->getBackgroundPanel());

    m_main->getColorPanel()->setZOrder(2);
    panel()->setZOrder(1);
    shell().calls.clear();
    const int count = layers();
    const CCPoint strip = panel()->convertToWorldSpace(CCPoint(90.f, 12.f));
    m_host->tap(strip.x, strip.y);
    m_host->steps(3);
    EXPECT_EQ(heard("notificationBackgroundPanelOpen").size(), 1u);
    EXPECT_EQ(layers(), count);
    EXPECT_TRUE(callsOf("clearLayer").empty());
    EXPECT_EQ(panel()->getZOrder(), 2) << "brought to the front";
    EXPECT_EQ(m_main->getColorPanel()->getZOrder(), 1);

    // onSetBackGround posts the same, though no control is wired to it.
    panel()->onSetBackGround(nullptr, 0);
    EXPECT_EQ(heard("notificationBackgroundPanelOpen").size(), 2u);
}
