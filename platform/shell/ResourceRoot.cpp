/*
 * Builds resource paths from one root string, which is worked out when first needed and then kept
 * until setBundleRoot changes it.
 */
#include "ResourceRoot.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace tavrin {

namespace {

struct RootSlot {
    std::mutex mutex;
    std::string root;
};

RootSlot& slot()
{
    static RootSlot* s = new RootSlot;
    return *s;
}

std::string programRoot()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec)
        return {};
    // Drops the file name and then its folder: /opt/app/bin/tool gives /opt/app.
    return exe.parent_path().parent_path().string();
}

} // namespace

std::string bundleRoot()
{
    RootSlot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Empty means not known yet, so a failed lookup is tried again on the next call.
    if (s.root.empty())
        s.root = programRoot();
    return s.root;
}

void setBundleRoot(const std::string& root)
{
    RootSlot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = root;
}

std::string pluginResourceFolder(const std::string& bundleFileName)
{
    return bundleRoot() + "/PlugIns/" + bundleFileName + "/";
}

std::string applicationResourcePath(const std::string& name)
{
    return bundleRoot() + "/Resources/" + name;
}

} // namespace tavrin
