/*
 * Scans the whole text line by line and compares the trimmed text before the first '=' with the
 * key, case included; value is written only on a match.
 */
#include "ConfSetting.h"

namespace brushengine {

namespace {

std::string_view trim(std::string_view text)
{
    // The carriage return is included so that lines ending in CR LF give the same values.
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

bool FindConfSetting(std::string_view content, std::string_view key, std::string* value)
{
    bool found = false;
    while (!content.empty()) {
        const size_t newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        content = newline == std::string_view::npos ? std::string_view{} : content.substr(newline + 1);
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != key)
            continue;
        *value = std::string(trim(line.substr(equals + 1)));
        // The scan goes on after a match, so a later line overrides an earlier one.
        found = true;
    }
    return found;
}

}  // namespace brushengine
