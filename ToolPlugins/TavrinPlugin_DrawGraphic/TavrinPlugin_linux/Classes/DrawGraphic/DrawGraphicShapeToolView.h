#pragma once
#include "DrawGraphicContentBaseView.h"
#include "GraphicsToBuffer.h"

class PluginOverlayView;

// What the five shape tools share on top of the base view: the press that starts a shape only over a paint or
// image layer, the drag state, the preview kept on screen for a while after the paste or the cancel, the
// conversion of view points into the active layer's pixels, the alerts, and a gesture cut off midway
// (cancelled: nothing pasted or recorded).
class DrawGraphicShapeToolView : public DrawGraphicContentBaseView {
public:
    static constexpr int kPreviewAfterPasteMs = 1000;
    static constexpr int kPreviewAfterCancelMs = 500;

    explicit DrawGraphicShapeToolView(QWidget* parent = nullptr);

    void toolMouseDown(CGPoint p) override;
    void gestureCutOff() override;

    bool intermediate() const { return m_bIntermediate; }
    bool showsPreview() const { return m_bShowPreview; }
    // The tool's shape in view points (sizes times the zoom) and in canvas pixels.
    virtual GRAPHIC_STRUCT previewParameters() const = 0;
    virtual GRAPHIC_STRUCT rasterParameters() const = 0;
    // Where the preview is drawn now, in widget pixels: the shape's outline grown by the edge width and the
    // smoothing; empty without a preview.
    QRect previewRepaintRect() const;
    // Smoothing reaches this far past the stroked edge.
    static constexpr int kSmoothingMargin = 2;

protected:
    virtual void drawPreview(QPainter& painter, const GRAPHIC_STRUCT& shape) const = 0;
    // The bounds of the preview's outline before its edge is stroked, in the view's y-up points.
    virtual QRectF previewOutlineBounds() const = 0;
    // A drag step repaints only where the preview was and where it is now, not the whole view.
    void repaintPreview();
    // The whole view repainted: nothing of an earlier preview is left to clear.
    void repaintAll();
    // A view point in the canvas's logical coordinates, less the active layer's offset.
    CGPoint layerPointFromViewPoint(CGPoint p) const;
    // The shape of the option view with these sizes, in the drawing's units.
    GRAPHIC_STRUCT shapeOfOptions(int type, float scale) const;
    // The drag ends; the preview stays this long, then the view is cleared.
    void endDrag(int previewMs);
    // Pastes a planned raster into the active layer and records its event when the paste went in; a raster
    // refused for its size is alerted.
    bool pasteAndRecord(int result, const ShapeRaster& raster, int type, float p4, float p5, float p6, float p7,
                        const GRAPHIC_STRUCT& shape);
    // A replayed event's layer id, kept as a float, is one an int holds.
    static bool replayLayerUsable(const myeventinfo* event);
    // A replayed shape's raster pasted into the event's layer and the event recorded again; nothing when the
    // raster was not planned or not pasted.
    void pasteReplayed(const myeventinfo* event, int result, const ShapeRaster& raster);
    void paintEvent(QPaintEvent* e) override;

    CGPoint m_prevPoint;
    CGPoint m_currentPoint;

private:
    bool m_bIntermediate = false;
    bool m_bShowPreview = false;
    int m_previewGeneration = 0;
    QRect m_previewShown;
};
