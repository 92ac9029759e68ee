#pragma once
#include "SelectionBaseView.h"

#include <functional>

class BrushSelectionOptions;

// The brush selection tool: a stroke of the engine's "pen_1.bru" in white that the engine routes into the
// selection mask. The engine records the stroke itself, so the tool records nothing and replays nothing. The
// cursor is a dashed circle of the brush's size with a plus inside.
class BrushSelectionView : public SelectionBaseView {
public:
    static constexpr int kToolNumber = 3;
    static constexpr float kFirstInterval = 5.1f;
    static constexpr float kLastInterval = -1.f;
    static constexpr int kRadiusSetting = 3;
    // Pictures of cursors beyond this are not made: a plain crosshair stands for them.
    static constexpr int kMaxCursorPixels = 256;

    explicit BrushSelectionView(QWidget* parent = nullptr);
    ~BrushSelectionView() override;

    void toolMouseDown(CGPoint p) override;
    void toolMouseDragged(CGPoint p) override;
    void toolMouseUp(CGPoint p) override;
    // A cut-off stroke ends as a release at its last point.
    void gestureCutOff() override;
    QCursor toolCursor() const override;

    // Seconds from a monotonic clock; tests give their own.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
    void* brush() const { return m_hBrush; }

    // The circle's diameter in view points for a logarithmic radius at a zoom.
    static float cursorDiameter(float radius, float zoom, bool erase);
    // The cursor's picture of that diameter, or a null pixmap past the cap.
    static QPixmap cursorPixmap(float diameter, bool erase);

protected:
    virtual bool isErase() const { return false; }
    virtual const char* brushEntry() const { return "pen_1.bru"; }
    void makeBrush();

private:
    BrushSelectionOptions* brushOptions() const;
    void strokeTo(CGPoint viewPoint, float seconds);
    void endStroke(CGPoint viewPoint);

    void* m_hBrush = nullptr;
    double m_dPreTime = -1.0;
    unsigned m_nColor = 0xFFFFFF;
    bool m_bStroking = false;
    CGPoint m_lastPoint;
    std::function<double()> m_clock;
};
