/*
 * Fits an ellipse into the rectangle tool's drag: rasterise plans its mask in opaque white,
 * addOutline adds the matching outline.
 */
#include "EllipseSelectionView.h"

#include "GraphicsToBuffer.h"

#include <QPainterPath>

int EllipseSelectionView::rasterise(MaskRaster& raster, CGRect rect, float feather) const
{
    const COLOR_STRUCT white{255, 255, 255, 255};
    return PlanMaskFromEllipse(raster, rect, white, feather);
}

void EllipseSelectionView::addOutline(QPainterPath& path, const QRectF& rect) const
{
    path.addEllipse(rect);
}
