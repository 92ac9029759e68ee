#include "BrushNameList.h"

#include "BrushListFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

bool BrushNameList::AddFile(const std::filesystem::path& path)
{
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    // A folder opens like a file and reads as nothing.
    if (!std::filesystem::is_regular_file(path, ec) || !in) {
        m_error = "cannot read " + path.string();
        return false;
    }
    std::ostringstream text;
    if (in.peek() != std::char_traits<char>::eof())
        text << in.rdbuf();
    if (in.bad()) {
        m_error = "cannot read " + path.string();
        return false;
    }
    return AddText(text.str(), path.string());
}

bool BrushNameList::AddText(std::string_view text, std::string_view origin)
{
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) {
        if (!IsUsableName(word)) {
            m_error = std::string(origin) + ": refused brush name \"" + word + "\"";
            return false;
        }
        if (!Contains(word))
            m_names.push_back(word);
    }
    return true;
}

bool BrushNameList::Contains(std::string_view name) const
{
    return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

bool BrushNameList::IsUsableName(std::string_view name)
{
    // The interface's own rule, so the tool paints a preview for exactly the names that get a button.
    return BrushListFile::isUsableName(name);
}
