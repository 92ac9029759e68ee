/*
 * Wraps a std::string as a reference-counted object with number parsing and formatting. The
 * numeric getters share leadingNumber, which skips leading whitespace and a plus sign and then
 * lets std::from_chars read as far as the number goes. The static creators all end in create, so
 * their results are autoreleased.
 */
#include "CCString.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cocos2d {

namespace {

// Start of the leading number: whitespace skipped, a '+' dropped (from_chars takes only '-').
const char* numberStart(const std::string& s)
{
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    // The plus in "+-5" stays, so parsing fails and gives 0 instead of -5.
    if (*p == '+' && p[1] != '-')
        ++p;
    return p;
}

template <typename T>
T leadingNumber(const std::string& s)
{
    const char* first = numberStart(s);
    const char* last = s.c_str() + s.size();
    T value{};
    // Parsing stops at the first character that does not fit, so "12abc" gives 12.
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return T{};
    return value;
}

} // namespace

int CCString::compare(const char* other) const
{
    return std::strcmp(getCString(), other ? other : "");
}

int CCString::intValue() const
{
    return leadingNumber<int>(m_sString);
}

unsigned int CCString::uintValue() const
{
    // from_chars takes no minus sign for unsigned types, so "-1" gives 0.
    return leadingNumber<unsigned int>(m_sString);
}

float CCString::floatValue() const
{
    return leadingNumber<float>(m_sString);
}

double CCString::doubleValue() const
{
    return leadingNumber<double>(m_sString);
}

bool CCString::boolValue() const
{
    // The match is exact: "0.0" and "False" count as true.
    return !(m_sString.empty() || m_sString == "0" || m_sString == "false");
}

bool CCString::isEqual(const CCObject* object)
{
    const CCString* other = dynamic_cast<const CCString*>(object);
    return other && other->m_sString == m_sString;
}

CCString* CCString::create(const std::string& str)
{
    CCString* s = new CCString(str);
    s->autorelease();
    return s;
}

CCString* CCString::createWithFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures. It uses up its argument list, which is why it works on a copy and
    // leaves args for the second pass.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A formatting error (negative) ends as an empty string, like an empty result.
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(args);
    return create(text);
}

CCString* CCString::createWithData(const unsigned char* data, unsigned long length)
{
    if (!data)
        return create(std::string());
    // The explicit length keeps zero bytes inside the data.
    return create(std::string(reinterpret_cast<const char*>(data), length));
}

} // namespace cocos2d
