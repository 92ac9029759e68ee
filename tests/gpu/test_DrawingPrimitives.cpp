/*
 * Draws lines, polygons, circles, curves, handle frames and glyphs into offscreen targets and
 * reads single pixels back to check where each call paints and in which colour. The fixture sets
 * up a projection whose units match the pixels of its 100 x 100 target, so a coordinate such as
 * 10.5 is the centre of pixel 10. The drawing colour is state that carries over between calls, so
 * the tests set it first where they depend on it. Pixels also stay until cleared, so a check for
 * an empty pixel needs an untouched area or a glClear before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "CDisplayTexture.h"
#include "CGLProgram.h"
#include "CTRContextInfo.h"
#include "CTempSignManagerment.h"
#include "DrawingPrimitives.h"
#include "GpuTestSupport.h"
#include "TRGeometry.h"

using gputest::GpuTest;
using tavrin::test::OffscreenTarget;
using tavrin::test::rgba;

namespace {

// Taken while the library loads, before any test draws.
const TRColor4F kColorAtLoad = mccGetDrawColor();

// An untouched pixel, equal to the clear colour that SetUp sets, so it can be compared exactly.
const uint32_t kClear = rgba(0, 0, 0, 0);
// Alpha 204 is 0.8 * 255. The green of 128 in the orange comes from 0.5 * 255 = 127.5, which may
// round either way, so the tests compare it with a tolerance of one.
const uint32_t kOrange = rgba(255, 128, 0, 204), kWhite = rgba(255, 255, 255, 204), kGreen = rgba(0, 255, 0, 204);

// Blending off, so each pixel holds exactly the colour drawn last.
class Primitives : public GpuTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp only returns from that function. The check after it
        // stops this one from making GL calls without a working base fixture.
        GpuTest::SetUp();
        if (HasFatalFailure())
            return;
        // The logical size equals the target size, so one unit is one pixel. Every coordinate in
        // the tests that use m_view relies on this.
        StoreViewOrtho(100, 100);
        m_view = std::make_unique<OffscreenTarget>(100, 100);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        // Released before the base TearDown, the reverse of the order in SetUp, so the target goes
        // away while the base fixture is still up.
        m_view.reset();
        GpuTest::TearDown();
    }
    uint32_t At(int x, int y) const { return m_view->pixel(x, y); }
    // Allows each comparison to be off by one step, for colours whose float value has no exact
    // byte.
    void ExpectNear(int x, int y, uint32_t want) const
    {
        EXPECT_LE(gputest::ChannelDistance(At(x, y), want), 1)
            << "pixel " << x << ", " << y << ": " << gputest::Describe(At(x, y)) << " not " << gputest::Describe(want);
    }

    std::unique_ptr<OffscreenTarget> m_view;
};

// Checks the copy taken at load time, because other tests change the drawing colour and could have
// run earlier in the same process.
TEST_F(Primitives, DrawingColourStartsOpaqueWhite)
{
    EXPECT_EQ(kColorAtLoad.r, 1.0f);
    EXPECT_EQ(kColorAtLoad.g, 1.0f);
    EXPECT_EQ(kColorAtLoad.b, 1.0f);
    EXPECT_EQ(kColorAtLoad.a, 1.0f);
}

TEST_F(Primitives, LinesPointsAndRectsUseTheDrawingColour)
{
    mccDrawColor4B(255, 128, 0, 255);
    const TRColor4F c = mccGetDrawColor();
    EXPECT_FLOAT_EQ(c.g, 128.0f / 255.0f);
    // A horizontal line through the centres of row 10, from x = 0.5 to 60.5. Pixel 30 lies on it,
    // row 12 shows that it is thin, and pixel 70 is past its end.
    mccDrawLine(trpoint{0.5f, 10.5f}, trpoint{60.5f, 10.5f});
    ExpectNear(30, 10, rgba(255, 128, 0, 255));
    EXPECT_EQ(At(30, 12), kClear);
    EXPECT_EQ(At(70, 10), kClear);

    mccDrawColor4F(0, 0, 1, 1);
    const trpoint points[2] = {{5.5f, 30.5f}, {7.5f, 30.5f}};
    mccDrawPoints(points, 2);
    EXPECT_EQ(At(5, 30), rgba(0, 0, 255, 255));
    EXPECT_EQ(At(7, 30), rgba(0, 0, 255, 255));
    // The gap between the points at 5 and 7 stays empty, so each point covers one pixel and the
    // two are not joined.
    EXPECT_EQ(At(6, 30), kClear);

    mccDrawColor4F(0, 1, 0, 1);
    // The arguments are two opposite corners, so the edges lie on columns 40 and 60 and rows 40
    // and 50. One pixel is read on each edge, then one inside to show that only the outline is
    // drawn.
    mccDrawRect(40.5f, 40.5f, 60.5f, 50.5f);
    EXPECT_EQ(At(50, 40), rgba(0, 255, 0, 255));
    EXPECT_EQ(At(60, 45), rgba(0, 255, 0, 255));
    EXPECT_EQ(At(50, 50), rgba(0, 255, 0, 255));
    EXPECT_EQ(At(40, 45), rgba(0, 255, 0, 255));
    EXPECT_EQ(At(50, 45), kClear);

    const TRColor4F red = {1, 0, 0, 1};
    mccDrawSolidRect(trpoint{70, 70}, trpoint{80, 90}, red);
    EXPECT_EQ(At(75, 80), rgba(255, 0, 0, 255));
    EXPECT_EQ(At(81, 80), kClear);
    // The fill's colour is its own; the drawing colour stays green.
    EXPECT_EQ(mccGetDrawColor().g, 1.0f);
}

TEST_F(Primitives, PolygonsCloseOnlyWhenAsked)
{
    mccDrawColor4F(1, 1, 1, 1);
    const trpoint open[3] = {{10.5f, 10.5f}, {40.5f, 10.5f}, {40.5f, 40.5f}};
    mccDrawPoly(open, 3, false);
    EXPECT_EQ(At(25, 10), rgba(255, 255, 255, 255));
    EXPECT_EQ(At(40, 25), rgba(255, 255, 255, 255));
    EXPECT_EQ(At(25, 25), kClear);  // on the closing diagonal

    const trpoint closed[3] = {{60.5f, 10.5f}, {90.5f, 10.5f}, {90.5f, 40.5f}};
    // With closing on, an edge runs back from (90.5, 40.5) to (60.5, 10.5). It passes pixel (75,
    // 25), which is 15 right of and 15 below the first corner.
    mccDrawPoly(closed, 3, true);
    EXPECT_EQ(At(75, 25), rgba(255, 255, 255, 255));

    const TRColor4F blue = {0, 0, 1, 1};
    const trpoint triangle[3] = {{10, 60}, {40, 60}, {10, 90}};
    // The slanted side is the line x + y = 100. (15, 65) sums to 80 and is filled, while (35, 85)
    // sums to 120 and is inside the bounding box but outside the triangle.
    mccDrawSolidPoly(triangle, 3, blue);
    EXPECT_EQ(At(15, 65), rgba(0, 0, 255, 255));
    EXPECT_EQ(At(35, 85), kClear);
}

TEST_F(Primitives, CircleIsClosedAndCanReachItsCentre)
{
    mccDrawColor4F(1, 1, 1, 1);
    mccDrawCircle(trpoint{30.5f, 30.5f}, 20.0f, 0.0f, 50, false, 1.0f, 1.0f);
    // The start and end of the strip meet at angle 0 (x + 20): the circle has no gap there.
    EXPECT_EQ(At(50, 30), rgba(255, 255, 255, 255));
    EXPECT_EQ(At(10, 30), rgba(255, 255, 255, 255));
    // A quarter turn is 12.5 of the 50 segments, so this pixel lies in the middle of a chord. The
    // chord sags by only about 0.04 from the radius of 20, which keeps it in row 50.
    EXPECT_EQ(At(30, 50), rgba(255, 255, 255, 255));
    EXPECT_EQ(At(40, 30), kClear);

    // The scales apply to x and y separately: the right end is at 70.5 + 10 * 2 = 90.5, the lowest
    // row at 70.5 + 10 = 80.5.
    mccDrawCircle(trpoint{70.5f, 70.5f}, 10.0f, 0.0f, 50, true, 2.0f, 1.0f);
    EXPECT_EQ(At(75, 70), rgba(255, 255, 255, 255));  // the line back to the centre
    EXPECT_EQ(At(90, 70), rgba(255, 255, 255, 255));  // x scaled by 2
    EXPECT_EQ(At(70, 80), rgba(255, 255, 255, 255));
    mccDrawCircle(trpoint{70.5f, 20.5f}, 10.0f, 0.0f, 0, false, 1.0f, 1.0f);  // no segments: nothing
    EXPECT_EQ(At(80, 20), kClear);
}

TEST_F(Primitives, CubicBezierOfOneSegmentIsTheStraightLine)
{
    mccDrawColor4F(1, 1, 1, 1);
    const trpoint origin = {10.5f, 10.5f}, destination = {90.5f, 10.5f};
    // One segment uses only the two ends of the curve, so the control points at y = 90.5 have no
    // effect and the result is a line along row 10.
    mccDrawCubicBezier(origin, trpoint{10.5f, 90.5f}, trpoint{90.5f, 90.5f}, destination, 1);
    EXPECT_EQ(At(50, 10), rgba(255, 255, 255, 255));
    // Without this clear, row 10 would still hold the straight line and the next check for an
    // empty pixel would fail.
    glClear(GL_COLOR_BUFFER_BIT);
    mccDrawCubicBezier(origin, trpoint{10.5f, 90.5f}, trpoint{90.5f, 90.5f}, destination, 32);
    EXPECT_EQ(At(50, 10), kClear);
    // The curve's midpoint: 0.125 P0 + 0.375 P1 + 0.375 P2 + 0.125 P3 = (50.5, 70.5).
    EXPECT_EQ(At(50, 70), rgba(255, 255, 255, 255));
}

// Four corners of a 60 unit square in drawing order, then its centre as the fifth point.
trpoint kCorners[5] = {{20.5f, 20.5f}, {80.5f, 20.5f}, {80.5f, 80.5f}, {20.5f, 80.5f}, {50.5f, 50.5f}};

// The inside of each handle square, away from the outlines: handle 2i at corner i, 2i + 1 at the edge middle.
const int kHandleInside[8][2] = {{22, 22}, {52, 22}, {82, 22}, {82, 52}, {82, 82}, {52, 82}, {22, 82}, {22, 52}};

TEST_F(Primitives, TransformControllerMarksTheSelectedHandleGreen)
{
    // The values 3, 0 and 7 each select one handle. -1 and 8 lie just outside the range 0 to 7 and
    // must leave all eight white.
    for (int selected : {3, 0, 7, -1, 8}) {
        SCOPED_TRACE(selected);
        // Wipes the previous round, so a handle that was not drawn would read as empty instead of
        // showing its old colour.
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(CTexture2D::DrawTransformController(kCorners, selected), 0);
        for (int h = 0; h < 8; ++h)
            ExpectNear(kHandleInside[h][0], kHandleInside[h][1], h == selected ? kGreen : kWhite);
        ExpectNear(35, 20, kOrange);  // the outline between two handles
        ExpectNear(80, 65, kOrange);
        // Handle 0 is centred on 20.5 and its left side is on column 15, so a handle reaches 5
        // units out from its point.
        ExpectNear(15, 22, kOrange);  // the outline of handle 0
        ExpectNear(58, 50, kOrange);  // the centre circle, radius 8
        EXPECT_EQ(At(50, 50), kClear);
        EXPECT_EQ(At(35, 35), kClear);
    }
    // The drawing colour is left orange, so the next line is orange at 0.8.
    const TRColor4F c = mccGetDrawColor();
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    mccDrawLine(trpoint{0.5f, 5.5f}, trpoint{99.5f, 5.5f});
    ExpectNear(50, 5, kOrange);
}

TEST_F(Primitives, SignManagerShowsTheControllerOnlyWhileSet)
{
    CTempSignManagerment signs;
    // A new object starts hidden with no handle selected, so the first Show below must leave the
    // target empty.
    EXPECT_FALSE(signs.IsShown());
    EXPECT_EQ(signs.GetSelectedHandle(), -1);
    const XR_RECT unused = {0, 0, 0, 0};
    signs.Show(unused);
    EXPECT_EQ(At(22, 22), kClear);

    // The centre is passed apart from the corners, and 5 selects the handle in the middle of the
    // edge between corners 2 and 3.
    signs.SetContorllerPoints(true, kCorners, kCorners[4], 5);
    EXPECT_TRUE(signs.IsShown());
    signs.Show(unused);
    ExpectNear(kHandleInside[5][0], kHandleInside[5][1], kGreen);
    ExpectNear(kHandleInside[4][0], kHandleInside[4][1], kWhite);

    // Hiding resets the selection to -1 although 5 is passed again. That is why handle 5 is white
    // in the unconditional draw at the end.
    signs.SetContorllerPoints(false, kCorners, kCorners[4], 5);
    EXPECT_FALSE(signs.IsShown());
    EXPECT_EQ(signs.GetSelectedHandle(), -1);
    glClear(GL_COLOR_BUFFER_BIT);
    signs.Show(unused);
    EXPECT_EQ(At(22, 22), kClear);
    EXPECT_EQ(At(35, 20), kClear);
    // Drawn without looking at the flag, with no handle selected and the remembered points.
    signs.ShowTransformControler(unused);
    ExpectNear(kHandleInside[5][0], kHandleInside[5][1], kWhite);
    ExpectNear(35, 20, kOrange);
}

TEST_F(Primitives, FramebufferVariantDrawsOnlyTheMappedOutline)
{
    // Logical canvas coordinates of the view rect (-50, -50, 100, 100) onto a 200 x 200 frame buffer: x' = (x + 50) * 2,
    // y' = 200 - (y + 50) * 2, so these corners land on pixel centres 50.5 and 149.5.
    const trpoint corners[4] = {{-24.75f, -24.75f}, {24.75f, -24.75f}, {24.75f, 24.75f}, {-24.75f, 24.75f}};
    CTempSignManagerment signs;
    signs.SetContorllerPoints(true, corners, trpoint{0, 0}, 0);
    CDisplayTexture target(200, 200);
    target.ClearFBO(0, 0, 0, 0);
    const XR_RECT view = {-50, -50, 100, 100};
    signs.Show(&target, view);
    // Reads one pixel of the frame buffer through a 1 x 1 rectangle, in the buffer's own
    // coordinates after the y flip.
    auto pixel = [&](int x, int y) {
        uint8_t p[4] = {};
        const XR_RECT one = {x, y, 1, 1};
        target.GetPixelData(p, &one);
        return rgba(p[0], p[1], p[2], p[3]);
    };
    EXPECT_LE(gputest::ChannelDistance(pixel(100, 149), kOrange), 1);  // top edge (canvas y = -24.75)
    EXPECT_LE(gputest::ChannelDistance(pixel(100, 50), kOrange), 1);
    EXPECT_LE(gputest::ChannelDistance(pixel(50, 100), kOrange), 1);
    EXPECT_LE(gputest::ChannelDistance(pixel(149, 100), kOrange), 1);
    // These three pixels are where the on-screen variant would paint: inside handle 0 around
    // (50.5, 149.5), on the circle of radius 8 around (100, 100), and at the centre itself.
    EXPECT_EQ(pixel(53, 146), kClear);  // no handles, no centre circle
    EXPECT_EQ(pixel(108, 100), kClear);
    EXPECT_EQ(pixel(100, 100), kClear);
    auto* ucolor = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_PROGRAM_UCOLOR));
    // The mapping must not outlast the draw, or later users of this shared program would inherit
    // its projection.
    EXPECT_FALSE(ucolor->IsProjectionOverridden());

    // Hidden: nothing; the unconditional variant still draws.
    signs.SetContorllerPoints(false, corners, trpoint{0, 0}, 0);
    target.ClearFBO(0, 0, 0, 0);
    signs.Show(&target, view);
    EXPECT_EQ(pixel(100, 149), kClear);
    signs.ShowTransformControler(&target, view);
    EXPECT_LE(gputest::ChannelDistance(pixel(100, 149), kOrange), 1);
    // A view of no size maps nothing.
    target.ClearFBO(0, 0, 0, 0);
    // Only the width is zero here, so a single empty side is enough to draw nothing. The clear
    // before it removes the outline of the previous call.
    signs.ShowTransformControler(&target, XR_RECT{0, 0, 0, 100});
    EXPECT_EQ(pixel(100, 149), kClear);
}

TEST_F(Primitives, GlyphOutlinesAndMeshesAreTransformedAndColoured)
{
    TEXT_RENDER_CONTEXT context{};
    // Maps x to 2x + 10 and y to 2y + 5, so 0.25 becomes 10.5 and 5.5, both pixel centres.
    context.transform = TRAffineTransformMake(2, 0, 0, 2, 10, 5);
    context.color = rgba(0, 0, 255, 255);
    const float xs[3] = {0.25f, 20.25f, 20.25f}, ys[3] = {0.25f, 0.25f, 20.25f};
    myccDrawPoly(xs, ys, 3, true, &context);  // (10.5, 5.5), (50.5, 5.5), (50.5, 45.5)
    EXPECT_EQ(At(30, 5), rgba(0, 0, 255, 255));
    EXPECT_EQ(At(50, 25), rgba(0, 0, 255, 255));
    // The diagonal from (50.5, 45.5) back to (10.5, 5.5) keeps x - y = 5, which holds for this
    // pixel.
    EXPECT_EQ(At(30, 25), rgba(0, 0, 255, 255));  // closed
    EXPECT_EQ(mccGetDrawColor().b, 1.0f);

    glClear(GL_COLOR_BUFFER_BIT);
    context.color = rgba(255, 0, 0, 128);
    const float tx[3] = {0, 20, 0}, ty[3] = {0, 0, 20};
    myccDrawElements(tx, ty, 3, GL_TRIANGLES, &context);  // (10, 5), (50, 5), (10, 45)
    EXPECT_LE(gputest::ChannelDistance(At(15, 10), rgba(255, 0, 0, 128)), 1);
    // The slanted side satisfies (x - 10) + (y - 5) = 40. This pixel gives 35 + 35 = 70, so it is
    // outside.
    EXPECT_EQ(At(45, 40), kClear);
    // Only positions are supplied, so only their array is enabled.
    GLint colourArray = 1;
    glGetVertexAttribiv(CGLProgram::kVertexAttribColor, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &colourArray);
    EXPECT_EQ(colourArray, 0);
}

TEST_F(Primitives, TexturedGlyphsPickTheStyleProgramAndGrowTheBox)
{
    GLuint glyph = 0;
    glGenTextures(1, &glyph);
    glBindTexture(GL_TEXTURE_2D, glyph);
    const uint8_t coverage = 255;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A single texel of full coverage, so every sample is opaque and the drawn pixels show the
    // text colour unchanged. Rows of one byte are uploaded with an unpack alignment of 1, and the
    // default of 4 is put back afterwards.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, &coverage);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    TEXT_RENDER_CONTEXT context{};
    context.transform = TRAffineTransformMake(1, 0, 0, 1, 20, 10);
    context.color = rgba(0, 255, 0, 255);
    context.style = 0;
    GLfloat quad[8] = {0, 0, 10, 0, 0, 10, 10, 10};
    const GLfloat uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Overwrites the quad with its transformed corners: (0, 0) becomes (20, 10) and (10, 10)
    // becomes (30, 20).
    myDrawTexture(glyph, quad, uv, &context);
    EXPECT_EQ(quad[0], 20.0f);  // transformed in place
    EXPECT_EQ(quad[7], 20.0f);
    EXPECT_EQ(At(25, 15), rgba(0, 255, 0, 255));
    EXPECT_EQ(At(35, 15), kClear);
    // An empty box becomes the first quad's box.
    EXPECT_EQ(context.box.x, 20.0f);
    EXPECT_EQ(context.box.y, 10.0f);
    EXPECT_EQ(context.box.width, 10.0f);
    EXPECT_EQ(context.box.height, 10.0f);
    // The texture stays bound for the next glyph of the run, and the context says so.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), glyph);
    EXPECT_EQ(context.boundTexture, glyph);
    // A texture the context notes as bound is not bound again.
    glBindTexture(GL_TEXTURE_2D, 0);
    // A fresh quad is needed because the first one already holds transformed corners and would be
    // moved a second time.
    GLfloat again[8] = {0, 0, 10, 0, 0, 10, 10, 10};
    myDrawTexture(glyph, again, uv, &context);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    // Makes the context agree with GL again, so that the draws below bind the glyph themselves.
    context.boundTexture = 0;
    glBindTexture(GL_TEXTURE_2D, 0);

    CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
    // Styles 0 and 11 have their own programs, and 5 stands for a style without one, which falls
    // back to that of style 0.
    const struct {
        int style;
        GLOABL_OBJECT_ID program;
    } styles[] = {{0, OBJECT_PROGRAM_TEXTSTYLE0}, {11, OBJECT_PROGRAM_TEXTSTYLE11}, {5, OBJECT_PROGRAM_TEXTSTYLE0}};
    for (const auto& s : styles) {
        context.style = s.style;
        // Built anew in each round because the call changes it. The same box is added three times,
        // which leaves the union as it is after the first.
        GLfloat more[8] = {30, 40, 40, 40, 30, 45, 40, 45};
        myDrawTexture(glyph, more, uv, &context);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(GLuint(current), static_cast<CGLProgram*>(registry->GetObject(s.program))->getProgram()) << s.style;
    }
    // Later quads widen it: (50..60) x (50..55) joins (20..30) x (10..20).
    EXPECT_EQ(context.box.x, 20.0f);
    EXPECT_EQ(context.box.y, 10.0f);
    // The union runs from 20 to 60 in x and from 10 to 55 in y, which gives 40 and 45.
    EXPECT_EQ(context.box.width, 40.0f);
    EXPECT_EQ(context.box.height, 45.0f);
    glDeleteTextures(1, &glyph);
}

}  // namespace
