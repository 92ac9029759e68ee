#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TR_PLUGIN_MODULE;

// The principal object of one plug-in file: its library handle's two exports. It makes module records and
// frees them through the library that made them.
class PluginBundle {
public:
    using GetPluginFn = TR_PLUGIN_MODULE* (*)();
    using DeletePluginFn = void (*)(TR_PLUGIN_MODULE*);

    PluginBundle(std::string path, GetPluginFn get, DeletePluginFn del)
        : m_path(std::move(path)), m_get(get), m_delete(del) {}

    const std::string& path() const { return m_path; }
    TR_PLUGIN_MODULE* getPluginModule() const { return m_get(); }
    void deletePluginModule(TR_PLUGIN_MODULE* module) const
    {
        if (module && m_delete)
            m_delete(module);
    }

private:
    std::string m_path;
    GetPluginFn m_get;
    DeletePluginFn m_delete;
};

// The tool plug-ins of one folder: every ".so" file in it, loaded in file-name order, one principal object for
// each file that exports GetPlugin. Unloading hands every record back to the object that made it, then
// releases the objects and only then closes the libraries, so no plug-in code runs after its library went.
class PluginBundles {
public:
    explicit PluginBundles(std::string folder);
    ~PluginBundles();
    PluginBundles(const PluginBundles&) = delete;
    PluginBundles& operator=(const PluginBundles&) = delete;

    // bin/../PlugIns beside the running program.
    static std::string defaultFolder();
    // The regular ".so" files of the folder, sorted by file name; none when it cannot be read.
    static std::vector<std::string> bundlePaths(const std::string& folder);

    // Loads every file; each record made goes to addRecord, in the objects' order. Files that do not load or
    // lack GetPlugin are logged and skipped. Does nothing when already loaded.
    void load(const std::function<void(TR_PLUGIN_MODULE*)>& addRecord);
    // recordAt(i) is the record object i made (null ones are skipped). Safe to call more than once.
    void unload(const std::function<TR_PLUGIN_MODULE*(int)>& recordAt);

    const std::vector<std::unique_ptr<PluginBundle>>& objects() const { return m_availablePlugins; }
    size_t openLibraryCount() const { return m_handles.size(); }

private:
    std::string m_folder;
    std::vector<std::unique_ptr<PluginBundle>> m_availablePlugins;
    std::vector<void*> m_handles;  // every library opened, kept until unload
    bool m_loaded = false;
};
