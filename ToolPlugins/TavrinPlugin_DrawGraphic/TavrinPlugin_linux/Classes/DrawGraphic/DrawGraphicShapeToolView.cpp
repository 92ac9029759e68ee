/*
 * Holds the drag state and the preview's life for the shape tools, and the paste and replay steps
 * they share. A press over a usable layer starts the drag, the subclass moves the points, and
 * endDrag or gestureCutOff finishes it. The preview outlives the drag by a timer, and a generation
 * number tells an old timer that a newer press has taken over. The preview is drawn in y-up view
 * points, while its repaint areas are worked out in y-down widget pixels.
 */
#include "DrawGraphicShapeToolView.h"

#include "DrawGraphicOptionBaseView.h"
#include "DrawGraphicShapeEvent.h"
#include "GLCurrentHook.h"
#include "GraphicsToBuffer.h"
#include "Localization.h"
#include "PluginOverlayView.h"
#include "PluginTimers.h"

#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kPaintLayer = 0;
constexpr int kImageLayer = 2;
} // namespace

DrawGraphicShapeToolView::DrawGraphicShapeToolView(QWidget* parent) : DrawGraphicContentBaseView(parent) {}

void DrawGraphicShapeToolView::toolMouseDown(CGPoint p)
{
    tavrin::makeGLViewCurrent();
    m_prevPoint = m_currentPoint = p;
    setDragPoints(p, p);
    const int type = XRD_Layer_GetType(trContext(), XRD_Layer_GetActive(trContext()));
    // Refused before the drag state is set, so the drags and the release that follow find no drag
    // to act on.
    if (type != kPaintLayer && type != kImageLayer) {
        m_bShowPreview = false;
        // Makes a timer left by an earlier endDrag stale.
        ++m_previewGeneration;
        repaintAll();
        popupAlertWithMsg(QStringLiteral("The current layer is Text Layer"),
                          QStringLiteral("Plese choose the painting layer!"));
        return;
    }
    m_bIntermediate = true;
    setIntermediate(true);
    m_bShowPreview = true;
    // A press within the second after a paste would otherwise lose its preview when the earlier
    // timer fires.
    ++m_previewGeneration;
}

void DrawGraphicShapeToolView::gestureCutOff()
{
    if (!m_bIntermediate)
        return;
    // With the flag down, a release that still arrives is ignored by toolMouseUp, so nothing is
    // pasted.
    m_bIntermediate = false;
    setIntermediate(false);
    m_bShowPreview = false;
    setShowSizeViewUI();
    repaintAll();
}

void DrawGraphicShapeToolView::endDrag(int previewMs)
{
    m_bIntermediate = false;
    setIntermediate(false);
    // The timer remembers the generation of its own drag. If endDrag sets 7 and a new press makes
    // it 8, the callback sees 7 against 8 and leaves the new preview alone.
    const int generation = ++m_previewGeneration;
    pluginSingleShot(previewMs, this, [this, generation] {
        if (generation != m_previewGeneration)
            return;
        m_bShowPreview = false;
        m_previewShown = QRect();
        updateViewAfterDelaySeconds();
    });
}

CGPoint DrawGraphicShapeToolView::layerPointFromViewPoint(CGPoint p) const
{
    const auto* o = dynamic_cast<const PluginOverlayView*>(parentWidget());
    // The overlay parent does the conversion; under another parent the point is taken as it is.
    CGPoint c = o ? o->convertPointNSViewToCavansView(p) : p;
    int ox = 0, oy = 0;
    // The offset is subtracted only when it could be read. Canvas point (120, 80) with the offset
    // (20, -10) is layer point (100, 90).
    if (XRD_Layer_GetOffset(trContext(), XRD_Layer_GetActive(trContext()), &ox, &oy) == 0) {
        c.x -= float(ox);
        c.y -= float(oy);
    }
    return c;
}

GRAPHIC_STRUCT DrawGraphicShapeToolView::shapeOfOptions(int type, float scale) const
{
    GRAPHIC_STRUCT shape{};
    shape.nType = type;
    // Starting values for the sizes that belong to single tools; their own parameters methods
    // overwrite them.
    shape.fLineSize = 1.f;
    shape.fCornerRadius = 1.f;
    shape.nEdgeCount = 3;
    if (const auto* o = dynamic_cast<const DrawGraphicOptionBaseView*>(options())) {
        shape.edgeColor = o->getEdgeColor();
        shape.fillColor = o->getFillColor();
        shape.bFill = o->getIfFill();
        // Only the size is scaled: an edge of 3 at zoom 2 is 6 in the preview, and 3 in the
        // raster, where scale is 1.
        shape.fEdgeSize = scale * o->getEdgeSize();
    }
    return shape;
}

bool DrawGraphicShapeToolView::pasteAndRecord(int result, const ShapeRaster& raster, int type, float p4, float p5,
                                              float p6, float p7, const GRAPHIC_STRUCT& shape)
{
    if (result != kRasterDone) {
        // Only a raster that cannot be had is alerted; bad geometry ends silently.
        if (result == kRasterNoImage)
            popupAlertWithMsg(QString::fromStdString(tavrin::localizedString("The shape is too large")),
                              QString::fromStdString(
                                  tavrin::localizedString("A shape can be at most 16384 pixels on a side.")));
        return false;
    }
    TRContext* canvas = trContext();
    // Read once, so that the paste and the recorded event name the same layer.
    const int layer = XRD_Layer_GetActive(canvas);
    if (importShapeRaster(canvas, layer, raster) != 0)
        return false;
    // Comes after the paste succeeded, so replay does not meet a shape that never reached the
    // layer.
    recordShapeEvent(canvas, layer, type, p4, p5, p6, p7, shape);
    return true;
}

bool DrawGraphicShapeToolView::replayLayerUsable(const myeventinfo* event)
{
    // Must pass before pasteReplayed casts Para1 to int. The bound, 2 to the 30th, is exact in a
    // float and well inside an int. The event must not be null.
    return std::isfinite(event->Para1) && std::fabs(event->Para1) <= float(1 << 30);
}

void DrawGraphicShapeToolView::pasteReplayed(const myeventinfo* event, int result, const ShapeRaster& raster)
{
    if (result != kRasterDone)
        return;
    TRContext* canvas = trContext();
    // The target is the layer named in the event, whichever layer is active.
    if (importShapeRaster(canvas, int(event->Para1), raster) != 0)
        return;
    myeventinfo copy = *event;
    XRD_RecordEvent(canvas, &copy);
}

QRect DrawGraphicShapeToolView::previewRepaintRect() const
{
    if (!m_bShowPreview)
        return QRect();
    const QRectF outline = previewOutlineBounds();
    // The edge is centred on the outline; a miter at the sharpest corner the tools make (the triangle's)
    // reaches one whole edge width out.
    const float edge = previewParameters().fEdgeSize;
    const double margin = (std::isfinite(edge) && edge > 0.f ? double(edge) : 0.0) + kSmoothingMargin;
    // Turns the y-up outline into widget pixels: in a view 600 high, an outline at y 100 and 50
    // high has its top at 600 - 100 - 50 = 450. With an edge of 4 the margin is 6, so the repaint
    // starts at 444.
    const QRectF onScreen(outline.x(), double(height()) - outline.y() - outline.height(), outline.width(),
                          outline.height());
    return onScreen.adjusted(-margin, -margin, margin, margin).toAlignedRect().intersected(rect());
}

void DrawGraphicShapeToolView::repaintPreview()
{
    const QRect now = previewRepaintRect();
    // The two places, not the box around both: a drag across the view repaints two small areas.
    const QRegion dirty = QRegion(m_previewShown) + now;
    m_previewShown = now;
    if (!dirty.isEmpty())
        update(dirty);
}

void DrawGraphicShapeToolView::repaintAll()
{
    m_previewShown = QRect();
    update();
}

void DrawGraphicShapeToolView::paintEvent(QPaintEvent*)
{
    if (!m_bShowPreview)
        return;
    QPainter p(this);
    // Puts the origin at the bottom left with y upwards, the same flip that previewRepaintRect
    // works out by hand; the two must change together.
    p.translate(0, height());
    p.scale(1, -1);
    drawPreview(p, previewParameters());
}
