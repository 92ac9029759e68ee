// The shape plug-in's module record and its fourteen entry points. Only GetPlugin and DeletePlugin leave
// the module.
#include "PluginModuleSlots.h"
#include "DrawGraphicPluginNames.h"
#include "TavrinPluginDrawGraphic.h"

#include <canvora/canvora.h>

#include <QWidget>

namespace {

TavrinPluginDrawGraphic* controller(void* handle)
{
    return static_cast<TavrinPluginDrawGraphic*>(handle);
}

void* createPluginDrawGraphic(void* context, void* parentWindow)
{
    auto* c = new TavrinPluginDrawGraphic;
    c->setTRContext(static_cast<TRContext*>(context));
    c->setParentWindow(static_cast<QWidget*>(parentWindow));
    return c;
}

int destoryPluginDrawGraphic(void* handle)
{
    if (!handle)
        return kPluginNoHandle;
    delete controller(handle);
    return 0;
}

int runPluginDrawGraphic(void* handle)
{
    return pluginSlot(controller(handle), [](TavrinPluginDrawGraphic* c) { c->run(); });
}

int stopPluginDrawGraphic(void* handle)
{
    return pluginSlot(controller(handle), [](TavrinPluginDrawGraphic* c) { c->stop(); });
}

int undoPluginDrawGraphic(void* handle, void* event)
{
    return pluginSlot(controller(handle), [event](TavrinPluginDrawGraphic* c) { c->undo(asEvent(event)); });
}

int redoPluginDrawGraphic(void* handle, void* event)
{
    return pluginSlot(controller(handle), [event](TavrinPluginDrawGraphic* c) { c->redo(asEvent(event)); });
}

int playPluginDrawGraphic(void* handle, void* event)
{
    return pluginSlot(controller(handle), [event](TavrinPluginDrawGraphic* c) { c->play(asEvent(event)); });
}

bool isActivePluginDrawGraphic(void* handle)
{
    return handle ? controller(handle)->isActive() : true;
}

const char* getNameDrawGraphic()
{
    return kDrawGraphicPluginName;
}

const char* getVersionDrawGraphic()
{
    return kDrawGraphicPluginVersion;
}

const char* getNormalIconPathDrawGraphic()
{
    static std::string path;
    path = pluginIconPath(kDrawGraphicBundleFileName, kNormalIconFile);
    return path.c_str();
}

const char* getSelectedIconPathDrawGraphic()
{
    static std::string path;
    path = pluginIconPath(kDrawGraphicBundleFileName, kSelectedIconFile);
    return path.c_str();
}

const char* getToolTipDrawGraphic()
{
    return kDrawGraphicPluginName;
}

int getRecommendedLocationDrawGraphic()
{
    return kRecommendedLocation;
}

} // namespace

extern "C" PLUGIN_EXPORT TR_PLUGIN_MODULE* GetPlugin()
{
    return new TR_PLUGIN_MODULE{createPluginDrawGraphic,
                                destoryPluginDrawGraphic,
                                runPluginDrawGraphic,
                                stopPluginDrawGraphic,
                                undoPluginDrawGraphic,
                                redoPluginDrawGraphic,
                                playPluginDrawGraphic,
                                isActivePluginDrawGraphic,
                                getNameDrawGraphic,
                                getVersionDrawGraphic,
                                getNormalIconPathDrawGraphic,
                                getSelectedIconPathDrawGraphic,
                                getToolTipDrawGraphic,
                                getRecommendedLocationDrawGraphic};
}

extern "C" PLUGIN_EXPORT void DeletePlugin(TR_PLUGIN_MODULE* module)
{
    delete module;
}
