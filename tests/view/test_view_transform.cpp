// Layer transforms: previews that change only the picture, and transforms baked into new cells. Each
// transform of a layer with an offset is checked cell by cell against a resampling done here by the same
// rule (the inverse of offset-then-transform, coordinates truncated, nearest pixel), then undone, redone and
// reopened at pixels.
#include "ViewTestKit.h"

#include "TRGeometry.h"

#include <sqlite3.h>

#include <cmath>
#include <map>

using viewtest::PaintRow;

namespace {

using Cells = std::map<std::pair<int, int>, std::vector<unsigned char>>;

// Neither offset is a multiple of 64, so a shifted source cell straddles destination cells: even
// the identity transform has to cut the pixels up anew instead of just renaming cells.
constexpr int kOffsetX = 70, kOffsetY = -40;

// Builds a block of 3 x 2 cells, logical x -64 to 127 and y -64 to 63 before the layer offset. The
// negative cells make the tests cover rounding on both sides of the origin.
Cells SourceCells()
{
    Cells cells;
    for (int cy = -1; cy <= 0; ++cy)
        for (int cx = -1; cx <= 1; ++cx)
            cells[{cx, cy}] = viewtest::DrawCell([&](int col, int row) {
                // Alpha runs from 120 to 247 and is never 0, so an empty resampled cell can only
                // mean that no source pixel was hit. The mask also keeps negative sums in range:
                // at column 0, row 0 of cell column -1, -50 & 127 is 78 and alpha is 198. The
                // colours are scaled by alpha, so no channel exceeds it.
                const int a = 120 + ((col * 7 + row * 3 + cx * 50) & 127);
                return viewtest::Pack(((col * 4) & 255) * a / 255, ((row * 4) & 255) * a / 255, (cy + 2) * 60 * a / 255, a);
            });
    return cells;
}

// The layer's snapshots under one stroke, read back from the file.
Cells StoredCells(const std::string& path, int layer, int stroke)
{
    Cells cells;
    sqlite3* db = nullptr;
    // A file that cannot be opened gives an empty map, which the caller has to reject, since a
    // loop over no cells would pass without checking anything.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return cells;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT posX, posY, getData FROM StrokesDataInfo WHERE layerID = ?1 AND StrokeID = ?2", -1,
                       &st, nullptr);
    sqlite3_bind_int(st, 1, layer);
    sqlite3_bind_int(st, 2, stroke);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // SQLite's blob pointer holds only until the next step or finalize, so the bytes are
        // copied into a vector of their own.
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(st, 2));
        cells[{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)}] =
            std::vector<unsigned char>(data, data + sqlite3_column_bytes(st, 2));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return cells;
}

// The destination cell (cx, cy) resampled from the source cells at the layer's offset.
std::vector<unsigned char> Resampled(const Cells& source, const TRAffineTransform& t, int cx, int cy)
{
    // The inverse leads from a destination pixel back to the layer's own cell coordinates, so each
    // destination pixel is looked up once and no holes appear when scaling up. With the quarter
    // scale, x = 8 reads 8 * 4 - 70 = -38.
    const TRAffineTransform inverse = TRAffineTransformInvert(TRAffineTransformConcat(
        TRAffineTransformMake(1, 0, 0, 1, float(kOffsetX), float(kOffsetY)), t));
    std::vector<unsigned char> cell(16384, 0);
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 64; ++col) {
            const double px = double(cx) * 64 + col, py = double(cy) * 64 + row;
            // Truncation goes toward zero, so -0.5 reads pixel 0, where floor would read -1. The
            // shift by 6 below rounds down instead: -38 falls in cell -1 at column -38 + 64 = 26.
            // Mixing up the two roundings moves pixels by one on the negative side.
            const long long sx = (long long)std::trunc(double(inverse.a) * px + double(inverse.c) * py + inverse.tx);
            const long long sy = (long long)std::trunc(double(inverse.b) * px + double(inverse.d) * py + inverse.ty);
            const long long scx = sx >> 6, scy = sy >> 6;
            auto it = source.find({int(scx), int(scy)});
            // A pixel whose source lies outside the stored cells stays transparent, as the cell
            // starts out all zero.
            if (it == source.end())
                continue;
            std::copy_n(&it->second[size_t(((sy - scy * 64) * 64 + (sx - scx * 64)) * 4)], 4, &cell[size_t(row * 64 + col) * 4]);
        }
    return cell;
}

bool IsEmpty(const std::vector<unsigned char>& cell)
{
    return std::all_of(cell.begin(), cell.end(), [](unsigned char b) { return b == 0; });
}

class ViewTransform : public viewtest::ViewTest {
protected:
    // Logs events 1 and 2 before the canvas is opened, so the first event a test causes has index
    // 3. The queries on EventIndex rely on that.
    std::string LayerDocument(const std::string& name, const std::string& rows)
    {
        const std::string path = Doc(name, rows +
                                               "INSERT INTO EventDataInfo VALUES(1, 0, 30, 0, '', 1, 0, 0, 0, 0, 0, 0, 0, 0, '');"
                                               "INSERT INTO EventDataInfo VALUES(2, 0, 3, 0, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, '');");
        tavrin::test::RawDb db(path);
        for (const auto& [pos, cell] : SourceCells())
            db.InsertCell(1, pos.first, pos.second, 1, cell);
        return path;
    }
};

struct TransformCase {
    const char* name;
    TRAffineTransform t;
};

// Each case runs on its own document: apply, undo and redo are compared by picture, then the
// closed file is read for events, offset and cells, and at last reopened to show that the stored
// cells alone give the same picture.
TEST_F(ViewTransform, AppliedTransformsMatchTheResamplingAndUndoRedoAndReopenKeepThem)
{
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    // The entries are a, b, c, d, tx, ty, with x' = a * x + c * y + tx and y' = b * x + d * y +
    // ty. The skew takes (0, 10) to (4 - 7, 10 + 11) = (-3, 21).
    const TransformCase cases[] = {
        {"scale with a shift", {1.5f, 0.0f, 0.0f, 0.75f, 10.0f, -20.0f}},
        {"rotation", {c, s, -s, c, 5.0f, 3.0f}},
        {"skew", {1.0f, 0.2f, 0.4f, 1.0f, -7.0f, 11.0f}},
        {"scaled down to a quarter", {0.25f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f}},
        {"identity moves the cells by the offset", {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
    };
    const XR_RECT view{-256, -256, kSide, kSide};
    for (const TransformCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string path =
            LayerDocument(std::string("t") + std::to_string(&tc - cases) + ".trdb", PaintRow(1, 1.0, 1, kOffsetX, kOffsetY, 255, 1));
        TRContext* h = Open(path, view);
        ASSERT_NE(h, nullptr);
        const auto before = Frame(h);
        const int index = XRD_GetEventIndex(h);
        const TRAffineTransform& t = tc.t;
        ASSERT_EQ(XRD_Layer_ApplyTransform(h, 1, t.a, t.b, t.c, t.d, t.tx, t.ty), 0);
        const auto after = Frame(h);
        // Folding the offset into the cells shows the same picture; every other transform changes it.
        EXPECT_EQ(after == before, tc.t.a == 1.0f && tc.t.d == 1.0f && tc.t.b == 0.0f && tc.t.c == 0.0f &&
                                       tc.t.tx == 0.0f && tc.t.ty == 0.0f);
        // One applied transform logs two events, a begin and an end, yet the single undo below
        // must take back both.
        EXPECT_EQ(XRD_GetEventIndex(h), index + 2);

        ASSERT_EQ(XRD_UndoStroke(h), 0);
        EXPECT_TRUE(Frame(h) == before) << "undo did not put the picture back";
        ASSERT_EQ(XRD_RedoStroke(h), 0);
        EXPECT_TRUE(Frame(h) == after) << "redo did not apply the transform again";
        Close(h);

        // The stroke: begin naming the layer and its old offset, end naming the layer; the row at offset 0.
        const auto events = tavrin::test::QueryTextRows(
            path, "SELECT EventClass, StrokeID, Para1, Para2, Para3, Para4 FROM EventDataInfo WHERE EventIndex > 2 "
                  "ORDER BY EventIndex");
        ASSERT_EQ(events.size(), 2u);
        // The stroke number is read from the begin event instead of being assumed; it then selects
        // the snapshots this transform wrote.
        const int stroke = tavrin::test::QueryFirstInt(path, "SELECT StrokeID FROM EventDataInfo WHERE EventIndex = 3");
        EXPECT_EQ(events[0], "10|" + std::to_string(stroke) + "|1.0|70.0|-40.0|1.0|");
        EXPECT_EQ(events[1], "11|" + std::to_string(stroke) + "|1.0|0.0|0.0|0.0|");
        // The offset is now part of the cells, so the row has to be back at 0, or reopening would
        // shift the picture a second time.
        EXPECT_EQ(tavrin::test::QueryTextRows(path, "SELECT nOffsetX, nOffsetY FROM Layer WHERE layerID = 1"),
                  std::vector<std::string>{"0|0|"});

        const Cells source = SourceCells();
        const Cells stored = StoredCells(path, 1, stroke);
        ASSERT_FALSE(stored.empty());
        // Vector equality also compares lengths, so an emptied cell must be stored as a full 16384
        // zero bytes, not as a short or missing blob.
        for (const auto& [pos, cell] : stored)
            EXPECT_TRUE(cell == Resampled(source, t, pos.first, pos.second)) << "cell " << pos.first << "," << pos.second;
        // Every cell the resampling fills was written, and every source cell left empty was emptied.
        for (int cy = -12; cy <= 12; ++cy)
            for (int cx = -12; cx <= 12; ++cx)
                if (!IsEmpty(Resampled(source, t, cx, cy))) {
                    // The range of -12 to 12 holds every case: the 1.5 scale, the widest, ends
                    // near x = 198 * 1.5 + 10 = 307, which is cell 4.
                    EXPECT_TRUE(stored.count({cx, cy})) << "cell " << cx << "," << cy << " was lost";
                }
        // The quarter scale fills only cells (0, -1) and (0, 0); the other four source cells still
        // need rows, which the loop above has compared with empty cells.
        for (const auto& [pos, cell] : source)
            EXPECT_TRUE(stored.count(pos)) << "the old cell " << pos.first << "," << pos.second << " stays";

        TRContext* reopened = Open(path, view);
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(Frame(reopened) == after) << "reopening lost the transform";
        Close(reopened);
    }
}

TEST_F(ViewTransform, ATransformOfALayerThatIsNotActiveRefreshesEverythingAndUndoesOnItsLayer)
{
    const std::string path = LayerDocument("inactive.trdb", PaintRow(1, 1.0, 1, kOffsetX, kOffsetY, 255, 0) +
                                                                PaintRow(2, 2.0, 1, 0, 0, 255, 1));
    {
        tavrin::test::RawDb db(path);
        // This gives the active layer a picture of its own at logical 128 to 191 both ways. The
        // turned layer covers it neither before nor after, so a change to the wrong layer would
        // show.
        db.InsertCell(9, 2, 2, 2, viewtest::DrawCell([](int, int) { return viewtest::Pack(0, 0, 99, 255); }));
    }
    const XR_RECT view{-256, -256, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    const auto before = Frame(h);
    // A quarter turn, x' = -y and y' = x: the layer's offset point (70, -40) goes to (40, 70).
    ASSERT_EQ(XRD_Layer_ApplyTransform(h, 1, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f), 0);
    const auto after = Frame(h);
    EXPECT_TRUE(after != before);
    ASSERT_EQ(XRD_UndoStroke(h), 0);
    EXPECT_TRUE(Frame(h) == before);
    ASSERT_EQ(XRD_RedoStroke(h), 0);
    EXPECT_TRUE(Frame(h) == after);
    Close(h);
    TRContext* reopened = Open(path, view);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(Frame(reopened) == after);
}

TEST_F(ViewTransform, PreviewsChangeOnlyThePictureOfTheActiveLayer)
{
    const std::string path = LayerDocument("preview.trdb", PaintRow(1, 1.0, 1, kOffsetX, kOffsetY, 255, 1) +
                                                               PaintRow(2, 2.0, 1, 0, 0, 255, 0));
    const XR_RECT view{-256, -256, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    const auto before = Frame(h);
    const int index = XRD_GetEventIndex(h);

    // A layer that is not active keeps its preview to itself.
    ASSERT_EQ(XRD_Layer_PreviewMovingTransform(h, 2, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f), 0);
    EXPECT_TRUE(Frame(h) == before);

    // The active layer drawn shifted: each shown pixel is the one 30 pixels to its left before.
    ASSERT_EQ(XRD_Layer_PreviewMovingOffset(h, 1, 30, 0), 0);
    const auto shifted = Frame(h);
    size_t off = 0;
    // Columns start at 30 because the ones before it have no earlier pixel to compare with.
    for (int y = 0; y < kSide; y += 3)
        for (int x = 30; x < kSide; x += 3)
            off += At(shifted, x, y) != At(before, x - 30, y);
    EXPECT_EQ(off, 0u);

    // A preview transform: the picture of the active layer at half size around the logical origin.
    ASSERT_EQ(XRD_Layer_PreviewMovingTransform(h, 1, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f), 0);
    const auto halved = Frame(h);
    off = 0;
    for (int y = 40; y < kSide - 40; y += 5)
        for (int x = 60; x < kSide - 40; x += 5) {
            // Logical (x - 256, y - 256) shows what was at twice that point, 30 further left.
            const int sx = 2 * (x - 256) + 256 - 30, sy = 2 * (y - 256) + 256;
            // The neighbour at sx + 1, sy + 1 is read too, so the sample must stay a pixel inside
            // the frame.
            if (sx < 1 || sy < 1 || sx >= kSide - 1 || sy >= kSide - 1)
                continue;
            // A pixel counts as wrong only if it differs from both diagonal neighbours by more
            // than 8, as filtering at half size may land on either; the limit of 20 leaves room
            // for hard edges.
            off += viewtest::MaxDifference(At(halved, x, y), At(before, sx, sy)) > 8 &&
                   viewtest::MaxDifference(At(halved, x, y), At(before, sx + 1, sy + 1)) > 8;
        }
    EXPECT_LT(off, 20u) << "the preview transform does not show the layer at half size";
    // Cancelling drops only the transform. The preview offset of 30 stays, so the frame equals the
    // shifted one and not the first.
    ASSERT_EQ(XRD_Layer_CancelPreviewTransform(h, 1), 0);
    EXPECT_TRUE(Frame(h) == shifted);
    // Previews are never logged and never change cells.
    EXPECT_EQ(XRD_GetEventIndex(h), index);
    Close(h);
    EXPECT_EQ(tavrin::test::QueryFirstInt(path, "SELECT COUNT(*) FROM StrokesDataInfo"), int(SourceCells().size()));

    h = Open(path, view);
    ASSERT_NE(h, nullptr);
    // The preview offset was never saved, so the reopened document is back at the first picture.
    EXPECT_TRUE(Frame(h) == before);
    EXPECT_EQ(XRD_Layer_PreviewMovingOffset(h, 77, 1, 1), -1);
    EXPECT_EQ(XRD_Layer_PreviewMovingTransform(h, 77, 1, 0, 0, 1, 0, 0), -1);
    EXPECT_EQ(XRD_Layer_CancelPreviewTransform(h, 77), -1);
}

TEST_F(ViewTransform, TransformsThatCannotBeAppliedChangeNothing)
{
    const std::string path = LayerDocument("refuse.trdb", PaintRow(1, 1.0, 1, kOffsetX, kOffsetY, 255, 1));
    TRContext* h = Open(path, XR_RECT{-256, -256, kSide, kSide});
    ASSERT_NE(h, nullptr);
    const auto before = Frame(h);
    const int index = XRD_GetEventIndex(h);
    // None of these has a usable inverse: a zero matrix, a determinant of 1 * 4 - 2 * 2 = 0, a
    // NaN, an infinite shift, and a scale whose determinant of about 1e-40 has a reciprocal beyond
    // the float range.
    const TRAffineTransform bad[] = {
        {0, 0, 0, 0, 0, 0}, {1, 2, 2, 4, 0, 0}, {NAN, 0, 0, 1, 0, 0}, {1, 0, 0, 1, INFINITY, 0}, {1e-20f, 0, 0, 1e-20f, 0, 0}};
    for (const TRAffineTransform& t : bad) {
        EXPECT_EQ(XRD_Layer_ApplyTransform(h, 1, t.a, t.b, t.c, t.d, t.tx, t.ty), -1);
        EXPECT_EQ(XRD_Layer_PreviewMovingTransform(h, 1, t.a, t.b, t.c, t.d, t.tx, t.ty), -1);
    }
    // The matrix here is the valid identity, so the refusal can come only from the unknown layer
    // or, below, from the null handle.
    EXPECT_EQ(XRD_Layer_ApplyTransform(h, 77, 1, 0, 0, 1, 0, 0), -1);
    EXPECT_EQ(XRD_Layer_ApplyTransform(nullptr, 1, 1, 0, 0, 1, 0, 0), -1);
    EXPECT_EQ(XRD_GetEventIndex(h), index);
    EXPECT_TRUE(Frame(h) == before);
}

}  // namespace
