// Reads one setting of the engine's configuration text: lines "key=value"; blanks around key and value,
// empty lines and lines starting with '#' are ignored. Shared by the engine and the brush package tool.
#pragma once

#include <string>
#include <string_view>

namespace brushengine {

// The value of the last line naming key, or false when no line does.
bool FindConfSetting(std::string_view content, std::string_view key, std::string* value);

// The key under which the brush package password is kept in canvora.conf.
inline constexpr std::string_view kBrushPackagePasswordKey = "brush_package_password";

}  // namespace brushengine
