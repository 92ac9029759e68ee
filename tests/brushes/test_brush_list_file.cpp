// The one reader of the brush lists and the favourites file, its name check and the favourites writer.
#include "BrushListFile.h"
#include "SqlFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// The stream is a temporary, so the file is flushed and closed before the function returns. Binary
// mode keeps carriage returns as written, and old contents are replaced.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the raw bytes, so tests can check line ends and NUL bytes that the reader under test
// would hide. A missing file and an empty one both give an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text is a std::string because some cases hold a NUL byte, where a C string would stop.
struct ReadCase {
    const char* what;
    std::string text;
    Names names;
};

TEST(BrushListFile, ReadsWordsSeparatedByAnyWhiteSpaceInFileOrder)
{
    // Texts with a NUL are built with an explicit length for the same reason. Literals are split
    // after \x01 because a hex escape would otherwise take the following b as another digit.
    // Reading does not judge names: \"..\" and \"x/y\" come back as they stand.
    const ReadCase cases[] = {
        {"one a line", "brush_1\npen_1\nBlur_1\n", {"brush_1", "pen_1", "Blur_1"}},
        {"all on one line", "brush_1 pen_1  Blur_1", {"brush_1", "pen_1", "Blur_1"}},
        {"tabs and carriage returns", "brush_1\tpen_1\r\nBlur_1\r\n", {"brush_1", "pen_1", "Blur_1"}},
        {"blank lines skipped", "\n\nbrush_1\n\n\npen_1\n\n", {"brush_1", "pen_1"}},
        {"no final line feed", "brush_1\npen_1", {"brush_1", "pen_1"}},
        {"leading and trailing blanks", "   brush_1   \n  ", {"brush_1"}},
        {"empty", "", {}},
        {"only white space", " \n\t\n", {}},
        {"a name twice is kept twice", "a\nb\na\n", {"a", "b", "a"}},
        {"bytes that are not white space stay in the word", std::string("a\x01" "b\n..\nx/y\n", 10),
         {"a\x01" "b", "..", "x/y"}},
        {"a NUL byte inside a word", std::string("ab\0cd\nnext\n", 11), {std::string("ab\0cd", 5), "next"}},
    };
    tavrin::test::TempDir dir;
    for (const ReadCase& c : cases) {
        writeText(dir.file("list.txt"), c.text);
        EXPECT_EQ(BrushListFile::read(dir.file("list.txt")), c.names) << c.what;
    }
}

// All three give the same empty list as an empty file does, so a caller cannot tell a failed read
// from a list without names.
TEST(BrushListFile, AFileThatCannotBeReadGivesAnEmptyList)
{
    tavrin::test::TempDir dir;
    EXPECT_TRUE(BrushListFile::read(dir.file("missing.txt")).empty());
    EXPECT_TRUE(BrushListFile::read(dir.path()).empty()) << "a folder";
    EXPECT_TRUE(BrushListFile::read("").empty());
}

TEST(BrushListFile, BinaryBytesReadWithoutHarmAndGiveNoUsableNameWithAControlByte)
{
    std::string bytes;
    // 131 is odd, so 256 steps in a row go through every byte value once, and 4096 bytes hold each
    // value 16 times, white space and control bytes included.
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    tavrin::test::TempDir dir;
    writeText(dir.file("binary.txt"), bytes);
    const Names names = BrushListFile::read(dir.file("binary.txt"));
    ASSERT_FALSE(names.empty());
    size_t total = 0;
    for (const std::string& name : names) {
        total += name.size();
        // The length of 4 is needed because the set begins with a NUL, which would otherwise end
        // it at once.
        const bool control = name.find_first_of(std::string("\x00\x01\x02\x7f", 4)) != std::string::npos;
        if (control) {
            EXPECT_FALSE(BrushListFile::isUsableName(name));
        }
    }
    EXPECT_LT(total, bytes.size()) << "white space separates the words";
}

struct NameCase {
    std::string name;
    bool usable;
};

TEST(BrushListFile, NamesThatCannotStandForAnEntryAndAPictureAreNotUsable)
{
    // Length 59 is the longest accepted and 60 the first refused. A slash anywhere, a byte below
    // 0x20 or 0x7f rules a name out, while the high bytes of UTF-8 text are allowed. Of the names
    // made of dots, \".\" and \"..\" are refused and \"...\" passes.
    const NameCase cases[] = {
        {"brush_1", true},
        {"Blur_1", true},
        {"pinsel_\xc3\xa4", true},
        {std::string(59, 'b'), true},
        {std::string(60, 'b'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"...", true},
        {"a/b", false},
        {"../brush_1", false},
        {"/etc/passwd", false},
        {"a\x01" "b", false},
        {"a\x1f", false},
        {"a\x7f", false},
        {std::string("a\0b", 3), false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(BrushListFile::isUsableName(c.name), c.usable) << "\"" << c.name << "\" (" << c.name.size() << ")";
}

TEST(BrushListFile, WritesOneNameALineEachEndedByALineFeedAndNothingElse)
{
    tavrin::test::TempDir dir;
    const std::string path = dir.file("favouritebrushconfig.txt");
    writeText(path, "old_1\nold_2\nold_3\nold_4\n");
    // Several of these fail isUsableName, yet all must be written: the writer does not filter, so
    // entries the program cannot use survive a round trip.
    const Names names = {"pen_1", "brush_1", std::string(60, 'x'), std::string("a\0b", 3), "..", "ninth"};
    ASSERT_TRUE(BrushListFile::write(path, names));
    EXPECT_EQ(readText(path), "pen_1\nbrush_1\n" + std::string(60, 'x') + "\n" + std::string("a\0b", 3) +
                                  "\n..\nninth\n");
    EXPECT_EQ(BrushListFile::read(path), names) << "what was read is written back unchanged";
    // Nothing is left beside it.
    int entries = 0;
    // Counts what is in the folder, so a temporary file left over from the write would show up as
    // a second entry.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // An empty list is a valid one: the file stays and has no bytes, not even a line feed.
    ASSERT_TRUE(BrushListFile::write(path, {}));
    EXPECT_EQ(readText(path), "");
}

TEST(BrushListFile, ANewFileIsMadeWhereNoneWasAndAnOldOneKeepsItsMode)
{
    tavrin::test::TempDir dir;
    const std::string path = dir.file("new.txt");
    ASSERT_TRUE(BrushListFile::write(path, {"a"}));
    EXPECT_EQ(readText(path), "a\n");
    // The mode is set between the two writes, so the second has to carry it over, even if it puts
    // a new file in the old one's place.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(BrushListFile::write(path, {"b"}));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(BrushListFile, AFailedWriteLeavesTheOldFileWholeAndNamesItInTheLog)
{
    tavrin::test::TempDir dir;
    const std::string folder = dir.file("Documents");
    fs::create_directory(folder);
    const std::string path = folder + "/favouritebrushconfig.txt";
    const std::string old = "brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth\n";
    writeText(path, old);

    // A folder that does not exist stands for any folder the writer cannot create a file in.
    testing::internal::CaptureStderr();
    // The writer does not create missing folders; it returns false and puts the full path in the
    // log.
    EXPECT_FALSE(BrushListFile::write(dir.file("gone/favouritebrushconfig.txt"), {"a"}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(dir.file("gone/favouritebrushconfig.txt")),
              std::string::npos);

    // The folder becomes unwritable, not the file. Writing straight into the old file could still
    // succeed then, so the expected failure shows that the writer needs to create something beside
    // it. Declared after the TempDir, the guard is destroyed before it.
    tavrin::test::ReadOnlyGuard guard(folder);
    // Permission bits do not bind every user, root for one, and the write would then succeed.
    if (!guard.Works())
        GTEST_SKIP() << "this system does not let the test make a folder unwritable";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(BrushListFile::write(path, {"pen_2", "brush_1"}));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(path), std::string::npos) << log;
    guard.Release();
    EXPECT_EQ(readText(path), old);
    // One entry means that the failed attempt left no partial file next to the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

} // namespace

TEST(BrushListFile, ANameAtAnIndexIsGivenOnlyWhenInTheListAndUsable)
{
    // The middle name is in the list but fails the name check, so a valid index alone is not
    // enough.
    const std::vector<std::string> names = {"pen_1", "../x", "eraser_1"};
    // Index 3 equals the size and -1 lies before the start; both must give null instead of reading
    // outside the list.
    const struct {
        int index;
        const char* expect;  // null: no name
    } cases[] = {{0, "pen_1"}, {1, nullptr}, {2, "eraser_1"}, {3, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        const std::string* name = BrushListFile::usableNameAt(names, c.index);
        if (c.expect) {
            // Has to be an assertion that stops the test, because the next line dereferences the
            // pointer.
            ASSERT_NE(name, nullptr) << c.index;
            EXPECT_EQ(*name, c.expect);
        } else {
            EXPECT_EQ(name, nullptr) << c.index;
        }
    }
}
