#pragma once
// The system colour and font dialogs for the scene's text and filter bars. A bar owns one of these owners at a
// time; the newest owner of a kind is the one its dialog reports to, and a deleted owner hears nothing more.
// Picked colours and fonts arrive as scene notifications:
//   tag 551 "notificationTextFontColorChanged", tag 552 "notificationTextEdgeColorChanged", any other tag t
//   "notificationSetImageFilterBarColorBtn" with "paramIndex" t - 500 and "type" 4; each with "red", "green",
//   "blue", "alpha" as CCInteger 0..255;
//   "notificationTextFontChanged" with "fontName" (CCString, the font file's path) and "fontSize" (CCFloat).
class ColorPanelMac;
class FontPanelMac;

class MyColorPanelMac {
public:
    // Brings the shared colour dialog up with this owner as its target.
    explicit MyColorPanelMac(int tag);
    // The same, the dialog opening on colour (red in bits 0..7, green 8..15, blue 16..23, alpha 24..31).
    MyColorPanelMac(int tag, unsigned colour);
    // The dialog stays on screen.
    virtual ~MyColorPanelMac();
    static void closeColorPanelMac();

private:
    ColorPanelMac* m_pColorPanel;
};

class MyFontPanelMac {
public:
    // Brings the shared font dialog up (the system font at 72 points when nothing was chosen yet) with this
    // owner as its target.
    MyFontPanelMac();
    virtual ~MyFontPanelMac();
    static void closeFontPanelMac();

private:
    FontPanelMac* m_pFontPanel;
};
