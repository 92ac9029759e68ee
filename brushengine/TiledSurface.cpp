#include "TiledSurface.h"

#include "BrushColor.h"
#include "TileMemory.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Small dabs pair their rows in 256-bit lanes where the processor has AVX2; the choice is made at run
// time, so the build itself asks for no more than SSE2.
#define TAVRIN_SMALL_AVX2 1
#endif

namespace brushengine {

void ExpandRectToIncludePoint(Rect* r, int x, int y)
{
    if (r->w == 0) {
        r->x = x;
        r->y = y;
        r->w = 1;
        r->h = 1;
        return;
    }
    if (x < r->x) {
        r->w += r->x - x;
        r->x = x;
    } else if (x >= r->x + r->w) {
        r->w = x - r->x + 1;
    }
    if (y < r->y) {
        r->h += r->y - y;
        r->y = y;
    } else if (y >= r->y + r->h) {
        r->h = y - r->y + 1;
    }
}

unsigned char* TiledSurface::get_tile_memory(int tx, int ty, bool readOnly)
{
    if (!tile_source)
        return nullptr;
    unsigned char* memory = XRD_GetTileMemory(tile_source, tx, ty, readOnly ? 1 : 0);
    if (memory && !readOnly) {
        dirty.insert(tx, ty, memory);
        stroke_dirty.insert(tx, ty, memory);
    }
    return memory;
}

void TiledSurface::begin_atomic()
{
    if (atomic == 0) {
        assert(dirty_bbox.w == 0);
        forget_tiles();
    }
    ++atomic;
}

void TiledSurface::end_atomic()
{
    assert(atomic > 0);
    if (atomic <= 0)
        return;
    if (--atomic == 0) {
        dirty_bbox = Rect{};
        forget_tiles();
    }
}

namespace {

// The pixel rectangle of one tile that a dab's fringe box covers, in tile pixels.
struct TileSpan {
    int px0, px1, py0, py1;
    float xc, yc;  // dab centre in tile pixels
};

// floor for values well inside the int range (a dab's coordinates are within 1e8), without a library
// call: above 2^24 a float is whole and truncation is exact.
inline int floorToInt(float v)
{
    const int i = static_cast<int>(v);
    return i - (static_cast<float>(i) > v ? 1 : 0);
}

// floor, or one more, for the offsets within one dab's reach of a tile: truncation after a shift that
// makes them positive. The sum can only round up, so a span bounded with it never loses a pixel.
inline int floorOfSmall(float v)
{
    return static_cast<int>(v + 2048.0f) - 2048;
}

inline int ceilToInt(float v)
{
    return -floorToInt(-v);
}

inline TileSpan tileSpanAt(float xc, float yc, float fringe)
{
    TileSpan s;
    s.xc = xc;
    s.yc = yc;
    s.px0 = std::max(0, floorToInt(s.xc - fringe));
    s.px1 = std::min(kTileSize - 1, ceilToInt(s.xc + fringe));
    s.py0 = std::max(0, floorToInt(s.yc - fringe));
    s.py1 = std::min(kTileSize - 1, ceilToInt(s.yc + fringe));
    return s;
}

inline TileSpan tileSpan(float x, float y, float fringe, int tx, int ty)
{
    return tileSpanAt(x - static_cast<float>(tx * kTileSize), y - static_cast<float>(ty * kTileSize), fringe);
}

// The box grown as by ExpandRectToIncludePoint at (left, top) and then at (right, bottom), which lies
// right of and below it.
inline void expandRectToIncludeBox(Rect* r, int left, int top, int right, int bottom)
{
    if (r->w == 0) {
        *r = Rect{left, top, right - left + 1, bottom - top + 1};
        return;
    }
    const int x1 = std::max(r->x + r->w - 1, right);
    const int y1 = std::max(r->y + r->h - 1, bottom);
    r->x = std::min(r->x, left);
    r->y = std::min(r->y, top);
    r->w = x1 - r->x + 1;
    r->h = y1 - r->y + 1;
}

#if defined(__SSE2__)
// The colour's scale units and 256 for alpha, twice, as 16-bit lanes.
inline __m128i colourLanes(uint32_t R, uint32_t G, uint32_t B)
{
    return _mm_setr_epi16(static_cast<short>(R), static_cast<short>(G), static_cast<short>(B), 256,
                          static_cast<short>(R), static_cast<short>(G), static_cast<short>(B), 256);
}

// Blends four pixels by their A and Aa (32-bit lanes): per pixel one lane holds 256 - A and Aa as two
// 16-bit halves, which is spread over the pixel's four channels; each channel paired with its colour
// value then gives c * (256 - A) + Aa * C in one multiply-add, and packing with unsigned saturation is
// the min(255, ...). A pixel with A = 0 comes out as it was.
inline void blend4(uint8_t* pixel, __m128i a4, __m128i aa4, __m128i colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(256), a4), _mm_slli_epi32(aa4, 16));
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
    const __m128i lo = _mm_unpacklo_epi8(pixels, zero);
    const __m128i hi = _mm_unpackhi_epi8(pixels, zero);
    const __m128i p0 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(lo, colour), _mm_shuffle_epi32(weights, 0x00)), 8);
    const __m128i p1 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(lo, colour), _mm_shuffle_epi32(weights, 0x55)), 8);
    const __m128i p2 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(hi, colour), _mm_shuffle_epi32(weights, 0xAA)), 8);
    const __m128i p3 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(hi, colour), _mm_shuffle_epi32(weights, 0xFF)), 8);
    const __m128i result = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), result);
}
#endif

// Blends one row of pixels towards the dab colour. a and aa are the per-pixel A and A * alpha_target
// in scale units (0..256). Every channel follows min(255, (c * (256 - A) + Aa * C) / 256) with C = 256
// for alpha, which is the same value as min(255, alpha * (256 - A) / 256 + Aa) because Aa is whole.
void blendRow(uint8_t* pixel, const int32_t* a, const int32_t* aa, int count, uint32_t R, uint32_t G, uint32_t B)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i colour = colourLanes(R, G, B);
    for (; i + 4 <= count; i += 4, pixel += 16) {
        const __m128i a4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i aa4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aa + i));
        blend4(pixel, a4, aa4, colour);
    }
#endif
    for (; i < count; ++i, pixel += 4) {
        const uint32_t ab = 256u - static_cast<uint32_t>(a[i]);
        const uint32_t target = static_cast<uint32_t>(aa[i]);
        const uint32_t alpha = (pixel[3] * ab + target * 256u) >> 8;
        const uint32_t red = (pixel[0] * ab + target * R) >> 8;
        const uint32_t green = (pixel[1] * ab + target * G) >> 8;
        const uint32_t blue = (pixel[2] * ab + target * B) >> 8;
        pixel[3] = static_cast<uint8_t>(std::min(alpha, 255u));
        pixel[0] = static_cast<uint8_t>(std::min(red, 255u));
        pixel[1] = static_cast<uint8_t>(std::min(green, 255u));
        pixel[2] = static_cast<uint8_t>(std::min(blue, 255u));
    }
}

// What every pixel of one dab shares.
struct DabShape {
    float cs, sn, k, oneOverRadius2;
    float hardness, opaque, softOuter;
    int32_t hardA, hardAa;
};

// The dab's weights along one row of a tile, pixels begin..end-1, written as plain loops over arrays so
// they vectorise; the soft edge, which costs most, also gets an AVX2 build picked at run time. yycs and
// yysn are the row's products yy * cs and yy * sn, the same ones the per-pixel formula forms.
// ThreadSanitizer cannot run an ifunc resolver: it runs before the sanitizer is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TAVRIN_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TAVRIN_ROW_CLONES
#endif

inline void hardRow(const DabShape& d, float yycs, float yysn, int px0, float xc, int begin, int end,
                    int32_t* rowA, int32_t* rowAa)
{
    for (int i = begin; i < end; ++i) {
        const float xx = static_cast<float>(px0 + i) + 0.5f - xc;
        const float yr = (yycs - xx * d.sn) * d.k;
        const float xr = yysn + xx * d.cs;
        const bool inside = (yr * yr + xr * xr) * d.oneOverRadius2 <= 1.0f;
        rowA[i] = inside ? d.hardA : 0;
        rowAa[i] = inside ? d.hardAa : 0;
    }
}

TAVRIN_ROW_CLONES
void softRow(const DabShape& d, float yycs, float yysn, int px0, float xc, int begin, int end, int32_t* rowA)
{
    for (int i = begin; i < end; ++i) {
        const float xx = static_cast<float>(px0 + i) + 0.5f - xc;
        const float yr = (yycs - xx * d.sn) * d.k;
        const float xr = yysn + xx * d.cs;
        const float rr = (yr * yr + xr * xr) * d.oneOverRadius2;
        // Both sides are computed and one is picked, so the loop has no branch.
        const float core = (rr + 1.0f - rr / d.hardness) * d.opaque;
        const float fade = d.softOuter * (1.0f - rr) * d.opaque;
        float opacity = rr < d.hardness ? core : fade;
        // Outside the dab the fade goes negative (or to -inf for extreme ratios).
        opacity = ((rr <= 1.0f) & (opacity > 0.0f)) ? opacity : 0.0f;
        rowA[i] = std::min(static_cast<int32_t>(opacity * 256.0f), int32_t{256});
    }
}

// Narrows a row of the tile to the pixels near the dab's ellipse, so the exact per-pixel test runs only
// where it can succeed. Along the row rr * radius^2 is a quadratic in xx (the pixel centre's offset);
// its roots, widened by a pixel against rounding, bound the covered pixels. xx0 is the offset of
// pixel 0 of the row. False when no pixel of the row can be covered.
bool rowSpan(float yycs, float yysn, float cs, float sn, float k, float radius, float xx0, int width, int* begin,
             int* end)
{
    const double k2 = static_cast<double>(k) * k;
    const double a = cs * static_cast<double>(cs) + k2 * sn * sn;  // at least 1
    const double b = 2.0 * (static_cast<double>(yysn) * cs - k2 * yycs * sn);
    const double c = k2 * yycs * yycs + static_cast<double>(yysn) * yysn - static_cast<double>(radius) * radius;
    const double disc = b * b - 4.0 * a * c;
    const double slack = 1e-3 * static_cast<double>(radius) * radius * 4.0 * a;
    if (!(disc > -slack))
        return false;
    const double root = std::sqrt(std::max(disc, 0.0));
    const double lo = (-b - root) / (2.0 * a) - 1.0;
    const double hi = (-b + root) / (2.0 * a) + 1.0;
    const double first = std::ceil(lo - xx0);
    const double last = std::floor(hi - xx0);
    *begin = first > 0.0 ? (first < width ? static_cast<int>(first) : width) : 0;
    *end = last < width - 1 ? (last >= 0.0 ? static_cast<int>(last) + 1 : 0) : width;
    return *begin < *end;
}

bool finiteAndNear(float v)
{
    return std::isfinite(v) && std::fabs(v) <= TiledSurface::kMaxCoordinate;
}

// The columns of one row of a round dab that can be covered: those whose centre offset from the dab's
// centre is at most half. Only the per-pixel test decides coverage, so half may be too wide but never
// too narrow: the radius and the width are widened far beyond float rounding. False when the row
// cannot be reached at all.
// Rows up to this many candidate pixels are weighted and blended in one pass.
constexpr int kFusedRowWidth = 16;

// Round dabs up to this radius cover at most seven columns of a tile, so one window of eight columns
// per tile holds every pixel they can reach.
constexpr float kSmallRadius = 2.9f;

inline bool roundRowHalfWidth(float yy, float widenedRadius2, float* half)
{
    const float rest = widenedRadius2 - yy * yy;
    if (!(rest >= 0.0f))
        return false;
    *half = std::sqrt(rest) + 0.01f;
    return true;
}

#if defined(__SSE2__)
// One dab's shape and colour as vectors, for the fused row kernel.
struct DabLanes {
    DabLanes(const DabShape& d, float alphaTarget, uint32_t R, uint32_t G, uint32_t B)
        : cs(_mm_set1_ps(d.cs)), sn(_mm_set1_ps(d.sn)), k(_mm_set1_ps(d.k)), inv(_mm_set1_ps(d.oneOverRadius2)),
          hardness(_mm_set1_ps(d.hardness)), opaque(_mm_set1_ps(d.opaque)), softOuter(_mm_set1_ps(d.softOuter)),
          target(_mm_set1_ps(alphaTarget)), hardA(_mm_set1_epi32(d.hardA)), hardAa(_mm_set1_epi32(d.hardAa)),
          colour(colourLanes(R, G, B))
    {
    }
    __m128 cs, sn, k, inv, hardness, opaque, softOuter, target;
    __m128i hardA, hardAa, colour;
};

// The weights of four pixels from their rr, lane by lane the arithmetic of hardRow and softRow, and
// their blend. Lanes outside active get A = 0, which leaves their pixels as they were.
template <bool Hard, bool FullTarget>
inline void blendGroup(const DabLanes& d, uint8_t* pixel, __m128 rr, __m128i active)
{
    const __m128 one = _mm_set1_ps(1.0f);
    __m128i a4, aa4;
    if constexpr (Hard) {
        const __m128i inside = _mm_and_si128(_mm_castps_si128(_mm_cmple_ps(rr, one)), active);
        a4 = _mm_and_si128(inside, d.hardA);
        aa4 = _mm_and_si128(inside, d.hardAa);
    } else {
        const __m128i full = _mm_set1_epi32(256);
        const __m128 core = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(rr, one), _mm_div_ps(rr, d.hardness)), d.opaque);
        const __m128 fade = _mm_mul_ps(_mm_mul_ps(d.softOuter, _mm_sub_ps(one, rr)), d.opaque);
        const __m128 useCore = _mm_cmplt_ps(rr, d.hardness);
        __m128 opacity = _mm_or_ps(_mm_and_ps(useCore, core), _mm_andnot_ps(useCore, fade));
        opacity = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(rr, one), _mm_cmpgt_ps(opacity, _mm_setzero_ps())), opacity);
        __m128i a = _mm_cvttps_epi32(_mm_mul_ps(opacity, _mm_set1_ps(256.0f)));
        const __m128i over = _mm_cmpgt_epi32(a, full);
        a = _mm_or_si128(_mm_and_si128(over, full), _mm_andnot_si128(over, a));
        a4 = _mm_and_si128(a, active);
        if constexpr (FullTarget)
            aa4 = a4;
        else
            aa4 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a4), d.target));
    }
    blend4(pixel, a4, aa4, d.colour);
}

// The weights and the blend of the pixels begin..end-1 of one tile row in one pass, four at a time, for
// rows too short for the array kernels to pay off. A group may reach past the span (the row's last
// group starts early enough to stay in the row); those lanes are left as they were.
template <bool Hard, bool FullTarget>
inline void fusedRow(const DabLanes& d, uint8_t* row, float xc, float yycs, float yysn, int begin, int end)
{
    const __m128 vxc = _mm_set1_ps(xc), vyycs = _mm_set1_ps(yycs), vyysn = _mm_set1_ps(yysn);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i vend = _mm_set1_epi32(end);
    for (int g = begin; g < end;) {
        const int start = std::min(g, kTileSize - 4);
        const __m128i cols = _mm_add_epi32(_mm_set1_epi32(start), lanes);
        const __m128i active = _mm_and_si128(_mm_cmpgt_epi32(cols, _mm_set1_epi32(g - 1)), _mm_cmplt_epi32(cols, vend));
        const __m128 xx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(cols), _mm_set1_ps(0.5f)), vxc);
        const __m128 yr = _mm_mul_ps(_mm_sub_ps(vyycs, _mm_mul_ps(xx, d.sn)), d.k);
        const __m128 xr = _mm_add_ps(vyysn, _mm_mul_ps(xx, d.cs));
        const __m128 rr = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(yr, yr), _mm_mul_ps(xr, xr)), d.inv);
        blendGroup<Hard, FullTarget>(d, row + start * 4, rr, active);
        g = start + 4;
    }
}
#endif

// What the rows of one dab share.
struct DabRows {
    DabShape shape;
#if defined(__SSE2__)
    DabLanes lanes;
#endif
    bool round;
    float widenedRadius2, reach, radius, alphaTarget, fringe;
    uint32_t R, G, B;
};

// The dab's rows within one tile. Hard and FullTarget are the dab's, fixed per instance so that the
// row kernels carry no branch on them.
template <bool Hard, bool FullTarget>
void paintTile(const DabRows& d, unsigned char* memory, float xc, float yc)
{
    const TileSpan s = tileSpanAt(xc, yc, d.fringe);
    if (s.px1 < s.px0)
        return;
    // A copy: the row arrays are int32 as its weights are, so through a reference every store to them
    // would reload the shape and keep the row loops from vectorising.
    const DabShape shape = d.shape;
    const int width = s.px1 - s.px0 + 1;
    const float xx0 = s.px0 - s.xc + 0.5f;
    int32_t rowA[kTileSize];
    int32_t rowAa[kTileSize];
    int py0 = s.py0, py1 = s.py1;
    if (d.round) {
        // Only the rows with yy * yy <= widenedRadius2 can hold a covered pixel.
        const float reach = d.reach;
        py0 = std::max(py0, -floorOfSmall(reach + 0.5f - s.yc));
        py1 = std::min(py1, floorOfSmall(s.yc - 0.5f + reach));
    }
    for (int py = py0; py <= py1; ++py) {
        const float yy = static_cast<float>(py) + 0.5f - s.yc;
        const float yycs = yy * shape.cs, yysn = yy * shape.sn;
        int begin = 0, end = width;
        if (d.round) {
            float half;
            if (!roundRowHalfWidth(yy, d.widenedRadius2, &half))
                continue;
            // Columns i with |xx0 + i| <= half.
            begin = std::max(0, -floorOfSmall(half + xx0));
            end = std::min(width, floorOfSmall(half - xx0) + 1);
            if (begin >= end)
                continue;
        } else if (!rowSpan(yycs, yysn, shape.cs, shape.sn, shape.k, d.radius, xx0, width, &begin, &end)) {
            continue;
        }
#if defined(__SSE2__)
        if (end - begin <= kFusedRowWidth) {
            fusedRow<Hard, FullTarget>(d.lanes, memory + py * kTileSize * 4, s.xc, yycs, yysn, begin + s.px0,
                                       end + s.px0);
            continue;
        }
#endif
        if constexpr (Hard) {
            hardRow(shape, yycs, yysn, s.px0, s.xc, begin, end, rowA, rowAa);
        } else {
            softRow(shape, yycs, yysn, s.px0, s.xc, begin, end, rowA);
            // Painting (alpha target 1) pulls alpha by A itself; only erasing needs its own row.
            if constexpr (!FullTarget) {
                for (int i = begin; i < end; ++i)
                    rowAa[i] = static_cast<int32_t>(static_cast<float>(rowA[i]) * d.alphaTarget);
            }
        }
        int first = begin, last = end - 1;
        while (first <= last && rowA[first] == 0)
            ++first;
        while (last >= first && rowA[last] == 0)
            --last;
        if (last < first)
            continue;
        uint8_t* pixel = memory + (py * kTileSize + s.px0 + first) * 4;
        const int32_t* targets = (FullTarget && !Hard) ? rowA : rowAa;
        blendRow(pixel, rowA + first, targets + first, last - first + 1, d.R, d.G, d.B);
    }
}

#if defined(__SSE2__)

// A small round dab's rows within one tile. The columns' offsets (and for an unturned dab their squares)
// are formed once per tile; each row then forms rr for the window, and blends the one group of four that
// holds its covered pixels (two when they spread further). The per-pixel test decides coverage as in the
// other kernels: pixels of the window with rr > 1 keep A = 0. Axis: cs is 1 and sn is 0, so yr and xr
// are exactly yy and xx.
template <bool Hard, bool FullTarget, bool Axis>
inline void paintSmallRows(const DabLanes& lanes, float reach, float cs, float sn, unsigned char* memory, float xc,
                           float yc)
{
    // Within the fringe box (reach is below radius + 0.5), so the fringe's bounds add nothing.
    const int py0 = std::max(0, -floorOfSmall(reach + 0.5f - yc));
    const int py1 = std::min(kTileSize - 1, floorOfSmall(yc - 0.5f + reach));
    // The first column with |xx| <= reach, or one before it.
    const int wb = std::min(std::max(0, -floorOfSmall(reach + 0.5f - xc)), kTileSize - 8);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i all = _mm_set1_epi32(-1);
    const __m128 half = _mm_set1_ps(0.5f), vxc = _mm_set1_ps(xc);
    const __m128i cols = _mm_add_epi32(_mm_set1_epi32(wb), _mm_setr_epi32(0, 1, 2, 3));
    const __m128 xxLo = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(cols), half), vxc);
    const __m128 xxHi = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(cols, _mm_set1_epi32(4))), half), vxc);
    __m128 uLo, uHi, vLo, vHi;  // Axis: xx * xx; otherwise xx * sn and xx * cs
    if constexpr (Axis) {
        uLo = _mm_mul_ps(xxLo, xxLo);
        uHi = _mm_mul_ps(xxHi, xxHi);
        vLo = vHi = uLo;
    } else {
        uLo = _mm_mul_ps(xxLo, lanes.sn);
        uHi = _mm_mul_ps(xxHi, lanes.sn);
        vLo = _mm_mul_ps(xxLo, lanes.cs);
        vHi = _mm_mul_ps(xxHi, lanes.cs);
    }
    // rr of the window, then of columns beyond it, which no dab this small reaches.
    alignas(16) float rrs[16];
    _mm_store_ps(rrs + 8, _mm_set1_ps(2.0f));
    _mm_store_ps(rrs + 12, _mm_set1_ps(2.0f));
    for (int py = py0; py <= py1; ++py) {
        const float yy = static_cast<float>(py) + 0.5f - yc;
        __m128 rrLo, rrHi;
        if constexpr (Axis) {
            const __m128 yy2 = _mm_set1_ps(yy * yy);
            rrLo = _mm_mul_ps(_mm_add_ps(yy2, uLo), lanes.inv);
            rrHi = _mm_mul_ps(_mm_add_ps(yy2, uHi), lanes.inv);
        } else {
            const __m128 yycs = _mm_set1_ps(yy * cs), yysn = _mm_set1_ps(yy * sn);
            const __m128 yrLo = _mm_mul_ps(_mm_sub_ps(yycs, uLo), lanes.k);
            const __m128 yrHi = _mm_mul_ps(_mm_sub_ps(yycs, uHi), lanes.k);
            const __m128 xrLo = _mm_add_ps(yysn, vLo);
            const __m128 xrHi = _mm_add_ps(yysn, vHi);
            rrLo = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(yrLo, yrLo), _mm_mul_ps(xrLo, xrLo)), lanes.inv);
            rrHi = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(yrHi, yrHi), _mm_mul_ps(xrHi, xrHi)), lanes.inv);
        }
        const auto covered = static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(rrLo, one)) |
                                                   (_mm_movemask_ps(_mm_cmple_ps(rrHi, one)) << 4));
        if (covered == 0)
            continue;
        uint8_t* row = memory + py * kTileSize * 4;
        const int first = std::countr_zero(covered);
        if ((covered >> first) < 16) {
            // Near the tile's right edge the group starts early enough to stay in the row.
            const int start = std::min(wb + first, kTileSize - 4);
            _mm_store_ps(rrs, rrLo);
            _mm_store_ps(rrs + 4, rrHi);
            blendGroup<Hard, FullTarget>(lanes, row + start * 4, _mm_loadu_ps(rrs + (start - wb)), all);
        } else {
            // Spread over more than four columns: both halves hold covered pixels.
            blendGroup<Hard, FullTarget>(lanes, row + wb * 4, rrLo, all);
            blendGroup<Hard, FullTarget>(lanes, row + (wb + 4) * 4, rrHi, all);
        }
    }
}

// A small round unturned dab's values, as draw_dab forms them.
struct SmallDab {
    DabShape shape;
    float alphaTarget, reach;
    uint32_t R, G, B;
};

#if defined(TAVRIN_SMALL_AVX2)
// A small dab's values in 256-bit lanes.
struct PairLanes {
    __attribute__((target("avx2"))) explicit PairLanes(const SmallDab& d)
        : inv(_mm256_set1_ps(d.shape.oneOverRadius2)), hardness(_mm256_set1_ps(d.shape.hardness)),
          opaque(_mm256_set1_ps(d.shape.opaque)), softOuter(_mm256_set1_ps(d.shape.softOuter)),
          target(_mm256_set1_ps(d.alphaTarget)), hardA(_mm256_set1_epi32(d.shape.hardA)),
          hardAa(_mm256_set1_epi32(d.shape.hardAa)),
          colour(_mm256_set1_epi64x(static_cast<long long>(d.R | (uint64_t{d.G} << 16) | (uint64_t{d.B} << 32) |
                                                           (uint64_t{256} << 48))))
    {
    }
    __m256 inv, hardness, opaque, softOuter, target;
    __m256i hardA, hardAa, colour;
};

// The weights of two groups of four pixels from their rr (lanes 0-3 the first group, 4-7 the second),
// lane by lane the arithmetic of blendGroup, and the blend of both groups: each 128-bit half blends its
// own group as blend4 does.
template <bool Hard, bool FullTarget>
__attribute__((target("avx2"))) inline void blendGroupPair(const PairLanes& d, uint8_t* first, uint8_t* second,
                                                           __m256 rr)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256i a8, aa8;
    if constexpr (Hard) {
        const __m256i inside = _mm256_castps_si256(_mm256_cmp_ps(rr, one, _CMP_LE_OQ));
        a8 = _mm256_and_si256(inside, d.hardA);
        aa8 = _mm256_and_si256(inside, d.hardAa);
    } else {
        const __m256 core = _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(rr, one), _mm256_div_ps(rr, d.hardness)), d.opaque);
        const __m256 fade = _mm256_mul_ps(_mm256_mul_ps(d.softOuter, _mm256_sub_ps(one, rr)), d.opaque);
        // The masks are whole lanes, so picking by their sign bit picks as and / andnot / or would.
        __m256 opacity = _mm256_blendv_ps(fade, core, _mm256_cmp_ps(rr, d.hardness, _CMP_LT_OQ));
        opacity = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(rr, one, _CMP_LE_OQ),
                                              _mm256_cmp_ps(opacity, _mm256_setzero_ps(), _CMP_GT_OQ)),
                                opacity);
        a8 = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(opacity, _mm256_set1_ps(256.0f))),
                              _mm256_set1_epi32(256));
        if constexpr (FullTarget)
            aa8 = a8;
        else
            aa8 = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a8), d.target));
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), a8), _mm256_slli_epi32(aa8, 16));
    const __m256i pixels = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
    const __m256i lo = _mm256_unpacklo_epi8(pixels, zero);
    const __m256i hi = _mm256_unpackhi_epi8(pixels, zero);
    const __m256i p0 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(lo, d.colour), _mm256_shuffle_epi32(weights, 0x00)), 8);
    const __m256i p1 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(lo, d.colour), _mm256_shuffle_epi32(weights, 0x55)), 8);
    const __m256i p2 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(hi, d.colour), _mm256_shuffle_epi32(weights, 0xAA)), 8);
    const __m256i p3 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(hi, d.colour), _mm256_shuffle_epi32(weights, 0xFF)), 8);
    const __m256i result = _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(result));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(result, 1));
}

// paintSmallRows for an unturned dab, with the groups of four its rows blend taken two at a time.
template <bool Hard, bool FullTarget>
__attribute__((target("avx2"))) inline void paintSmallRowsPaired(const PairLanes& lanes, float reach,
                                                                 unsigned char* memory, float xc, float yc)
{
    const int py0 = std::max(0, -floorOfSmall(reach + 0.5f - yc));
    const int py1 = std::min(kTileSize - 1, floorOfSmall(yc - 0.5f + reach));
    const int wb = std::min(std::max(0, -floorOfSmall(reach + 0.5f - xc)), kTileSize - 8);
    const __m256 cols =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(wb), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 xx = _mm256_sub_ps(_mm256_add_ps(cols, _mm256_set1_ps(0.5f)), _mm256_set1_ps(xc));
    const __m256 u = _mm256_mul_ps(xx, xx);
    const __m256 one = _mm256_set1_ps(1.0f);
    // rr of the window, then of columns beyond it, which no dab this small reaches.
    alignas(32) float rrs[16];
    _mm256_store_ps(rrs + 8, _mm256_set1_ps(2.0f));
    uint8_t* pending = nullptr;
    __m128 pendingRr = _mm_setzero_ps();
    for (int py = py0; py <= py1; ++py) {
        const float yy = static_cast<float>(py) + 0.5f - yc;
        const __m256 rr = _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(yy * yy), u), lanes.inv);
        const auto covered = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(rr, one, _CMP_LE_OQ)));
        if (covered == 0)
            continue;
        uint8_t* row = memory + py * kTileSize * 4;
        const int first = std::countr_zero(covered);
        if ((covered >> first) < 16) {
            // Near the tile's right edge the group starts early enough to stay in the row.
            const int start = std::min(wb + first, kTileSize - 4);
            _mm256_store_ps(rrs, rr);
            const __m128 groupRr = _mm_loadu_ps(rrs + (start - wb));
            if (!pending) {
                pending = row + start * 4;
                pendingRr = groupRr;
            } else {
                blendGroupPair<Hard, FullTarget>(lanes, pending, row + start * 4, _mm256_set_m128(groupRr, pendingRr));
                pending = nullptr;
            }
        } else {
            // Spread over more than four columns: both halves hold covered pixels, and form a pair.
            blendGroupPair<Hard, FullTarget>(lanes, row + wb * 4, row + (wb + 4) * 4, rr);
        }
    }
    if (pending) {
        // A last group alone pairs with pixels of its own that lie outside the dab (rr 2) and keep their value.
        alignas(16) uint8_t spare[16] = {};
        blendGroupPair<Hard, FullTarget>(lanes, pending, spare, _mm256_set_m128(_mm_set1_ps(2.0f), pendingRr));
    }
}

// The small dab's tiles, each painted by paintSmallRowsPaired, and its box; writable gives a tile's memory
// as the surface's cache does. The fringe box's corners are floored four at a time, as floorToInt does.
template <bool Hard, bool FullTarget, class Writable>
__attribute__((target("avx2"))) void paintSmallDabPaired(const SmallDab& dab, float x, float y, float fringe,
                                                         bool invisible, Rect* box, Writable&& writable)
{
    const PairLanes lanes(dab);
    const __m128 corners = _mm_sub_ps(_mm_setr_ps(x, y, x, y), _mm_setr_ps(fringe, fringe, -fringe, -fringe));
    const __m128i truncated = _mm_cvttps_epi32(corners);
    alignas(16) int32_t floors[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(floors),
                    _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), corners))));
    const int left = floors[0], top = floors[1];
    const int tx0 = left >> 6, ty0 = top >> 6, tx1 = floors[2] >> 6, ty1 = floors[3] >> 6;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            unsigned char* memory = writable(tx, ty);
            if (!memory || invisible)
                continue;
            paintSmallRowsPaired<Hard, FullTarget>(lanes, dab.reach, memory, x - static_cast<float>(tx * kTileSize),
                                                   y - static_cast<float>(ty * kTileSize));
        }
    }
    const int extent = ceilToInt(2.0f * fringe) - 1;
    expandRectToIncludeBox(box, left, top, left + extent, top + extent);
}
#endif

template <bool Hard, bool FullTarget, bool Axis>
void paintSmallTile(const DabRows& d, unsigned char* memory, float xc, float yc)
{
    paintSmallRows<Hard, FullTarget, Axis>(d.lanes, d.reach, d.shape.cs, d.shape.sn, memory, xc, yc);
}
#endif

using TilePainter = void (*)(const DabRows&, unsigned char*, float xc, float yc);

template <bool Hard, bool FullTarget>
TilePainter tilePainter(bool small, bool axis)
{
#if defined(__SSE2__)
    if (small)
        return axis ? &paintSmallTile<Hard, FullTarget, true> : &paintSmallTile<Hard, FullTarget, false>;
#else
    (void)small;
    (void)axis;
#endif
    return &paintTile<Hard, FullTarget>;
}

}  // namespace

inline unsigned char* TiledSurface::writable_tile(int tx, int ty)
{
    // Within one atomic section a cell asked for once stays where it is, and asking again changes
    // nothing for the cache or the dirty maps; outside one, every dab asks.
    if (atomic > 0) {
        const CachedTile& slot = m_tiles[(tx & 15) | ((ty & 15) << 4)];
        if (slot.memory && slot.tx == tx && slot.ty == ty)
            return slot.memory;
    }
    return fetch_tile(tx, ty);
}

unsigned char* TiledSurface::fetch_tile(int tx, int ty)
{
    if (atomic <= 0)
        return get_tile_memory(tx, ty, false);
    CachedTile& slot = m_tiles[(tx & 15) | ((ty & 15) << 4)];
    unsigned char* memory = get_tile_memory(tx, ty, false);
    slot = CachedTile{tx, ty, memory};
    ++m_cellsFetched;
    return memory;
}

void TiledSurface::forget_tiles()
{
    for (CachedTile& slot : m_tiles)
        slot = CachedTile{};
    m_cellsFetched = 0;
}

bool TiledSurface::draw_dab(float x, float y, float radius, float r, float g, float b, float opaque, float hardness,
                            float alpha_target, float aspect_ratio, float angle)
{
    opaque = clampf(opaque, 0.0f, 1.0f);
    hardness = clampf(hardness, 0.0f, 1.0f);
    alpha_target = clampf(alpha_target, 0.0f, 1.0f);
    const auto R = static_cast<uint32_t>(clampf(r, 0.0f, 1.0f) * pixel_scale);
    const auto G = static_cast<uint32_t>(clampf(g, 0.0f, 1.0f) * pixel_scale);
    const auto B = static_cast<uint32_t>(clampf(b, 0.0f, 1.0f) * pixel_scale);

    if (opaque == 0.0f || !(radius >= 0.1f) || hardness == 0.0f)
        return false;
    if (!finiteAndNear(x) || !finiteAndNear(y))
        return false;
    assert(atomic > 0);
    if (m_cellsFetched >= kMaxCellsPerSection)
        return false;
    radius = std::min(radius, kMaxRadius);
    if (!std::isfinite(aspect_ratio))
        aspect_ratio = 1.0f;
    if (!std::isfinite(angle))
        angle = 0.0f;

    const float a = angle / 360.0f * 2.0f * std::numbers::pi_v<float>;
#if defined(__SSE2__)
    // Pens and pencils: most of their dabs are this small, round and unturned.
    if (radius <= kSmallRadius && aspect_ratio <= 1.0f && a == 0.0f) {
        draw_small_dab(x, y, radius, R, G, B, opaque, hardness, alpha_target);
        return true;
    }
#endif
    draw_general_dab(x, y, radius, R, G, B, opaque, hardness, alpha_target, aspect_ratio, a);
    return true;
}

void TiledSurface::draw_general_dab(float x, float y, float radius, unsigned R, unsigned G, unsigned B, float opaque,
                                    float hardness, float alpha_target, float aspect_ratio, float a)
{
    const float fringe = radius + 1.0f;
    // Most dabs are not turned; cos and sin of (signed) zero are exactly 1 and that zero.
    const float cs = a == 0.0f ? 1.0f : std::cos(a);
    const float sn = a == 0.0f ? a : std::sin(a);
    const float k = std::max(1.0f, aspect_ratio);
    const float oneOverRadius2 = 1.0f / (radius * radius);
    const bool hard = hardness >= 1.0f;
    const bool fullTarget = alpha_target == 1.0f;
    const bool round = k == 1.0f;
    const float widenedRadius2 = radius * radius * 1.001f;
    const float softOuter = hard ? 0.0f : hardness / (1.0f - hardness);
    // With a hard edge every covered pixel has the same weights.
    const auto hardA = static_cast<int32_t>(opaque * 256.0f);
    const auto hardAa = static_cast<int32_t>(static_cast<float>(hardA) * alpha_target);
    // Every weight is at most opaque * 256 (the soft profile never exceeds 1), so below one unit no
    // pixel can change: the cells are still asked for and recorded, the rows are not computed.
    const bool invisible = opaque < 1.0f / 512.0f;

    const int left = floorToInt(x - fringe);
    const int top = floorToInt(y - fringe);
    const int tx0 = left >> 6;
    const int tx1 = floorToInt(x + fringe) >> 6;
    const int ty0 = top >> 6;
    const int ty1 = floorToInt(y + fringe) >> 6;

    const DabShape shape{cs, sn, k, oneOverRadius2, hardness, opaque, softOuter, hardA, hardAa};
    const DabRows dab{shape,
#if defined(__SSE2__)
                      DabLanes(shape, alpha_target, R, G, B),
#endif
                      round, widenedRadius2, std::sqrt(widenedRadius2) + 0.01f, radius, alpha_target, fringe, R, G, B};
#if defined(__SSE2__)
    const bool small = round && radius <= kSmallRadius;
#else
    const bool small = false;
#endif
    const bool axis = cs == 1.0f && sn == 0.0f;
    const TilePainter paint = hard         ? tilePainter<true, true>(small, axis)
                              : fullTarget ? tilePainter<false, true>(small, axis)
                                           : tilePainter<false, false>(small, axis);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            unsigned char* memory = writable_tile(tx, ty);
            if (!memory || invisible)
                continue;
            paint(dab, memory, x - static_cast<float>(tx * kTileSize), y - static_cast<float>(ty * kTileSize));
        }
    }

    const int extent = ceilToInt(2.0f * fringe) - 1;
    expandRectToIncludeBox(&dirty_bbox, left, top, left + extent, top + extent);
}

#if defined(__SSE2__)
namespace {

// One tile's rows of a small unturned dab.
using SmallRows = void (*)(const SmallDab&, unsigned char* memory, float xc, float yc);

template <bool Hard, bool FullTarget>
void smallRowsSse(const SmallDab& dab, unsigned char* memory, float xc, float yc)
{
    const DabLanes lanes(dab.shape, dab.alphaTarget, dab.R, dab.G, dab.B);
    paintSmallRows<Hard, FullTarget, true>(lanes, dab.reach, 1.0f, 0.0f, memory, xc, yc);
}

// The rows kernel for the dab's kind.
SmallRows smallRowsFor(bool hard, bool fullTarget)
{
    return hard ? &smallRowsSse<true, true> : (fullTarget ? &smallRowsSse<false, true> : &smallRowsSse<false, false>);
}

#if defined(TAVRIN_SMALL_AVX2)
// Whether the small dab's groups are paired: the processor has AVX2.
const bool g_pairSmallDabs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

// Called from draw_dab alone: inlined there, so a pen's dab makes one call less.
__attribute__((always_inline)) inline void TiledSurface::draw_small_dab(float x, float y, float radius, unsigned R,
                                                                        unsigned G, unsigned B, float opaque,
                                                                        float hardness, float alpha_target)
{
    // Each value formed as the general path forms it, so that both paint the same pixels.
    const float fringe = radius + 1.0f;
    const float radius2 = radius * radius;
    const bool hard = hardness >= 1.0f;
    const auto hardA = static_cast<int32_t>(opaque * 256.0f);
    const auto hardAa = static_cast<int32_t>(static_cast<float>(hardA) * alpha_target);
    // The square root of a positive number, without the library call's error handling.
    const float reach = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(radius2 * 1.001f))) + 0.01f;
    const SmallDab dab{{1.0f, 0.0f, 1.0f, 1.0f / radius2, hardness, opaque, hard ? 0.0f : hardness / (1.0f - hardness),
                        hardA, hardAa},
                       alpha_target, reach, R, G, B};
    const bool invisible = opaque < 1.0f / 512.0f;
#if defined(TAVRIN_SMALL_AVX2)
    if (g_pairSmallDabs) {
        const auto writable = [this](int tx, int ty) { return writable_tile(tx, ty); };
        if (hard)
            paintSmallDabPaired<true, true>(dab, x, y, fringe, invisible, &dirty_bbox, writable);
        else if (alpha_target == 1.0f)
            paintSmallDabPaired<false, true>(dab, x, y, fringe, invisible, &dirty_bbox, writable);
        else
            paintSmallDabPaired<false, false>(dab, x, y, fringe, invisible, &dirty_bbox, writable);
        return;
    }
#endif
    const SmallRows rows = smallRowsFor(hard, alpha_target == 1.0f);

    const int left = floorToInt(x - fringe);
    const int top = floorToInt(y - fringe);
    const int tx0 = left >> 6;
    const int tx1 = floorToInt(x + fringe) >> 6;
    const int ty0 = top >> 6;
    const int ty1 = floorToInt(y + fringe) >> 6;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            unsigned char* memory = writable_tile(tx, ty);
            if (!memory || invisible)
                continue;
            rows(dab, memory, x - static_cast<float>(tx * kTileSize), y - static_cast<float>(ty * kTileSize));
        }
    }
    const int extent = ceilToInt(2.0f * fringe) - 1;
    expandRectToIncludeBox(&dirty_bbox, left, top, left + extent, top + extent);
}
#endif

void TiledSurface::get_color(float x, float y, float radius, float* r, float* g, float* b, float* a)
{
    *r = 0.0f;
    *g = 1.0f;
    *b = 0.0f;
    *a = 0.0f;
    if (!finiteAndNear(x) || !finiteAndNear(y))
        return;
    radius = clampf(radius, 1.0f, kMaxRadius);
    const float fringe = radius + 1.0f;
    const float oneOverRadius2 = 1.0f / (radius * radius);
    const int tx0 = static_cast<int>(std::floor(x - fringe)) >> 6;
    const int tx1 = static_cast<int>(std::floor(x + fringe)) >> 6;
    const int ty0 = static_cast<int>(std::floor(y - fringe)) >> 6;
    const int ty1 = static_cast<int>(std::floor(y + fringe)) >> 6;

    double sumWeight = 0.0, sumR = 0.0, sumG = 0.0, sumB = 0.0, sumA = 0.0;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            const unsigned char* memory = get_tile_memory(tx, ty, true);
            if (!memory)
                continue;
            const TileSpan s = tileSpan(x, y, fringe, tx, ty);
            for (int py = s.py0; py <= s.py1; ++py) {
                const float yy = static_cast<float>(py) + 0.5f - s.yc;
                const unsigned char* pixel = memory + (py * kTileSize + s.px0) * 4;
                for (int px = s.px0; px <= s.px1; ++px, pixel += 4) {
                    const float xx = static_cast<float>(px) + 0.5f - s.xc;
                    const float rr = (yy * yy + xx * xx) * oneOverRadius2;
                    if (!(rr <= 1.0f))
                        continue;
                    const double w = 1.0 - rr;
                    sumWeight += w;
                    sumR += w * pixel[0] / 256.0;
                    sumG += w * pixel[1] / 256.0;
                    sumB += w * pixel[2] / 256.0;
                    sumA += w * pixel[3] / 256.0;
                }
            }
        }
    }
    if (!(sumWeight > 0.0))
        return;
    const double alpha = sumA / sumWeight;
    if (alpha > 0.0) {
        *r = clampf(static_cast<float>(sumR / sumWeight / alpha), 0.0f, 1.0f);
        *g = clampf(static_cast<float>(sumG / sumWeight / alpha), 0.0f, 1.0f);
        *b = clampf(static_cast<float>(sumB / sumWeight / alpha), 0.0f, 1.0f);
    }
    *a = clampf(static_cast<float>(alpha), 0.0f, 1.0f);
}

}  // namespace brushengine
