// Plug-in files: which are loaded and in what order, the pairing of records and objects, and the order of
// freeing and unloading.
#include "PluginBundles.h"
#include "test_plugin_bundles_common.h"

#include <canvora/canvora.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(PluginBundles, OnlySharedLibraryFilesInFileNameOrder)
{
    PluginFolder plugins;
    std::vector<std::string> names;
    for (const std::string& p : PluginBundles::bundlePaths(plugins.folder()))
        names.push_back(fs::path(p).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a_first.so", "b_second.so", "c_nogetplugin.so", "d_notelf.so"}));
    EXPECT_TRUE(PluginBundles::bundlePaths(plugins.folder() + "/missing").empty());
    EXPECT_EQ(PluginBundles::defaultFolder(),
              (fs::canonical("/proc/self/exe").parent_path().parent_path() / "PlugIns").string());
}

TEST(PluginBundles, RecordsPairWithObjectsAndAreFreedBeforeUnloading)
{
    PluginFolder plugins;
    PluginBundles bundles(plugins.folder());
    std::vector<TR_PLUGIN_MODULE*> records;
    testing::internal::CaptureStderr();
    bundles.load([&](TR_PLUGIN_MODULE* m) { records.push_back(m); });
    const std::string errors = testing::internal::GetCapturedStderr();
    // The file that is no library is named with the loader's reason; the library without GetPlugin too.
    EXPECT_NE(errors.find("d_notelf.so"), std::string::npos) << errors;
    EXPECT_NE(errors.find("c_nogetplugin.so"), std::string::npos) << errors;

    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(bundles.objects().size(), 2u);
    EXPECT_STREQ(records[0]->getName(), "first");
    EXPECT_STREQ(records[1]->getName(), "second");
    EXPECT_EQ(fs::path(bundles.objects()[0]->path()).filename(), "a_first.so");
    EXPECT_EQ(fs::path(bundles.objects()[1]->path()).filename(), "b_second.so");
    EXPECT_EQ(bundles.openLibraryCount(), 3u);

    // Loading again adds nothing.
    bundles.load([&](TR_PLUGIN_MODULE* m) { records.push_back(m); });
    EXPECT_EQ(records.size(), 2u);

    bundles.unload([&](int i) { return i < int(records.size()) ? records[size_t(i)] : nullptr; });
    EXPECT_TRUE(bundles.objects().empty());
    EXPECT_EQ(bundles.openLibraryCount(), 0u);
    const std::vector<std::string> lines = plugins.logLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"first get", "second get", "first delete", "second delete"}));
    // Every library closes, in any order the loader chooses, once every record went.
    std::vector<std::string> unloads(lines.begin() + 4, lines.end());
    std::sort(unloads.begin(), unloads.end());
    EXPECT_EQ(unloads, (std::vector<std::string>{"first unload", "nogetplugin unload", "second unload"}));

    // A second unload has nothing left to free or close.
    bundles.unload([&](int i) { return records[size_t(i)]; });
    EXPECT_EQ(plugins.logLines().size(), 7u);
}

TEST(PluginBundles, MissingRecordsAreSkippedAndAnEmptyFolderLoadsNothing)
{
    PluginFolder plugins;
    {
        PluginBundles bundles(plugins.folder());
        std::vector<TR_PLUGIN_MODULE*> records;
        testing::internal::CaptureStderr();
        bundles.load([&](TR_PLUGIN_MODULE* m) { records.push_back(m); });
        testing::internal::GetCapturedStderr();
        // Only the second record is handed back; the first stays the caller's, and is freed here by hand.
        bundles.unload([&](int i) { return i == 1 ? records[1] : nullptr; });
        const std::vector<std::string> lines = plugins.logLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "second delete"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "first delete"), 0);
        delete records[0];
    }
    tavrin::test::TempDir empty;
    PluginBundles none(empty.path());
    int made = 0;
    none.load([&](TR_PLUGIN_MODULE*) { ++made; });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(none.openLibraryCount(), 0u);
}
