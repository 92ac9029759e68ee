/*
 * Draws into off-screen textures on a real GL context, reads the pixels back and compares them as
 * packed RGBA words. Two directions of y meet here: rectangles given to clears and draws count
 * down from the top, while read pixels and read rectangles count up from the bottom, so a rect at
 * y with height h lands at GL row H - y - h. Tests on the Textures fixture that draw into a view
 * store its size and matrix in the registry first. The grid of changed squares and the splitting
 * of an area around covers are also checked by plain tests without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "CDisplayTexture.h"
#include "CGLProgram.h"
#include "CImageFilter.h"
#include "CTRContextInfo.h"
#include "CTexture2D.h"
#include "GLHelpers.h"
#include "GpuTestSupport.h"
#include "TRGeometry.h"

using gputest::GpuTest;
using gputest::Image;
using tavrin::test::OffscreenTarget;
using tavrin::test::rgba;

namespace {

const uint32_t kRed = rgba(255, 0, 0, 255), kGreen = rgba(0, 255, 0, 255), kBlue = rgba(0, 0, 255, 255),
               kYellow = rgba(255, 255, 0, 255), kClear = rgba(0, 0, 0, 0);

// One pixel at GL coordinates (y upwards).
uint32_t PixelAt(CDisplayTexture& texture, int x, int y)
{
    // The rect is passed on in GL window coordinates, so y = 0 is the bottom row here, unlike in
    // the rects given to ClearFBO.
    uint8_t p[4] = {};
    const XR_RECT one = {x, y, 1, 1};
    texture.GetPixelData(p, &one);
    return rgba(p[0], p[1], p[2], p[3]);
}

Image ReadAll(CDisplayTexture& texture)
{
    // The image takes its size from the texture, so its buffer has the width x height x 4 bytes
    // that a read without a rect fills.
    Image image(texture.GetWidth(), texture.GetHeight());
    texture.GetPixelData(image.pixels.data());
    return image;
}

void Fill(Image& image, int x0, int x1, uint32_t word)
{
    // Columns run from x0 up to but not including x1, over every row. The word is copied as it
    // lies in memory, which gives the bytes R, G, B, A on a little-endian machine because red is
    // the lowest byte.
    for (int y = 0; y < image.height; ++y)
        for (int x = x0; x < x1; ++x)
            std::memcpy(image.at(x, y), &word, 4);
}

class Textures : public GpuTest {};

TEST_F(Textures, ClearOfARectCountsYDownFromTheTop)
{
    // The top-left 64 x 64 of a 2048-high picture is the scissor box (0, 1984, 64, 64).
    CDisplayTexture tall(64, 2048);
    // The blue ground comes first, so that any row the second clear wrongly reaches or misses
    // shows as the other colour.
    tall.ClearFBO(0, 0, 255, 255);
    const TR_RECT topLeft = {0, 0, 64, 64};
    tall.ClearFBO(255, 0, 0, 255, &topLeft);
    const Image image = ReadAll(tall);
    // Row 1983 is the last one below the box, since 2048 - 0 - 64 = 1984 is the first row inside
    // it. A clear that forgot to flip y would turn row 0 red.
    for (int y : {0, 1000, 1983})
        EXPECT_EQ(image.word(10, y), kBlue) << y;
    for (int y : {1984, 2000, 2047}) {
        EXPECT_EQ(image.word(0, y), kRed) << y;
        EXPECT_EQ(image.word(63, y), kRed) << y;
    }

    // Fractions are rounded as the scissor box takes them: (x + 0.5, H - y - h + 0.5, w + 0.5, h + 0.5).
    CDisplayTexture small(32, 32);
    small.ClearFBO(0, 0, 0, 0);
    const TR_RECT fractional = {10.4f, 20.6f, 5.2f, 3.7f};  // box (10, 8, 5, 4)
    // Traced through the rule above: 10.4 + 0.5 = 10.9 gives 10, 32 - 20.6 - 3.7 + 0.5 = 8.2 gives
    // 8, 5.2 + 0.5 = 5.7 gives 5 and 3.7 + 0.5 = 4.2 gives 4.
    small.ClearFBO(0, 255, 0, 255, &fractional);
    const Image after = ReadAll(small);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Both ranges are half open: columns 10 to 14 and rows 8 to 11. Checking all 1024
            // pixels catches an error of one pixel on any side.
            const bool inside = x >= 10 && x < 15 && y >= 8 && y < 12;
            ASSERT_EQ(after.word(x, y), inside ? kGreen : kClear) << x << ", " << y;
        }
    }
}

TEST_F(Textures, ClearOfAnEmptyOrNegativeRectClearsNothing)
{
    CDisplayTexture texture(16, 16);
    texture.ClearFBO(0, 0, 255, 255);
    // The cases are a zero width, a negative height, both sizes negative, and a left edge that is
    // not a number. NaN fails every ordered comparison, so it can slip past a check that only
    // looks for values that are too small.
    for (const TR_RECT rect : {TR_RECT{0, 0, 0, 16}, TR_RECT{0, 0, 16, -4}, TR_RECT{2, 2, -30, -30},
                               TR_RECT{0, 0, NAN, 8}}) {
        texture.ClearFBO(255, 0, 0, 255, &rect);
        // The centre and the top-left pixel are sampled; the second touches the edge where the
        // zero-width rect lies.
        EXPECT_EQ(PixelAt(texture, 8, 8), kBlue);
        EXPECT_EQ(PixelAt(texture, 0, 15), kBlue);
    }
    // A rect larger than the frame buffer clears all of it; absurd sizes are never converted out of range.
    const TR_RECT larger = {-10, -10, 100, 100};
    texture.ClearFBO(255, 0, 0, 255, &larger);
    EXPECT_EQ(PixelAt(texture, 0, 0), kRed);
    EXPECT_EQ(PixelAt(texture, 15, 15), kRed);
    const TR_RECT huge = {-1e30f, -1e30f, 3e30f, 3e30f};
    // Converting a float beyond the range of int is undefined in C++, so such a rect has to be
    // limited while it is still a float. Only the absence of a GL error is checked here, not the
    // colour left behind.
    texture.ClearFBO(0, 255, 0, 255, &huge);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Textures, WholeClearIgnoresTheCallersScissor)
{
    CDisplayTexture texture(8, 8);
    // glClear obeys the scissor box, so with this 1 x 1 box in force the far corner (7, 7) would
    // keep its old colour.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    texture.ClearFBO(10, 20, 30, 40);
    EXPECT_EQ(PixelAt(texture, 7, 7), rgba(10, 20, 30, 40));
    // The clear has to put back both the switch and the box; box[2] is the box's width.
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 1);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(Textures, PixelDataComesBottomRowFirst)
{
    // Rows of distinct colours uploaded bottom row first come back in the same order.
    Image rows(4, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
            // The largest values are 7 * 30 = 210 and 3 * 60 = 180, so nothing wraps in a byte and
            // each of the 32 texels has a colour of its own. A swapped row or column therefore
            // shows.
            const uint32_t w = rgba(uint8_t(y * 30), uint8_t(x * 60), 7, 255);
            std::memcpy(rows.at(x, y), &w, 4);
        }
    CTexture2D source(rows.pixels.data(), 4, 8);
    CDisplayTexture target(4, 8);
    // The rect covers the whole target at one texel per pixel and without blending, so the bytes
    // must come back exactly.
    target.UpdateTextureToFBOInRect(&source, 0, 0, 4, 8, 1, 1, false);
    EXPECT_EQ(ReadAll(target).pixels, rows.pixels);

    // The top of the picture (y = 0 in a rect) is the end of the buffer.
    CDisplayTexture picture(4, 4);
    picture.ClearFBO(0, 0, 255, 255);
    const TR_RECT topRow = {0, 0, 4, 1};
    picture.ClearFBO(255, 0, 0, 255, &topRow);
    const Image all = ReadAll(picture);
    EXPECT_EQ(all.word(0, 0), kBlue);
    EXPECT_EQ(all.word(0, 3), kRed);
    // The last four bytes are the top-right pixel, which lies in the row that was cleared to red.
    EXPECT_EQ(std::memcmp(&all.pixels[all.pixels.size() - 4], "\xff\x00\x00\xff", 4), 0);

    // A rect is read in GL window coordinates, not flipped: (0, 0, 2, 2) is the bottom-left corner.
    uint8_t corner[2 * 2 * 4] = {};
    const XR_RECT bottomLeft = {0, 0, 2, 2};
    target.GetPixelData(corner, &bottomLeft);
    // Two pixels take 8 bytes, and the second row follows at once at offset 8: a rect is packed
    // tightly into the caller's buffer, whatever the width of the texture.
    EXPECT_EQ(std::memcmp(corner, rows.at(0, 0), 8), 0);
    EXPECT_EQ(std::memcmp(corner + 8, rows.at(0, 1), 8), 0);
}

// One pair of repeat counts with a few sample pixels. The samples stay clear of the places where
// two colours meet, so filtering between texels cannot change them.
struct RepeatCase {
    const char* label;
    float rx, ry;
    // GL coordinates in a 64 x 48 target; the rect is (0, 32, 16, 16): its lower edge is row 0.
    std::vector<std::tuple<int, int, uint32_t>> pixels;
};

TEST_F(Textures, UpdateTextureToFBOInRectTilesByRepeatCounts)
{
    // Four red texels, then four green: the left half of the source is red.
    Image halves(8, 1);
    // Stretched over a 16-pixel tile each texel is 2 pixels wide, so a tile is red in its columns
    // 0 to 7 and green in 8 to 15. That is why the cases look at offsets 2 and 13.
    Fill(halves, 0, 4, kRed);
    Fill(halves, 4, 8, kGreen);
    CTexture2D source(halves.pixels.data(), 8, 1);
    const RepeatCase cases[] = {
        {"once", 1, 1, {{2, 4, kRed}, {13, 4, kGreen}, {20, 4, kClear}, {2, 20, kClear}}},
        {"two and a half across gives three tiles", 2.5f, 1,
         {{2, 4, kRed}, {13, 4, kGreen}, {18, 4, kRed}, {29, 4, kGreen}, {34, 4, kRed}, {45, 4, kGreen},
          {50, 4, kClear}, {34, 20, kClear}}},
        {"two across", 2, 1, {{18, 4, kRed}, {29, 4, kGreen}, {34, 4, kClear}}},
        {"half across stretches the left half", 0.5f, 1, {{2, 4, kRed}, {13, 4, kRed}, {20, 4, kClear}}},
        {"rows go up", 1, 2, {{2, 4, kRed}, {13, 20, kGreen}, {2, 36, kClear}, {20, 20, kClear}}},
        {"fractional rows", 1.2f, 1.5f,
         {{2, 4, kRed}, {29, 4, kGreen}, {2, 20, kRed}, {29, 20, kGreen}, {40, 4, kClear}, {2, 36, kClear}}},
        {"a zero count draws no tiles", 0, 2, {{2, 4, kClear}, {2, 20, kClear}}},
        {"u of zero stretches the first column", 0, 1, {{2, 4, kRed}, {13, 4, kRed}}},
    };
    // Once either count is above one, whole tiles are laid and a fraction is rounded up: 2.5 puts
    // tiles at x = 0, 16 and 32, so 45 is still green and 50 is clear. With no count above one a
    // single quad samples that share of the source: at 0.5, pixel 13 reads near texel 13.5 / 16 *
    // 0.5 * 8 = 3.4, which is red.
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.label);
        CDisplayTexture target(64, 48);
        // A fresh target for each case keeps one case's tiles from passing for another's, and the
        // clear ground makes an untouched pixel read as kClear.
        target.ClearFBO(0, 0, 0, 0);
        EXPECT_EQ(target.UpdateTextureToFBOInRect(&source, 0, 32, 16, 16, c.rx, c.ry, true), 0);
        for (const auto& [x, y, want] : c.pixels)
            EXPECT_EQ(PixelAt(target, x, y), want) << "pixel " << x << ", " << y;
    }
    // Infinite counts are refused rather than looped over.
    CDisplayTexture target(64, 48);
    // Returning at all is the check here: a loop that counted up to infinity would never end.
    target.UpdateTextureToFBOInRect(&source, 0, 32, 16, 16, INFINITY, 1, true);
}

TEST_F(Textures, BlendFlagChoosesOverOrReplace)
{
    Image pixels(2, 1);
    // Colours are premultiplied by alpha, so half-transparent red has 128 in red as well as in
    // alpha.
    const uint32_t transparent = kClear, halfRed = rgba(128, 0, 0, 128);
    std::memcpy(pixels.at(0, 0), &transparent, 4);
    std::memcpy(pixels.at(1, 0), &halfRed, 4);
    CTexture2D source(pixels.pixels.data(), 2, 1);
    CDisplayTexture target(2, 1);

    target.ClearFBO(0, 0, 255, 255);
    target.UpdateTextureToFBOInRect(&source, 0, 0, 2, 1, 1, 1, false);
    // Replacing writes the source as it is, even where it is transparent, so the blue ground is
    // gone from both pixels.
    EXPECT_EQ(PixelAt(target, 0, 0), kClear);
    EXPECT_EQ(PixelAt(target, 1, 0), halfRed);

    // The ground is laid again because the replacing draw above left none of it.
    target.ClearFBO(0, 0, 255, 255);
    target.UpdateTextureToFBOInRect(&source, 0, 0, 2, 1, 1, 1, true);
    EXPECT_EQ(PixelAt(target, 0, 0), kBlue);
    // Source over destination gives red 128, blue 255 * (1 - 128 / 255) = 127 and alpha 128 + 127
    // = 255. One step of difference is allowed for the rounding of the blend.
    EXPECT_LE(gputest::ChannelDistance(PixelAt(target, 1, 0), rgba(128, 0, 127, 255)), 1);
}

// The GL state callers rely on around engine calls.
struct GLStateSnapshot {
    GLint drawFramebuffer = 0, readFramebuffer = 0, viewport[4] = {}, scissor[4] = {};
    GLboolean blend = 0, scissorTest = 0;
    // In order: source RGB, destination RGB, source alpha, destination alpha.
    GLint blendFactors[4] = {};
    GLfloat lineWidth = 0, clearColor[4] = {};
    GLint packAlignment = 0, unpackAlignment = 0, packRowLength = 0;

    // Take only queries GL and changes nothing, so one call before and one after an operation show
    // just what the operation did.
    static GLStateSnapshot Take()
    {
        GLStateSnapshot s;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
        s.blend = glIsEnabled(GL_BLEND);
        s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendFactors[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.blendFactors[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendFactors[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendFactors[3]);
        glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
        glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &s.packRowLength);
        return s;
    }
};

// EXPECT is used rather than ASSERT, so that one run lists every piece of state an operation
// failed to restore. Floats are compared exactly, because a value that is saved and put back does
// not go through arithmetic.
void ExpectSame(const GLStateSnapshot& a, const GLStateSnapshot& b)
{
    EXPECT_EQ(a.drawFramebuffer, b.drawFramebuffer);
    EXPECT_EQ(a.readFramebuffer, b.readFramebuffer);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.viewport[i], b.viewport[i]) << "viewport " << i;
        EXPECT_EQ(a.scissor[i], b.scissor[i]) << "scissor " << i;
        EXPECT_EQ(a.blendFactors[i], b.blendFactors[i]) << "blend factor " << i;
        EXPECT_EQ(a.clearColor[i], b.clearColor[i]) << "clear colour " << i;
    }
    EXPECT_EQ(a.blend, b.blend);
    EXPECT_EQ(a.scissorTest, b.scissorTest);
    EXPECT_EQ(a.lineWidth, b.lineWidth);
    EXPECT_EQ(a.packAlignment, b.packAlignment);
    EXPECT_EQ(a.unpackAlignment, b.unpackAlignment);
    EXPECT_EQ(a.packRowLength, b.packRowLength);
}

TEST_F(Textures, EveryOperationRestoresTheCallersState)
{
    // The operations that draw into the view, DrawInRect and Draw among them, are given the view's
    // size and matrix through the registry, so both are stored before the first one runs.
    StoreViewSize(40, 30);
    StoreViewOrtho(40, 30);
    OffscreenTarget callers(40, 30);
    // A second target lets the read binding differ from the draw binding. An operation that saved
    // one of them and restored both with it would be caught.
    OffscreenTarget readSide(4, 4);
    const uint8_t pixel[4] = {255, 255, 255, 255};
    CTexture2D source(pixel, 1, 1);
    CDisplayTexture display(16, 16);
    CDisplayTexture other(8, 8);
    std::vector<uint8_t> buffer(16 * 16 * 4);
    const TR_RECT rect = {2, 2, 4, 4};
    const XR_RECT readRect = {0, 0, 4, 4};
    const XR_RECT view = {-8, -8, 16, 16};
    const TRAffineTransform shift = TRAffineTransformMake(1, 0, 0, 1, 3, 2);
    const trpoint corners[5] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}, {0, 0}};

    // Each operation runs under the same foreign state. The list covers the drawing, clearing,
    // reading and uploading calls and a construction; a new call that touches GL state belongs
    // here too.
    const struct {
        const char* label;
        std::function<void()> run;
    } operations[] = {
        {"ClearFBO", [&] { display.ClearFBO(1, 2, 3, 4); }},
        {"ClearFBO rect", [&] { display.ClearFBO(1, 2, 3, 4, &rect); }},
        {"GetPixelData", [&] { display.GetPixelData(buffer.data()); }},
        {"GetPixelData rect", [&] { display.GetPixelData(buffer.data(), &readRect); }},
        {"texture over", [&] { display.UpdateTextureToFBOInRect(&source, 0, 0, 8, 8, 1, 1, true); }},
        {"texture replace", [&] { display.UpdateTextureToFBOInRect(&source, 0, 0, 8, 8, 1, 1, false); }},
        {"texture tiles", [&] { display.UpdateTextureToFBOInRect(&source, 0, 0, 4, 4, 2.5f, 2, true); }},
        {"display texture", [&] { display.UpdateTextureToFBOInRect(&other, 1, 1, 8, 8, 1, 1, false, &shift); }},
        {"controller outline", [&] { display.DrawTransformController(corners, view); }},
        {"DrawInRect", [&] { display.DrawInRect(XR_RECT{2, 3, 16, 16}); }},
        {"Draw", [&] { display.Draw(0, 0, 20, 20, 0, 1, 0, 1, &shift); }},
        {"construct", [&] { CDisplayTexture made(4, 4); }},
        {"UpdateData", [&] { source.UpdateData(pixel, 1, 1); }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.label);
        callers.bind();
        // The read side is bound last, since binding GL_FRAMEBUFFER sets both the draw and the
        // read target.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readSide.framebuffer());
        // The values from here on differ from GL's defaults, so an operation that resets to a
        // default instead of restoring is noticed. The four blend factors also differ from each
        // other, which exposes a mixed-up pair.
        glViewport(3, 5, 7, 9);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA);
        glLineWidth(2.0f);
        glEnable(GL_SCISSOR_TEST);
        glScissor(1, 2, 30, 40);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glPixelStorei(GL_PACK_ROW_LENGTH, 3);
        // The state is read back from GL instead of being compared with the numbers set above, so
        // a value the driver adjusted does not count as a change.
        const GLStateSnapshot before = GLStateSnapshot::Take();
        op.run();
        ExpectSame(before, GLStateSnapshot::Take());
        // Besides GL's state, a program can carry a projection put in for a single draw. If it
        // stayed, a later draw into the view would be placed with the wrong matrix.
        for (CTexture2D* t : {static_cast<CTexture2D*>(&source), static_cast<CTexture2D*>(&other)})
            EXPECT_FALSE(t->GetProgram()->IsProjectionOverridden());
        auto* ucolor = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_PROGRAM_UCOLOR));
        EXPECT_FALSE(ucolor->IsProjectionOverridden());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The fixture's TearDown resets only the framebuffer and the program, so the pixel store,
    // blending, scissor and line width are put back here for the tests that follow in the same
    // context.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glLineWidth(1.0f);
}

TEST_F(Textures, IncompleteFramebufferIsReportedAndConstructionCompletes)
{
    // Only the construction is captured, so the whole text can be compared and any further line of
    // output would fail the test.
    testing::internal::CaptureStdout();
    CDisplayTexture empty(0, 0);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "CDisplayTexture::glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE\n");
    // Construction goes on after the report: the framebuffer object exists, and the binding is
    // back at the 0 that SetUp chose.
    EXPECT_NE(empty.GetFramebuffer(), 0u);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    // Reading the error clears it, so one raised by the zero size is not met by a later check.
    glGetError();
}

TEST_F(Textures, ScreenViewToCanvasViewCentresTheCanvas)
{
    // No view size has been stored yet, and TearDown frees what earlier tests stored. The call
    // therefore reports the missing object and returns a point whose x is zero.
    testing::internal::CaptureStdout();
    const trpoint none = CTexture2D::ScreenViewToCanvasView(100, 100);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GetObject(OBJECT_SCREENVIEW_SIZE))!= NULL"), std::string::npos);
    EXPECT_EQ(none.x, 0.0f);

    StoreViewSize(1000, 700);
    const trpoint p = CTexture2D::ScreenViewToCanvasView(2048, 2048);
    // Half the view minus half the canvas: 1000 / 2 - 2048 / 2 = 500 - 1024 = -524, and 700 / 2 -
    // 1024 = -674. A canvas larger than the view starts at negative coordinates.
    EXPECT_EQ(p.x, -524.0f);
    EXPECT_EQ(p.y, -674.0f);
    StoreViewSize(10, 9);
    const trpoint q = CTexture2D::ScreenViewToCanvasView(3, 4);
    EXPECT_EQ(q.x, 4.0f);  // 10 / 2 - 3 / 2, each truncated
    // 9 / 2 - 4 / 2 = 4 - 2 in whole numbers, where floating point would give 2.5.
    EXPECT_EQ(q.y, 2.0f);
}

TEST_F(Textures, DrawingIntoTheViewUsesTheRegistryMatrixAfterAFramebufferDraw)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    CTexture2D texture(white, 1, 1);
    CDisplayTexture framebuffer(64, 64);
    // This draw works with the framebuffer's own 64-pixel projection, so whatever it leaves in the
    // program is in place when the view is drawn below. The order of the two draws is the point of
    // the test.
    framebuffer.UpdateTextureToFBOInRect(&texture, 0, 0, 8, 8, 1, 1, true);
    // The rect at the top with height 8 covers GL rows 56 to 63, since 64 - 0 - 8 = 56.
    EXPECT_EQ(PixelAt(framebuffer, 4, 60), rgba(255, 255, 255, 255));

    StoreViewOrtho(32, 32);
    OffscreenTarget view(32, 32);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    texture.DrawInRect(4, 4, 8, 8, 32, 32, 1, 1);  // GL x 4..12, y 20..28
    // Pixels just inside two opposite corners of the quad are checked, then one just left of it
    // and one just above it.
    EXPECT_EQ(view.pixel(5, 21), rgba(255, 255, 255, 255));
    EXPECT_EQ(view.pixel(11, 27), rgba(255, 255, 255, 255));
    // With the frame buffer's 64-pixel projection the quad would sit at half the size.
    EXPECT_EQ(view.pixel(3, 21), kClear);
    EXPECT_EQ(view.pixel(5, 29), kClear);
}

TEST_F(Textures, DisplayTextureShowsItselfInTheViewPremultiplied)
{
    StoreViewSize(32, 32);
    StoreViewOrtho(32, 32);
    CDisplayTexture display(16, 16);
    display.ClearFBO(128, 0, 0, 128);
    OffscreenTarget view(32, 32);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The 100 x 100 in the rect has no effect on the size: the texture is drawn at its own 16 x
    // 16. Its lower edge is at 32 - 2 - 16 = 14.
    display.DrawInRect(XR_RECT{4, 2, 100, 100});  // own size: GL x 4..20, y 14..30
    // Premultiplied red over blue leaves 128 red and 255 - 128 = 127 blue. Multiplying by alpha a
    // second time would leave about 64 red.
    EXPECT_LE(gputest::ChannelDistance(view.pixel(4, 14), rgba(128, 0, 127, 255)), 1);
    EXPECT_LE(gputest::ChannelDistance(view.pixel(19, 29), rgba(128, 0, 127, 255)), 1);
    // These three are the first pixels outside the right, lower and upper edges.
    EXPECT_EQ(view.pixel(20, 14), kBlue);
    EXPECT_EQ(view.pixel(4, 13), kBlue);
    EXPECT_EQ(view.pixel(4, 30), kBlue);
    // SetUp switched blending off, so the draw has to switch it off again after using it.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(Textures, DrawShowsTheChosenPartWithTheTransformApplied)
{
    StoreViewSize(32, 32);
    StoreViewOrtho(32, 32);
    CDisplayTexture display(16, 16);
    // Top half yellow, bottom half blue; left quarter of the bottom red.
    display.ClearFBO(0, 0, 255, 255);
    // These rects count y from the top: top is GL rows 8 to 15, and bottomLeft is columns 0 to 3
    // of GL rows 0 to 7.
    const TR_RECT top = {0, 0, 16, 8}, bottomLeft = {0, 8, 4, 8};
    display.ClearFBO(255, 255, 0, 255, &top);
    display.ClearFBO(255, 0, 0, 255, &bottomLeft);
    OffscreenTarget view(32, 32);

    // The fractions run from the left and from the top. On 16 texels, 0.25 ends at column 4, just
    // where the red part ends, and 0.5 starts at column 8, well inside the blue.
    const struct {
        const char* label;
        float left, right, topFraction, bottomFraction;
        uint32_t centre;
    } parts[] = {
        {"top half", 0, 1, 0, 0.5f, kYellow},
        {"bottom half, right part", 0.5f, 1, 0.5f, 1, kBlue},
        {"bottom-left corner", 0, 0.25f, 0.5f, 1, kRed},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.label);
        view.bind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        display.Draw(0, 0, 32, 32, part.left, part.right, part.topFraction, part.bottomFraction);
        // Each part has a single colour and is stretched over the whole view, so the same colour
        // is expected wherever it is sampled.
        EXPECT_EQ(view.pixel(16, 16), part.centre);
        EXPECT_EQ(view.pixel(2, 2), part.centre);
        EXPECT_EQ(view.pixel(24, 24), part.centre);
    }

    // The whole texture at (0, 0, 16, 16), moved right by 10 and up by 3 after the flip.
    view.bind();
    glClear(GL_COLOR_BUFFER_BIT);
    const TRAffineTransform move = TRAffineTransformMake(1, 0, 0, 1, 10, 3);
    display.Draw(0, 0, 16, 16, 0, 1, 0, 1, &move);  // GL x 10..26, y 19..35
    // Before the move the quad fills GL rows 16 to 31, and adding 3 gives 19 to 34, of which the
    // view shows those up to 31. Yellow begins halfway up at row 27, and red spans columns 10 to
    // 13 below it.
    EXPECT_EQ(view.pixel(9, 25), kClear);
    EXPECT_EQ(view.pixel(11, 28), kYellow);
    EXPECT_EQ(view.pixel(11, 20), kRed);
    EXPECT_EQ(view.pixel(20, 20), kBlue);
    EXPECT_EQ(view.pixel(20, 18), kClear);
}

TEST_F(Textures, DisplayTextureIntoFramebufferFollowsRectAndTransform)
{
    CDisplayTexture source(8, 8);
    source.ClearFBO(255, 0, 0, 255);
    CDisplayTexture target(32, 32);
    target.ClearFBO(0, 0, 0, 0);
    const TRAffineTransform move = TRAffineTransformMake(1, 0, 0, 1, 10, -4);
    target.UpdateTextureToFBOInRect(&source, 0, 0, 8, 8, 1, 1, false, &move);  // GL x 10..18, y 20..28
    // Without the move the rect lies at columns 0 to 7 and rows 24 to 31; +10 and -4 bring it to
    // columns 10 to 17 and rows 20 to 27. Pixel (2, 28) lies in the unmoved place and has to stay
    // clear.
    EXPECT_EQ(PixelAt(target, 10, 20), kRed);
    EXPECT_EQ(PixelAt(target, 17, 27), kRed);
    EXPECT_EQ(PixelAt(target, 9, 24), kClear);
    EXPECT_EQ(PixelAt(target, 14, 28), kClear);
    EXPECT_EQ(PixelAt(target, 2, 28), kClear);

    // u = v = 0.5 stretches the source's lower-left quarter over the rect.
    CDisplayTexture quarters(8, 8);
    quarters.ClearFBO(0, 255, 0, 255);
    const TR_RECT lowerLeft = {0, 4, 4, 4};
    // Four rows down from the top is GL row 0 upwards, so the red square is the lower-left quarter
    // in GL terms as well.
    quarters.ClearFBO(255, 0, 0, 255, &lowerLeft);
    target.ClearFBO(0, 0, 0, 0);
    target.UpdateTextureToFBOInRect(&quarters, 0, 16, 16, 16, 0.5f, 0.5f, false);
    EXPECT_EQ(PixelAt(target, 1, 1), kRed);
    // Pixel 12 reads near texel 12.5 / 16 * 0.5 * 8 = 3.1, still red. Had the whole source been
    // stretched, it would read near texel 6.3, which is green.
    EXPECT_EQ(PixelAt(target, 12, 12), kRed);
}

TEST_F(Textures, ANewTextureIsTransparentEverywhereAndKnownToBeClear)
{
    // Sizes that are not a multiple of anything a driver may tile by, and one a row of a canvas.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {37, 5}, {256, 256}, {1024, 3}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        CDisplayTexture texture(w, h);
        // This is asked before any read, so the answer comes from the construction alone.
        EXPECT_TRUE(texture.DrawsNothing());
        const Image image = ReadAll(texture);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(image.word(x, y), kClear) << x << "," << y;
    }
}

// The width of the texture's storage: 0 while it has none.
GLint StorageWidth(const CTexture2D& texture)
{
    // The binding of unit 0 is saved and put back around the query, so a test can call this
    // between draws. Level 0 reports width 0 until an image is given to it.
    GLint previous = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.GetName());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return width;
}

TEST_F(Textures, StorageIsMadeByTheFirstUseThatNeedsPixels)
{
    StoreViewSize(64, 64);
    StoreViewOrtho(64, 64);
    // Clears to transparent, reads and draws of a texture nobody drew into leave it without storage.
    CDisplayTexture idle(64, 64);
    // Transparent is what a texture without storage already stands for, so neither the whole clear
    // nor the rect clear has anything to write.
    idle.ClearFBO(0, 0, 0, 0);
    const TR_RECT box{4, 4, 8, 8};
    idle.ClearFBO(0, 0, 0, 0, &box);
    CDisplayTexture target(64, 64);
    target.ClearFBO(255, 0, 0, 255);
    // Drawing and copying from idle with blending would leave the target as it was, so both can be
    // skipped without making storage for the source.
    target.UpdateTextureToFBOInRect(&idle, 0, 0, 64, 64, 1, 1, true);
    target.CopyRect(&idle, XR_RECT{0, 0, 64, 64}, true);
    const Image read = ReadAll(idle);
    // The storage is asked about only after all the idle uses, so a single one that made it would
    // show here. The framebuffer object is put off in the same way.
    EXPECT_EQ(StorageWidth(idle), 0);
    EXPECT_EQ(idle.GetFramebuffer(), 0u);
    EXPECT_TRUE(idle.DrawsNothing());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(read.word(x, y), kClear) << x << "," << y;
    EXPECT_EQ(PixelAt(target, 10, 10), kRed);

    // Each use that needs pixels makes the storage, holding what the use left and transparent elsewhere
    // (pixels at GL (10, 10) and (40, 40)).
    CDisplayTexture green(64, 64);
    green.ClearFBO(0, 255, 0, 255);
    CImageFilter negative(0, 1);
    // nearCorner is the colour expected at (10, 10) and farther the one at (40, 40). The rect at y
    // 44 with height 20 and those at y 32 with height 32 both start at GL row 0, so they hold the
    // first point and not the second.
    struct Case {
        const char* name;
        std::function<void(CDisplayTexture&)> use;
        uint32_t nearCorner, farther;
    } cases[] = {
        {"a clear in a colour", [](CDisplayTexture& t) { t.ClearFBO(0, 255, 0, 255); }, kGreen, kGreen},
        {"a rect cleared in a colour",
         [](CDisplayTexture& t) { const TR_RECT r{0, 44, 20, 20}; t.ClearFBO(0, 0, 255, 255, &r); }, kBlue, kClear},
        {"a texture drawn into it",
         [&](CDisplayTexture& t) { t.UpdateTextureToFBOInRect(&green, 0, 32, 32, 32, 1, 1, true); }, kGreen, kClear},
        {"a rect copied into it", [&](CDisplayTexture& t) { t.CopyRect(&green, XR_RECT{0, 32, 32, 32}, false); },
         kGreen, kClear},
        {"an upload",
         [](CDisplayTexture& t) {
             Image blue(64, 64);
             Fill(blue, 0, 64, kBlue);
             t.UpdateData(blue.pixels.data(), 64, 64);
         },
         kBlue, kBlue},
        {"a draw of it through another filter",
         [&](CDisplayTexture& t) {
             OffscreenTarget view(64, 64);
             // With another filter, transparent pixels may come out as something visible, so the
             // draw needs real texels to sample. The texture itself stays clear, and the filter is
             // taken off again before the pixels are read.
             t.SetImageFilter(&negative, 1.0f);
             t.Draw(0, 0, 64, 64, 0, 1, 0, 1);
             t.SetImageFilter(nullptr, 1.0f);
         },
         kClear, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDisplayTexture texture(64, 64);
        // Checking for no storage first proves that it was the use, and not the constructor, that
        // made it.
        ASSERT_EQ(StorageWidth(texture), 0);
        c.use(texture);
        // The storage has the full width even when only a part was drawn into, and the rest must
        // have been cleared, as new GL storage has undefined contents.
        EXPECT_EQ(StorageWidth(texture), 64);
        EXPECT_EQ(PixelAt(texture, 10, 10), c.nearCorner);
        EXPECT_EQ(PixelAt(texture, 40, 40), c.farther);
    }
}

TEST_F(Textures, BlendingAClearSourceIntoAFramebufferChangesNothing)
{
    CDisplayTexture target(64, 64);
    target.ClearFBO(255, 0, 0, 255);
    // A new texture counts as changed everywhere. Its marks are moved into this grid first, so
    // that any mark found later comes from the draws below.
    CChangedCells taken;
    taken.Resize(64, 64);
    target.TakeChangedCells(taken);
    const TRAffineTransform move = TRAffineTransformMake(1, 0, 0, 1, 10, -4);
    CDisplayTexture clear(64, 64);
    ASSERT_TRUE(clear.DrawsNothing());
    // The null pointer is cast so that both entries of the list have one type. The pair covers the
    // plain rect and the transformed draw.
    for (const TRAffineTransform* transform : {static_cast<const TRAffineTransform*>(nullptr), &move}) {
        SCOPED_TRACE(transform ? "transformed" : "in a rect");
        // Skipping the draw still counts as success and returns 0.
        EXPECT_EQ(target.UpdateTextureToFBOInRect(&clear, 0, 0, 64, 64, 1, 1, true, transform), 0);
        EXPECT_EQ(PixelAt(target, 0, 0), kRed);
        EXPECT_EQ(PixelAt(target, 63, 63), kRed);
        EXPECT_FALSE(target.GetChangedCells().Any()) << "nothing was drawn, so nothing changed";
    }
    // A clear target stays known to be clear.
    CDisplayTexture empty(64, 64);
    empty.UpdateTextureToFBOInRect(&clear, 0, 0, 64, 64, 1, 1, true);
    EXPECT_TRUE(empty.DrawsNothing());

    // Through another filter a clear source may still draw, and is drawn; so is a source with pixels.
    CImageFilter negative(0, 1);
    // DrawsNothing depends on the filter as well as on the pixels, so putting a filter on or
    // taking it off changes the answer while the texture stays the same.
    clear.SetImageFilter(&negative, 1.0f);
    ASSERT_FALSE(clear.DrawsNothing());
    empty.UpdateTextureToFBOInRect(&clear, 0, 0, 64, 64, 1, 1, true);
    // The target can no longer be taken for clear after a real draw, whatever colour the filter
    // produced.
    EXPECT_FALSE(empty.DrawsNothing());
    clear.SetImageFilter(nullptr, 1.0f);
    CDisplayTexture green(64, 64);
    green.ClearFBO(0, 255, 0, 255);
    target.UpdateTextureToFBOInRect(&green, 0, 0, 32, 32, 1, 1, true);
    // The rect is the upper-left quarter, GL rows 32 to 63, so (5, 60) lies inside it and (40, 20)
    // outside.
    EXPECT_EQ(PixelAt(target, 5, 60), kGreen);
    EXPECT_EQ(PixelAt(target, 40, 20), kRed);
    EXPECT_TRUE(target.GetChangedCells().Any());
}

TEST_F(Textures, SetImageFilterWithNullUsesTheDefaultFilter)
{
    const uint8_t pixel[4] = {40, 80, 120, 160};
    CTexture2D texture(pixel, 1, 1);
    CImageFilter negative(0, 1);
    texture.SetImageFilter(&negative, 1.0f);
    // The texture's program is the one of its current filter, so comparing programs tells which
    // filter is in use.
    EXPECT_EQ(texture.GetProgram(), negative.GetProgram());
    texture.SetImageFilter(nullptr, 0.5f);
    CImageFilter* defaultFilter = texture.GetDefaultFilter();
    ASSERT_NE(defaultFilter, nullptr);
    EXPECT_EQ(texture.GetProgram(), defaultFilter->GetProgram());
    // The strength given along with null goes to the default filter's first value, and the filter
    // that was replaced keeps its own 1.0.
    EXPECT_FLOAT_EQ(defaultFilter->GetValue(0).fValue, 0.5f);
    EXPECT_FLOAT_EQ(negative.GetValue(0).fValue, 1.0f);
}

TEST_F(Textures, UpdateDataReplacesTheRegionFromTheOrigin)
{
    Image blue(4, 4);
    Fill(blue, 0, 4, kBlue);
    CTexture2D texture(blue.pixels.data(), 4, 4);
    EXPECT_EQ(texture.GetWidth(), 4);
    EXPECT_EQ(texture.GetValidHeight(), 4);
    Image red(2, 1);
    Fill(red, 0, 2, kRed);
    // A smaller upload overwrites only its own 2 x 1 texels, starting at the first texel of the
    // bottom row; the other 14 keep their blue.
    EXPECT_EQ(texture.UpdateData(red.pixels.data(), 2, 1), 0);
    CDisplayTexture target(4, 4);
    // At one texel per pixel and without blending, the target is an exact copy that can be read
    // back, which stands in for reading the plain texture itself.
    target.UpdateTextureToFBOInRect(&texture, 0, 0, 4, 4, 1, 1, false);
    const Image out = ReadAll(target);
    EXPECT_EQ(out.word(0, 0), kRed);
    EXPECT_EQ(out.word(1, 0), kRed);
    // The nearest neighbours to the right and above show where the upload stopped.
    EXPECT_EQ(out.word(2, 0), kBlue);
    EXPECT_EQ(out.word(0, 1), kBlue);
}

// ---- Where a texture was drawn into ----

// The marked squares of a grid, as (column, row) pairs.
std::vector<std::pair<int, int>> Marked(const CChangedCells& cells)
{
    // The loops go on while a square's first pixel is inside the grid, so short squares at the
    // edges count: a width of 200 with sides of 64 starts columns at 0, 64, 128 and 192. Pairs
    // come out row by row, and expected lists must be written in that order to compare equal.
    std::vector<std::pair<int, int>> out;
    const int side = CChangedCells::kSide;
    for (int row = 0; row * side < cells.GetHeight(); ++row)
        for (int column = 0; column * side < cells.GetWidth(); ++column)
            if (cells.IsMarked(column, row))
                out.emplace_back(column, row);
    return out;
}

using Squares = std::vector<std::pair<int, int>>;

TEST(ChangedCells, MarksTheSquaresARectangleTouches)
{
    struct Case {
        const char* name;
        TR_RECT rect;
        Squares expected;
    } cases[] = {
        {"inside one square", {10, 10, 20, 20}, {{0, 0}}},
        {"up to a square's edge", {0, 0, 64, 64}, {{0, 0}}},
        {"one pixel over the edge", {60, 0, 5, 1}, {{0, 0}, {1, 0}}},
        {"across four squares", {63, 63, 2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"fractions outwards", {127.5f, 0.5f, 1.0f, 1.0f}, {{1, 0}, {2, 0}}},
        {"partly off the grid", {-50, 150, 120, 500}, {{0, 2}, {1, 2}}},
        {"the short last column", {190, 0, 100, 1}, {{2, 0}, {3, 0}}},
        {"wholly off the grid", {500, 500, 10, 10}, {}},
        {"far past the grid", {1e30f, -1e30f, 1e30f, 1e30f}, {}},
        {"over the whole grid from far before it", {-1e30f, -1e30f, 2e30f, 2e30f},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {"no width", {10, 10, 0, 10}, {}},
        {"negative height", {10, 10, 10, -5}, {}},
        {"not a number", {NAN, 10, 10, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChangedCells cells;
        cells.Resize(200, 180);  // 4 x 3 squares, the last column and row short
        EXPECT_EQ(Marked(cells).size(), 12u) << "a new grid is wholly marked";
        // Resize leaves every square marked, so the grid is cleared before the rectangle under
        // test is added.
        cells.Clear();
        EXPECT_FALSE(cells.Any());
        // A far edge is exclusive: 0 to 64 stays in column 0, while 60 to 65 reaches column 1.
        // Fractions widen the rectangle, so 127.5 to 128.5 becomes 127 to 129 and touches columns
        // 1 and 2. Parts beyond the grid are cut off.
        cells.Mark(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        // The case is picked out by its label, so the text here and in the table must stay the
        // same; its expected list is not used. Marking too much costs only extra work, while
        // marking too little would lose a change.
        if (std::string(c.name) == "not a number") {
            EXPECT_EQ(Marked(cells).size(), 12u) << "a rectangle that is no number may have drawn anywhere";
            continue;
        }
        EXPECT_EQ(Marked(cells), c.expected);
        EXPECT_EQ(cells.Any(), !c.expected.empty());
    }
}

TEST(ChangedCells, TakesTheMarkedSquaresInAClipAsRectanglesAndKeepsTheRest)
{
    CChangedCells cells;
    cells.Resize(300, 260);  // 5 x 5 squares; the last ones 44 and 4 pixels
    cells.Clear();
    // An L of squares: column 1 rows 0..2, and row 2 columns 1..3; apart from it (4, 4).
    cells.Mark(64, 0, 64, 192);
    // The square at column 1, row 2 is marked a second time, which makes no difference.
    cells.Mark(64, 128, 192, 64);
    // 290 and 258 both lie past 256, so this one pixel marks the last square, (4, 4).
    cells.Mark(290, 258, 1, 1);
    // A clip that meets columns 0..2 and rows 0..2 only.
    std::vector<XR_RECT> rects = cells.TakeRects(XR_RECT{10, 5, 150, 180});
    ASSERT_EQ(rects.size(), 2u);
    // The clip chooses squares but does not cut them: it runs from 10 to 160 across and 5 to 185
    // down, yet the rectangles begin at y 0 and end at x 192. The two upper squares of column 1
    // join into one rectangle, and the two squares of row 2 into another.
    EXPECT_EQ((std::vector<int>{rects[0].left, rects[0].top, rects[0].width, rects[0].height}),
              (std::vector<int>{64, 0, 64, 128}));
    EXPECT_EQ((std::vector<int>{rects[1].left, rects[1].top, rects[1].width, rects[1].height}),
              (std::vector<int>{64, 128, 128, 64}));
    EXPECT_EQ(Marked(cells), (Squares{{3, 2}, {4, 4}})) << "squares outside the clip stay marked";
    rects = cells.TakeRects(XR_RECT{0, 0, 300, 260});
    ASSERT_EQ(rects.size(), 2u);
    // The last square starts at 4 * 64 = 256, which leaves 300 - 256 = 44 columns and 260 - 256 =
    // 4 rows.
    EXPECT_EQ((std::vector<int>{rects[1].left, rects[1].top, rects[1].width, rects[1].height}),
              (std::vector<int>{256, 256, 44, 4})) << "cut at the grid's edges";
    // Taking removes the marks, so a second take over the same clip finds nothing.
    EXPECT_FALSE(cells.Any());
    EXPECT_TRUE(cells.TakeRects(XR_RECT{0, 0, 300, 260}).empty());

    // A whole grid comes back as one rectangle; an empty clip takes nothing.
    cells.MarkAll();
    EXPECT_TRUE(cells.TakeRects(XR_RECT{0, 0, 0, 10}).empty());
    // The marks survived the empty clip above. A clip larger than the grid is allowed, and the
    // result ends at the grid's own 300 x 260.
    rects = cells.TakeRects(XR_RECT{-100, -100, 1000, 1000});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ((std::vector<int>{rects[0].left, rects[0].top, rects[0].width, rects[0].height}),
              (std::vector<int>{0, 0, 300, 260}));
}

TEST(ChangedCells, MergeAddsMarksAndAGridOfAnotherSizeMarksEverything)
{
    CChangedCells a, b, other;
    a.Resize(128, 128);
    b.Resize(128, 128);
    other.Resize(64, 64);
    // Each grid starts wholly marked, so without these clears the merge below would have nothing
    // left to add.
    a.Clear();
    b.Clear();
    b.Mark(70, 70, 1, 1);
    a.Merge(b);
    EXPECT_EQ(Marked(a), (Squares{{1, 1}}));
    other.Clear();
    a.Merge(other);
    EXPECT_EQ(Marked(a).size(), 1u) << "an unmarked grid of another size adds nothing";
    other.Mark(0, 0, 1, 1);
    // Squares of grids of different sizes do not correspond, so one mark in the other grid makes
    // the whole 2 x 2 grid count as changed.
    a.Merge(other);
    EXPECT_EQ(Marked(a).size(), 4u);
}

TEST_F(Textures, DrawingRecordsWhereTheTextureChanged)
{
    StoreViewSize(256, 256);
    StoreViewOrtho(256, 256);
    // The source is given a size and no pixels, since this test looks only at where drawing is
    // recorded and not at its colours.
    CTexture2D source(64, 64);
    CDisplayTexture from(256, 256);
    from.ClearFBO(0, 255, 0, 255);
    // The turned quad is not followed square by square: a draw with a transform is expected to
    // mark the whole texture.
    const TRAffineTransform turn = TRAffineTransformMake(0, 1, -1, 0, 200, 0);
    // An empty list means every square here, unlike in the ChangedCells cases, where it means
    // none. Tiles mark everything too, although three tiles of 10 pixels each way would fit into
    // the first square.
    struct Case {
        const char* name;
        std::function<void(CDisplayTexture&)> draw;
        Squares expected;  // empty: every square
    } cases[] = {
        {"a clear of a rect", [](CDisplayTexture& t) { const TR_RECT r{70, 10, 10, 10}; t.ClearFBO(1, 2, 3, 4, &r); },
         {{1, 0}}},
        {"a clear whose rounding reaches the next square",
         [](CDisplayTexture& t) { const TR_RECT r{63.5f, 100, 0.5f, 1}; t.ClearFBO(1, 2, 3, 4, &r); }, {{0, 1}, {1, 1}}},
        {"a texture into a rect", [&](CDisplayTexture& t) { t.UpdateTextureToFBOInRect(&source, 130, 200, 60, 50, 1, 1, true); },
         {{2, 3}}},
        {"a display texture into a rect",
         [&](CDisplayTexture& t) { t.UpdateTextureToFBOInRect(&from, 0, 60, 10, 10, 1, 1, true); }, {{0, 0}, {0, 1}}},
        {"a copied rect", [&](CDisplayTexture& t) { t.CopyRect(&from, XR_RECT{192, 192, 64, 64}, true); }, {{3, 3}}},
        {"tiles", [&](CDisplayTexture& t) { t.UpdateTextureToFBOInRect(&source, 0, 0, 10, 10, 3, 3, true); }, {}},
        {"a transformed texture",
         [&](CDisplayTexture& t) { t.UpdateTextureToFBOInRect(&from, 0, 0, 10, 10, 1, 1, true, &turn); }, {}},
        {"a whole clear", [](CDisplayTexture& t) { t.ClearFBO(9, 9, 9, 9); }, {}},
        {"an upload", [](CDisplayTexture& t) { std::vector<uint8_t> p(256 * 256 * 4, 7); t.UpdateData(p.data(), 256, 256); }, {}},
    };
    // Examples: columns 130 to 189 and rows 200 to 249 fall into square (2, 3), and rows 60 to 69
    // cross the edge at 64. The rounded clear starts at 63.5 + 0.5 = 64, so column 1 is marked
    // along with column 0, where the rect itself begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDisplayTexture texture(256, 256);
        CChangedCells taken;
        taken.Resize(256, 256);
        // The receiving grid is emptied first, so the 16 marks found after the take must have come
        // from the texture.
        taken.Clear();
        texture.TakeChangedCells(taken);
        EXPECT_EQ(Marked(taken).size(), 16u) << "a new texture counts as changed everywhere";
        EXPECT_FALSE(texture.GetChangedCells().Any()) << "taking moves the marks";
        c.draw(texture);
        if (c.expected.empty()) {
            EXPECT_EQ(Marked(texture.GetChangedCells()).size(), 16u);
        } else
            EXPECT_EQ(Marked(texture.GetChangedCells()), c.expected);
    }

    // Reading, and a clear of a texture known to be clear, change nothing.
    CDisplayTexture texture(256, 256);
    CChangedCells taken;
    taken.Resize(256, 256);
    // This take only empties the texture's grid; what ends up in taken is not looked at, so it
    // need not be cleared before.
    texture.TakeChangedCells(taken);
    std::vector<uint8_t> pixels(256 * 256 * 4);
    texture.GetPixelData(pixels.data());
    texture.ClearFBO(0, 0, 0, 0);
    EXPECT_FALSE(texture.GetChangedCells().Any());
    EXPECT_TRUE(texture.DrawsNothing());
    // An alpha of 1 is enough to end the known-clear state, even with all colours at zero.
    texture.ClearFBO(0, 0, 0, 1);
    EXPECT_FALSE(texture.DrawsNothing());
}

TEST_F(Textures, CopyRectCopiesTheSameRectOverOrReplacing)
{
    CDisplayTexture source(128, 128), target(128, 128);
    source.ClearFBO(0, 0, 0, 0);
    const TR_RECT half{0, 0, 128, 64};  // the upper half, y down
    // Half-transparent blue, premultiplied. The lower half stays transparent, so one copied rect
    // tests both kinds of source pixel.
    source.ClearFBO(0, 0, 128, 128, &half);
    for (const bool blend : {true, false}) {
        SCOPED_TRACE(blend ? "over" : "replacing");
        // The ground is laid anew for each pass, since the copy before it changed the target.
        target.ClearFBO(255, 0, 0, 255);
        // A rect across both halves, y down from the top: columns 10..49, rows 40..89.
        EXPECT_EQ(target.CopyRect(&source, XR_RECT{10, 40, 40, 50}, blend), 0);
        const Image out = ReadAll(target);  // rows bottom first
        // Turns a row counted from the top into one of the read image: with 128 rows, yDown 0 is
        // row 127.
        auto at = [&](int x, int yDown) { return out.word(x, 127 - yDown); };
        // The next four pixels each lie one step outside a side of the rect, which ends before
        // column 50 and row 90.
        EXPECT_EQ(at(9, 50), kRed) << "left of the rect";
        EXPECT_EQ(at(50, 50), kRed) << "right of the rect";
        EXPECT_EQ(at(20, 39), kRed) << "above the rect";
        EXPECT_EQ(at(20, 90), kRed) << "below the rect";
        // Over red the result is 255 - 128 = 127 red, 128 blue and full alpha, while replacing
        // leaves the source's own half-transparent blue.
        EXPECT_LE(gputest::ChannelDistance(at(10, 40), blend ? rgba(127, 0, 128, 255) : rgba(0, 0, 128, 128)), 1);
        EXPECT_LE(gputest::ChannelDistance(at(49, 63), blend ? rgba(127, 0, 128, 255) : rgba(0, 0, 128, 128)), 1);
        // Row 64 is the first of the transparent half: blending keeps the red there, and replacing
        // wipes it out.
        EXPECT_EQ(at(10, 64), blend ? kRed : kClear) << "the transparent half";
        EXPECT_EQ(at(49, 89), blend ? kRed : kClear);
    }
    CDisplayTexture other(64, 128);
    // A refused copy returns -1 where a finished one returns 0. A source of another size, a null
    // source and a rect without width are all refused.
    EXPECT_EQ(target.CopyRect(&other, XR_RECT{0, 0, 10, 10}, true), -1) << "sources of another size are refused";
    EXPECT_EQ(target.CopyRect(nullptr, XR_RECT{0, 0, 10, 10}, true), -1);
    EXPECT_EQ(target.CopyRect(&source, XR_RECT{0, 0, 0, 10}, true), -1);
}

TEST_F(Textures, DrawReplacingShowsTheTextureWithoutBlending)
{
    StoreViewSize(32, 32);
    StoreViewOrtho(32, 32);
    CDisplayTexture display(16, 16);
    display.ClearFBO(128, 0, 0, 128);
    OffscreenTarget view(32, 32);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Blending is on when the call is made, so the draw must switch it off itself; otherwise the
    // blue ground would show through as 127.
    glEnable(GL_BLEND);
    display.DrawReplacing(4, 2, 16, 16, 0, 1, 0, 1);  // GL x 4..20, y 14..30
    EXPECT_LE(gputest::ChannelDistance(view.pixel(4, 14), rgba(128, 0, 0, 128)), 1);
    EXPECT_LE(gputest::ChannelDistance(view.pixel(19, 29), rgba(128, 0, 0, 128)), 1);
    EXPECT_EQ(view.pixel(20, 14), kBlue);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the caller's blending comes back";
    glDisable(GL_BLEND);

    // A clear texture through the default filter draws nothing; through another filter it is drawn.
    CDisplayTexture clear(16, 16);
    EXPECT_TRUE(clear.DrawsNothing());
    CImageFilter negative(0, 1);
    // The pixels do not change here, only the filter, and the answer follows it both ways.
    clear.SetImageFilter(&negative, 1.0f);
    EXPECT_FALSE(clear.DrawsNothing());
    clear.SetImageFilter(nullptr, 1.0f);
    EXPECT_TRUE(clear.DrawsNothing());
}

}  // namespace

namespace {

// Pixels of area (y down) that the boxes hold, each box counted where it lies: every held pixel once, none else.
std::vector<int> CoverageCounts(const TR_RECT& area, const std::vector<TR_RECT>& boxes)
{
    const int w = int(area.width), h = int(area.height);
    // One counter for each pixel of the area. A box pixel outside appends an entry, so the vector
    // grows past w * h and the caller can tell from its size alone. Coordinates are cut to int, so
    // this suits areas and boxes on whole pixels.
    std::vector<int> counts(size_t(w) * size_t(h), 0);
    for (const TR_RECT& b : boxes)
        for (int y = int(b.y); y < int(b.y + b.height); ++y)
            for (int x = int(b.x); x < int(b.x + b.width); ++x)
                if (x >= int(area.x) && y >= int(area.y) && x < int(area.x) + w && y < int(area.y) + h)
                    ++counts[size_t(y - int(area.y)) * size_t(w) + size_t(x - int(area.x))];
                else
                    counts.push_back(-1);  // a box outside the area
    return counts;
}

}  // namespace

TEST(UncoveredBoxes, HoldEveryPixelNoCoverHoldsOnce)
{
    const TR_RECT area{10, 20, 60, 40};
    struct Case {
        const char* what;
        std::vector<XR_RECT> covered;
    };
    const Case cases[] = {
        {"no cover", {}},
        {"a cover in the middle", {{30, 30, 10, 10}}},
        {"a cover past the area's edges", {{0, 0, 30, 100}}},
        {"overlapping covers", {{20, 25, 20, 20}, {30, 35, 25, 10}, {25, 22, 5, 5}}},
        {"a cover outside", {{100, 100, 5, 5}}},
        {"empty covers", {{30, 30, 0, 10}, {30, 30, 10, -4}}},
        {"covers meeting edge to edge", {{10, 20, 30, 40}, {40, 20, 30, 20}}},
    };
    // Each pixel is compared with a direct test against every cover, so the boxes may be cut in
    // any way as long as they hold the right pixels. A count of 2 would mean overlapping boxes,
    // and 0 outside the covers a gap.
    for (const Case& c : cases) {
        const std::vector<TR_RECT> boxes = CDisplayTexture::UncoveredBoxes(area, c.covered);
        const std::vector<int> counts = CoverageCounts(area, boxes);
        // The size is checked before the loop, as appended entries mean that some box left the
        // area.
        ASSERT_EQ(counts.size(), size_t(60 * 40)) << c.what << ": a box reaches outside the area";
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                // Back from the counter's position to the area's own coordinates, which start at
                // (10, 20).
                const int px = 10 + x, py = 20 + y;
                bool covered = false;
                for (const XR_RECT& r : c.covered)
                    covered = covered ||
                              (px >= r.left && px < r.left + r.width && py >= r.top && py < r.top + r.height);
                // A cover with no width or a negative height holds no pixel in this test either,
                // so the empty covers leave the whole area to be drawn.
                ASSERT_EQ(counts[size_t(y) * 60 + size_t(x)], covered ? 0 : 1) << c.what << " at " << px << ", " << py;
            }
    }
    EXPECT_EQ(CDisplayTexture::UncoveredBoxes(area, {}).size(), 1u) << "the area itself, in one piece";
    // The cover from 0 to 100 contains the area's 10 to 70 by 20 to 60, so nothing is left.
    EXPECT_TRUE(CDisplayTexture::UncoveredBoxes(area, {{0, 0, 100, 100}}).empty());
}

TEST_F(Textures, DrawReplacingLeavesTheCoveredRectanglesAsTheyAre)
{
    StoreViewSize(32, 32);
    StoreViewOrtho(32, 32);
    // A picture whose every texel differs, so that a texel drawn in the wrong place shows.
    CDisplayTexture display(16, 16);
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; ++i) {
        // Red alone runs from 0 to 255 over the 256 texels, so no two are equal; blue wraps around
        // in its byte, which does no harm.
        texels[size_t(i) * 4] = uint8_t(i);
        texels[size_t(i) * 4 + 1] = uint8_t(255 - i);
        texels[size_t(i) * 4 + 2] = uint8_t(i * 7);
        texels[size_t(i) * 4 + 3] = 255;
    }
    display.UpdateData(texels.data(), 16, 16);
    OffscreenTarget whole(32, 32);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A draw without covers supplies the expected pixels, so the comparison tests only the cutting
    // and not how texels are sampled.
    display.DrawReplacing(4, 2, 16, 16, 0, 1, 0, 1);
    const std::vector<uint8_t> expected = whole.readPixels();
    OffscreenTarget cut(32, 32);
    // The clear colour is still the blue set above, so both targets start from the same ground.
    glClear(GL_COLOR_BUFFER_BIT);
    // y down: view rows 5..9 of columns 8..13, and a cover reaching past the picture's right edge.
    display.DrawReplacing(4, 2, 16, 16, 0, 1, 0, 1, {XR_RECT{8, 5, 6, 5}, XR_RECT{18, 10, 10, 3}});
    const std::vector<uint8_t> drawn = cut.readPixels();
    for (int yDown = 0; yDown < 32; ++yDown)
        for (int x = 0; x < 32; ++x) {
            // The second cover ends at column 28, but no upper limit is needed: the picture ends
            // at column 20, and beyond it both targets show the blue ground.
            const bool covered =
                (x >= 8 && x < 14 && yDown >= 5 && yDown < 10) || (x >= 18 && yDown >= 10 && yDown < 13);
            const size_t at = (size_t(31 - yDown) * 32 + size_t(x)) * 4;  // rows bottom first
            const uint32_t got = rgba(drawn[at], drawn[at + 1], drawn[at + 2], drawn[at + 3]);
            // A covered pixel must still hold the ground, and every other one must match the uncut
            // draw exactly. A shift of texels at a cut edge would show at once.
            const uint32_t want =
                covered ? kBlue : rgba(expected[at], expected[at + 1], expected[at + 2], expected[at + 3]);
            ASSERT_EQ(got, want) << "at " << x << ", " << yDown;
        }
}
