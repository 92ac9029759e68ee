#include "DocumentCopy.h"

#include "GatheringVfs.h"
#include "PathNames.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string AbsolutePath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    // A target that does not exist yet: resolve its folder.
    if (realpath(FolderOf(path).c_str(), resolved))
        return std::string(resolved) + "/" + BaseNameOf(path);
    return path;
}

int SyncPath(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int r = fsync(fd);
    close(fd);
    return r;
}

int BackupInto(const std::string& source, const std::string& temp)
{
    GatheringVfs gathering;
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    int result = -1;
    if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(temp.c_str(), &to, SQLITE_OPEN_READWRITE, gathering.Name()) == SQLITE_OK) {
        sqlite3_busy_timeout(from, 5000);
        // The source's pages come from its mapping instead of one read each.
        sqlite3_exec(from, "PRAGMA mmap_size = 2147418112", nullptr, nullptr, nullptr);
        // The copy replaces the target only after the sync below, so a crash before then leaves the target as it
        // was and the copy needs neither a journal nor syncs of its own.
        sqlite3_exec(to, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(to, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        // Each page is written once: a small cache keeps the pages passing through in the processor's caches.
        sqlite3_exec(to, "PRAGMA cache_size = 64", nullptr, nullptr, nullptr);
        if (sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main")) {
            const int step = sqlite3_backup_step(backup, -1);
            const int finish = sqlite3_backup_finish(backup);
            // Synced through the connection's own file, so that every write it gathered is on disk too.
            sqlite3_file* file = nullptr;
            if (step == SQLITE_DONE && finish == SQLITE_OK &&
                sqlite3_file_control(to, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
                file->pMethods && file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK)
                result = 0;
        }
        if (result != 0)
            std::printf("document copy failed: %s\n", sqlite3_errmsg(to));
    }
    sqlite3_close(to);
    sqlite3_close(from);
    return result;
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return AbsolutePath(a) == AbsolutePath(b);
}

int CopyDocumentFile(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty() || target.back() == '/' || IsSameFile(source, target))
        return -1;
    struct stat st {};
    if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const std::string folder = FolderOf(target);
    std::string pattern = folder + "/." + BaseNameOf(target) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return -1;
    // mkstemp makes the file private; the copy gets the target's mode, or what a new file would get.
    struct stat old {};
    mode_t mode;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    close(fd);
    const std::string temp(name.data());
    if (BackupInto(source, temp) != 0 || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    // The rename itself lasts only once the folder's entry is on disk.
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
    return 0;
}
