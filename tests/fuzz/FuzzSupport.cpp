/*
 * Gives each fuzzing process a private temporary folder for its input files, the helpers to write,
 * read and remove them there, and a current GL context or an abort.
 */
#include "FuzzSupport.h"

#include "HeadlessGL.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace fuzzsupport {

namespace {

struct OwnFolder {
    OwnFolder()
    {
        std::string base = std::filesystem::temp_directory_path().string() + "/tavrin-fuzz-XXXXXX";
        // Overwrites the six X's in place, so base then holds the real folder name.
        if (!::mkdtemp(base.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = base;
        owner = ::getpid();
    }
    ~OwnFolder()
    {
        // A forked child leaves the folder to the process that made it.
        if (::getpid() == owner) {
            // With an error code remove_all reports failure without throwing, which in a
            // destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    std::string path;
    pid_t owner;
};

}  // namespace

const std::string& WorkDir()
{
    static OwnFolder folder;
    return folder.path;
}

std::string WorkFile(const std::string& name) { return WorkDir() + "/" + name; }

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a write that fails only then still makes the result false.
    out.close();
    return bool(out);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unopened stream yields no characters, so a missing file and an empty one look alike.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RemoveDocument(const std::string& path)
{
    // The empty suffix is the document itself; a journal left behind could be replayed into the
    // next document of that name.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
}

void NeedGL()
{
    auto& gl = tavrin::headless::HeadlessGLContext::shared();
    if (!gl.ok() || !gl.makeCurrent()) {
        std::fprintf(stderr, "no headless GL context: %s\n", gl.error().c_str());
        std::abort();
    }
}

}  // namespace fuzzsupport
