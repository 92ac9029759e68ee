#pragma once
// One private X server per test and a sandbox for the program under test.
#include "X11Session.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_display.start(1280, 1024, &error)) << error;
        m_sandbox = std::make_unique<AppSandbox>(m_display.name());
    }

    AppSandbox& sandbox() { return *m_sandbox; }

    // Starts the program and waits for its main window; false (with the reason logged) when it does not show.
    bool launchAndWaitForWindow(ChildProcess* app, const std::string& tag, const std::string& title = "Untitled")
    {
        if (!sandbox().launch(app, tag))
            return false;
        std::string id = sandbox().waitForWindow("^" + title + "$", 60000, app->pid());
        if (id.empty())
            ADD_FAILURE() << "no window \"" << title << "\"; stderr: " << sandbox().stderrOf(tag);
        m_mainWindow = id;
        return !id.empty();
    }

    // Gives a window the keyboard and types keys to it (there is no window manager to do the focusing).
    void pressKeysIn(const std::string& windowId, const std::vector<std::string>& keys)
    {
        sandbox().xdotool({"windowfocus", "--sync", windowId});
        for (const std::string& key : keys)
            sandbox().xdotool({"key", key});
    }

    // Ends the program as the session would and expects a clean exit.
    void terminate(ChildProcess* app)
    {
        app->sendSignal(SIGTERM);
        ExitStatus status;
        ASSERT_TRUE(app->wait(60000, &status)) << "did not end after SIGTERM";
        EXPECT_TRUE(status.exited) << "signal " << status.signal;
        EXPECT_EQ(status.code, 0);
    }

    XvfbDisplay m_display;
    std::unique_ptr<AppSandbox> m_sandbox;
    std::string m_mainWindow;
};

} // namespace tavrin::test
