// The order of the store's writes survives a power cut: cells, events, layer rows and cuts of the
// history are queued together, and after a cut at any point the file holds exactly the state after some
// number of the operations queued, each operation's writes whole. The crash VFS of the test support lies
// under the store; the states to compare with come from the same operations run as plain SQL, each
// operation in its own transaction.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <CrashVfs.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tavrin::test;

namespace {

struct Step {
    enum Kind { CELL, EVENT, LAYER, LAYER_DELETED, CELLS_CUT, EVENTS_CUT } kind;
    int a = 0, b = 0, c = 0, d = 0, e = 0;
};
// The writes of one operation of the application (one exported call).
using Operation = std::vector<Step>;

std::vector<unsigned char> Filled(int value) { return std::vector<unsigned char>(CELL_BYTES, static_cast<unsigned char>(value)); }

// Strokes on a few layers, layers added, changed and deleted, and undo followed by painting, which cuts
// the cells and events above the stroke painted over. Each operation paints under a stroke id of its own
// (one key painted twice in it), so a key comes back in a later operation only after a cut; a cut
// removes cells queued just before it.
std::vector<Operation> MakeSession() {
    std::mt19937 rng(77);
    std::vector<Operation> session;
    int stroke = 0, event = 0, newestLayer = 1, fill = 1;
    std::vector<int> layers{1};
    session.push_back({Step{Step::LAYER, 1, 1, 1, 0}});
    for (int n = 0; n < 36; ++n) {
        Operation op;
        const int kind = static_cast<int>(rng() % 10);
        if (kind < 2 && stroke > 3) {
            stroke -= 2;
            event = std::max(0, event - 5);
            op.push_back(Step{Step::CELLS_CUT, stroke});
            op.push_back(Step{Step::EVENTS_CUT, event});
        }
        ++stroke;
        const int layer = layers[rng() % layers.size()];
        op.push_back(Step{Step::EVENT, ++event, EVENT_STROKE_BEGIN, stroke});
        const int cells = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < cells; ++i)
            op.push_back(Step{Step::CELL, stroke, static_cast<int>(rng() % 3), static_cast<int>(rng() % 2), layer,
                              fill++ % 250});
        op.push_back(Step{Step::EVENT, ++event, EVENT_STROKE_POINT, stroke});
        op.push_back(Step{Step::CELL, stroke, 0, 0, layer, fill++ % 250}); // a key painted again
        op.push_back(Step{Step::EVENT, ++event, EVENT_STROKE_END, stroke});
        if (kind == 5) {
            // Painted and cut in the same call: the cut must come after the cells and events it removes.
            op.push_back(Step{Step::CELLS_CUT, --stroke});
            op.push_back(Step{Step::EVENTS_CUT, event -= 2});
        } else if (kind == 2 || kind == 3) {
            layers.push_back(++newestLayer);
            op.push_back(Step{Step::LAYER, newestLayer, 1, n + 2, 0});
            op.push_back(Step{Step::EVENT, ++event, EVENT_LAYER_ADDED, stroke});
        } else if (kind == 4 && layers.size() > 1) {
            op.push_back(Step{Step::LAYER_DELETED, layers.back(), 1});
            op.push_back(Step{Step::EVENT, ++event, EVENT_LAYER_DELETED, stroke});
            layers.pop_back();
        }
        // Some end with the active layer's row; the others leave their cells in the segment that a cut
        // of the next one ends.
        if (kind >= 7)
            op.push_back(Step{Step::LAYER, layer, n % 2, 1, 0});
        session.push_back(op);
    }
    return session;
}

tr_layer_info LayerRow(const Step& s) {
    tr_layer_info row{};
    row.layerID = s.a;
    row.bVisible = s.b;
    row.dOrder = s.c;
    row.nAlpha = 255;
    return row;
}

void RunOnStore(CDatabase& store, const Operation& op) {
    CWriteGroup group(&store);
    for (const Step& s : op) {
        switch (s.kind) {
        case Step::CELL:
            store.SaveCellInfo(Filled(s.e).data(), s.b, s.c, s.a, s.d);
            break;
        case Step::EVENT: {
            EVENT_INFO e;
            e.EventIndex = s.a;
            e.EventClass = s.b;
            e.StrokeID = s.c;
            store.SaveEventInfo(e);
            break;
        }
        case Step::LAYER:
            store.UpdateOrCreateLayer(LayerRow(s));
            break;
        case Step::LAYER_DELETED:
            store.UpdateDeleteLayer(s.b, s.a);
            break;
        case Step::CELLS_CUT:
            store.DeleteAboveStrokes(s.a);
            break;
        case Step::EVENTS_CUT:
            store.DeleteAboveEvents(s.a);
            break;
        }
    }
}

// Waits for the save thread every few operations, so that however the machine's load lets it batch, the
// session reaches the file in several transactions and the cuts can land between them.
void RunSession(CDatabase& store, const std::vector<Operation>& session) {
    for (std::size_t i = 0; i < session.size(); ++i) {
        RunOnStore(store, session[i]);
        if (i % 4 == 3)
            store.WaitFinfishSaving();
    }
}

void RunAsSql(RawDb& db, const Operation& op) {
    db.Exec("BEGIN");
    for (const Step& s : op) {
        switch (s.kind) {
        case Step::CELL:
            db.InsertCell(s.a, s.b, s.c, s.d, Filled(s.e));
            break;
        case Step::EVENT:
            db.Exec("INSERT OR REPLACE INTO EventDataInfo VALUES(" + std::to_string(s.a) + ", 0.0, " +
                    std::to_string(s.b) + ", " + std::to_string(s.c) +
                    ", '', 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, '')");
            break;
        case Step::LAYER: {
            const tr_layer_info r = LayerRow(s);
            db.Exec("INSERT OR REPLACE INTO Layer VALUES(" + std::to_string(r.layerID) + ", 0, " +
                    std::to_string(r.dOrder) + ", " + std::to_string(r.bVisible) + ", 0, 0, 255, 0, 0, 0, 0, 0, 0, 0)");
            break;
        }
        case Step::LAYER_DELETED:
            db.Exec("UPDATE Layer SET bDelete = " + std::to_string(s.b) + " WHERE layerID = " + std::to_string(s.a));
            break;
        case Step::CELLS_CUT:
            db.Exec("DELETE FROM StrokesDataInfo WHERE StrokeID > " + std::to_string(s.a));
            break;
        case Step::EVENTS_CUT:
            db.Exec("DELETE FROM EventDataInfo WHERE EventIndex > " + std::to_string(s.a) +
                    " AND EventClass NOT IN (3, 4, 7, 8)");
            break;
        }
    }
    db.Exec("COMMIT");
}

// Every row by its key, whatever order the rows were written in.
std::string Rows(const std::string& path) {
    RawDb db(path);
    std::string out;
    for (const char* sql : {"SELECT * FROM Layer ORDER BY layerID", "SELECT * FROM StrokesDataInfo ORDER BY StrokeID, posX, posY",
                            "SELECT * FROM EventDataInfo ORDER BY EventIndex"}) {
        for (const auto& row : db.Rows(sql)) {
            for (const std::string& v : row)
                out += v + "|";
            out += "\n";
        }
        out += "--\n";
    }
    return out;
}

std::string Integrity(const std::string& path) {
    RawDb db(path);
    const auto rows = db.Rows("PRAGMA integrity_check");
    return rows.empty() || rows[0].empty() ? "no answer" : rows[0][0];
}

class StoreOrdering : public ::testing::Test {
protected:
    void SetUp() override { CDatabase::ConfigureSQLiteOnce(); } // before the crash VFS goes in
    void TearDown() override { CrashVfs::Instance().Uninstall(); }
    TempDir m_dir;
};

TEST_F(StoreOrdering, APowerCutLeavesTheStateAfterSomeOperationsEachOneWhole) {
    const std::vector<Operation> session = MakeSession();
    // The states after 0, 1, 2, ... operations.
    std::vector<std::string> states;
    {
        const std::string reference = m_dir.file("reference.trdb");
        { CDatabase made(reference.c_str(), 8000); }
        RawDb db(reference);
        states.push_back(Rows(reference));
        for (const Operation& op : session) {
            RunAsSql(db, op);
            states.push_back(Rows(reference));
        }
    }
    ASSERT_EQ(session.size() + 1, std::set<std::string>(states.begin(), states.end()).size());

    // The whole session's writes and syncs, for choosing where to cut.
    uint64_t operations = 0;
    {
        const std::string path = m_dir.file("measure.trdb");
        CrashVfs::Instance().Install(1);
        {
            CDatabase store(path.c_str(), 8000);
            ASSERT_TRUE(store.IsOpen());
            const uint64_t before = CrashVfs::Instance().Operations();
            RunSession(store, session);
            store.WaitFinfishSaving();
            operations = CrashVfs::Instance().Operations() - before;
        }
        CrashVfs::Instance().Uninstall();
        EXPECT_EQ(states.back(), Rows(path));
    }
    ASSERT_GT(operations, 20u);

    std::mt19937 rng(2027);
    std::set<std::size_t> reached;
    testing::internal::CaptureStdout(); // the writes failing after each cut are reported there
    for (int run = 0; run < 120; ++run) {
        SCOPED_TRACE(run);
        const std::string path = m_dir.file("cut" + std::to_string(run) + ".trdb");
        CrashVfs::Instance().Install(static_cast<uint32_t>(run) + 11);
        {
            CDatabase store(path.c_str(), 8000);
            ASSERT_TRUE(store.IsOpen());
            // Every write fails for good after the cut: the close gives up at once.
            store.SetClosingRetryTime(std::chrono::milliseconds(0));
            CrashVfs::Instance().CutPowerAfter(1 + rng() % operations);
            RunSession(store, session);
            store.WaitFinfishSaving(); // until written, or until the writes fail after the cut
            CrashVfs::Instance().CutPowerNow();
        }
        CrashVfs::Instance().Uninstall();
        EXPECT_EQ("text:ok", Integrity(path));
        const std::string found = Rows(path);
        std::size_t prefix = 0;
        while (prefix < states.size() && states[prefix] != found)
            ++prefix;
        EXPECT_LT(prefix, states.size()) << "not the state after any number of whole operations:\n" << found;
        reached.insert(prefix);
    }
    testing::internal::GetCapturedStdout();
    // The cuts land all through the session, not only before or after it.
    EXPECT_GT(reached.size(), 5u);
}

// The tables and indexes of a file, by name.
std::vector<std::string> SchemaNames(const std::string& path) {
    std::vector<std::string> names;
    RawDb db(path);
    for (const auto& row : db.Rows("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"))
        names.push_back(row.empty() ? "" : row[0]);
    return names;
}

TEST_F(StoreOrdering, ANewDocumentGetsItsWholeSchemaInOneTransactionOrNoneOfItAfterACut) {
    std::vector<std::string> whole;
    uint64_t operations = 0;
    {
        const std::string path = m_dir.file("measure.trdb");
        CrashVfs::Instance().Install(1);
        { CDatabase made(path.c_str(), 8000); ASSERT_TRUE(made.IsOpen()); }
        operations = CrashVfs::Instance().Operations();
        CrashVfs::Instance().Uninstall();
        whole = SchemaNames(path);
    }
    ASSERT_GE(whole.size(), 6u) << "three tables and their three indexes";
    // One journal and one sync of each file; a transaction per table would take several times as many.
    EXPECT_LE(operations, 20u);

    testing::internal::CaptureStdout(); // the failing open reports there
    for (uint64_t cut = 1; cut <= operations; ++cut) {
        SCOPED_TRACE(cut);
        const std::string path = m_dir.file("cut" + std::to_string(cut) + ".trdb");
        CrashVfs::Instance().Install(static_cast<uint32_t>(cut) + 5);
        CrashVfs::Instance().CutPowerAfter(cut);
        { CDatabase made(path.c_str(), 8000); }
        CrashVfs::Instance().Uninstall();
        EXPECT_EQ("text:ok", Integrity(path));
        const std::vector<std::string> found = SchemaNames(path);
        EXPECT_TRUE(found.empty() || found == whole) << found.size() << " of the schema's objects";
        // Opened again, the document is whole.
        { CDatabase again(path.c_str(), 8000); EXPECT_TRUE(again.IsOpen()); }
        EXPECT_EQ(SchemaNames(path), whole);
    }
    testing::internal::GetCapturedStdout();
}

// A new document's open goes on while its creation is committed behind it, and the commit is synced as
// every other: once the store has saved, a power cut leaves the document with its first layer.
TEST_F(StoreOrdering, ANewDocumentsOpenDoesNotWaitForTheSyncOfItsCreation) {
    const std::string path = m_dir.file("held.trdb");
    CrashVfs& vfs = CrashVfs::Instance();
    vfs.Install(9);
    // Far longer than any commit takes to reach its sync; an open that waited for it is let go at the end.
    constexpr auto kBound = std::chrono::seconds(5);
    vfs.HoldSyncs(kBound);
    {
        CDatabase store(path.c_str(), 8000, true);
        ASSERT_TRUE(store.IsOpen());
        tr_layer_info layer{};
        layer.layerID = 1;
        layer.bActive = 1;
        store.UpdateOrCreateLayer(layer);
        store.EndNewDocument();
        bool waiting = false;
        for (auto until = std::chrono::steady_clock::now() + kBound; !waiting && std::chrono::steady_clock::now() < until;) {
            waiting = vfs.SyncsWaiting() > 0;
            if (!waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(waiting) << "the open came back only once its creation was synced";
        vfs.ReleaseSyncs();
        store.WaitFinfishSaving();
        vfs.CutPowerNow();
    }
    vfs.Uninstall();
    EXPECT_EQ("text:ok", Integrity(path));
    EXPECT_EQ(1, QueryFirstInt(path, "SELECT count(*) FROM Layer"));
}

} // namespace
