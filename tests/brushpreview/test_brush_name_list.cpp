// Reading the brush lists: words separated by any white space, each name once in the order first met, and
// names that could not be a file name of their own refused.
#include "BrushNameList.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// One text to read and the exact names it must give, in order. The text is a std::string so that a
// case can be built, such as the name of 59 characters.
struct ReadCase {
    const char* what;
    std::string text;
    Names names;
};

TEST(BrushNameList, ReadsWordsSeparatedByAnyWhiteSpace)
{
    const ReadCase cases[] = {
        {"one per line", "brush_1\npen_1\nBlur_1\n", {"brush_1", "pen_1", "Blur_1"}},
        {"all on one line", "brush_1 pen_1\tBlur_1", {"brush_1", "pen_1", "Blur_1"}},
        {"blank lines and indents", "\n\n  brush_1\n\n\t pen_1  \n\n", {"brush_1", "pen_1"}},
        {"CRLF line ends", "brush_1\r\npen_1\r\n", {"brush_1", "pen_1"}},
        {"no final line end", "brush_1\npen_1", {"brush_1", "pen_1"}},
        {"twice in one list", "brush_1\npen_1\nbrush_1\n", {"brush_1", "pen_1"}},
        {"empty", "", {}},
        {"only white space", " \n\t\r\n", {}},
        {"the longest name", std::string(59, 'n'), {std::string(59, 'n')}},
        {"non-ASCII bytes", "pinceau_\xc3\xa9t\xc3\xa9", {"pinceau_\xc3\xa9t\xc3\xa9"}},
    };
    for (const ReadCase& c : cases) {
        // Each case gets a new list, since names add up over calls and the comparison covers the
        // whole list.
        BrushNameList list;
        EXPECT_TRUE(list.AddText(c.text, "list")) << c.what << ": " << list.Error();
        EXPECT_EQ(list.Names(), c.names) << c.what;
    }
}

// The second text names brush_2 before brush_1, yet both stay where the first text put them, so
// only pen_1 and eraser_1 are appended.
TEST(BrushNameList, KeepsTheFirstPlaceOfANameAcrossLists)
{
    BrushNameList list;
    ASSERT_TRUE(list.AddText("brush_1 brush_2", "brush.txt"));
    ASSERT_TRUE(list.AddText("pen_1 brush_2 brush_1 eraser_1", "favourites"));
    EXPECT_EQ(list.Names(), (Names{"brush_1", "brush_2", "pen_1", "eraser_1"}));
    EXPECT_TRUE(list.Contains("pen_1"));
    // Only whole names match: "pen" is just the start of pen_1.
    EXPECT_FALSE(list.Contains("pen"));
    EXPECT_FALSE(list.Contains(""));
}

TEST(BrushNameList, RefusesNamesThatCannotBeAFileOfTheirOwn)
{
    // Sixty characters is the shortest refused length, as 59 is read above. The explicit length of
    // 8 keeps the bytes after the embedded null; without it the string would end at "nul", an
    // ordinary name.
    const std::string refused[] = {
        "../brush_1", "sub/brush", "/abs", ".", "..", std::string(60, 'n'), "ctl\x01name", "del\x7fname",
        std::string("nul\0name", 8),
    };
    for (const std::string& name : refused) {
        BrushNameList list;
        // The refused name stands between two good ones, so the names kept show where reading
        // stopped.
        EXPECT_FALSE(list.AddText("brush_1 " + name + " pen_1", "brush.txt")) << name;
        EXPECT_NE(list.Error().find("brush.txt"), std::string::npos) << list.Error();
        // What came before the refused name is kept; nothing after it is read.
        EXPECT_EQ(list.Names(), Names{"brush_1"}) << name;
        EXPECT_FALSE(BrushNameList::IsUsableName(name)) << name;
    }
    // Dots are refused only when "." or ".." is the whole name; inside or at the start of a longer
    // name they are allowed.
    for (const char* name : {"brush_1", "Blur_1", "a", "name.with.dots", "...x", "-dash"})
        EXPECT_TRUE(BrushNameList::IsUsableName(name)) << name;
}

TEST(BrushNameList, ReadsFilesAndReportsOnesThatCannotBeRead)
{
    const tavrin::test::TempDir folder;
    const fs::path dir = folder.path();
    { std::ofstream(dir / "brush.txt") << "brush_1\nbrush_2\n"; }
    { std::ofstream(dir / "empty.txt"); }
    // A folder with a list's name exists, so a check for existence alone would not refuse it.
    fs::create_directory(dir / "folder.txt");

    BrushNameList list;
    EXPECT_TRUE(list.AddFile(dir / "brush.txt"));
    // An empty file is a success that adds nothing, unlike a file that cannot be read.
    EXPECT_TRUE(list.AddFile(dir / "empty.txt"));
    EXPECT_EQ(list.Names(), (Names{"brush_1", "brush_2"}));
    for (const char* unreadable : {"missing.txt", "folder.txt"}) {
        EXPECT_FALSE(list.AddFile(dir / unreadable)) << unreadable;
        // The same list fails twice, so the error must name the latest file and not keep the first
        // one.
        EXPECT_NE(list.Error().find(unreadable), std::string::npos) << list.Error();
    }
    EXPECT_EQ(list.Names(), (Names{"brush_1", "brush_2"}));
}

}  // namespace
