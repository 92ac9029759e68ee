#include "FileHelpers.h"

#include "CCFileUtils.h"

#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// An absolute value of an XDG variable, else the fallback (relative values are to be ignored).
std::string xdgFolder(const char* variable, const std::string& fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    return fallback;
}

// The folder exists (made with mode 0700 when missing), is a real folder of this user and nobody else may enter.
bool privateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string getDocumentPath()
{
    // Qt reads and parses the user's folder settings (compiling a pattern) at every call; its answer is kept
    // until HOME, the settings folder or that file changes.
    struct Source {
        std::string home, config;
        bool settings = false;
        struct stat file {};
        bool operator==(const Source& o) const
        {
            return home == o.home && config == o.config && settings == o.settings &&
                   (!settings || (file.st_ino == o.file.st_ino && file.st_size == o.file.st_size &&
                                  file.st_mtim.tv_sec == o.file.st_mtim.tv_sec &&
                                  file.st_mtim.tv_nsec == o.file.st_mtim.tv_nsec));
        }
    };
    Source now;
    now.home = homeFolder();
    now.config = xdgFolder("XDG_CONFIG_HOME", now.home + "/.config");
    now.settings = ::stat((now.config + "/user-dirs.dirs").c_str(), &now.file) == 0;
    static std::mutex mutex;
    static Source known;
    static std::string answer;
    std::lock_guard<std::mutex> lock(mutex);
    if (!answer.empty() && now == known)
        return answer;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    answer = documents.isEmpty() ? now.home + "/Documents" : documents.toStdString();
    known = now;
    return answer;
}

namespace {

// base/Tavrin, made (mode 0700: only the user may read documents and their history) when missing.
std::string ownFolder(const std::string& base)
{
    const std::string path = base + "/Tavrin";
    std::error_code ignored;
    fs::create_directories(base, ignored);
    ::mkdir(path.c_str(), 0700);
    return path;
}

} // namespace

std::string getCachesPath()
{
    return ownFolder(xdgFolder("XDG_STATE_HOME", homeFolder() + "/.local/state"));
}

std::string getAppDataPath()
{
    return ownFolder(xdgFolder("XDG_DATA_HOME", homeFolder() + "/.local/share"));
}

std::string getTempPath()
{
    // A folder named by the user id in the shared temp folder, checked to be ours; when someone else holds
    // that name, one under the caches folder instead.
    const std::string shared = xdgFolder("TMPDIR", "/tmp") + "/Tavrin-" + std::to_string(::getuid());
    if (privateFolder(shared))
        return shared + "/";
    const std::string own = getCachesPath() + "/tmp";
    if (privateFolder(own))
        return own + "/";
    return "";
}

std::string getPathForResource(const char* name, const char* type)
{
    if (!name || !*name)
        return "";
    std::string file = name;
    if (type && *type)
        file += std::string(".") + type;
    // Names may not leave the resource folder.
    if (file.find('/') != std::string::npos)
        return "";
    cocos2d::CCFileUtils* files = cocos2d::CCFileUtils::sharedFileUtils();
    const std::string full = files->fullPathForFilename(file.c_str());
    if (!files->isAbsolutePath(full) || !files->isFileExist(full))
        return "";
    return full;
}

std::string configFavouriteBrushFile()
{
    const std::string path = getAppDataPath() + "/favouritebrushconfig.txt";
    std::error_code error;
    if (fs::exists(path, error))
        return path;
    // An earlier version's file in Documents is the user's choice: it moves (a copy when another disk holds
    // it, removed only once the copy stands).
    const std::string old = getDocumentPath() + "/favouritebrushconfig.txt";
    if (fs::is_regular_file(old, error)) {
        fs::rename(old, path, error);
        if (!error)
            return path;
        if (CopyFile(old.c_str(), path.c_str())) {
            fs::remove(old, error);
            return path;
        }
    }
    const std::string seed = getPathForResource("favouritebrushconfig", "txt");
    if (!seed.empty())
        CopyFile(seed.c_str(), path.c_str());
    return path;
}

double getTimeSince1970()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool CopyFile(const char* src, const char* dst)
{
    if (!src || !dst)
        return false;
    std::error_code error;
    if (fs::exists(dst, error) && fs::equivalent(src, dst, error))
        return false;
    fs::remove(dst, error);
    if (fs::copy_file(src, dst, fs::copy_options::overwrite_existing, error))
        return true;
    fs::remove(dst, error);
    return false;
}

void RemoveFile(const char* path)
{
    if (!path)
        return;
    std::error_code ignored;
    fs::remove_all(path, ignored);
}
