// Documents are outside input: files that are not databases, cannot be written or hold odd values must
// fail cleanly or read as empty, never abort, overflow or change the file.
#include "CCellBufferCache.h"
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace tavrin::test;
using tavrin::test::TempDir;

namespace {

const char* const kLayerTable =
    "CREATE TABLE Layer(layerID INTEGER, layerType INTEGER, dOrder Double,bVisible INTEGER,nOffsetX INTEGER,nOffsetY "
    "INTEGER,nAlpha INTEGER,nMethod INTEGER,bActive INTEGER,bDelete INTEGER,nLeft INTEGER,nTop INTEGER,nWidth "
    "INTEGER,nHeight INTEGER, PRIMARY KEY(layerID));";
const char* const kStrokesTable = "CREATE TABLE StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,layerID "
                                  "INTEGER,getData BLOB,PRIMARY KEY(StrokeID,posX,posY));";
const char* const kEventsTable =
    "CREATE TABLE EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID INTEGER ,FileName VARCHAR, "
    "Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 Double,Para6 Double,Para7 Double,Para8 Double,Para9 "
    "Double, FileNameFrom VARCHAR, PRIMARY KEY(EventIndex));";

// A store that failed to open answers every call with a failure and never touches the file.
void ExpectClosedStoreIsInert(CDatabase& store) {
    EXPECT_FALSE(store.IsOpen());
    std::vector<unsigned char> cell = PatternCell(1);
    EXPECT_EQ(-1, store.SaveCellInfo(cell.data(), 0, 0, 1, 1));
    EXPECT_EQ(-1, store.SaveEventInfo(EVENT_INFO{}));
    EXPECT_EQ(1, store.WaitFinfishSaving());
    EXPECT_EQ(-1, store.GetCellInfo(cell.data(), 0, 0, 1, 1, nullptr));
    EXPECT_EQ(-1, store.GetCellInfoDirect(cell.data(), 0, 0, 1));
    EXPECT_EQ(-1, store.GetMaxStroke(-1));
    MAX_STROKE_MAP map;
    EXPECT_EQ(-1, store.GetMaxStrokesInfo(10, map, -1));
    std::vector<tr_layer_info> layers;
    EXPECT_EQ(-1, store.GetLayerInfo(-1, layers));
    EXPECT_EQ(-1, store.GetMaxLayerID(true));
    EXPECT_EQ(-1, store.UpdateOrCreateLayer(tr_layer_info{}));
    EVENT_INFO e;
    EXPECT_EQ(-2, store.GetMaxEventFromClass(e, 61, -1, -1));
    std::string text = "unchanged";
    EXPECT_EQ(-1, store.TEXT_GetText(text, 1, -1));
    EXPECT_EQ("unchanged", text);
    EXPECT_EQ(-1, store.CopyLayer(1, 2));
    EXPECT_EQ(-1, store.PasteImageDataToLayer(0, 0, 1, cell.data(), 64, 64, 1));
    // A cache over it still hands out cells, all empty.
    CCellBufferCache cache(&store, 1, 1, 256, 0, 0);
    unsigned char* p = XRD_GetTileMemory(&cache, 0, 0, 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(std::vector<unsigned char>(16384, 0), std::vector<unsigned char>(p, p + 16384));
}

struct BadFile {
    const char* name;
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

TEST(StoreHostile, FilesThatAreNotDatabasesFailCleanlyAndStayUntouched) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "this is not a painting\n";
    std::vector<unsigned char> headerThenJunk = Bytes(std::string("SQLite format 3") + '\0');
    for (int i = 0; i < 8192; ++i)
        headerThenJunk.push_back(static_cast<unsigned char>(i * 7 + 3));
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.resize(4096, 0x42);
    for (const BadFile& f : {BadFile{"text", Bytes(text)}, BadFile{"header_then_junk", headerThenJunk},
                             BadFile{"png", png}}) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        std::string path = dir.file("bad.trdb");
        WriteFileBytes(path, f.bytes);
        {
            CDatabase store(path.c_str(), 8000);
            ExpectClosedStoreIsInert(store);
        }
        EXPECT_TRUE(f.bytes == ReadFileBytes(path));
    }
}

TEST(StoreHostile, PathsThatCannotBeOpenedFailCleanly) {
    TempDir dir;
    struct P {
        const char* name;
        std::string path;
    };
    for (const P& p : {P{"a folder", dir.path()}, P{"missing folder", dir.file("none/doc.trdb")}}) {
        SCOPED_TRACE(p.name);
        CDatabase store(p.path.c_str(), 8000);
        ExpectClosedStoreIsInert(store);
    }
    CDatabase store(nullptr, 8000);
    ExpectClosedStoreIsInert(store);
}

TEST(StoreHostile, ReadOnlyFilesAreRefusedAndStayUntouched) {
    struct Layout {
        const char* name;
        std::vector<std::string> sql;
    };
    for (const Layout& l :
         {Layout{"current", {kLayerTable, kStrokesTable, kEventsTable, "INSERT INTO Layer VALUES(1,0,1.0,1,0,0,255,0,1,0,0,0,0,0)"}},
          Layout{"needs migration", {kLayerTable, kStrokesTable,
                                     "CREATE TABLE EventDataInfo(EventIndex INTEGER, Time Double, EventClass INTEGER, "
                                     "StrokeID INTEGER, FileName VARCHAR, PRIMARY KEY(EventIndex))"}}}) {
        SCOPED_TRACE(l.name);
        TempDir dir;
        std::string path = dir.file("ro.trdb");
        {
            RawDb raw(path);
            for (auto& sql : l.sql)
                raw.Exec(sql);
        }
        std::vector<unsigned char> bytes = ReadFileBytes(path);
        ReadOnlyGuard guard(path);
        if (!guard.Works())
            GTEST_SKIP() << "this system cannot make a file read-only for the test";
        {
            CDatabase store(path.c_str(), 8000);
            ExpectClosedStoreIsInert(store);
        }
        guard.Release();
        EXPECT_TRUE(bytes == ReadFileBytes(path));
    }
}

TEST(StoreHostile, AFailingColumnMigrationFailsTheOpenAndChangesNothing) {
    // Column names compare case-sensitively, so "para7" does not count and adding "Para7" clashes with it.
    TempDir dir;
    std::string path = dir.file("clash.trdb");
    {
        RawDb raw(path);
        raw.Exec(kLayerTable);
        raw.Exec(kStrokesTable);
        raw.Exec("CREATE TABLE EventDataInfo(EventIndex INTEGER, Time Double, EventClass INTEGER, StrokeID INTEGER, "
                 "FileName VARCHAR, Para1 Double, para7 Double, PRIMARY KEY(EventIndex))");
    }
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    {
        CDatabase store(path.c_str(), 8000);
        ExpectClosedStoreIsInert(store);
    }
    EXPECT_TRUE(bytes == ReadFileBytes(path));
}

// A current-layout file with rows written by raw SQL.
class HostileRows : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.file("rows.trdb");
        RawDb raw(m_path);
        raw.Exec(kLayerTable);
        raw.Exec(kStrokesTable);
        raw.Exec(kEventsTable);
        raw.Exec("INSERT INTO Layer VALUES(1,0,1.0,1,0,0,255,0,1,0,0,0,0,0)");
        raw.Exec("INSERT INTO Layer VALUES(2,0,2.0,1,0,0,255,0,0,0,0,0,0,0)");
    }
    TempDir m_dir;
    std::string m_path;
};

TEST_F(HostileRows, NullTextsReadAsEmpty) {
    {
        RawDb raw(m_path);
        raw.Exec("INSERT INTO EventDataInfo VALUES(1, 0, 61, 1, NULL, 1, 0,0,0,0,0,0,0,0, NULL)");
        raw.Exec("INSERT INTO EventDataInfo VALUES(2, 0, 60, 1, NULL, 1, 30,2,0,0,0,0,0,0, NULL)");
        raw.Exec("INSERT INTO EventDataInfo VALUES(3, 0, 6, 1, NULL, 0, 0,0,0,0,0,0,0,0, NULL)");
        raw.Exec("INSERT INTO EventDataInfo(EventIndex) VALUES(4)"); // every other column NULL
    }
    CDatabase store(m_path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    EVENT_INFO e;
    e.FileName = e.FileNameFrom = "stale";
    ASSERT_EQ(1, store.GetNextEventInfo(e, 0, false));
    EXPECT_EQ("", e.FileName);
    EXPECT_EQ("", e.FileNameFrom);
    e.FileName = "stale";
    ASSERT_EQ(4, store.GetLastEventInfo(e, 5, false));
    EXPECT_EQ("", e.FileName);
    EXPECT_EQ(0, e.EventClass);
    EXPECT_EQ(0.0f, e.Para9);
    std::string text = "stale";
    EXPECT_EQ(0, store.TEXT_GetText(text, 1, -1));
    EXPECT_EQ("", text);
    std::string font = "stale";
    int size = 0, style = 0;
    EXPECT_EQ(0, store.TEXT_GetFontInfo(font, size, style, 1, -1));
    EXPECT_EQ("", font);
    EXPECT_EQ(30, size);
    EXPECT_EQ(2, style);
    std::vector<EVENT_INFO> backgrounds;
    EXPECT_EQ(0, store.GetAllSetBackgroundEvents(backgrounds));
    ASSERT_EQ(1u, backgrounds.size());
    EXPECT_EQ("", backgrounds[0].FileName);
    // At the interface the texts are never null.
    myeventinfo abi = EventToABI(backgrounds[0]);
    ASSERT_NE(nullptr, abi.FileName);
    ASSERT_NE(nullptr, abi.FileNameFrom);
    EXPECT_STREQ("", abi.FileName);
}

TEST_F(HostileRows, CellBlobsOfTheWrongSizeCountAsEmptyCells) {
    const std::vector<unsigned char> good = PatternCell(7);
    {
        RawDb raw(m_path);
        // Position (2, -1): a good cell under stroke 1, then unreadable ones above it.
        raw.InsertCell(1, 2, -1, 1, good);
        raw.InsertCell(2, 2, -1, 1, std::vector<unsigned char>(100, 0xAB));
        raw.InsertCell(3, 3, -1, 1, good);
        raw.InsertCell(4, 3, -1, 1, std::vector<unsigned char>(16385, 0xCD));
        raw.Exec("INSERT INTO StrokesDataInfo VALUES(5, 4, -1, 1, NULL)");
        raw.Exec("INSERT INTO StrokesDataInfo VALUES(6, 5, -1, 1, 'sixteen thousand bytes of text')");
        raw.InsertCell(7, 6, -1, 1, good);
    }
    CDatabase store(m_path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    std::vector<unsigned char> cell(16384);
    int stroke = -1;
    // The newest snapshot decides; an unreadable one is an empty cell, not a fall back to an older one.
    struct Q {
        int x, strokeID, result;
    };
    for (Q q : {Q{2, 1, 0}, Q{2, 2, -1}, Q{2, 9, -1}, Q{3, 4, -1}, Q{4, 5, -1}, Q{5, 6, -1}, Q{6, 9, 0}}) {
        SCOPED_TRACE(q.x * 100 + q.strokeID);
        EXPECT_EQ(q.result, store.GetCellInfo(cell.data(), q.x, -1, q.strokeID, 1, &stroke));
    }
    EXPECT_EQ(0, store.GetCellInfoDirect(cell.data(), 2, -1, 1));
    EXPECT_EQ(good, cell);
    EXPECT_EQ(-1, store.GetCellInfoDirect(cell.data(), 2, -1, 2));
    EXPECT_EQ(-1, store.GetCellInfoDirect(cell.data(), 3, -1, 4));
    EXPECT_EQ(-1, store.GetCellInfoDirect(cell.data(), 4, -1, 5));

    // The cache: empty buffers, no content.
    CCellBufferCache cache(&store, 1, 10, 256, 0, 0);
    EXPECT_EQ(2, cache.GetCellMaxStroke(2, -1));
    EXPECT_EQ(-1, cache.GetCellBuffer(2, -1, -1, cell.data()));
    uint32_t pixel = 1;
    EXPECT_EQ(-1, cache.GetPixelValue(2 * 64, -1, 2, pixel));
    unsigned char* p = XRD_GetTileMemory(&cache, 2, -1, 1);
    EXPECT_EQ(std::vector<unsigned char>(16384, 0), std::vector<unsigned char>(p, p + 16384));

    // Only the readable cells are copied; a paste over an unreadable cell starts from a transparent one.
    STROKE_CELL_MAP cells;
    EXPECT_EQ(0, store.GetStrokeInfo(2, true, cells));
    EXPECT_TRUE(cells.empty());
    ASSERT_EQ(0, store.CopyLayer(1, 2));
    MAX_STROKE_MAP copied;
    ASSERT_EQ(0, store.GetMaxStrokesInfo(100, copied, 2));
    EXPECT_EQ((MAX_STROKE_MAP{{{6, -1}, 8}}), copied);
    std::vector<unsigned char> white(64 * 64 * 4, 0xFF);
    ASSERT_EQ(0, store.PasteImageDataToLayer(3 * 64, -64, 1, white.data(), 64, 64, 9));
    ASSERT_EQ(0, store.GetCellInfo(cell.data(), 3, -1, 9, 1, &stroke));
    EXPECT_EQ(white, cell);
}

TEST_F(HostileRows, AHugeFileNameIsReadWhole) {
    const std::string huge(16 << 20, 'x');
    {
        RawDb raw(m_path);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(raw.Get(),
                                                "INSERT INTO EventDataInfo VALUES(1, 0, 61, 1, ?, 1, 0,0,0,0,0,0,0,0, ?)",
                                                -1, &st, nullptr));
        sqlite3_bind_text(st, 1, huge.c_str(), static_cast<int>(huge.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, huge.c_str(), static_cast<int>(huge.size()), SQLITE_STATIC);
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(st));
        sqlite3_finalize(st);
    }
    CDatabase store(m_path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    EVENT_INFO e;
    ASSERT_EQ(1, store.GetNextEventInfo(e, 0, false));
    EXPECT_EQ(huge.size(), e.FileName.size());
    EXPECT_EQ(huge.size(), e.FileNameFrom.size());
    std::string text;
    EXPECT_EQ(0, store.TEXT_GetText(text, 1, -1));
    EXPECT_EQ(huge, text);
}

TEST_F(HostileRows, NumbersOutOfRangeStayDefined) {
    {
        RawDb raw(m_path);
        raw.Exec("INSERT INTO EventDataInfo VALUES(1, 1e300, 60, 1, 'font', 1, 1e300, -1e300, 'abc', 0,0,0,0,0, '')");
        raw.Exec("INSERT INTO EventDataInfo VALUES(2147483647, 0, 5, 2147483647, '', 2, 0,0,0,0,0,0,0,0, '')");
        raw.InsertCell(2147483647, INT_MIN, INT_MAX, 1, PatternCell(1));
        raw.InsertCell(5, INT_MAX, INT_MIN, 1, PatternCell(2));
    }
    CDatabase store(m_path.c_str(), 8000);
    ASSERT_TRUE(store.IsOpen());
    EVENT_INFO e;
    ASSERT_EQ(1, store.GetNextEventInfo(e, 0, false));
    EXPECT_TRUE(std::isinf(e.Time) && e.Time > 0);
    EXPECT_TRUE(std::isinf(e.Para2) && e.Para2 > 0);
    EXPECT_TRUE(std::isinf(e.Para3) && e.Para3 < 0);
    EXPECT_EQ(0.0f, e.Para4);
    std::string font;
    int size = 0, style = 0;
    EXPECT_EQ(0, store.TEXT_GetFontInfo(font, size, style, 1, -1));
    EXPECT_EQ("font", font);
    EXPECT_EQ(72, size); // no int value: the default size
    EXPECT_EQ(0, style);
    // Counting past the largest index or stroke id neither overflows nor finds anything.
    EVENT_INFO none;
    none.EventIndex = 42;
    EXPECT_EQ(42, store.GetNextEventInfo(none, INT_MAX, false));
    EXPECT_EQ(-1, store.CopyLayer(1, 2));
    // Positions at the ends of the int range sort and load in the cache.
    CCellBufferCache cache(&store, 1, INT_MAX, 256, 0, 0);
    EXPECT_EQ(INT_MAX, cache.GetCellMaxStroke(INT_MIN, INT_MAX));
    EXPECT_EQ(5, cache.GetCellMaxStroke(INT_MAX, INT_MIN));
    unsigned char* a = XRD_GetTileMemory(&cache, INT_MIN, INT_MAX, 1);
    unsigned char* b = XRD_GetTileMemory(&cache, INT_MAX, INT_MIN, 1);
    EXPECT_EQ(PatternCell(1), std::vector<unsigned char>(a, a + 16384));
    EXPECT_EQ(PatternCell(2), std::vector<unsigned char>(b, b + 16384));
    cache.SetCacheCenter(INT_MAX, INT_MIN);
    EXPECT_EQ(a, XRD_GetTileMemory(&cache, INT_MIN, INT_MAX, 1));
    EXPECT_EQ(b, XRD_GetTileMemory(&cache, INT_MAX, INT_MIN, 1));
}

TEST_F(HostileRows, LayerRowsComeInAscendingIdsWithOddValuesReadAsZero) {
    {
        RawDb raw(m_path);
        raw.Exec("DELETE FROM Layer");
        raw.Exec("INSERT INTO Layer VALUES(9,'abc',3.0,1,0,0,255,0,0,0,0,0,0,0)");
        raw.Exec("INSERT INTO Layer VALUES(4,0,1.0,NULL,0,0,255,0,0,0,0,0,0,0)");
    }
    CDatabase store(m_path.c_str(), 8000);
    std::vector<tr_layer_info> layers;
    ASSERT_EQ(0, store.GetLayerInfo(-1, layers));
    ASSERT_EQ(2u, layers.size());
    EXPECT_EQ(4, layers[0].layerID);
    EXPECT_EQ(0, layers[0].bVisible);
    EXPECT_EQ(9, layers[1].layerID);
    EXPECT_EQ(0, layers[1].layerType);
}

} // namespace
