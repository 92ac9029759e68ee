// The selection plug-in's module record, its slots those of PluginModuleSlots. Only GetPlugin and
// DeletePlugin leave the module.
#include "PluginModuleSlots.h"
#include "SelectionPluginNames.h"
#include "TavrinPluginSelection.h"

#include <canvora/canvora.h>

namespace {

struct Module {
    using Controller = TavrinPluginSelection;
    static constexpr const char* bundle = kSelectionBundleFileName;
    static constexpr const char* name = kSelectionPluginName;
    static constexpr const char* version = kSelectionPluginVersion;
};

} // namespace

extern "C" PLUGIN_EXPORT TR_PLUGIN_MODULE* GetPlugin()
{
    return PluginModuleSlots<Module>::newRecord();
}

extern "C" PLUGIN_EXPORT void DeletePlugin(TR_PLUGIN_MODULE* module)
{
    delete module;
}
