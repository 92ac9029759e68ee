#pragma once
#include <string>

// The caches folder: $XDG_STATE_HOME/Tavrin, or ~/.local/state/Tavrin when that variable is unset, empty or
// relative (the folder getCachesPath() gives, found without making it, so that start-up can make it private
// first).
std::string shellCachesFolder();
// Where earlier versions kept the working documents: $XDG_CACHE_HOME/Tavrin (default ~/.cache/Tavrin).
std::string shellOldCachesFolder();
// A resource of the bundle as a UTF-8 path.
std::string shellResourcePathStd(const char* fileName);
