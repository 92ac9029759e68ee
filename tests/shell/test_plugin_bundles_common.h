#pragma once
// A PlugIns folder made for a test from the fixture libraries: two tool plug-ins, one library without
// GetPlugin, one file that is no library, and entries that are not plug-in files at all.
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class PluginFolder {
public:
    PluginFolder()
    {
        namespace fs = std::filesystem;
        fs::create_directories(folder());
        // Names chosen so that file-name order differs from the order the fixtures were built in.
        fs::copy_file(std::string(PLUGIN_FIXTURE_DIR) + "/second.so", folder() + "/b_second.so");
        fs::copy_file(std::string(PLUGIN_FIXTURE_DIR) + "/first.so", folder() + "/a_first.so");
        fs::copy_file(std::string(PLUGIN_FIXTURE_DIR) + "/nogetplugin.so", folder() + "/c_nogetplugin.so");
        std::ofstream(folder() + "/d_notelf.so") << "this is no shared library\n";
        std::ofstream(folder() + "/readme.txt") << "not a plug-in\n";
        fs::create_directory(folder() + "/e_folder.so");
        ::setenv("TAVRIN_FIXTURE_PLUGIN_LOG", log().c_str(), 1);
    }
    ~PluginFolder() { ::unsetenv("TAVRIN_FIXTURE_PLUGIN_LOG"); }

    std::string folder() const { return m_dir.path() + "/PlugIns"; }
    std::string log() const { return m_dir.path() + "/plugins.log"; }
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    tavrin::test::TempDir m_dir;
};
