#pragma once

namespace cocos2d {

enum ccLanguageType {
    kLanguageEnglish = 0,
    kLanguageChinese,
    kLanguageFrench,
    kLanguageItalian,
    kLanguageGerman,
    kLanguageSpanish,
    kLanguageRussian,
    kLanguageKorean,
    kLanguageJapanese,
    kLanguageHungarian,
    kLanguagePortuguese,
    kLanguageArabic,
};

enum TargetPlatform {
    kTargetWindows,
    kTargetLinux,
    kTargetMacOS,
    kTargetAndroid,
    kTargetIphone,
    kTargetIpad,
};

// The application object: its constructor makes it the shared instance (one per process), run() hands control
// to applicationDidFinishLaunching. The frame loop itself belongs to the host, which calls the director.
class CCApplication {
public:
    CCApplication();
    virtual ~CCApplication();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Tells the director the frame interval.
    virtual void setAnimationInterval(double interval);
    virtual ccLanguageType getCurrentLanguage();
    virtual TargetPlatform getTargetPlatform();

    // 0 when launching succeeded, -1 otherwise; returns at once.
    int run();
    static CCApplication* sharedApplication();

protected:
    static CCApplication* sm_pSharedApplication;
};

} // namespace cocos2d
