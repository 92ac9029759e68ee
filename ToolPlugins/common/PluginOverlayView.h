#pragma once
#include "PluginGeometry.h"
#include "TrackingAreaRegistry.h"

#include <QWidget>

#include <array>
#include <vector>

class PluginToolView;

// The overlay both plug-ins lay over the GL view while their tool is chosen: transparent, topmost, sized to the
// view (it follows the view's resizes itself), with the options bar along its top edge and the current tool's
// view below it. It keeps a mirror of the view's tracking areas for the cursor, routes replay of the plug-in's
// events, converts points between its y-up coordinates and the canvas, and passes every input it
// does not use on to the GL view by ignoring it. It takes no drops and no keyboard focus.
class PluginOverlayView : public QWidget {
public:
    static constexpr int kToolCount = 5;
    static constexpr float kBarHeight = 53.f;
    static constexpr float kBarInset = 50.f;  // the bar starts this far below the top; 3 points lie above it
    static constexpr int kTrackingSyncDelayMs = 1000;

    explicit PluginOverlayView(QSize size);
    ~PluginOverlayView() override;

    // Makes the overlay the topmost child of the view, at its size, following it (hidden: the caller shows it).
    void attachToView(QWidget* view);
    QWidget* glView() const { return m_glView; }

    void setTRContext(TRContext* context);
    TRContext* trContext() const { return m_TRContext; }

    // Shows the view of tool 0..4 with its option view; another number shows none.
    void setSelectionView(int tool, QWidget* optionView);
    int shownTool() const { return m_shownTool; }
    PluginToolView* toolView(int tool) const;
    // Tells the shown tool that the painter is choosing another.
    void toolChanging();
    QWidget* optionsBar() const { return m_optionsBar; }

    void dealPlay(const myeventinfo* event);
    // The tool a replayed event names (its Para3 truncated), or -1 for none.
    static int toolForEvent(const myeventinfo* event);

    CGPoint convertPointNSViewToCavansView(CGPoint p) const;
    CGPoint convertPointCanvasViewToNSView(CGPoint p) const;

    // Mirrors the view's tracking areas when they differ from the overlay's own.
    void setTrackingAreaCursor();
    const std::vector<tavrin::ShellRect>& trackingAreas() const { return m_trackingAreas; }
    // How often the mirror was rebuilt.
    int trackingAreaRebuilds() const { return m_trackingAreaRebuilds; }
    // Arrow over an application area (own areas other than the whole view), else the tool's cursor.
    void setCursorAt(CGPoint overlayPoint);
    void hideOptionView(bool hide);

    // The bar's frame and a tool view's, in the overlay's y-up coordinates.
    tavrin::ShellRect barFrame() const;
    tavrin::ShellRect toolFrame() const;
    // A y-up frame as a widget geometry inside the overlay.
    QRect widgetRect(const tavrin::ShellRect& frame) const;

protected:
    // Made by the plug-in once the overlay exists.
    void setViews(QWidget* optionsBar, const std::array<PluginToolView*, kToolCount>& tools);
    // The cursor over the canvas (step 3 of the cursor rules); false sets nothing.
    virtual bool toolCursor(QCursor* cursor) const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;

private:
    void layoutViews();

    TRContext* m_TRContext = nullptr;
    QWidget* m_optionsBar = nullptr;
    std::array<PluginToolView*, kToolCount> m_tools{};
    int m_shownTool = -1;
    QWidget* m_glView = nullptr;
    std::vector<tavrin::ShellRect> m_trackingAreas;
    bool m_hasTrackingAreas = false;
    int m_trackingAreaRebuilds = 0;
};
