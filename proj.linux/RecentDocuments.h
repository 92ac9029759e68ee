#pragma once
#include <QString>

// The desktop's list of recently used files ($XDG_DATA_HOME/recently-used.xbel, ~/.local/share when unset).
// Adding a file keeps every other entry as it stands; a list that does not parse is left alone.
namespace recentdocs {

QString recentFilesPath();
// True when the list holds the file afterwards; false (with *error naming the list) when it was left unchanged.
bool addRecentDocument(const QString& path, const QString& mimeType, QString* error = nullptr);

} // namespace recentdocs
