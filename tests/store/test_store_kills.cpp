// A kill inside a layer operation loses the operation whole or keeps it whole: one call's writes reach
// the document together. For each operation the power is cut at every write and sync it makes (the crash
// VFS of the test support beneath the store); the reopened document has an active layer, shows the
// state before or after the operation, and a stroke on it changes the picture. A kill while a new
// document is made leaves no document or a whole empty one, never a file refused as not a document.
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "PlatformHelpers.h"
#include "TRContextCell.h"

#include <CrashVfs.h>
#include <Digest.h>
#include <GLTestContext.h>
#include <SqlFixtures.h>
#include <TempDir.h>
#include <canvora/canvora.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using tavrin::test::CrashVfs;
using tavrin::test::TempDir;

namespace {

constexpr int kCanvas = 256;

int IgnoreRefresh(int, int) { return 0; }

TRContext* OpenDocument(const std::string& path)
{
    return XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, -kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas,
                                     kCanvas, kCanvas);
}

// After a power cut every write fails for good: the close gives the queue up at its first failed try.
void CloseWithoutRetrying(TRContext* h)
{
    if (CPaintCanvas* canvas = CanvasFromHandle(h))
        canvas->GetDatabase()->SetClosingRetryTime(std::chrono::milliseconds(0));
    XRD_CloseDatabase(h);
}

void WaitForTheSaveThread(TRContext* h) { CanvasFromHandle(h)->GetDatabase()->WaitFinfishSaving(); }

// Runs the operation while another thread keeps waiting for the save thread, as the refreshes that earlier
// calls started do: each wait lets go of what the running call has queued so far.
void RunBesideWaits(TRContext* h, const std::function<void()>& operation)
{
    CDatabase* store = CanvasFromHandle(h)->GetDatabase();
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        while (!done) {
            store->WaitFinfishSaving();
            std::this_thread::yield();
        }
    });
    operation();
    done = true;
    waiter.join();
}

std::vector<unsigned char> ExportedPicture(TRContext* h)
{
    std::vector<unsigned char> rgba(size_t(kCanvas) * kCanvas * 4, 0);
    int w = 0, hh = 0;
    EXPECT_EQ(XRD_ExportToImageBuf(h, rgba.data(), 0, 0, &w, &hh, kCanvas, kCanvas), 0);
    return rgba;
}

uint64_t PictureDigest(TRContext* h)
{
    const std::vector<unsigned char> rgba = ExportedPicture(h);
    return tavrin::test::Digest(rgba.data(), rgba.size());
}

// What the user sees of the document: the layers bottom to top (id, type, visibility, alpha, offset,
// filters, text), the active layer, the events recorded and the picture (its digest given when known).
std::string State(TRContext* h, uint64_t picture)
{
    std::string out;
    for (int i = 0; i < XRD_Layer_GetCount(h); ++i) {
        const int id = XRD_Layer_GetIDWithOrder(h, i);
        int x = 0, y = 0;
        XRD_Layer_GetOffset(h, id, &x, &y);
        out += std::to_string(id) + ":" + std::to_string(XRD_Layer_GetType(h, id)) + ":" +
               std::to_string(XRD_Layer_IsVisible(h, id)) + ":" + std::to_string(XRD_Layer_GetAlpha(h, id)) + ":" +
               std::to_string(x) + "," + std::to_string(y) + ":f" +
               std::to_string(XRD_Layer_GetImageFiltersCount(h, id));
        if (XRD_Layer_GetType(h, id) == TEXT_LAYER) {
            char text[256] = {};
            XRD_LayerText_GetText(h, id, text, sizeof text);
            out += std::string(":'") + text + "'";
        }
        out += " ";
    }
    return out + "active " + std::to_string(XRD_Layer_GetActive(h)) + " events " +
           std::to_string(XRD_GetEventIndex(h)) + " picture " + std::to_string(picture);
}

std::string State(TRContext* h) { return State(h, PictureDigest(h)); }

void Stroke(TRContext* h, void* brush, int n)
{
    XRD_BeginOneStroke(h);
    const int y = (n * 37) % 160 - 80;
    for (int i = 0; i < 4; ++i)
        XRD_StrokeTo(h, brush, 0x203040u * unsigned(n + 1), -90 + i * 50, y + (i % 3) * 9, 0.9f, 0.02f * i);
    XRD_EndOneStroke(h);
}

std::vector<unsigned char> Picture()
{
    constexpr int w = 90, hgt = 60;
    std::vector<unsigned char> rgba(size_t(w) * hgt * 4);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(x * 2);
            p[1] = static_cast<unsigned char>(y * 3);
            p[2] = 200;
            p[3] = 255;
        }
    return rgba;
}

// The layers of the base document, by id.
struct Base {
    int bottom = 0;  // painted
    int text = 0;    // a text layer
    int painted = 0; // painted, on top, active
};

struct Operation {
    const char* name;
    std::function<void(TRContext*, const Base&)> run;
};

class Kills : public tavrin::test::GLTest {
public:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        CDatabase::ConfigureSQLiteOnce(); // before the crash VFS goes in
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
    }

    void TearDown() override
    {
        CrashVfs::Instance().Uninstall();
        XRD_Exit();
    }

    // A document of a painted layer, a text layer and a painted layer on top, made without the crash VFS.
    Base MakeBase(const std::string& path)
    {
        Base base;
        TRContext* h = OpenDocument(path);
        EXPECT_NE(h, nullptr);
        if (!h)
            return base;
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        EXPECT_NE(brush, nullptr);
        base.bottom = XRD_Layer_GetActive(h);
        Stroke(h, brush, 0);
        Stroke(h, brush, 1);
        base.text = XRD_Layer_Add2(h, 1, TEXT_LAYER);
        EXPECT_GT(base.text, 0);
        EXPECT_EQ(0, XRD_LayerText_SetText(h, base.text, "Ink"));
        XRD_Layer_Add(h, 2);
        base.painted = XRD_Layer_GetActive(h);
        Stroke(h, brush, 2);
        XRD_DestroyBursh(h, brush);
        XRD_CloseDatabase(h);
        return base;
    }

    // The state of the document in the file as a reopen shows it, and whether a stroke then changes the
    // picture; "" when it does not open.
    std::string Reopened(const std::string& path, bool& paints)
    {
        paints = false;
        TRContext* h = OpenDocument(path);
        if (!h)
            return "";
        const uint64_t before = PictureDigest(h);
        const std::string state = State(h, before);
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        Stroke(h, brush, 7);
        paints = PictureDigest(h) != before;
        XRD_DestroyBursh(h, brush);
        XRD_CloseDatabase(h);
        return state;
    }

    TempDir m_dir;
};

const std::vector<unsigned char>& ImportedPicture()
{
    static const std::vector<unsigned char> picture = Picture();
    return picture;
}

const Operation kOperations[] = {
    {"Add", [](TRContext* h, const Base&) { XRD_Layer_Add(h, XRD_Layer_GetCount(h)); }},
    {"Copy", [](TRContext* h, const Base& b) { XRD_Layer_Copy(h, b.painted); }},
    {"DeleteTheActiveLayer", [](TRContext* h, const Base& b) { XRD_Layer_Delete(h, b.painted, 0); }},
    {"Import",
     [](TRContext* h, const Base&) {
         XRD_Layer_Add_ImageData(h, XRD_Layer_GetCount(h), const_cast<unsigned char*>(ImportedPicture().data()), 90,
                                 60, -30, -20);
     }},
    {"Reorder", [](TRContext* h, const Base& b) { XRD_Layer_ChangeOrder(h, b.painted, 0); }},
    {"SetActive", [](TRContext* h, const Base& b) { XRD_Layer_SetActive(h, b.bottom); }},
    {"Text", [](TRContext* h, const Base& b) { XRD_LayerText_SetText(h, b.text, "Kilned"); }},
    {"Filter", [](TRContext* h, const Base& b) { XRD_Layer_AddImageFilter(h, b.painted, "Negative"); }},
    {"Alpha", [](TRContext* h, const Base& b) { XRD_Layer_SetAlpha(h, b.painted, 120, 1); }},
    {"Offset", [](TRContext* h, const Base& b) { XRD_Layer_SetOffset(h, b.painted, 12, -7); }},
};

// Test names and failures show the operation by its name.
void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

class LayerOperationKills : public Kills, public ::testing::WithParamInterface<Operation> {};

TEST_P(LayerOperationKills, AKillAtAnyWriteLeavesTheStateBeforeOrAfterIt)
{
    const Operation& op = GetParam();
    const std::string basePath = m_dir.file("base.trdb");
    const Base base = MakeBase(basePath);
    ASSERT_GT(base.painted, 0);
    const std::vector<unsigned char> baseBytes = tavrin::test::ReadFileBytes(basePath);

    bool paints = false;
    const std::string before = Reopened(basePath, paints);
    ASSERT_NE("", before);
    ASSERT_TRUE(paints);

    testing::internal::CaptureStdout(); // the writes failing after each cut are reported there
    // The operation run whole, for its writes and the state after it.
    const std::string path = m_dir.file("op.trdb");
    tavrin::test::WriteFileBytes(path, baseBytes);
    CrashVfs::Instance().Install(1);
    TRContext* h = OpenDocument(path);
    ASSERT_NE(h, nullptr);
    WaitForTheSaveThread(h);
    const uint64_t start = CrashVfs::Instance().Operations();
    RunBesideWaits(h, [&] { op.run(h, base); });
    WaitForTheSaveThread(h);
    const uint64_t writes = CrashVfs::Instance().Operations() - start;
    const std::string shown = State(h);
    XRD_CloseDatabase(h);
    CrashVfs::Instance().Uninstall();
    const std::string after = Reopened(path, paints);
    EXPECT_EQ(shown, after) << "the reopened document is not what the canvas showed";
    EXPECT_NE(before, after) << "the operation changed nothing";
    EXPECT_GT(writes, 0u);

    std::vector<std::string> failures;
    for (uint64_t cutAt = 1; cutAt <= writes; ++cutAt) {
        tavrin::test::WriteFileBytes(path, baseBytes);
        CrashVfs::Instance().Install(static_cast<uint32_t>(cutAt) + 3);
        TRContext* cut = OpenDocument(path);
        ASSERT_NE(cut, nullptr);
        WaitForTheSaveThread(cut);
        CrashVfs::Instance().CutPowerAfter(cutAt);
        RunBesideWaits(cut, [&] { op.run(cut, base); });
        WaitForTheSaveThread(cut);
        CrashVfs::Instance().CutPowerNow();
        CloseWithoutRetrying(cut);
        CrashVfs::Instance().Uninstall();
        const std::string where = "cut at write " + std::to_string(cutAt) + " of " + std::to_string(writes) + ": ";
        const std::string found = Reopened(path, paints);
        if (found.empty())
            failures.push_back(where + "does not open");
        else if (found.find("active -1") != std::string::npos || found.find("active 0 ") != std::string::npos)
            failures.push_back(where + "no active layer: " + found);
        else if (found != before && found != after)
            failures.push_back(where + "neither before nor after:\n  " + found + "\n  before " + before +
                               "\n  after  " + after);
        else if (!paints)
            failures.push_back(where + "a stroke changes nothing: " + found);
    }
    testing::internal::GetCapturedStdout();
    std::string all;
    for (const std::string& f : failures)
        all += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << writes << ":\n" << all;
}

INSTANTIATE_TEST_SUITE_P(EachOperation, LayerOperationKills, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

TEST_F(Kills, AKillAtAnyWriteOfADocumentsCreationLeavesNoDocumentOrAWholeEmptyOne)
{
    // A document made without cuts, for what an empty one shows.
    const std::string reference = m_dir.file("reference.trdb");
    TRContext* made = OpenDocument(reference);
    ASSERT_NE(made, nullptr);
    XRD_CloseDatabase(made);
    bool paints = false;
    const std::string empty = Reopened(reference, paints);
    ASSERT_NE("", empty);
    ASSERT_TRUE(paints);

    // The writes and syncs of a creation: the open, its first rows written, the close.
    const std::string path = m_dir.file("new.trdb");
    CrashVfs::Instance().Install(1);
    const uint64_t start = CrashVfs::Instance().Operations();
    TRContext* h = OpenDocument(path);
    ASSERT_NE(h, nullptr);
    XRD_CloseDatabase(h);
    const uint64_t writes = CrashVfs::Instance().Operations() - start;
    CrashVfs::Instance().Uninstall();
    ASSERT_GT(writes, 3u);

    std::vector<std::string> failures;
    int absent = 0, opened = 0;
    for (uint64_t cutAt = 1; cutAt <= writes; ++cutAt) {
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-journal");
        CrashVfs::Instance().Install(static_cast<uint32_t>(cutAt) + 5);
        CrashVfs::Instance().CutPowerAfter(cutAt);
        testing::internal::CaptureStdout();
        if (TRContext* cut = OpenDocument(path))
            CloseWithoutRetrying(cut);
        CrashVfs::Instance().CutPowerNow();
        CrashVfs::Instance().Uninstall();
        testing::internal::GetCapturedStdout();
        const std::string where = "cut at write " + std::to_string(cutAt) + " of " + std::to_string(writes) + ": ";
        if (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0) {
            ++absent;
            continue;
        }
        // The schema and the first layer land together: tables without that layer are a creation cut off.
        const int tables = tavrin::test::QueryFirstInt(path, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
        const int layers = tables > 0 ? tavrin::test::QueryFirstInt(path, "SELECT count(*) FROM Layer") : 0;
        if (tables > 0 && layers < 1)
            failures.push_back(where + "the schema without the first layer (" + std::to_string(tables) + " tables)");
        if (tables == 0) {
            ++absent;
            continue;
        }
        testing::internal::CaptureStdout();
        const std::string found = Reopened(path, paints);
        const std::string output = testing::internal::GetCapturedStdout();
        if (found.empty())
            failures.push_back(where + "refused: " + output);
        else if (found != empty)
            failures.push_back(where + "not an empty document: " + found + "\n  empty: " + empty);
        else if (!paints)
            failures.push_back(where + "a stroke changes nothing");
        else
            ++opened;
    }
    std::string all;
    for (const std::string& f : failures)
        all += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << writes << ":\n" << all;
    // The cuts fall before the file holds anything and after it holds a document.
    EXPECT_GT(absent, 0);
    EXPECT_GT(opened, 0);
}

} // namespace
