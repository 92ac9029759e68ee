/*
 * Reads brush lists into memory, decides which names may be used, and writes a list back. Writing
 * goes through a temporary file that is filled, synced, closed, given its mode and then renamed
 * over the target; a failure up to the rename removes the temporary file and logs the step.
 */
#include "BrushListFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of text to fd; false on the first error.
bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so each round continues after the bytes already
        // accepted.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void logFailure(const std::string& path, const char* step, int error)
{
    std::fprintf(stderr, "Could not write the favourites file %s (%s: %s); the old file is kept.\n", path.c_str(),
                 step, std::strerror(error));
}

} // namespace

std::vector<std::string> BrushListFile::read(const std::string& path)
{
    std::vector<std::string> names;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return names;
    std::string word;
    while (in >> word)
        names.push_back(word);
    return names;
}

const std::string* BrushListFile::usableNameAt(const std::vector<std::string>& names, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        return nullptr;
    const std::string& name = names[static_cast<size_t>(index)];
    // The pointer refers into the caller's list and is good only while that list is unchanged.
    return isUsableName(name) ? &name : nullptr;
}

bool BrushListFile::isUsableName(std::string_view name)
{
    if (name.empty() || name.size() > kLongestName || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 0x20 || byte == 0x7F;
    });
}

bool BrushListFile::write(const std::string& path, const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    // The temporary name is unique, so a second writer of the same file never writes into this one.
    std::string temporary = path + ".XXXXXX";
    // The X's are replaced in place, so temporary then holds the real name; being in the target's
    // folder, it can be renamed without crossing file systems.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        logFailure(path, "creating a temporary file", errno);
        return false;
    }
    bool written = writeAll(fd, text);
    int error = errno;
    if (written && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    // The descriptor is closed even after a failure, but the earlier error is the one reported.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        logFailure(path, "writing", error);
        return false;
    }
    // The mode the old file had (mkstemp makes the file for its owner alone).
    struct stat old {};
    ::chmod(temporary.c_str(), ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        logFailure(path, "renaming", error);
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const size_t slash = path.find_last_of('/');
    // For "/list" the slash is at 0, and the minimum length of 1 keeps "/" as the folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
