#pragma once

// The bundle's file name finds its pictures; the name is the plug-in's identity in the engine and its events.
constexpr const char* kSelectionBundleFileName = "TavrinPlugin_Selection";
constexpr const char* kSelectionPluginName = "Selection";
constexpr const char* kSelectionPluginVersion = "1.0";
