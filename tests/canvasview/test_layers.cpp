// The layer table fed by the canvas view: rows in top-down order after adds, a drag, a delete and a visibility
// tap; selection by a press beside the handle; tool switches by the active row's type; delete, clear and the
// selection mask; thumbnails cut to the visible part and upright; the opacity of the move bar.
#include "LayerTableFixture.h"

#include "extensions/CCControlButton.h"
#include "extensions/CCScale9Sprite.h"

#include <string>

using namespace canvasview_test;
using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr int kVisibleButtonTag = 456;
constexpr int kTextPictureTag = 12345;
constexpr int kLayerPictureTag = 123456;

CCTexture2D* picture(const char* name)
{
    return CCTextureCache::sharedTextureCache()->addImage(name);
}

class LayerRows : public LayerTableTest {
protected:
    // Every row against the engine: its order tag, visibility button and highlight.
    void expectRowsMatchEngine()
    {
        const int count = layerCount();
        ASSERT_EQ(m_view->numberOfCellsInTableView(m_table), unsigned(count));
        for (int r = 0; r < count && r < 6; ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            CITableViewCell* cell = row(unsigned(r));
            ASSERT_NE(cell, nullptr);
            const int order = count - 1 - r;
            EXPECT_EQ(cell->getTag(), order);
            const int id = XRD_Layer_GetIDWithOrder(canvas(), order);
            auto* button = dynamic_cast<CCControlButton*>(cell->getChildByTag(kVisibleButtonTag));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isHighlighted(), !XRD_Layer_IsVisible(canvas(), id));
            const bool active = id == activeLayer();
            ASSERT_NE(cell->background(), nullptr);
            EXPECT_EQ(cell->background()->getTexture(),
                      picture(active ? "layer_cell_selected.png" : "layer_cell_normal.png"));
            CCScale9Sprite* normal = button->getBackgroundSpriteForState(CCControlStateNormal);
            CCScale9Sprite* hidden = button->getBackgroundSpriteForState(CCControlStateHighlighted);
            ASSERT_NE(normal, nullptr);
            ASSERT_NE(hidden, nullptr);
            EXPECT_EQ(normal->getTexture(),
                      picture(active ? "layer_cell_visible_selected.png" : "layer_cell_visible.png"));
            EXPECT_EQ(hidden->getTexture(),
                      picture(active ? "layer_cell_invisible_selected.png" : "layer_cell_invisible.png"));
        }
    }
    CCPoint handleOf(unsigned r) { return inRow(r, CCPoint(183, 25)); }
};

} // namespace

TEST_F(LayerRows, RowsFollowTheEngineOrderThroughAddsADragADeleteAndAVisibilityTap)
{
    const int first = activeLayer();
    m_view->addLayer();
    const int second = activeLayer();
    m_view->addLayer();
    const int third = activeLayer();
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    ASSERT_EQ(layerCount(), 3);
    EXPECT_EQ(idsTopDown(), (std::vector<int>{third, second, first}));
    reload();
    expectRowsMatchEngine();

    // Row 0 (the top layer) dropped below every row goes to the bottom; the panel is told to reload.
    clearPosts();
    touchTable(handleOf(0), CCPoint(kTableX + 183, kTableY - 20));
    EXPECT_EQ(idsTopDown(), (std::vector<int>{second, first, third}));
    EXPECT_EQ(posts("notificationTableViewReload").size(), 1u);
    reload();
    expectRowsMatchEngine();

    // Dropped on itself, a row stays where it is.
    clearPosts();
    touchTable(handleOf(1), inRow(1, CCPoint(183, 30)));
    EXPECT_EQ(idsTopDown(), (std::vector<int>{second, first, third}));
    reload();

    // Row 2 dragged onto row 0 becomes the top layer.
    touchTable(handleOf(2), inRow(0, CCPoint(100, 25)));
    EXPECT_EQ(idsTopDown(), (std::vector<int>{third, second, first}));
    reload();

    XRD_Layer_SetActive(canvas(), second);
    m_view->deleteLayer();
    EXPECT_EQ(idsTopDown(), (std::vector<int>{third, first}));
    reload();
    expectRowsMatchEngine();

    // The visibility tap on row 1 hides the bottom layer, a second tap shows it again.
    auto* button = dynamic_cast<CCControlButton*>(row(1)->getChildByTag(kVisibleButtonTag));
    ASSERT_NE(button, nullptr);
    button->sendActionsForControlEvents(CCControlEventTouchUpInside);
    EXPECT_FALSE(XRD_Layer_IsVisible(canvas(), first));
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(XRD_Layer_IsVisible(canvas(), third));
    reload();
    expectRowsMatchEngine();
    button = dynamic_cast<CCControlButton*>(row(1)->getChildByTag(kVisibleButtonTag));
    button->sendActionsForControlEvents(CCControlEventTouchUpInside);
    EXPECT_TRUE(XRD_Layer_IsVisible(canvas(), first));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(LayerRows, APressBesideTheHandleSelectsAndReloadsTheOldRowThenTheNew)
{
    m_view->addLayer();
    m_view->addLayer();
    reload();
    const std::vector<int> ids = idsTopDown();
    ASSERT_EQ(activeLayer(), ids[0]);
    clearPosts();
    const CCPoint beside = inRow(2, CCPoint(120, 25));
    touchTable(beside, beside);
    EXPECT_EQ(activeLayer(), ids[2]);
    EXPECT_EQ(posts("notificationTableViewReloadCell"), (std::vector<std::string>{"0", "2"}));
    EXPECT_TRUE(posts("notificationTableViewReload").empty());
    EXPECT_EQ(m_table->floatingCopy(), nullptr);
    reload();
    expectRowsMatchEngine();
}

TEST_F(LayerRows, TheActiveRowsTypeSwitchesBetweenTheBrushAndTheTextTool)
{
    const int paint = activeLayer();
    m_view->addLayer2();
    const int text = activeLayer();
    ASSERT_EQ(XRD_Layer_GetType(canvas(), text), 1);
    EXPECT_EQ(posts("notificationTableViewAddLayer").size(), 1u);
    ASSERT_EQ(m_view->getTavrinState(), kTavrinStateDraw);
    const int textCalls = m_parent->toolTextCalls;
    reload();
    EXPECT_EQ(m_parent->toolTextCalls, textCalls + 1);
    EXPECT_TRUE(row(0)->getChildByTag(kTextPictureTag)->isVisible());
    EXPECT_FALSE(row(0)->getChildByTag(kLayerPictureTag)->isVisible());
    EXPECT_FALSE(row(1)->getChildByTag(kTextPictureTag)->isVisible());

    m_view->setTavrinState(kTavrinStateText);
    const int brushCalls = m_parent->toolBrushCalls;
    const CCPoint beside = inRow(1, CCPoint(120, 25));
    touchTable(beside, beside);
    EXPECT_EQ(activeLayer(), paint);
    EXPECT_GT(m_parent->toolBrushCalls, brushCalls);
    const int afterSelect = m_parent->toolBrushCalls;
    reload();
    EXPECT_EQ(m_parent->toolBrushCalls, afterSelect + 1);
}

TEST_F(LayerRows, TheLastLayerIsNeverDeleted)
{
    m_view->addLayer();
    ASSERT_EQ(layerCount(), 2);
    m_view->deleteLayer();
    EXPECT_EQ(layerCount(), 1);
    const int last = activeLayer();
    m_view->deleteLayer();
    EXPECT_EQ(layerCount(), 1);
    EXPECT_EQ(activeLayer(), last);
    EXPECT_EQ(m_view->getLayerCount(), 1);
}

TEST_F(LayerRows, ClearEmptiesAPaintLayerAndATextLayersTextAndCancelDeletesTheMask)
{
    const int paint = paintedLayer(-100, -100, 200, 200, tavrin::test::rgba(200, 0, 0, 255));
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetBoundRect(canvas(), paint, &x, &y, &w, &h);
    ASSERT_GT(w, 0);
    m_view->clearLayer();
    XRD_WaitRefreshed2(canvas());
    std::vector<unsigned char> out(size_t(512) * 512 * 4, 7);
    int ow = 512, oh = 512;
    const int copied = XRD_Layer_CopyToImageBuf(canvas(), paint, out.data(), &ow, &oh);
    bool anyInk = false;
    if (copied == 0)
        for (size_t i = 3; i < size_t(ow) * size_t(oh) * 4; i += 4)
            anyInk = anyInk || out[i] != 0;
    EXPECT_FALSE(anyInk);
    showFrame();
    EXPECT_EQ(m_host->pixel(512, 384), tavrin::test::rgba(255, 255, 255, 255));

    m_view->addLayer2();
    const int text = activeLayer();
    ASSERT_EQ(XRD_LayerText_SetText(canvas(), text, "Hello"), 0);
    m_view->clearLayer();
    char buffer[16] = {};
    EXPECT_EQ(XRD_LayerText_GetText(canvas(), text, buffer, 15), 0);
    EXPECT_STREQ(buffer, "");

    ASSERT_GE(XRD_Layer_Add2(canvas(), layerCount(), 3), 0);
    ASSERT_GE(XRD_GetSelectionMaskID(canvas()), 0);
    const int count = layerCount();
    m_view->cancelSeletion();
    EXPECT_LT(XRD_GetSelectionMaskID(canvas()), 0);
    EXPECT_EQ(layerCount(), count);
}

TEST_F(LayerRows, ARowShowsTheVisiblePartOfItsThumbnailUpright)
{
    // Red over the top half of the visible part, blue over the bottom half.
    paintedLayer(-512, -384, 1024, 384, tavrin::test::rgba(220, 0, 0, 255));
    const int layer = activeLayer();
    std::vector<uint32_t> blue(size_t(1024) * 384, tavrin::test::rgba(0, 0, 220, 255));
    XRD_LayerPaint_ImportImageData(canvas(), layer, reinterpret_cast<unsigned char*>(blue.data()), 1024, 384, -512,
                                   0);
    XRD_StartRefreshing(canvas());
    showFrame();
    const uint32_t frameTop = m_host->pixel(300, 700), frameBottom = m_host->pixel(300, 60);
    ASSERT_NE(frameTop, frameBottom);

    reload();
    auto* sprite = dynamic_cast<CCSprite*>(row(0)->getChildByTag(kLayerPictureTag));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isVisible());
    EXPECT_FALSE(row(0)->getChildByTag(kTextPictureTag)->isVisible());
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 128u);
    EXPECT_EQ(sprite->getTexture()->getPixelsHigh(), 96u);
    EXPECT_EQ(sprite->getTexture()->retainCount(), 1u);
    // Inside the frame less 2 points on each side: 36 points high.
    EXPECT_NEAR(sprite->boundingBox().size.height, 36, 0.01);
    m_host->step();
    const CCPoint centre = inRow(0, CCPoint(95, 25));
    EXPECT_EQ(m_host->pixel(int(centre.x), int(centre.y + 12)), frameTop);
    EXPECT_EQ(m_host->pixel(int(centre.x), int(centre.y - 12)), frameBottom);

    // Repainted and reloaded, the row keeps its texture and shows the new pixels from the next frame on.
    CCTexture2D* texture = sprite->getTexture();
    std::vector<uint32_t> green(size_t(1024) * 768, tavrin::test::rgba(0, 200, 0, 255));
    XRD_LayerPaint_ImportImageData(canvas(), layer, reinterpret_cast<unsigned char*>(green.data()), 1024, 768, -512,
                                   -384);
    XRD_StartRefreshing(canvas());
    showFrame();
    const uint32_t frameGreen = m_host->pixel(300, 700);
    ASSERT_NE(frameGreen, frameTop);
    reload();
    reload();
    sprite = dynamic_cast<CCSprite*>(row(0)->getChildByTag(kLayerPictureTag));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), texture);
    m_host->step();
    EXPECT_EQ(m_host->pixel(int(centre.x), int(centre.y + 12)), frameGreen);
    EXPECT_EQ(m_host->pixel(int(centre.x), int(centre.y - 12)), frameGreen);
}

TEST_F(LayerRows, TheMoveBarReadsAndSetsTheActiveLayersOpacity)
{
    EXPECT_EQ(m_view->LayerPos_GetAlpha(), 255);
    m_view->LayerPos_SetAlpha(100, false);
    EXPECT_EQ(m_view->LayerPos_GetAlpha(), 100);
    m_view->LayerPos_SetAlpha(120, true);
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), activeLayer()), 120);
    clearPosts();
    m_view->setTavrinState(kTavrinStateLayerPos);
    ASSERT_EQ(posts("notificationLayerPosSetLayerAlpha").size(), 1u);
    m_view->LayerPos_EnableAutoSlectLayer(true);
}

TEST_F(LayerRows, AnOpacityChangeUndoesAndRedoesInTheFrameAndTheBar)
{
    const int layer = paintedLayer(-100, -100, 200, 200, tavrin::test::rgba(0, 0, 220, 255));
    auto centre = [&] {
        showFrame();
        return m_host->pixel(512, 384);
    };
    const uint32_t opaque = centre();
    m_view->LayerPos_SetAlpha(120, true);
    const uint32_t translucent = centre();
    ASSERT_NE(translucent, opaque);
    // A live value left standing is no step of its own: the undo goes back past the recorded value and the redo
    // brings that back, not the live one.
    m_view->LayerPos_SetAlpha(60, false);
    EXPECT_NE(centre(), translucent);
    // Between the undo and its redo only the frame is looked at: reading a layer's opacity commits the undone
    // state (the engine's rule) and would leave nothing to redo.
    m_view->onUndo();
    EXPECT_EQ(centre(), opaque);
    m_view->onRedo();
    EXPECT_EQ(centre(), translucent);
    EXPECT_EQ(XRD_Layer_GetAlpha(canvas(), layer), 120);
    EXPECT_EQ(m_view->LayerPos_GetAlpha(), 120);
}

TEST_F(LayerRows, SaveImageEqualsTheFrameOverTheVisiblePartAtFullSize)
{
    // Opaque red, a translucent layer over part of it, and a layer reaching past the view's lower right corner.
    const uint32_t red = tavrin::test::rgba(220, 0, 0, 255);
    paintedLayer(-100, -50, 200, 100, red);
    paintedLayer(0, 0, 100, 100, tavrin::test::rgba(0, 0, 100, 128));
    paintedLayer(400, 300, 300, 200, tavrin::test::rgba(0, 150, 0, 255));
    m_table->setVisible(false);  // the frame holds the canvas alone
    showFrame();
    int w = 4096, h = 4096;
    std::vector<uint32_t> picture(size_t(w) * size_t(h));
    const char* path = nullptr;
    ASSERT_EQ(m_view->saveImage(reinterpret_cast<unsigned char*>(picture.data()), &w, &h, &path), 0);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // The picture's origin in canvas points, from the top left of the red block (rows run top first).
    int rx = -1, ry = -1;
    for (int y = 0; y < h && rx < 0; ++y)
        for (int x = 0; x < w && rx < 0; ++x)
            if (picture[size_t(y) * size_t(w) + size_t(x)] == red)
                rx = x, ry = y;
    ASSERT_GE(rx, 0);
    const int left = -100 - rx, top = -50 - ry;
    // At 100 % the 1024 x 768 view shows canvas points (-512, -384) to (512, 384), one pixel each.
    size_t compared = 0, differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = left + x, cy = top + y;
            if (cx < -512 || cx >= 512 || cy < -384 || cy >= 384)
                continue;
            ++compared;
            differing += picture[size_t(y) * size_t(w) + size_t(x)] != m_host->pixel(cx + 512, 384 - cy - 1);
        }
    EXPECT_GT(compared, size_t(200) * 100);
    EXPECT_EQ(differing, 0u);
    // The part past the view is in the picture too.
    EXPECT_GE(left + w, 700);
    EXPECT_GE(top + h, 500);
}
