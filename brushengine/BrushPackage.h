// The brush package: a zip archive whose entries are brush texts, each encrypted with the package
// password (the engine's setting brush_package_password in canvora.conf). One package is open per
// process, shared by every canvas and brush.
#pragma once

namespace brushengine {

class Brush;

// An entry's stated size beyond this is not a brush text.
constexpr unsigned long kMaxPackageEntrySize = 1024 * 1024;
// Its stored (compressed and encrypted) size beyond this cannot hold such a text.
constexpr unsigned long kMaxPackageEntryStoredSize = 2 * 1024 * 1024;

// Opens the package at path with the password from the configuration. Null path: nothing changes and
// null is returned. Otherwise the new archive is opened first and then the earlier one is closed; when
// the configuration or the archive cannot be read, null is returned and no package is open.
void* OpenBrushPackage(const char* path);
// Closes the open package; the archive's close result, 0 when none was open.
int CloseBrushPackage();
void* GetBrushPackage();

// Reads the entry (exact, case-sensitive name) of the open package into the brush and records the name
// as its source. 0, or -1 with the brush unchanged: no package, no such entry, an entry over
// kMaxPackageEntrySize, one that is not encrypted, or one that does not read back whole and intact
// (a wrong password, a damaged entry).
int LoadBrushSettingFromPackage(void* package, const char* entryName, Brush* brush);

}  // namespace brushengine
