#pragma once
// The full-window layer that replays the making of the painting: it copies the canvas view's document into the
// temporary folder, replays that copy event by event into a second new document on an engine playback canvas,
// draws it over the canvas view and swallows every touch that the playback bar does not take. The playback bar
// drives it through "notificationPlayAgain", "notificationPlayOrPause" and "notificationPlaySpeedValue"; it
// answers with "notificationPlayProgressValue" and, on play again, "notificationSetPlayPauseState".
#include "cocos2d.h"

#include <canvora/canvora.h>

#include <string>
#include <vector>

class DrawView;
class DrawViewParent;

class PlayView : public cocos2d::CCLayer {
public:
    // Replays a copy of canvasView's open document, made through DrawView::saveDocumentCopy; the painting's
    // bounds (x, y, width, height) in logical canvas pixels are fitted into the window. The tool plug-ins are
    // those of the view's parent, or of canvasView's parent while the view has none. When the copy or the
    // playback canvas cannot be made a warning is shown and nothing plays (isOpen() is false).
    PlayView(DrawView* canvasView, int x, int y, int width, int height);
    ~PlayView() override;

    void setContentSize(const cocos2d::CCSize& size) override;
    void draw() override;
    bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;

    // Copies source's document when source is given, else replays the copy made before; opens a fresh output.
    // False when no playback canvas could be opened.
    bool openImageFromFile(DrawView* source);
    // One replay step of the scheduler.
    void play(float dt = 0);
    void setPlayProgress();
    void playOrPause(cocos2d::CCObject* sender = nullptr);
    // A CCInteger from 1 to 32; anything else is ignored.
    void setSpeed(cocos2d::CCObject* speed);
    void playAgain(cocos2d::CCObject* sender = nullptr);
    void registPlugin();
    void unRegistPlugin();
    // Ends the playback where it stands: the output document's path (valid while the view lives), the
    // playback's view rectangle and brush. Without an open playback the path is "" and the rest is zeroed.
    void playEdit(const char** outPath, XR_RECT* viewRect, BRUSH_INFO* brush);

    bool containsTouchLocation(cocos2d::CCTouch* touch);
    cocos2d::CCRect rect();
    static int NotifyPlayRefreshCallback(int what, int arg);

    bool isOpen() const { return m_handle != nullptr; }
    TRContext* getHandle() const { return m_handle; }
    bool isPaused() const { return m_paused; }
    int getSpeed() const { return m_speed; }
    float getTickInterval() const { return m_tickInterval; }
    int getCurrentEventIndex() const { return m_currentEvent; }
    int getLastEventIndex() const { return m_lastEvent; }
    float getProgress() const { return m_progress; }
    const std::string& getRecordedCopyPath() const { return m_copyPath; }
    const std::string& getOutputPath() const { return m_outputPath; }

private:
    DrawViewParent* pluginParent() const;
    void fitPainting();
    void closeCanvas();
    void dropOutput();
    void finish();

    TRContext* m_handle = nullptr;
    int m_currentEvent = 0;
    int m_lastEvent = 0;
    int m_speed = 32;
    bool m_paused = false;
    float m_tickInterval = 0.00625f;
    float m_progress = 0;
    std::string m_copyPath;
    std::string m_outputPath;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;

    // Where the plug-in list comes from until the view has a parent of its own.
    DrawViewParent* m_canvasParent = nullptr;
    // The plug-ins registered with the open playback canvas, by name.
    std::vector<std::string> m_registered;
    // The output was handed to editing: the canvas view takes it over, so it stays when the view goes.
    bool m_outputHandedOver = false;
};
