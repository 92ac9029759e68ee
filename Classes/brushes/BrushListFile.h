#pragma once
// The brush lists and the favourites file: brush names separated by white space. Every reader of the
// interface goes through here, and so does the one favourites writer. The files are outside input: a word that
// cannot stand for a brush keeps its place in the list (so the positions of the favourites never shift and the
// word is written back as it stood) but gets no button; isUsableName says which.
#include <string>
#include <string_view>
#include <vector>

class BrushListFile {
public:
    // Longest usable name: the entry name with ".bru" and its terminator fits a 64-byte buffer.
    static constexpr size_t kLongestName = 59;

    // Every word of the file in order; empty when the file cannot be opened or read.
    static std::vector<std::string> read(const std::string& path);

    // A name that can stand for the package entry "name.bru" and the picture "name_prev.png": 1 to 59 bytes,
    // no '/', no control byte or NUL, not "." or "..".
    static bool isUsableName(std::string_view name);
    // The name at index of a list when it is usable, else null (also for an index outside the list).
    static const std::string* usableNameAt(const std::vector<std::string>& names, int index);

    // Replaces the file by the names, one a line, each followed by a line feed. The names go into a temporary
    // file beside it, which is flushed to the disk and renamed over the file, so a failure at any point leaves
    // the old file whole; the failure is logged with the file's name. True when the new file stands.
    static bool write(const std::string& path, const std::vector<std::string>& names);
};
