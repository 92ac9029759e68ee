/*
 * Prepares the caches folder, takes the one-instance lock in it, tries out the canvas resources
 * and settles where documents of earlier runs go. The folder must exist before
 * InstanceLock::acquire, which creates its file there but makes no folders. The working document
 * and the last-run copy have fixed names in that folder: takeOverLastRun renames the first to the
 * second, while moveEarlierWorkingFiles and keepAsRecovered move documents to names that are still
 * free. SQLite finds a journal by the document's name, so side files are moved along with their
 * document.
 */
#include "StartupChecks.h"

#include "canvora/canvora.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string documentName(double number)
{
    // Six decimals are part of the name: 1374142160.064110 gives "/1374142160.064110.trdb". The
    // leading slash lets callers append it straight to a folder.
    char name[64];
    std::snprintf(name, sizeof name, "/%f.trdb", number);
    return name;
}

// mkdir -p, the last component with the given mode.
bool makeFolders(const std::string& folder, mode_t mode)
{
    // Starting at 1 skips the root slash: "/home/a/b" makes "/home" and "/home/a" here with mode
    // 0755, then "/home/a/b" below with the given mode. A component that exists already keeps its
    // mode.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

bool readableFile(const std::string& path)
{
    // stat follows links, so a link to a regular file passes, while a folder or a device does not.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool settingsHavePassword(const std::string& settingsPath)
{
    std::ifstream in(settingsPath);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // 22 is the length of the key. The value after the equals sign is not looked at.
        if (line.compare(start, 22, "brush_package_password") == 0 && line.find('=', start) != std::string::npos)
            return true;
    }
    return false;
}

bool exists(const std::string& path)
{
    // lstat does not follow links, so even a dangling link counts as a taken name.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Copies from into a new file to (never over one), synced; false with errno set.
bool copyToNewFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL makes a taken name fail with EEXIST, which keepAsRecovered relies on to try its next
    // number.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        // write may take less than it was given: with 65536 bytes read and 40000 written, the next
        // round writes the other 25536.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                ok = false;
            else
                done += w;
        }
        if (!ok)
            break;
    }
    // The copy has to be on disk before moveToNewPath removes the source.
    ok = ok && ::fsync(out) == 0;
    // Saved because the close and unlink calls below may overwrite errno.
    const int err = errno;
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(to.c_str());
        errno = err;
    }
    return ok;
}

// Moves from to a path no file has (the caller checked): a hard link where the folder is on the same disk, so
// nothing is ever replaced, else a copy; then from goes.
bool moveToNewPath(const std::string& from, const std::string& to)
{
    // If another process takes the name first, both the link and the copy fail, leaving EEXIST in
    // errno for the caller.
    if (::link(from.c_str(), to.c_str()) != 0 && !copyToNewFile(from, to))
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

std::string unusedNameBeside(const std::string& path, const std::string& suffix)
{
    std::string name = path + suffix;
    // Nothing is created here, so the name is only known to be free at the moment of the check.
    for (int n = 2; exists(name); ++n)
        name = path + suffix + "-" + std::to_string(n);
    return name;
}

std::string keepAsRecovered(const std::string& document, const std::string& folder, const std::string& stamp,
                            std::string* error)
{
    const std::string base = folder + "/Recovered " + stamp;
    for (int n = 1; n < 10000; ++n) {
        const std::string name = base + (n == 1 ? "" : " " + std::to_string(n)) + ".trdb";
        // A stray journal blocks the name too, because SQLite would take it for the moved
        // document's own.
        if (exists(name) || exists(name + "-journal"))
            continue;
        if (!moveToNewPath(document, name)) {
            if (errno == EEXIST)
                continue;  // taken meanwhile
            if (error)
                *error = std::string(std::strerror(errno));
            return {};
        }
        // An unfinished transaction's journal goes with it, so the document opens as it was committed.
        const std::string journal = document + "-journal";
        // The document has already moved, so a journal that cannot follow is only logged and the
        // new path is still returned.
        if (exists(journal) && !moveToNewPath(journal, name + "-journal"))
            std::fprintf(stderr, "Tavrin: cannot move %s beside %s: %s\n", journal.c_str(), name.c_str(),
                         std::strerror(errno));
        return name;
    }
    if (error)
        *error = "every name is taken";
    return {};
}

std::vector<std::string> moveEarlierWorkingFiles(const std::string& oldFolder, const std::string& folder)
{
    std::vector<std::string> left;
    // If both folders were the same, each document would find its own name taken and be reported
    // as left behind.
    if (oldFolder.empty() || oldFolder == folder)
        return left;
    for (const std::string& name : {documentName(1374142160.064110), documentName(1374142160.000000)}) {
        const std::string from = oldFolder + name, to = folder + name;
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (exists(to) || exists(to + "-journal") || !moveToNewPath(from, to)) {
            // Asked again so that a document that vanished in the meantime is not reported.
            if (exists(from))
                left.push_back(from);
            continue;
        }
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (exists(from + suffix) && !moveToNewPath(from + suffix, to + suffix))
                std::fprintf(stderr, "Tavrin: cannot move %s%s beside %s: %s\n", from.c_str(), suffix, to.c_str(),
                             std::strerror(errno));
    }
    return left;
}

std::string workingDocumentPath(const std::string& cachesFolder)
{
    return cachesFolder + documentName(1374142160.064110);
}

std::string lastRunDocumentPath(const std::string& cachesFolder)
{
    return cachesFolder + documentName(1374142160.000000);
}

std::string prepareCachesFolder(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        // Only a missing folder is made; any other stat error is reported as it is. The second
        // stat fills st for the folder check below.
        if (errno != ENOENT || !makeFolders(folder, 0700) || ::stat(folder.c_str(), &st) != 0)
            return "Tavrin cannot create its cache folder " + folder + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return "Tavrin cannot use its cache folder " + folder + ": it is not a folder";
    // Creating files in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "Tavrin cannot write to its cache folder " + folder + ": " + std::strerror(errno);
    return {};
}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Result InstanceLock::acquire(const std::string& cachesFolder, std::string* error)
{
    // One object holds at most one lock. An earlier lock is given up even when the new attempt
    // then fails.
    release();
    std::string path = cachesFolder + "/instance.lock";
    // The file stays behind after release; only the lock on it tells whether an instance is
    // running.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = "Tavrin cannot open its lock file " + path + ": " + std::strerror(errno);
        return kFailed;
    }
    // LOCK_NB returns at once instead of waiting for the other instance. kHeldElsewhere leaves
    // *error untouched, so the caller words that case itself.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return kHeldElsewhere;
        if (error)
            *error = "Tavrin cannot lock " + path + ": " + std::strerror(err);
        return kFailed;
    }
    m_fd = fd;
    return kAcquired;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);  // closing drops the lock
        m_fd = -1;
    }
}

std::string checkCanvasResources(const std::string& brushPackagePath, const std::string& settingsPath)
{
    // The plain file checks come first, so XRD_Init is reached only when both files can be read.
    if (!readableFile(settingsPath) || !settingsHavePassword(settingsPath))
        return "Tavrin cannot start: the resource \"canvora.conf\" is missing or damaged (" + settingsPath + ")";
    if (!readableFile(brushPackagePath))
        return "Tavrin cannot start: the resource \"brush.dat\" is missing or damaged (" + brushPackagePath + ")";
    // The package is process-wide; the canvas view opens it again for itself.
    if (!XRD_Init(brushPackagePath.c_str()))
        return "Tavrin cannot start: the resource \"brush.dat\" is missing or damaged (" + brushPackagePath + ")";
    XRD_Exit();
    return {};
}

LastRunOutcome takeOverLastRun(const std::string& cachesFolder)
{
    const std::string p = workingDocumentPath(cachesFolder);
    const std::string q = lastRunDocumentPath(cachesFolder);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return LastRunOutcome::kNone;
    // A folder under Q's name is left alone; the rename then fails and P is kept in place.
    if (::lstat(q.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(q.c_str());
    if (::rename(p.c_str(), q.c_str()) != 0) {
        std::fprintf(stderr, "Tavrin: cannot move %s to %s (%s); opening it where it is\n", p.c_str(), q.c_str(),
                     std::strerror(errno));
        return LastRunOutcome::kKeptInPlace;
    }
    // SQLite's side files belong to the document they were written for.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // Old side files of Q go even when P has none, since SQLite could otherwise roll a stale
        // journal back into the new Q.
        std::string from = p + suffix, to = q + suffix;
        ::unlink(to.c_str());
        if (::access(from.c_str(), F_OK) == 0)
            ::rename(from.c_str(), to.c_str());
    }
    return LastRunOutcome::kOffered;
}
