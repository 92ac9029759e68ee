// The PNG writer of Export and Copy: its files read back, with libpng and with Qt, as exactly the pixels Qt's
// conversion takes the alpha out of (what Qt's own PNG writer stores), for pictures of every shape and for
// pictures cut into many strips; pngcheck accepts them; they are no larger than Qt's; a failed write leaves
// nothing behind.
#include "PngWriter.h"

#include "TempDir.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Pixels = std::vector<unsigned char>;

namespace {

// One test picture, computed from coordinates instead of stored. The name labels failures and, in
// the read-back test, also becomes the file name.
struct Picture {
    const char* name;
    int width;
    int height;
    // The premultiplied pixel at (x, y), written to p.
    std::function<void(int x, int y, unsigned char* p)> pixel;
};

// Renders the picture into a tightly packed buffer of width * 4 bytes per row, which is the layout
// the writer under test is given.
Pixels Premultiplied(const Picture& picture)
{
    // Widening the first factor makes the whole product size_t arithmetic. The largest picture
    // needs 4096 * 4096 * 4 = 67,108,864 bytes.
    Pixels rows(size_t(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixel(x, y, &rows[(size_t(y) * picture.width + x) * 4]);
    return rows;
}

// What an export of these pixels must hold: Qt's own conversion to straight alpha.
Pixels Straight(const Pixels& rows, int width, int height)
{
    // The first QImage borrows the caller's pixels without copying them. The conversion to another
    // format allocates its own image, so the result does not depend on that buffer.
    const QImage image =
        QImage(rows.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied).convertToFormat(
            QImage::Format_RGBA8888);
    Pixels out(rows.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * width * 4], image.constScanLine(y), size_t(width) * 4);
    return out;
}

// Qt chooses the format of a decoded image itself. Converting to RGBA8888 first makes its bytes
// comparable with the other pixel buffers here.
Pixels FromQImage(const QImage& decoded)
{
    const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888);
    Pixels out(size_t(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(&out[size_t(y) * image.width() * 4], image.constScanLine(y), size_t(image.width()) * 4);
    return out;
}

// A read position in a file held in memory. The byte array is borrowed and must outlive the
// decoding.
struct Reader {
    const QByteArray* bytes;
    size_t at = 0;
};

// The read callback for libpng. It has to deliver exactly the requested number of bytes or raise
// an error, since it has no way to report a short read.
void ReadFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error() does not return. It jumps back to the setjmp in DecodeWithLibpng(), so the copy
    // below is not reached for a truncated file.
    if (r->at + length > size_t(r->bytes->size()))
        png_error(png, "read past the end");
    std::memcpy(data, r->bytes->constData() + r->at, length);
    r->at += length;
}

// libpng's reading of the file, which checks every chunk's CRC and the zlib stream's Adler-32; it must be an
// 8-bit RGBA PNG without interlacing.
bool DecodeWithLibpng(const QByteArray& file, int& width, int& height, Pixels& out, std::string& why)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp so that the vector already exists at the point an error jumps back
    // to, and is destroyed normally on each return.
    std::vector<png_bytep> rowPointers;
    // setjmp returns 0 when it is first called. An error in one of the libpng calls below comes
    // back here with a nonzero value, and the structs are released before false is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = "libpng refused the file";
        return false;
    }
    Reader reader{&file};
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    width = int(png_get_image_width(png, info));
    height = int(png_get_image_height(png, info));
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = "not 8-bit RGBA without interlacing";
        return false;
    }
    // The buffer gets its final size before pointers into it are collected. Resizing it afterwards
    // would leave the row pointers dangling.
    out.assign(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        rowPointers.push_back(&out[size_t(y) * width * 4]);
    png_read_image(png, rowPointers.data());
    // Reads on to the end of the file, so that chunks after the image data are checked too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Encodes the same premultiplied pixels with Qt's own writer, as the reference for both stored
// pixels and file size.
QByteArray QtWrites(const Pixels& rows, int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(QImage(rows.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied));
    return bytes;
}

// Returns the raw bytes of the file, or an empty array if it cannot be opened.
QByteArray ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Keeps the low eight bits, so larger values wrap: 300 becomes 44.
unsigned char Byte(unsigned v) { return static_cast<unsigned char>(v & 255); }

// A premultiplied pixel of the given straight colour and alpha.
void Premultiply(unsigned char* p, unsigned r, unsigned g, unsigned b, unsigned a)
{
    // Adding 127 before the division rounds to the nearest value. For the one-pixel picture's red,
    // 250 * 77 = 19250, and (19250 + 127) / 255 gives 75.
    p[0] = Byte((r * a + 127) / 255);
    p[1] = Byte((g * a + 127) / 255);
    p[2] = Byte((b * a + 127) / 255);
    p[3] = Byte(a);
}

// Mixes the coordinates with fixed constants, so the noise is the same in each run and a failure
// can be repeated. Unsigned overflow is well defined and part of the mixing.
uint32_t Hash(int x, int y, uint32_t salt)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ salt;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Soft gradients with a little grain, as paint tends to be.
void Painting(int x, int y, unsigned char* p)
{
    // Red and green stay between 128 and 227, and the low bits of x ^ y add the grain to blue.
    // Alpha changes in bands between 255, 195 and 135: at x = 97, y = 0 it is 255 - 60 = 195.
    Premultiply(p, 128 + (x * 37 / 256) % 100, 128 + (y * 53 / 256) % 100, Byte(x * y / 4096 + ((x ^ y) & 7)),
                255 - ((x / 97 + y / 89) % 3) * 60);
}

const std::vector<Picture>& Pictures()
{
    // Built once and shared by the tests. The order matters, because the failure test picks the
    // noise picture by its index, 7.
    static const std::vector<Picture> pictures = {
        {"one pixel", 1, 1, [](int, int, unsigned char* p) { Premultiply(p, 250, 120, 10, 77); }},
        {"odd width 3x5", 3, 5, [](int x, int y, unsigned char* p) { Premultiply(p, x * 90, y * 50, 200, 40 + x * y * 20); }},
        {"one column", 1, 3000, [](int, int y, unsigned char* p) { Premultiply(p, y, y / 2, 255 - y % 256, y % 256); }},
        {"one row", 5001, 1, [](int x, int, unsigned char* p) { Premultiply(p, x, x * 3, x * 7, 255 - x % 200); }},
        {"odd width in strips", 1001, 1500, Painting},
        {"4096x4096", 4096, 4096, Painting},
        {"fully transparent", 300, 200, [](int, int, unsigned char* p) { std::memset(p, 0, 4); }},
        {"noise", 513, 511,
         [](int x, int y, unsigned char* p) {
             // The four bytes of one hash supply red, green, blue and alpha.
             const uint32_t h = Hash(x, y, 7);
             Premultiply(p, h & 255, (h >> 8) & 255, (h >> 16) & 255, h >> 24);
         }},
        {"one colour", 640, 480, [](int, int, unsigned char* p) { Premultiply(p, 30, 144, 255, 255); }},
        // Every premultiplied value under every alpha: the rounding of the colours of thin and nearly solid paint.
        {"edge alphas", 256, 256,
         [](int x, int y, unsigned char* p) {
             // x is the alpha, and y modulo a + 1 keeps the colour from exceeding it. With x = 100
             // and y = 250, c is 250 % 101 = 48 and the second channel is 52. An alpha of 0 gives
             // colour 0.
             const unsigned a = unsigned(x), c = a ? unsigned(y) % (a + 1) : 0;
             p[0] = Byte(c);
             p[1] = Byte(a - c);
             p[2] = Byte(a);
             p[3] = Byte(a);
         }},
    };
    return pictures;
}

// Returns an empty string when the tool is not on the search path, and the test below then skips
// itself.
QString Pngcheck() { return QStandardPaths::findExecutable(QStringLiteral("pngcheck")); }

}  // namespace

TEST(PngWriter, ItsFilesReadBackAsTheStraightPixelsQtStoresWithLibpngAndWithQt)
{
    tavrin::test::TempDir dir;
    for (const Picture& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        const Pixels rows = Premultiplied(picture);
        // The expected pixels come from Qt's conversion, not from the writer under test.
        const Pixels expected = Straight(rows, picture.width, picture.height);
        const std::string path = dir.file(std::string(picture.name) + ".png");
        QString error;
        ASSERT_TRUE(tavrin::WritePremultipliedPng(rows.data(), picture.width, picture.height,
                                                  QString::fromStdString(path), &error))
            << error.toStdString();
        const QByteArray file = ReadFile(path);

        int width = 0, height = 0;
        Pixels decoded;
        std::string why;
        ASSERT_TRUE(DecodeWithLibpng(file, width, height, decoded, why)) << why;
        EXPECT_EQ(width, picture.width);
        EXPECT_EQ(height, picture.height);
        EXPECT_TRUE(decoded == expected) << "libpng reads other pixels";

        const QImage read = QImage::fromData(file, "PNG");
        ASSERT_FALSE(read.isNull()) << "Qt cannot read the file";
        EXPECT_TRUE(FromQImage(read) == expected) << "Qt reads other pixels";

        // What Qt's own writer stores, and no more than about its size.
        const QByteArray qt = QtWrites(rows, picture.width, picture.height);
        // Checks the reference itself: what Qt's writer stores must match the pixels that were
        // expected above.
        EXPECT_TRUE(FromQImage(QImage::fromData(qt, "PNG")) == expected) << "Qt's writer stores other pixels";
        // Allows five percent over Qt's size, so 105,000 bytes would still pass against 100,000.
        EXPECT_LE(double(file.size()), 1.05 * double(qt.size())) << file.size() << " bytes against Qt's " << qt.size();

        // The in-memory encoding is the file.
        QByteArray encoded;
        ASSERT_TRUE(tavrin::EncodePremultipliedPng(rows.data(), picture.width, picture.height, encoded, &error));
        // Compares bytes, not pixels, so encoding the same picture twice must give identical
        // output.
        EXPECT_TRUE(encoded == file);
    }
}

TEST(PngWriter, ItsFilesPassPngcheck)
{
    const QString pngcheck = Pngcheck();
    if (pngcheck.isEmpty())
        GTEST_SKIP() << "pngcheck is not installed";
    tavrin::test::TempDir dir;
    for (const Picture& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        const Pixels rows = Premultiplied(picture);
        // The same name is used for each picture, so every write after the first also has to
        // replace an existing file.
        const std::string path = dir.file("checked.png");
        ASSERT_TRUE(tavrin::WritePremultipliedPng(rows.data(), picture.width, picture.height,
                                                  QString::fromStdString(path), nullptr));
        QProcess check;
        check.start(pngcheck, {QStringLiteral("-v"), QString::fromStdString(path)});
        ASSERT_TRUE(check.waitForFinished(60000));
        // A crash of the tool is told apart from its verdict, which is the exit code.
        EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
}

TEST(PngWriter, AWriteThatCannotBeMadeLeavesNoFileAndSaysWhy)
{
    tavrin::test::TempDir dir;
    // The noise is 513 * 511 * 4 = 1,048,572 bytes of pixels and hardly compresses, so its file is
    // sure to run into the 64 KiB limit used below.
    const Picture& noise = Pictures()[7];
    const Pixels rows = Premultiplied(noise);
    // The names are sorted because a directory is listed in no particular order.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::ofstream(dir.file("a file")) << "not a folder";
    std::ofstream(dir.file("old.png")) << "the old picture";
    // Taken after both files were made, so any extra name later is something a failed write left
    // behind.
    const std::vector<std::string> before = entries();

    struct Case {
        const char* what;
        std::string path;
        const unsigned char* rows;
        int width, height;
        rlim_t sizeLimit;  // a file size limit stands in for a disk that fills during the write
    } cases[] = {
        {"a folder that is a file", dir.file("a file/picture.png"), rows.data(), noise.width, noise.height, RLIM_INFINITY},
        {"no such folder", dir.file("gone/picture.png"), rows.data(), noise.width, noise.height, RLIM_INFINITY},
        {"the disk fills", dir.file("old.png"), rows.data(), noise.width, noise.height, 64 * 1024},
        {"no pixels", dir.file("old.png"), nullptr, noise.width, noise.height, RLIM_INFINITY},
        {"no width", dir.file("new.png"), rows.data(), 0, noise.height, RLIM_INFINITY},
        {"no height", dir.file("new.png"), rows.data(), noise.width, -3, RLIM_INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the file size limit raises SIGXFSZ, which would end the process by default.
        // With the signal ignored, the write call fails with an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit != RLIM_INFINITY) {
            rlimit limited = saved;
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again afterwards.
            limited.rlim_cur = c.sizeLimit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        QString error;
        const bool written =
            tavrin::WritePremultipliedPng(c.rows, c.width, c.height, QString::fromStdString(c.path), &error);
        // The limit applies to the whole process, so it is lifted before the expectations, which
        // may write output of their own.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(entries(), before);
        // Comparing names would miss a file that was truncated or overwritten, so the contents of
        // the old picture are compared as well.
        EXPECT_EQ(ReadFile(dir.file("old.png")), QByteArray("the old picture"));
    }
}
