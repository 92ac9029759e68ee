/*
 * Checks how brushes are read from an encrypted package, both by the internal loader and through
 * the exported handles. Each test has one folder with the password setting in canvora.conf and
 * another for the packages it builds. XRD_Init needs that setting and makes a package the current
 * one for the whole process; entries are then loaded from it by name until a later XRD_Init
 * replaces it or XRD_Exit closes it. A wrong password shows only when an entry is read, so several
 * tests load a brush to prove that opening really worked.
 */
#include "Brush.h"
#include "BrushPackage.h"
#include "PlatformHelpers.h"
#include "TestFiles.h"
#include "XRBrushLayer.h"
#include "ZipFixture.h"

#include <canvora/canvora.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace brushengine;
using brushtest::WriteFile;
using tavrin::test::TempDir;
using brushtest::writeZip;

namespace {

const char* kPassword = "fixturepass12";

// The eraser line comes last so that losing an unterminated final line would show in its base
// value.
const std::string kBrushLines[] = {
    "opaque 0.85",
    "opaque_multiply 1",
    "hardness 0.5",
    "x",  // one character: skipped
    "",
    "radius_logarithmic 2.0|pressure (0 0), (1 1.5)",
    "eraser 0.25",
};

// Puts newline between the lines; finalNewline decides whether the last line gets one too.
std::string joined(const char* newline, bool finalNewline)
{
    std::string text;
    for (size_t i = 0; i < std::size(kBrushLines); ++i) {
        text += kBrushLines[i];
        if (i + 1 < std::size(kBrushLines) || finalNewline)
            text += newline;
    }
    return text;
}

// The open package and the resource root are global, so each test sets up its own and resets both
// at the end; otherwise they would leak into the next test.
class BrushPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeConf(std::string("brush_package_password=") + kPassword + "\n");
        SetResourceRoot(m_resources.path());
    }
    void TearDown() override
    {
        // gtest destroys the fixture after TearDown, so the package is closed while the folder
        // objects still exist.
        XRD_Exit();
        SetResourceRoot("");
    }

    // Replaces the whole file, so a test can change the setting between two XRD_Init calls.
    void writeConf(const std::string& content) { WriteFile(m_resources, "canvora.conf", content); }

    // A null password gives an archive without encryption. A failed write is recorded as a test
    // failure, but the path is returned all the same and the test goes on.
    std::string package(const std::string& name, const brushtest::ZipEntries& entries, const char* password = kPassword)
    {
        const std::string path = m_packages.file(name);
        EXPECT_TRUE(writeZip(path, entries, password));
        return path;
    }

    // Of the curves, only the number of inputs in use is compared for each setting, not the
    // points.
    static void expectBrushesEqual(const Brush& a, const Brush& b)
    {
        for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i) {
            EXPECT_EQ(a.get_base_value(i), b.get_base_value(i)) << i;
            EXPECT_EQ(a.get_mapping(i)->inputs_used, b.get_mapping(i)->inputs_used) << i;
        }
        EXPECT_STREQ(a.source_name, b.source_name);
    }

    TempDir m_resources;
    TempDir m_packages;
};

}  // namespace

TEST_F(BrushPackageTest, CrlfAndLfEntriesReadTheSameWithTheLastLineIncluded)
{
    const std::string path = package("brush.dat", {{"lf.bru", joined("\n", true)},
                                                   {"crlf.bru", joined("\r\n", true)},
                                                   {"unterminated.bru", joined("\r\n", false)}});
    ASSERT_NE(XRD_Init(path.c_str()), nullptr);
    Brush lf, crlf, unterminated;
    ASSERT_EQ(LoadBrushSettingFromPackage(GetBrushPackage(), "lf.bru", &lf), 0);
    ASSERT_EQ(LoadBrushSettingFromPackage(GetBrushPackage(), "crlf.bru", &crlf), 0);
    ASSERT_EQ(LoadBrushSettingFromPackage(GetBrushPackage(), "unterminated.bru", &unterminated), 0);
    EXPECT_FLOAT_EQ(lf.get_base_value(BRUSH_OPAQUE), 0.85f);
    EXPECT_FLOAT_EQ(lf.get_base_value(BRUSH_RADIUS_LOGARITHMIC), 2.0f);
    EXPECT_EQ(lf.get_mapping(BRUSH_RADIUS_LOGARITHMIC)->points[INPUT_PRESSURE].n, 2);
    EXPECT_FLOAT_EQ(unterminated.get_base_value(BRUSH_ERASER), 0.25f) << "the line without a newline counts";
    EXPECT_STREQ(lf.source_name, "lf.bru");
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i) {
        EXPECT_EQ(lf.get_base_value(i), crlf.get_base_value(i)) << i;
        EXPECT_EQ(lf.get_base_value(i), unterminated.get_base_value(i)) << i;
    }
    void* brush = XR_CreateBrushFromPackage(nullptr, "crlf.bru");
    ASSERT_NE(brush, nullptr);
    EXPECT_FLOAT_EQ(XR_GetBrushParam(nullptr, brush, BRUSH_HARDNESS), 0.5f);
    XR_DestroyBursh(nullptr, brush);
}

TEST_F(BrushPackageTest, FailedReadsLeaveTheBrushUnchanged)
{
    const std::string good = package("good.dat", {{"brush_1.bru", "opaque 0.5\nhardness 0.9\n"}});
    // The content is the same in all three packages, so only the entry name, the password or the
    // missing encryption can make a load fail.
    const std::string otherPassword =
        package("other.dat", {{"brush_1.bru", "opaque 0.5\nhardness 0.9\n"}}, "notthepassword");
    const std::string plain = package("plain.dat", {{"brush_1.bru", "opaque 0.5\nhardness 0.9\n"}}, nullptr);
    struct Case {
        const char* name;
        const std::string* path;
        const char* entry;
    };
    for (const Case& c : {Case{"different case", &good, "Brush_1.bru"}, Case{"missing entry", &good, "brush_2.bru"},
                          Case{"prefix only", &good, "brush_1"}, Case{"wrong password", &otherPassword, "brush_1.bru"},
                          Case{"entry not encrypted", &plain, "brush_1.bru"}}) {
        // Opening succeeds even with the wrong password or an unencrypted entry; the refusal comes
        // when the entry is read.
        ASSERT_NE(XRD_Init(c.path->c_str()), nullptr) << c.name;
        Brush brush, before;
        // Both brushes start from the same values, which are not the defaults, so a load that
        // resets or partly fills its brush before failing shows up as a difference.
        for (Brush* b : {&brush, &before}) {
            b->set_base_value(BRUSH_OPAQUE, 0.125f);
            b->set_source_name("earlier.bru");
        }
        EXPECT_EQ(LoadBrushSettingFromPackage(GetBrushPackage(), c.entry, &brush), -1) << c.name;
        expectBrushesEqual(brush, before);
        EXPECT_EQ(XR_CreateBrushFromPackage(nullptr, c.entry), nullptr) << c.name;
    }
}

TEST_F(BrushPackageTest, AnOversizedEntryIsRefused)
{
    // The setting line takes 11 bytes, which puts the entry 11 bytes over the limit. As that line
    // is valid, a brush created from a shortened entry would show that the text was cut rather
    // than refused.
    const std::string big = "opaque 0.5\n" + std::string(kMaxPackageEntrySize, '\n');
    const std::string path = package("big.dat", {{"big.bru", big}, {"small.bru", "opaque 0.5\n"}});
    ASSERT_NE(XRD_Init(path.c_str()), nullptr);
    EXPECT_EQ(XR_CreateBrushFromPackage(nullptr, "big.bru"), nullptr);
    // The limit holds for each entry, so a small one in the same package still loads.
    void* small = XR_CreateBrushFromPackage(nullptr, "small.bru");
    EXPECT_NE(small, nullptr);
    XR_DestroyBursh(nullptr, small);
}

TEST_F(BrushPackageTest, InitWithoutAPathKeepsTheOpenPackage)
{
    const std::string path = package("brush.dat", {{"brush_1.bru", "opaque 0.5\n"}});
    void* handle = XRD_Init(path.c_str());
    ASSERT_NE(handle, nullptr);
    // A null path changes nothing, unlike a path that cannot be opened, which leaves no package
    // open.
    EXPECT_EQ(XRD_Init(nullptr), nullptr);
    EXPECT_EQ(GetBrushPackage(), handle);
    void* brush = XR_CreateBrushFromPackage(nullptr, "brush_1.bru");
    EXPECT_NE(brush, nullptr);
    XR_DestroyBursh(nullptr, brush);
}

TEST_F(BrushPackageTest, ALaterInitReplacesThePackage)
{
    const std::string first = package("first.dat", {{"a.bru", "opaque 0.5\n"}});
    const std::string second = package("second.dat", {{"b.bru", "opaque 0.5\n"}});
    ASSERT_NE(XRD_Init(first.c_str()), nullptr);
    ASSERT_NE(XRD_Init(second.c_str()), nullptr);
    // Only the first package has a.bru, so finding it would mean that the old package was still
    // being read.
    EXPECT_EQ(XR_CreateBrushFromPackage(nullptr, "a.bru"), nullptr);
    void* brush = XR_CreateBrushFromPackage(nullptr, "b.bru");
    EXPECT_NE(brush, nullptr);
    XR_DestroyBursh(nullptr, brush);
    EXPECT_EQ(XRD_Exit(), 0);
    EXPECT_EQ(GetBrushPackage(), nullptr);
    EXPECT_EQ(XRD_Exit(), 0) << "nothing open";
}

TEST_F(BrushPackageTest, APackageThatCannotBeOpenedLeavesNoneOpen)
{
    const std::string good = package("brush.dat", {{"brush_1.bru", "opaque 0.5\n"}});
    const std::string garbage = WriteFile(m_packages, "garbage.dat", std::string(4096, '\x5a'));
    const std::string empty = WriteFile(m_packages, "empty.dat", "");
    // A missing file, bytes that are no archive, an empty file and a folder. The good package is
    // opened again in each round because the failed open before it has closed it.
    for (const std::string& bad : {m_packages.file("missing.dat"), garbage, empty, m_packages.path()}) {
        ASSERT_NE(XRD_Init(good.c_str()), nullptr);
        EXPECT_EQ(XRD_Init(bad.c_str()), nullptr) << bad;
        EXPECT_EQ(GetBrushPackage(), nullptr) << bad;
        EXPECT_EQ(XR_CreateBrushFromPackage(nullptr, "brush_1.bru"), nullptr) << bad;
    }
}

TEST_F(BrushPackageTest, InitFailsCleanlyWithoutThePasswordSetting)
{
    const std::string path = package("brush.dat", {{"brush_1.bru", "opaque 0.5\n"}});
    // An absent setting, an empty value, a different key and a setting behind a comment sign all
    // count as having no password.
    for (const char* conf : {"", "brush_package_password=\n", "other_key=quiltmarrowden47\n", "# brush_package_password=x\n"}) {
        writeConf(conf);
        EXPECT_EQ(XRD_Init(path.c_str()), nullptr) << "'" << conf << "'";
        EXPECT_EQ(GetBrushPackage(), nullptr);
    }
    std::remove(m_resources.file("canvora.conf").c_str());
    EXPECT_EQ(XRD_Init(path.c_str()), nullptr) << "no canvora.conf";
    // Blanks, comments and carriage returns around the setting are fine.
    writeConf(std::string("# brush data\r\n\r\n  brush_package_password = ") + kPassword + " \r\n");
    ASSERT_NE(XRD_Init(path.c_str()), nullptr);
    // XRD_Init does not notice a wrong password, so only loading an entry proves that the blanks
    // and the carriage return were trimmed from the value.
    void* brush = XR_CreateBrushFromPackage(nullptr, "brush_1.bru");
    EXPECT_NE(brush, nullptr);
    XR_DestroyBursh(nullptr, brush);
}

TEST_F(BrushPackageTest, ThePasswordIsNeverPrinted)
{
    const std::string path = package("brush.dat", {{"brush_1.bru", "opaque 0.5\n"}});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    void* canvas = XR_CreateCanvas();
    XRD_Init(path.c_str());
    void* brush = XR_CreateBrushFromPackage(canvas, "brush_1.bru");
    // A load that fails is part of the run so that whatever it prints is searched as well.
    XR_CreateBrushFromPackage(canvas, "missing.bru");
    XR_SetBrushParam(canvas, brush, 0, 1.0f);
    XR_DestroyBursh(canvas, brush);
    XR_DestroyCanvas(canvas);
    XRD_Exit();
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find(kPassword), std::string::npos);
    // Shows that the capture caught the output; with nothing captured, the search for the password
    // would succeed without proving anything.
    EXPECT_NE(out.find("CreateBrush canvas = "), std::string::npos);
}
