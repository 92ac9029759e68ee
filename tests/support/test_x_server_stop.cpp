// Stopping the private X servers of the tests: a server that sleeps through the first request to end, as Xvfb
// does when the signal lands just before its wait for clients, is asked again, and one that never ends is
// killed. Either way the test's run ends instead of waiting on the server until its time limit.
#include "X11Session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace tavrin::test;

namespace {

// Stands in for Xvfb: gives a display number on the -displayfd descriptor, notes its pid and every SIGTERM, and
// ends on the one numbered FAKE_X_EXIT_ON (never when 0).
constexpr const char* kFakeServer = R"(#!/usr/bin/env bash
fd=$2
echo $$ > "$FAKE_X_DIR/pid"
terms=0
on_term() {
  terms=$((terms + 1))
  echo $terms > "$FAKE_X_DIR/terms"
  if [ "$FAKE_X_EXIT_ON" != 0 ] && [ $terms -ge "$FAKE_X_EXIT_ON" ]; then exit 0; fi
}
trap on_term TERM
echo 97 >&"$fd"
while :; do sleep 0.02; done
)";

class XServerStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string server = m_dir.file("Xvfb");
        std::ofstream(server) << kFakeServer;
        ASSERT_EQ(::chmod(server.c_str(), 0700), 0);
        m_path = m_dir.path() + ":" + std::getenv("PATH");
    }

    int noted(const char* what) const
    {
        const std::string text = readTextFile(m_dir.file(what));
        return text.empty() ? -1 : std::atoi(text.c_str());
    }

    bool serverGone() const
    {
        const int pid = noted("pid");
        return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
    }

    TempDir m_dir;
    std::string m_path;
};

struct Case {
    const char* what;
    int exitOn;     // the SIGTERM the server ends on, 0 for none
    int termsSeen;  // at least
};

const Case kCases[] = {
    {"ends when asked", 1, 1},
    {"sleeps through the first request", 2, 2},
    {"never ends by itself", 0, 2},
};

TEST_F(XServerStop, TheFixturesServerIsAskedAgainAndKilledIfItStays)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::remove(m_dir.file("terms").c_str());
        ::setenv("PATH", m_path.c_str(), 1);
        ::setenv("FAKE_X_DIR", m_dir.path().c_str(), 1);
        ::setenv("FAKE_X_EXIT_ON", std::to_string(c.exitOn).c_str(), 1);
        {
            XvfbDisplay display;
            std::string error;
            ASSERT_TRUE(display.start(64, 64, &error)) << error;
            EXPECT_EQ(display.name(), ":97");
        }
        EXPECT_GE(noted("terms"), c.termsSeen);
        EXPECT_TRUE(serverGone());
    }
}

TEST_F(XServerStop, TheTestLauncherIsAskedAgainAndKilledIfItStays)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::remove(m_dir.file("terms").c_str());
        int status = -1;
        const std::vector<uint8_t> out = runCapture(
            {TAVRIN_SOURCE_DIR "/tests/support/own-display", "sh", "-c", "echo \"$DISPLAY\""},
            {"PATH=" + m_path, "FAKE_X_DIR=" + m_dir.path(), "FAKE_X_EXIT_ON=" + std::to_string(c.exitOn),
             "TMPDIR=" + m_dir.path()},
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(out.begin(), out.end()), ":97\n");
        EXPECT_GE(noted("terms"), c.termsSeen);
        EXPECT_TRUE(serverGone());
    }
}

} // namespace
