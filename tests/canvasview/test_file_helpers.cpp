// The folders, resources, clock and file copies of the scene-graph side.
#include "FileHelpers.h"

#include "CCFileUtils.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, so a missing
// file shows up as a failed comparison and not as an exception.
std::string bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// call sees the full text. It replaces earlier contents but creates no folders: the parent must
// exist already.
void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// HOME, the XDG folders and TMPDIR in a folder of the test, restored afterwards.
class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything is overridden. An unset variable is kept as nullopt, apart from
        // one set to an empty string, so that TearDown can unset it again.
        for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", m_dir.file("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_dir.file("home/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", m_dir.file("cache").c_str(), 1);
        ::setenv("XDG_STATE_HOME", m_dir.file("state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_dir.file("data").c_str(), 1);
        ::setenv("TMPDIR", m_dir.file("tmp").c_str(), 1);
        // Only the home and the temp folder are made here. The state, data and cache folders stay
        // absent, so a test can tell that a helper created one, or that nothing touched it.
        fs::create_directories(m_dir.file("home"));
        fs::create_directories(m_dir.file("tmp"));
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // GoogleTest builds a new fixture object for each test, so folders made by one test are not
    // carried to the next through this member. It outlives TearDown, which puts the variables back
    // first.
    tavrin::test::TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(FileHelpers, WorkingDocumentsLiveInTheStateFolderAndOwnFilesInTheDataFolder)
{
    struct Case {
        const char* variable;
        std::string (*folder)();
        const char* set;
        const char* fallback;
    };
    // Each folder is asked for three times: with the variable set to an absolute path, with a
    // relative one, and with it unset. The last two must both give the fallback under HOME, for
    // example home/.local/state.
    for (const Case& c : {Case{"XDG_STATE_HOME", getCachesPath, "state", "home/.local/state"},
                          Case{"XDG_DATA_HOME", getAppDataPath, "data", "home/.local/share"}}) {
        EXPECT_EQ(c.folder(), m_dir.file(c.set) + "/Tavrin") << c.variable;
        struct stat made {};
        // SetUp made no such folder, so it can exist only because the call above created it along
        // with its parent.
        ASSERT_EQ(0, ::stat(m_dir.file(std::string(c.set) + "/Tavrin").c_str(), &made)) << c.variable;
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(0700u, made.st_mode & 0777u) << c.variable;
        ::setenv(c.variable, "relative/folder", 1);
        EXPECT_EQ(c.folder(), m_dir.file(c.fallback) + "/Tavrin") << c.variable;
        ::unsetenv(c.variable);
        EXPECT_EQ(c.folder(), m_dir.file(c.fallback) + "/Tavrin") << c.variable;
        EXPECT_TRUE(fs::is_directory(m_dir.file(c.fallback) + "/Tavrin")) << c.variable;
    }
    // The cache folder, which cleaning tools empty, holds nothing of ours.
    EXPECT_FALSE(fs::exists(m_dir.file("cache")));
    // This is where the cache would land if XDG_CACHE_HOME were ignored, so both places are
    // checked.
    EXPECT_FALSE(fs::exists(m_dir.file("home/.cache")));
}

TEST_F(FileHelpers, TheTempFolderIsPrivate)
{
    const std::string temp = getTempPath();
    ASSERT_FALSE(temp.empty());
    // The trailing slash is part of the result: a file name can be appended directly.
    EXPECT_EQ(temp.back(), '/');
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A reverse search starting at position 0 can match only there, so this checks that the path
    // begins with the TMPDIR folder.
    EXPECT_EQ(temp.rfind(m_dir.file("tmp"), 0), 0u);

    // Opened up by someone, it is closed again; a plain file or a link in its place is not used.
    fs::permissions(temp, fs::perms::all);
    // The same path comes back and its mode goes from 0777 to 0700: the folder is repaired, not
    // swapped for another.
    EXPECT_EQ(getTempPath(), temp);
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(temp);
    fs::create_directories(m_dir.file("elsewhere"));
    // The link points to a real directory, so a check that follows links would accept it. The
    // trailing slash is cut off because the link itself has to carry the folder's name.
    fs::create_directory_symlink(m_dir.file("elsewhere"), temp.substr(0, temp.size() - 1));
    const std::string instead = getTempPath();
    EXPECT_NE(instead, temp);
    // With its usual place taken, the temp folder moves into the program's state folder.
    EXPECT_EQ(instead, getCachesPath() + "/tmp/");
}

TEST_F(FileHelpers, TheFavouritesFileIsTheProgramsOwnNotInDocuments)
{
    EXPECT_EQ(getDocumentPath(), m_dir.file("home") + "/Documents");
    // The file utilities are one shared object for the process, so a test that needs the bundled
    // resources sets the search paths itself, before the first lookup.
    cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    // The first call does more than build a path: with no favourites file anywhere, it puts the
    // bundled one in the data folder.
    const std::string favourites = configFavouriteBrushFile();
    EXPECT_EQ(favourites, m_dir.file("data") + "/Tavrin/favouritebrushconfig.txt");
    EXPECT_EQ(bytes(favourites), bytes(std::string(TAVRIN_BUNDLE_RESOURCES) + "/favouritebrushconfig.txt"));
    EXPECT_FALSE(fs::exists(m_dir.file("home/Documents/favouritebrushconfig.txt")));
    // Afterwards the file is the user's.
    write(favourites, "brush_1\n");
    // A second call finds the file and must leave its contents alone, or the user's choices would
    // be lost to the bundled list.
    EXPECT_EQ(configFavouriteBrushFile(), favourites);
    EXPECT_EQ(bytes(favourites), "brush_1\n");
}

TEST_F(FileHelpers, AnEarlierVersionsFavouritesInDocumentsAreMovedNotReplaced)
{
    cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    fs::create_directories(m_dir.file("home/Documents"));
    const std::string old = m_dir.file("home/Documents/favouritebrushconfig.txt");
    // Written before the first call, while the data folder has no favourites yet; only then is the
    // old file taken over in place of the bundled one.
    write(old, "pen_2\nbrush_1\n");
    const std::string favourites = configFavouriteBrushFile();
    EXPECT_EQ(favourites, m_dir.file("data") + "/Tavrin/favouritebrushconfig.txt");
    EXPECT_EQ(bytes(favourites), "pen_2\nbrush_1\n");
    EXPECT_FALSE(fs::exists(old));
    // One in the program's folder already is the newer: one left in Documents is not taken over it.
    write(old, "other\n");
    EXPECT_EQ(configFavouriteBrushFile(), favourites);
    EXPECT_EQ(bytes(favourites), "pen_2\nbrush_1\n");
}

// The settings are changed several times within one process, so an answer remembered from an
// earlier call would fail here.
TEST_F(FileHelpers, TheDocumentsFolderFollowsTheUsersFolderSettingsAndHome)
{
    EXPECT_EQ(getDocumentPath(), m_dir.file("home") + "/Documents");
    // The folder set in the user's folder settings, then set again to another, then the settings gone.
    fs::create_directories(m_dir.file("home/.config"));
    write(m_dir.file("home/.config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + m_dir.file("papers") + "\"\n");
    EXPECT_EQ(getDocumentPath(), m_dir.file("papers"));
    write(m_dir.file("home/.config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + m_dir.file("drawings") + "\"\n");
    EXPECT_EQ(getDocumentPath(), m_dir.file("drawings"));
    fs::remove(m_dir.file("home/.config/user-dirs.dirs"));
    EXPECT_EQ(getDocumentPath(), m_dir.file("home") + "/Documents");
    // Another home, and another settings folder.
    ::setenv("HOME", m_dir.file("other").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", m_dir.file("other/.config").c_str(), 1);
    // The new home has no settings file, so the default is built from the new HOME and nothing of
    // the old one remains.
    EXPECT_EQ(getDocumentPath(), m_dir.file("other") + "/Documents");
    fs::create_directories(m_dir.file("settings"));
    // The text $HOME is written literally and has to be expanded by the lookup with the current
    // HOME, which gives other/Art.
    write(m_dir.file("settings/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Art\"\n");
    ::setenv("XDG_CONFIG_HOME", m_dir.file("settings").c_str(), 1);
    EXPECT_EQ(getDocumentPath(), m_dir.file("other") + "/Art");
}

TEST_F(FileHelpers, ResourcesAreFoundInTheSearchPathsOnly)
{
    cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
    EXPECT_EQ(getPathForResource("brush", "dat"), std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat");
    EXPECT_EQ(getPathForResource("no such resource", "dat"), "");
    // A name that steps up through a parent folder gets the same empty answer as a missing, null
    // or empty name.
    EXPECT_EQ(getPathForResource("../Resources/brush", "dat"), "");
    EXPECT_EQ(getPathForResource(nullptr, "dat"), "");
    EXPECT_EQ(getPathForResource("", ""), "");
}

TEST_F(FileHelpers, CopyFileReplacesTheDestinationOrLeavesNone)
{
    const std::string src = m_dir.file("src.txt"), dst = m_dir.file("dst.txt");
    write(src, "the source");
    // Longer than the new text on purpose: a copy that did not truncate would leave the old tail
    // behind "the source".
    write(dst, "an older file, longer than the source");
    EXPECT_TRUE(CopyFile(src.c_str(), dst.c_str()));
    EXPECT_EQ(bytes(dst), "the source");

    // A source that cannot be read: no file stands at the destination afterwards.
    EXPECT_FALSE(CopyFile(m_dir.file("missing.txt").c_str(), dst.c_str()));
    // The good copy made above is gone too, so after a failure no stale file can pass for the
    // result.
    EXPECT_FALSE(fs::exists(dst));
    EXPECT_FALSE(CopyFile(src.c_str(), m_dir.file("no/such/folder/dst.txt").c_str()));

    // One file under two names is refused and stays whole.
    fs::create_hard_link(src, m_dir.file("link.txt"));
    // Opening the destination for writing would empty the source before it is read. The hard link
    // has a different path for the same file, so comparing the names is not enough to notice it.
    EXPECT_FALSE(CopyFile(src.c_str(), src.c_str()));
    EXPECT_FALSE(CopyFile(src.c_str(), m_dir.file("link.txt").c_str()));
    EXPECT_EQ(bytes(src), "the source");
    EXPECT_FALSE(CopyFile(nullptr, dst.c_str()));
    EXPECT_FALSE(CopyFile(src.c_str(), nullptr));
}

TEST_F(FileHelpers, RemoveFileTakesFilesAndFoldersAndIgnoresFailures)
{
    const std::string file = m_dir.file("gone.txt");
    write(file, "x");
    RemoveFile(file.c_str());
    EXPECT_FALSE(fs::exists(file));
    fs::create_directories(m_dir.file("folder/inner"));
    write(m_dir.file("folder/inner/f"), "x");
    RemoveFile(m_dir.file("folder").c_str());
    EXPECT_FALSE(fs::exists(m_dir.file("folder")));
    // Neither call has a result to check; the test passes if both return without an exception or a
    // crash.
    RemoveFile(m_dir.file("never there").c_str());
    RemoveFile(nullptr);
}

TEST_F(FileHelpers, TheClockCountsSecondsSince1970WithFractions)
{
    using namespace std::chrono;
    const double before = duration<double>(system_clock::now().time_since_epoch()).count();
    const double first = getTimeSince1970();
    std::this_thread::sleep_for(milliseconds(20));
    const double second = getTimeSince1970();
    EXPECT_GE(first, before);
    // The sleep lasts at least 20 ms, and 15 ms leaves some slack. The upper bound catches a wrong
    // unit: in milliseconds the difference would be about 20.
    EXPECT_GT(second - first, 0.015);
    EXPECT_LT(second - first, 1.0);
    // A clock cut to whole seconds would equal its own floor.
    EXPECT_NE(first, std::floor(first));
}

} // namespace
