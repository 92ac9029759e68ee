// The document copy below Save: the gathering VFS it writes through (every write reaching the file in its
// order whatever the pattern, few writes for a file written page by page, a failed write never lost) and the
// copy itself on files made by raw SQL (large files whole, the target's mode kept, nothing left beside it,
// only committed rows while a writer is in the middle of a transaction).
#include "CrashVfs.h"
#include "DocumentCopy.h"
#include "GatheringVfs.h"
#include "SqlFixtures.h"
#include "TempDir.h"
#include "VfsFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using tavrin::test::CrashVfs;
using tavrin::test::DumpDatabase;
using tavrin::test::QueryFirstInt;
using tavrin::test::RawDb;
using tavrin::test::ReadFileBytes;
using tavrin::test::TempDir;
using tavrin::test::VfsFile;
using tavrin::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

constexpr int kPage = 4096;

// The same size and seed give the same bytes, so a test can call this once for the file and again
// for the model instead of keeping the buffer.
std::vector<unsigned char> Pattern(size_t size, uint32_t seed)
{
    std::vector<unsigned char> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator, modulo 2^32, repeat
        // after very few steps.
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

struct Op {
    // For a truncation this is the new length of the file.
    int64_t offset;
    size_t size;  // 0: truncate to offset
};

// A negative step walks backwards: Pages(40, 41, -1) runs from page 40 down to page 0. The last
// page, first + (count - 1) * step, must not fall below 0.
std::vector<Op> Pages(int first, int count, int step = 1)
{
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i)
        ops.push_back({int64_t(first + i * step) * kPage, size_t(kPage)});
    return ops;
}

// Order is kept and overlaps are not merged, so a page listed twice is written twice and the later
// bytes win.
std::vector<Op> Joined(std::initializer_list<std::vector<Op>> parts)
{
    std::vector<Op> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The model is what the file must hold after the operations so far. Bytes must have exactly
// op.size elements, since all of them are copied without a further check.
void Apply(std::vector<unsigned char>& model, const Op& op, const std::vector<unsigned char>& bytes)
{
    if (op.size == 0) {
        model.resize(size_t(op.offset));
        return;
    }
    // A write past the end fills the gap with zeros, as a hole in a file reads. Pages 0 to 9
    // followed by page 30 leave pages 10 to 29 zero until something writes them.
    if (model.size() < size_t(op.offset) + op.size)
        model.resize(size_t(op.offset) + op.size, 0);
    std::copy(bytes.begin(), bytes.end(), model.begin() + op.offset);
}

class DocumentCopy : public ::testing::Test {
protected:
    TempDir m_dir;
};

TEST_F(DocumentCopy, GatheredWritesReachTheFileInTheirOrderWhateverTheirPattern)
{
    struct Case {
        const char* name;
        std::vector<Op> ops;
    };
    // Offsets are chosen to meet exactly: 3 MiB is 768 pages, so the large write at page 5 ends
    // where page 773 begins, and the odd sizes each start where the last one ended, such as 100 +
    // 513 = 613.
    const Case cases[] = {
        {"pages in order past several buffers", Pages(0, 700)},
        {"pages backwards", Pages(40, 41, -1)},
        {"the first page written again after the rest", Joined({Pages(0, 300), Pages(0, 1)})},
        {"a write inside the gathered run", Joined({Pages(0, 20), {{5 * kPage + 100, 3000}}, Pages(20, 10)})},
        {"holes between runs", Joined({Pages(0, 10), Pages(30, 10), Pages(12, 5)})},
        {"a write larger than the buffer between runs", Joined({Pages(0, 5), {{5 * kPage, 3u << 20}}, Pages(773, 5)})},
        {"odd sizes back to back", {{0, 100}, {100, 513}, {613, 7000}, {7613, 1}, {7614, 65535}}},
        {"truncated while gathered, then written on", Joined({Pages(0, 50), {{10 * kPage, 0}}, Pages(10, 5)})},
    };
    // The sizes are 1, 16 and 256 pages. The 3 MiB write exceeds each of them, while a run of 50
    // pages fits only in the largest.
    for (const size_t gather : {size_t(kPage), size_t(64) << 10, size_t(1) << 20}) {
        GatheringVfs vfs(gather);
        ASSERT_NE(vfs.Name(), nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", gathering " + std::to_string(gather));
            const std::string path = m_dir.file("gathered.bin");
            // The path is shared by all cases, so a longer file from the case before would
            // otherwise leave its tail behind.
            fs::remove(path);
            std::vector<unsigned char> model;
            {
                VfsFile file(path, vfs.Name());
                ASSERT_TRUE(file.ok());
                // Each operation gets its own seed, so overlapping writes that land in the wrong
                // order show up as different bytes.
                uint32_t seed = 1;
                for (const Op& op : c.ops) {
                    const auto bytes = Pattern(op.size, seed++);
                    ASSERT_EQ(op.size ? file.Write(bytes, op.offset) : file.Truncate(op.offset), SQLITE_OK);
                    Apply(model, op, bytes);
                    // The size has to count bytes that are still gathered, not just those already
                    // in the file below.
                    ASSERT_EQ(file.Size(), int64_t(model.size()));
                }
                // A read sees every write before it.
                std::vector<unsigned char> back(model.size());
                ASSERT_EQ(file.Read(back, 0), SQLITE_OK);
                EXPECT_TRUE(back == model);
                ASSERT_EQ(file.Write(Pattern(kPage, 99), int64_t(model.size())), SQLITE_OK);
                Apply(model, {int64_t(model.size()), size_t(kPage)}, Pattern(kPage, 99));
                ASSERT_EQ(file.Sync(), SQLITE_OK);
                EXPECT_TRUE(ReadFileBytes(path) == model) << "after the sync";
                // No sync follows this small overwrite, so only the close can bring it to the
                // file.
                ASSERT_EQ(file.Write(Pattern(10, 7), 3), SQLITE_OK);
                Apply(model, {3, 10}, Pattern(10, 7));
                EXPECT_EQ(file.Close(), SQLITE_OK);
            }
            EXPECT_TRUE(ReadFileBytes(path) == model) << "after closing";
        }
    }
}

TEST_F(DocumentCopy, ADatabaseWrittenPageByPageReachesTheFileInFewWrites)
{
    GatheringVfs vfs;
    const std::string path = m_dir.file("gathered.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs.Name()), SQLITE_OK);
    // The cache of 16 pages makes SQLite write pages out during the insert, and without a journal
    // no second file takes part. A 4096-byte page has room for just one 3000-byte blob, so 3000
    // rows need well over 2000 pages.
    const char* sql = "PRAGMA journal_mode = OFF; PRAGMA cache_size = 16;"
                      "CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                      "  INSERT INTO t SELECT i, randomblob(3000) FROM n;"
                      "UPDATE t SET b = randomblob(10) WHERE id % 500 = 0;";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The connection is closed before the file is measured, as bytes may be gathered until then.
    sqlite3_close(db);
    const int64_t pages = int64_t(fs::file_size(path)) / kPage;
    EXPECT_GT(pages, 2000);
    EXPECT_LT(vfs.WrittenBlocks(), pages / 8) << "the pages were not gathered";
    // Ids 500, 1000 and so on up to 3000 were shortened, which is 6 rows, leaving 2994.
    EXPECT_EQ(QueryFirstInt(path, "SELECT COUNT(*) FROM t WHERE length(b) = 3000"), 2994);
    EXPECT_EQ(tavrin::test::QueryTextRows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok|"});
}

TEST_F(DocumentCopy, AFailedWriteOfGatheredBytesFailsTheSyncAndEveryLaterCall)
{
    // The crash VFS must be installed before the gathering VFS is made, and removed only after the
    // inner scope has ended, because the gathering VFS works on top of it.
    CrashVfs::Instance().Install(3);
    {
        GatheringVfs vfs;  // over the crash VFS, now the default
        const std::string path = m_dir.file("full.bin");
        VfsFile file(path, vfs.Name());
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(file.Write(Pattern(kPage, 1), 0), SQLITE_OK);
        ASSERT_EQ(file.Write(Pattern(kPage, 2), kPage), SQLITE_OK);  // gathered: the disk has not seen them
        // Failing starts only after both writes have returned SQLITE_OK, so the sync is the first
        // call that can report the loss.
        CrashVfs::Instance().FailWrites(true);
        EXPECT_NE(file.Sync(), SQLITE_OK);
        CrashVfs::Instance().FailWrites(false);
        // The lost bytes are not forgotten once the disk has room again.
        EXPECT_NE(file.Write(Pattern(kPage, 3), 2 * kPage), SQLITE_OK);
        EXPECT_NE(file.Sync(), SQLITE_OK);
        std::vector<unsigned char> back(kPage);
        EXPECT_NE(file.Read(back, 0), SQLITE_OK);
        // The close reports the error too, so a caller that checks nothing else still learns of
        // it.
        EXPECT_NE(file.Close(), SQLITE_OK);
    }
    CrashVfs::Instance().Uninstall();
}

TEST_F(DocumentCopy, ALargeDocumentIsCopiedWholeOverTheTargetKeepingItsMode)
{
    const std::string source = m_dir.file("work.trdb");
    {
        RawDb db(source);
        // The blobs are larger than a page and spill into overflow pages, about 9.8 million bytes
        // in all. Deleting every seventh row removes 85 of the 600 and leaves free pages inside
        // the source.
        db.Exec("CREATE TABLE Cells(id INTEGER PRIMARY KEY, cell BLOB); CREATE INDEX CellsBySize ON Cells(length(cell));"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
                "  INSERT INTO Cells SELECT i, randomblob(16384) FROM n;"
                "DELETE FROM Cells WHERE id % 7 = 0;");
    }
    const std::string target = m_dir.file("picture.trdb");
    // The old target is 100 bytes that are not a database, so nothing of it can be reused for the
    // copy.
    WriteFileBytes(target, Pattern(100, 5));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    ASSERT_EQ(CopyDocumentFile(source, target), 0);
    // Contents are compared rather than file bytes, so the copy may lay its pages out differently.
    EXPECT_EQ(DumpDatabase(target), DumpDatabase(source));
    EXPECT_EQ(tavrin::test::QueryTextRows(target, "PRAGMA integrity_check"), std::vector<std::string>{"ok|"});
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Copied again over itself, the copy is still whole, and only the two files are in the folder.
    ASSERT_EQ(CopyDocumentFile(source, target), 0);
    EXPECT_EQ(DumpDatabase(target), DumpDatabase(source));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"picture.trdb", "work.trdb"}));
}

TEST_F(DocumentCopy, TheCopyHoldsOnlyCommittedRowsWhileAWriterIsInsideATransaction)
{
    const std::string source = m_dir.file("work.trdb");
    RawDb writer(source);
    writer.Exec("CREATE TABLE Events(id INTEGER PRIMARY KEY, data BLOB);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                "  INSERT INTO Events SELECT i, randomblob(5000) FROM n;");
    const std::string before = DumpDatabase(source);
    // The transaction stays open across the first copy. Its insert and its update of ids 1 to 49
    // are visible to the writer alone, so that copy must match the dump taken before BEGIN.
    writer.Exec("BEGIN; INSERT INTO Events VALUES(1000, x'01'); UPDATE Events SET data = x'02' WHERE id < 50;");

    const std::string target = m_dir.file("copy.trdb");
    ASSERT_EQ(CopyDocumentFile(source, target), 0);
    EXPECT_EQ(DumpDatabase(target), before);

    writer.Exec("COMMIT;");
    // The second copy replaces the first and must now show the commit: 49 updated rows, and 200 +
    // 1 rows in total. The inserted row holds x'01', so it does not count among the 49.
    ASSERT_EQ(CopyDocumentFile(source, target), 0);
    EXPECT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM Events WHERE data = x'02'"), 49);
    EXPECT_EQ(QueryFirstInt(target, "SELECT COUNT(*) FROM Events"), 201);
}

} // namespace
