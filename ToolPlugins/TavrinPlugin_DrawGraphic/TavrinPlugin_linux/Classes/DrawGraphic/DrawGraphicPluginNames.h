#pragma once

// The bundle's file name finds its pictures; the name is the plug-in's identity in the engine and its events.
constexpr const char* kDrawGraphicBundleFileName = "TavrinPlugin_DrawGraphicBundle";
constexpr const char* kDrawGraphicPluginName = "DrawGraphic";
constexpr const char* kDrawGraphicPluginVersion = "1.0";
