#include "TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tavrin::test {

namespace {

// Entries of a folder can only be listed and unlinked while its owner may read, write and enter it; a file's
// own mode does not matter for unlinking. Links are not followed, so nothing outside the folder is touched.
void RestoreFolderPermissions(const fs::path& folder)
{
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == fs::file_type::directory)
            RestoreFolderPermissions(it->path());
    }
}

} // namespace

TempDir::TempDir()
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec)
        throw std::runtime_error("no system temporary folder: " + ec.message());
    const std::string pattern = (base / "tavrin-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder 0700 itself.
    if (!mkdtemp(buffer.data())) {
        const int error = errno;
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(error));
    }
    m_path = buffer.data();
}

TempDir::~TempDir()
{
    RestoreFolderPermissions(m_path);
    std::error_code ec;
    fs::remove_all(m_path, ec);
    if (ec)
        std::fprintf(stderr, "warning: temporary folder %s not removed: %s\n", m_path.c_str(), ec.message().c_str());
}

} // namespace tavrin::test
