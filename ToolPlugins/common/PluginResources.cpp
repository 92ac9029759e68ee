/*
 * Turns a plug-in's or the application's picture name into a full path and loads a QImage from it.
 */
#include "PluginResources.h"

#include "ResourceRoot.h"

std::string myLibraryResourcesBundle(const char* bundleFileName)
{
    // A null name becomes an empty one, since std::string must not be built from null.
    return tavrin::pluginResourceFolder(bundleFileName ? bundleFileName : "");
}

QImage myLibraryImageNamed(const char* bundleFileName, const QString& fileName)
{
    return QImage(QString::fromStdString(myLibraryResourcesBundle(bundleFileName)) + fileName);
}

QImage applicationImageNamed(const QString& fileName)
{
    return QImage(QString::fromStdString(tavrin::applicationResourcePath(fileName.toStdString())));
}
