#pragma once
// The playback's bar: slower, play again, play or pause, faster, the speed as "X1" to "X32", a progress track,
// edit from here, and exit. It never calls the playback: every control posts a notification, and the bar follows
// the playback through "notificationPlayProgressValue" and "notificationSetPlayPauseState". Speed, look and
// progress survive a new layout.
#include "CIBar.h"
#include "extensions/CCControlButton.h"

class PlayBar : public CIBar {
public:
    static constexpr int kMaxSpeed = 32;

    PlayBar();
    ~PlayBar() override;

    // Rebuilds the controls for the size from the stored speed, look and progress.
    void setContentSize(const cocos2d::CCSize& size) override;
    void initUI(float width, float height);
    // Speed 32 (posted), the fill empty; the look and the stored progress stay.
    void reset();
    // A CCInteger percentage; anything else is ignored.
    void setProgress(cocos2d::CCObject* percent);
    // A CCInteger: 0 paused, 1 playing, other values keep the look; anything else is ignored.
    void setPlayPauseState(cocos2d::CCObject* state);

    void onSpeedDown(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onPlayAgain(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onPlayOrPause(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onSpeedUp(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onEdit(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);
    void onExit(cocos2d::CCObject* sender, cocos2d::extension::CCControlEvent event);

    int getSpeed() const { return m_nSpeed; }
    bool isPausedLook() const { return m_bPaused; }
    int getProgress() const { return m_nProgress; }
    cocos2d::CCLabelTTF* getSpeedLabel() const { return m_pSpeedLabel; }
    cocos2d::CCProgressTimer* getProgressTimer() const { return m_pProgress; }
    cocos2d::CCSprite* getTrack() const { return m_pTrack; }
    cocos2d::extension::CCControlButton* getPlayAgainButton() const { return m_pPlayAgain; }
    cocos2d::extension::CCControlButton* getPlayPauseButton() const { return m_pPlayPause; }
    cocos2d::extension::CCControlButton* getSpeedUpButton() const { return m_pSpeedUp; }
    cocos2d::extension::CCControlButton* getSpeedDownButton() const { return m_pSpeedDown; }
    cocos2d::extension::CCControlButton* getEditButton() const { return m_pEdit; }
    cocos2d::extension::CCControlButton* getExitButton() const { return m_pExit; }
    // The playback view's speed notification with the current speed.
    void postSpeed();

private:
    // Where the controls go: the buttons' size, the track's width and scale, the speed label's width and the
    // gap between them.
    struct Layout {
        cocos2d::CCSize button;
        float trackWidth = 0.f;
        float labelWidth = 0.f;
        float gap = 0.f;
        float trackScale = 1.f;
    };
    Layout layOut(float width, float sepX) const;
    // initUI's steps, left to right; addPlayButtons returns the last button's x.
    void addIcon(float sepX, float y);
    float addPlayButtons(const Layout& layout, float x, float y);
    void addSpeedLabel(float labelX, float y);
    void addTrack(const Layout& layout, float trackX, float y);
    void addEditAndExit(const Layout& layout, float x, float y);
    void removeControls();
    cocos2d::extension::CCControlButton* makeButton(const char* file, const cocos2d::CCSize& size,
                                                    cocos2d::extension::SEL_CCControlHandler action);
    void showSpeed();
    void showPlayPauseImage();

    cocos2d::CCLabelTTF* m_pSpeedLabel = nullptr;
    cocos2d::CCProgressTimer* m_pProgress = nullptr;
    cocos2d::extension::CCControlButton* m_pPlayAgain = nullptr;
    cocos2d::extension::CCControlButton* m_pPlayPause = nullptr;
    cocos2d::extension::CCControlButton* m_pSpeedUp = nullptr;
    cocos2d::extension::CCControlButton* m_pSpeedDown = nullptr;
    cocos2d::extension::CCControlButton* m_pEdit = nullptr;
    cocos2d::extension::CCControlButton* m_pExit = nullptr;
    int m_nSpeed = kMaxSpeed;
    bool m_bPaused = true;
    int m_nProgress = 0;
    // Laid out with the controls and removed with them; the bar's own background stays.
    cocos2d::CCSprite* m_pIcon = nullptr;
    cocos2d::CCSprite* m_pTrack = nullptr;
};
