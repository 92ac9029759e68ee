// A new document carries Tavrin's application id in its header, so the desktop knows it by content; a document
// made before that, or one of someone else's id, opens without its header being changed.
#include "CDatabase.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrin::test;

namespace {

constexpr int kTavrinId = 0x54617672;  // "Tavr"

int applicationId(const std::string& path)
{
    RawDb raw(path);
    const auto rows = raw.TextRows("PRAGMA application_id");
    return rows.empty() ? -1 : std::stoi(rows[0]);
}

TEST(StoreApplicationId, NewDocumentsCarryItAndOlderOnesKeepTheirs) {
    struct Case {
        const char* name;
        bool existing;
        int before;  // the id an existing file has
        int after;
    } cases[] = {
        {"a new document", false, 0, kTavrinId},
        {"an empty file", true, 0, kTavrinId},
        {"a document made before the id", true, 0, 0},
        {"a document with another id", true, 77, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("doc.trdb");
        if (c.existing) {
            WriteFileBytes(path, {});
            if (std::string(c.name) != "an empty file") {
                RawDb raw(path);
                raw.Exec("PRAGMA application_id = " + std::to_string(c.before));
                // A whole document of the earlier form, with a row in each table.
                raw.Exec("CREATE TABLE Layer(layerID INTEGER, layerType INTEGER, dOrder Double,bVisible INTEGER,"
                         "nOffsetX INTEGER,nOffsetY INTEGER,nAlpha INTEGER,nMethod INTEGER,bActive INTEGER,bDelete "
                         "INTEGER,nLeft INTEGER,nTop INTEGER,nWidth INTEGER,nHeight INTEGER, PRIMARY KEY(layerID))");
                raw.Exec("CREATE TABLE StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,layerID INTEGER,"
                         "getData BLOB,PRIMARY KEY(StrokeID,posX,posY))");
                raw.Exec("CREATE TABLE EventDataInfo(EventIndex INTEGER,Time Double,EventClass INTEGER,StrokeID "
                         "INTEGER ,FileName VARCHAR, Para1 Double, Para2 Double, Para3 Double,Para4 Double,Para5 "
                         "Double,Para6 Double,Para7 Double,Para8 Double,Para9 Double, FileNameFrom VARCHAR, PRIMARY "
                         "KEY(EventIndex))");
                raw.Exec("INSERT INTO Layer VALUES(1, 0, 1.0, 1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 0)");
                raw.Exec("INSERT INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID) VALUES(1, 0, 1, 0)");
            }
        }
        {
            CDatabase store(path.c_str(), 8000);
            ASSERT_TRUE(store.IsOpen());
        }
        EXPECT_EQ(applicationId(path), c.after);
        // The bytes at offset 68 are what the desktop's type rule reads.
        const std::vector<unsigned char> bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 72u);
        const int stored = int(unsigned(bytes[68]) << 24 | unsigned(bytes[69]) << 16 | unsigned(bytes[70]) << 8 |
                               unsigned(bytes[71]));
        EXPECT_EQ(stored, c.after);
    }
}

} // namespace
