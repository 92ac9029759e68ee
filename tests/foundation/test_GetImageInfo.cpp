/*
 * Exercises GetImageInfo in its two uses: as a size query when the buffer is null, and as a
 * decoder into memory the caller has sized. Most tests draw a picture, save it in the fixture's
 * temporary folder, call the function and compare pixels or fill bytes. Width and height travel
 * both ways: they carry the requested size in and the resulting size out, and a negative height
 * asks for the top row first. A failed call is expected to return -1 and leave both numbers and
 * the buffer as they were.
 */
#include "PlatformHelpers.h"

#include "ImageFixtures.h"
#include "TempDir.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Pixel = std::vector<int>;  // r, g, b, a

// The row counts from the start of the buffer, not from the top of the picture. With width 3, x 1
// and row 2 the pixel starts at byte (2 * 3 + 1) * 4 = 28. The casts come before the
// multiplication so that it is not done in int.
Pixel At(const std::vector<unsigned char>& buf, int width, int x, int row)
{
    const size_t i = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {buf[i], buf[i + 1], buf[i + 2], buf[i + 3]};
}

// Compares channel by channel, so one channel beyond the tolerance fails the pixel. Both arguments
// must hold four values.
bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    }
    return true;
}

std::string Show(const Pixel& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

class ImageDecode : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to write into.
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }
    // The resource root is process-wide, so one that points into this test's temporary folder must
    // not carry over to later tests.
    void TearDown() override { SetResourceRoot(""); }

    // Decodes into a buffer prefilled with 0xAB, so untouched or uncleared bytes show.
    int decode(const std::string& path, int& width, int& height, std::vector<unsigned char>& buf, int isResource = 0,
               int byteOrderFlag = 1)
    {
        // Sized from the requested numbers before the call may change them; 4 x -4 gives 64 bytes.
        // The width must not be negative here, because the cast would turn it into a huge size.
        buf.assign(static_cast<size_t>(width) * static_cast<size_t>(std::abs(height)) * 4, 0xAB);
        return GetImageInfo(path.c_str(), isResource, &width, &height, buf.data(), byteOrderFlag);
    }

    tavrin::test::TempDir m_dir;
};

// The file's content decides, not its name: a text file called text.png fails just like notes.txt.
TEST_F(ImageDecode, SizeQueryAnswersReadableImagesOnly)
{
    QImage png(300, 200, QImage::Format_ARGB32);
    png.fill(qRgba(1, 2, 3, 255));
    QImage jpg(64, 48, QImage::Format_RGB32);
    jpg.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(fixtures::Save(png, m_dir.file("p.png"), "PNG"));
    ASSERT_TRUE(fixtures::Save(jpg, m_dir.file("j.jpg"), "JPG"));
    ASSERT_TRUE(fixtures::WriteText(m_dir.file("notes.txt"), "not an image\n"));
    ASSERT_TRUE(fixtures::WriteText(m_dir.file("text.png"), "a text file with an image's name\n"));
    ASSERT_TRUE(fixtures::WriteText(m_dir.file("empty.png"), ""));

    struct Case {
        std::string file;
        int result, width, height;
    };
    const std::vector<Case> cases = {
        {"p.png", 0, 300, 200},     {"j.jpg", 0, 64, 48},       {"notes.txt", -1, -7, -9},
        {"text.png", -1, -7, -9},   {"empty.png", -1, -7, -9},  {"missing.png", -1, -7, -9},
        {"", -1, -7, -9},  // the folder itself
    };
    for (const Case& c : cases) {
        // Start values that no picture could have, so the table can tell "not written" from
        // "written as zero".
        int w = -7, h = -9;
        EXPECT_EQ(GetImageInfo(m_dir.file(c.file).c_str(), 0, &w, &h, nullptr, 1), c.result) << c.file;
        EXPECT_EQ(w, c.width) << c.file;
        EXPECT_EQ(h, c.height) << c.file;
    }
    int w = 0, h = 0;
    // A null path and a null width pointer are each refused, the second even though the file is
    // readable.
    EXPECT_EQ(GetImageInfo(nullptr, 0, &w, &h, nullptr, 1), -1);
    EXPECT_EQ(GetImageInfo(m_dir.file("p.png").c_str(), 0, nullptr, &h, nullptr, 1), -1);
}

TEST_F(ImageDecode, UnreadableFilesFailTheDecodeAndLeaveTheBufferAlone)
{
    ASSERT_TRUE(fixtures::WriteText(m_dir.file("notes.txt"), "not an image\n"));
    for (const std::string& file : {std::string("notes.txt"), std::string("missing.png")}) {
        int w = 4, h = -4;
        std::vector<unsigned char> buf;
        EXPECT_EQ(decode(m_dir.file(file), w, h, buf), -1) << file;
        EXPECT_EQ(h, -4) << file;
        // The 64 bytes are the 4 x 4 pixels asked for, at four bytes each. The height also keeps
        // its minus sign, so nothing is normalised before the failure.
        EXPECT_EQ(buf, std::vector<unsigned char>(64, 0xAB)) << file;
    }
}

// Each colour channel is expected as channel * alpha / 255. For (200, 100, 40) at alpha 64 that is
// 50.2, 25.1 and 10.04, so 50, 25, 10. The tolerance of 1 allows for either way of rounding.
TEST_F(ImageDecode, PixelsComeBackPremultiplied)
{
    struct Case {
        QRgb drawn;
        Pixel expected;
    };
    const std::vector<Case> cases = {
        {qRgba(255, 0, 0, 128), {128, 0, 0, 128}},      // half-transparent red: red byte equals alpha
        {qRgba(255, 255, 255, 0), {0, 0, 0, 0}},        // fully transparent white
        {qRgba(0, 255, 0, 255), {0, 255, 0, 255}},      // opaque green
        {qRgba(200, 100, 40, 64), {50, 25, 10, 64}},
    };
    QImage image(static_cast<int>(cases.size()), 1, QImage::Format_ARGB32);
    for (size_t i = 0; i < cases.size(); ++i)
        image.setPixel(static_cast<int>(i), 0, cases[i].drawn);
    ASSERT_TRUE(fixtures::Save(image, m_dir.file("alpha.png"), "PNG"));

    // A single row keeps this test independent of row order.
    int w = image.width(), h = 1;
    std::vector<unsigned char> buf;
    ASSERT_EQ(decode(m_dir.file("alpha.png"), w, h, buf), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Pixel got = At(buf, w, static_cast<int>(i), 0);
        EXPECT_TRUE(Near(got, cases[i].expected, 1)) << "pixel " << i << ": " << Show(got);
    }
    EXPECT_EQ(buf[2], 0);  // the red pixel's blue byte: R, G, B, A order
    // Exact, unlike the comparisons above: full red times alpha 128 must come out as 128 itself.
    EXPECT_EQ(buf[0], buf[3]);
}

TEST_F(ImageDecode, RowsRunBottomUpUnlessTheHeightIsNegative)
{
    // Red and green depend on y and blue on x, so a flipped, mirrored or shifted result shows up.
    // The values stay within a byte: red runs from 10 to 190, green from 200 down to 80, blue from
    // 0 to 60. PNG is lossless and the pixels are opaque, so they can be compared exactly.
    const int width = 3, height = 4;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(10 + 60 * y, 200 - 40 * y, 30 * x, 255));
    ASSERT_TRUE(fixtures::Save(image, m_dir.file("rows.png"), "PNG"));

    struct Case {
        int askedHeight;
        int byteOrderFlag;
        bool topDown;
    };
    // Both flag values are paired with both signs, and the expected order follows the sign alone;
    // the flag must make no difference.
    for (const Case& c : {Case{height, 1, false}, Case{-height, 1, true}, Case{height, 0, false},
                          Case{-height, 0, true}}) {
        // Fresh copies for each case, because the call writes the height back as positive and
        // would lose the sign for the next one.
        int w = width, h = c.askedHeight;
        std::vector<unsigned char> buf;
        ASSERT_EQ(decode(m_dir.file("rows.png"), w, h, buf, 0, c.byteOrderFlag), 0) << c.askedHeight;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);  // written back positive
        for (int row = 0; row < height; ++row) {
            const int y = c.topDown ? row : height - 1 - row;
            for (int x = 0; x < width; ++x) {
                const Pixel expected = {10 + 60 * y, 200 - 40 * y, 30 * x, 255};
                EXPECT_EQ(At(buf, w, x, row), expected)
                    << "asked height " << c.askedHeight << " flag " << c.byteOrderFlag << " row " << row;
            }
        }
    }
}

TEST_F(ImageDecode, PictureIsScaledToTheAskedSize)
{
    // Quadrants of a 300 x 200 picture; decoded at half size and at a stretched size.
    QImage image(300, 200, QImage::Format_ARGB32);
    const QRgb tl = qRgb(255, 0, 0), tr = qRgb(0, 255, 0), bl = qRgb(0, 0, 255), br = qRgb(255, 255, 255);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            image.setPixel(x, y, y < 100 ? (x < 150 ? tl : tr) : (x < 150 ? bl : br));
    ASSERT_TRUE(fixtures::Save(image, m_dir.file("quads.png"), "PNG"));

    // The first size keeps the 3:2 shape and the second does not, so a decoder that preserved the
    // proportions and left borders would fail the corner probes.
    for (const QSize size : {QSize(150, 100), QSize(40, 90)}) {
        // Top-down order makes a probe's y the same in the buffer as in the picture.
        int w = size.width(), h = -size.height();
        std::vector<unsigned char> buf;
        ASSERT_EQ(decode(m_dir.file("quads.png"), w, h, buf), 0);
        // The height is positive again after the call. Quarter points, such as 37 and 25 for 150 x
        // 100, lie well inside the quadrants, away from the edges where scaling may blend two
        // colours.
        const int qx = w / 4, qy = h / 4;
        const struct {
            int x, y;
            Pixel expected;
        } probes[] = {
            {qx, qy, {255, 0, 0, 255}},
            {w - 1 - qx, qy, {0, 255, 0, 255}},
            {qx, h - 1 - qy, {0, 0, 255, 255}},
            {w - 1 - qx, h - 1 - qy, {255, 255, 255, 255}},
            {0, 0, {255, 0, 0, 255}},
            {w - 1, h - 1, {255, 255, 255, 255}},
        };
        for (const auto& p : probes) {
            const Pixel got = At(buf, w, p.x, p.y);
            EXPECT_TRUE(Near(got, p.expected, 2))
                << size.width() << "x" << size.height() << " at " << p.x << "," << p.y << ": " << Show(got);
        }
    }
}

// A solid picture makes the row order irrelevant. JPEG is lossy, hence the wider tolerance of 4,
// and it carries no alpha, so 255 is expected.
TEST_F(ImageDecode, JpegDecodes)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(fixtures::Save(image, m_dir.file("solid.jpg"), "JPG"));
    int w = 16, h = 16;
    std::vector<unsigned char> buf;
    ASSERT_EQ(decode(m_dir.file("solid.jpg"), w, h, buf), 0);
    EXPECT_TRUE(Near(At(buf, w, 8, 8), {200, 100, 50, 255}, 4)) << Show(At(buf, w, 8, 8));
}

TEST_F(ImageDecode, BadRequestedSizesAreRefusedWithoutTouchingAnything)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 255));
    ASSERT_TRUE(fixtures::Save(image, m_dir.file("ok.png"), "PNG"));
    struct Case {
        int width, height;
    };
    // A negative width is refused, while a negative height is refused only beyond the limit.
    // INT_MIN needs its own cases because its absolute value does not fit in an int, so a check
    // that negates first would overflow.
    for (const Case c : {Case{0, 8}, Case{8, 0}, Case{-8, 8}, Case{kMaxImageSide + 1, 1}, Case{1, kMaxImageSide + 1},
                         Case{1, -kMaxImageSide - 1}, Case{1, INT_MIN}, Case{INT_MIN, 1}}) {
        int w = c.width, h = c.height;
        // Far smaller than an 8 x 8 picture needs, which is 256 bytes; the refusal has to come
        // before any pixel is written.
        unsigned char buf[16];
        std::fill(std::begin(buf), std::end(buf), 0xAB);
        EXPECT_EQ(GetImageInfo(m_dir.file("ok.png").c_str(), 0, &w, &h, buf, 1), -1) << c.width << "x" << c.height;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(std::count(std::begin(buf), std::end(buf), 0xAB), 16);
    }
}

// Collects Qt's messages: a decoder that started on a huge image would complain about Qt's allocation limit.
std::vector<std::string> g_qtMessages;
// A plain function because Qt takes a function pointer as its handler, which is why the messages
// go to a global.
void CollectQtMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_qtMessages.push_back(text.toStdString());
}

TEST_F(ImageDecode, OversizedHeaderIsRefusedBeforeDecoding)
{
    ASSERT_TRUE(fixtures::WritePngClaimingSize(m_dir.file("huge.png"), 100000, 100000));
    ASSERT_TRUE(fixtures::WritePngClaimingSize(m_dir.file("wide.png"), kMaxImageSide + 1, 1));
    ASSERT_TRUE(fixtures::WritePngClaimingSize(m_dir.file("widest.png"), kMaxImageSide, 1));

    g_qtMessages.clear();
    // The handler is process-wide. Results are kept in locals while it is installed, and it is put
    // back before the checks begin.
    const QtMessageHandler previous = qInstallMessageHandler(CollectQtMessage);
    int w = -1, h = -1;
    const int hugeSize = GetImageInfo(m_dir.file("huge.png").c_str(), 0, &w, &h, nullptr, 1);
    const int hugeW = w, hugeH = h;
    // Asking for only 4 x 4 shows that the limit applies to the size the file claims, not just to
    // the size requested.
    w = 4;
    h = 4;
    unsigned char buf[64];
    std::fill(std::begin(buf), std::end(buf), 0xAB);
    const int hugeDecode = GetImageInfo(m_dir.file("huge.png").c_str(), 0, &w, &h, buf, 1);
    qInstallMessageHandler(previous);

    EXPECT_EQ(hugeSize, -1);
    EXPECT_EQ(hugeW, -1);
    EXPECT_EQ(hugeH, -1);
    EXPECT_EQ(hugeDecode, -1);
    EXPECT_EQ(std::count(std::begin(buf), std::end(buf), 0xAB), 64);
    // A silent log means Qt did not complain about the size. The message part is evaluated only
    // when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(g_qtMessages.empty()) << g_qtMessages.front();

    // The cap is on each side, at the header: one pixel over is refused, the limit itself is answered.
    w = h = -1;
    EXPECT_EQ(GetImageInfo(m_dir.file("wide.png").c_str(), 0, &w, &h, nullptr, 1), -1);
    // This file still holds pixel data for 2 x 2, so the claimed width can only come from the
    // header.
    EXPECT_EQ(GetImageInfo(m_dir.file("widest.png").c_str(), 0, &w, &h, nullptr, 1), 0);
    EXPECT_EQ(w, kMaxImageSide);
    EXPECT_EQ(h, 1);
}

TEST_F(ImageDecode, ResourceFlagLooksTheNameUpInTheResourceFolder)
{
    const std::string root = m_dir.file("Resources");
    ASSERT_TRUE(std::filesystem::create_directories(root));
    QImage image(6, 2, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 255, 255));
    // One odd pixel in the corner is enough to tell the top row from the bottom one.
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));  // top-left
    ASSERT_TRUE(fixtures::Save(image, root + "/paper.png", "PNG"));
    ASSERT_TRUE(fixtures::Save(image, m_dir.file("outside.png"), "PNG"));
    SetResourceRoot(root);

    int w = 0, h = 0;
    ASSERT_EQ(GetImageInfo("paper.png", 1, &w, &h, nullptr, 1), 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 2);
    std::vector<unsigned char> buf;
    // Uses the size just queried, so the buffer is 6 * 2 * 4 = 48 bytes, and the positive height
    // asks for bottom-up rows.
    ASSERT_EQ(decode("paper.png", w, h, buf, 1), 0);
    EXPECT_EQ(At(buf, w, 0, 1), (Pixel{255, 0, 0, 255}));  // bottom-up: the top row is the last
    EXPECT_EQ(At(buf, w, 0, 0), (Pixel{0, 0, 255, 255}));

    // The first and last names point at files that exist, seen from the resource folder or the
    // folder above it, so they fail because of how they are written and not because nothing is
    // there. "paper" lacks the extension, which is not filled in.
    for (const char* name : {"../outside.png", "paper", "missing.png", "Resources/paper.png"}) {
        w = h = -3;
        EXPECT_EQ(GetImageInfo(name, 1, &w, &h, nullptr, 1), -1) << name;
        EXPECT_EQ(w, -3) << name;
    }
    // Without the flag the name is a path.
    EXPECT_EQ(GetImageInfo((root + "/paper.png").c_str(), 0, &w, &h, nullptr, 1), 0);
}

}  // namespace
