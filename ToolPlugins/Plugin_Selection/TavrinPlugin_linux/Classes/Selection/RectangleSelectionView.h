#pragma once
#include "SelectionBaseView.h"

#include <QRectF>

struct MaskRaster;

class QLabel;
class RectangleSelectionOptions;

// The rectangle selection tool: a drag spans the rectangle (free, of a fixed ratio, or of a fixed size hanging
// from the pointer) shown as a dashed outline with a size box; the release rasterises it with the feather,
// merges it into the selection mask and records one event, from which the tool replays it.
class RectangleSelectionView : public SelectionBaseView {
public:
    static constexpr int kToolNumber = 0;
    static constexpr float kBoxHeight = 45.f;
    static constexpr int kStartLabelWidth = 100;

    explicit RectangleSelectionView(QWidget* parent = nullptr);

    void toolMouseDown(CGPoint p) override;
    void toolMouseDragged(CGPoint p) override;
    void toolMouseUp(CGPoint p) override;
    void gestureCutOff() override;
    void dealPlay(const myeventinfo* event) override;

    void setSelectionSize();
    void calculateSelectionRect();
    void setShowSizeViewUI();

    bool intermediate() const { return m_bIntermediate; }
    CGRect selectionLogicRect() const { return m_selectionLogicRect; }
    CGRect selectionCanvasViewRect() const { return m_selectionCanvasViewRect; }
    int selectionWidth() const { return m_nSelectionWidth; }
    int selectionHeight() const { return m_nSelectionHeight; }
    QWidget* sizeBox() const { return m_viewShowSize; }
    QLabel* widthValueLabel() const { return m_labelWidthValue; }
    QLabel* heightValueLabel() const { return m_labelHeightValue; }
    // The box's frame in the view's y-up coordinates.
    QRectF sizeBoxFrame() const { return m_sizeBoxFrame; }

protected:
    virtual int toolNumber() const { return kToolNumber; }
    // The mask raster of a rectangle in mask pixels.
    virtual int rasterise(MaskRaster& raster, CGRect rect, float feather) const;
    virtual void addOutline(QPainterPath& path, const QRectF& rect) const;
    void paintEvent(QPaintEvent* e) override;

private:
    RectangleSelectionOptions* rectangleOptions() const;
    // Where the dashed outline is drawn now, in widget pixels; empty without one.
    QRect outlineRepaintRect() const;
    // Repaints only where the outline was and where it is now.
    void repaintOutline();
    // Merges a rectangle into the current mask and records the event (or the replayed one).
    bool mergeRect(CGRect rect, float feather, const myeventinfo* replayed);
    void initView();

    bool m_bIntermediate = false;
    CGPoint m_prevPoint;
    CGPoint m_currentPoint;
    CGRect m_selectionLogicRect;
    CGRect m_selectionCanvasViewRect;
    QWidget* m_viewShowSize = nullptr;
    QLabel* m_bgImageView = nullptr;
    QLabel* m_labelWidthValue = nullptr;
    QLabel* m_labelHeightValue = nullptr;
    int m_nShowValueLabelWidth = kStartLabelWidth;
    int m_nSelectionWidth = 0;
    int m_nSelectionHeight = 0;
    QRectF m_sizeBoxFrame;
    QRect m_outlineShown;
};
