// A database that is not a document is refused before anything is written to it: its bytes are the same
// after the attempt, and no table or column of ours appears in it.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrin::test;

namespace {

struct ForeignCase {
    const char* name;
    std::vector<std::string> sql;
};

const ForeignCase kForeign[] = {
    {"the document's table names with other key columns",
     {"CREATE TABLE Layer(name TEXT PRIMARY KEY, colour INTEGER)",
      "CREATE TABLE StrokesDataInfo(id INTEGER PRIMARY KEY, pressure REAL, getData BLOB)",
      "CREATE TABLE EventDataInfo(EventIndex INTEGER, EventClass INTEGER, StrokeID INTEGER, FileName TEXT)",
      "INSERT INTO Layer VALUES('sky', 255)", "INSERT INTO StrokesDataInfo VALUES(1, 0.5, x'00ff')"}},
    {"snapshots keyed by stroke alone",
     {"CREATE TABLE StrokesDataInfo(StrokeID INTEGER PRIMARY KEY, posX INTEGER, posY INTEGER, getData BLOB)",
      "INSERT INTO StrokesDataInfo VALUES(1, 0, 0, x'00')"}},
    {"only other tables",
     {"CREATE TABLE invoices(id INTEGER PRIMARY KEY, amount REAL, customer TEXT)",
      "CREATE INDEX invoices_by_customer ON invoices(customer)", "INSERT INTO invoices VALUES(1, 9.5, 'Ada')"}},
    {"an application's settings",
     {"CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)", "CREATE TABLE recent_files(path TEXT, opened INTEGER)",
      "INSERT INTO settings VALUES('theme', 'dark')", "INSERT INTO recent_files VALUES('/home/a/b.trdb', 17)",
      "PRAGMA user_version = 3"}},
    {"only the layer table", {"CREATE TABLE Layer(layerID INTEGER, dOrder Double, PRIMARY KEY(layerID))"}},
};

TEST(StoreForeign, DatabasesThatAreNotDocumentsAreRefusedWithTheirBytesUnchanged) {
    for (const ForeignCase& c : kForeign) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("foreign.db");
        {
            RawDb raw(path);
            for (const std::string& sql : c.sql)
                raw.Exec(sql);
        }
        const std::vector<unsigned char> before = ReadFileBytes(path);
        testing::internal::CaptureStdout();
        bool opened = true;
        {
            CDatabase store(path.c_str(), 8000);
            opened = store.IsOpen();
            EXPECT_EQ(-1, store.SaveCellInfo(PatternCell(1).data(), 0, 0, 1, 1));
        }
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(opened);
        EXPECT_NE(std::string::npos, output.find("Error1:"));
        EXPECT_TRUE(before == ReadFileBytes(path));
    }
}

TEST(StoreForeign, DocumentsWithExtraTablesAndNewFilesStillOpen) {
    struct OpenCase {
        const char* name;
        std::vector<std::string> sql;
    };
    const OpenCase cases[] = {
        {"a file of no bytes", {}},
        {"a database with no tables", {"PRAGMA user_version = 1"}},
        {"an old document with snapshots only",
         {"CREATE TABLE StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,getData BLOB,PRIMARY "
          "KEY(StrokeID,posX,posY))"}},
        {"a document with a table of someone else's beside it",
         {"CREATE TABLE Layer(layerID INTEGER, layerType INTEGER, dOrder Double,bVisible INTEGER,nOffsetX "
          "INTEGER,nOffsetY INTEGER,nAlpha INTEGER,nMethod INTEGER,bActive INTEGER,bDelete INTEGER,nLeft INTEGER,nTop "
          "INTEGER,nWidth INTEGER,nHeight INTEGER, PRIMARY KEY(layerID))",
          "CREATE TABLE StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,layerID INTEGER,getData "
          "BLOB,PRIMARY KEY(StrokeID,posX,posY))",
          "CREATE TABLE notes(text TEXT)"}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("doc.trdb");
        WriteFileBytes(path, {});
        if (!c.sql.empty()) {
            RawDb raw(path);
            for (const std::string& sql : c.sql)
                raw.Exec(sql);
        }
        {
            CDatabase store(path.c_str(), 8000);
            ASSERT_TRUE(store.IsOpen());
        }
        RawDb raw(path);
        for (const char* table : {"Layer", "StrokesDataInfo", "EventDataInfo"})
            EXPECT_FALSE(raw.Columns(table).empty()) << table;
    }
}

} // namespace
