#include "ShellResources.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString shellResourceFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QDir::cleanPath(QFileInfo(exe.canonicalFilePath()).absolutePath() + QStringLiteral("/../Resources"));
}

void setShellResourceFolder(const QString& folder)
{
    overrideFolder() = folder;
}

QString shellResourcePath(const QString& fileName)
{
    return shellResourceFolder() + QLatin1Char('/') + fileName;
}
