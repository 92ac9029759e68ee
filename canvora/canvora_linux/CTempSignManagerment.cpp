// The holder of the temporary on-canvas marks (the transform controller). It may call canvora/base,
// canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the
// canvas.
#include "CTempSignManagerment.h"

#include "CDisplayTexture.h"
#include "CTexture2D.h"

// Starts hidden with no handle selected (-1) and zeroed points, so a read before the first
// SetContorllerPoints gives zeros.
CTempSignManagerment::CTempSignManagerment() : m_bShown(false), m_Points{}, m_Center{}, m_nSelected(-1) {}

CTempSignManagerment::~CTempSignManagerment() = default;

void CTempSignManagerment::SetContorllerPoints(bool show, const trpoint corners[4], trpoint center,
                                               int selectedHandle)
{
    // Null corners count as a request to hide, even with show set, so the copy below never reads
    // through a null pointer.
    if (!show || !corners) {
        m_bShown = false;
        m_nSelected = -1;
        return;
    }
    m_bShown = true;
    for (int i = 0; i < 4; ++i)
        m_Points[i] = corners[i];
    m_Center = center;
    m_nSelected = selectedHandle;
}

// Packs the marks in the order both drawing paths pass on: corners at 0 to 3 in their stored
// order, the centre at 4. The caller provides room for all five.
void CTempSignManagerment::ControllerPoints(trpoint out[5]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = m_Points[i];
    out[4] = m_Center;
}

void CTempSignManagerment::Show(const XR_RECT& rect)
{
    // The shown flag is tested only in the two Show overloads; calling ShowTransformControler
    // directly draws the stored points even while hidden.
    if (m_bShown)
        ShowTransformControler(rect);
}

void CTempSignManagerment::ShowTransformControler(const XR_RECT&)
{
    trpoint points[5];
    ControllerPoints(points);
    CTexture2D::DrawTransformController(points, m_nSelected);
}

void CTempSignManagerment::Show(CDisplayTexture* target, const XR_RECT& view)
{
    if (m_bShown)
        ShowTransformControler(target, view);
}

void CTempSignManagerment::ShowTransformControler(CDisplayTexture* target, const XR_RECT& view)
{
    // Show passes its target on unchecked, so a null one ends here with nothing drawn.
    if (!target)
        return;
    trpoint points[5];
    ControllerPoints(points);
    // Unlike the overload without a target, this path does not pass on the selected handle.
    target->DrawTransformController(points, view);
}

void CTempSignManagerment::ShowGrid(CDisplayTexture*, const XR_RECT&, int, int) {}

void CTempSignManagerment::ShowReferenceLine(CDisplayTexture*, const XR_RECT&) {}

void CTempSignManagerment::ShowSelection(CDisplayTexture*, const XR_RECT&) {}

void CTempSignManagerment::ShowPaths(CDisplayTexture*, const XR_RECT&) {}
