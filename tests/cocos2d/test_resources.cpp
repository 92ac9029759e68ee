// Resource lookup by name under the search paths, absolute paths, and existence tests.
#include "CocosTestHost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace cocos2d;
using tavrin::test::TempDir;

namespace {

void touchFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
}

} // namespace

TEST(CCFileUtilsTest, DefaultSearchPathIsResourcesBesideTheBinFolder)
{
    CCFileUtils::purgeFileUtils();
    const std::vector<std::string>& paths = CCFileUtils::sharedFileUtils()->getSearchPaths();
    ASSERT_EQ(paths.size(), 1u);
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(paths[0], (exe.parent_path().parent_path() / "Resources").string() + "/");
}

TEST(CCFileUtilsTest, LookupTable)
{
    TempDir first, second;
    touchFile(first.file("a.png"));
    touchFile(second.file("a.png"));
    touchFile(second.file("b.png"));
    std::filesystem::create_directory(second.file("dir.png"));
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    fu->setSearchPaths({first.path(), second.path() + "/"});

    struct Case {
        std::string name;
        std::string full;
        bool exists;
    } cases[] = {
        {"a.png", first.file("a.png"), true},    // the first search path wins
        {"b.png", second.file("b.png"), true},
        {"c.png", "c.png", false},               // not found: the name as it is
        {"dir.png", "dir.png", false},           // folders are not files
        {second.file("b.png"), second.file("b.png"), true},
        {"/nonexistent/x.png", "/nonexistent/x.png", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fu->fullPathForFilename(c.name.c_str()), c.full) << c.name;
        EXPECT_EQ(fu->isFileExist(c.name), c.exists) << c.name;
    }
    EXPECT_EQ(fu->fullPathForFilename(nullptr), "");

    // A file not found earlier is found once it is there; new search paths are searched anew.
    touchFile(second.file("c.png"));
    EXPECT_EQ(fu->fullPathForFilename("c.png"), second.file("c.png"));
    fu->setSearchPaths({second.path()});
    EXPECT_EQ(fu->fullPathForFilename("a.png"), second.file("a.png"));
    fu->addSearchPath(first.path().c_str());
    std::filesystem::remove(second.file("a.png"));
    EXPECT_EQ(fu->fullPathForFilename("a.png"), first.file("a.png"));
    EXPECT_TRUE(fu->isFileExist("a.png"));
    CCFileUtils::purgeFileUtils();
}
