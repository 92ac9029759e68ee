// The shell's loader with the shipped plug-ins: both load in one process in file-name order, the bundle root
// follows the PlugIns folder loaded from, and every record goes back to its module before the files close.
#include "PluginBundles.h"
#include "ResourceRoot.h"

#include <canvora/canvora.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(PluginBundleRoot, TheShippedPlugInsLoadInFileNameOrderAndFindTheirPicturesFromTheirFolder)
{
    const std::string bundle = fs::path(TAVRIN_BUNDLE_RESOURCES).parent_path().string();
    tavrin::setBundleRoot("/nowhere");
    std::vector<TR_PLUGIN_MODULE*> records;
    {
        PluginBundles bundles(bundle + "/PlugIns");
        bundles.load([&](TR_PLUGIN_MODULE* r) { records.push_back(r); });
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(bundles.openLibraryCount(), 2u);
        EXPECT_EQ(tavrin::bundleRoot(), bundle);
        EXPECT_STREQ(records[0]->getName(), "DrawGraphic");
        EXPECT_STREQ(records[1]->getName(), "Selection");
        for (TR_PLUGIN_MODULE* r : records) {
            EXPECT_TRUE(fs::exists(r->getNormalIconPath())) << r->getNormalIconPath();
            EXPECT_TRUE(fs::exists(r->getSelectedIconPath())) << r->getSelectedIconPath();
        }
        bundles.unload([&](int i) { return records[size_t(i)]; });
        EXPECT_EQ(bundles.openLibraryCount(), 0u);
    }
    tavrin::setBundleRoot("");
}
