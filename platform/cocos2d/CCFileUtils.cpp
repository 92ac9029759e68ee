/*
 * Turns relative resource names into full paths by trying each search directory in order, through
 * one shared object created on first use. Hits are kept in m_found, guarded by m_foundMutex, and
 * both ways of changing the search paths clear that map first. Misses are not stored, so a file
 * that appears later is still found.
 */
#include "CCFileUtils.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace cocos2d {

namespace {

CCFileUtils* s_fileUtils = nullptr;

std::string withSlash(std::string path)
{
    // Lookups build a path as dir + name, which needs the slash; an empty path stays empty.
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

bool isRegularFile(const std::string& path)
{
    // The error_code overload answers false for a path that is missing or can't be examined,
    // instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

CCFileUtils* CCFileUtils::sharedFileUtils()
{
    if (!s_fileUtils)
        s_fileUtils = new CCFileUtils();
    return s_fileUtils;
}

void CCFileUtils::purgeFileUtils()
{
    // The next sharedFileUtils call builds a new object with the default path, so custom search
    // paths are lost.
    delete s_fileUtils;
    s_fileUtils = nullptr;
}

CCFileUtils::CCFileUtils()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An executable at /opt/app/bin/game gives /opt/app/Resources/. If the link can't be read, the
    // list stays empty and relative names come back unchanged.
    if (!ec)
        m_searchPaths.push_back(withSlash((exe.parent_path().parent_path() / "Resources").string()));
}

bool CCFileUtils::isAbsolutePath(const std::string& strPath)
{
    return !strPath.empty() && strPath[0] == '/';
}

std::string CCFileUtils::fullPathForFilename(const char* pszFileName)
{
    if (!pszFileName)
        return std::string();
    const std::string name(pszFileName);
    if (name.empty() || isAbsolutePath(name))
        return name;
    // Where a file was found is remembered until the search paths change: screens look up the same pictures
    // many times, each a file system call per search path. A file that has gone since fails where it is read.
    {
        std::lock_guard<std::mutex> lock(m_foundMutex);
        auto it = m_found.find(name);
        if (it != m_found.end())
            return it->second;
    }
    for (const std::string& dir : m_searchPaths) {
        const std::string candidate = dir + name;
        if (isRegularFile(candidate)) {
            std::lock_guard<std::mutex> lock(m_foundMutex);
            m_found[name] = candidate;
            return candidate;
        }
    }
    return name;
}

bool CCFileUtils::isFileExist(const std::string& strFilePath)
{
    if (strFilePath.empty())
        return false;
    if (isAbsolutePath(strFilePath))
        return isRegularFile(strFilePath);
    for (const std::string& dir : m_searchPaths) {
        if (isRegularFile(dir + strFilePath))
            return true;
    }
    return false;
}

void CCFileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    forgetFound();
    m_searchPaths.clear();
    for (const std::string& p : searchPaths)
        addSearchPath(p.c_str());
}

void CCFileUtils::forgetFound()
{
    std::lock_guard<std::mutex> lock(m_foundMutex);
    m_found.clear();
}

void CCFileUtils::addSearchPath(const char* path)
{
    forgetFound();
    if (path && *path)
        m_searchPaths.push_back(withSlash(path));
}

} // namespace cocos2d
