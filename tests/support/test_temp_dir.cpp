// The tests' temporary folder: private, fresh each time, gone with all its contents (read-only ones too), and a
// clear error when it cannot be made.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

using tavrin::test::TempDir;

// Sets TMPDIR for one scope and puts back what was there.
class TmpDirVariable {
public:
    explicit TmpDirVariable(const std::string& value)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~TmpDirVariable()
    {
        if (m_old)
            setenv("TMPDIR", m_old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

TEST(TempDir, IsAFreshPrivateFolderUnderTheSystemTempFolder)
{
    const TempDir first;
    const TempDir second;
    EXPECT_NE(first.path(), second.path());
    for (const TempDir* dir : {&first, &second}) {
        struct stat st {};
        ASSERT_EQ(lstat(dir->path().c_str(), &st), 0) << dir->path();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir->path();
        EXPECT_EQ(st.st_mode & 07777, 0700u) << dir->path();
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(fs::path(dir->path()).parent_path(), fs::temp_directory_path());
        EXPECT_TRUE(fs::is_empty(dir->path())) << dir->path();
    }
    EXPECT_EQ(first.file("a.txt"), first.path() + "/a.txt");
}

TEST(TempDir, FollowsTheTmpDirVariable)
{
    const TempDir outer;
    const TmpDirVariable variable(outer.path());
    const TempDir inner;
    EXPECT_EQ(fs::path(inner.path()).parent_path(), fs::path(outer.path()));
}

TEST(TempDir, RemovesEverythingAlsoWhatTheTestMadeReadOnly)
{
    const TempDir outside;
    { std::ofstream(outside.file("kept.txt")) << "kept"; }
    fs::permissions(outside.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

    std::string path;
    {
        const TempDir dir;
        path = dir.path();
        fs::create_directories(dir.file("a/b"));
        { std::ofstream(dir.file("a/b/file.txt")) << "x"; }
        { std::ofstream(dir.file("top.txt")) << "y"; }
        fs::create_directory_symlink(outside.path(), dir.file("link"));
        fs::permissions(dir.file("a/b/file.txt"), fs::perms::owner_read, fs::perm_options::replace);
        fs::permissions(dir.file("a/b"), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        // No permission at all: its entries cannot even be listed until the owner gets them back.
        fs::permissions(dir.file("a"), fs::perms::none, fs::perm_options::replace);
        fs::permissions(dir.file("top.txt"), fs::perms::none, fs::perm_options::replace);
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " was left behind";
    // The folder a link pointed to is neither removed nor given permissions back.
    EXPECT_TRUE(fs::exists(outside.file("kept.txt")));
    EXPECT_EQ(fs::status(outside.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_exec);
}

TEST(TempDir, ThrowsWhenTheFolderCannotBeMade)
{
    const TempDir holder;
    { std::ofstream(holder.file("plain-file")) << "not a folder"; }
    // Not a folder; a folder nobody may create entries in, not even root.
    for (const std::string& base : {holder.file("plain-file"), holder.file("missing"), std::string("/proc")}) {
        SCOPED_TRACE(base);
        const TmpDirVariable variable(base);
        try {
            TempDir dir;
            ADD_FAILURE() << "made " << dir.path();
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("temporary folder"), std::string::npos) << error.what();
        }
    }
}

} // namespace
