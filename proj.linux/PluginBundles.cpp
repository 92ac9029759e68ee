/*
 * Finds the tool plug-in libraries of one folder, opens them and passes the module record each one
 * makes to the caller. Loading fills two lists, the usable plug-in objects and the open library
 * handles. Unloading empties both, records first and handles last. The caller's records must keep
 * the order in which they were handed out, because unloading asks for them by index.
 */
#include "PluginBundles.h"

#include "ResourceRoot.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

PluginBundles::PluginBundles(std::string folder) : m_folder(std::move(folder)) {}

PluginBundles::~PluginBundles()
{
    // Without a record source only the libraries can be released; the owner unloads properly before this.
    unload([](int) { return nullptr; });
}

std::string PluginBundles::defaultFolder()
{
    // Symbolic links are resolved first, so a program started through a link still finds the
    // folder beside its real bin. An empty result makes bundlePaths return no files.
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec)
        return {};
    return (exe.parent_path().parent_path() / "PlugIns").string();
}

std::vector<std::string> PluginBundles::bundlePaths(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return paths;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path& p = it->path();
        // A failed type query gets its own error code, so it skips this entry without ending the
        // listing.
        std::error_code typeError;
        if (p.extension() == ".so" && it->is_regular_file(typeError))
            paths.push_back(p.string());
    }
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename().string() < fs::path(b).filename().string();
    });
    return paths;
}

void PluginBundles::load(const std::function<void(TR_PLUGIN_MODULE*)>& addRecord)
{
    if (m_loaded)
        return;
    // Set before the loop and left set by unload, so one object loads its folder at most once.
    m_loaded = true;
    // The plug-ins find their pictures and the application's shared ones from the bundle holding this folder.
    if (fs::path(m_folder).filename() == "PlugIns")
        tavrin::setBundleRoot(fs::path(m_folder).parent_path().string());
    for (const std::string& path : bundlePaths(m_folder)) {
        // RTLD_NOW makes an unresolved symbol fail here, not at a later call into the plug-in.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            std::fprintf(stderr, "Tavrin: plug-in %s not loaded: %s\n", path.c_str(), why ? why : "unknown error");
            continue;
        }
        // Kept before the exports are checked, so unload also closes a library that lacks
        // GetPlugin.
        m_handles.push_back(handle);
        ::dlerror();
        auto get = reinterpret_cast<PluginBundle::GetPluginFn>(::dlsym(handle, "GetPlugin"));
        auto del = reinterpret_cast<PluginBundle::DeletePluginFn>(::dlsym(handle, "DeletePlugin"));
        if (!get) {
            std::fprintf(stderr, "Tavrin: %s is no tool plug-in (no GetPlugin)\n", path.c_str());
            continue;
        }
        m_availablePlugins.push_back(std::make_unique<PluginBundle>(path, get, del));
        if (addRecord)
            addRecord(m_availablePlugins.back()->getPluginModule());
    }
}

void PluginBundles::unload(const std::function<TR_PLUGIN_MODULE*(int)>& recordAt)
{
    for (size_t i = 0; i < m_availablePlugins.size(); ++i)
        if (recordAt)
            m_availablePlugins[i]->deletePluginModule(recordAt(int(i)));
    // With both lists emptied, the destructor's unload has nothing left to do after an explicit
    // one.
    m_availablePlugins.clear();
    for (void* handle : m_handles)
        if (::dlclose(handle) != 0) {
            const char* why = ::dlerror();
            std::fprintf(stderr, "Tavrin: a plug-in did not unload: %s\n", why ? why : "unknown error");
        }
    m_handles.clear();
}
