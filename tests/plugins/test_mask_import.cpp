// The selection mask's import sequence on the real engine: the events it logs, where the tool's own record
// falls in it, and the buffer landing at the origin truncated toward zero, in mask-layer pixels, also when the
// mask layer has an offset.
#include "GraphicsToBuffer.h"
#include "PluginAllocation.h"

#include <canvora/canvora.h>

#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tavrin::test::QueryTextRows;

namespace {

constexpr int kCanvas = 256;
constexpr COLOR_STRUCT kWhite{255, 255, 255, 255};

int IgnoreRefresh(int, int) { return 0; }

class MaskImport : public tavrin::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        m_canvas = XRD_OpenDatabaseAndTable2(m_dir.file("mask.trdb").c_str(), IgnoreRefresh, -kCanvas / 2,
                                             -kCanvas / 2, kCanvas, kCanvas, kCanvas, kCanvas);
        ASSERT_NE(m_canvas, nullptr);
        XRD_StartRefreshing(m_canvas);
    }

    void TearDown() override
    {
        if (m_canvas)
            XRD_CloseDatabase(m_canvas);
        XRD_Exit();
        EXPECT_EQ(pluginLiveBlocks(), 0);
    }

    // Event classes logged after index `after`, in order.
    std::vector<int> ClassesAfter(int after)
    {
        const std::string copy = m_dir.file("copy" + std::to_string(m_copies++) + ".trdb");
        EXPECT_EQ(XRD_SaveDocumentCopy(m_canvas, copy.c_str()), 0);
        std::vector<int> classes;
        for (const std::string& row :
             QueryTextRows(copy, "SELECT EventClass FROM EventDataInfo WHERE EventIndex > " + std::to_string(after) +
                                     " ORDER BY EventIndex"))
            classes.push_back(std::stoi(row));
        return classes;
    }

    myeventinfo ToolEvent()
    {
        myeventinfo e{};
        e.EventClass = 90;
        e.Para3 = 0.f;
        e.FileName = "";
        e.FileNameFrom = "Selection";
        return e;
    }

    // The mask, emptied, with its operation off.
    int ClearedMask()
    {
        XRD_EnableSeletionLayerOperation(m_canvas, 0);
        const int mask = XRD_GetSelectionMaskID(m_canvas);
        if (mask >= 0)
            XRD_Layer_Clear(m_canvas, mask);
        return mask;
    }

    tavrin::test::TempDir m_dir;
    TRContext* m_canvas = nullptr;
    int m_copies = 0;
};

TEST_F(MaskImport, TheSequenceLogsTheMaskThenOperationImportAndOperationAgainWithTheToolsRecordWhereItSays)
{
    struct Case {
        MaskRecordStep step;
        std::vector<int> classes;  // after the mask exists
    };
    const Case cases[] = {
        {MaskRecordStep::AfterDestroy, {15, 10, 80, 11, 15, 90}},
        {MaskRecordStep::AfterImport, {15, 10, 80, 11, 90, 15}},
        {MaskRecordStep::AfterRefresh, {15, 10, 80, 11, 15, 90}},
    };
    bool first = true;
    for (const Case& c : cases) {
        const int before = XRD_GetEventIndex(m_canvas);
        IMAGE_BUFFER b{};
        CGPoint o;
        ASSERT_EQ(CreateImageBufferFromRect(b, o, CGRect{20, 30, 10, 10}, kWhite, true, kWhite, 0.f), 0);
        myeventinfo e = ToolEvent();
        ImportSelectionMaskBuffer(m_canvas, b, o, [&] { XRD_RecordEvent(m_canvas, &e); }, c.step);
        EXPECT_EQ(b.pData, nullptr);
        std::vector<int> expected = c.classes;
        if (first)
            expected.insert(expected.begin(), 44);
        EXPECT_EQ(ClassesAfter(before), expected);
        first = false;
    }
}

// The opaque pixels' bounds.
struct Bounds {
    int minX = 1 << 30, minY = 1 << 30, maxX = -(1 << 30), maxY = -(1 << 30);
    void add(int x, int y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    bool operator==(const Bounds&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bounds& b)
{
    return os << "(" << b.minX << ", " << b.minY << ") to (" << b.maxX << ", " << b.maxY << ")";
}

TEST_F(MaskImport, TheBufferLandsAtTheTruncatedOriginInMaskPixels)
{
    struct Case {
        const char* what;
        int offsetX, offsetY;
        CGRect rect;
        float feather;
        int importX, importY;
    };
    const Case cases[] = {
        {"whole numbers", 0, 0, {20, 30, 10, 6}, 0.f, 19, 29},
        {"negative fractional origin, truncated toward zero", 0, 0, {-7.f, -9.f, 6, 4}, 0.5f, -8, -10},
        {"a mask with an offset", 13, -6, {20, 30, 10, 6}, 0.f, 19, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int mask = ClearedMask();
        ASSERT_GE(mask, 0);
        ASSERT_EQ(XRD_Layer_SetOffset(m_canvas, mask, c.offsetX, c.offsetY), 0);
        IMAGE_BUFFER b{};
        CGPoint o;
        ASSERT_EQ(CreateImageBufferFromRect(b, o, c.rect, kWhite, true, kWhite, c.feather), 0);
        ASSERT_EQ(int(o.x), c.importX);
        ASSERT_EQ(int(o.y), c.importY);
        // Where the buffer's opaque pixels must land: box pixel (x, y) at the truncated origin plus (x, y),
        // in the mask's pixels, plus its offset on the canvas.
        Bounds expected;
        for (int y = 0; y < b.nHeight; ++y)
            for (int x = 0; x < b.nWidth; ++x)
                if (b.pData[(size_t(b.nHeight - 1 - y) * b.nWidth + x) * 4 + 3] > 128)
                    expected.add(c.importX + x + c.offsetX, c.importY + y + c.offsetY);
        ASSERT_EQ(ImportSelectionMaskBuffer(m_canvas, b, o), 0);
        XRD_WaitRefreshed2(m_canvas);
        int bx = 0, by = 0, bw = 0, bh = 0;
        ASSERT_EQ(XRD_GetBoundRect(m_canvas, mask, &bx, &by, &bw, &bh), 0);
        std::vector<unsigned char> pixels(size_t(bw) * bh * 4);
        int w = bw, h = bh;
        ASSERT_EQ(XRD_Layer_CopyToImageBuf(m_canvas, mask, pixels.data(), &w, &h), 0);
        // The copy's memory rows run up the canvas, as the import's do.
        Bounds landed;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels[(size_t(y) * w + x) * 4 + 3] > 128)
                    landed.add(bx + x, by + (h - 1 - y));
        EXPECT_EQ(landed, expected);
    }
}

// The mask layer's pixels that are not transparent black, each with its place on the canvas.
struct MaskPixels {
    std::vector<std::array<int, 6>> pixels;  // x, y, r, g, b, a
    bool operator==(const MaskPixels&) const = default;
};

std::ostream& operator<<(std::ostream& os, const MaskPixels& m)
{
    size_t opaque = 0;
    for (const auto& p : m.pixels)
        opaque += p[5] == 255;
    os << m.pixels.size() << " pixels, " << opaque << " opaque";
    if (!m.pixels.empty())
        os << ", first at (" << m.pixels.front()[0] << ", " << m.pixels.front()[1] << ")";
    return os;
}

MaskPixels ReadMask(TRContext* canvas, int mask)
{
    XRD_WaitRefreshed2(canvas);
    MaskPixels m;
    int bx = 0, by = 0, bw = 0, bh = 0;
    if (XRD_GetBoundRect(canvas, mask, &bx, &by, &bw, &bh) != 0 || bw <= 0 || bh <= 0)
        return m;
    std::vector<unsigned char> rgba(size_t(bw) * bh * 4);
    int w = bw, h = bh;
    // An empty mask has nothing to copy.
    if (XRD_Layer_CopyToImageBuf(canvas, mask, rgba.data(), &w, &h) != 0)
        return m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = rgba.data() + (size_t(y) * w + x) * 4;
            if (p[0] || p[1] || p[2] || p[3])
                m.pixels.push_back({bx + x, by + (h - 1 - y), p[0], p[1], p[2], p[3]});
        }
    return m;
}

TEST_F(MaskImport, AMaskImportedInBandsIsOneStrokeWithTheWholeBuffersPixelsAndOneUndoStep)
{
    struct Case {
        const char* what;
        CGRect rect;
        float feather;
        int bandRows;
    };
    const Case cases[] = {
        {"one band", {20, 30, 100, 40}, 0.f, 0},
        {"bands of a cell row, feathered", {-70.3f, -100.6f, 150, 210}, 9.5f, 64},
        {"bands of two cell rows", {10, -90, 60, 250}, 0.f, 128},
    };
    auto cellBand = [](int y, int band) { return y >= 0 ? y / band : -((-y + band - 1) / band); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int mask = ClearedMask();
        ASSERT_GE(mask, 0);
        const MaskPixels cleared = ReadMask(m_canvas, mask);
        // The reference: the whole buffer in one import, undone so the bands meet the very same cells.
        IMAGE_BUFFER b{};
        CGPoint o;
        ASSERT_EQ(CreateImageBufferFromRect(b, o, c.rect, kWhite, true, kWhite, c.feather), 0);
        ASSERT_EQ(ImportSelectionMaskBuffer(m_canvas, b, o), 0);
        const MaskPixels whole = ReadMask(m_canvas, mask);
        ASSERT_FALSE(whole.pixels.empty());
        XRD_UndoStroke(m_canvas);
        ASSERT_EQ(ReadMask(m_canvas, mask), cleared);

        MaskRaster raster;
        ASSERT_EQ(PlanMaskFromRect(raster, c.rect, kWhite, c.feather), 0);
        const int before = XRD_GetEventIndex(m_canvas);
        myeventinfo e = ToolEvent();
        ASSERT_EQ(ImportMaskRaster(m_canvas, raster, [&] { XRD_RecordEvent(m_canvas, &e); },
                                   MaskRecordStep::AfterImport, c.bandRows),
                  0);
        // One import per band of layer rows the raster touches.
        const int top = int(raster.origin.y);
        const int imports =
            c.bandRows == 0 ? 1 : cellBand(top + raster.height - 1, c.bandRows) - cellBand(top, c.bandRows) + 1;
        EXPECT_EQ(imports > 1, c.bandRows > 0);
        // One stroke holding every import (the mask operation may be logged again inside it after an undo),
        // then the tool's record.
        const std::vector<int> logged = ClassesAfter(before);
        std::vector<int> stroke;
        for (int k : logged)
            if (k != 15)
                stroke.push_back(k);
        std::vector<int> expected{10};
        expected.insert(expected.end(), size_t(imports), 80);
        expected.insert(expected.end(), {11, 90});
        EXPECT_EQ(stroke, expected);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back(), 15);
        EXPECT_EQ(ReadMask(m_canvas, mask), whole);
        // One undo takes every band away, one redo brings them all back.
        XRD_UndoStroke(m_canvas);
        EXPECT_EQ(ReadMask(m_canvas, mask), cleared);
        XRD_RedoStroke(m_canvas);
        EXPECT_EQ(ReadMask(m_canvas, mask), whole);
    }
    EXPECT_EQ(pluginLiveBlocks(), 0);
}

TEST_F(MaskImport, ABandThatCannotBeMadeEndsTheStrokeAndLeavesNothingAllocated)
{
    const int mask = ClearedMask();
    ASSERT_GE(mask, 0);
    MaskRaster raster;
    ASSERT_EQ(PlanMaskFromRect(raster, CGRect{-60, -80, 100, 150}, kWhite, 4.f), 0);
    for (int nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE(nth);
        const int before = XRD_GetEventIndex(m_canvas);
        pluginFailAllocation(nth);
        const int result = ImportMaskRaster(m_canvas, raster, {}, MaskRecordStep::AfterDestroy, 64);
        pluginFailAllocation(0);
        EXPECT_EQ(pluginLiveBlocks(), 0);
        // Whatever failed, the stroke begun is ended: as many ends as begins.
        const std::vector<int> logged = ClassesAfter(before);
        EXPECT_EQ(std::count(logged.begin(), logged.end(), 10), std::count(logged.begin(), logged.end(), 11));
        EXPECT_EQ(std::count(logged.begin(), logged.end(), 10), 1);
        if (result == 0)
            EXPECT_GT(std::count(logged.begin(), logged.end(), 80), 1);
    }
}

} // namespace
