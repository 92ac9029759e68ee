/*
 * Builds document file names from a folder and a number, which for temporary documents is the
 * current time.
 */
#include "DocumentPaths.h"

#include "FileHelpers.h"

#include <charconv>

std::string documentPath(const std::string& folder, double number)
{
    char digits[64] = {};
    std::to_chars(digits, digits + sizeof(digits) - 1, number, std::chars_format::fixed, 6);
    return folder + "/" + digits + ".trdb";
}

std::string newTempDocumentPath()
{
    std::string folder = getTempPath();
    if (folder.empty())
        return "";
    // Drops one trailing slash, since documentPath adds its own.
    if (folder.back() == '/')
        folder.pop_back();
    return documentPath(folder, getTimeSince1970());
}
