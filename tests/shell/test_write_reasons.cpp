// Why a file cannot be written or read, as the messages tell the user: found on the real file system.
#include "AppController.h"
#include "TempDir.h"

#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

TEST(WriteReasons, ErrorNumbersInTheUsersWords)
{
    // The flag chooses the wording as well as the number: ENOENT is put down to the folder when
    // writing, since a new file may be missing, but to the file itself when reading. EDQUOT shares
    // the words of ENOSPC.
    struct Case {
        int error;
        bool writing;
        const char* words;
    } cases[] = {
        {ENOSPC, true, "the disk is full"},
        {EDQUOT, true, "the disk is full"},
        {EROFS, true, "the disk is read-only"},
        {EACCES, true, "you do not have permission to write there"},
        {EPERM, false, "you do not have permission to read it"},
        {ENOENT, true, "the folder does not exist"},
        {ENOENT, false, "it does not exist"},
        {EISDIR, false, "it is a folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppController::reasonForErrno(c.error, c.writing).toStdString(), c.words) << c.error;
}

TEST(WriteReasons, WhatStandsInTheWayOfAWriteOrARead)
{
    tavrin::test::TempDir dir;
    const std::string folder = dir.file("pictures");
    fs::create_directories(folder);
    std::ofstream(dir.file("plain")) << "x";
    std::ofstream(folder + "/kept.trdb") << "x";
    fs::create_directories(folder + "/inner");
    struct Case {
        std::string path;
        std::string reason;  // "" when nothing stands in the way
    } cases[] = {
        {folder + "/new.trdb", ""},
        {folder + "/kept.trdb", ""},
        {dir.file("missing") + "/new.trdb", "the folder " + dir.file("missing") + " does not exist"},
        {dir.file("plain") + "/new.trdb", dir.file("plain") + " is not a folder"},
        {folder + "/inner", folder + "/inner is a folder"},
    };
    // The first case names a file that does not exist yet, so a trial write there could leave one.
    // The count after the loop must still be 2: kept.trdb and inner.
    for (const Case& c : cases)
        EXPECT_EQ(AppController::writeProblem(q(c.path)).toStdString(), c.reason) << c.path;
    // Nothing is left behind by the trial write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    EXPECT_EQ(AppController::readProblem(q(folder + "/kept.trdb")).toStdString(), "");
    EXPECT_EQ(AppController::readProblem(q(folder + "/gone.trdb")).toStdString(), "it does not exist");

    // The superuser passes permission checks, so the mode cases come last: the skip returns from
    // the test here, after the checks above have run.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ::chmod((folder + "/kept.trdb").c_str(), 0444);
    // Mode 0444 is on the file while its folder is still writable, so the reason names the file.
    EXPECT_EQ(AppController::writeProblem(q(folder + "/kept.trdb")).toStdString(), "the file is read-only");
    ::chmod((folder + "/kept.trdb").c_str(), 0);
    EXPECT_EQ(AppController::readProblem(q(folder + "/kept.trdb")).toStdString(),
              "you do not have permission to read it");
    ::chmod(folder.c_str(), 0555);
    // Mode 0555 lets names in the folder be looked up but none be created, so the reason names the
    // folder. The modes are put back afterwards because entries cannot be deleted from a folder
    // without write permission.
    EXPECT_EQ(AppController::writeProblem(q(folder + "/new.trdb")).toStdString(),
              "the folder " + folder + " is read-only: you do not have permission to write in it");
    ::chmod(folder.c_str(), 0755);
    ::chmod((folder + "/kept.trdb").c_str(), 0644);
}

} // namespace
