// The crash VFS itself: synced bytes survive a cut, unsynced ones are dropped, torn or kept, reads see
// what is not yet synced, a cut leaves every later call failing, and refused writes change nothing.
#include "CrashVfs.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using tavrin::test::CrashVfs;
using tavrin::test::TempDir;

namespace {

std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One file opened through the VFS's own entry points, as SQLite would open a database.
class VfsFile {
public:
    explicit VfsFile(const std::string& path)
    {
        m_vfs = sqlite3_vfs_find(nullptr);
        m_file = static_cast<sqlite3_file*>(sqlite3_malloc(m_vfs->szOsFile));
        int out = 0;
        m_rc = m_vfs->xOpen(m_vfs, path.c_str(), m_file,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, &out);
    }
    ~VfsFile()
    {
        if (m_rc == SQLITE_OK)
            m_file->pMethods->xClose(m_file);
        sqlite3_free(m_file);
    }
    bool ok() const { return m_rc == SQLITE_OK; }
    int Write(const std::vector<unsigned char>& bytes, int64_t offset)
    {
        return m_file->pMethods->xWrite(m_file, bytes.data(), static_cast<int>(bytes.size()), offset);
    }
    int Sync() { return m_file->pMethods->xSync(m_file, SQLITE_SYNC_NORMAL); }
    std::vector<unsigned char> Read(int amount, int64_t offset, int* rc)
    {
        std::vector<unsigned char> out(static_cast<size_t>(amount));
        *rc = m_file->pMethods->xRead(m_file, out.data(), amount, offset);
        return out;
    }

private:
    sqlite3_vfs* m_vfs = nullptr;
    sqlite3_file* m_file = nullptr;
    int m_rc = SQLITE_ERROR;
};

class CrashVfsTest : public ::testing::Test {
protected:
    void SetUp() override { sqlite3_initialize(); }
    void TearDown() override { CrashVfs::Instance().Uninstall(); }
    TempDir m_dir;
};

TEST_F(CrashVfsTest, ACutKeepsSyncedBytesAndDropsTearsOrKeepsTheRest)
{
    const std::vector<unsigned char> synced(4096, 0x11), unsynced(4096, 0x22);
    int dropped = 0, torn = 0, kept = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const std::string path = m_dir.file("f" + std::to_string(seed));
        CrashVfs::Instance().Install(seed);
        {
            VfsFile f(path);
            ASSERT_TRUE(f.ok());
            ASSERT_EQ(SQLITE_OK, f.Write(synced, 0));
            ASSERT_EQ(SQLITE_OK, f.Sync());
            ASSERT_EQ(SQLITE_OK, f.Write(unsynced, 4096));
            int rc = 0;
            EXPECT_EQ(unsynced, f.Read(4096, 4096, &rc)); // the cache answers before the disk has it
            EXPECT_EQ(SQLITE_OK, rc);
            EXPECT_EQ(4096u, FileBytes(path).size()); // not on the disk yet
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
        const size_t tail = disk.size() - 4096;
        EXPECT_TRUE(std::all_of(disk.begin() + 4096, disk.end(), [](unsigned char b) { return b == 0x22; }));
        if (tail == 0)
            ++dropped;
        else if (tail == 4096)
            ++kept;
        else
            ++torn;
    }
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
    EXPECT_EQ(SQLITE_FULL, f.Write(std::vector<unsigned char>(512, 2), 512));
    int rc = 0;
    EXPECT_EQ(std::vector<unsigned char>(512, 1), f.Read(512, 0, &rc));
    f.Read(512, 512, &rc);
    EXPECT_EQ(SQLITE_IOERR_SHORT_READ, rc);
    CrashVfs::Instance().FailWrites(false);
    EXPECT_EQ(SQLITE_OK, f.Write(std::vector<unsigned char>(512, 3), 512));
    EXPECT_EQ(SQLITE_OK, f.Sync());
    std::vector<unsigned char> expected(512, 1);
    expected.resize(1024, 3);
    EXPECT_EQ(expected, FileBytes(path));
}

TEST_F(CrashVfsTest, TheDatabaseOfAnEndedTransactionIsKept)
{
    const std::string path = m_dir.file("db");
    CrashVfs::Instance().Install(1);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(42);", nullptr, nullptr, nullptr));
    const auto image = CrashVfs::Instance().LastCommitted(path);
    sqlite3_close(db);
    ASSERT_TRUE(image.has_value());
    CrashVfs::Instance().Uninstall();
    EXPECT_EQ(*image, FileBytes(path));
}

} // namespace
