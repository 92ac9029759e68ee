// Resource names given to the shipped library resolve in the bundle's Resources folder beside its lib/
// folder, wherever the program runs from.
#include <canvora/canvora.h>

#include "ImageFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

TEST(LibraryResources, NamesResolveBesideTheLibraryNotTheCurrentDirectory)
{
    // Not a ".png": tests running at the same time check that every shipped picture is one the interface loads.
    const std::string name = "foundation-test-" + std::to_string(getpid()) + ".probe";
    const std::string inBundle = std::string(TAVRIN_BUNDLE_RESOURCES) + "/" + name;
    tavrin::test::TempDir elsewhere;
    ASSERT_FALSE(elsewhere.path().empty());
    // Different sizes tell the two files apart; the one in the current directory must not be found.
    ASSERT_TRUE(fixtures::Save(QImage(5, 3, QImage::Format_ARGB32), inBundle, "PNG"));
    ASSERT_TRUE(fixtures::Save(QImage(9, 9, QImage::Format_ARGB32), elsewhere.file(name), "PNG"));
    ASSERT_TRUE(fixtures::Save(QImage(9, 9, QImage::Format_ARGB32), elsewhere.file("only-here.png"), "PNG"));

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    int w = 0, h = 0;
    const int found = XRD_GetImageInfo(name.c_str(), 1, &w, &h, nullptr, 1);
    int w2 = -1, h2 = -1;
    const int onlyHere = XRD_GetImageInfo("only-here.png", 1, &w2, &h2, nullptr, 1);
    std::filesystem::current_path(before);
    std::filesystem::remove(inBundle);

    EXPECT_EQ(found, 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(onlyHere, -1);
    EXPECT_EQ(w2, -1);
}

}  // namespace
