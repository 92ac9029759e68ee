#pragma once
// Folders, resources, the clock and whole-file copies for the scene-graph side, which sees no platform API.
// Paths are UTF-8 and absolute.
#include <string>

// The user's Documents folder: only for what the user sees as a document.
std::string getDocumentPath();

// $XDG_STATE_HOME/Tavrin (default ~/.local/state/Tavrin), made when missing; the working documents live here,
// where cleaning tools leave them alone.
std::string getCachesPath();

// $XDG_DATA_HOME/Tavrin (default ~/.local/share/Tavrin), made when missing: the program's own files (the
// favourites, the copies of imported images).
std::string getAppDataPath();

// A folder of this user's alone (mode 0700, made when missing; one of that name that someone else owns is not
// used); ends with '/'. "" when no such folder can be had.
std::string getTempPath();

// name.type in the bundle's resource folder (the scene graph's search paths), or "" when it is not there.
std::string getPathForResource(const char* name, const char* type);

// favouritebrushconfig.txt in the program's own folder: moved there from Documents, where earlier versions kept
// it, else seeded from the bundle's copy when the user has none.
std::string configFavouriteBrushFile();

// Seconds since 1970-01-01 00:00 UTC, with fractions.
double getTimeSince1970();

// Replaces dst by a copy of src. False when the copy could not be made: then no file stands at dst, except when
// src and dst are one file (or either is null), which is refused with dst untouched.
bool CopyFile(const char* src, const char* dst);

// Removes the file or folder at path; failures are ignored.
void RemoveFile(const char* path);
