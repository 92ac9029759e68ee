/*
 * Turns brush text into calls on a Brush. LoadBrushSetting reads a whole file and hands it to
 * LoadBrushText, which cuts it into lines. ParseBrushLine splits a line at '|', gives the first
 * part to SetBaseValue and the groups after it to SetInputPara, along with the setting index the
 * first part yielded. The parsers work on views into the caller's text and keep no state between
 * calls, so a refused line does not affect the next. Nothing is reset beforehand: a setting the
 * text does not name keeps its value.
 */
#include "BrushText.h"

#include "Brush.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brushengine {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, const char* b)
{
    const std::string_view other(b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(other[i]))
            return false;
    }
    return true;
}

std::string_view skipLeading(std::string_view text, std::string_view characters)
{
    const size_t first = text.find_first_not_of(characters);
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

float toFloat(double value)
{
    // Converting a double beyond the float range is undefined, so such values become infinities
    // first. A NaN fails both tests and stays NaN.
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// What strtod gives for a numeral out of the double range: an infinity, or zero for a tiny value.
double outOfRange(std::string_view numeral, bool negative, bool hex)
{
    // In a hex numeral 'e' is a digit, so only 'p' can mark the exponent. A minus after the mark
    // means too small: 1e-400 gives 0, 1e400 infinity.
    const char exponentMark = hex ? 'p' : 'e';
    for (size_t i = 0; i + 1 < numeral.size(); ++i) {
        if (lowerAscii(numeral[i]) == exponentMark && numeral[i + 1] == '-')
            return negative ? -0.0 : 0.0;
    }
    return negative ? -HUGE_VAL : HUGE_VAL;
}

// The point text "(x y)" after the leading blanks and parentheses, cut at its last parenthesis.
bool ParsePointText(std::string_view point, float* x, float* y)
{
    // For " (0.5 0.25)" this leaves "0.5 0.25)", then "0.5 0.25" after the cut, and the first
    // blank divides x from y. The parentheses are optional, and x and y are not written when the
    // result is false.
    point = skipLeading(point, " (");
    const size_t close = point.rfind(')');
    if (close != std::string_view::npos)
        point = point.substr(0, close);
    const size_t blank = point.find(' ');
    if (blank == std::string_view::npos || blank > kMaxPointXLength)
        return false;
    *x = ParseNumber(point.substr(0, blank));
    *y = ParseNumber(point.substr(blank + 1));
    return true;
}

}  // namespace

float ParseNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view numeral = text.substr(i);
    // from_chars takes no sign of its own; a second sign ends the number, as for atof.
    if (numeral.empty() || numeral[0] == '+' || numeral[0] == '-')
        return 0.0f;
    bool hex = false;
    std::chars_format format = std::chars_format::general;
    // from_chars does not accept a "0x" prefix, so it is removed here, but only when a digit or
    // point follows: "0x1A" is read as hex 1A, 26, while "0xg" stays decimal and gives the 0
    // before the x.
    if (numeral.size() > 2 && numeral[0] == '0' && lowerAscii(numeral[1]) == 'x') {
        const char next = numeral[2];
        const bool hexDigit = (next >= '0' && next <= '9') || (lowerAscii(next) >= 'a' && lowerAscii(next) <= 'f') ||
                              next == '.';
        if (hexDigit) {
            hex = true;
            format = std::chars_format::hex;
            numeral = numeral.substr(2);
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value, format);
    // from_chars leaves value untouched in this case, so the result is worked out from the
    // numeral's text. The text is cut at end so that characters after the number cannot be taken
    // for its exponent.
    if (error == std::errc::result_out_of_range)
        return toFloat(outOfRange(numeral.substr(0, static_cast<size_t>(end - numeral.data())), negative, hex));
    if (error != std::errc())
        return 0.0f;
    return toFloat(negative ? -value : value);
}

bool MyStrToK(std::string_view& token, std::string_view& rest, char separator)
{
    size_t start = 0;
    // Skipping every leading separator makes a run of them count as one: "a||b" yields "a" and
    // then "b", never an empty token between them.
    while (start < rest.size() && (rest[start] == ' ' || rest[start] == separator))
        ++start;
    rest.remove_prefix(start);
    const size_t end = rest.find(separator);
    // The last token is still valid when false is returned, so callers must use it before they
    // stop. It is empty if the text ended in a separator.
    if (end == std::string_view::npos) {
        token = rest;
        rest = {};
        return false;
    }
    token = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
}

bool GetNextLineData(std::string_view& text, std::string_view& line)
{
    // A text that ends in a newline is used up at this point, so no extra empty line is reported
    // after it. Empty lines in between do return true.
    if (text.empty())
        return false;
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        line = text;
        text = {};
    } else {
        line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
    }
    return true;
}

int SetBaseValue(std::string_view part, Brush* brush)
{
    if (part.size() > kMaxPartLength)
        return kParseRejected;
    const size_t blank = part.find(' ');
    if (blank == std::string_view::npos)
        return kParseNoBlank;
    const std::string_view name = part.substr(0, blank);
    if (name.size() > kMaxNameLength)
        return kParseUnknownName;
    for (int i = 0; i < BRUSH_SETTINGS_COUNT; ++i) {
        if (equalsIgnoreCase(name, BrushSettingsParam[i].cname)) {
            // The value is stored at once, so it stays even if input groups later in the line are
            // refused. Text that is not a number stores 0.
            brush->set_base_value(i, ParseNumber(part.substr(blank + 1)));
            return i;
        }
    }
    return kParseUnknownName;
}

int SetInputPara(std::string_view group, int setting, Brush* brush)
{
    if (group.size() > kMaxPartLength)
        return kParseRejected;
    group = skipLeading(group, " ");
    const size_t blank = group.find(' ');
    if (blank == std::string_view::npos)
        return kParseNoBlank;
    const std::string_view name = group.substr(0, blank);
    int input = -1;
    if (name.size() <= kMaxNameLength) {
        for (int i = 0; i < BRUSH_INPUTS_COUNT; ++i) {
            if (equalsIgnoreCase(name, InputParam[i].cname)) {
                input = i;
                break;
            }
        }
    }
    if (input < 0)
        return kParseUnknownName;

    std::string_view rest = group.substr(blank);
    // Counting the commas gives the number of points before any is parsed. With 2 to 8 points
    // allowed, a group holds 1 to 7 commas.
    size_t commas = 0;
    for (char c : rest)
        commas += (c == ',') ? 1 : 0;
    if (commas + 1 < 2 || commas + 1 > static_cast<size_t>(kMappingMaxPoints))
        return kParseRejected;
    const int n = static_cast<int>(commas) + 1;

    // The whole group is checked before anything is stored, so a bad group leaves the curve as it was.
    std::string_view points[kMappingMaxPoints];
    int parsed = 0;
    float previousX = 0.0f;
    bool more = true;
    // The bound on parsed keeps the writes inside points, as n is at most kMappingMaxPoints.
    while (more && parsed < n) {
        std::string_view token;
        more = MyStrToK(token, rest, ',');
        float x, y;
        if (!ParsePointText(token, &x, &y))
            return kParseRejected;
        // The negated comparison also refuses NaN, which ParseNumber can return for "nan". A NaN
        // in the first point is caught one step later, because no x compares as at or above it.
        if (parsed > 0 && !(x >= previousX))
            return kParseRejected;
        previousX = x;
        points[parsed++] = token;
    }
    // Doubled commas end here: "(0 0),,(1 1)" counts as three points but yields only two tokens.
    if (parsed != n)
        return kParseRejected;

    // The count goes first and the points follow in ascending order, because Mapping::set_point
    // refuses an index at or past the count and compares each x with the point before it.
    brush->set_mapping_n(setting, input, n);
    for (int k = 0; k < n; ++k)
        SetParaValue(setting, input, k, points[k], brush);
    return 0;
}

int SetParaValue(int setting, int input, int index, std::string_view point, Brush* brush)
{
    // Parsed again from the text, so this also works for a single point that SetInputPara has not
    // checked.
    float x, y;
    if (!ParsePointText(point, &x, &y))
        return kParseNoBlank;
    brush->set_mapping_point(setting, input, index, x, y);
    return 0;
}

void ParseBrushLine(std::string_view line, Brush* brush)
{
    if (line.size() > kMaxLineLength)
        return;
    // A line is a C string to its writers: nothing after a NUL counts.
    const size_t nul = line.find('\0');
    if (nul != std::string_view::npos)
        line = line.substr(0, nul);
    if (line.find('|') == std::string_view::npos) {
        SetBaseValue(line, brush);
        return;
    }
    std::string_view rest = line;
    std::string_view part;
    // For "opaque 0.5|pressure (0 0), (1 1)" the first part sets base value 0.5 and returns index
    // 0; the second then gives setting 0 a two-point curve for pressure. A refused group does not
    // stop the groups after it.
    bool more = MyStrToK(part, rest, '|');
    const int setting = SetBaseValue(part, brush);
    while (more) {
        more = MyStrToK(part, rest, '|');
        if (setting >= 0)
            SetInputPara(part, setting, brush);
    }
}

void LoadBrushText(std::string_view text, BrushTextKind kind, Brush* brush)
{
    std::string_view line;
    while (GetNextLineData(text, line)) {
        // A plain file keeps its carriage returns. They do no harm at the end of a line, since
        // ParseNumber stops at them and a point is cut at its last parenthesis.
        if (kind == BrushTextKind::PackageEntry) {
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.size() <= 1)
                continue;
        } else if (line.empty()) {
            continue;
        }
        ParseBrushLine(line, brush);
    }
}

int LoadBrushSetting(const char* path, Brush* brush)
{
    if (!path || !brush)
        return -1;
    // Non-blocking so that a FIFO or device at the path cannot stall the open; only regular files are read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxBrushTextSize) {
        ::close(fd);
        return -1;
    }
    std::string text;
    char buffer[4096];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        // Checked again while reading, because the file may have grown since fstat reported its
        // size.
        if (text.size() > kMaxBrushTextSize) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed)
        return -1;
    // Parsing starts only once the whole file is in memory, which is what leaves the brush
    // unchanged when a read fails.
    LoadBrushText(text, BrushTextKind::PlainFile, brush);
    brush->set_source_name(path);
    return 0;
}

}  // namespace brushengine
