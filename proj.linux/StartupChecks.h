#pragma once
#include <string>
#include <vector>

// What start-up checks before it touches anything: the caches folder, the one-instance lock in it, the
// resources the canvas needs, and the working document an earlier run left behind.

// The working document and the last-run copy inside the caches folder.
std::string workingDocumentPath(const std::string& cachesFolder);
std::string lastRunDocumentPath(const std::string& cachesFolder);

// Makes the caches folder (mode 0700) when it is missing and checks that it is a folder this user can write.
// Returns "" when it is usable, else a message that names it.
std::string prepareCachesFolder(const std::string& folder);

// An exclusive lock on "instance.lock" in the caches folder, held while the object lives.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum Result { kAcquired, kHeldElsewhere, kFailed };
    // kFailed also sets *error to a message naming the lock file.
    Result acquire(const std::string& cachesFolder, std::string* error);
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// "" when the brush package and the engine's settings file are there and readable and the package opens,
// else a message naming the file at fault.
std::string checkCanvasResources(const std::string& brushPackagePath, const std::string& settingsPath);

// The last run's working document P becomes the last-run copy Q by renaming (a stale Q goes first).
enum class LastRunOutcome {
    kNone,         // no working document of an earlier run
    kOffered,      // Q now holds it; the question is to be asked
    kKeptInPlace,  // the rename failed: P stays, to be opened as it is
};
LastRunOutcome takeOverLastRun(const std::string& cachesFolder);

// Moves a document left by an earlier run (and its journal) into folder as "Recovered <stamp>.trdb", never over
// an existing file: "Recovered <stamp> 2.trdb" and so on. Its new path, or "" with *error set; the document
// stays where it was when it could not be moved.
std::string keepAsRecovered(const std::string& document, const std::string& folder, const std::string& stamp,
                            std::string* error);

// Moves the working document and the last-run copy (with SQLite's side files) that an earlier version left in
// oldFolder into folder, where that name is free there. Returns the documents that stay in oldFolder because
// folder holds one of that name already (the caller keeps them elsewhere), or that could not be moved.
std::vector<std::string> moveEarlierWorkingFiles(const std::string& oldFolder, const std::string& folder);

// A name beside path that no file has yet: path + suffix, then path + suffix + "-2" and so on.
std::string unusedNameBeside(const std::string& path, const std::string& suffix);
