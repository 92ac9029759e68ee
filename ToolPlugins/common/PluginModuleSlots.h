#pragma once
#include "PluginResources.h"

#include <canvora/canvora.h>

#include <string>

// Helpers of the module records' slot functions, which both plug-ins write out by name.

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
