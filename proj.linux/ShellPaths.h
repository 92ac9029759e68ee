#pragma once
#include <string>

// The caches folder: $XDG_CACHE_HOME/Tavrin, or ~/.cache/Tavrin when that variable is unset, empty or relative
// (the folder getCachesPath() gives, found without making it, so that start-up can make it private first).
std::string shellCachesFolder();
// A resource of the bundle as a UTF-8 path.
std::string shellResourcePathStd(const char* fileName);
