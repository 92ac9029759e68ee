// A layer whose whole content is a UTF-8 text in one font and a look (DRAWING_TEXT_FORMAT), all taken from the
// document's newest font, text and format events at or below a stroke id. It keeps no cells: every refresh
// draws the text anew into the target. Main (GL) thread only; the font is made, re-sized and freed with the
// canvas's context current.
#pragma once

#include "CVirtualLayer.h"

#include <canvora/canvora.h>

#include <cstddef>
#include <string>

class CRenderFont;

// The look of a text layer that has no recorded format.
DRAWING_TEXT_FORMAT DefaultDrawingTextFormat();

class CTextLayer : public CVirtualLayer {
public:
    // The longest text a layer keeps: it is drawn glyph by glyph on every refresh, and beyond this a single text
    // would hold the canvas for seconds.
    static constexpr size_t kMaxTextBytes = 64 * 1024;

    CTextLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db, LAYER_REFRESH_CALLBACK callback, void* user,
               int strokeID);
    ~CTextLayer() override;

    XR_RECT GetBoundRect() override;
    int Clear(CDisplayTexture* display, int strokeID) override;
    int UpdateInfoToTexture(CDisplayTexture* target, bool unused) override;
    int WaitForRefreshed(CDisplayTexture* target) override;

    // -1 when neither the font nor the fallback font opened; the layer then draws no text.
    int SetFont(const std::string& path, int size, int characterMap);
    int SetText(const std::string& text);
    int GetFont(std::string& path, int& size, int& characterMap);
    std::string GetText() const { return m_strText; }
    DRAWING_TEXT_FORMAT* GetDrawngTextFormat() { return &m_CurrentFormat; }
    DRAWING_TEXT_FORMAT* GetLastSavedDrawngTextFormat() { return &m_LastSavedFormat; }
    int SetDrawingTextFormat(const DRAWING_TEXT_FORMAT* format, bool record);
    int SetShowBezier(bool show);
    bool GetShowBezier() const { return m_bShowBezier; }
    // The font the layer draws with, or null.
    CRenderFont* GetRenderFont() const { return m_pFont; }

private:
    DRAWING_TEXT_FORMAT m_CurrentFormat;
    DRAWING_TEXT_FORMAT m_LastSavedFormat;
    std::string m_strText;
    CRenderFont* m_pFont;
    XR_RECT m_rcBound;
    bool m_bShowBezier;
};
