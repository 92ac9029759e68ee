#pragma once
// Folders, resources, the clock and whole-file copies for the scene-graph side, which sees no platform API.
// Paths are UTF-8 and absolute.
#include <string>

// The user's Documents folder.
std::string getDocumentPath();

// $XDG_CACHE_HOME/Tavrin (default ~/.cache/Tavrin), made when missing; the working documents live here.
std::string getCachesPath();

// A folder of this user's alone (mode 0700, made when missing; one of that name that someone else owns is not
// used); ends with '/'. "" when no such folder can be had.
std::string getTempPath();

// name.type in the bundle's resource folder (the scene graph's search paths), or "" when it is not there.
std::string getPathForResource(const char* name, const char* type);

// Documents/favouritebrushconfig.txt, first seeded from the bundle's copy when the user has none.
std::string configFavouriteBrushFile();

// Seconds since 1970-01-01 00:00 UTC, with fractions.
double getTimeSince1970();

// Replaces dst by a copy of src. False when the copy could not be made: then no file stands at dst, except when
// src and dst are one file (or either is null), which is refused with dst untouched.
bool CopyFile(const char* src, const char* dst);

// Removes the file or folder at path; failures are ignored.
void RemoveFile(const char* path);
