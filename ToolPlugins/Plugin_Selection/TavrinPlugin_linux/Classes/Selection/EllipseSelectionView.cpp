#include "EllipseSelectionView.h"

#include "GraphicsToBuffer.h"

#include <QPainterPath>

int EllipseSelectionView::rasterise(IMAGE_BUFFER& buffer, CGPoint& origin, CGRect rect, float feather) const
{
    const COLOR_STRUCT white{255, 255, 255, 255};
    return CreateImageBufferFromEllipse(buffer, origin, rect, white, true, white, feather);
}

void EllipseSelectionView::addOutline(QPainterPath& path, const QRectF& rect) const
{
    path.addEllipse(rect);
}
