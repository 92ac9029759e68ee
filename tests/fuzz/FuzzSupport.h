// What the fuzz targets share: a private folder per process for the files an input becomes, and the bundle's
// resource folder of the build tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzsupport {

// A folder of this process's own, made on first use and removed at exit.
const std::string& WorkDir();
// Path of name inside WorkDir().
std::string WorkFile(const std::string& name);
// Replaces the file by the bytes; false when it cannot be written whole.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size);
// The file's bytes, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);
// Removes a document and SQLite's companion files beside it.
void RemoveDocument(const std::string& path);
// Makes the process-wide headless GL context current; stops the process when there is none, since a target
// that needs GL would otherwise find nothing.
void NeedGL();

}  // namespace fuzzsupport

// Stops the run as a finding: a check of the target that a sound reader never fails.
#define FUZZ_CHECK(cond)                                                                                \
    do {                                                                                                \
        if (!(cond)) {                                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            __builtin_trap();                                                                           \
        }                                                                                               \
    } while (0)
