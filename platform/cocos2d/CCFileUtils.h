#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace cocos2d {

// Finds resource files. The search paths default to the bundle's Resources folder beside the executable's bin/
// folder (bin/../Resources/), found from /proc/self/exe; tests and tools set their own.
class CCFileUtils {
public:
    static CCFileUtils* sharedFileUtils();
    static void purgeFileUtils();

    // An absolute path is answered as it is; otherwise the first search path holding the file (remembered until
    // the search paths change), or the name unchanged when none does.
    std::string fullPathForFilename(const char* pszFileName);
    // A regular file at the absolute path, or under one of the search paths.
    bool isFileExist(const std::string& strFilePath);
    bool isAbsolutePath(const std::string& strPath);

    void setSearchPaths(const std::vector<std::string>& searchPaths);
    void addSearchPath(const char* path);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }

private:
    CCFileUtils();
    void forgetFound();
    std::vector<std::string> m_searchPaths;  // each ends with '/'
    std::mutex m_foundMutex;
    std::map<std::string, std::string> m_found;  // name -> full path of the file found
};

} // namespace cocos2d
