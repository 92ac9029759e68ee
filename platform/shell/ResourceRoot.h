#pragma once
#include "PlatformExport.h"

#include <string>

namespace tavrin {

// The folder holding bin/, lib/, PlugIns/ and Resources/: bin/.. of the running program unless the shell or a
// test named another. Plug-ins find their pictures and the application's shared ones from here.
TAVRIN_PLATFORM_API std::string bundleRoot();
// An empty path brings back the running program's own folder.
TAVRIN_PLATFORM_API void setBundleRoot(const std::string& root);

// PlugIns/<bundle file name>/ under the root, with the trailing slash.
TAVRIN_PLATFORM_API std::string pluginResourceFolder(const std::string& bundleFileName);
// Resources/<name> under the root.
TAVRIN_PLATFORM_API std::string applicationResourcePath(const std::string& name);

} // namespace tavrin
