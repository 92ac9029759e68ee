#pragma once
#include "SelectionBaseView.h"

#include <string>
#include <vector>

class PolygonSelectionOptions;

// The polygon selection tool: each click fixes a corner and a rubber-band corner follows the mouse; Delete or
// Backspace (character 127 of "keyUp") takes back the last corner, a right click abandons the polygon and a
// double click finishes it 0.2 s later: rasterised from its corners truncated to whole mask pixels (the
// corners the event records, so replay makes the same mask), merged into the mask and recorded once. Choosing
// another tool finishes a polygon of three or more corners the same way and abandons a smaller one. Every
// click over the application's panels and bars goes to them, never becoming a corner.
class PolygonSelectionView : public SelectionBaseView {
public:
    static constexpr int kToolNumber = 2;
    static constexpr int kFinishDelayMs = 200;
    static constexpr char32_t kDeleteCharacter = 127;
    // More corners than a replayed event may name.
    static constexpr int kMaxCorners = 100000;

    explicit PolygonSelectionView(QWidget* parent = nullptr);
    ~PolygonSelectionView() override;

    void keyUp(const std::string& characters, bool autoRepeat);
    void rightMouseUp();
    void dealDoubleClick();
    void dealPlay(const myeventinfo* event) override;
    void gestureCutOff() override;
    void toolChanging() override;

    const std::vector<CGPoint>& points() const { return m_arrPoints; }
    bool isTracking() const { return m_trackingArea; }
    bool isFinishing() const { return m_bFinishing; }

    // The event text of whole-pixel corners: "x,#,y,#," for each.
    static std::string cornersText(const std::vector<CGPoint>& corners);
    // The corners of an event text, n of them; false when the text holds fewer or a damaged one.
    static bool cornersFromText(const std::string& text, int n, std::vector<CGPoint>* corners);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    PolygonSelectionOptions* polygonOptions() const;
    void mouseUp(CGPoint p, int clickCount);
    void stopTracking();
    // Fixes what the finish merges as it is now (the corners in mask pixels, the feather) and finishes 0.2 s
    // later; the options or the view may change in between.
    void beginFinish();
    bool merge(const std::vector<CGPoint>& corners, float feather, const myeventinfo* replayed);

    std::vector<CGPoint> m_arrPoints;
    bool m_trackingArea = false;
    char m_bDoubleClick = 0;
    bool m_bUnresponsive = false;
    bool m_bDoubleClickPress = false;
    bool m_bFinishing = false;
    std::vector<CGPoint> m_finishCorners;
    float m_fFinishFeather = 0.f;
    bool m_bFinishUsable = false;
};
