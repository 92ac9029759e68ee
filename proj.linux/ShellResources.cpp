/*
 * Locates the Resources folder next to the folder of the running executable, unless an override is
 * set, and builds resource paths and the application icon from it.
 */
#include "ShellResources.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

namespace {
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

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
    // /opt/tavrin/bin/tavrin gives /opt/tavrin/bin/../Resources, which cleanPath shortens to
    // /opt/tavrin/Resources.
    return QDir::cleanPath(QFileInfo(exe.canonicalFilePath()).absolutePath() + QStringLiteral("/../Resources"));
}

void setShellResourceFolder(const QString& folder)
{
    // Setting an empty folder brings back the lookup from the executable.
    overrideFolder() = folder;
}

QString shellResourcePath(const QString& fileName)
{
    return shellResourceFolder() + QLatin1Char('/') + fileName;
}

QIcon shellApplicationIcon()
{
    QIcon icon;
    for (int size : kIconSizes) {
        const QString file = shellResourcePath(QStringLiteral("AppIcon/tavrin-%1.png").arg(size));
        if (QFileInfo::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon;
}
