// The layer table's rows and selection, reordering and visibility, the layer commands and the common reaction
// to a change of the active layer.
#include "DrawView.h"

#include "CITableViewCell.h"
#include "DrawViewParent.h"
#include "ShellBridge.h"
#include "extensions/CCControlButton.h"
#include "extensions/CCScale9Sprite.h"

#include <epoxy/gl.h>

#include <vector>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

constexpr int kPaintLayer = 0;
constexpr int kTextLayer = 1;
constexpr int kImageLayer = 2;

// Tags by which a reused cell's children are found again; makeLayerCell sets them, showThumbnail
// and tableCellAtIndex look them up.
constexpr int kVisibleButtonTag = 456;
constexpr int kTextPictureTag = 12345;
constexpr int kLayerPictureTag = 123456;
// Side of the square display area in points; showThumbnail uses it to work out which share of a
// thumbnail is in view.
constexpr int kDisplayTexture = 2048;
// Stored as sprite tags. They must differ from each other and from the tag of an untagged sprite,
// or setButtonBackgrounds would keep the wrong pictures.
constexpr int kPlainRowBackground = 1;
constexpr int kActiveRowBackground = 2;
const char* const kFramePicture = "Layer_cell_thumbNail.png";

CCNotificationCenter* centre()
{
    return CCNotificationCenter::sharedNotificationCenter();
}

// The button's highlighted state stands for a hidden layer, so the "invisible" picture goes there
// and the "visible" one into the normal state.
void setButtonBackgrounds(CCControlButton* button, bool activeRow)
{
    // Rebuilt rows mostly keep their kind: the nine-slice backgrounds are made only when it changed. Their tags
    // say which kind they are.
    const int kind = activeRow ? kActiveRowBackground : kPlainRowBackground;
    CCScale9Sprite* normal = button->getBackgroundSpriteForState(CCControlStateNormal);
    CCScale9Sprite* hidden = button->getBackgroundSpriteForState(CCControlStateHighlighted);
    // A button without its own highlighted background returns the normal one for both states; the
    // inequality catches that and lets both be made.
    if (normal && hidden && normal != hidden && normal->getTag() == kind && hidden->getTag() == kind)
        return;
    normal = CCScale9Sprite::create(activeRow ? "layer_cell_visible_selected.png" : "layer_cell_visible.png");
    hidden = CCScale9Sprite::create(activeRow ? "layer_cell_invisible_selected.png" : "layer_cell_invisible.png");
    normal->setTag(kind);
    hidden->setTag(kind);
    button->setBackgroundSpriteForState(normal, CCControlStateNormal);
    button->setBackgroundSpriteForState(hidden, CCControlStateHighlighted);
    button->setPreferredSize(CCSize(18, 12));
}

} // namespace

// Refills the three cached values that the row and position arithmetic relies on. Methods that
// change layers call it before using the cache and again after the change.
void DrawView::refreshActiveLayer()
{
    redraw();
    if (!m_canvas)
        return;
    m_activeLayerId = XRD_Layer_GetActive(m_canvas);
    m_activeOrder = XRD_Layer_GetOrder(m_canvas, m_activeLayerId);
    m_layerCount = XRD_Layer_GetCount(m_canvas);
}

// Takes a table row, not a layer order; the two run in opposite directions.
void DrawView::postReloadCell(int row)
{
    centre()->postNotification("notificationTableViewReloadCell", CCInteger::create(row));
}

CCSize DrawView::cellSizeForTable(CCTableView*)
{
    return m_cellSize;
}

// The count is signed, and a negative one would turn into a huge row number, hence the clamp to 0.
unsigned DrawView::numberOfCellsInTableView(CCTableView*)
{
    m_layerCount = m_canvas ? XRD_Layer_GetCount(m_canvas) : 0;
    return m_layerCount > 0 ? unsigned(m_layerCount) : 0u;
}

// Builds only what all rows share: the visibility button, the frame, the text symbol and the
// thumbnail picture. tableCellAtIndex fills in what depends on the layer, for new and reused cells
// alike.
CITableViewCell* DrawView::makeLayerCell()
{
    const float w = m_cellSize.width, h = m_cellSize.height;
    CITableViewCell* cell = CITableViewCell::create();
    cell->setCellDragEnabled(true);
    cell->setContentSize(m_cellSize);

    CCScale9Sprite* normal = CCScale9Sprite::create("layer_cell_visible.png");
    // A missing picture file gives null, so an empty nine-slice sprite takes its place.
    CCControlButton* button = CCControlButton::create(normal ? normal : CCScale9Sprite::create());
    setButtonBackgrounds(button, false);
    // Cocos2d serves lower numbers first, so a tap on the button reaches it ahead of handlers with
    // the default priority of 0.
    button->setTouchPriority(-10);
    button->addTargetWithActionForControlEvents(this, cccontrol_selector(DrawView::onLayerVisible),
                                                CCControlEventTouchUpInside);
    button->setPosition(CCPoint(28, h / 2));
    cell->addChild(button, 1, kVisibleButtonTag);

    const CCPoint centre(w / 2 - 5, h / 2);
    CCSprite* frame = CCSprite::create(kFramePicture);
    if (frame) {
        const float fh = frame->getContentSize().height;
        if (fh > 0)
            frame->setScale((h - 10) / fh);
        frame->setPosition(centre);
        cell->addChild(frame, 1);
    }
    if (CCSprite* text = CCSprite::create("layer_cell_thumbNali_text.png")) {
        text->setPosition(centre);
        cell->addChild(text, 1, kTextPictureTag);
    }
    if (RowPicture* picture = RowPicture::create(kFramePicture)) {
        picture->setFlipY(true);
        picture->setPosition(centre);
        cell->addChild(picture, 1, kLayerPictureTag);
    }
    return cell;
}

// Shows either the text symbol or the layer's picture. Both children's visibility is set each
// time, because a reused cell may have shown the other kind before.
void DrawView::showThumbnail(CITableViewCell* cell, int layerId)
{
    CCSprite* text = dynamic_cast<CCSprite*>(cell->getChildByTag(kTextPictureTag));
    RowPicture* picture = dynamic_cast<RowPicture*>(cell->getChildByTag(kLayerPictureTag));
    if (XRD_Layer_GetType(m_canvas, layerId) == kTextLayer) {
        if (text)
            text->setVisible(true);
        if (picture)
            picture->setVisible(false);
        return;
    }
    if (text)
        text->setVisible(false);
    if (!picture)
        return;
    const CCSize visible = visibleSize();
    int tw = 0, th = 0;
    // The read-back buffer goes from row to row: every row of a reload has the same thumbnail size.
    std::vector<unsigned char>& thumb = m_thumbBuffer;
    bool read = false;
    if (XRD_Layer_GetThumbSize(m_canvas, layerId, &tw, &th) == 0 && tw > 0 && th > 0) {
        // Resized only when the size changes: refilling a quarter megabyte per row would cost more than reading.
        thumb.resize(size_t(tw) * size_t(th) * 4);
        // Stays false if the size or the pixels cannot be read, which hides the picture further
        // down instead of showing the buffer's old content.
        read = XRD_Layer_GetThumbData(m_canvas, layerId, thumb.data()) == 0;
    }
    // Cuts out the middle part that matches the view: a thumbnail 256 wide in a view 1024 wide
    // gives 256 x 1024 / 2048 = 128 columns, starting at (256 - 128) / 2 = 64. The minimum keeps
    // the cut inside the thumbnail when the view is wider than the display area.
    const int cw = std::min(tw, int(float(tw) * visible.width / kDisplayTexture));
    const int ch = std::min(th, int(float(th) * visible.height / kDisplayTexture));
    // A thumbnail that cannot be read, or a view too small to cut anything out, shows nothing. The picture
    // takes the read-back and hands its previous buffer back for the next row.
    if (!read || cw <= 0 || ch <= 0 || !picture->takePixels(thumb, tw, (tw - cw) / 2, (th - ch) / 2, cw, ch)) {
        picture->setVisible(false);
        return;
    }
    // The inside of the frame less 2 points on each side.
    const float h = m_cellSize.height;
    const CCSize frame = picture->placeholderSize();
    // The frame is scaled by its height, so its width follows in proportion: a 100 x 80 frame in a
    // row 60 high is 100 x 50 / 80 = 62.5 wide, and 58.5 inside. A frame without height leaves the
    // cut at its own width.
    const float insideW = frame.height > 0 ? frame.width * (h - 10) / frame.height - 4 : float(cw);
    // Width and height are scaled separately, so the cut fills the frame even if their proportions
    // differ.
    picture->setScaleX(insideW / float(cw));
    picture->setScaleY((h - 14) / float(ch));
    picture->setVisible(true);
}

// Fills the row for one layer and, for the active row, also brings the tool into line with the
// layer's type. Building rows can therefore change the current tool.
CCTableViewCell* DrawView::tableCellAtIndex(CCTableView* table, unsigned idx)
{
    if (!m_canvas)
        return nullptr;
    m_layerCount = XRD_Layer_GetCount(m_canvas);
    // The table starts with the topmost layer: with 5 layers, row 0 is order 4 and row 4 is order
    // 0.
    const int order = m_layerCount - 1 - int(idx);
    const int layerId = XRD_Layer_GetIDWithOrder(m_canvas, order);
    CITableViewCell* cell = table ? dynamic_cast<CITableViewCell*>(table->dequeueCell()) : nullptr;
    if (!cell)
        cell = makeLayerCell();
    // onLayerVisible finds its layer through this tag, so it must match the layer's current order.
    cell->setTag(order);
    showThumbnail(cell, layerId);

    CCControlButton* button = dynamic_cast<CCControlButton*>(cell->getChildByTag(kVisibleButtonTag));
    const int active = XRD_Layer_GetActive(m_canvas);
    const bool activeRow = layerId == active;
    if (button) {
        setButtonBackgrounds(button, activeRow);
        // Highlighted means hidden, matching the pictures chosen in setButtonBackgrounds.
        button->setHighlighted(!XRD_Layer_IsVisible(m_canvas, layerId));
    }
    cell->setHighlight(activeRow);
    if (activeRow) {
        const int type = XRD_Layer_GetType(m_canvas, layerId);
        DrawViewParent* parent = parentView();
        // The text tool cannot stay on a paint or image layer, nor the brush or eraser on a text
        // layer. Other tools are left alone.
        if (parent && (type == kPaintLayer || type == kImageLayer) && m_state == kTavrinStateText)
            parent->toolBrush();
        else if (parent && type == kTextLayer && (m_state == kTavrinStateDraw || m_state == kTavrinStateEraser))
            parent->toolText();
    }
    return cell;
}

// Makes the touched row's layer active, then reloads the row that lost the highlight and the one
// that gained it.
void DrawView::tableCellTouched(CCTableView*, CCTableViewCell* cell)
{
    redraw();
    if (!m_canvas || !cell)
        return;
    // While a transform is unanswered the selection stays put, since the transform belongs to the
    // layer that is active now. The touch is not remembered.
    if (m_transformPending) {
        alertApplyTransform();
        return;
    }
    refreshActiveLayer();
    // Must be taken before XRD_Layer_SetActive; afterwards the previously active row could no
    // longer be worked out.
    const int oldRow = m_layerCount - 1 - m_activeOrder;
    const int order = m_layerCount - int(cell->getIdx()) - 1;
    const int id = XRD_Layer_GetIDWithOrder(m_canvas, order);
    XRD_Layer_SetActive(m_canvas, id);
    refreshActiveLayer();
    cbLayerswitched();
    postReloadCell(oldRow);
    postReloadCell(m_layerCount - 1 - m_activeOrder);
    if (m_state == kTavrinStateImage)
        refreshImageFiltersBar();
}

// Both arguments are table rows and have to be turned into orders: with 5 layers, moving row 0 to
// row 2 takes the layer at order 4 to order 2.
void DrawView::tableCellMoved(int from, int to)
{
    redraw();
    if (!m_canvas)
        return;
    CCLog("%d,%d", from, to);
    m_layerCount = XRD_Layer_GetCount(m_canvas);
    // A negative target row puts the layer at the very bottom, order 0.
    const int target = to < 0 ? 0 : m_layerCount - 1 - to;
    const int id = XRD_Layer_GetIDWithOrder(m_canvas, m_layerCount - 1 - from);
    const bool moved = XRD_Layer_ChangeOrder(m_canvas, id, target) == 0;
    refreshActiveLayer();
    XRD_StartRefreshing(m_canvas);
    // Rows carry orders as tags: every row is rebuilt at once so none acts on an order that has changed.
    if (moved)
        centre()->postNotification("notificationTableViewReload");
}

// The sender is the button, and its parent is the cell whose tag holds the layer's order.
void DrawView::onLayerVisible(CCObject* sender, unsigned)
{
    redraw();
    CCNode* button = dynamic_cast<CCNode*>(sender);
    if (!m_canvas || !button || !button->getParent())
        return;
    const int id = XRD_Layer_GetIDWithOrder(m_canvas, button->getParent()->getTag());
    const bool visible = XRD_Layer_IsVisible(m_canvas, id) != 0;
    XRD_Layer_SetVisible(m_canvas, id, visible ? 0 : 1);
    // visible is the state before the switch: a layer that was visible is hidden now, so its
    // button becomes highlighted.
    if (CCControl* control = dynamic_cast<CCControl*>(sender))
        control->setHighlighted(visible);
}

int DrawView::getLayerCount()
{
    return m_canvas ? XRD_Layer_GetCount(m_canvas) : 0;
}

// Adds a layer directly above the active one. A pending transform is asked about first, and the
// layer is then not added by this call.
void DrawView::addLayer()
{
    redraw();
    if (!m_canvas)
        return;
    if (m_transformPending) {
        alertApplyTransform();
        return;
    }
    refreshActiveLayer();
    XRD_Layer_Add(m_canvas, m_activeOrder + 1);
    refreshActiveLayer();
    cbLayerswitched();
}

// The text counterpart of addLayer: it neither asks about a pending transform nor calls
// cbLayerswitched.
void DrawView::addLayer2()
{
    redraw();
    if (!m_canvas)
        return;
    centre()->postNotification("notificationTableViewAddLayer");
    refreshActiveLayer();
    XRD_Layer_Add2(m_canvas, m_activeOrder + 1, kTextLayer);
    refreshActiveLayer();
}

void DrawView::deleteLayer()
{
    redraw();
    if (!m_canvas)
        return;
    m_layerCount = XRD_Layer_GetCount(m_canvas);
    // The last remaining layer is never deleted here. cbLayerswitched runs in either case.
    if (m_layerCount >= 2) {
        XRD_Layer_Delete(m_canvas, XRD_Layer_GetActive(m_canvas), 0);
        refreshActiveLayer();
    }
    cbLayerswitched();
}

// A text layer is cleared by emptying its text, so it remains a text layer and can be typed into
// again.
void DrawView::clearLayer()
{
    redraw();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    const int type = XRD_Layer_GetType(m_canvas, active);
    if (type == kPaintLayer || type == kImageLayer)
        XRD_Layer_Clear(m_canvas, active);
    else if (type == kTextLayer)
        XRD_LayerText_SetText(m_canvas, active, "");
    XRD_StartRefreshingActiveLayer(m_canvas);
    cbLayerswitched();
}

// The engine addresses the selection mask by a layer id, so the selection is dropped by deleting
// that layer.
void DrawView::cancelSeletion()
{
    redraw();
    if (m_canvas)
        XRD_Layer_Delete(m_canvas, XRD_GetSelectionMaskID(m_canvas), 0);
}

// Called after the active layer may have changed, to bring the current tool's controls into line
// with it. What happens depends on m_state: text settings are reloaded, the transform controller
// is restarted, or the alpha or filter bar is refreshed.
void DrawView::cbLayerswitched()
{
    redraw();
    if (!m_canvas)
        return;
    refreshActiveLayer();
    DrawViewParent* parent = parentView();
    int type = XRD_Layer_GetType(m_canvas, m_activeLayerId);
    if (m_state == kTavrinStateText) {
        if (type == kTextLayer)
            getAndSetTextUIInfo(m_activeLayerId);
        else if (parent)
            parent->toolBrush();
    } else if (m_state == kTavrinStateTransform) {
        // Switched off before on, so that the controller is set up anew for the layer that is
        // active now instead of staying with the earlier one.
        Transform_EnableShowController(false);
        Transform_EnableShowController(true);
        if (type == kTextLayer) {
            if (parent)
                parent->toolText();
            // A text layer gets no transform controller: the text tool is requested and the
            // controller switched off again.
            Transform_EnableShowController(false);
        }
    } else if (m_state == kTavrinStateLayerPos) {
        LayerPos_refreshBarInfo(m_activeLayerId);
    }
    // The calls to the parent above can change the tool and the active layer, so the cache and the
    // type are read again before the last check.
    refreshActiveLayer();
    type = XRD_Layer_GetType(m_canvas, m_activeLayerId);
    if ((m_state == kTavrinStateDraw || m_state == kTavrinStateEraser) && type == kTextLayer && parent)
        parent->toolText();
    else if (m_state == kTavrinStateImage)
        refreshImageFiltersBar();
}

// Gives -1 without a canvas, a value no real order has.
int DrawView::getActiveLayerOrder()
{
    return m_canvas ? XRD_Layer_GetOrder(m_canvas, XRD_Layer_GetActive(m_canvas)) : -1;
}

void DrawView::setLayerPreviewOffset(int dx, int dy)
{
    redraw();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (active >= 0) {
        XRD_Layer_PreviewMovingOffset(m_canvas, active, dx, dy);
        // Remembers which layer is shown shifted without its offset being set; setLayerOffset
        // forgets it once that same layer gets a final offset.
        m_previewedLayer = active;
    }
}

void DrawView::setLayerOffset(int x, int y)
{
    redraw();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (active < 0)
        return;
    XRD_Layer_SetOffset(m_canvas, active, x, y);
    // Only a preview of this very layer is settled; one left on another layer stays noted.
    if (active == m_previewedLayer)
        m_previewedLayer = -1;
    XRD_StartRefreshingActiveLayer(m_canvas);
}

void DrawView::LayerPos_SetAlpha(int alpha, bool record)
{
    redraw();
    if (!m_canvas)
        return;
    const int active = XRD_Layer_GetActive(m_canvas);
    if (active >= 0)
        XRD_Layer_SetAlpha(m_canvas, active, alpha, record ? 1 : 0);
}

// Returns -1 when there is no canvas or no active layer, so callers must not take the result for
// an alpha value unchecked.
int DrawView::LayerPos_GetAlpha()
{
    if (!m_canvas)
        return -1;
    const int active = XRD_Layer_GetActive(m_canvas);
    return active >= 0 ? XRD_Layer_GetAlpha(m_canvas, active) : -1;
}

// Sends the layer's current alpha to the bar. cbLayerswitched calls it in the layer position
// state, so the bar follows the selection.
void DrawView::LayerPos_refreshBarInfo(int layerId)
{
    if (!m_canvas)
        return;
    CCDictionary* info = CCDictionary::create();
    info->setObject(CCInteger::create(XRD_Layer_GetAlpha(m_canvas, layerId)), "Alpha");
    centre()->postNotification("notificationLayerPosSetLayerAlpha", info);
}
