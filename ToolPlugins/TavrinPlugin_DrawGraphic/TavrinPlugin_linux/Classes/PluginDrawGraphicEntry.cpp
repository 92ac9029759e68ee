// The shape plug-in's module record, its slots those of PluginModuleSlots. Only GetPlugin and
// DeletePlugin leave the module.
#include "PluginModuleSlots.h"
#include "DrawGraphicPluginNames.h"
#include "TavrinPluginDrawGraphic.h"

#include <canvora/canvora.h>

namespace {

struct Module {
    using Controller = TavrinPluginDrawGraphic;
    static constexpr const char* bundle = kDrawGraphicBundleFileName;
    static constexpr const char* name = kDrawGraphicPluginName;
    static constexpr const char* version = kDrawGraphicPluginVersion;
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
