// Nothing painted is lost to the machine or the disk: power cuts at random points of a painting session
// leave a document that opens and equals its last committed state; without syncing the same cuts corrupt
// it; a full disk or a read-only folder keeps every stroke until it can be written, and past the queue's
// bound a new stroke is refused rather than a queued one given up; a cut during a copy leaves the old copy
// or the whole new one.
//
// The session runs through the engine as the application drives it: strokes with a brush of the package,
// undo and redo (also painting after an undo, which cuts the history), and layers added. Under the store
// lies the crash VFS of the test support.
#include "CDatabase.h"
#include "CPaintCanvas.h"
#include "PowerCutDocuments.h"
#include "PlatformHelpers.h"
#include "SqlFixtures.h"
#include "TRContextCell.h"

#include <CrashVfs.h>
#include <GLTestContext.h>
#include <TempDir.h>
#include <canvora/canvora.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using tavrin::test::CloseWithoutRetrying;
using tavrin::test::CrashVfs;
using tavrin::test::OpenDocument;
using tavrin::test::TempDir;

namespace {

constexpr int kCanvas = tavrin::test::kPowerCutCanvas;

// The first column of every row, as text; "error: ..." when the database cannot answer.
std::string Query(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return std::string("error: ") + sqlite3_errmsg(db);
    std::string out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_BLOB)
                out += tavrin::test::BlobText(sqlite3_column_blob(st, c), sqlite3_column_bytes(st, c));
            else if (const unsigned char* text = sqlite3_column_text(st, c))
                out += reinterpret_cast<const char*>(text);
            out += '|';
        }
        out += '\n';
    }
    if (rc != SQLITE_DONE)
        out += std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return out;
}

// What a file holds, read without the crash VFS: the integrity check's answer and every row. Opening it
// rolls back a transaction the power cut left half done, as any later open of the document would.
struct Contents {
    std::string integrity;
    std::string rows;
};

Contents Read(const std::string& path)
{
    sqlite3* db = nullptr;
    Contents c;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
        c.integrity = std::string("error: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return c;
    }
    c.integrity = Query(db, "PRAGMA integrity_check");
    c.rows = Query(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (const char* table : {"Layer", "StrokesDataInfo", "EventDataInfo"})
        c.rows += table + std::string(":\n") + Query(db, std::string("SELECT * FROM ") + table + " ORDER BY rowid");
    sqlite3_close(db);
    return c;
}

Contents ReadImage(const std::vector<unsigned char>& image, const std::string& path)
{
    tavrin::test::WriteFileBytes(path, image);
    return Read(path);
}

class Durability : public tavrin::test::GLTest {
public:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        // Before the crash VFS goes in: configuring SQLite makes its own VFS the default again.
        CDatabase::ConfigureSQLiteOnce();
        SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
    }

    void TearDown() override
    {
        CrashVfs::Instance().Uninstall();
        CDatabase::SetSyncWrites(true);
        XRD_Exit();
    }

    // One stroke of a few points through the exports, in a place and colour of its own.
    static void Stroke(TRContext* h, void* brush, int n)
    {
        XRD_BeginOneStroke(h);
        const int y = (n * 37) % 200 - 100;
        for (int i = 0; i < 4; ++i)
            XRD_StrokeTo(h, brush, 0x102030u * unsigned(n + 1), -100 + i * 50, y + (i % 3) * 9, 0.9f, 0.02f * i);
        XRD_EndOneStroke(h);
    }

    // An image drawn in code: a gradient with a transparent hole, across cell edges.
    static std::vector<unsigned char> Picture()
    {
        constexpr int w = 100, hgt = 70;
        std::vector<unsigned char> rgba(size_t(w) * hgt * 4);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
                const bool hole = (x - 50) * (x - 50) + (y - 35) * (y - 35) < 100;
                p[0] = static_cast<unsigned char>(x * 2);
                p[1] = static_cast<unsigned char>(y * 3);
                p[2] = 90;
                p[3] = hole ? 0 : 255;
            }
        return rgba;
    }

    // One step of a session: a stroke, undo, redo, or a change of the layers. The letters:
    // s stroke, u undo, r redo, L add a layer, I import an image as a layer, D delete the top layer,
    // O move the top layer to the bottom, V hide or show the active layer, A its alpha, F its offset,
    // S make the bottom layer active.
    static void Step(TRContext* h, void* brush, char step, int& strokes)
    {
        static const std::vector<unsigned char> picture = Picture();
        const int count = XRD_Layer_GetCount(h);
        const int top = XRD_Layer_GetIDWithOrder(h, count - 1);
        const int active = XRD_Layer_GetActive(h);
        switch (step) {
        case 's':
            Stroke(h, brush, strokes++);
            break;
        case 'u':
            XRD_UndoStroke(h);
            break;
        case 'r':
            XRD_RedoStroke(h);
            break;
        case 'L':
            XRD_Layer_Add(h, count);
            break;
        case 'I':
            XRD_Layer_Add_ImageData(h, count, const_cast<unsigned char*>(picture.data()), 100, 70, -40, -30);
            break;
        case 'D':
            if (count > 1)
                XRD_Layer_Delete(h, top, 0);
            break;
        case 'O':
            XRD_Layer_ChangeOrder(h, top, 0);
            break;
        case 'V':
            XRD_Layer_SetVisible(h, active, XRD_Layer_IsVisible(h, active) ? 0 : 1);
            break;
        case 'A':
            XRD_Layer_SetAlpha(h, active, 100 + 20 * strokes, 1);
            break;
        case 'F':
            XRD_Layer_SetOffset(h, active, 12, -7);
            break;
        case 'S':
            XRD_Layer_SetActive(h, XRD_Layer_GetIDWithOrder(h, 0));
            break;
        }
    }

    // Paints, undoes and redoes (painting after an undo cuts the history), adds, imports, moves, changes
    // and deletes layers, also undoing some of that. Stops as soon as the power is cut when asked to;
    // returns the strokes painted.
    static int Session(TRContext* h, bool stopAtCut)
    {
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        EXPECT_NE(brush, nullptr);
        int n = 0;
        auto cut = [&] { return stopAtCut && CrashVfs::Instance().IsCut(); };
        const char* script = "ssurLsVAuIsOrDusFSsur";
        for (const char* step = script; *step && !cut(); ++step)
            Step(h, brush, *step, n);
        XRD_DestroyBursh(h, brush);
        return n;
    }

    // The operations of a whole session on a new document, for choosing where to cut.
    uint64_t OperationsOfASession()
    {
        const std::string path = m_dir.file("measure.trdb");
        CrashVfs::Instance().Install(1);
        TRContext* h = OpenDocument(path);
        EXPECT_NE(h, nullptr);
        if (CPaintCanvas* canvas = CanvasFromHandle(h))
            canvas->GetDatabase()->WaitFinfishSaving();
        const uint64_t before = CrashVfs::Instance().Operations();
        Session(h, false);
        XRD_CloseDatabase(h);
        const uint64_t ops = CrashVfs::Instance().Operations() - before;
        CrashVfs::Instance().Uninstall();
        return ops;
    }

    struct CutResult {
        bool opened = false; // through the exports
        // How walking the reopened document's history ended: at its first event, then at its last.
        // Another answer means an event names a layer the file does not hold.
        int undoEnd = -1;
        int redoEnd = -1;
        Contents found;
        Contents committed;
    };

    // A new document, its first open done and synced, then the session with the power cut at the chosen
    // operation; the document as the disk then holds it, against its last committed state. The open leaves
    // its creation's commit to the store's thread: the cuts fall after it (a cut of a creation is the kill
    // tests' case).
    CutResult CutSession(int run, uint64_t cutAt)
    {
        const std::string path = m_dir.file("cut" + std::to_string(run) + ".trdb");
        CrashVfs::Instance().Install(static_cast<uint32_t>(run) + 7);
        TRContext* h = OpenDocument(path);
        EXPECT_NE(h, nullptr);
        if (CPaintCanvas* canvas = CanvasFromHandle(h))
            canvas->GetDatabase()->WaitFinfishSaving();
        CrashVfs::Instance().CutPowerAfter(cutAt);
        Session(h, true);
        CrashVfs::Instance().CutPowerNow(); // a session that ended before the chosen point is cut at its end
        CloseWithoutRetrying(h);
        const auto committed = CrashVfs::Instance().LastCommitted(path);
        CrashVfs::Instance().Uninstall();

        CutResult result;
        result.found = Read(path);
        EXPECT_TRUE(committed.has_value());
        if (committed)
            result.committed = ReadImage(*committed, m_dir.file("committed" + std::to_string(run) + ".trdb"));
        TRContext* reopened = OpenDocument(path);
        result.opened = reopened != nullptr;
        // The walk costs more than the rest of a run; every fourth run takes it.
        if (reopened && run % 4 == 0) {
            for (int i = 0; i < 200 && (result.undoEnd = XRD_UndoStroke(reopened)) == 0; ++i) {
            }
            for (int i = 0; i < 200 && (result.redoEnd = XRD_RedoStroke(reopened)) == 0; ++i) {
            }
        }
        XRD_CloseDatabase(reopened);
        std::filesystem::remove(path);
        return result;
    }

    TempDir m_dir;
};

TEST_F(Durability, PowerCutsThroughAPaintingSessionLeaveTheLastCommittedDocument)
{
    const uint64_t ops = OperationsOfASession();
    ASSERT_GT(ops, 50u);
    std::mt19937 rng(2026);
    testing::internal::CaptureStdout(); // the failing writes after each cut are reported there
    std::vector<std::string> failures;
    constexpr int kCuts = 200;
    for (int run = 0; run < kCuts; ++run) {
        const uint64_t at = 1 + rng() % ops;
        const CutResult r = CutSession(run, at);
        const std::string where = "cut " + std::to_string(run) + " at operation " + std::to_string(at) + ": ";
        if (r.found.integrity != "ok|\n")
            failures.push_back(where + "integrity " + r.found.integrity);
        else if (r.found.rows != r.committed.rows)
            failures.push_back(where + "not the last committed state");
        else if (!r.opened)
            failures.push_back(where + "does not open");
        else if (r.undoEnd != -1 || r.redoEnd != -1)
            failures.push_back(where + "its history names a missing layer: undo " + std::to_string(r.undoEnd) +
                               ", redo " + std::to_string(r.redoEnd));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kCuts << ", first: " << failures.front();
}

// The whole canvas as an export gives it: what the user sees, without the background.
std::vector<unsigned char> ExportedPicture(TRContext* h)
{
    std::vector<unsigned char> rgba(size_t(kCanvas) * kCanvas * 4, 0);
    int w = 0, hh = 0;
    EXPECT_EQ(XRD_ExportToImageBuf(h, rgba.data(), 0, 0, &w, &hh, kCanvas, kCanvas), 0);
    return rgba;
}

TEST_F(Durability, PowerCutsWhileUndoingAndRedoingReopenAtAStateTheUserSaw)
{
    // Strokes, then undo and redo back and forth, a change of the layers that cuts the undone part, and more
    // of both. The power is cut only after the strokes: a stroke cut off part-way is not what this is about.
    const char* const script = "ssssuuurVuuurrru";
    constexpr int kStrokes = 4;
    uint64_t opsOfStrokes = 0;
    // In a cut run, the power goes off this many operations after the strokes are in the file.
    uint64_t cutAt = 0;
    auto session = [&](TRContext* h, std::vector<std::vector<unsigned char>>* seen, bool stopAtCut) {
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        EXPECT_NE(brush, nullptr);
        int n = 0;
        const uint64_t start = CrashVfs::Instance().Operations();
        if (seen)
            seen->push_back(ExportedPicture(h));
        for (const char* step = script; *step && !(stopAtCut && CrashVfs::Instance().IsCut()); ++step) {
            if (step - script == kStrokes) {
                // Saving a copy drains the queue: the strokes are in the file before the first undo.
                EXPECT_EQ(XRD_SaveDocumentCopy(h, m_dir.file("drained.trdb").c_str()), 0);
                if (!stopAtCut)
                    opsOfStrokes = CrashVfs::Instance().Operations() - start;
                else
                    CrashVfs::Instance().CutPowerAfter(cutAt);
            }
            Step(h, brush, *step, n);
            // What the canvas shows now, the step the power cut interrupted included: the user saw it.
            if (seen)
                seen->push_back(ExportedPicture(h));
        }
        XRD_DestroyBursh(h, brush);
    };
    uint64_t ops = 0;
    {
        CrashVfs::Instance().Install(1);
        TRContext* h = OpenDocument(m_dir.file("measure.trdb"));
        ASSERT_NE(h, nullptr);
        const uint64_t before = CrashVfs::Instance().Operations();
        session(h, nullptr, false);
        XRD_CloseDatabase(h);
        ops = CrashVfs::Instance().Operations() - before;
        CrashVfs::Instance().Uninstall();
    }
    ASSERT_GT(ops, opsOfStrokes + 20u);

    std::mt19937 rng(2027);
    testing::internal::CaptureStdout();
    std::vector<std::string> failures;
    constexpr int kCuts = 200;
    for (int run = 0; run < kCuts; ++run) {
        const std::string path = m_dir.file("undo" + std::to_string(run) + ".trdb");
        CrashVfs::Instance().Install(static_cast<uint32_t>(run) + 11);
        TRContext* h = OpenDocument(path);
        ASSERT_NE(h, nullptr);
        const uint64_t at = 1 + rng() % (ops - opsOfStrokes);
        cutAt = at;
        std::vector<std::vector<unsigned char>> seen;
        session(h, &seen, true);
        CrashVfs::Instance().CutPowerNow();
        CloseWithoutRetrying(h);
        CrashVfs::Instance().Uninstall();

        const std::string where =
            "cut " + std::to_string(run) + " at operation " + std::to_string(at) + " after the strokes: ";
        const Contents found = Read(path);
        TRContext* reopened = found.integrity == "ok|\n" ? OpenDocument(path) : nullptr;
        if (found.integrity != "ok|\n") {
            failures.push_back(where + "integrity " + found.integrity);
        } else if (!reopened) {
            failures.push_back(where + "does not open");
        } else {
            const std::vector<unsigned char> shown = ExportedPicture(reopened);
            if (std::find(seen.begin(), seen.end(), shown) == seen.end())
                failures.push_back(where + "the reopened document shows a state the user never saw (after " +
                                   std::to_string(seen.size() - 1) + " steps; at event " +
                                   std::to_string(XRD_GetEventIndex(reopened)) + " of " +
                                   std::to_string(tavrin::test::QueryFirstInt(
                                       path, "SELECT MAX(EventIndex) FROM EventDataInfo")) +
                                   ", position " +
                                   std::to_string(tavrin::test::QueryFirstInt(
                                       path, "SELECT EventIndex FROM HistoryPosition")) +
                                   ")");
        }
        XRD_CloseDatabase(reopened);
        std::filesystem::remove(path);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kCuts << ":\n" << [&] {
        std::string all;
        for (const std::string& f : failures)
            all += f + "\n";
        return all;
    }();
}

TEST_F(Durability, WithoutSyncingTheSameCutsCorruptOrLoseCommittedWork)
{
    const uint64_t ops = OperationsOfASession();
    ASSERT_GT(ops, 50u);
    CDatabase::SetSyncWrites(false);
    std::mt19937 rng(2026);
    testing::internal::CaptureStdout();
    int damaged = 0;
    constexpr int kCuts = 30;
    for (int run = 0; run < kCuts; ++run) {
        const CutResult r = CutSession(run, 1 + rng() % ops);
        if (r.found.integrity != "ok|\n" || r.found.rows != r.committed.rows)
            ++damaged;
    }
    testing::internal::GetCapturedStdout();
    // Syncing is what the first test relies on; if the VFS stopped cutting, nothing would be damaged here.
    EXPECT_GT(damaged, kCuts / 3) << damaged;
}

// What the file says about the strokes painted: every event from 1 to the canvas's last, and each stroke
// whole (its begin and end events and its cells under its own stroke id).
struct StrokeRecord {
    std::string integrity;
    int events = 0;
    int maxEvent = 0;
    int begins = 0;
    int ends = 0;
    int strokesWithCells = 0;
};

StrokeRecord ReadStrokes(const std::string& path)
{
    StrokeRecord r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
        r.integrity = Query(db, "PRAGMA integrity_check");
        auto number = [&](const std::string& sql) { return std::atoi(Query(db, sql).c_str()); };
        const std::string ofClass = "SELECT count(*) FROM EventDataInfo WHERE EventClass = ";
        r.events = number("SELECT count(*) FROM EventDataInfo");
        r.maxEvent = number("SELECT max(EventIndex) FROM EventDataInfo");
        r.begins = number(ofClass + std::to_string(EVENT_STROKE_BEGIN));
        r.ends = number(ofClass + std::to_string(EVENT_STROKE_END));
        r.strokesWithCells = number("SELECT count(DISTINCT StrokeID) FROM StrokesDataInfo");
    }
    sqlite3_close(db);
    return r;
}

// The retries pause up to a few seconds; the deadline only keeps a broken build from hanging.
bool WaitUntilWritten(TRContext* h)
{
    for (int i = 0; i < 3000 && XRD_GetFailedWriteCount(h) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return XRD_GetFailedWriteCount(h) == 0;
}

void WaitForTheSaveThread(TRContext* h) { CanvasFromHandle(h)->GetDatabase()->WaitFinfishSaving(); }

// The layers as the canvas shows them, bottom to top: id, type, visibility, alpha and offset.
std::string Layers(TRContext* h)
{
    std::string out;
    for (int i = 0; i < XRD_Layer_GetCount(h); ++i) {
        const int id = XRD_Layer_GetIDWithOrder(h, i);
        int x = 0, y = 0;
        XRD_Layer_GetOffset(h, id, &x, &y);
        out += std::to_string(id) + ":" + std::to_string(XRD_Layer_GetType(h, id)) + ":" +
               std::to_string(XRD_Layer_IsVisible(h, id)) + ":" + std::to_string(XRD_Layer_GetAlpha(h, id)) + ":" +
               std::to_string(x) + "," + std::to_string(y) + " ";
    }
    return out;
}

// Paints and changes the layers while something makes every write fail, then lets writes through again:
// the count shows the failure within one save batch, nothing is given up meanwhile, and the file ends
// with all of it. Gives the layers the canvas showed at the end.
std::string PaintThroughFailingWrites(TRContext* h, const std::function<void(bool)>& failWrites,
                                      const std::string& copy)
{
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    EXPECT_NE(brush, nullptr);
    if (!brush)
        return {};
    int strokes = 0;
    for (; strokes < 3; ++strokes)
        Durability::Stroke(h, brush, strokes);
    WaitForTheSaveThread(h);
    EXPECT_EQ(0, XRD_GetFailedWriteCount(h));

    failWrites(true);
    Durability::Stroke(h, brush, strokes++);
    WaitForTheSaveThread(h); // one batch: the stroke's cells and events
    const int first = XRD_GetFailedWriteCount(h);
    EXPECT_GT(first, 0);
    const int indexAtFailure = XRD_GetEventIndex(h);
    for (int i = 0; i < 4; ++i)
        Durability::Stroke(h, brush, strokes++);
    // A layer added and painted on, an image imported as a layer, hidden, made translucent, moved to the
    // bottom, and the painted layer deleted.
    const int layersBefore = XRD_Layer_GetCount(h);
    for (char step : std::string("LsIVAOD"))
        Durability::Step(h, brush, step, strokes);
    EXPECT_EQ(layersBefore + 1, XRD_Layer_GetCount(h));
    WaitForTheSaveThread(h);
    // Every event recorded since is still held, with the stroke's cells.
    EXPECT_GE(XRD_GetFailedWriteCount(h), first + (XRD_GetEventIndex(h) - indexAtFailure));
    EXPECT_EQ(-1, XRD_SaveDocumentCopy(h, copy.c_str()));
    EXPECT_FALSE(std::filesystem::exists(copy));

    failWrites(false);
    EXPECT_TRUE(WaitUntilWritten(h));
    EXPECT_EQ(0, XRD_SaveDocumentCopy(h, copy.c_str()));
    const int lastEvent = XRD_GetEventIndex(h);
    const std::string layers = Layers(h);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);

    const StrokeRecord r = ReadStrokes(copy);
    EXPECT_EQ("ok|\n", r.integrity);
    EXPECT_GE(r.maxEvent, lastEvent);
    EXPECT_EQ(r.maxEvent, r.events);
    // The imported image is recorded as a stroke of its own.
    EXPECT_EQ(strokes + 1, r.begins);
    EXPECT_EQ(strokes + 1, r.ends);
    EXPECT_EQ(strokes + 1, r.strokesWithCells);
    return layers;
}

void ExpectLayersOf(const std::string& path, const std::string& layers)
{
    TRContext* reopened = OpenDocument(path);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(layers, Layers(reopened));
    XRD_CloseDatabase(reopened);
}

TEST_F(Durability, AFullDiskKeepsEveryStrokeUntilThereIsRoomAgain)
{
    const std::string path = m_dir.file("full.trdb");
    CrashVfs::Instance().Install(3);
    TRContext* h = OpenDocument(path);
    ASSERT_NE(h, nullptr);
    testing::internal::CaptureStdout();
    const std::string layers =
        PaintThroughFailingWrites(h, [](bool fail) { CrashVfs::Instance().FailWrites(fail); }, m_dir.file("copy.trdb"));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("Error5:"));
    CrashVfs::Instance().Uninstall();
    const StrokeRecord copy = ReadStrokes(m_dir.file("copy.trdb")), document = ReadStrokes(path);
    // The document itself, reopened: the same strokes, and every event from the first on.
    EXPECT_EQ("ok|\n", document.integrity);
    EXPECT_EQ(copy.begins, document.begins);
    EXPECT_EQ(copy.ends, document.ends);
    EXPECT_EQ(copy.strokesWithCells, document.strokesWithCells);
    EXPECT_EQ(document.maxEvent, document.events);
    ExpectLayersOf(path, layers);
}

TEST_F(Durability, AReadOnlyFolderHoldingAWritableDocumentKeepsEveryStroke)
{
    const std::string folder = m_dir.file("folder");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/doc.trdb";
    TRContext* h = OpenDocument(path);
    ASSERT_NE(h, nullptr);
    std::unique_ptr<tavrin::test::ReadOnlyGuard> guard;
    {
        tavrin::test::ReadOnlyGuard probe(folder);
        if (!probe.Works()) {
            XRD_CloseDatabase(h);
            GTEST_SKIP() << "this system cannot make a folder read-only for the test";
        }
    }
    testing::internal::CaptureStdout();
    // The journal cannot be made beside the document while the folder is read-only.
    const std::string layers = PaintThroughFailingWrites(
        h,
        [&](bool fail) {
            if (fail)
                guard = std::make_unique<tavrin::test::ReadOnlyGuard>(folder);
            else
                guard.reset();
        },
        m_dir.file("copy.trdb"));
    testing::internal::GetCapturedStdout();
    ExpectLayersOf(path, layers);
}

TEST_F(Durability, PastTheQueueBoundAStrokeIsRefusedAndNothingQueuedIsGivenUp)
{
    const std::string path = m_dir.file("bound.trdb");
    CrashVfs::Instance().Install(5);
    TRContext* h = OpenDocument(path);
    ASSERT_NE(h, nullptr);
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    ASSERT_NE(brush, nullptr);
    testing::internal::CaptureStdout();
    CanvasFromHandle(h)->GetDatabase()->SetQueueBound(CELL_BYTES);
    CrashVfs::Instance().FailWrites(true);
    int painted = 0;
    Stroke(h, brush, painted++); // its cells pass the bound while nothing can be written
    WaitForTheSaveThread(h);
    const int index = XRD_GetEventIndex(h);
    EXPECT_EQ(-1, XRD_BeginOneStroke(h));
    XRD_StrokeTo(h, brush, 0xFFu, 0, 0, 1.0f, 0.0f);
    EXPECT_EQ(-1, XRD_EndOneStroke(h));
    EXPECT_EQ(index, XRD_GetEventIndex(h)); // the refused stroke recorded nothing

    CrashVfs::Instance().FailWrites(false);
    EXPECT_TRUE(WaitUntilWritten(h));
    WaitForTheSaveThread(h);
    Stroke(h, brush, painted++); // below the bound again: painting goes on
    EXPECT_GT(XRD_GetEventIndex(h), index);
    XRD_DestroyBursh(h, brush);
    XRD_CloseDatabase(h);
    testing::internal::GetCapturedStdout();
    CrashVfs::Instance().Uninstall();
    const StrokeRecord r = ReadStrokes(path);
    EXPECT_EQ(painted, r.begins);
    EXPECT_EQ(painted, r.ends);
    EXPECT_EQ(painted, r.strokesWithCells);
    EXPECT_EQ(r.maxEvent, r.events);
}

TEST_F(Durability, ACutDuringACopyLeavesTheOldCopyOrTheWholeNewOne)
{
    struct Outcome {
        int old = 0;
        int complete = 0;
    } outcome;
    const std::string target = m_dir.file("copy.trdb");
    testing::internal::CaptureStdout();
    for (uint64_t cutAt = 1;; ++cutAt) {
        SCOPED_TRACE(cutAt);
        const std::string path = m_dir.file("doc" + std::to_string(cutAt) + ".trdb");
        CrashVfs::Instance().Install(static_cast<uint32_t>(cutAt));
        TRContext* h = OpenDocument(path);
        ASSERT_NE(h, nullptr);
        void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
        Stroke(h, brush, 0);
        std::filesystem::remove(target);
        ASSERT_EQ(0, XRD_SaveDocumentCopy(h, target.c_str()));
        const std::vector<unsigned char> oldCopy = tavrin::test::ReadFileBytes(target);
        Stroke(h, brush, 1);
        Stroke(h, brush, 2);
        WaitForTheSaveThread(h);
        CrashVfs::Instance().CutPowerAfter(cutAt);
        const int copied = XRD_SaveDocumentCopy(h, target.c_str());
        const bool cutInside = CrashVfs::Instance().IsCut();
        CrashVfs::Instance().CutPowerNow(); // what the copy left unsynced is lost now
        XRD_DestroyBursh(h, brush);
        CloseWithoutRetrying(h);
        const auto committed = CrashVfs::Instance().LastCommitted(path);
        CrashVfs::Instance().Uninstall();
        ASSERT_TRUE(committed.has_value());

        if (tavrin::test::ReadFileBytes(target) == oldCopy) {
            ++outcome.old;
            EXPECT_TRUE(cutInside);
        } else {
            ++outcome.complete;
            EXPECT_EQ(0, copied);
            const Contents copy = Read(target);
            EXPECT_EQ("ok|\n", copy.integrity);
            EXPECT_EQ(ReadImage(*committed, m_dir.file("expected.trdb")).rows, copy.rows);
        }
        if (!cutInside)
            break; // the copy ran to its end before the cut
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(outcome.old, 2);
    EXPECT_EQ(1, outcome.complete);
}

} // namespace
