// The two halves of a slash-separated path, as the shell's dirname and basename give them.
// It may call the C++ library only.
#pragma once

#include <string>

// The folder part: "." without a slash, "/" for a path in the root.
std::string FolderOf(const std::string& path);
// The part after the last slash; the whole path without one.
std::string BaseNameOf(const std::string& path);
