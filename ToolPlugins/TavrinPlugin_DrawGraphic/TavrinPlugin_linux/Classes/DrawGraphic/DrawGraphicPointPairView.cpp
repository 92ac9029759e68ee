/*
 * Turns a two-point drag into a pasted shape. Dragging moves the preview; the release converts
 * both points to layer pixels, lets the subclass plan a raster, then pastes and records it. Replay
 * reads the same two points from Para4 to Para7 and joins that path at plan, so the view's zoom
 * plays no part in it.
 */
#include "DrawGraphicPointPairView.h"

#include "DrawGraphicShapeEvent.h"
#include "GLCurrentHook.h"
#include "GraphicsToBuffer.h"

#include <cmath>

void DrawGraphicPointPairView::toolMouseDragged(CGPoint p)
{
    if (!intermediate())
        return;
    m_currentPoint = p;
    setDragPoints(m_prevPoint, p);
    repaintPreview();
}

void DrawGraphicPointPairView::toolMouseUp(CGPoint p)
{
    if (!intermediate())
        return;
    tavrin::makeGLViewCurrent();
    m_currentPoint = p;
    // Measured in view points, and both distances must be small: a move of 0.05 by 0.05 is a click
    // and pastes nothing, one of 0.05 by 3 draws.
    if (std::fabs(p.x - m_prevPoint.x) < kClickDistance && std::fabs(p.y - m_prevPoint.y) < kClickDistance) {
        endDrag(0);
        return;
    }
    const CGPoint points[2] = {layerPointFromViewPoint(m_prevPoint), layerPointFromViewPoint(m_currentPoint)};
    const GRAPHIC_STRUCT shape = rasterParameters();
    ShapeRaster raster;
    const int result = plan(raster, points, shape);
    pasteAndRecord(result, raster, toolNumber(), points[0].x, points[0].y, points[1].x, points[1].y, shape);
    endDrag(kPreviewAfterPasteMs);
}

void DrawGraphicPointPairView::dealPlay(const myeventinfo* event)
{
    if (!event)
        return;
    GRAPHIC_STRUCT shape{};
    if (!shapeFromParameterText(toolNumber(), event->FileName ? event->FileName : "", &shape))
        return;
    const CGPoint points[2] = {{event->Para4, event->Para5}, {event->Para6, event->Para7}};
    for (const CGPoint& p : points)
        if (!usableCoordinate(p.x) || !usableCoordinate(p.y))
            return;
    if (!replayLayerUsable(event))
        return;
    tavrin::makeGLViewCurrent();
    ShapeRaster raster;
    const int result = plan(raster, points, shape);
    pasteReplayed(event, result, raster);
}
