// A private temporary folder for one test, gone with everything in it when the object goes.
#pragma once

#include <string>

namespace tavrin::test {

// A fresh folder (mode 0700) under the system temp folder. Throws std::runtime_error when it cannot be made,
// so the test fails at once instead of writing to an empty path. Removal first gives the owner back every
// permission on the folders inside, since tests make parts of their folder read-only.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace tavrin::test
