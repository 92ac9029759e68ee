/*
 * Declares the overlay that ties one options bar to five shape tools, all created once in the
 * constructor and reused across tool switches.
 */
#pragma once
#include "PluginOverlayView.h"

class DrawGraphicOptionMainView;
class DrawGraphicContentBaseView;

// The shape plug-in's overlay; over the canvas the cursor is the crosshair.
class DrawGraphicMainView : public PluginOverlayView {
public:
    explicit DrawGraphicMainView(QSize size);

    DrawGraphicOptionMainView* drawGraphicOptionView() const { return m_drawGraphicOptionView; }

protected:
    bool toolCursor(QCursor* cursor) const override;

private:
    DrawGraphicOptionMainView* m_drawGraphicOptionView = nullptr;
    // Held by their common base, so the full tool types are needed only where they are created; Qt
    // parentage, not these pointers, owns them.
    DrawGraphicContentBaseView* m_drawGraphicLineView = nullptr;
    DrawGraphicContentBaseView* m_drawGraphicRectangleView = nullptr;
    DrawGraphicContentBaseView* m_drawGraphicEllipseView = nullptr;
    DrawGraphicContentBaseView* m_drawGraphicRoundRectangleView = nullptr;
    DrawGraphicContentBaseView* m_drawGraphicPolygonView = nullptr;
};
