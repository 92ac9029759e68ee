#pragma once
// In-process tests of the shell: one QApplication for the test program, a GL view in a window of its own,
// and recorders for what reaches the scene (touches and scene notifications, each with whether the view's
// context was current when it arrived).
#include "AppController.h"
#include "CIEAGLView.h"
#include "cocos2d.h"
#include "EGLTouchDelegate.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace shelltest {

QApplication& app();

// The whole file, or nothing when it cannot be read.
std::string readFile(const std::string& path);

// Caches and settings of the program below folder, so that a test's run leaves the user's alone.
void useTestFolders(const std::string& folder);
// Points the user's Documents folder (through user-dirs.dirs in configFolder) at documents.
void useTestDocumentsFolder(const std::string& configFolder, const std::string& documents);
// A launch without the startup message boxes or the help window, with short startup delays and the bundle's
// resources.
void quietStartup();
// The launch environment with the bundle's brushes and settings, caches in cachesFolder, a 1024 x 768 screen.
AppController::Environment launchEnvironment(const std::string& cachesFolder);

struct SceneEvent {
    std::string what;  // "began", "moved", "ended", or a notification name
    int id = 0;
    float x = 0, y = 0;  // touch point, or the CCFloat value of a pressure
    bool contextCurrent = false;
};

// Receives the view's touches in place of the touch dispatcher, and the scene notifications the view posts.
class SceneRecorder : public cocos2d::CCObject, public cocos2d::EGLTouchDelegate {
public:
    explicit SceneRecorder(CIEAGLView* view);
    ~SceneRecorder() override;

    void touchesBegan(cocos2d::CCSet* touches, cocos2d::CCEvent*) override { record("began", touches); }
    void touchesMoved(cocos2d::CCSet* touches, cocos2d::CCEvent*) override { record("moved", touches); }
    void touchesEnded(cocos2d::CCSet* touches, cocos2d::CCEvent*) override { record("ended", touches); }
    void touchesCancelled(cocos2d::CCSet* touches, cocos2d::CCEvent*) override { record("cancelled", touches); }

    void onPressure(cocos2d::CCObject* value);
    void onRightDown(cocos2d::CCObject* set) { record("notificationRightMouseDown", set); }
    void onRightMove(cocos2d::CCObject* set) { record("notificationRightMouseMove", set); }
    void onRightUp(cocos2d::CCObject* set) { record("notificationRightMouseUp", set); }
    void onDrag(cocos2d::CCObject* set) { record("notificationDragInMouseUp", set); }
    void onWheel(cocos2d::CCObject* dict);

    std::vector<SceneEvent> events;
    float wheel[4] = {0, 0, 0, 0};  // MousePositionX, MousePositionY, WheelDeltaX, WheelDeltaY of the last wheel

private:
    void record(const char* what, cocos2d::CCObject* touches);
    bool current() const;
    CIEAGLView* m_view;
};

// A window holding only a GL view of the given size, shown and exposed, with its context made.
class ViewWindow {
public:
    ViewWindow(int width, int height);
    ~ViewWindow();
    CIEAGLView* view() const { return m_view; }
    QWidget* window() const { return m_window.get(); }

private:
    std::unique_ptr<QWidget> m_window;
    CIEAGLView* m_view;
};

} // namespace shelltest
