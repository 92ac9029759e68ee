// The application's plug-in loading through the scene's bridges: records reach the main view paired with the
// controller's objects, and the main view's departure frees them before the libraries close.
#include "MainView.h"
#include "PluginBundles.h"
#include "ShellBridge.h"
#include "test_plugin_bundles_common.h"
#include "test_toolbar_fixture.h"

#include <canvora/canvora.h>

#include <filesystem>

using PluginLoadingTest = LaunchedControllerTest;

// The plug-ins are driven through the scene's bridge functions rather than through PluginBundles
// directly. The fixture log then shows the order in which records were freed and libraries closed.
TEST_F(PluginLoadingTest, BridgeLoadsIntoTheMainViewAndShutdownFreesThenUnloads)
{
    PluginFolder plugins;
    // The folder is set before launch(), so it is in place by the time loadPlugins() looks for
    // plug-ins.
    AppController::setPlugInsFolder(plugins.folder());
    launch();
    // The folder holds files that fail to load, and loading reports them on stderr. The text is
    // captured and dropped to keep the test output readable.
    testing::internal::CaptureStderr();
    loadPlugins();
    testing::internal::GetCapturedStderr();
    MainView* main = s_sharedApplication.getMainView();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->getPluginCount(), 2);
    ASSERT_NE(m_controller->pluginBundles(), nullptr);
    const auto& objects = m_controller->pluginBundles()->objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_STREQ(main->getPluginAtIndex(0)->getName(), "first");
    EXPECT_STREQ(main->getPluginAtIndex(1)->getName(), "second");
    EXPECT_EQ(std::filesystem::path(objects[0]->path()).filename(), "a_first.so");
    // The overlays' parent is the GL view.
    EXPECT_EQ(main->getPluginMainWindow(), static_cast<void*>(static_cast<QWidget*>(m_controller->getGLView())));

    shutdown();
    const std::vector<std::string> lines = plugins.logLines();
    // Two "get", two "delete" and three "unload" lines. The third unload belongs to the library
    // without GetPlugin, which gives no record but is opened all the same.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"first get", "second get", "first delete", "second delete"}));
    // Only the kind of line is checked, since the order in which the libraries close is not fixed.
    for (size_t i = 4; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(" unload"), std::string::npos) << lines[i];
}

TEST_F(PluginLoadingTest, NoPlugInsFolderLeavesTheListsEmpty)
{
    tavrin::test::TempDir dir;
    // The temporary folder exists but "PlugIns" inside it is never created.
    AppController::setPlugInsFolder(dir.path() + "/PlugIns");
    launch();
    loadPlugins();
    EXPECT_EQ(s_sharedApplication.getMainView()->getPluginCount(), 0);
    ASSERT_NE(m_controller->pluginBundles(), nullptr);
    EXPECT_TRUE(m_controller->pluginBundles()->objects().empty());
    // Unloading must also cope with empty lists.
    unloadPlugins();
}
