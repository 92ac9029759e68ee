// A glyph's outline flattened into contours with outward offsets, and its filled mesh from GLU's tessellator. It
// may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU:
// never the store or the canvas.
#include "GlyphContours.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace {

// Curves are cut into straight pieces about this many pixels long.
constexpr float kFlatteningStep = 2.5f;
// From about 80 pixels of control polygon (32 pieces of 2.5) the count stops growing and the
// pieces get longer instead.
constexpr int kMaxCurveSteps = 32;
// A mitre longer than this many pixels per pixel of outset is cut short, so a sharp spike stays bounded.
constexpr float kMaxMitre = 4.0f;

// Passed as the user pointer through FT_Outline_Decompose. FreeType hands a segment callback only
// its control and end points, so last keeps the point where the next segment starts.
struct Decomposer {
    std::vector<GlyphContour> contours;
    trpoint last = {0.0f, 0.0f};

    // FreeType's outline units are 26.6 fixed point: 96 is 1.5 pixels.
    static trpoint Pixels(const FT_Vector* v) { return trpoint{float(v->x) / 64.0f, float(v->y) / 64.0f}; }

    // Needs a contour opened by MoveTo. A point equal to the one before it is dropped, because the
    // zero-length edge between them would have no normal for ComputeOutsets.
    void Add(trpoint p)
    {
        std::vector<trpoint>& points = contours.back().points;
        if (points.empty() || points.back().x != p.x || points.back().y != p.y)
            points.push_back(p);
        last = p;
    }
};

float Distance(trpoint a, trpoint b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The control polygon is never shorter than its curve, so its length gives enough pieces: 10
// pixels make int(4.0) + 1 = 5. A length that is not finite cannot be converted to int, so such a
// curve becomes one straight piece.
int CurveSteps(float controlLength)
{
    if (!std::isfinite(controlLength))
        return 1;
    return std::clamp(int(controlLength / kFlatteningStep) + 1, 2, kMaxCurveSteps);
}

int MoveTo(const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    d->contours.emplace_back();
    d->Add(Decomposer::Pixels(to));
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    d->Add(Decomposer::Pixels(to));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    const trpoint p0 = d->last, p1 = Decomposer::Pixels(control), p2 = Decomposer::Pixels(to);
    const int steps = CurveSteps(Distance(p0, p1) + Distance(p1, p2));
    // Starts at 1 because the point at t = 0 is already in the contour. At i = steps t is exactly
    // 1, so the curve ends exactly on p2 and a closing curve meets the contour's first point bit
    // for bit.
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps), u = 1.0f - t;
        d->Add(trpoint{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    const trpoint p0 = d->last, p1 = Decomposer::Pixels(control1), p2 = Decomposer::Pixels(control2),
                  p3 = Decomposer::Pixels(to);
    const int steps = CurveSteps(Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3));
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps), u = 1.0f - t;
        // The cubic Bernstein weights, which add up to 1: halfway along they are 0.125, 0.375,
        // 0.375 and 0.125.
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
        d->Add(trpoint{a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y});
    }
    return 0;
}

// With the fill on the right, an edge going straight up from (0, 0) to (0, 2) gives (-1, 0), to
// its left. The negated test also turns a NaN length into the zero normal.
trpoint UnitNormal(trpoint from, trpoint to, bool fillOnRight)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::hypot(dx, dy);
    if (!(length > 0.0f))
        return trpoint{0.0f, 0.0f};
    // Outwards is the side away from the filled one.
    return fillOnRight ? trpoint{-dy / length, dx / length} : trpoint{dy / length, -dx / length};
}

void ComputeOutsets(GlyphContour& contour, bool fillOnRight)
{
    const size_t n = contour.points.size();
    contour.outsets.assign(n, trpoint{0.0f, 0.0f});
    for (size_t i = 0; i < n; ++i) {
        // The contour is closed, so neighbours wrap round; adding n before subtracting 1 keeps the
        // unsigned index from passing below zero at i = 0.
        const trpoint prev = contour.points[(i + n - 1) % n], here = contour.points[i],
                      next = contour.points[(i + 1) % n];
        const trpoint n1 = UnitNormal(prev, here, fillOnRight), n2 = UnitNormal(here, next, fillOnRight);
        // The mitre v meets both offset edges: v . n1 = v . n2 = 1.
        const float denominator = 1.0f + n1.x * n2.x + n1.y * n2.y;
        // At a square corner with normals (-1, 0) and (0, 1) the denominator is 1 and v is (-1,
        // 1), which lies one pixel outside both edges. Where the contour doubles back on itself
        // the normals cancel and the denominator nears 0, so n1 alone is used.
        trpoint v = denominator > 1e-6f ? trpoint{(n1.x + n2.x) / denominator, (n1.y + n2.y) / denominator} : n1;
        const float length = std::hypot(v.x, v.y);
        if (length > kMaxMitre)
            v = trpoint{v.x * kMaxMitre / length, v.y * kMaxMitre / length};
        contour.outsets[i] = v;
    }
}

// GLU keeps the pointers OnCombine returns until the polygon ends. A deque does not move its
// elements when it grows at the end; a vector would leave those pointers dangling.
struct MeshBuilder {
    std::vector<GlyphMeshPart> parts;
    std::deque<std::array<GLdouble, 3>> combined;
};

void GLAPIENTRY OnBegin(GLenum mode, void* user)
{
    static_cast<MeshBuilder*>(user)->parts.push_back(GlyphMeshPart{mode, {}, {}});
}

void GLAPIENTRY OnVertex(void* vertex, void* user)
{
    auto* builder = static_cast<MeshBuilder*>(user);
    if (builder->parts.empty())
        return;
    // The pointer is either an element of vertices in MeshGlyphContours or one of combined; both
    // hold three doubles, and z is not needed.
    const auto* v = static_cast<const GLdouble*>(vertex);
    builder->parts.back().xs.push_back(GLfloat(v[0]));
    builder->parts.back().ys.push_back(GLfloat(v[1]));
}

// GLU asks for a new vertex where edges cross, which contours moved outwards readily do. The
// coords array lasts only for the call, so it is copied into storage of our own.
void GLAPIENTRY OnCombine(const GLdouble coords[3], void*[4], const GLfloat[4], void** out, void* user)
{
    auto* builder = static_cast<MeshBuilder*>(user);
    builder->combined.push_back({coords[0], coords[1], coords[2]});
    *out = builder->combined.back().data();
}

void GLAPIENTRY OnEnd(void*) {}
void GLAPIENTRY OnError(GLenum, void*) {}

}  // namespace

std::vector<GlyphContour> ExtractGlyphContours(const FT_Outline& outline)
{
    Decomposer decomposer;
    if (outline.n_points <= 0 || outline.n_contours <= 0)
        return {};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    FT_Outline copy = outline;
    if (FT_Outline_Decompose(&copy, &funcs, &decomposer) != 0)
        return {};
    // TrueType orientation means the fill lies to the right of the direction of travel. Every
    // other answer, including none, is treated as fill on the left.
    const bool fillOnRight = FT_Outline_Get_Orientation(&copy) == FT_ORIENTATION_TRUETYPE;
    std::vector<GlyphContour> contours;
    for (GlyphContour& contour : decomposer.contours) {
        std::vector<trpoint>& points = contour.points;
        // FreeType closes a contour by returning to its start. Left in, the repeated point would
        // make a zero-length edge and spoil the mitres on both sides of it.
        if (points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
            points.pop_back();
        // Fewer than three points enclose no area.
        if (points.size() < 3)
            continue;
        ComputeOutsets(contour, fillOnRight);
        contours.push_back(std::move(contour));
    }
    return contours;
}

std::vector<GlyphMeshPart> MeshGlyphContours(const std::vector<GlyphContour>& contours, float outset, bool evenOdd,
                                             float dx, float dy)
{
    std::vector<std::array<GLdouble, 3>> vertices;
    size_t total = 0;
    for (const GlyphContour& contour : contours)
        total += contour.points.size();
    // gluTessVertex keeps pointers into this array until the polygon ends, so it never grows after this.
    vertices.reserve(total);
    // All positions are worked out and checked before the tessellator exists, so leaving early has
    // nothing to release.
    for (const GlyphContour& contour : contours) {
        for (size_t i = 0; i < contour.points.size(); ++i) {
            const trpoint p = OutsetPoint(contour, i, outset);
            const GLdouble x = GLdouble(p.x) + dx, y = GLdouble(p.y) + dy;
            if (!std::isfinite(x) || !std::isfinite(y))
                return {};
            vertices.push_back({x, y, 0.0});
        }
    }
    if (vertices.empty())
        return {};

    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return {};
    MeshBuilder builder;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnCombine));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnEnd));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(OnError));
    // Two nested contours running the same way show the difference: the odd rule leaves a hole,
    // the nonzero rule fills it.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, &builder);
    // Runs on across the contours, in the same order in which vertices was filled.
    size_t next = 0;
    for (const GlyphContour& contour : contours) {
        gluTessBeginContour(tess);
        // The same pointer serves as position and as vertex data, so OnVertex gets the coordinates
        // back.
        for (size_t i = 0; i < contour.points.size(); ++i, ++next)
            gluTessVertex(tess, vertices[next].data(), vertices[next].data());
        gluTessEndContour(tess);
    }
    // GLU does its work and makes the callbacks here, so builder and vertices must still be alive.
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return std::move(builder.parts);
}
