// The two shipped tool plug-in files as the shell loads them: dlopen with the shell's flags from the bundle's
// PlugIns folder, exactly two exports each, the fourteen slots of their records, the icons at the sizes the
// tool panel lays out, records independent of each other, null handles answered without a crash.
#include <canvora/canvora.h>

#include "ResourceRoot.h"

#include <QImage>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using GetPluginFn = TR_PLUGIN_MODULE* (*)();
using DeletePluginFn = void (*)(TR_PLUGIN_MODULE*);

// The parent of the resources folder: "/x/Tavrin/Resources" gives "/x/Tavrin". parent_path drops
// the last component as text, so a slash at the end of TAVRIN_BUNDLE_RESOURCES would give the
// resources folder itself.
std::string bundleDir()
{
    return fs::path(TAVRIN_BUNDLE_RESOURCES).parent_path().string();
}

std::string pluginsDir()
{
    return bundleDir() + "/PlugIns";
}

// One loaded file with its two entry points. The fixture closes the handle in TearDown, and get,
// del and the functions in the records point into the library, so none of them may be called after
// that. Copies share the one handle and must not close it a second time.
struct Module {
    std::string file;
    void* handle = nullptr;
    GetPluginFn get = nullptr;
    DeletePluginFn del = nullptr;
};

// The shipped files in file-name order, as the shell finds them.
std::vector<std::string> pluginFiles()
{
    std::vector<std::string> files;
    // The iterator throws when the folder is missing, which fails the test instead of giving an
    // empty list.
    for (const auto& entry : fs::directory_iterator(pluginsDir()))
        if (entry.path().extension() == ".so" && entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    // A directory is read in no fixed order. Sorting makes m_modules[0] the DrawGraphic file and
    // m_modules[1] the Selection file, which the tests below index by number.
    std::sort(files.begin(), files.end());
    return files;
}

class ToolPluginModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The records build their icon paths from this root, so it is set before a test asks for
        // one.
        tavrin::setBundleRoot(bundleDir());
        for (const std::string& file : pluginFiles()) {
            Module m;
            m.file = file;
            // RTLD_NOW resolves the functions a plug-in needs at load, so an unresolved one fails
            // here and not at the first call. RTLD_LOCAL keeps the two files' equally named
            // GetPlugin and DeletePlugin out of the global scope, and each is looked up through
            // its own handle.
            m.handle = ::dlopen((pluginsDir() + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(m.handle, nullptr) << file << ": " << ::dlerror();
            m.get = reinterpret_cast<GetPluginFn>(::dlsym(m.handle, "GetPlugin"));
            m.del = reinterpret_cast<DeletePluginFn>(::dlsym(m.handle, "DeletePlugin"));
            ASSERT_NE(m.get, nullptr) << file;
            ASSERT_NE(m.del, nullptr) << file;
            m_modules.push_back(m);
        }
    }

    void TearDown() override
    {
        // Tests delete their records before this point, because DeletePlugin and the functions in
        // the slots leave with the library.
        for (Module& m : m_modules)
            EXPECT_EQ(::dlclose(m.handle), 0) << m.file;
        // The root belongs to the process and would outlast the fixture, whether SetUp or a test
        // set it.
        tavrin::setBundleRoot("");
    }

    std::vector<Module> m_modules;
};

// Asks nm for the names the library defines in its dynamic table, the ones dlsym can find. If nm
// cannot be run the set is empty, so a comparison with the expected names fails rather than
// passing unnoticed.
std::set<std::string> definedDynamicSymbols(const std::string& path)
{
    std::set<std::string> names;
    FILE* pipe = ::popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // The name is the last word of a line: "0000000000001139 T GetPlugin" gives "GetPlugin". A
        // line without a space is taken whole.
        const size_t space = s.rfind(' ');
        names.insert(space == std::string::npos ? s : s.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

TEST_F(ToolPluginModules, BothFilesShipAndExportOnlyTheTwoEntryPoints)
{
    // Written in sorted order, as pluginFiles returns them. Comparing whole lists and whole sets
    // catches an extra file or export as well as a missing one.
    const std::vector<std::string> expected{"TavrinPlugin_DrawGraphicBundle.so", "TavrinPlugin_Selection.so"};
    EXPECT_EQ(pluginFiles(), expected);
    for (const std::string& file : expected)
        EXPECT_EQ(definedDynamicSymbols(pluginsDir() + "/" + file),
                  (std::set<std::string>{"DeletePlugin", "GetPlugin"}))
            << file;
}

TEST_F(ToolPluginModules, RecordsFillTheSlotsAsTheTableSaysInFileNameOrder)
{
    // Fatal, since the loop below indexes both modules.
    ASSERT_EQ(m_modules.size(), 2u);
    struct Row {
        const char* name;
        const char* bundle;
    };
    // The rows stand in the order of m_modules, so row i describes module i.
    const Row rows[] = {{"DrawGraphic", "TavrinPlugin_DrawGraphicBundle"}, {"Selection", "TavrinPlugin_Selection"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        TR_PLUGIN_MODULE* r = m_modules[i].get();
        ASSERT_NE(r, nullptr);
        for (void* slot : {(void*)r->create, (void*)r->destroy, (void*)r->run, (void*)r->stop, (void*)r->undo,
                           (void*)r->redo, (void*)r->play, (void*)r->isActive, (void*)r->getName,
                           (void*)r->getVersion, (void*)r->getNormalIconPath, (void*)r->getSelectedIconPath,
                           (void*)r->getToolTip, (void*)r->getRecommendedLocation})
            EXPECT_NE(slot, nullptr);
        EXPECT_STREQ(r->getName(), rows[i].name);
        EXPECT_STREQ(r->getToolTip(), rows[i].name);
        EXPECT_STREQ(r->getVersion(), "1.0");
        EXPECT_EQ(r->getRecommendedLocation(), 1);
        // Built from the same folder SetUp gave to setBundleRoot, so the paths must match
        // character for character.
        const std::string folder = bundleDir() + "/PlugIns/" + rows[i].bundle + "/";
        const std::string normal = r->getNormalIconPath();
        const std::string selected = r->getSelectedIconPath();
        EXPECT_EQ(normal, folder + "normalIcon.png");
        EXPECT_EQ(selected, folder + "selectedIcon.png");
        // The tool panel shows them 30 x 30, the selected one in the normal one's frame.
        const QImage n(QString::fromStdString(normal));
        const QImage s(QString::fromStdString(selected));
        // A missing or undecodable picture loads as a null image, with nothing to measure or
        // compare.
        ASSERT_FALSE(n.isNull()) << normal;
        ASSERT_FALSE(s.isNull()) << selected;
        EXPECT_EQ(n.size(), QSize(30, 30));
        EXPECT_EQ(s.size(), n.size());
        // Compares the pixels, so one picture shipped under both names fails.
        EXPECT_NE(n, s) << "the selected icon looks like the normal one";
        // Each record goes back to the module that made it.
        m_modules[i].del(r);
    }
}

TEST_F(ToolPluginModules, IconPathsFollowTheBundleRoot)
{
    ASSERT_EQ(m_modules.size(), 2u);
    // Set after the libraries were loaded and before the record is made, so a path fixed at load
    // time would fail. The folder need not exist, because only the text is compared.
    tavrin::setBundleRoot("/elsewhere/Tavrin");
    TR_PLUGIN_MODULE* r = m_modules[1].get();
    EXPECT_STREQ(r->getNormalIconPath(), "/elsewhere/Tavrin/PlugIns/TavrinPlugin_Selection/normalIcon.png");
    m_modules[1].del(r);
}

TEST_F(ToolPluginModules, NamesDifferAndEveryRecordIsNewAndIndependent)
{
    ASSERT_EQ(m_modules.size(), 2u);
    TR_PLUGIN_MODULE* first = m_modules[0].get();
    TR_PLUGIN_MODULE* second = m_modules[1].get();
    EXPECT_STRNE(first->getName(), second->getName());
    m_modules[0].del(first);
    m_modules[1].del(second);
    for (Module& m : m_modules) {
        SCOPED_TRACE(m.file);
        TR_PLUGIN_MODULE* a = m.get();
        TR_PLUGIN_MODULE* b = m.get();
        // Both records are alive here, so different addresses prove two objects. Had the first
        // been deleted earlier, its memory could have been reused for the second.
        ASSERT_NE(a, b);
        m.del(a);
        // The other record still works after the first one went.
        EXPECT_EQ(b->run(nullptr), -1);
        EXPECT_FALSE(std::string(b->getName()).empty());
        m.del(b);
        // Deleting no record must be harmless.
        m.del(nullptr);
    }
}

TEST_F(ToolPluginModules, NullHandlesAnswerMinusOneAndActive)
{
    // A real event goes to undo, redo and play, which leaves the handle as the only null argument.
    myeventinfo event{};
    for (Module& m : m_modules) {
        SCOPED_TRACE(m.file);
        TR_PLUGIN_MODULE* r = m.get();
        EXPECT_EQ(r->destroy(nullptr), -1);
        EXPECT_EQ(r->run(nullptr), -1);
        EXPECT_EQ(r->stop(nullptr), -1);
        EXPECT_EQ(r->undo(nullptr, &event), -1);
        EXPECT_EQ(r->redo(nullptr, &event), -1);
        EXPECT_EQ(r->play(nullptr, &event), -1);
        // Unlike the calls above, a null handle here gives a yes, not an error value.
        EXPECT_TRUE(r->isActive(nullptr));
        m.del(r);
    }
}

TEST_F(ToolPluginModules, EveryPictureOfTheBarsIsShippedAtItsSize)
{
    struct Picture {
        const char* bundle;
        const char* file;
        int width, height;  // 0: any
    };
    const Picture pictures[] = {
        {"TavrinPlugin_Selection", "tool_rectangle.png", 0, 0}, {"TavrinPlugin_Selection", "rectangle.png", 30, 30},
        {"TavrinPlugin_Selection", "rectangle2.png", 30, 30},   {"TavrinPlugin_Selection", "ellipse.png", 30, 30},
        {"TavrinPlugin_Selection", "ellipse2.png", 30, 30},     {"TavrinPlugin_Selection", "polygon.png", 30, 30},
        {"TavrinPlugin_Selection", "polygon2.png", 30, 30},     {"TavrinPlugin_Selection", "brush.png", 30, 30},
        {"TavrinPlugin_Selection", "brush2.png", 30, 30},       {"TavrinPlugin_Selection", "eraser.png", 30, 30},
        {"TavrinPlugin_Selection", "eraser2.png", 30, 30},      {"TavrinPlugin_Selection", "property_bg.png", 0, 0},
        {"TavrinPlugin_Selection", "property_separator.png", 0, 0},
        {"TavrinPlugin_DrawGraphicBundle", "tool_drawgraphic.png", 24, 24},
        {"TavrinPlugin_DrawGraphicBundle", "line.png", 24, 24},
        {"TavrinPlugin_DrawGraphicBundle", "line2.png", 24, 24},
        {"TavrinPlugin_DrawGraphicBundle", "rectangle.png", 24, 24},
        {"TavrinPlugin_DrawGraphicBundle", "roundrectangle2.png", 24, 24},
        {"TavrinPlugin_DrawGraphicBundle", "regularpolygon.png", 24, 24},
        {"TavrinPlugin_DrawGraphicBundle", "image_combox_btn.png", 30, 24},
        {"TavrinPlugin_DrawGraphicBundle", "text_editbox.png", 0, 0},
        {"TavrinPlugin_DrawGraphicBundle", "property_bg.png", 0, 0},
    };
    for (const Picture& p : pictures) {
        const std::string path = bundleDir() + "/PlugIns/" + p.bundle + "/" + p.file;
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        // The width alone decides whether the size is checked, so a row with width 0 only has to
        // load.
        if (p.width) {
            EXPECT_EQ(image.size(), QSize(p.width, p.height)) << path;
        }
    }
    // These two names are also looked for in the bundle's own Resources folder, apart from the
    // copies beside the plug-ins.
    for (const char* shared : {"property_bg.png", "text_editbox.png"})
        EXPECT_FALSE(QImage(QString::fromStdString(bundleDir() + "/Resources/" + shared)).isNull()) << shared;
}

} // namespace
