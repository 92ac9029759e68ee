// The view over the layer plane: reading and moving it, converting points between logical canvas pixels and
// the view window, the bounds of the painting, the transform controller, and moving or transforming a layer
// (as a drawing-only preview, then baked into new cells recorded as one stroke).
#include "CPaintCanvas.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CMovingBackgroundTexture.h"
#include "CPaintLayer.h"
#include "CSelectionLayer.h"
#include "CTexture2D.h"
#include "PlatformHelpers.h"
#include "TRGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool IsUsableTransform(const TRAffineTransform& t)
{
    for (float v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v))
            return false;
    const double det = double(t.a) * t.d - double(t.b) * t.c;
    return std::isfinite(det) && std::fabs(det) > 1e-12;
}

}  // namespace

int CPaintCanvas::GetPos(int* x, int* y, int* width, int* height)
{
    if (x)
        *x = m_rcTargetView.left;
    if (y)
        *y = m_rcTargetView.top;
    if (width)
        *width = m_rcTargetView.width;
    if (height)
        *height = m_rcTargetView.height;
    return 0;
}

void CPaintCanvas::GetPosCellCenter(int& cellX, int& cellY)
{
    cellX = int(((long long)m_rcTargetView.left + m_rcTargetView.width / 2) / CELL_SIDE);
    cellY = int(((long long)m_rcTargetView.top + m_rcTargetView.height / 2) / CELL_SIDE);
}

TRAffineTransform CPaintCanvas::TransformConvertLogicalToView(bool withoutWindowOffset)
{
    const XR_RECT& D = m_rcView;
    const float W = float(m_nCanvasWidth), H = float(m_nCanvasHeight);
    TRAffineTransform m{W / float(D.width),
                        0.0f,
                        0.0f,
                        -H / float(D.height),
                        -float(double(W) * D.left) / float(D.width),
                        float(double(D.top) * H) / float(D.height) + H};
    if (!withoutWindowOffset) {
        const trpoint offset = CTexture2D::ScreenViewToCanvasView(m_nCanvasWidth, m_nCanvasHeight);
        m.tx += offset.x;
        m.ty += offset.y;
    }
    return m;
}

TRAffineTransform CPaintCanvas::TransformConvertViewToLogical(bool withoutWindowOffset)
{
    return TRAffineTransformInvert(TransformConvertLogicalToView(withoutWindowOffset));
}

int CPaintCanvas::ConvertLogicalToView(trpoint* point)
{
    if (!point)
        return -1;
    *point = TRPointApplyAffineTransform(*point, TransformConvertLogicalToView(false));
    return 0;
}

int CPaintCanvas::ConvertViewToLogical(trpoint* point)
{
    if (!point)
        return -1;
    // The inverse of the logical-to-view transform, worked out in double so a round trip stays exact.
    const trpoint offset = CTexture2D::ScreenViewToCanvasView(m_nCanvasWidth, m_nCanvasHeight);
    const XR_RECT& D = m_rcView;
    const double X = double(point->x) - offset.x, Y = double(point->y) - offset.y;
    point->x = float(X * D.width / m_nCanvasWidth + D.left);
    point->y = float((double(m_nCanvasHeight) - Y) * D.height / m_nCanvasHeight + D.top);
    return 0;
}

TRAffineTransform CPaintCanvas::PreviewCornerTransform(CVirtualLayer* layer, bool withoutWindowOffset)
{
    TRAffineTransform preview;
    if (!layer || layer->GetPreviewMovingTransform(preview) != 0)
        return TRAffineTransformMakeIdentity();
    return TRAffineTransformConcat(
        TRAffineTransformConcat(TransformConvertViewToLogical(withoutWindowOffset), preview),
        TransformConvertLogicalToView(withoutWindowOffset));
}

int CPaintCanvas::MoivingToPos(XR_RECT rect)
{
    if (rect.width <= 0 || rect.height <= 0)
        return -1;
    if (m_nRefreshState == REFRESH_COMPLETE) {
        // The picture now on the screen, previews included, is what the moving view scales.
        const float w = float(m_pCompositeTexture->GetValidWidth()), h = float(m_pCompositeTexture->GetValidHeight());
        m_pCompositeTexture->ClearFBO(0, 0, 0, 0);
        m_pCompositeTexture->UpdateTextureToFBOInRect(m_pBelowTexture.get(), 0.0f, 0.0f, w, h, 1.0f, 1.0f, true);
        CVirtualLayer* real = GetRealActiveLayer();
        float offX = 0.0f, offY = 0.0f;
        const bool transformed = PreviewedMove(real, m_nCanvasWidth, m_nCanvasHeight, offX, offY);
        const TRAffineTransform corners = PreviewCornerTransform(real, true);
        m_pCompositeTexture->UpdateTextureToFBOInRect(m_pActiveTexture.get(), offX, offY, w, h, 1.0f, 1.0f, true,
                                                      transformed ? &corners : nullptr);
        m_pCompositeTexture->UpdateTextureToFBOInRect(m_pAboveTexture.get(), 0.0f, 0.0f, w, h, 1.0f, 1.0f, true);
        // The selection's outline moves with the picture, but is not scaled with it: its filter works in
        // window pixels, so the mask itself is kept and the outline drawn from it where the picture lands.
        CSelectionLayer* mask = dynamic_cast<CSelectionLayer*>(GetSelectionLayer());
        m_bMovedMaskShown = mask && mask->bEffect();
        if (m_bMovedMaskShown) {
            const int W = m_pMaskTexture->GetValidWidth(), H = m_pMaskTexture->GetValidHeight();
            for (std::unique_ptr<CDisplayTexture>* texture : {&m_pMovedMaskSource, &m_pMovedMaskTexture})
                if (!*texture || (*texture)->GetValidWidth() != W || (*texture)->GetValidHeight() != H)
                    *texture = std::make_unique<CDisplayTexture>(W, H);
            m_pMovedMaskSource->CopyRect(m_pMaskTexture.get(), XR_RECT{0, 0, W, H}, false);
            // Laid anew at the next frame.
            m_fMovedMaskPlacement[2] = 0.0f;
        }
    }
    const int previous = m_nRefreshState;
    m_nRefreshState = REFRESH_VIEW_MOVED;
    // Past the active layer the layers above may still be loading the old view; left running, their cells
    // would later be taken for the new one.
    if (previous == REFRESH_RUNNING || previous == REFRESH_ACTIVE_DONE)
        CancelRefreshing();
    m_rcTargetView = rect;
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers)
        layer->SetViewPos(rect);
    if (m_pMovingBackgroundTexture)
        m_pMovingBackgroundTexture->SetRectMovingTo(rect);
    return 0;
}

bool CPaintCanvas::AllLayersShowTarget()
{
    for (const std::unique_ptr<CVirtualLayer>& layer : m_vecLayers) {
        const XR_RECT shown = layer->GetViewPos();
        if (layer->GetStatus() != LAYER_REFRESHED || shown.left != m_rcTargetView.left ||
            shown.top != m_rcTargetView.top || shown.width != m_rcTargetView.width ||
            shown.height != m_rcTargetView.height)
            return false;
    }
    return true;
}

int CPaintCanvas::SetContorllerPoints(bool show, const trpoint* corners, const trpoint* centre, int selected)
{
    if (show && (!corners || !centre))
        return -1;
    m_TempSignManagerment.SetContorllerPoints(show, corners, centre ? *centre : trpoint{0.0f, 0.0f}, selected);
    return 0;
}

int CPaintCanvas::Layer_PreviewMovingOffset(int layerID, int dx, int dy)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    return layer->PreviewMovingOffset(dx, dy);
}

int CPaintCanvas::Layer_PreviewMovingTransform(int layerID, const TRAffineTransform& transform)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    if (!IsUsableTransform(transform))
        return -1;
    return layer->PreviewMovingTransform(transform);
}

int CPaintCanvas::Layer_GetPreviewMovingTransform(int layerID, TRAffineTransform& transform)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    return layer->GetPreviewMovingTransform(transform);
}

int CPaintCanvas::Layer_CancelPreviewTransform(int layerID)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    return layer->CancelPreviewTransform();
}

int CPaintCanvas::Layer_ApplyTransform(int layerID, const TRAffineTransform& transform)
{
    CVirtualLayer* layer = GetLayerFromLayerID(layerID);
    if (!layer)
        return -1;
    if (layer->GetLayerType() != PAINT_LAYER && layer->GetLayerType() != IMAGE_LAYER)
        return -2;
    if (!IsUsableTransform(transform) || !GetRealActiveLayer())
        return -1;
    int offsetX = 0, offsetY = 0;
    layer->GetOffsetPos(offsetX, offsetY);
    // The transformed layer stays within the side the rest of the engine keeps to: a transform that would
    // make it larger is refused before anything changes.
    XR_RECT reach{0, 0, 0, 0};
    GetTransformedRect(layer->GetBoundRect(), reach, transform);
    if (reach.width > kMaxImageSide || reach.height > kMaxImageSide)
        return -1;
    // A worker still loading the layer would draw its old cells over the new ones.
    layer->CancelRefreshing();
    const bool active = layer == GetRealActiveLayer() && m_nRefreshState == REFRESH_COMPLETE;

    // The stroke names the layer it changes and keeps the offset it folds away, so undo can restore both.
    EVENT_INFO begin;
    begin.EventClass = EVENT_STROKE_BEGIN;
    begin.Para1 = float(layerID);
    begin.Para2 = float(offsetX);
    begin.Para3 = float(offsetY);
    begin.Para4 = 1.0f;
    WriteEvent(begin, true);

    const XR_RECT limit = layer->GetLayerLimited();
    TRAffineTransform t = transform;
    CDisplayTexture* display = nullptr;
    if (active) {
        m_pActiveTexture->ClearFBO(0, 0, 0, 0);
        display = m_pActiveTexture.get();
    }
    layer->ApplyTransform(display, t, m_nStrokeID);
    if (limit.width != 0) {
        XR_RECT moved{int((long long)limit.left + offsetX), int((long long)limit.top + offsetY), limit.width,
                      limit.height};
        XR_RECT out{0, 0, 0, 0};
        GetTransformedRect(moved, out, t);
        Layer_SetLimited(layerID, out);
    }

    EVENT_INFO end;
    end.EventClass = EVENT_STROKE_END;
    end.Para1 = float(layerID);
    WriteEvent(end, true);
    ++m_nStrokeID;
    m_ePaintingStatus = PAINTING_STATUS_PAINTING;
    if (!active)
        StartRefreshing(false);
    return 0;
}
