// The canvas's holder of temporary on-canvas marks: today only the transform controller, drawn last in every
// display while it is shown.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <canvora/canvora.h>

class CDisplayTexture;

class CTempSignManagerment {
public:
    CTempSignManagerment();
    virtual ~CTempSignManagerment();

    // With show set, remembers the four corners, the centre and the selected handle; with it clear, hides the
    // controller and selects no handle (the points stay).
    void SetContorllerPoints(bool show, const trpoint corners[4], trpoint center, int selectedHandle);

    // Into the bound target in the registry's model-view-projection; the rectangle is not used.
    void Show(const XR_RECT& rect);
    void ShowTransformControler(const XR_RECT& rect);
    // Only the outline of the corners, mapped from the view rectangle onto the frame buffer.
    void Show(CDisplayTexture* target, const XR_RECT& view);
    void ShowTransformControler(CDisplayTexture* target, const XR_RECT& view);
    void ShowGrid(CDisplayTexture* target, const XR_RECT& view, int columns, int rows);
    void ShowReferenceLine(CDisplayTexture* target, const XR_RECT& view);
    void ShowSelection(CDisplayTexture* target, const XR_RECT& view);
    void ShowPaths(CDisplayTexture* target, const XR_RECT& view);

    bool IsShown() const { return m_bShown; }
    int GetSelectedHandle() const { return m_nSelected; }

private:
    void ControllerPoints(trpoint out[5]) const;

    bool m_bShown;
    trpoint m_Points[4];
    trpoint m_Center;
    int m_nSelected;
};
