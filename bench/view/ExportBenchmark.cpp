// The export of a 4096 x 4096 painting: the engine's time to fill the buffer (XRD_ExportAllToImageBuf on a
// 2048 canvas), that buffer encoded to PNG by libpng, against libpng encoding the same pixels alone at the
// same compression level, in the same run. Goal: export plus encode at most 1.5 times the encode alone,
// and the whole export (engine and encode) within one second at the chosen level. Also the export of a painting
// of 100,000 cells far apart against reading those cells out of the document alone: at most 1.5 times.
// And the application's own write: the export plus the PNG writer of Export against Qt's PNG write of the same
// pixels (what Export used before), both to a file: at most 0.25 times, the file at most 1.05 times Qt's size
// and the export with its write within 0.3 s.
#include <canvora/canvora.h>

#include "MachineLoad.h"
#include "PlatformHelpers.h"
#include "PngWriter.h"

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <StoreDocuments.h>
#include <TempDir.h>
#include <benchmark/benchmark.h>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <png.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCanvas = 2048;
constexpr int kOut = 4096;

int IgnoreRefresh(int, int) { return 0; }

struct Result {
    double exportSeconds = 0;
    double encodeAfterSeconds = 0;
    double encodeAloneSeconds = 0;
    size_t pngBytes = 0;
};
std::map<int, Result>& Results()
{
    static std::map<int, Result> results;
    return results;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// RGBA rows top first, as the export leaves them.
std::vector<unsigned char> EncodePng(const std::vector<unsigned char>& rgba, int width, int height, int level)
{
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgba[size_t(y) * width * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One paint layer over cells -31 to 29 both ways: with the margin cells the export is 4096 x 4096 at 1:1.
std::string PaintingDocument(const tavrin::test::TempDir& dir)
{
    const std::string path = tavrin::test::MakeDocument(dir, "painting.trdb", tavrin::test::LayerRow(1, 1.0, 1));
    tavrin::test::RawDb db(path);
    db.Exec("BEGIN");
    int stroke = 1;
    for (int cy = -31; cy <= 29; ++cy)
        for (int cx = -31; cx <= 29; ++cx) {
            std::vector<unsigned char> cell(16384);
            for (int row = 0; row < 64; ++row)
                for (int col = 0; col < 64; ++col) {
                    const int x = cx * 64 + col, y = cy * 64 + row;
                    unsigned char* p = &cell[size_t(row * 64 + col) * 4];
                    // Soft gradients with a little texture, as paint tends to be.
                    p[0] = uint8_t(128 + 100 * std::sin(x * 0.003));
                    p[1] = uint8_t(128 + 100 * std::cos(y * 0.004));
                    p[2] = uint8_t((x * y / 4096 + ((x ^ y) & 7)) & 255);
                    p[3] = 255;
                }
            db.InsertCell(stroke++, cx, cy, 1, cell);
        }
    db.Exec("COMMIT");
    return path;
}

const tavrin::test::TempDir& PaintingFolder()
{
    static const tavrin::test::TempDir dir;
    return dir;
}

// The painting's document opened and shown whole; null, with the benchmark skipped, without GL or document.
TRContext* OpenPainting(benchmark::State& state)
{
    if (!tavrin::test::GLTestContext::shared().ok() || !tavrin::test::GLTestContext::shared().makeCurrent()) {
        state.SkipWithError("no GL context");
        return nullptr;
    }
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    static const std::string path = PaintingDocument(PaintingFolder());
    TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -1024, -1024, 2048, 2048, kCanvas, kCanvas);
    if (!h) {
        state.SkipWithError("the document did not open");
        return nullptr;
    }
    XRD_StartRefreshing(h);
    XRD_WaitRefreshed2(h);
    return h;
}

// One export of the painting into buffer, timed; negative when it failed or has the wrong size.
double TimedExport(TRContext* h, std::vector<unsigned char>& buffer)
{
    int width = kOut, height = kOut;
    XRD_WaitRefreshed2(h);
    const auto start = Clock::now();
    const int result = XRD_ExportAllToImageBuf(h, buffer.data(), &width, &height);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result == 0 && width == kOut && height == kOut ? seconds : -1.0;
}

void BM_ExportThenEncode(benchmark::State& state)
{
    const int level = int(state.range(0));
    TRContext* h = OpenPainting(state);
    if (!h)
        return;
    std::vector<unsigned char> buffer(size_t(kOut) * kOut * 4);
    Result r;
    // The machine is shared: each time is the best of a few runs.
    r.exportSeconds = r.encodeAfterSeconds = r.encodeAloneSeconds = 1e9;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            const double exportSeconds = TimedExport(h, buffer);
            const auto exported = Clock::now();
            if (exportSeconds < 0) {
                state.SkipWithError("the export failed or has the wrong size");
                break;
            }
            const auto png = EncodePng(buffer, kOut, kOut, level);
            const auto encoded = Clock::now();
            // The reference: the same pixels, encoded alone.
            const std::vector<unsigned char> copy = buffer;
            const auto aloneStart = Clock::now();
            const auto alone = EncodePng(copy, kOut, kOut, level);
            const auto aloneEnd = Clock::now();
            r.exportSeconds = std::min(r.exportSeconds, exportSeconds);
            r.encodeAfterSeconds = std::min(r.encodeAfterSeconds, std::chrono::duration<double>(encoded - exported).count());
            r.encodeAloneSeconds = std::min(r.encodeAloneSeconds, std::chrono::duration<double>(aloneEnd - aloneStart).count());
            r.pngBytes = png.size();
            if (png != alone)
                state.SkipWithError("the two encodes differ");
        }
    }
    XRD_WaitRefreshed2(h);
    XRD_CloseDatabase(h);
    Results()[level] = r;
    state.counters["export_ms"] = r.exportSeconds * 1e3;
    state.counters["encode_ms"] = r.encodeAfterSeconds * 1e3;
    state.counters["encode_alone_ms"] = r.encodeAloneSeconds * 1e3;
    state.counters["ratio"] = (r.exportSeconds + r.encodeAfterSeconds) / r.encodeAloneSeconds;
}
BENCHMARK(BM_ExportThenEncode)->Arg(1)->Arg(3)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- 100,000 cells far apart ----

constexpr int kFarCells = 100000;
constexpr int kFarColumns = 316;
constexpr int kFarSpacing = 8;

// One paint layer of 100,000 cells, each 8 cells from the next, over a painting 2,528 cells across: the
// export scales it down, and nearly all of its region is empty.
std::string FarCellsDocument(const tavrin::test::TempDir& dir)
{
    const std::string path = tavrin::test::MakeDocument(dir, "far.trdb", tavrin::test::LayerRow(1, 1.0, 1));
    tavrin::test::RawDb db(path);
    db.Exec("BEGIN");
    std::vector<unsigned char> cell(16384);
    for (int i = 0; i < kFarCells; ++i) {
        const int cx = (i % kFarColumns - kFarColumns / 2) * kFarSpacing;
        const int cy = (i / kFarColumns - kFarColumns / 2) * kFarSpacing;
        for (size_t p = 0; p < cell.size(); p += 4) {
            cell[p] = uint8_t(i * 7);
            cell[p + 1] = uint8_t(i >> 3);
            cell[p + 2] = uint8_t(p >> 8);
            cell[p + 3] = 255;
        }
        db.InsertCell(i + 1, cx, cy, 1, cell);
    }
    db.Exec("COMMIT");
    return path;
}

// The reference: every cell of the document copied out of it into a cell buffer, nothing drawn.
double CopyOutSeconds(const std::string& path, long long& checksum)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1.0;
    }
    std::vector<unsigned char> cell(16384);
    const auto start = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT posX, posY, getData FROM StrokesDataInfo WHERE layerID = 1", -1, &st, nullptr);
    int cells = 0;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const void* data = sqlite3_column_blob(st, 2);
        if (data && sqlite3_column_bytes(st, 2) == int(cell.size())) {
            std::memcpy(cell.data(), data, cell.size());
            checksum += cell[cells % 16384] + sqlite3_column_int(st, 0) + sqlite3_column_int(st, 1);
            ++cells;
        }
    }
    sqlite3_finalize(st);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    return cells == kFarCells ? seconds : -1.0;
}

double g_farExport = 0, g_farCopy = 0;

void BM_ExportFarApartCells(benchmark::State& state)
{
    if (!tavrin::test::GLTestContext::shared().ok() || !tavrin::test::GLTestContext::shared().makeCurrent()) {
        state.SkipWithError("no GL context");
        return;
    }
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    static tavrin::test::TempDir dir;
    static const std::string path = FarCellsDocument(dir);
    std::vector<unsigned char> buffer(size_t(8192) * 8192 * 4);
    std::vector<double> exports, copies;
    for (auto _ : state) {
        for (int run = 0; run < 2; ++run) {
            // Each run from a newly opened document, as the application exports one.
            TRContext* h = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -1024, -1024, 2048, 2048, kCanvas,
                                                     kCanvas);
            if (!h) {
                state.SkipWithError("the document did not open");
                return;
            }
            XRD_StartRefreshing(h);
            XRD_WaitRefreshed2(h);
            int width = 8192, height = 8192;
            const auto start = Clock::now();
            const int result = XRD_ExportAllToImageBuf(h, buffer.data(), &width, &height);
            exports.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            XRD_WaitRefreshed2(h);
            XRD_CloseDatabase(h);
            long long checksum = 0;
            copies.push_back(CopyOutSeconds(path, checksum));
            if (result != 0 || copies.back() < 0) {
                state.SkipWithError("the export or the copy-out failed");
                return;
            }
        }
    }
    g_farExport = *std::min_element(exports.begin(), exports.end());
    g_farCopy = *std::min_element(copies.begin(), copies.end());
    state.counters["export_ms"] = g_farExport * 1e3;
    state.counters["copy_out_ms"] = g_farCopy * 1e3;
    state.counters["ratio"] = g_farExport / g_farCopy;
}
BENCHMARK(BM_ExportFarApartCells)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The application's write against Qt's ----

struct WriteResult {
    double exportSeconds = 1e9, writeSeconds = 1e9, qtSeconds = 1e9;
    qint64 bytes = 0, qtBytes = 0;
    bool ran = false;
} g_write;

// Qt's PNG write of premultiplied pixels to a file, as Export wrote before.
bool QtWritesPng(const std::vector<unsigned char>& rgba, int width, int height, const QString& path)
{
    const QImage image(rgba.data(), width, height, qsizetype(width) * 4, QImage::Format_RGBA8888_Premultiplied);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    return writer.write(image) && file.commit();
}

void BM_ExportThenWritePng(benchmark::State& state)
{
    TRContext* h = OpenPainting(state);
    if (!h)
        return;
    std::vector<unsigned char> buffer(size_t(kOut) * kOut * 4);
    const QString ours = QString::fromStdString(PaintingFolder().file("ours.png"));
    const QString theirs = QString::fromStdString(PaintingFolder().file("qt.png"));
    for (auto _ : state) {
        // The machine is shared: each time is the best of a few runs.
        for (int run = 0; run < 3; ++run) {
            const double exportSeconds = TimedExport(h, buffer);
            const auto exported = Clock::now();
            QString error;
            const bool written =
                exportSeconds >= 0 && tavrin::WritePremultipliedPng(buffer.data(), kOut, kOut, ours, &error);
            const auto wrote = Clock::now();
            const bool qtWritten = QtWritesPng(buffer, kOut, kOut, theirs);
            const auto qtWrote = Clock::now();
            if (!written || !qtWritten) {
                state.SkipWithError("the export or a write failed");
                break;
            }
            g_write.exportSeconds = std::min(g_write.exportSeconds, exportSeconds);
            g_write.writeSeconds = std::min(g_write.writeSeconds, std::chrono::duration<double>(wrote - exported).count());
            g_write.qtSeconds = std::min(g_write.qtSeconds, std::chrono::duration<double>(qtWrote - wrote).count());
            g_write.bytes = QFileInfo(ours).size();
            g_write.qtBytes = QFileInfo(theirs).size();
            if (run == 0 && QImage(ours) != QImage(theirs))
                state.SkipWithError("the two files hold different pictures");
        }
    }
    XRD_WaitRefreshed2(h);
    XRD_CloseDatabase(h);
    g_write.ran = true;
    state.counters["export_ms"] = g_write.exportSeconds * 1e3;
    state.counters["write_ms"] = g_write.writeSeconds * 1e3;
    state.counters["qt_write_ms"] = g_write.qtSeconds * 1e3;
}
BENCHMARK(BM_ExportThenWritePng)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [level, r] : Results()) {
        const double whole = r.exportSeconds + r.encodeAfterSeconds;
        std::printf("ratio: %.2f  export %.0f ms + PNG level %d %.0f ms = %.0f ms against the encode alone %.0f ms "
                    "(%zu bytes)%s\n",
                    r.encodeAloneSeconds > 0 ? whole / r.encodeAloneSeconds : 0.0, r.exportSeconds * 1e3, level,
                    r.encodeAfterSeconds * 1e3, whole * 1e3, r.encodeAloneSeconds * 1e3, r.pngBytes,
                    whole <= 1.0 ? "  within 1 s" : "  over 1 s");
    }
    if (g_farCopy > 0)
        std::printf("ratio: %.2f  export of %d far-apart cells %.0f ms against their copy-out alone %.0f ms (best "
                    "of the runs; goal <= 1.5)\n",
                    g_farExport / g_farCopy, kFarCells, g_farExport * 1e3, g_farCopy * 1e3);
    if (g_write.ran && g_write.qtSeconds > 0 && g_write.qtBytes > 0) {
        const double whole = g_write.exportSeconds + g_write.writeSeconds;
        std::printf("ratio: %.3f  PNG write of %dx%d against Qt's PNG write: export %.0f ms + write %.0f ms = %.0f ms "
                    "against Qt's write %.0f ms (goal <= 0.25; %s 0.3 s); the write alone %.3fx; file %.3fx Qt's "
                    "size (%lld against %lld bytes; goal <= 1.05); load %s\n",
                    whole / g_write.qtSeconds, kOut, kOut, g_write.exportSeconds * 1e3, g_write.writeSeconds * 1e3,
                    whole * 1e3, g_write.qtSeconds * 1e3, whole <= 0.3 ? "within" : "over",
                    g_write.writeSeconds / g_write.qtSeconds, double(g_write.bytes) / double(g_write.qtBytes),
                    (long long)g_write.bytes, (long long)g_write.qtBytes, tavrin::bench::MachineLoad().c_str());
    }
    return 0;
}
