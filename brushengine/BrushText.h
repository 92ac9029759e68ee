// The brush text: one line per setting, "name value", optionally followed by input groups
// "|input (x y), (x y)..." that give the setting's curve for that input. Names match ignoring case.
//
// Text is outside input: every limit below is checked, and a line or group that breaks one is ignored
// rather than cut, so nothing is read or written outside its text and the brush stays usable.
#pragma once

#include <cstddef>
#include <string_view>

namespace brushengine {

class Brush;

constexpr size_t kMaxNameLength = 29;
constexpr size_t kMaxPartLength = 499;
constexpr size_t kMaxPointXLength = 49;
constexpr size_t kMaxLineLength = 1023;
// Brush texts are a few hundred bytes; anything past this is not a brush text.
constexpr size_t kMaxBrushTextSize = 1024 * 1024;

// Results of the line parser. SetBaseValue returns the setting index or one of these.
constexpr int kParseNoBlank = -1;
constexpr int kParseUnknownName = -2;
constexpr int kParseRejected = -3;  // over a length limit, or an input group whose points do not hold

// Reads a number as the C library's atof does (leading white space, the longest numeric prefix, 0 when
// there is none), independent of the locale. Values beyond the float range become infinite.
float ParseNumber(std::string_view text);

// The tokenizer: skips leading blanks and separators, puts the text up to the next separator (or to the
// end) into token and advances rest past that separator. False when the token ran to the end.
bool MyStrToK(std::string_view& token, std::string_view& rest, char separator);

// The next line of text (up to a newline or the end, newline excluded), text advanced past it. False
// when no text is left. A final line without a newline is a line too.
bool GetNextLineData(std::string_view& text, std::string_view& line);

int SetBaseValue(std::string_view part, Brush* brush);
int SetInputPara(std::string_view group, int setting, Brush* brush);
int SetParaValue(int setting, int input, int index, std::string_view point, Brush* brush);

// One line; groups are applied only when the line's setting part named a setting.
void ParseBrushLine(std::string_view line, Brush* brush);

enum class BrushTextKind {
    PlainFile,     // every non-empty line counts; only the newline is removed
    PackageEntry,  // a carriage return before the newline is dropped; lines of 0 or 1 characters are skipped
};
void LoadBrushText(std::string_view text, BrushTextKind kind, Brush* brush);

// Reads a brush text file into the brush and records the path as its source. 0, or -1 (brush unchanged)
// when the file cannot be read as a brush text (missing, not a regular file, larger than kMaxBrushTextSize).
int LoadBrushSetting(const char* path, Brush* brush);

}  // namespace brushengine
