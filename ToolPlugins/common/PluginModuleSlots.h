#pragma once
#include "PluginResources.h"

#include <canvora/canvora.h>

#include <QWidget>

#include <string>

// The module record's slot functions, the same for both plug-ins but for the controller and the names.

#define PLUGIN_EXPORT __attribute__((visibility("default")))

constexpr int kPluginNoHandle = -1;
constexpr int kRecommendedLocation = 1;
constexpr const char* kNormalIconFile = "normalIcon.png";
constexpr const char* kSelectedIconFile = "selectedIcon.png";

inline const myeventinfo* asEvent(void* event)
{
    return static_cast<const myeventinfo*>(event);
}

// -1 for a null handle; else runs the operation and answers 0.
template <typename Controller, typename Operation>
int pluginSlot(Controller* controller, Operation operation)
{
    if (!controller)
        return kPluginNoHandle;
    operation(controller);
    return 0;
}

// The full path of an icon in the bundle's resource folder.
inline std::string pluginIconPath(const char* bundleFileName, const char* file)
{
    return myLibraryResourcesBundle(bundleFileName) + file;
}

// The fourteen slots of a plug-in's module record. Module names the controller type and the strings:
// using Controller; static constexpr const char* bundle (the bundle's file name), name, version.
template <typename Module> struct PluginModuleSlots {
    using Controller = typename Module::Controller;

    static Controller* controller(void* handle) { return static_cast<Controller*>(handle); }
    static void* create(void* context, void* parentWindow)
    {
        auto* c = new Controller;
        c->setTRContext(static_cast<TRContext*>(context));
        c->setParentWindow(static_cast<QWidget*>(parentWindow));
        return c;
    }
    static int destroy(void* handle)
    {
        if (!handle)
            return kPluginNoHandle;
        delete controller(handle);
        return 0;
    }
    static int run(void* handle)
    {
        return pluginSlot(controller(handle), [](Controller* c) { c->run(); });
    }
    static int stop(void* handle)
    {
        return pluginSlot(controller(handle), [](Controller* c) { c->stop(); });
    }
    static int undo(void* handle, void* event)
    {
        return pluginSlot(controller(handle), [event](Controller* c) { c->undo(asEvent(event)); });
    }
    static int redo(void* handle, void* event)
    {
        return pluginSlot(controller(handle), [event](Controller* c) { c->redo(asEvent(event)); });
    }
    static int play(void* handle, void* event)
    {
        return pluginSlot(controller(handle), [event](Controller* c) { c->play(asEvent(event)); });
    }
    static bool isActive(void* handle) { return handle ? controller(handle)->isActive() : true; }
    static const char* name() { return Module::name; }
    static const char* version() { return Module::version; }
    static const char* normalIconPath()
    {
        static std::string path;
        path = pluginIconPath(Module::bundle, kNormalIconFile);
        return path.c_str();
    }
    static const char* selectedIconPath()
    {
        static std::string path;
        path = pluginIconPath(Module::bundle, kSelectedIconFile);
        return path.c_str();
    }
    static const char* toolTip() { return Module::name; }
    static int recommendedLocation() { return kRecommendedLocation; }

    static TR_PLUGIN_MODULE* newRecord()
    {
        return new TR_PLUGIN_MODULE{create, destroy, run, stop, undo, redo, play, isActive, name, version,
                                    normalIconPath, selectedIconPath, toolTip, recommendedLocation};
    }
};
