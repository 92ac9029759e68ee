#pragma once
#include "RectangleSelectionView.h"

// The ellipse selection tool: the rectangle tool's drag, with the ellipse inscribed in the rectangle as its
// outline, its mask and its replay.
class EllipseSelectionView : public RectangleSelectionView {
public:
    static constexpr int kToolNumber = 1;

    using RectangleSelectionView::RectangleSelectionView;

protected:
    int toolNumber() const override { return kToolNumber; }
    int rasterise(MaskRaster& raster, CGRect rect, float feather) const override;
    void addOutline(QPainterPath& path, const QRectF& rect) const override;
};
