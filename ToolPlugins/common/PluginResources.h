#pragma once
#include <QImage>
#include <QString>

#include <string>

// A plug-in's pictures live in PlugIns/<bundle file name>/ under the bundle root, so renaming the file breaks
// them, as it should; the application's shared pictures come from its Resources/.

// The resource folder of the bundle with this file name, with a trailing slash.
std::string myLibraryResourcesBundle(const char* bundleFileName);
// A new image of the file of that name in the bundle's folder (no cache); null when it cannot be read.
QImage myLibraryImageNamed(const char* bundleFileName, const QString& fileName);
// An image of the application's Resources/ by name.
QImage applicationImageNamed(const QString& fileName);
