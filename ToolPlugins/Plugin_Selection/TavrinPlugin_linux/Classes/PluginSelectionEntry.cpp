// The selection plug-in's module record and its fourteen entry points. Only GetPlugin and DeletePlugin leave
// the module.
#include "PluginModuleSlots.h"
#include "SelectionPluginNames.h"
#include "TavrinPluginSelection.h"

#include <canvora/canvora.h>

#include <QWidget>

namespace {

TavrinPluginSelection* controller(void* handle)
{
    return static_cast<TavrinPluginSelection*>(handle);
}

void* createPluginSelection(void* context, void* parentWindow)
{
    auto* c = new TavrinPluginSelection;
    c->setTRContext(static_cast<TRContext*>(context));
    c->setParentWindow(static_cast<QWidget*>(parentWindow));
    return c;
}

int destoryPluginSelection(void* handle)
{
    if (!handle)
        return kPluginNoHandle;
    delete controller(handle);
    return 0;
}

int runPluginSelection(void* handle)
{
    return pluginSlot(controller(handle), [](TavrinPluginSelection* c) { c->run(); });
}

int stopPluginSelection(void* handle)
{
    return pluginSlot(controller(handle), [](TavrinPluginSelection* c) { c->stop(); });
}

int undoPluginSelection(void* handle, void* event)
{
    return pluginSlot(controller(handle), [event](TavrinPluginSelection* c) { c->undo(asEvent(event)); });
}

int redoPluginSelection(void* handle, void* event)
{
    return pluginSlot(controller(handle), [event](TavrinPluginSelection* c) { c->redo(asEvent(event)); });
}

int playPluginSelection(void* handle, void* event)
{
    return pluginSlot(controller(handle), [event](TavrinPluginSelection* c) { c->play(asEvent(event)); });
}

bool isActivePluginSelection(void* handle)
{
    return handle ? controller(handle)->isActive() : true;
}

const char* getNameSelection()
{
    return kSelectionPluginName;
}

const char* getVersionSelection()
{
    return kSelectionPluginVersion;
}

const char* getNormalIconPathSelection()
{
    static std::string path;
    path = pluginIconPath(kSelectionBundleFileName, kNormalIconFile);
    return path.c_str();
}

const char* getSelectedIconPathSelection()
{
    static std::string path;
    path = pluginIconPath(kSelectionBundleFileName, kSelectedIconFile);
    return path.c_str();
}

const char* getToolTipSelection()
{
    return kSelectionPluginName;
}

int getRecommendedLocationSelection()
{
    return kRecommendedLocation;
}

} // namespace

extern "C" PLUGIN_EXPORT TR_PLUGIN_MODULE* GetPlugin()
{
    return new TR_PLUGIN_MODULE{createPluginSelection,
                                destoryPluginSelection,
                                runPluginSelection,
                                stopPluginSelection,
                                undoPluginSelection,
                                redoPluginSelection,
                                playPluginSelection,
                                isActivePluginSelection,
                                getNameSelection,
                                getVersionSelection,
                                getNormalIconPathSelection,
                                getSelectedIconPathSelection,
                                getToolTipSelection,
                                getRecommendedLocationSelection};
}

extern "C" PLUGIN_EXPORT void DeletePlugin(TR_PLUGIN_MODULE* module)
{
    delete module;
}
