#pragma once
// The brush names of the list files, each once, in the order first met. A list is words separated by white
// space; a name also names the package entry "<name>.bru" and the file "<name>_prev.png", so a name that
// could not be a file name of its own is refused.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class BrushNameList {
public:
    // Adds the names of the file; false, with the reason in error(), when it cannot be read or holds a name
    // that is refused. The names read before a refused one are kept.
    bool AddFile(const std::filesystem::path& path);
    bool AddText(std::string_view text, std::string_view origin);

    const std::vector<std::string>& Names() const { return m_names; }
    bool Contains(std::string_view name) const;
    const std::string& Error() const { return m_error; }

    // At most 59 bytes, so the entry name with ".bru" fits the engine's 64-byte buffers; no path separator,
    // no control character, not "." or "..".
    static bool IsUsableName(std::string_view name);

private:
    std::vector<std::string> m_names;
    std::string m_error;
};
