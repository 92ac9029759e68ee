// The crash VFS itself: synced bytes survive a cut, unsynced ones are dropped, torn or kept, reads see
// what is not yet synced, a cut leaves every later call failing, and refused writes change nothing.
#include "CrashVfs.h"
#include "TempDir.h"
#include "VfsFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using tavrin::test::CrashVfs;
using tavrin::test::TempDir;
using tavrin::test::VfsFile;

namespace {

// Reads through an ordinary stream, past the VFS, so it shows what is really in the file.
std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CrashVfsTest : public ::testing::Test {
protected:
    void SetUp() override { sqlite3_initialize(); }
    // Runs even when an ASSERT has left the test early, so the shared crash VFS does not stay
    // installed for the next test.
    void TearDown() override { CrashVfs::Instance().Uninstall(); }
    TempDir m_dir;
};

TEST_F(CrashVfsTest, ACutKeepsSyncedBytesAndDropsTearsOrKeepsTheRest)
{
    // Two different fill values show which write each byte on the disk came from.
    const std::vector<unsigned char> synced(4096, 0x11), unsynced(4096, 0x22);
    int dropped = 0, torn = 0, kept = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // Each seed gets a file of its own, so no earlier outcome can leak into this one.
        const std::string path = m_dir.file("f" + std::to_string(seed));
        CrashVfs::Instance().Install(seed);
        {
            // The block closes the file while the crash VFS is still installed; Uninstall follows
            // after it.
            VfsFile f(path);
            ASSERT_TRUE(f.ok());
            ASSERT_EQ(SQLITE_OK, f.Write(synced, 0));
            ASSERT_EQ(SQLITE_OK, f.Sync());
            ASSERT_EQ(SQLITE_OK, f.Write(unsynced, 4096));
            int rc = 0;
            EXPECT_EQ(unsynced, f.Read(4096, 4096, &rc)); // the cache answers before the disk has it
            EXPECT_EQ(SQLITE_OK, rc);
            EXPECT_EQ(4096u, FileBytes(path).size()); // not on the disk yet
            // With a count of 1, the very next sync is the one that fails.
            CrashVfs::Instance().CutPowerAfter(1);
            EXPECT_EQ(SQLITE_IOERR_FSYNC, f.Sync());
            EXPECT_TRUE(CrashVfs::Instance().IsCut());
            EXPECT_NE(SQLITE_OK, f.Write(synced, 0));
            f.Read(16, 0, &rc);
            EXPECT_NE(SQLITE_OK, rc);
        }
        CrashVfs::Instance().Uninstall();
        const std::vector<unsigned char> disk = FileBytes(path);
        ASSERT_GE(disk.size(), 4096u);
        EXPECT_TRUE(std::equal(synced.begin(), synced.end(), disk.begin()));
        // A file of 4096 bytes has tail 0 and counts as dropped, 8192 bytes as kept, and a length
        // between them, such as 6144, as torn.
        const size_t tail = disk.size() - 4096;
        EXPECT_TRUE(std::all_of(disk.begin() + 4096, disk.end(), [](unsigned char b) { return b == 0x22; }));
        if (tail == 0)
            ++dropped;
        else if (tail == 4096)
            ++kept;
        else
            ++torn;
    }
    // A single seed shows one outcome, so the 40 seeds together have to produce all three.
    EXPECT_GT(dropped, 0);
    EXPECT_GT(torn, 0);
    EXPECT_GT(kept, 0);
}

TEST_F(CrashVfsTest, RefusedWritesChangeNothingUntilWritesAreAcceptedAgain)
{
    const std::string path = m_dir.file("full");
    CrashVfs::Instance().Install(1);
    VfsFile f(path);
    ASSERT_TRUE(f.ok());
    ASSERT_EQ(SQLITE_OK, f.Write(std::vector<unsigned char>(512, 1), 0));
    CrashVfs::Instance().FailWrites(true);
    EXPECT_EQ(SQLITE_FULL, f.Write(std::vector<unsigned char>(512, 2), 0));
    // One refused write overwrites existing bytes and the other would extend the file, so both
    // contents and length are checked below.
    EXPECT_EQ(SQLITE_FULL, f.Write(std::vector<unsigned char>(512, 2), 512));
    int rc = 0;
    EXPECT_EQ(std::vector<unsigned char>(512, 1), f.Read(512, 0, &rc));
    f.Read(512, 512, &rc);
    // A short read shows that the file still ends at 512, so the refused append added nothing.
    EXPECT_EQ(SQLITE_IOERR_SHORT_READ, rc);
    CrashVfs::Instance().FailWrites(false);
    EXPECT_EQ(SQLITE_OK, f.Write(std::vector<unsigned char>(512, 3), 512));
    EXPECT_EQ(SQLITE_OK, f.Sync());
    std::vector<unsigned char> expected(512, 1);
    // The first half holds 1 and the second 3; a 2 anywhere would come from a refused write.
    expected.resize(1024, 3);
    EXPECT_EQ(expected, FileBytes(path));
}

TEST_F(CrashVfsTest, TheDatabaseOfAnEndedTransactionIsKept)
{
    const std::string path = m_dir.file("db");
    CrashVfs::Instance().Install(1);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    // Without BEGIN each statement commits by itself, so the last transaction to end is the
    // INSERT.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(42);", nullptr, nullptr, nullptr));
    // Taken while the database is open, then compared with the file after closing and
    // uninstalling.
    const auto image = CrashVfs::Instance().LastCommitted(path);
    sqlite3_close(db);
    ASSERT_TRUE(image.has_value());
    CrashVfs::Instance().Uninstall();
    EXPECT_EQ(*image, FileBytes(path));
}

} // namespace
