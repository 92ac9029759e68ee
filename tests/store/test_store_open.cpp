// Opening documents: the schema of a new file, every older layout brought up to date with its data kept,
// and a file we wrote left exactly as it was by opening it again.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

namespace {

// The schema exactly as the engine creates it.
const std::vector<std::string> kSchema = {
    "CREATE TABLE IF NOT EXISTS Layer(layerID INTEGER, layerType INTEGER, dOrder Double,bVisible INTEGER,nOffsetX "
    "INTEGER,nOffsetY INTEGER,nAlpha INTEGER,nMethod INTEGER,bActive INTEGER,bDelete INTEGER,nLeft INTEGER,nTop "
    "INTEGER,nWidth INTEGER,nHeight INTEGER, PRIMARY KEY(layerID));",
    "CREATE TABLE IF NOT EXISTS StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,layerID INTEGER,getData "
    "BLOB,PRIMARY KEY(StrokeID,posX,posY));",
    "CREATE index IF NOT EXISTS StrokesDataInfoIndex1 on StrokesDataInfo(StrokeID);",
    "CREATE index IF NOT EXISTS StrokesDataInfoIndex2 on StrokesDataInfo(layerID);",
    "CREATE index IF NOT EXISTS StrokesDataInfoIndex3 on StrokesDataInfo(posX,posY,layerID);",
    "CREATE TABLE IF NOT EXISTS EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID INTEGER "
    ",FileName VARCHAR, Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 Double,Para6 Double,Para7 "
    "Double,Para8 Double,Para9 Double, FileNameFrom VARCHAR, PRIMARY KEY(EventIndex));",
};

// Named copies of the current statements, for fixtures that age one table and keep the others at
// today's layout. Initialisation within a file runs top to bottom, so these must stay below
// kSchema.
const std::string kLayerTable = kSchema[0];
const std::string kStrokesTable = kSchema[1];

const std::vector<std::string> kLayerColumns = {"layerID", "layerType", "dOrder",  "bVisible", "nOffsetX",
                                                "nOffsetY", "nAlpha",   "nMethod", "bActive",  "bDelete",
                                                "nLeft",    "nTop",     "nWidth",  "nHeight"};
// The order counts, since it is compared with the table's columns as listed. The older event
// tables below lack just columns from the end of this list, so a migrated table is expected to
// match a new one exactly. The Layer table differs there.
const std::vector<std::string> kEventColumns = {
    "EventIndex", "Time",  "EventClass", "StrokeID", "FileName", "Para1", "Para2", "Para3",
    "Para4",      "Para5", "Para6",      "Para7",    "Para8",    "Para9", "FileNameFrom"};

// What SQLite keeps of a CREATE statement in sqlite_master.
std::string StoredText(std::string sql) {
    // Replaces the first occurrence alone and leaves the text as it is when there is none, so the
    // same steps serve both the table and the index statements.
    auto erase = [&sql](const std::string& what, const std::string& with) {
        auto p = sql.find(what);
        if (p != std::string::npos)
            sql.replace(p, what.size(), with);
    };
    // SQLite rewrites the start of a statement and keeps the rest as typed. "CREATE index IF NOT
    // EXISTS A on T(c);" is thus kept as "CREATE INDEX A on T(c)", with the lower-case "on"
    // untouched.
    erase(" IF NOT EXISTS", "");
    erase("CREATE index", "CREATE INDEX");
    // The closing semicolon ends the statement and is not part of the text SQLite keeps.
    if (!sql.empty() && sql.back() == ';')
        sql.pop_back();
    return sql;
}

// The first list is taken by value, so the caller's copy stays as it was. The additions go at the
// end, in the order in which the migration is expected to append columns.
std::vector<std::string> With(std::vector<std::string> v, const std::vector<std::string>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// Reads the file through a connection of its own, so it judges what was committed and not what a
// store still holds in its queue. The tests call it after the store's scope has ended.
void ExpectSchemaIsCurrent(const std::string& path) {
    RawDb db(path);
    // Ordering by rowid gives the order of creation, which lets row i be compared with kSchema[i].
    // The filter drops the index SQLite makes by itself for the three-column primary key of
    // StrokesDataInfo, which no statement of ours names.
    auto rows = db.Rows("SELECT name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex%' ORDER BY rowid");
    std::vector<std::string> names;
    for (auto& r : rows)
        names.push_back(r[0]);
    // Text values come back from the raw connection with a "text:" prefix, while integers come
    // back bare, so a value stored under the wrong type would also fail a comparison.
    EXPECT_EQ((std::vector<std::string>{"text:Layer", "text:StrokesDataInfo", "text:StrokesDataInfoIndex1",
                                        "text:StrokesDataInfoIndex2", "text:StrokesDataInfoIndex3",
                                        "text:EventDataInfo"}),
              names);
    // Both bounds are needed because the name check above does not stop the test: with a table
    // missing or one too many, the loop still stays inside both lists.
    for (std::size_t i = 0; i < rows.size() && i < kSchema.size(); ++i)
        EXPECT_EQ("text:" + StoredText(kSchema[i]), rows[i][1]);
}

// The inner scope closes the store before the schema is read back from the file.
TEST(StoreOpen, MissingFileGetsTheThreeTablesAndIndexesVerbatim) {
    TempDir dir;
    std::string path = dir.file("new.trdb");
    {
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        EXPECT_EQ(0, store.GetMaxStroke(-1));
        EXPECT_EQ(0, store.GetMaxEventIndex());
        std::vector<tr_layer_info> layers;
        // A table without layers is answered with -1, not with success and an empty list. The
        // helpers below expect 0 when a layer is found.
        EXPECT_EQ(-1, store.GetLayerInfo(-1, layers));
        // The tables exist now, so the layout reads as current.
        EXPECT_EQ(2, store.GetVersion());
    }
    ExpectSchemaIsCurrent(path);
}

// SQLite takes a file of zero bytes as an empty database, so this must end with the same schema as
// a path where no file exists.
TEST(StoreOpen, EmptyFileIsANewDocument) {
    TempDir dir;
    std::string path = dir.file("empty.trdb");
    WriteFileBytes(path, {});
    {
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
    }
    ExpectSchemaIsCurrent(path);
}

// One older layout. The fixture statements run in order on a raw connection, then a store opens
// the file, and check looks at the result both through that store and through a second raw
// connection.
struct LayoutCase {
    // Shown in failure traces, and also read by the test: a name starting with "version1" gets the
    // snapshots of WriteV1Cells added to its fixture.
    const char* name;
    std::vector<std::string> fixture; // raw SQL of the old file
    std::function<void(CDatabase&, RawDb&)> check;
};

// Event table that ends at Para6: Para7, Para8, Para9 and FileNameFrom have to be added.
const char* const kOldEvents6 =
    "CREATE TABLE EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID INTEGER ,FileName VARCHAR, "
    "Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 Double,Para6 Double, PRIMARY KEY(EventIndex));";
// Ends at Para8, so Para9 and FileNameFrom are to be added.
const char* const kOldEvents8 =
    "CREATE TABLE EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID INTEGER ,FileName VARCHAR, "
    "Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 Double,Para6 Double,Para7 Double,Para8 Double, "
    "PRIMARY KEY(EventIndex));";
// Has all nine parameters and lacks FileNameFrom alone.
const char* const kOldEvents9 =
    "CREATE TABLE EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID INTEGER ,FileName VARCHAR, "
    "Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 Double,Para6 Double,Para7 Double,Para8 Double,Para9 "
    "Double, PRIMARY KEY(EventIndex));";
// Has the limit rectangle (nLeft, nTop, nWidth, nHeight) but no layerType.
const char* const kLayerNoType =
    "CREATE TABLE Layer(layerID INTEGER, dOrder Double,bVisible INTEGER,nOffsetX INTEGER,nOffsetY INTEGER,nAlpha "
    "INTEGER,nMethod INTEGER,bActive INTEGER,bDelete INTEGER,nLeft INTEGER,nTop INTEGER,nWidth INTEGER,nHeight "
    "INTEGER, PRIMARY KEY(layerID));";
// The reverse of the one above: layerType is there and the four rectangle columns are not.
const char* const kLayerNoRect =
    "CREATE TABLE Layer(layerID INTEGER, layerType INTEGER, dOrder Double,bVisible INTEGER,nOffsetX INTEGER,nOffsetY "
    "INTEGER,nAlpha INTEGER,nMethod INTEGER,bActive INTEGER,bDelete INTEGER, PRIMARY KEY(layerID));";
// Lacks both layerType and the rectangle, so two upgrades have to work on the same table.
const char* const kLayerOldest =
    "CREATE TABLE Layer(layerID INTEGER, dOrder Double,bVisible INTEGER,nOffsetX INTEGER,nOffsetY INTEGER,nAlpha "
    "INTEGER,nMethod INTEGER,bActive INTEGER,bDelete INTEGER, PRIMARY KEY(layerID));";
// Snapshots from before layers: there is no layerID column, and the fixtures that use this table
// have no Layer table either.
const char* const kStrokesV1 = "CREATE TABLE StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,getData "
                               "BLOB,PRIMARY KEY(StrokeID,posX,posY));";

// The fixtures read through this hold an event with index 1, which the call with 0 must find. A
// failed lookup is recorded and the test goes on with the event as it stands.
EVENT_INFO FirstEvent(CDatabase& store) {
    EVENT_INFO e;
    EXPECT_EQ(1, store.GetNextEventInfo(e, 0, false));
    return e;
}

// Exact comparison is fine here, as the values passed in are small whole numbers that a float
// holds without rounding.
void ExpectParas(const EVENT_INFO& e, std::vector<float> p) {
    std::vector<float> got = {e.Para1, e.Para2, e.Para3, e.Para4, e.Para5, e.Para6, e.Para7, e.Para8, e.Para9};
    EXPECT_EQ(p, got);
}

// A missing layer gives a zeroed one, so the caller's checks fail with readable values instead of
// reading past the end of an empty vector.
tr_layer_info OnlyLayer(CDatabase& store, int id) {
    std::vector<tr_layer_info> layers;
    EXPECT_EQ(0, store.GetLayerInfo(id, layers));
    return layers.empty() ? tr_layer_info{} : layers[0];
}

// Most cases pair one old table with current ones, so a failure points at one upgrade. The later
// cases combine several old tables, to show that the upgrades also work together.
std::vector<LayoutCase> LayoutCases() {
    return {
        {"events_before_para7",
         {kLayerTable, kStrokesTable, kOldEvents6,
          "INSERT INTO EventDataInfo VALUES(1, 0.5, 10, 3, 'brush_1', 1, 2, 3, 4, 5, 6);"},
         [](CDatabase& store, RawDb& raw) {
             // Same columns in the same order as in a new file, although four of them were added
             // afterwards.
             EXPECT_EQ(kEventColumns, raw.Columns("EventDataInfo"));
             EVENT_INFO e = FirstEvent(store);
             EXPECT_EQ(0.5f, e.Time);
             EXPECT_EQ(10, e.EventClass);
             EXPECT_EQ(3, e.StrokeID);
             EXPECT_EQ("brush_1", e.FileName);
             // The added column holds NULL, as the raw query below shows, and the store hands it
             // out as an empty string.
             EXPECT_EQ("", e.FileNameFrom);
             ExpectParas(e, {1, 2, 3, 4, 5, 6, 0, 0, 0});
             // In SQL, NULL = 0 yields NULL and not 1, so this proves that the new parameters were
             // filled with real zeros, while FileNameFrom was left NULL.
             EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "1", "1", "1"}}),
                       raw.Rows("SELECT Para7 = 0, Para8 = 0, Para9 = 0, FileNameFrom IS NULL FROM EventDataInfo"));
         }},
        {"events_before_para9",
         {kLayerTable, kStrokesTable, kOldEvents8,
          "INSERT INTO EventDataInfo VALUES(1, 0.25, 31, 4, 'x', 1, 2, 3, 4, 5, 6, 7, 8);"},
         [](CDatabase& store, RawDb& raw) {
             EXPECT_EQ(kEventColumns, raw.Columns("EventDataInfo"));
             ExpectParas(FirstEvent(store), {1, 2, 3, 4, 5, 6, 7, 8, 0});
         }},
        {"events_before_filenamefrom",
         {kLayerTable, kStrokesTable, kOldEvents9,
          "INSERT INTO EventDataInfo VALUES(1, 0.25, 61, 4, 'hello', 1, 2, 3, 4, 5, 6, 7, 8, 9);"},
         [](CDatabase& store, RawDb& raw) {
             EXPECT_EQ(kEventColumns, raw.Columns("EventDataInfo"));
             EVENT_INFO e = FirstEvent(store);
             ExpectParas(e, {1, 2, 3, 4, 5, 6, 7, 8, 9});
             EXPECT_EQ("hello", e.FileName);
             EXPECT_EQ("", e.FileNameFrom);
         }},
        {"layers_before_layertype",
         {kLayerNoType, kStrokesTable, kSchema[5],
          "INSERT INTO Layer VALUES(2, 1.5, 1, 10, -20, 200, 3, 1, 0, 4, 5, 6, 7);"},
         [](CDatabase& store, RawDb& raw) {
             // The added layerType stands last here but second in a new file. The order of columns
             // thus depends on a file's past, and the values checked next show that the store
             // still matches each to its field.
             EXPECT_EQ((std::vector<std::string>{"layerID", "dOrder", "bVisible", "nOffsetX", "nOffsetY", "nAlpha",
                                                 "nMethod", "bActive", "bDelete", "nLeft", "nTop", "nWidth", "nHeight",
                                                 "layerType"}),
                       raw.Columns("Layer"));
             tr_layer_info l = OnlyLayer(store, 2);
             // The old row has no type, and a layer without one becomes a paint layer.
             EXPECT_EQ(PAINT_LAYER, l.layerType);
             EXPECT_EQ(1.5, l.dOrder);
             EXPECT_EQ(-20, l.nOffsetY);
             EXPECT_EQ(200, l.nAlpha);
             EXPECT_EQ(4, l.nLeft);
             EXPECT_EQ(7, l.nHeight);
         }},
        {"layers_before_limit_rect",
         {kLayerNoRect, kStrokesTable, kSchema[5], "INSERT INTO Layer VALUES(3, 2, 0.5, 0, 1, 2, 128, 1, 0, 0);"},
         [](CDatabase& store, RawDb& raw) {
             // The rectangle columns are appended with width and height before left and top,
             // unlike in a new file.
             EXPECT_EQ(With({"layerID", "layerType", "dOrder", "bVisible", "nOffsetX", "nOffsetY", "nAlpha", "nMethod",
                             "bActive", "bDelete"},
                            {"nWidth", "nHeight", "nLeft", "nTop"}),
                       raw.Columns("Layer"));
             tr_layer_info l = OnlyLayer(store, 3);
             // The type 2 already in the row must survive: filling in the default belongs to
             // tables that had no layerType.
             EXPECT_EQ(IMAGE_LAYER, l.layerType);
             EXPECT_EQ(0, l.bVisible);
             EXPECT_EQ(128, l.nAlpha);
             // Rows from before the rectangle get zeros in all four of its fields.
             EXPECT_EQ(0, l.nLeft);
             EXPECT_EQ(0, l.nTop);
             EXPECT_EQ(0, l.nWidth);
             EXPECT_EQ(0, l.nHeight);
         }},
        {"layers_before_both",
         {kLayerOldest, kStrokesTable, kOldEvents6, "INSERT INTO Layer VALUES(1, 1.0, 1, 0, 0, 255, 0, 1, 0);",
          "INSERT INTO Layer VALUES(5, 3.0, 1, 7, 8, 255, 0, 0, 1);"},
         [](CDatabase& store, RawDb& raw) {
             // With both parts missing, layerType is added first and the rectangle after it.
             EXPECT_EQ(With({"layerID", "dOrder", "bVisible", "nOffsetX", "nOffsetY", "nAlpha", "nMethod", "bActive",
                             "bDelete"},
                            {"layerType", "nWidth", "nHeight", "nLeft", "nTop"}),
                       raw.Columns("Layer"));
             EXPECT_EQ(kEventColumns, raw.Columns("EventDataInfo"));
             std::vector<tr_layer_info> layers;
             // An ASSERT inside this lambda leaves the lambda alone, so the test goes on to its
             // reopening step after a failure here.
             ASSERT_EQ(0, store.GetLayerInfo(-1, layers));
             ASSERT_EQ(1u, layers.size()); // layer 5 is deleted
             EXPECT_EQ(1, layers[0].bActive);
             EXPECT_EQ(PAINT_LAYER, layers[0].layerType);
             // With false the deleted layer 5 still counts, though the list above leaves it out.
             EXPECT_EQ(5, store.GetMaxLayerID(false));
         }},
        {"version1_snapshots_without_layers",
         {kStrokesV1, "CREATE index StrokesDataInfoIndex1 on StrokesDataInfo(StrokeID);", kOldEvents6,
          // events: (index, class, stroke); the newest stroke id is 3, so everything below 4 goes except the
          // classes 1, 2, 3, 6, 7 and 9
          "INSERT INTO EventDataInfo VALUES(1, 0, 3, 0, 'brush_1', 0, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(2, 0, 10, 1, '', 1, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(3, 0, 5, 1, '', 1, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(4, 0, 11, 1, '', 1, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(5, 0, 6, 1, 'paper', 0, 1, 1, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(6, 0, 9, 2, '', 0, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(7, 0, 1, 2, '', 0, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(8, 0, 2, 3, '', 0, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(9, 0, 7, 3, '', 0, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(10, 0, 20, 3, '', 1, 0, 0, 0, 0, 0);",
          "INSERT INTO EventDataInfo VALUES(11, 0, 5, 4, '', 1, 0, 0, 0, 0, 0);"},
         [](CDatabase& store, RawDb& raw) {
             // The layerID column is added at the end, whereas a new file has it before getData.
             EXPECT_EQ((std::vector<std::string>{"StrokeID", "posX", "posY", "getData", "layerID"}),
                       raw.Columns("StrokesDataInfo"));
             // The upgrade makes the one layer that the old snapshots need: id 1, order 1.0,
             // visible, alpha 255 and active. The order is printed as text so that the comparison
             // does not depend on how a double is shown.
             EXPECT_EQ((std::vector<std::vector<std::string>>{
                           {"1", "0", "text:1.0", "1", "0", "0", "255", "0", "1", "0", "0", "0", "0", "0"}}),
                       raw.Rows("SELECT layerID, layerType, printf('%.1f', dOrder), bVisible, nOffsetX, "
                                "nOffsetY, nAlpha, nMethod, bActive, bDelete, nLeft, nTop, nWidth, nHeight FROM Layer"));
             // Only the newest snapshot of each position is left, and it belongs to layer 1.
             EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "5", "-3", "1", BlobText(PatternCell(21).data(), 16384)},
                                                              {"2", "-1", "2", "1", BlobText(PatternCell(12).data(), 16384)},
                                                              {"3", "0", "0", "1", BlobText(PatternCell(3).data(), 16384)},
                                                              {"3", "1", "1", "1", BlobText(PatternCell(31).data(), 16384)}}),
                       raw.Rows("SELECT StrokeID, posX, posY, layerID, getData FROM StrokesDataInfo ORDER BY StrokeID, "
                                "posX"));
             // Events 2, 3, 4 and 10 (classes 10, 5, 11 and 20) belong to strokes up to 3 and go.
             // Event 11 has class 5 like event 3, but its stroke 4 lies above the newest snapshot,
             // so it stays. The others stay for their class.
             EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"11"}}),
                       raw.Rows("SELECT EventIndex FROM EventDataInfo ORDER BY EventIndex"));
             std::vector<unsigned char> cell(16384);
             // Starts at a value no snapshot has, so an output left unset would show.
             int stroke = -1;
             ASSERT_EQ(0, store.GetCellInfo(cell.data(), 0, 0, 3, 1, &stroke));
             EXPECT_EQ(3, stroke);
             EXPECT_EQ(PatternCell(3), cell);
             tr_layer_info l = OnlyLayer(store, 1);
             EXPECT_EQ(1, l.bActive);
         }},
        {"version1_without_events",
         {kStrokesV1},
         [](CDatabase& store, RawDb& raw) {
             // The fixture has no event table at all, and the upgrade makes one with today's
             // columns.
             EXPECT_EQ(kEventColumns, raw.Columns("EventDataInfo"));
             // The highest stroke id among the cells of WriteV1Cells, all of which now belong to
             // layer 1.
             EXPECT_EQ(3, store.GetMaxStroke(1));
             EXPECT_EQ(1, store.GetMaxLayerID(true));
         }},
    };
}

// Adds snapshots to a version 1 file. The table must already exist with its four old columns,
// because the insert binds values by position.
void WriteV1Cells(RawDb& raw) {
    // (stroke, x, y, seed): the seeds name the snapshots the checks expect to survive
    struct C {
        int s, x, y;
        uint32_t seed;
    };
    // Position (0,0) has strokes 1, 2 and 3, so seed 3 survives; (-1,2) has strokes 1 and 2, so
    // seed 12 does. Seeds 21 and 31 are alone at their positions. Seven rows shrink to four.
    for (C c : {C{1, 0, 0, 1}, C{2, 0, 0, 2}, C{3, 0, 0, 3}, C{1, -1, 2, 11}, C{2, -1, 2, 12}, C{1, 5, -3, 21},
                C{3, 1, 1, 31}}) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(raw.Get(), "INSERT INTO StrokesDataInfo VALUES(?,?,?,?)", -1, &st, nullptr));
        std::vector<unsigned char> cell = PatternCell(c.seed);
        sqlite3_bind_int(st, 1, c.s);
        sqlite3_bind_int(st, 2, c.x);
        sqlite3_bind_int(st, 3, c.y);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on the
        // life of this iteration's buffer. The length must match the size of a pattern cell.
        sqlite3_bind_blob(st, 4, cell.data(), 16384, SQLITE_TRANSIENT);
        EXPECT_EQ(SQLITE_DONE, sqlite3_step(st));
        // A statement left unfinalised would keep the raw connection from closing fully before the
        // store opens the file.
        sqlite3_finalize(st);
    }
}

// A new document held for its first rows: the schema is readable through the store at once, but reaches
// the file only together with what was queued before EndNewDocument. An existing document is not held.
TEST(StoreOpen, ANewDocumentHeldForItsFirstRowsCommitsItsSchemaWithThem) {
    TempDir dir;
    const std::string path = dir.file("held.trdb");
    {
        // The third argument asks for the hold.
        CDatabase store(path.c_str(), 8000, true);
        ASSERT_TRUE(store.IsOpen());
        tr_layer_info layer{};
        layer.layerID = 1;
        layer.bActive = 1;
        store.UpdateOrCreateLayer(layer);
        // Answered through the store while the file has nothing yet: the queued layer already
        // counts.
        EXPECT_EQ(1, store.GetMaxLayerID(true));
        // Waiting must return even though the document is held, and must not push the held rows
        // out. The count of zero that follows, read on another connection, shows both.
        store.WaitFinfishSaving();
        EXPECT_EQ(0, QueryFirstInt(path, "SELECT count(*) FROM sqlite_master"));
        store.EndNewDocument();
        store.WaitFinfishSaving();
        EXPECT_EQ(1, QueryFirstInt(path, "SELECT count(*) FROM Layer"));
        store.EndNewDocument(); // a second end changes nothing
        // Saved after the hold has ended, so it takes the ordinary way to the file. The count
        // after the store closes finds it.
        store.SaveCellInfo(PatternCell(1).data(), 0, 0, 1, 1);
    }
    ExpectSchemaIsCurrent(path);
    EXPECT_EQ(1, QueryFirstInt(path, "SELECT count(*) FROM StrokesDataInfo"));

    // Closed before its first rows: the schema alone is committed, an empty document.
    const std::string bare = dir.file("bare.trdb");
    { CDatabase store(bare.c_str(), 8000, true); }
    ExpectSchemaIsCurrent(bare);

    // Reopened with the hold asked for: nothing is held, a write goes to the file at once.
    {
        CDatabase store(path.c_str(), 8000, true);
        ASSERT_TRUE(store.IsOpen());
        // Stroke 2 at (1,0) has another key than the cell saved earlier, so it adds a row and the
        // count goes from 1 to 2. The count is taken with the store still open and without
        // EndNewDocument.
        store.SaveCellInfo(PatternCell(2).data(), 1, 0, 2, 1);
        store.WaitFinfishSaving();
        EXPECT_EQ(2, QueryFirstInt(path, "SELECT count(*) FROM StrokesDataInfo"));
    }
}

// A creation cut off after some of its statements (as one statement at a time left it) opens as a new
// document: the schema is completed, and reopening it changes nothing more.
TEST(StoreOpen, APartOfTheSchemaWithoutRowsIsCompletedAsANewDocument) {
    // Six statements give the cuts 1 to 5. None made is the new file tested above, and all six
    // made is a whole schema.
    for (std::size_t made = 1; made < kSchema.size(); ++made) {
        SCOPED_TRACE(std::to_string(made) + " of the statements");
        TempDir dir;
        const std::string path = dir.file("cut.trdb");
        {
            RawDb raw(path);
            for (std::size_t i = 0; i < made; ++i)
                raw.Exec(kSchema[i]);
        }
        // The store reports a refusal on standard output as "Error1:". The capture spans opening
        // and closing, and has to end in each round because only one can run at a time.
        testing::internal::CaptureStdout();
        {
            CDatabase store(path.c_str(), 8000);
            EXPECT_TRUE(store.IsOpen());
            EXPECT_EQ(0, store.GetMaxStroke(-1));
            EXPECT_EQ(0, store.GetMaxEventIndex());
        }
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string::npos, output.find("Error1:")) << output;
        ExpectSchemaIsCurrent(path);
    }
    // The history table written later, beside a part of the rest, is ours too.
    TempDir dir;
    // Just the layer table and HistoryPosition are present, a mix the completion must accept
    // though kSchema does not name the second.
    const std::string path = dir.file("history.trdb");
    {
        RawDb raw(path);
        raw.Exec(kSchema[0]);
        raw.Exec("CREATE TABLE IF NOT EXISTS HistoryPosition(EventIndex INTEGER);");
    }
    CDatabase store(path.c_str(), 8000);
    EXPECT_TRUE(store.IsOpen());
}

// What looks like a part of our schema but is not one stays another program's: refused, bytes unchanged.
TEST(StoreOpen, APartOfOurSchemaWithRowsOrBesideOtherTablesIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> sql;
    };
    // Each case starts from our own layer table and adds one thing a cut-off creation could not
    // have left. The last is the closest: its columns carry the names and types of ours, and the
    // primary key alone differs, StrokeID in place of EventIndex.
    const Case cases[] = {
        {"our layer table holding rows", {kLayerTable, "INSERT INTO Layer(layerID, dOrder) VALUES(1, 1.0)"}},
        {"our layer table beside a table of its own", {kLayerTable, "CREATE TABLE notes(text TEXT)"}},
        {"our layer table beside an index of its own", {kLayerTable, "CREATE INDEX ByOrder ON Layer(dOrder)"}},
        {"an event table of our name with other columns",
         {kLayerTable, "CREATE TABLE EventDataInfo(EventIndex INTEGER PRIMARY KEY, what TEXT)"}},
        {"our columns under another key",
         {kLayerTable, "CREATE TABLE EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID "
                       "INTEGER,FileName VARCHAR, Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 "
                       "Double,Para6 Double,Para7 Double,Para8 Double,Para9 Double, FileNameFrom VARCHAR, PRIMARY "
                       "KEY(StrokeID))"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("other.db");
        {
            RawDb raw(path);
            for (const std::string& sql : c.sql)
                raw.Exec(sql);
        }
        // Taken once the raw connection is closed, so the fixture is complete in the file.
        const std::vector<unsigned char> before = ReadFileBytes(path);
        testing::internal::CaptureStdout();
        bool opened = true;
        {
            // The store is also destroyed before the bytes are compared, so a write made while
            // closing a refused file would be caught as well.
            CDatabase store(path.c_str(), 8000);
            opened = store.IsOpen();
        }
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(opened);
        EXPECT_NE(std::string::npos, output.find("Error1:"));
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
        EXPECT_TRUE(before == ReadFileBytes(path));
    }
}

TEST(StoreOpen, OlderLayoutsAreBroughtUpToDateAndKeepTheirData) {
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("old.trdb");
        {
            RawDb raw(path);
            for (const std::string& sql : c.fixture)
                raw.Exec(sql);
            // True for names that begin with "version1". The cells come after the fixture because
            // that is what creates their table.
            if (std::string(c.name).rfind("version1", 0) == 0)
                WriteV1Cells(raw);
        }
        {
            CDatabase store(path.c_str(), 8000);
            ASSERT_TRUE(store.IsOpen());
            // Opened while the store is still open, so it sees the upgrade only if that has been
            // committed by the time opening returns.
            RawDb raw(path);
            c.check(store, raw);
        }
        // The migrated file is one of ours now: opening it again changes nothing.
        std::vector<unsigned char> before = ReadFileBytes(path);
        // The dump shows what differs in readable form, while the bytes also catch a rewrite that
        // leaves the content equal.
        std::string dumpBefore = DumpDatabase(path);
        {
            CDatabase store(path.c_str(), 8000);
            ASSERT_TRUE(store.IsOpen());
        }
        EXPECT_EQ(dumpBefore, DumpDatabase(path));
        EXPECT_TRUE(before == ReadFileBytes(path));
    }
}

TEST(StoreOpen, ReopeningAFileWeWroteChangesNothing) {
    TempDir dir;
    std::string path = dir.file("ours.trdb");
    {
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        // Zeroes the fields not set below, such as the offsets, the rectangle and the deleted
        // mark.
        tr_layer_info layer{};
        layer.layerID = 1;
        layer.dOrder = 1.0;
        layer.bVisible = 1;
        layer.nAlpha = 255;
        layer.bActive = 1;
        ASSERT_EQ(0, store.UpdateOrCreateLayer(layer));
        // Twenty different positions, x from -2 to 2 and y from -2 to 1, over strokes 1 to 3. For
        // i = 13 that is x = 1, y = 0, stroke 2; the last, i = 19, has stroke 3, the maximum
        // expected after reopening.
        for (int i = 0; i < 20; ++i)
            store.SaveCellInfo(PatternCell(i).data(), i % 5 - 2, i / 5 - 2, 1 + i / 7, 1);
        EVENT_INFO e;
        e.EventIndex = 1;
        e.EventClass = 3;
        e.FileName = "brush_1";
        e.FileNameFrom = "before";
        // Neither 0.1 nor 1.3 is exact in binary. A float widened to the column's double and
        // narrowed again gives the same float, so the checks after reopening can ask for equality.
        e.Time = 0.1f;
        e.Para1 = 1.3f;
        store.SaveEventInfo(e);
    }
    // Read after the store has closed, when its queued saves are in the file.
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    std::string dump = DumpDatabase(path);
    // Makes sure the event really was saved; two dumps that both lack it would compare equal too.
    EXPECT_NE(std::string::npos, dump.find("text:brush_1"));
    {
        CDatabase store(path.c_str(), 8000);
        ASSERT_TRUE(store.IsOpen());
        // Reading through the store is part of the test: neither the opening nor these queries may
        // alter the file.
        EXPECT_EQ(3, store.GetMaxStroke(-1));
        EVENT_INFO e = FirstEvent(store);
        EXPECT_EQ("before", e.FileNameFrom);
        EXPECT_EQ(1.3f, e.Para1);
        EXPECT_EQ(0.1f, e.Time);
    }
    EXPECT_EQ(dump, DumpDatabase(path));
    EXPECT_TRUE(bytes == ReadFileBytes(path));
}

} // namespace
