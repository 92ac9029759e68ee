// The shipped library exports exactly the engine functions landed so far, each declared in canvora.h,
// and nothing of its insides.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of nm output: its type letter and the symbol's name.
struct DynamicSymbol {
    char type;
    std::string name;
};

// Runs nm on the library and parses what it prints. A failure is reported only through error, and
// the returned list may then be empty or partial, so callers assert that error is empty before
// they use the symbols.
std::vector<DynamicSymbol> DefinedDynamicSymbols(std::string& error)
{
    std::vector<DynamicSymbol> symbols;
    // -D reads the dynamic symbol table and --defined-only drops the imports. The single quotes
    // let both paths contain spaces.
    const std::string command = std::string("'") + NM_PROGRAM + "' -D --defined-only '" CANVORA_LIBRARY_FILE "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        error = "cannot run " + command;
        return symbols;
    }
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    // popen succeeds once the shell starts, so a missing nm program shows up only here, as a
    // non-zero exit status.
    if (pclose(pipe) != 0)
        error = "nm failed: " + command;
    // Lines are "<value> <type> <name>" (the value may be missing for absolute symbols).
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // Fields are counted from the end so that a missing value does no harm: both "0000 T name"
        // and "T name" give 'T' and "name". Lines without a one-letter field before the last are
        // skipped.
        if (f.size() >= 2 && f[f.size() - 2].size() == 1)
            symbols.push_back({f[f.size() - 2][0], f.back()});
    }
    return symbols;
}

// A file that can't be opened reads as an empty string; the tests catch that by asserting that the
// sets built from it are not empty.
std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> LandedExports()
{
    std::set<std::string> names;
    std::istringstream lines(ReadFile(EXPORTS_LANDED_FILE));
    std::string line;
    while (std::getline(lines, line)) {
        // On a blank line the first search gives npos, so everything is erased; the second then
        // gives npos too, and npos + 1 wraps to 0, a valid position in an empty string.
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

// Text without its /* */ and // comments, each comment left as a space.
std::string WithoutComments(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            // An unterminated block comment swallows the rest of the text.
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else if (text.compare(i, 2, "//") == 0) {
            // Stops on the newline rather than after it, so the line break is copied on the next
            // pass.
            i = text.find('\n', i);
            if (i == std::string::npos)
                i = text.size();
            out += ' ';
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The cast matters because isalnum is undefined for negative values, which a plain char may hold.
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Names the header declares as functions: XRD_ identifiers followed by "(".
std::set<std::string> DeclaredExports()
{
    const std::string code = WithoutComments(ReadFile(CANVORA_HEADER_FILE));
    std::set<std::string> names;
    for (size_t at = code.find("XRD_"); at != std::string::npos; at = code.find("XRD_", at + 1)) {
        // Skips a match inside a longer identifier, such as the tail of "MY_XRD_Name".
        if (at > 0 && IsWordChar(code[at - 1]))
            continue;
        size_t end = at;
        while (end < code.size() && IsWordChar(code[end]))
            ++end;
        size_t next = end;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])))
            ++next;
        // Spaces and line breaks may stand before the "(", but a name without one, such as the
        // constant XRD_TEXT_BUFFER_SIZE, is not collected.
        if (next < code.size() && code[next] == '(')
            names.insert(code.substr(at, end - at));
    }
    return names;
}

// rfind with position 0 can match only at the start, making it a prefix test. "_Z" begins mangled
// C++ names. The last two names carry the public XRD_ prefix, so they have to be listed in full.
bool IsInternalName(const std::string& name)
{
    return name.rfind("_Z", 0) == 0 || name.rfind("XR_", 0) == 0 || name.rfind("g_rand_", 0) == 0 ||
           name == "XRD_PaintLayer_CopyToContinuousMemory" || name == "XRD_GetTileMemory";
}

// nm's letters for code: T and t for text, W and w for weak symbols, i for indirect functions.
// Data letters such as D, B and R are left out.
bool IsFunction(char type)
{
    return type == 'T' || type == 't' || type == 'W' || type == 'w' || type == 'i';
}

TEST(ExportedSymbols, FunctionsAreExactlyTheLandedList)
{
    std::string error;
    const std::vector<DynamicSymbol> symbols = DefinedDynamicSymbols(error);
    ASSERT_TRUE(error.empty()) << error;
    std::set<std::string> functions;
    for (const DynamicSymbol& s : symbols) {
        if (IsFunction(s.type))
            functions.insert(s.name);
    }
    const std::set<std::string> landed = LandedExports();
    ASSERT_FALSE(landed.empty());
    // Set equality fails both ways, on an export missing from the list and on a listed name the
    // library lacks.
    EXPECT_EQ(functions, landed);
}

// Checks one direction only: the header may declare functions that are not in the landed list.
TEST(ExportedSymbols, EveryLandedExportIsDeclaredInTheHeader)
{
    const std::set<std::string> declared = DeclaredExports();
    ASSERT_FALSE(declared.empty());
    for (const std::string& name : LandedExports())
        EXPECT_TRUE(declared.count(name)) << name << " is not declared in canvora.h";
}

TEST(ExportedSymbols, NoInternalOrCxxNameIsVisible)
{
    std::string error;
    const std::vector<DynamicSymbol> symbols = DefinedDynamicSymbols(error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(symbols.empty());
    // Looks at symbols of every type, so an internal variable fails here although the function
    // test ignores it.
    for (const DynamicSymbol& s : symbols)
        EXPECT_FALSE(IsInternalName(s.name)) << s.name << " (" << s.type << ") is exported";
}

}  // namespace
