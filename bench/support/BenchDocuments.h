#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tavrin::bench {

// The run's documents, in one folder of their own that goes when the program ends: a run leaves hundreds of
// megabytes behind otherwise.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // A path in the folder where no file stands yet (an earlier one of that name is removed).
    std::string Document(const std::string& name) const
    {
        const std::string path = (m_path.empty() ? std::string("/tmp") : m_path) + "/" + name;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return path;
    }

private:
    std::string m_path;
};

}  // namespace tavrin::bench
