/*
 * Checks affine transform and rectangle arithmetic against numbers worked out by hand, then
 * compares record sizes and offsets as C++ and C see them. A point maps as x' = a*x + c*y + tx and
 * y' = b*x + d*y + ty, and the expected values follow from that. The geometry tests share kT and
 * the kTransforms list and use two comparers: exact where rounding must not show, tolerant
 * elsewhere. The layout test depends on canvora_c_layout, compiled as C, reporting its values in
 * the same order as the C++ list.
 */
#include "TRGeometry.h"

#include <canvora/canvora.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

// C linkage keeps the name unmangled so that it resolves to the C function. The signature is
// repeated by hand and must match that definition, because the linker does not compare parameter
// types.
extern "C" size_t canvora_c_layout(size_t* out, size_t capacity);

namespace {

constexpr float kTol = 1e-5f;

// A general transform: no zero entries, determinant 6.5.
const TRAffineTransform kT = {2.0f, 0.5f, -1.0f, 3.0f, 4.0f, 5.0f};

// The tolerance is absolute and applied per field, so a large translation gets no more room than a
// small coefficient.
void ExpectNear(const TRAffineTransform& got, const TRAffineTransform& want, float tol)
{
    EXPECT_NEAR(got.a, want.a, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.c, want.c, tol);
    EXPECT_NEAR(got.d, want.d, tol);
    EXPECT_NEAR(got.tx, want.tx, tol);
    EXPECT_NEAR(got.ty, want.ty, tol);
}

// EXPECT_EQ on floats takes 0 and -0 as equal but fails on a NaN.
void ExpectEqual(const TRAffineTransform& got, const TRAffineTransform& want)
{
    EXPECT_EQ(got.a, want.a);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.c, want.c);
    EXPECT_EQ(got.d, want.d);
    EXPECT_EQ(got.tx, want.tx);
    EXPECT_EQ(got.ty, want.ty);
}

// The inverse test divides by the determinant of these, so a new entry needs a nonzero one. Here
// they are 6.5, 1, -0.5, about 1, 0.79 and 1.
const std::vector<TRAffineTransform> kTransforms = {
    kT,
    {1.0f, 0.0f, 0.0f, 1.0f, -1024.0f, 2048.0f},
    {-2.0f, 0.0f, 0.0f, 0.25f, 3.5f, -7.0f},
    {0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f, 10.0f, 20.0f},
    {1.0f, 0.3f, 0.7f, 1.0f, 0.0f, 0.0f}, // shear
    {1e-3f, 0.0f, 0.0f, 1e3f, 5.0f, 5.0f},
};

} // namespace

TEST(TRGeometry, MakersFillFieldsInOrder)
{
    const trpoint p = TRPointMake(1.5f, -2.5f);
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, -2.5f);
    const TR_RECT r = TRRectMake(1, 2, 3, 4);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 4);
    ExpectEqual(TRAffineTransformMake(1, 2, 3, 4, 5, 6), TRAffineTransform{1, 2, 3, 4, 5, 6});
    ExpectEqual(TRAffineTransformMakeIdentity(), TRAffineTransform{1, 0, 0, 1, 0, 0});
}

TEST(TRGeometry, IdentityLeavesPointsUnchanged)
{
    // The pair 1e7 and -1e-7 shows whether the coordinate multiplied by 0 leaks into the other
    // one.
    const trpoint points[] = {{0, 0}, {1, 0}, {-3.25f, 7.5f}, {1e7f, -1e-7f}, {-2048.0f, 2047.999f}};
    const TRAffineTransform id = TRAffineTransformMakeIdentity();
    for (const trpoint& p : points) {
        const trpoint q = TRPointApplyAffineTransform(p, id);
        EXPECT_EQ(q.x, p.x);
        EXPECT_EQ(q.y, p.y);
    }
}

TEST(TRGeometry, ConcatWithIdentityOnEitherSideIsUnchanged)
{
    const TRAffineTransform id = TRAffineTransformMakeIdentity();
    for (const TRAffineTransform& t : kTransforms) {
        // Concatenation is not commutative, so both orders are tried. Multiplying by 1 and adding
        // 0 lose nothing, which is why exact equality can be asked for.
        ExpectEqual(TRAffineTransformConcat(t, id), t);
        ExpectEqual(TRAffineTransformConcat(id, t), t);
    }
}

TEST(TRGeometry, TransformThenInverseIsIdentity)
{
    const TRAffineTransform id = TRAffineTransformMakeIdentity();
    for (const TRAffineTransform& t : kTransforms) {
        const TRAffineTransform inv = TRAffineTransformInvert(t);
        // Looser than kTol: translations as large as 2048 have to cancel after the inverse was
        // rounded.
        ExpectNear(TRAffineTransformConcat(t, inv), id, 1e-4f);
        ExpectNear(TRAffineTransformConcat(inv, t), id, 1e-4f);
    }
}

TEST(TRGeometry, InvertMatchesHandComputedValues)
{
    // g = 1 / 6.5
    const float g = 1.0f / 6.5f;
    // The fields are d*g, -b*g, -c*g, a*g, (c*ty - d*tx)*g and (b*tx - a*ty)*g. For kT the last
    // two are (-5 - 12)*g = -17/6.5 and (2 - 10)*g = -8/6.5.
    ExpectNear(TRAffineTransformInvert(kT),
               TRAffineTransform{3 * g, -0.5f * g, 1 * g, 2 * g, (-5 - 12) * g, (2 - 10) * g}, kTol);
}

TEST(TRGeometry, InvertOfSingularTransformIsNotFinite)
{
    // Not detected by design; callers refuse singular transforms before inverting.
    const TRAffineTransform inv = TRAffineTransformInvert(TRAffineTransform{1, 2, 2, 4, 0, 0});
    // The determinant is 1*4 - 2*2 = 0, so its reciprocal is infinite and so is a = 4 * infinity.
    EXPECT_FALSE(std::isfinite(inv.a));
}

TEST(TRGeometry, QuarterTurnMapsXAxisToYAxis)
{
    // Half of float pi is not exactly a quarter turn, so the cosine comes out tiny rather than 0
    // and the checks need a tolerance.
    const TRAffineTransform r =
        TRAffineTransformRotate(TRAffineTransformMakeIdentity(), std::numbers::pi_v<float> / 2);
    const trpoint q = TRPointApplyAffineTransform(TRPointMake(1, 0), r);
    EXPECT_NEAR(q.x, 0.0f, kTol);
    EXPECT_NEAR(q.y, 1.0f, kTol);
}

TEST(TRGeometry, FormulasMatchHandComputedValues)
{
    struct Case {
        const char* name;
        TRAffineTransform got;
        TRAffineTransform want;
    };
    // A rotation whose cosine is 0.6 and sine 0.8.
    const float theta = static_cast<float>(std::atan2(0.8, 0.6));
    // Expected values stay written as sums so the terms can be traced. The first field of "rotate"
    // is a*cos + c*sin = 1.2 - 0.8 = 0.4, and that of "concat" is 2*1 + 0.5*3 = 3.5.
    const Case cases[] = {
        {"translate", TRAffineTransformTranslate(kT, 1, 2), {2, 0.5f, -1, 3, 2 - 2 + 4, 0.5f + 6 + 5}},
        {"scale", TRAffineTransformScale(kT, 2, -3), {4, 1, 3, -9, 4, 5}},
        {"rotate", TRAffineTransformRotate(kT, theta),
         {2 * 0.6f - 0.8f, 0.5f * 0.6f + 3 * 0.8f, -0.6f - 2 * 0.8f, 3 * 0.6f - 0.5f * 0.8f, 4, 5}},
        {"rotate identity", TRAffineTransformRotate(TRAffineTransformMakeIdentity(), theta),
         {0.6f, 0.8f, -0.8f, 0.6f, 0, 0}},
        {"concat", TRAffineTransformConcat(kT, TRAffineTransform{1, 2, 3, 4, 5, 6}),
         {2 + 1.5f, 4 + 2, -1 + 9, -2 + 12, 4 + 15 + 5, 8 + 20 + 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(c.got, c.want, kTol);
    }
}

TEST(TRGeometry, OperationsComeBeforeTheGivenTransform)
{
    // "op followed by t": applying the result equals applying op, then t.
    const trpoint p = {3, -2};
    // Moving (3, -2) by (1, 2) gives (4, 0), which kT maps to (12, 7). Applying kT first and then
    // moving would give (13, 2.5), so the wrong order cannot pass.
    const trpoint viaT = TRPointApplyAffineTransform(TRPointMake(p.x + 1, p.y + 2), kT);
    const trpoint translated = TRPointApplyAffineTransform(p, TRAffineTransformTranslate(kT, 1, 2));
    EXPECT_NEAR(translated.x, viaT.x, kTol);
    EXPECT_NEAR(translated.y, viaT.y, kTol);

    const TRAffineTransform t2 = {1, 2, 3, 4, 5, 6};
    // kT takes p to (12, 0.5) and t2 takes that to (18.5, 32).
    const trpoint chained = TRPointApplyAffineTransform(TRPointApplyAffineTransform(p, kT), t2);
    const trpoint concat = TRPointApplyAffineTransform(p, TRAffineTransformConcat(kT, t2));
    EXPECT_NEAR(concat.x, chained.x, kTol);
    EXPECT_NEAR(concat.y, chained.y, kTol);
}

TEST(TRGeometry, PointTransformRoundsOnceFromDouble)
{
    // 2^24 + 1 - 2^24 is 1 in double but 0 when each step is rounded to float.
    const TRAffineTransform t = {16777216.0f, 0, 1, 1, -16777216.0f, 0};
    EXPECT_EQ(TRPointApplyAffineTransform(TRPointMake(1, 1), t).x, 1.0f);
    // These sums are exact in binary, 2 - 2 + 4 and 0.5 + 6 + 5, so no tolerance is needed.
    const trpoint q = TRPointApplyAffineTransform(TRPointMake(1, 2), kT);
    EXPECT_EQ(q.x, 4.0f);
    EXPECT_EQ(q.y, 11.5f);
}

TEST(TRGeometry, RectBoundingBoxes)
{
    struct Case {
        const char* name;
        TR_RECT rect;
        TRAffineTransform t;
        TR_RECT want;
    };
    const TRAffineTransform id = TRAffineTransformMakeIdentity();
    // The quarter turn maps (x, y) to (-y, x): y from 20 to 60 becomes x from -60 to -20, and x
    // from 10 to 40 becomes y. With negative scale, x from 1 to 4 becomes -8 to -2, so the smaller
    // corner has to be found again.
    const Case cases[] = {
        {"identity", {1, 2, 3, 4}, id, {1, 2, 3, 4}},
        {"quarter turn swaps width and height", {10, 20, 30, 40},
         TRAffineTransformRotate(id, std::numbers::pi_v<float> / 2), {-60, 10, 40, 30}},
        {"negative scale keeps size non-negative", {1, 2, 3, 4}, TRAffineTransformScale(id, -2, -3),
         {-8, -18, 6, 12}},
        {"translation", {0, 0, 64, 64}, TRAffineTransformTranslate(id, -100, 50), {-100, 50, 64, 64}},
        {"shear widens the box", {0, 0, 10, 10}, {1, 0, 1, 1, 0, 0}, {0, 0, 20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TR_RECT r = TRRectApplyAffineTransform(c.rect, c.t);
        EXPECT_NEAR(r.x, c.want.x, 1e-4f);
        EXPECT_NEAR(r.y, c.want.y, 1e-4f);
        EXPECT_NEAR(r.width, c.want.width, 1e-4f);
        EXPECT_NEAR(r.height, c.want.height, 1e-4f);
        EXPECT_GE(r.width, 0.0f);
        EXPECT_GE(r.height, 0.0f);
    }
}

TEST(CanvoraHeader, CSeesTheSameLayoutAsCpp)
{
    // Position is the only link between this list and the PUT lines of the C function: add, remove
    // or move an entry in both.
    const std::vector<size_t> cpp = {
        sizeof(XR_RECT),
        sizeof(trpoint),
        sizeof(TR_RECT),
        sizeof(TRAffineTransform),
        sizeof(tr_layer_info),
        offsetof(tr_layer_info, dOrder),
        sizeof(myeventinfo),
        offsetof(myeventinfo, FileName),
        offsetof(myeventinfo, FileNameFrom),
        sizeof(VARIABLE_VALUE),
        sizeof(UNI_VARIABLE),
        offsetof(UNI_VARIABLE, minValue),
        sizeof(DRAWING_TEXT_FORMAT),
        sizeof(TEXT_ALIGMENT),
        sizeof(BRUSH_INFO),
        offsetof(BRUSH_INFO, szBrushName),
        sizeof(TR_PLUGIN_MODULE),
        offsetof(TR_PLUGIN_MODULE, getRecommendedLocation),
        sizeof(COLOR_STRUCT),
        sizeof(IMAGE_BUFFER),
        sizeof(GRAPHIC_STRUCT),
        offsetof(GRAPHIC_STRUCT, bFill),
        offsetof(GRAPHIC_STRUCT, fEdgeSize),
    };
    std::vector<size_t> c(cpp.size() + 1, 0);
    // The C side counts entries past the capacity without writing them, so a longer list there
    // fails here instead of overrunning the vector. The spare zero slot is cut off before
    // comparing.
    ASSERT_EQ(canvora_c_layout(c.data(), c.size()), cpp.size());
    c.resize(cpp.size());
    EXPECT_EQ(c, cpp);
}
