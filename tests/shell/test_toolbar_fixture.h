#pragma once
// A launched controller (window, GL view, scene, fresh document) in folders of the test's own.
#include "AppController.h"
#include "AppDelegate.h"
#include "ShellTestSupport.h"
#include "StartupChecks.h"
#include "TempDir.h"

#include "CCFileUtils.h"

#include <QMainWindow>
#include <QSettings>

#include <cstdlib>
#include <memory>

class LaunchedControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::app();
        ::setenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").c_str(), 1);
        QSettings().clear();
        QSettings().setValue(QStringLiteral("HideFennickHelpWindow"), true);
        cocos2d::CCFileUtils::sharedFileUtils()->setSearchPaths({TAVRIN_BUNDLE_RESOURCES});
        AppController::setStartupMessageBoxes(false);
        AppController::setStartupDelays(100, 100);
    }

    void TearDown() override
    {
        shutdown();
        AppController::setPlugInsFolder({});
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    void launch()
    {
        m_controller = std::make_unique<AppController>();
        AppController::Environment env;
        env.cachesFolder = m_dir.path() + "/cache/Tavrin";
        env.brushPackagePath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        env.settingsPath = std::string(TAVRIN_BUNDLE_RESOURCES) + "/canvora.conf";
        env.visibleFrame = QRect(0, 0, 1024, 768);
        ASSERT_EQ(m_controller->applicationDidFinishLaunching(env), 0);
        ASSERT_NE(m_controller->getGLView(), nullptr);
        QTest::qWait(50);
    }

    void shutdown()
    {
        if (m_controller)
            m_controller->shutdown();
        m_controller.reset();
    }

    tavrin::test::TempDir m_dir;
    std::unique_ptr<AppController> m_controller;
};
