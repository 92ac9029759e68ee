/*
 * Converts between numbers and text with from_chars and to_chars, which ignore the locale. The
 * lenient readers take a number from the front of a text and fall back to 0, while the strict ones
 * accept nothing but blanks after it and report failure. Both kinds first pass through the same
 * skipping of blanks and plus sign.
 */
#include "PluginNumbers.h"

#include <charconv>
#include <cmath>

namespace {

// The text from its first non-blank character, a leading '+' dropped (from_chars takes only '-').
const char* skipBlanksAndPlus(const char* first, const char* last)
{
    while (first != last && (*first == ' ' || *first == '\t'))
        ++first;
    // The plus goes only when something other than a minus follows: "+5" reads as 5, but "+-5"
    // keeps its plus and so fails to convert.
    if (first != last && *first == '+' && first + 1 != last && *(first + 1) != '-')
        ++first;
    return first;
}

bool onlyBlanks(const char* first, const char* last)
{
    for (; first != last; ++first)
        if (*first != ' ' && *first != '\t')
            return false;
    return true;
}

} // namespace

double pluginLeadingNumber(const QString& text)
{
    const std::string s = text.toStdString();
    const char* first = skipBlanksAndPlus(s.data(), s.data() + s.size());
    double value = 0;
    const std::from_chars_result r = std::from_chars(first, s.data() + s.size(), value);
    // Text too large for a double, such as "1e999", gives an error code, while "inf" converts
    // without one and needs the finite test.
    if (r.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

long long pluginLeadingInteger(const QString& text)
{
    const std::string s = text.toStdString();
    const char* first = skipBlanksAndPlus(s.data(), s.data() + s.size());
    long long value = 0;
    const std::from_chars_result r = std::from_chars(first, s.data() + s.size(), value);
    return r.ec == std::errc() ? value : 0;
}

std::string pluginFixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, so with sign and point some 89 decimals
    // still fit; a longer result gives "0".
    char text[400];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0");
}

bool pluginParseFloat(const std::string& text, float* out)
{
    const char* last = text.data() + text.size();
    const char* first = skipBlanksAndPlus(text.data(), last);
    float value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    // The number must reach the end but for blanks: "1.5 " passes, "1.5px" does not. On failure
    // out keeps its old value.
    if (r.ec != std::errc() || !onlyBlanks(r.ptr, last) || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

bool pluginParseInteger(const std::string& text, long long* out)
{
    const char* last = text.data() + text.size();
    const char* first = skipBlanksAndPlus(text.data(), last);
    long long value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || !onlyBlanks(r.ptr, last))
        return false;
    *out = value;
    return true;
}

std::vector<std::string> pluginSplit(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    // An empty separator is found at every start without moving it on, so the loop below would
    // never end.
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}
