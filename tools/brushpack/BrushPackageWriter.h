// Writes a brush package: a zip archive (minizip's container) whose entries are deflated and then
// encrypted with the traditional zip cipher under the package password.
#pragma once

#include <string>
#include <utility>
#include <vector>

class BrushPackageWriter {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;  // entry name, content

    // False when the archive cannot be written completely; a partial file may remain at path.
    static bool Write(const std::string& path, const Entries& entries, const std::string& password);
};
