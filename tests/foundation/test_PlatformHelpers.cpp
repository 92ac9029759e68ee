/*
 * Checks the helpers that find resources, read files, decode UTF-8 and wait. The lookup tests
 * share a fixture that builds a small resource folder, points the process-wide root at it and sets
 * the root again afterwards. Inputs with many variants sit in tables whose labels name the failing
 * row. Anything process-wide that a test changes, such as the root or the working directory, has
 * to be put back before the next test runs.
 */
#include "PlatformHelpers.h"

#include "ImageFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A resource folder with a few files, and files just outside it that no name may reach.
class ResourceLookup : public testing::Test {
protected:
    // The order matters: folders before the files inside them, and the root only once everything
    // is in place.
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.path().empty());
        m_root = m_dir.file("Resources");
        fs::create_directories(m_root + "/sub");
        for (const std::string& name : {std::string("normal.vsh"), std::string("a.b.c"), std::string("nodot"),
                                        std::string("foo"), longDots(), ext(127), std::string("sub/y.png")})
            ASSERT_TRUE(fixtures::WriteText(m_root + "/" + name, "x")) << name;
        // A real file beside the resource folder, so a lookup that climbs out of the root would
        // succeed and be noticed.
        ASSERT_TRUE(fixtures::WriteText(m_dir.file("outside.png"), "x"));
        fs::create_directories(m_root + "/folder.png");
        SetResourceRoot(m_root);
    }
    void TearDown() override { SetResourceRoot(""); }

    // A name whose first dot would leave an over-long extension; only a split at the last dot finds it.
    static std::string longDots() { return "a." + std::string(100, 'b') + "." + std::string(100, 'c'); }
    static std::string ext(size_t n) { return "e." + std::string(n, 'x'); }

    tavrin::test::TempDir m_dir;
    std::string m_root;
};

struct LookupCase {
    const char* label;
    std::string fileName;
    std::string expected;  // relative to the root; "" for no path
};

TEST_F(ResourceLookup, FileNameIsSplitAtTheLastDot)
{
    // Several refused names do exist on disk: "nodot", "sub/y.png", the outside file and the
    // folder. They show that the rule refuses them, not a failed search. The limits are 127
    // characters for the extension and 255 for the name; 252 letters plus ".png" make 256.
    // Splitting longDots() at its first dot would give an extension of 201 characters, while the
    // last dot gives 100.
    const std::vector<LookupCase> cases = {
        {"plain", "normal.vsh", "normal.vsh"},
        {"two dots", "a.b.c", "a.b.c"},
        {"last dot decides the extension length", longDots(), longDots()},
        {"no dot, although the file exists", "nodot", ""},
        {"missing file", "missing.png", ""},
        {"extension of 127", ext(127), ext(127)},
        {"extension of 128", ext(128), ""},
        {"name over 255", std::string(252, 'n') + ".png", ""},
        {"parent folder", "../outside.png", ""},
        {"dots inside", "a..png", ""},
        {"sub folder", "sub/y.png", ""},
        {"absolute", m_dir.file("outside.png"), ""},
        {"a folder is not a resource", "folder.png", ""},
        {"empty", "", ""},
    };
    for (const LookupCase& c : cases) {
        const std::string expected = c.expected.empty() ? "" : m_root + "/" + c.expected;
        EXPECT_EQ(getFullPathForResource(c.fileName), expected) << c.label;
    }
}

// Name and type are two separate ways out of the folder, so ".." and slashes are tried in both.
// Dots in the name are fine as long as they are single, as in "a.b".
TEST_F(ResourceLookup, NameAndTypeFormNamesTheSameFile)
{
    EXPECT_EQ(getFullPathForResource("normal", "vsh"), m_root + "/normal.vsh");
    EXPECT_EQ(getFullPathForResource("a.b", "c"), m_root + "/a.b.c");
    EXPECT_EQ(getFullPathForResource("foo", ""), m_root + "/foo");
    EXPECT_EQ(getFullPathForResource("..", "png"), "");
    EXPECT_EQ(getFullPathForResource("../outside", "png"), "");
    EXPECT_EQ(getFullPathForResource("outside", "/../png"), "");
    EXPECT_EQ(getFullPathForResource("", "png"), "");
}

TEST_F(ResourceLookup, CurrentDirectoryIsNeverSearched)
{
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end. The checks between are non-fatal, so a failure still reaches the restore.
    const fs::path before = fs::current_path();
    fs::current_path(m_dir.path());  // outside.png is right here
    EXPECT_EQ(getFullPathForResource("outside.png"), "");
    EXPECT_EQ(getFullPathForResource("normal.vsh"), m_root + "/normal.vsh");
    fs::current_path(before);
}

TEST(ResourceRoot, DefaultIsBesideTheModuleThatHoldsTheEngine)
{
    // Linked statically here, so the module is this test program: <its folder>/../Resources.
    SetResourceRoot("");
    // The first parent_path drops the program's name and the second its folder, so /x/bin/tests
    // leads to /x/Resources.
    const fs::path exe = fs::canonical("/proc/self/exe");
    EXPECT_EQ(GetResourceRoot(), (exe.parent_path().parent_path() / "Resources").string());
    SetResourceRoot("/somewhere/else");
    EXPECT_EQ(GetResourceRoot(), "/somewhere/else");
    SetResourceRoot("");
    EXPECT_EQ(GetResourceRoot(), (exe.parent_path().parent_path() / "Resources").string());
}

TEST(FileContent, ReadsTheWholeFileAndNothingForAMissingOne)
{
    tavrin::test::TempDir dir;
    std::string text = "uniform vec4 u;\n\xC3\xA9";
    // Appended on its own because a string literal would end at the nul. A reader that relied on C
    // strings would lose the rest, and the two bytes before it check that non-ASCII text passes
    // unchanged.
    text.push_back('\0');
    text += "after the nul\n";
    ASSERT_TRUE(fixtures::WriteText(dir.file("s.fsh"), text));
    ASSERT_TRUE(fixtures::WriteText(dir.file("empty.txt"), ""));
    EXPECT_EQ(getContentOfFile(dir.file("s.fsh")), text);
    EXPECT_EQ(getContentOfFile(dir.file("empty.txt")), "");
    EXPECT_EQ(getContentOfFile(dir.file("missing.txt")), "");
    EXPECT_EQ(getContentOfFile(dir.path()), "");  // a folder
}

struct Utf8Case {
    const char* label;
    std::string utf8;
    std::u32string expected;
};

TEST(Utf8ToUtf32, DecodesEachCodePointAndReplacesIllFormedBytes)
{
    const std::u32string r(1, U'\uFFFD');
    // E2 82 AC decodes as 2 << 12 | 2 << 6 | 2C = 20AC. A sequence that starts well and is cut
    // short gives one U+FFFD, so E2 82 at the end becomes a single mark. A byte that cannot
    // continue what came before is judged alone: C0 AF gives two marks and ED A0 80 three. The
    // byte after a broken sequence is kept, as the z is. The literal before "b" is split because b
    // would otherwise be read as a hex digit of the escape.
    const std::vector<Utf8Case> cases = {
        {"a and e acute", "a\xC3\xA9", {0x61, 0xE9}},
        {"empty", "", {}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"largest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"mixed", "x\xF0\x9F\x98\x80y", {U'x', 0x1F600, U'y'}},
        {"stray continuation", "a\x80" "b", {U'a', 0xFFFD, U'b'}},
        {"overlong two bytes", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"overlong three bytes", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"never a lead byte", "\xF5\xFF", {0xFFFD, 0xFFFD}},
        {"truncated at the end", "a\xE2\x82", {U'a', 0xFFFD}},
        {"truncated before ascii", "\xF0\x9F\x98" "z", {0xFFFD, U'z'}},
        {"nul kept", std::string("a\0b", 3), {U'a', 0, U'b'}},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(UTF8toWchar(c.utf8), c.expected) << c.label;
}

TEST(Sleep, WaitsAtLeastTheTimeAskedAndNothingForNoTime)
{
    // Non-positive and NaN waits return (a hang here would time the test out); a real wait is never short.
    MySleep(0.0);
    MySleep(-1.0);
    MySleep(-std::numeric_limits<double>::infinity());
    MySleep(std::nan(""));
    // Steady clock, so an adjustment of the system time cannot distort the measurement. Only a
    // lower bound is checked, since the scheduler may wake the thread later; 0.015 seconds is 15
    // ms.
    const auto start = std::chrono::steady_clock::now();
    MySleep(0.015);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

}  // namespace
