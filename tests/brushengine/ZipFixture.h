// Writes zip archives for the package tests: with a password through the package tool's own writer,
// without one as plain deflated entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brushtest {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, content

bool writeZip(const std::string& path, const ZipEntries& entries, const char* password);

}  // namespace brushtest
