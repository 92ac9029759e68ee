/*
 * Starts a real AppController for a test and takes it down again. SetUp only prepares folders,
 * settings and startup, so a test calls launch() itself before it touches m_controller. TearDown
 * shuts the controller down first, then clears the plug-in folder and the XDG variables.
 */
#pragma once
// A launched controller (window, GL view, scene, fresh document) in folders of the test's own.
#include "AppController.h"
#include "AppDelegate.h"
#include "ShellTestSupport.h"
#include "StartupChecks.h"
#include "TempDir.h"

#include <QMainWindow>
#include <QSettings>

#include <cstdlib>
#include <memory>

class LaunchedControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::app();
        shelltest::useTestFolders(m_dir.path());
        QSettings().clear();
        shelltest::quietStartup();
    }

    void TearDown() override
    {
        shutdown();
        AppController::setPlugInsFolder({});
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    void launch()
    {
        m_controller = std::make_unique<AppController>();
        ASSERT_EQ(m_controller->applicationDidFinishLaunching(shelltest::launchEnvironment(caches())), 0);
        ASSERT_NE(m_controller->getGLView(), nullptr);
        QTest::qWait(50);
    }

    std::string caches() const { return m_dir.path() + "/cache/Tavrin"; }

    void shutdown()
    {
        if (m_controller)
            m_controller->shutdown();
        m_controller.reset();
    }

    // Declared before m_controller and so destroyed after it: the folders outlast a controller
    // that may still use them.
    tavrin::test::TempDir m_dir;
    std::unique_ptr<AppController> m_controller;
};
