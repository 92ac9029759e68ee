// The export of the whole painting against a composite computed here from the layers' cells: the
// background, a hidden layer, a translucent layer at opacity 128 with an offset; the view and its refresh
// as before afterwards; and requests that cannot be met write nothing.
#include "ViewTestKit.h"

#include "CanvasExport.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <map>

using viewtest::PaintRow;

namespace {

// Paints known cells into a database, opens it, exports the whole painting and checks the bytes
// that come back. The 1:1 export is held against a composite built here from the same cells. A
// scaled one is checked at chosen points, or against a second export that goes through the layers'
// refresh. The database is written before the canvas opens it, and some tests also compare the
// view's position or frame before and after, because an export has to leave the view as it found
// it.
class ViewExport : public viewtest::ViewTest {
protected:
    // A 100 x 100 opaque picture with a different colour in every pixel, saved as a file.
    std::string TilePicture()
    {
        // The side of 100 is not a multiple of the 64-point cell, so picture seams and cell seams
        // fall in different places and a background restarted at a cell edge would show. The
        // channels stay in range: at (99, 99) the colour is (198, 198, 57).
        QImage image(100, 100, QImage::Format_RGBA8888);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                image.setPixelColor(x, y, QColor(x * 2, y * 2, 255 - x - y, 255));
        const std::string path = m_dir.file("tile.png");
        // PNG is lossless, so the background read back can be compared value by value with what
        // TilePixel computes.
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // The background expected at a logical point, with the picture repeating every 100 points from
    // the logical origin.
    static uint32_t TilePixel(int x, int y)
    {
        // The C++ remainder keeps the sign of the dividend, so 100 is added before the second
        // remainder. For x = -192 the first gives -92, the sum 8, and the result is column 8;
        // without the addition the index would be negative.
        const int tx = ((x % 100) + 100) % 100, ty = ((y % 100) + 100) % 100;
        return viewtest::Pack(tx * 2, ty * 2, 255 - tx - ty, 255);
    }
};

// One layer as the test composes it: the same cells and settings that go into the database. Each
// cell is 64 x 64 pixels of four premultiplied bytes, keyed by its column and row before the
// layer's offset is applied.
struct CpuLayer {
    bool visible;
    int offsetX;
    int offsetY;
    int alpha;
    std::map<std::pair<int, int>, std::vector<unsigned char>> cells;
};

// The layer's pixel at a logical point over what lies below, as the display composes premultiplied colour.
uint32_t Over(const CpuLayer& layer, int x, int y, uint32_t below)
{
    // The offset moves the layer's content, so it is subtracted to get from a canvas point to a
    // point of the layer.
    const int lx = x - layer.offsetX, ly = y - layer.offsetY;
    // The shift rounds down for negative points too, where a division by 64 would round towards
    // zero. Point -1 belongs to cell -1, and its column inside that cell is -1 + 64 = 63.
    const int cx = lx >> 6, cy = ly >> 6;
    auto it = layer.cells.find({cx, cy});
    if (!layer.visible || it == layer.cells.end())
        return below;
    // Reached only when the cell exists, since the iterator may not be read at the end of the map.
    const unsigned char* p = &it->second[size_t((ly - cy * 64) * 64 + (lx - cx * 64)) * 4];
    const double k = layer.alpha / 255.0;
    // Layer opacity scales colour and alpha alike, because the colour is already multiplied by
    // alpha. For a red of 126 with alpha 252 at opacity 128 over a red of 100: 126 * 128 / 255 is
    // 63.2, the effective alpha is 126.5, the rest lets through 50.4, and the sum rounds to 114.
    const double sa = p[3] * k;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        // Alpha goes through the same formula as the colours, so an opaque background stays opaque
        // under any layer.
        const double v = p[c] * k + viewtest::Channel(below, c) * (1.0 - sa / 255.0);
        out |= uint32_t(std::lround(std::min(255.0, v))) << (8 * c);
    }
    return out;
}

TEST_F(ViewExport, TheExportEqualsTheCompositeOfTheVisibleLayersOverTheBackground)
{
    // The order here is the stacking order from the bottom up, and both the database rows and the
    // loop over the layers below follow it.
    CpuLayer bottom{true, 0, 0, 255, {}}, hidden{false, 0, 0, 255, {}}, glaze{true, 20, -10, 128, {}};
    // Cell (0, 0) is left out of the bottom layer so that the background shows there. The hidden
    // layer does have a cell at that place, so drawing it by mistake would turn the area green.
    for (int cy = -1; cy <= 1; ++cy)
        for (int cx = -2; cx <= 1; ++cx)
            if (cx != 0 || cy != 0)
                bottom.cells[{cx, cy}] = viewtest::DrawCell([&](int col, int row) {
                    return viewtest::Pack((col * 3 + cx * 40) & 255, (row * 3) & 255, (cy * 60 + 100) & 255, 255);
                });
    for (int cx = -1; cx <= 0; ++cx)
        hidden.cells[{cx, 0}] = viewtest::DrawCell([](int, int) { return viewtest::Pack(0, 255, 0, 255); });
    // Alpha runs from 0 to 252 across each cell, and red and blue never exceed it, as
    // premultiplied colour requires. The offset of (20, -10) puts these cells across the cell
    // edges of the other layers.
    for (int cy = -1; cy <= 0; ++cy)
        for (int cx = -1; cx <= 0; ++cx)
            glaze.cells[{cx, cy}] = viewtest::DrawCell([](int col, int row) {
                const int a = (col + row) * 2;
                return viewtest::Pack(a / 2, 0, a, a);
            });
    const std::string path =
        Doc("export.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 1) + PaintRow(2, 2.0, 0, 0, 0, 255, 0) +
                               PaintRow(3, 3.0, 1, glaze.offsetX, glaze.offsetY, glaze.alpha, 0));
    {
        // The block ends before Open, so the raw database object is gone by the time the canvas
        // reads the file.
        tavrin::test::RawDb db(path);
        int layer = 1;
        for (const CpuLayer* l : {&bottom, &hidden, &glaze}) {
            for (const auto& [pos, cell] : l->cells)
                db.InsertCell(layer, pos.first, pos.second, layer, cell);
            ++layer;
        }
    }
    const XR_RECT view{-300, -200, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(XRD_SetBackground(h, TilePicture().c_str(), 0, 1), 0);
    // Taken after the background is set, since this frame is the reference for the one drawn after
    // the export.
    const auto before = Frame(h);

    const int S = 2 * kSide;
    // The buffer is sized for the largest picture asked for, not for the one returned. The filler
    // 0xAB makes a pixel that was never written stand out.
    std::vector<unsigned char> out(size_t(S) * S * 4, 0xAB);
    // In and out values: they carry the buffer's side in and the size of the exported picture out,
    // here 448 x 384.
    int width = S, height = S;
    ASSERT_EQ(XRD_ExportAllToImageBuf(h, out.data(), &width, &height), 0);
    // Bounds (-128, -64) to (128, 128) and the glaze's (-44, -74): cells -3 to 3 across, -2 to 3 down.
    ASSERT_EQ(width, 7 * 64);
    ASSERT_EQ(height, 6 * 64);
    // Logical position of the first output pixel. The region starts at a whole cell, left of and
    // above the painted bounds, so output pixel (0, 0) stands for point (-192, -128).
    const int left = -3 * 64, top = -2 * 64;
    size_t off = 0, checked = 0;
    for (int oy = 0; oy < height; ++oy)
        for (int ox = 0; ox < width; ++ox) {
            const int x = left + ox, y = top + oy;
            uint32_t expected = TilePixel(x, y);
            // Each result becomes the ground for the next layer, so the layers have to be taken
            // from the bottom up.
            for (const CpuLayer* l : {&bottom, &hidden, &glaze})
                expected = Over(*l, x, y, expected);
            // Rows are packed at the returned width, not at the buffer's side S; a step of S
            // pixels a row would read the wrong row from the second one on.
            const unsigned char* p = &out[(size_t(oy) * width + ox) * 4];
            const uint32_t got = viewtest::Pack(p[0], p[1], p[2], p[3]);
            ++checked;
            // Two levels leave room for rounding in the drawing. The count moves only for pixels
            // beyond that, and only the first five are printed, so a wholly wrong picture does not
            // flood the log.
            if (viewtest::MaxDifference(got, expected) > 2 && off++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << " not " << expected;
        }
    EXPECT_EQ(off, 0u) << "of " << checked;

    // The view is where it was and, once refreshed, shows the same picture.
    int x = 0, y = 0, w = 0, hh = 0;
    XRD_GetPos(h, &x, &y, &w, &hh);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({view.left, view.top, view.width, view.height}));
    EXPECT_TRUE(Frame(h) == before);

    // One tile at 1:1 gives the same pixels, and the count of such tiles covers the region.
    std::vector<unsigned char> tile(size_t(kSide) * kSide * 4, 0);
    int tw = 0, th = 0;
    ASSERT_EQ(XRD_ExportToImageBuf(h, tile.data(), 0, 0, &tw, &th, kSide, kSide), 0);
    ASSERT_EQ(tw, width);
    ASSERT_EQ(th, height);
    // The plain byte comparison relies on both pictures having the same row length, which the two
    // asserts before it establish.
    EXPECT_TRUE(std::equal(tile.begin(), tile.begin() + size_t(tw) * th * 4, out.begin()));
    int columns = 0, rows = 0;
    ASSERT_EQ(XRD_GetExprotImageCount(h, &columns, &rows, kSide, kSide), 0);
    EXPECT_EQ(std::vector<int>({columns, rows}), std::vector<int>({1, 1}));
}

TEST_F(ViewExport, AScaledExportShowsTheWholePaintingInTheBuffer)
{
    // Cells far apart: the region is 80 cells across, more than a 1024 buffer holds at 1:1.
    const std::string path = Doc("wide.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 1));
    const auto red = viewtest::DrawCell([](int, int) { return viewtest::Pack(255, 0, 0, 255); });
    {
        tavrin::test::RawDb db(path);
        // The outermost cells decide the region: columns -40 to 38 are 79 cells or 5056 points,
        // which is the rectangle given to PlanExportAll below.
        db.InsertCell(1, -40, 0, 1, red);
        db.InsertCell(2, 38, 0, 1, red);
    }
    TRContext* h = Open(path, XR_RECT{-256, -256, kSide, kSide});
    ASSERT_NE(h, nullptr);
    const int S = 2 * kSide;
    // Zeroed, so the opaque white expected between the cells can only come from the export itself.
    std::vector<unsigned char> out(size_t(S) * S * 4, 0);
    int width = S, height = S;
    ASSERT_EQ(XRD_ExportAllToImageBuf(h, out.data(), &width, &height), 0);
    const EXPORT_ALL_PLAN plan = PlanExportAll(XR_RECT{-40 * 64, 0, 79 * 64, 64}, kSide, kSide, S);
    ASSERT_TRUE(plan.valid);
    // Without this the test could pass on the 1:1 path and say nothing about scaling.
    ASSERT_FALSE(plan.oneToOne);
    EXPECT_EQ(width, plan.outWidth);
    EXPECT_EQ(height, plan.outHeight);
    // Both red cells, scaled by 8 / s, in their places; white between them.
    const double scale = double(kSide) / (64.0 * plan.s);
    // Looks up the output pixel for a logical point by taking its distance from the region's
    // corner and scaling that. The callers pass points 32 into a cell, its middle, so that
    // filtering at the cell's edge does not affect the colour.
    auto at = [&](int lx, int ly) {
        const int ox = int((lx - plan.region.cx0 * 64) * scale), oy = int((ly - plan.region.cy0 * 64) * scale);
        const unsigned char* p = &out[(size_t(oy) * width + ox) * 4];
        return viewtest::Pack(p[0], p[1], p[2], p[3]);
    };
    EXPECT_EQ(at(-40 * 64 + 32, 32), viewtest::Pack(255, 0, 0, 255));
    EXPECT_EQ(at(38 * 64 + 32, 32), viewtest::Pack(255, 0, 0, 255));
    EXPECT_EQ(at(0, 32), viewtest::Pack(255, 255, 255, 255));
}

// The painting exported at side S twice: through the export's own drawing of the cells, and through the
// layers' refresh; both pictures of one size.
struct TwoExports {
    // Both buffers stay S x S; only the first width * height * 4 bytes belong to the pictures.
    std::vector<unsigned char> direct, refreshed;
    int width = 0, height = 0;
};

// Returns through a parameter because the fatal asserts of the test library need a void function.
// They leave only this function, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
// well.
void ExportBothWays(TRContext* h, int S, TwoExports& out)
{
    out.direct.assign(size_t(S) * S * 4, 0x5A);
    // The two fillers differ, so a pixel that neither export writes counts as a difference instead
    // of passing as equal.
    out.refreshed.assign(size_t(S) * S * 4, 0xA5);
    int w1 = S, h1 = S, w2 = S, h2 = S;
    ASSERT_EQ(XRD_ExportAllToImageBuf(h, out.direct.data(), &w1, &h1), 0);
    SetExportDrawsCellsDirectly(false);
    // The result is kept and checked after the switch is back on, because a failing assert here
    // would return at once and leave direct drawing off for later exports.
    const int result = XRD_ExportAllToImageBuf(h, out.refreshed.data(), &w2, &h2);
    SetExportDrawsCellsDirectly(true);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(std::vector<int>({w1, h1}), std::vector<int>({w2, h2}));
    out.width = w1;
    out.height = h1;
}

TEST_F(ViewExport, AScaledExportOfFarApartCellsDrawsThePixelsTheLayersRefreshDraws)
{
    // Cells scattered over a region 300 cells across, on a layer of its own, under a translucent layer with an
    // offset and over a hidden one, with a text layer between: the export scales it down.
    const std::string path =
        Doc("scattered.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 1) + PaintRow(2, 2.0, 0, 0, 0, 255, 0) +
                                  PaintRow(3, 3.0, 1, 37, -21, 128, 0));
    {
        tavrin::test::RawDb db(path);
        int stroke = 1;
        for (int i = 0; i < 120; ++i) {
            // 73 shares no factor with 300, so the 120 cells all get different columns. Cell 5,
            // for example, lands at column 365 % 300 - 150 = -85 and row 205 % 200 - 100 = -95, on
            // layer 3.
            const int cx = (i * 73) % 300 - 150, cy = (i * 41) % 200 - 100;
            const int layer = i % 3 + 1;
            db.InsertCell(stroke++, cx, cy, layer, viewtest::DrawCell([&](int col, int row) {
                const int a = layer == 3 ? 200 : 255;
                // The remainder by alpha keeps each colour below it, so the pixels are valid
                // premultiplied ones on the translucent layer too.
                return viewtest::Pack((col * 4 + i) % a, (row * 4) % a, (i * 9) % a, a);
            }));
        }
    }
    const XR_RECT view{-256, -256, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    XRD_Layer_Add2(h, 4, 1);
    // The text goes to whichever layer is active once the new one has been added.
    XRD_LayerText_SetText(h, XRD_Layer_GetActive(h), "far");
    // Even the larger buffer of 2048 pixels leaves fewer than 7 pixels for each of 300 columns, so
    // both sizes scale the cells far down.
    for (int S : {2 * kSide, 4 * kSide}) {
        SCOPED_TRACE(S);
        const EXPORT_ALL_PLAN plan = PlanExportAll(XR_RECT{-150 * 64, -100 * 64, 300 * 64, 200 * 64}, kSide, kSide, S);
        ASSERT_FALSE(plan.oneToOne);
        TwoExports both;
        ASSERT_NO_FATAL_FAILURE(ExportBothWays(h, S, both));
        const std::vector<unsigned char>&direct = both.direct, &refreshed = both.refreshed;
        // Only the picture is compared. Past it the buffers hold their fillers, which would count
        // as differences and would also satisfy the check for a pixel that is not white.
        const size_t bytes = size_t(both.width) * size_t(both.height) * 4;
        size_t differing = 0;
        for (size_t i = 0; i < bytes; i += 4)
            differing += std::memcmp(&direct[i], &refreshed[i], 4) != 0;
        // Exact equality, with no tolerance: the two ways of drawing have to agree to the last
        // level here.
        EXPECT_EQ(differing, 0u) << "of " << bytes / 4 << " pixels";
        // Something was drawn: not all of it is the white background.
        EXPECT_TRUE(std::any_of(direct.begin(), direct.begin() + long(bytes), [](unsigned char v) { return v != 255; }));
    }
}

TEST_F(ViewExport, AScaledExportShowsEachCellAsItIsNowWhateverItsHistory)
{
    // A layer whose cells each have older snapshots (green) under the newest (translucent red), a layer of single snapshots
    // (blue), and cells changed after the open that only the layer's cache holds (yellow): the export scales
    // the cells down to a few pixels each and must show the newest of everything, as the layers' refresh does.
    const std::string path =
        Doc("history.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 1) + PaintRow(2, 2.0, 1, 0, 0, 255, 0));
    const auto green = viewtest::DrawCell([](int, int) { return viewtest::Pack(0, 255, 0, 255); });
    std::vector<std::pair<int, int>> layerOne;
    {
        tavrin::test::RawDb db(path);
        // One transaction around the 510 inserts avoids a commit for each of them.
        db.Exec("BEGIN");
        int stroke = 1;
        for (int i = 0; i < 150; ++i) {
            const int cx = (i * 37) % 300 - 150, cy = (i * 53) % 200 - 100;
            layerOne.push_back({cx, cy});
            db.InsertCell(stroke++, cx, cy, 1, green);
        }
        // Stroke numbers keep rising, which makes the red snapshots the newest: 1 to 150 and 151
        // to 300 are green, 301 to 450 red. Each cell of layer one so has two older pictures under
        // its current one.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 150; ++i)
                db.InsertCell(stroke++, layerOne[size_t(i)].first, layerOne[size_t(i)].second, 1,
                              round == 0 ? green : viewtest::DrawCell([&](int col, int row) {
                                  return viewtest::Pack(160, (col + row + i) % 40, (col * 2) % 40, 160);
                              }));
        for (int i = 0; i < 60; ++i)
            db.InsertCell(stroke++, (i * 71) % 300 - 149, (i * 29) % 200 - 99, 2,
                          viewtest::DrawCell([](int, int) { return viewtest::Pack(0, 0, 255, 255); }));
        db.Exec("COMMIT");
    }
    TRContext* h = Open(path, XR_RECT{-256, -256, kSide, kSide});
    ASSERT_NE(h, nullptr);
    // Red is in the highest byte here, whereas Pack has it in the lowest. The yellow check below
    // depends on this order.
    const unsigned yellow = 0xFFFF00FFu;
    // Changes one cell that already has three snapshots, (109, 71). The next call fills a block of
    // 2 x 2 cells from (140, 90).
    ASSERT_EQ(XRD_SetCellsColor(h, 1, layerOne[7].first, layerOne[7].second, yellow, 1, 1), 0);
    ASSERT_EQ(XRD_SetCellsColor(h, 1, 140, 90, yellow, 2, 2), 0);
    const int S = 2 * kSide;
    const EXPORT_ALL_PLAN plan = PlanExportAll(XR_RECT{-150 * 64, -100 * 64, 300 * 64, 200 * 64}, kSide, kSide, S);
    ASSERT_FALSE(plan.oneToOne);
    TwoExports both;
    ASSERT_NO_FATAL_FAILURE(ExportBothWays(h, S, both));
    const std::vector<unsigned char>&direct = both.direct, &refreshed = both.refreshed;
    const int w1 = both.width, h1 = both.height;
    size_t far = 0, oldShown = 0, yellowShown = 0, blueShown = 0, redShown = 0;
    for (size_t i = 0; i < size_t(w1) * size_t(h1) * 4; i += 4) {
        const uint32_t a = viewtest::Pack(direct[i], direct[i + 1], direct[i + 2], direct[i + 3]);
        const uint32_t b = viewtest::Pack(refreshed[i], refreshed[i + 1], refreshed[i + 2], refreshed[i + 3]);
        // Here the two ways may differ by two levels, unlike in the test of scattered cells.
        if (viewtest::MaxDifference(a, b) > 2 && far++ < 5)
            ADD_FAILURE() << "pixel " << (i / 4) % size_t(w1) << "," << (i / 4) / size_t(w1) << " is " << std::hex << a
                          << ", the refresh draws " << b;
        // Counts pixels by colour in the direct export; an opaque green snapshot gives (0, 255, 0)
        // and passes all three limits.
        oldShown += direct[i + 1] > 128 && direct[i] < 64 && direct[i + 2] < 64;
        yellowShown += direct[i] > 200 && direct[i + 1] > 200 && direct[i + 2] < 50;
        blueShown += direct[i + 2] > 200 && direct[i] < 50 && direct[i + 1] < 50;
        // Red of alpha 160 over white gives 255 in red and 95 to 134 in green and blue, hence the
        // limit of 140 and the distance of 60.
        redShown += direct[i] > 200 && direct[i + 1] < 140 && direct[i + 2] < 140 && direct[i] > direct[i + 1] + 60;
    }
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(oldShown, 0u) << "an older snapshot was exported";
    EXPECT_GT(yellowShown, 0u) << "a cell changed since the open was not exported";
    EXPECT_GT(blueShown, 0u);
    EXPECT_GT(redShown, 0u);
}

TEST_F(ViewExport, AnImageLayerWithAHugeLimitRectExportsTheCellsInTheIntRange)
{
    // An image layer whose limit rect spans the int range stretches the painting's bounds to it.
    const std::string path =
        Doc("huge.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 1) +
                             "INSERT INTO Layer VALUES(2, 2, 2.0, 1, 0, 0, 255, 0, 0, 0, -2147483647, -2147483647, "
                             "2147483647, 2147483647);");
    const auto red = viewtest::DrawCell([](int, int) { return viewtest::Pack(255, 0, 0, 255); });
    {
        tavrin::test::RawDb db(path);
        db.InsertCell(1, 0, 0, 1, red);
    }
    const XR_RECT view{-256, -256, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    int bx = 0, by = 0, bw = 0, bh = 0;
    ASSERT_EQ(XRD_GetBoundRect(h, -1, &bx, &by, &bw, &bh), 0);
    // Makes sure the case is the intended one: the limit rect is 4294967294 wide, more than an int
    // holds, and a layer ignored in the bounds would leave nothing to test.
    ASSERT_GT((long long)bw, 1LL << 30) << "the limit rect did not reach the bounds";
    for (int S : {kSide, 2 * kSide}) {
        SCOPED_TRACE(S);
        std::vector<unsigned char> out(size_t(S) * S * 4, 0);
        int width = S, height = S;
        ASSERT_EQ(XRD_ExportAllToImageBuf(h, out.data(), &width, &height), 0);
        // Only the size is checked, since the scale is so extreme that no colour is expected at
        // any given place.
        EXPECT_GT(width, 0);
        EXPECT_LE(width, S);
        EXPECT_GT(height, 0);
        EXPECT_LE(height, S);
    }
    int x = 0, y = 0, w = 0, hh = 0;
    XRD_GetPos(h, &x, &y, &w, &hh);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({view.left, view.top, view.width, view.height}));
}

// Takes the place of the export's tile allocator and fails for every size.
unsigned char* NoMemory(size_t) { return nullptr; }

TEST_F(ViewExport, RequestsThatCannotBeMetWriteNothingAndLeaveTheView)
{
    const std::string path = Doc("refuse.trdb", PaintRow(1, 1.0, 1, 0, 0, 255, 1));
    {
        tavrin::test::RawDb db(path);
        db.InsertCell(1, 0, 0, 1, viewtest::DrawCell([](int, int) { return viewtest::Pack(9, 9, 9, 255); }));
    }
    const XR_RECT view{-256, -256, kSide, kSide};
    TRContext* h = Open(path, view);
    ASSERT_NE(h, nullptr);
    const auto before = Frame(h);
    const int S = 2 * kSide;
    std::vector<unsigned char> out(size_t(S) * S * 4, 0xAB);
    // A full copy, so one comparison at the end covers all the refused calls together.
    const std::vector<unsigned char> untouched = out;
    struct Bad {
        const char* name;
        int width;
        int height;
    };
    // Each entry breaks one rule and keeps others: 1000 is square but not a multiple of 512, and
    // -1024 is a square multiple that only a check of the sign can turn down.
    for (const Bad& b : {Bad{"not a multiple of the canvas", 1000, 1000}, Bad{"not square", S, 2 * S},
                         Bad{"zero", 0, 0}, Bad{"negative", -S, -S}}) {
        int w = b.width, hh = b.height;
        EXPECT_EQ(XRD_ExportAllToImageBuf(h, out.data(), &w, &hh), -1) << b.name;
        // The sizes are in and out values, so a refusal must also hand them back unchanged.
        EXPECT_EQ(std::vector<int>({w, hh}), std::vector<int>({b.width, b.height})) << b.name;
    }
    int w = S, hh = S;
    EXPECT_EQ(XRD_ExportAllToImageBuf(h, nullptr, &w, &hh), -1);
    // The last size, 576, is a whole number of cells but larger than the canvas.
    for (auto [tw, th] : {std::pair{100, kSide}, {kSide, 0}, {-kSide, kSide}, {kSide + 64, kSide}}) {
        w = hh = 0;
        EXPECT_EQ(XRD_ExportToImageBuf(h, out.data(), 0, 0, &w, &hh, tw, th), -1) << tw << "x" << th;
        EXPECT_EQ(w, 0);
    }
    // -5 is neither a possible count nor the error code, so a write to it would be noticed.
    int columns = -5, rows = -5;
    EXPECT_EQ(XRD_GetExprotImageCount(h, &columns, &rows, 0, kSide), -1);
    EXPECT_EQ(columns, -5);

    // The allocator is set for the whole process. The checks up to its reset are non-fatal ones,
    // so a failure among them still reaches the line that restores the default.
    SetExportTileAllocator(NoMemory);
    w = hh = S;
    EXPECT_EQ(XRD_ExportAllToImageBuf(h, out.data(), &w, &hh), -1) << "a failed allocation reported as success";
    w = hh = 0;
    EXPECT_EQ(XRD_ExportToImageBuf(h, out.data(), 0, 0, &w, &hh, kSide, kSide), -1);
    SetExportTileAllocator(nullptr);
    EXPECT_TRUE(out == untouched) << "a refused export wrote into the buffer";
    int x = 0, y = 0;
    XRD_GetPos(h, &x, &y, &w, &hh);
    EXPECT_EQ(std::vector<int>({x, y, w, hh}), std::vector<int>({view.left, view.top, view.width, view.height}));
    // The refused exports, including those that failed for want of memory, must not have disturbed
    // the layers' pictures either.
    EXPECT_TRUE(Frame(h) == before);
    EXPECT_EQ(XRD_ExportAllToImageBuf(nullptr, out.data(), &w, &hh), -1);
}

}  // namespace
