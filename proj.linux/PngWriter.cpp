// The rows are cut into strips of about a megabyte. Each strip is un-premultiplied, filtered and deflated on a
// thread of its own; the strips' deflate streams are joined into the one zlib stream PNG holds, each ending on a
// byte boundary with its last block made non-final, and their checksums combined. Each strip becomes one IDAT
// chunk, so any PNG reader takes the file as it takes any other.
#include "PngWriter.h"

#include <QImage>
#include <QSaveFile>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

using Bytes = std::vector<unsigned char>;

// libdeflate's level 7 is the fastest that keeps files no larger than libpng's default (zlib's level 6) writes
// of painted pictures; levels 5 and 6 write up to a fifth more.
constexpr int kDeflateLevel = 7;
constexpr size_t kStripBytes = size_t(1) << 20;
// Qt converts larger pieces on a pool of threads of its own; the strips already keep every core busy.
constexpr size_t kConvertPixels = 65536;
constexpr int kMaxWidth = 1 << 24;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// CMF and FLG of a zlib stream with a 32 KiB window and no dictionary.
constexpr unsigned char kZlibHeader[2] = {0x78, 0x9C};
// An empty non-final stored block from a byte boundary: what a zlib sync flush ends with.
constexpr unsigned char kEmptyStoredBlock[4] = {0x00, 0x00, 0xFF, 0xFF};

void PutBE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

Bytes Chunk(const char type[4], const unsigned char* data, size_t size)
{
    Bytes chunk(12 + size);
    PutBE32(chunk.data(), uint32_t(size));
    std::memcpy(chunk.data() + 4, type, 4);
    if (size)
        std::memcpy(chunk.data() + 8, data, size);
    PutBE32(chunk.data() + 8 + size, libdeflate_crc32(0, chunk.data() + 4, 4 + size));
    return chunk;
}

struct Strip {
    int firstRow = 0;
    int rows = 0;
    size_t filteredBytes = 0;
    uint32_t adler = 1;
    uint32_t crc = 0;  // over the chunk's type and data so far
    Bytes chunk;       // length, "IDAT" and the data; the CRC is added when the stream is complete
};

// The sum of the filtered bytes taken as signed: the usual guess at which filter a row compresses best with.
uint64_t Cost(const unsigned char* f, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = static_cast<signed char>(f[i]);
        sum += unsigned(v < 0 ? -v : v);
    }
    return sum;
}

// Writes the filter type and the filtered row to out (1 + n bytes), choosing the filter of least cost.
void FilterRow(const unsigned char* cur, const unsigned char* prev, size_t n, unsigned char* out, unsigned char* c)
{
    unsigned char* sub = c;
    unsigned char* up = c + n;
    unsigned char* avg = c + 2 * n;
    unsigned char* paeth = c + 3 * n;
    const size_t lead = std::min<size_t>(4, n);
    for (size_t i = 0; i < lead; ++i) {
        sub[i] = cur[i];
        up[i] = static_cast<unsigned char>(cur[i] - prev[i]);
        avg[i] = static_cast<unsigned char>(cur[i] - (prev[i] >> 1));
        paeth[i] = up[i];
    }
    for (size_t i = 4; i < n; ++i)
        sub[i] = static_cast<unsigned char>(cur[i] - cur[i - 4]);
    for (size_t i = 4; i < n; ++i)
        up[i] = static_cast<unsigned char>(cur[i] - prev[i]);
    for (size_t i = 4; i < n; ++i)
        avg[i] = static_cast<unsigned char>(cur[i] - ((unsigned(cur[i - 4]) + prev[i]) >> 1));
    for (size_t i = 4; i < n; ++i) {
        const int a = cur[i - 4], b = prev[i], cc = prev[i - 4];
        const int pa = std::abs(b - cc), pb = std::abs(a - cc), pc = std::abs(a + b - 2 * cc);
        const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : cc);
        paeth[i] = static_cast<unsigned char>(cur[i] - predictor);
    }
    const unsigned char* rows[5] = {cur, sub, up, avg, paeth};
    int best = 0;
    uint64_t bestCost = Cost(cur, n);
    for (int f = 1; f < 5; ++f) {
        const uint64_t cost = Cost(rows[f], n);
        if (cost < bestCost) {
            bestCost = cost;
            best = f;
        }
    }
    out[0] = static_cast<unsigned char>(best);
    std::memcpy(out + 1, rows[best], n);
}

// libdeflate ends every stream with a final block padded to a byte. For another strip's stream to follow, that
// block is made non-final and an empty stored block brings the stream to a byte boundary. Where the blocks start
// and where the stream ends is found by inflating it, which also proves it holds the expected bytes. Writes at
// most 5 bytes at data + size and returns their number, or -1 when the stream is not what was compressed.
int EndOnByteBoundary(unsigned char* data, size_t size, size_t expected, Bytes& scratch)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return -1;
    zs.next_in = data;
    zs.avail_in = uInt(size);
    uint64_t lastStart = 0, endBit = 0, produced = 0;
    int rc = Z_OK;
    for (;;) {
        zs.next_out = scratch.data();
        zs.avail_out = uInt(scratch.size());
        rc = inflate(&zs, Z_BLOCK);
        produced += scratch.size() - zs.avail_out;
        if (rc != Z_OK)
            break;
        // At a block boundary: the start of the next block, or with the final flag seen, the stream's end (the
        // padding after it is dropped before inflate says the stream ended).
        if (zs.data_type & 128) {
            const uint64_t bit = uint64_t(size - zs.avail_in) * 8 - unsigned(zs.data_type & 63);
            (zs.data_type & 64 ? endBit : lastStart) = bit;
        }
    }
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0 && produced == expected;
    inflateEnd(&zs);
    const unsigned char finalBit = static_cast<unsigned char>(1u << (lastStart & 7));
    if (!whole || endBit <= lastStart || endBit + 8 <= uint64_t(size) * 8 || !(data[lastStart >> 3] & finalBit))
        return -1;
    data[lastStart >> 3] &= static_cast<unsigned char>(~finalBit);
    const unsigned spare = unsigned(uint64_t(size) * 8 - endBit);
    if (spare)
        data[size - 1] &= static_cast<unsigned char>((1u << (8 - spare)) - 1);
    // The stored block's three header bits go into the padding when it has room, else into a byte of their own.
    int n = 0;
    if (spare < 3)
        data[size + n++] = 0;
    std::memcpy(data + size + n, kEmptyStoredBlock, sizeof kEmptyStoredBlock);
    return n + int(sizeof kEmptyStoredBlock);
}

// What one thread keeps from strip to strip.
struct Workspace {
    libdeflate_compressor* compressor = nullptr;
    QImage piece;  // rows on their way through Qt's conversion, converted where they lie
    Bytes filtered, candidates, prior, compressed, scratch;
    ~Workspace() { libdeflate_free_compressor(compressor); }
};

// Qt's conversion of rows [first, first + count) to straight alpha, in pieces small enough that Qt does them on
// the calling thread and they stay in its cache for the filter.
template <typename Use>
bool ConvertRows(const unsigned char* rows, int width, int first, int count, Workspace& w, Use use)
{
    const size_t rowBytes = size_t(width) * 4;
    const int pieceRows = int(std::max<size_t>(1, kConvertPixels / size_t(width)));
    if (w.piece.isNull() && (w.piece = QImage(width, pieceRows, QImage::Format_RGBA8888_Premultiplied)).isNull())
        return false;
    for (int y = first; y < first + count; y += pieceRows) {
        const int n = std::min(pieceRows, first + count - y);
        if (!w.piece.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied))
            return false;
        for (int r = 0; r < n; ++r)
            std::memcpy(w.piece.scanLine(r), rows + size_t(y + r) * rowBytes, rowBytes);
        w.piece.convertTo(QImage::Format_RGBA8888);
        if (w.piece.format() != QImage::Format_RGBA8888)
            return false;
        for (int r = 0; r < n; ++r)
            use(w.piece.constScanLine(r));
    }
    return true;
}

bool EncodeStrip(const unsigned char* rows, int width, Strip& s, bool first, bool last, Workspace& w)
{
    const size_t rowBytes = size_t(width) * 4;
    if (!w.compressor && !(w.compressor = libdeflate_alloc_compressor(kDeflateLevel)))
        return false;
    s.filteredBytes = size_t(s.rows) * (rowBytes + 1);
    w.filtered.resize(std::max(w.filtered.size(), s.filteredBytes));
    w.candidates.resize(rowBytes * 4);
    w.prior.assign(rowBytes, 0);
    w.scratch.resize(size_t(1) << 16);
    if (s.firstRow > 0 && !ConvertRows(rows, width, s.firstRow - 1, 1, w, [&](const unsigned char* row) {
            std::memcpy(w.prior.data(), row, rowBytes);
        }))
        return false;
    unsigned char* out = w.filtered.data();
    const bool converted = ConvertRows(rows, width, s.firstRow, s.rows, w, [&](const unsigned char* row) {
        FilterRow(row, w.prior.data(), rowBytes, out, w.candidates.data());
        std::memcpy(w.prior.data(), row, rowBytes);
        out += rowBytes + 1;
    });
    if (!converted)
        return false;
    s.adler = libdeflate_adler32(1, w.filtered.data(), s.filteredBytes);

    const size_t bound = libdeflate_deflate_compress_bound(w.compressor, s.filteredBytes) + 5;
    w.compressed.resize(std::max(w.compressed.size(), bound));
    size_t size = libdeflate_deflate_compress(w.compressor, w.filtered.data(), s.filteredBytes, w.compressed.data(),
                                              bound - 5);
    if (size == 0)
        return false;
    if (!last) {
        const int tail = EndOnByteBoundary(w.compressed.data(), size, s.filteredBytes, w.scratch);
        if (tail < 0)
            return false;
        size += size_t(tail);
    }
    const size_t head = 8 + (first ? sizeof kZlibHeader : 0);
    s.chunk.resize(head + size);
    std::memcpy(s.chunk.data() + 4, "IDAT", 4);
    if (first)
        std::memcpy(s.chunk.data() + 8, kZlibHeader, sizeof kZlibHeader);
    std::memcpy(s.chunk.data() + head, w.compressed.data(), size);
    s.crc = libdeflate_crc32(0, s.chunk.data() + 4, s.chunk.size() - 4);
    return true;
}

// Runs the strips on every core; the calling thread takes its share. False when any strip failed.
bool EncodeStrips(const unsigned char* rows, int width, std::vector<Strip>& strips)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            Workspace w;
            for (size_t i; !failed && (i = next++) < strips.size();)
                if (!EncodeStrip(rows, width, strips[i], i == 0, i + 1 == strips.size(), w))
                    failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    try {
        for (size_t t = 1; t < std::min(cores, strips.size()); ++t)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than cores: those there are do all the strips.
    }
    work();
    for (std::thread& t : threads)
        t.join();
    return !failed;
}

// The file as its pieces: signature and header, one IDAT chunk per strip, the end.
bool EncodePieces(const unsigned char* rows, int width, int height, std::vector<Bytes>& pieces, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!rows || width <= 0 || height <= 0)
        return fail(QStringLiteral("there is no picture to write"));
    if (width > kMaxWidth)
        return fail(QStringLiteral("the picture is too wide to write"));
    try {
        const size_t rowBytes = size_t(width) * 4 + 1;
        const int stripRows = int(std::clamp<size_t>(kStripBytes / rowBytes, 1, size_t(height)));
        std::vector<Strip> strips(size_t((height + stripRows - 1) / stripRows));
        for (size_t i = 0; i < strips.size(); ++i) {
            strips[i].firstRow = int(i) * stripRows;
            strips[i].rows = std::min(stripRows, height - strips[i].firstRow);
        }
        if (!EncodeStrips(rows, width, strips))
            return fail(QStringLiteral("there is not enough memory to encode the picture"));

        unsigned char header[13] = {};
        PutBE32(header, uint32_t(width));
        PutBE32(header + 4, uint32_t(height));
        header[8] = 8;  // bits per channel
        header[9] = 6;  // RGBA
        Bytes start(kSignature, kSignature + sizeof kSignature);
        const Bytes ihdr = Chunk("IHDR", header, sizeof header);
        start.insert(start.end(), ihdr.begin(), ihdr.end());
        pieces.clear();
        pieces.reserve(strips.size() + 2);
        pieces.push_back(std::move(start));
        uint32_t adler = 1;
        for (Strip& s : strips) {
            adler = uint32_t(adler32_combine(adler, s.adler, z_off_t(s.filteredBytes)));
            if (&s == &strips.back()) {
                unsigned char check[4];
                PutBE32(check, adler);
                s.chunk.insert(s.chunk.end(), check, check + 4);
                s.crc = libdeflate_crc32(s.crc, check, 4);
            }
            PutBE32(s.chunk.data(), uint32_t(s.chunk.size() - 8));
            unsigned char crc[4];
            PutBE32(crc, s.crc);
            s.chunk.insert(s.chunk.end(), crc, crc + 4);
            pieces.push_back(std::move(s.chunk));
        }
        pieces.push_back(Chunk("IEND", nullptr, 0));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("there is not enough memory to encode the picture"));
    }
    return true;
}

}  // namespace

bool EncodePremultipliedPng(const unsigned char* rows, int width, int height, QByteArray& out, QString* error)
{
    std::vector<Bytes> pieces;
    if (!EncodePieces(rows, width, height, pieces, error))
        return false;
    qsizetype size = 0;
    for (const Bytes& p : pieces)
        size += qsizetype(p.size());
    out.clear();
    out.reserve(size);
    for (const Bytes& p : pieces)
        out.append(reinterpret_cast<const char*>(p.data()), qsizetype(p.size()));
    if (out.size() != size) {
        out.clear();
        if (error)
            *error = QStringLiteral("there is not enough memory to encode the picture");
        return false;
    }
    return true;
}

bool WritePremultipliedPng(const unsigned char* rows, int width, int height, const QString& path, QString* error)
{
    std::vector<Bytes> pieces;
    if (!EncodePieces(rows, width, height, pieces, error))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    for (const Bytes& p : pieces)
        if (file.write(reinterpret_cast<const char*>(p.data()), qint64(p.size())) != qint64(p.size())) {
            if (error)
                *error = file.errorString();
            file.cancelWriting();
            return false;
        }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace tavrin
