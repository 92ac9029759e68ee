// brushpack --conf <canvora.conf> --out <brush.dat> <brush text>...
//
// Writes the brush package: one entry "<name>.bru" per brush text file <name>.bru, encrypted with the
// package password from the configuration. Every entry ends with a newline. The archive is written
// beside the target and renamed over it, so a failed run leaves the previous package. The password is
// never printed.
#include "BrushPackageWriter.h"
#include "ConfSetting.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Brush names become entry names "<name>.bru" and preview names "<name>_prev.png", built by the
// application in 64-byte buffers.
constexpr size_t kMaxBrushName = 59;
constexpr size_t kMaxBrushText = 1024 * 1024;

int fail(const std::string& message)
{
    std::fprintf(stderr, "brushpack: %s\n", message.c_str());
    return 1;
}

bool readFile(const std::string& path, std::string* content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!in.good() && !in.eof())
        return false;
    *content = buffer.str();
    return true;
}

bool validName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxBrushName)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace

int main(int argc, char** argv)
{
    std::string confPath, outPath;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--conf" && i + 1 < argc)
            confPath = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            outPath = argv[++i];
        else if (arg.rfind("--", 0) == 0)
            return fail("unknown option " + arg);
        else
            inputs.push_back(arg);
    }
    if (confPath.empty() || outPath.empty() || inputs.empty())
        return fail("usage: brushpack --conf <canvora.conf> --out <brush.dat> <brush text>...");

    std::string conf, password;
    if (!readFile(confPath, &conf))
        return fail("cannot read " + confPath);
    if (!brushengine::FindConfSetting(conf, brushengine::kBrushPackagePasswordKey, &password) || password.empty())
        return fail(confPath + " has no " + std::string(brushengine::kBrushPackagePasswordKey));

    std::map<std::string, std::string> byName;
    for (const auto& input : inputs) {
        const std::string name = std::filesystem::path(input).stem().string();
        if (!validName(name))
            return fail("brush name '" + name + "' must be 1 to 59 letters, digits, '_' or '-'");
        std::string text;
        if (!readFile(input, &text))
            return fail("cannot read " + input);
        if (text.size() > kMaxBrushText)
            return fail(input + " is larger than a brush text may be");
        if (text.empty() || text.back() != '\n')
            text += '\n';
        if (!byName.emplace(name + ".bru", std::move(text)).second)
            return fail("brush '" + name + "' is given twice");
    }

    const BrushPackageWriter::Entries entries(byName.begin(), byName.end());
    const std::string temporary = outPath + ".partial";
    if (!BrushPackageWriter::Write(temporary, entries, password)) {
        std::remove(temporary.c_str());
        return fail("cannot write " + temporary);
    }
    std::error_code error;
    std::filesystem::rename(temporary, outPath, error);
    if (error) {
        std::remove(temporary.c_str());
        return fail("cannot replace " + outPath + ": " + error.message());
    }
    std::printf("brushpack: %zu brushes in %s\n", entries.size(), outPath.c_str());
    return 0;
}
