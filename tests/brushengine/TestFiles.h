// Files written by the brush tests into their temporary folders.
#pragma once

#include "TempDir.h"

#include <fstream>
#include <string>

namespace brushtest {

// Writes content as the file name in dir and gives its path.
inline std::string WriteFile(const tavrin::test::TempDir& dir, const std::string& name, const std::string& content)
{
    const std::string target = dir.file(name);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    return target;
}

}  // namespace brushtest
