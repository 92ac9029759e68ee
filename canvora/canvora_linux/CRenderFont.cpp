// A text layer's font in its three uses, and the placing of characters along a Bezier base line. It may call
// canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the
// store or the canvas.
#include "CRenderFont.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "FontMatch.h"

namespace {

// The fontconfig patterns that stand for the fallback font, best first.
const char* const kFallbackPatterns[] = {"Arial Unicode MS", "sans-serif"};

std::string FileToOpen(const std::string& path)
{
    if (path != CRenderFont::kFallbackFontPath || IsRegularFontFile(path))
        return path;
    for (const char* pattern : kFallbackPatterns) {
        const std::string file = MatchFontFile(pattern);
        if (!file.empty())
            return file;
    }
    return "";
}

trpoint Lerp(trpoint a, trpoint b, float t)
{
    return trpoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// De Casteljau at t = 0, 0.001, ... below 1 (t added up in single precision), then the end point.
std::vector<trpoint> SampleBaseLine(const trpoint* p)
{
    std::vector<trpoint> points;
    points.reserve(1002);
    for (float t = 0.0f; t < 1.0f; t += 0.001f) {
        const trpoint a = Lerp(p[0], p[1], t), b = Lerp(p[1], p[2], t), c = Lerp(p[2], p[3], t);
        const trpoint d = Lerp(a, b, t), e = Lerp(b, c, t);
        points.push_back(Lerp(d, e, t));
    }
    points.push_back(p[3]);
    return points;
}

float UpperX(FTFont* font, wchar_t character)
{
    const wchar_t text[2] = {character, 0};
    return float(font->BBox(text, 1).Upper().X());
}

}  // namespace

CRenderFont::~CRenderFont()
{
    ClearFontInfo();
}

void CRenderFont::ClearFontInfo()
{
    m_pFillFont.reset();
    m_pEdgeFont.reset();
    m_pOutlineFont.reset();
    m_strFontPath.clear();
    m_strOpenedFile.clear();
    m_uCharacterMap = 0;
    m_pShaper.reset();
}

CTextShaper* CRenderFont::GetShaper()
{
    if (!HasFonts() || !m_bShaping)
        return nullptr;
    if (!m_pShaper || m_pShaper->GetSize() != GetFaceSize())
        m_pShaper = std::make_unique<CTextShaper>(m_strOpenedFile, GetFaceSize());
    return m_pShaper->IsValid() ? m_pShaper.get() : nullptr;
}

bool CRenderFont::Init(const std::string& path, int size, int characterMap)
{
    ClearFontInfo();
    const std::string file = FileToOpen(path);
    if (!IsRegularFontFile(file))
        return false;
    m_pFillFont = std::make_unique<CContextFont>(file.c_str(), CContextFont::kTexture);
    m_pEdgeFont = std::make_unique<CContextFont>(file.c_str(), CContextFont::kPolygon);
    m_pOutlineFont = std::make_unique<CContextFont>(file.c_str(), CContextFont::kOutline);
    if (m_pFillFont->Error() || m_pEdgeFont->Error() || m_pOutlineFont->Error() || !ApplySize(size)) {
        ClearFontInfo();
        return false;
    }
    m_fOutset = 1.0f;
    m_pEdgeFont->Outset(m_fOutset);
    m_pOutlineFont->Outset(m_fOutset);
    m_pOutlineFont->UseDisplayList(false);
    // FreeType's encoding tags are four characters; anything wider is no encoding.
    if (characterMap > 0) {
        for (CContextFont* font : {m_pFillFont.get(), m_pEdgeFont.get(), m_pOutlineFont.get()})
            font->CharMap(FT_Encoding(characterMap));
    }
    m_strFontPath = path;
    m_strOpenedFile = file;
    m_uCharacterMap = unsigned(characterMap);
    return true;
}

bool CRenderFont::ApplySize(int size)
{
    const unsigned clamped = unsigned(std::clamp(size, kMinFontSize, kMaxFontSize));
    bool ok = true;
    for (CContextFont* font : {m_pFillFont.get(), m_pEdgeFont.get(), m_pOutlineFont.get()})
        ok = font->FaceSize(clamped, 72) && ok;
    return ok;
}

void CRenderFont::SetSize(int size)
{
    // A face that refuses the size (a bitmap-only font) keeps no glyph list, and FTGL would then fail on
    // every later call: such a font is dropped.
    if (HasFonts() && !ApplySize(size))
        ClearFontInfo();
}

void CRenderFont::SetOutset(float outset)
{
    if (!HasFonts() || std::fabs(outset - m_fOutset) < 0.0001f)
        return;
    SetSize(GetFaceSize());
    if (!HasFonts())
        return;
    m_pEdgeFont->Outset(outset);
    m_pOutlineFont->Outset(outset);
    m_fOutset = outset;
}

int CRenderFont::GetFaceSize() const
{
    return m_pFillFont ? int(m_pFillFont->FaceSize()) : 0;
}

float GetPointAngle(int k, const std::vector<trpoint>& points)
{
    if (points.empty())
        return 0.0f;
    const int last = int(points.size()) - 1;
    const int a = std::clamp(k - 1, 0, last), b = std::clamp(k + 1, 0, last);
    return std::atan2(points[size_t(b)].y - points[size_t(a)].y, points[size_t(b)].x - points[size_t(a)].x);
}

float BaseLineSpacingUnit(FTFont* font)
{
    return font ? UpperX(font, L'T') : 0.0f;
}

namespace {

// L[i]: the length of the polyline from P[0] to P[i + 1].
std::vector<float> PolylineLengths(const std::vector<trpoint>& P)
{
    const int N = int(P.size()) - 1;
    std::vector<float> L(static_cast<size_t>(N));
    float length = 0.0f;
    for (int i = 0; i < N; ++i) {
        length += std::hypot(P[size_t(i) + 1].x - P[size_t(i)].x, P[size_t(i) + 1].y - P[size_t(i)].y);
        L[size_t(i)] = length;
    }
    return L;
}

// The advances of the pieces laid end to end: E[c + 1] is the advance at the end of piece c, so E[0] is the
// start of piece 0. end(-1) is E[0].
struct PIECE_ENDS {
    std::vector<float> E;
    float end(int c) const { return E[size_t(c) + 1]; }
};

PIECE_ENDS PieceEnds(const std::vector<float>& advances, const std::vector<float>& extras)
{
    const int n = int(advances.size());
    PIECE_ENDS ends{std::vector<float>(size_t(n) + 1, 0.0f)};
    for (int c = 0; c < n; ++c)
        ends.E[size_t(c) + 1] = ends.E[size_t(c)] + advances[size_t(c)] + extras[size_t(c)];
    return ends;
}

// Where the placing starts: the first piece s that fits, at the base line's point k0.
struct PLACING_START {
    int s = 0;
    int k0 = 0;
};

PLACING_START CenteredStart(const std::vector<float>& L, const PIECE_ENDS& ends, int n)
{
    const int N = int(L.size());
    const float Ltot = L[size_t(N) - 1];
    const float T = ends.end(n - 1);
    PLACING_START start;
    int j = 0;
    while (j < n && !(ends.end(j) > T / 2.0f))
        ++j;
    if (j == n)
        j = 0;
    int M = 0;
    while (M < N && !(L[size_t(M)] > Ltot / 2.0f))
        ++M;
    M = std::max((M == N ? 0 : M) - 1, 0);
    start.k0 = M;
    for (int c = j - 1; c >= 0 && M > 0; --c) {
        int O = M;
        while (O > 0 && !(Ltot / 2.0f - L[size_t(O)] > T / 2.0f - ends.end(c - 1)))
            --O;
        if (O == 0)
            break;
        start.s = c;
        start.k0 = O;
        M = O;
    }
    return start;
}

PLACING_START RightAlignedStart(const std::vector<float>& L, const PIECE_ENDS& ends, int n)
{
    const int N = int(L.size());
    const float Ltot = L[size_t(N) - 1];
    const float T = ends.end(n - 1);
    PLACING_START start;
    int j = N;
    for (int c = n - 1; c >= 0; --c) {
        while (j >= 1 && !(Ltot - L[size_t(j) - 1] > T - ends.end(c - 1)))
            --j;
        if (j < 1)
            break;
        start.s = c;
        start.k0 = j;
    }
    return start;
}

}  // namespace

void PlaceAlongBaseLine(const trpoint* basePoints, const std::vector<float>& advances,
                        const std::vector<float>& extras, TEXT_ALIGMENT align, std::vector<BASE_LINE_PLACE>& out)
{
    if (!basePoints || advances.empty() || extras.size() != advances.size())
        return;
    const std::vector<trpoint> P = SampleBaseLine(basePoints);
    const std::vector<float> L = PolylineLengths(P);
    const int N = int(L.size());
    const float Ltot = L[size_t(N) - 1];
    const int n = int(advances.size());
    const PIECE_ENDS ends = PieceEnds(advances, extras);

    PLACING_START start;
    switch (align) {
    case TR_ALIGN_LEFT:
        break;
    case TR_ALIGN_CENTER:
        start = CenteredStart(L, ends, n);
        break;
    case TR_ALIGN_RIGHT:
        start = RightAlignedStart(L, ends, n);
        break;
    default:
        return;
    }

    // Starting at P[k0], the target of piece c is the base line length its end must pass.
    const int s = start.s;
    const float startLength = align == TR_ALIGN_LEFT ? 0.0f : (start.k0 < N ? L[size_t(start.k0)] : Ltot);
    int k = start.k0;
    for (int c = s; c < n; ++c) {
        out.push_back(BASE_LINE_PLACE{P[size_t(k)].x, P[size_t(k)].y, GetPointAngle(k, P), size_t(c)});
        const float target = ends.end(c) - ends.end(s - 1) + startLength;
        while (k < N && !(L[size_t(k)] > target))
            ++k;
        if (k >= N)
            break;
    }
}

int GetPathPoints(const trpoint* basePoints, const std::wstring& text, std::vector<CHARACTER_INFO>& out,
                  TEXT_ALIGMENT align, float spacing, FTFont* font)
{
    if (!basePoints || !font || text.empty())
        return 0;
    const float u = UpperX(font, L'T');
    const float extra = spacing * u / 4.0f;
    // A space advances half the unit; any other character its own right edge.
    std::vector<float> advances(text.size());
    for (size_t c = 0; c < text.size(); ++c)
        advances[c] = text[c] == L' ' ? u / 2.0f : UpperX(font, text[c]);
    std::vector<BASE_LINE_PLACE> places;
    PlaceAlongBaseLine(basePoints, advances, std::vector<float>(text.size(), extra), align, places);
    for (const BASE_LINE_PLACE& place : places)
        out.push_back(CHARACTER_INFO{place.x, place.y, place.angle, text.substr(place.index, 1)});
    return 0;
}
