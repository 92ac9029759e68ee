/*
 * Holds a text layer's text, font and format and draws them into a display texture. The
 * constructor rebuilds all three from the document for one stroke id, falling back to a built-in
 * font and format. The setters then change only the members: they neither write to the document
 * nor touch m_nStatus, so a caller that wants a redraw has to reset the status itself.
 * UpdateInfoToTexture draws once and marks the layer refreshed, and further calls are refused
 * until that mark changes.
 */
#include "CTextLayer.h"

#include "CDatabase.h"
#include "CDisplayTexture.h"
#include "CRenderFont.h"
#include "FloatToInt.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kDefaultFontSize = 72;
constexpr int kBoundMargin = 128;

// Truncated toward zero, then to a multiple of 64 toward zero.
long long ToCellEdge(float v) { return (long long)TruncToIntClamped(v) / 64 * 64; }

// The box is summed in 64 bits and narrowed only here, since a clamped coordinate plus offset and
// margin can exceed int.
int ClampToInt(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The base line's box with a margin, moved by the offset.
XR_RECT BaseLineBox(const DRAWING_TEXT_FORMAT& f, int ox, int oy)
{
    const float xs[4] = {f.BPx0, f.BPx1, f.BPx2, f.BPx3}, ys[4] = {f.BPy0, f.BPy1, f.BPy2, f.BPy3};
    long long minX = ToCellEdge(xs[0]), maxX = minX, minY = ToCellEdge(ys[0]), maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, ToCellEdge(xs[i]));
        maxX = std::max(maxX, ToCellEdge(xs[i]));
        minY = std::min(minY, ToCellEdge(ys[i]));
        maxY = std::max(maxY, ToCellEdge(ys[i]));
    }
    // With the default format and no offset, x runs from 0 to 768 and y is 64, giving left -128,
    // top -64, width 1024 and height 256.
    const long long left = minX + ox - kBoundMargin, top = minY + oy - kBoundMargin;
    const long long right = maxX + ox + kBoundMargin, bottom = maxY + oy + kBoundMargin;
    return XR_RECT{ClampToInt(left), ClampToInt(top), ClampToInt(right - left), ClampToInt(bottom - top)};
}

// The layer's newest stored text. One longer than a layer keeps (from a damaged file or an older build) is
// passed over as a replay passes over it: the layer opens with the text it showed before, as that event
// recorded it, or with none when that one is too long as well. The document keeps both.
std::string StoredText(CDatabase& db, int layerID, int strokeID)
{
    EVENT_INFO event;
    if (db.GetMaxEventFromClass(event, EVENT_TEXT, layerID, strokeID) != 0)
        return std::string();
    if (event.FileName.size() <= CTextLayer::kMaxTextBytes)
        return event.FileName;
    if (event.FileNameFrom.size() <= CTextLayer::kMaxTextBytes)
        return event.FileNameFrom;
    return std::string();
}

} // namespace

DRAWING_TEXT_FORMAT DefaultDrawingTextFormat()
{
    DRAWING_TEXT_FORMAT f{};
    f.FontColor = 0xff208060u;
    f.EdgeColor = 0xff208060u;
    f.TxtMode = 0;
    f.Spacing = 1.0f;
    f.BPx0 = 0.0f, f.BPy0 = 100.0f, f.BPx1 = 50.0f, f.BPy1 = 100.0f;
    f.BPx2 = 700.0f, f.BPy2 = 100.0f, f.BPx3 = 800.0f, f.BPy3 = 100.0f;
    f.bEdge = 0;
    f.bEFilled = 0;
    f.EScale = 1.0f;
    f.EWidth = 2.0f;
    f.Align = TR_ALIGN_LEFT;
    f.LineW = 400;
    f.LineS = 1.0f;
    f.TextStyleIndex = 0;
    return f;
}

CTextLayer::CTextLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db, LAYER_REFRESH_CALLBACK callback,
                       void* user, int strokeID)
    : CVirtualLayer(row, viewRect, db, callback, user), m_CurrentFormat(DefaultDrawingTextFormat()),
      m_LastSavedFormat(m_CurrentFormat), m_pFont(nullptr), m_rcBound{0, 0, 0, 0}, m_bShowBezier(false)
{
    std::string path;
    int size = kDefaultFontSize, characterMap = 0;
    if (m_pDatabase) {
        m_strText = StoredText(*m_pDatabase, layerID, strokeID);
        m_pDatabase->TEXT_GetFontInfo(path, size, characterMap, layerID, strokeID);
    }
    if (path.empty()) {
        path = CRenderFont::kFallbackFontPath;
        size = kDefaultFontSize;
    }
    // A size of zero or less leaves m_pFont null and the default format in place, and such a layer
    // draws no text.
    if (size > 0) {
        SetFont(path, size, characterMap);
        if (m_pDatabase)
            m_pDatabase->TEXT_GetFormat(m_CurrentFormat, layerID, strokeID);
    }
    m_LastSavedFormat = m_CurrentFormat;
    m_rcBound = BaseLineBox(m_CurrentFormat, nOffsetX, nOffsetY);
}

CTextLayer::~CTextLayer()
{
    delete m_pFont;
    m_pFont = nullptr;
}

XR_RECT CTextLayer::GetBoundRect()
{
    // The layer's own rect lacks the offset, so it is added here. m_rcBound was built with the
    // offset, and adding it again would count it twice.
    if (nWidth != 0 && nHeight != 0)
        return XR_RECT{ClampToInt((long long)nLeft + nOffsetX), ClampToInt((long long)nTop + nOffsetY), nWidth, nHeight};
    return m_rcBound;
}

int CTextLayer::Clear(CDisplayTexture*, int)
{
    m_strText.clear();
    return 0;
}

int CTextLayer::SetFont(const std::string& path, int size, int characterMap)
{
    if (!m_pFont)
        m_pFont = new CRenderFont();
    if (m_pFont->Init(path, size, characterMap))
        return 0;
    // 0 also covers the fallback font. After -1 m_pFont still exists but may hold no fonts, which
    // is why GetFont asks HasFonts as well.
    return m_pFont->Init(CRenderFont::kFallbackFontPath, size, characterMap) ? 0 : -1;
}

int CTextLayer::SetText(const std::string& text)
{
    m_strText = text;
    return 0;
}

int CTextLayer::GetFont(std::string& path, int& size, int& characterMap)
{
    // Having no font is not an error: callers recognise it by the empty path and zero size, not by
    // the result.
    if (!m_pFont || !m_pFont->HasFonts()) {
        path.clear();
        size = 0;
        characterMap = 0;
        return 0;
    }
    path = m_pFont->GetPath();
    size = m_pFont->GetFaceSize();
    characterMap = int(m_pFont->GetCharacterMap());
    return 0;
}

int CTextLayer::SetDrawingTextFormat(const DRAWING_TEXT_FORMAT* format, bool record)
{
    if (!format)
        return -1;
    m_CurrentFormat = *format;
    // Without record, m_LastSavedFormat keeps the format last recorded while the layer already
    // draws with the new one.
    if (record)
        m_LastSavedFormat = *format;
    return 0;
}

int CTextLayer::SetShowBezier(bool show)
{
    m_bShowBezier = show;
    return 0;
}

int CTextLayer::UpdateInfoToTexture(CDisplayTexture* target, bool)
{
    if (m_nStatus == LAYER_REFRESHED || !target)
        return -1;
    // The offset goes into a copy, so repeated draws do not add it up in m_CurrentFormat.
    DRAWING_TEXT_FORMAT shifted = m_CurrentFormat;
    const float ox = float(nOffsetX), oy = float(nOffsetY);
    shifted.BPx0 += ox, shifted.BPx1 += ox, shifted.BPx2 += ox, shifted.BPx3 += ox;
    shifted.BPy0 += oy, shifted.BPy1 += oy, shifted.BPy2 += oy, shifted.BPy3 += oy;
    // A hidden or fontless layer skips only the text. It still gets its filter and counts as
    // refreshed, so it is not tried again on each call.
    if (bVisible() && m_pFont)
        target->UpdateTextToFBO(m_strText, &shifted, m_rcTargetView, m_pFont, m_rcBound, false, m_bShowBezier);
    target->SetImageFilter(DisplayFilter(), float(nAlpha) / 255.0f);
    m_nStatus = LAYER_REFRESHED;
    return LAYER_JUST_FINISHED;
}

int CTextLayer::WaitForRefreshed(CDisplayTexture* target)
{
    // Drawing happens within this call, so there is nothing to wait for. The result is dropped
    // because -1 may just mean already refreshed.
    UpdateInfoToTexture(target, true);
    return 0;
}
