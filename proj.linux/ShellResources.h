#pragma once
#include <QString>

// Files of the bundle's Resources folder, found from the executable's own location. Tests name the folder.
QString shellResourceFolder();
void setShellResourceFolder(const QString& folder);
QString shellResourcePath(const QString& fileName);

class QIcon;
// The application's icon at every size the bundle holds (Resources/AppIcon/); empty when none is there.
QIcon shellApplicationIcon();
