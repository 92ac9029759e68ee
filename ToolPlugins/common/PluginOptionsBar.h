#pragma once
#include "TrackingAreaRegistry.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>

class PluginImageButton;
class PluginOverlayView;

// What both plug-ins' options bars share: the background strip, the plug-in's icon, two separators, five tool
// buttons (tags 51 to 55, the tool number plus 51) and, right of them, the current tool's option view. A press
// on a button switches the tool; presses on the bar itself go nowhere.
class PluginOptionsBar : public QWidget {
public:
    static constexpr int kFirstToolTag = 51;
    static constexpr int kToolCount = 5;
    static constexpr int kFirstSwitchDelayMs = 50;

    struct ToolButtonRow {
        const char* normalImage;
        const char* selectedImage;
        const char* toolTip;
    };
    // Where the plug-in puts things, in the bar's y-up coordinates (H the bar's height).
    struct Layout {
        const char* bundleFileName;
        const char* iconImage;
        bool iconAtOwnSize;   // at (30 - w/2, H/2 - h/2 + 3), else fitted into (18, H/2 - 9, 24, 24)
        float buttonSize;
        std::array<float, kToolCount> buttonX;
        float buttonYBelowMiddle;  // y = H/2 - this
        float secondSeparatorX;
        float secondSeparatorY;
        float secondSeparatorInset;  // its height is H - this
        float optionX;
        float optionWidthLess;  // the option view is W - this wide
        std::array<ToolButtonRow, kToolCount> buttons;
    };

    PluginOptionsBar(const Layout& layout, QSize size, QWidget* parent = nullptr);

    void setView(PluginOverlayView* view) { m_view = view; }
    PluginOverlayView* view() const { return m_view; }
    int selectionTool() const { return m_nTool; }
    int oldTool() const { return m_nOldTool; }
    void setSelectionTool(int tool, int fromTool);
    // The action of the tool buttons: the sender's tag names the tool.
    void changeSelectionTool(QObject* sender);
    void setSelectionToolBtn();
    // Puts the current tool's option view in place and tells the overlay.
    virtual void setOptionType() = 0;

    PluginImageButton* toolButton(int tool) const;
    // The option view's frame at the bar's current size, as a widget geometry.
    QRect optionRect() const;
    // A y-up frame of the bar as a widget geometry.
    QRect widgetRect(const tavrin::ShellRect& frame) const;

protected:
    // Call once the derived bar has made its option views: schedules the first switch.
    void scheduleFirstSwitch();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void layoutBar();
    QImage picture(const char* name) const;

    int m_nTool = 0;
    int m_nOldTool = 0;
    Layout m_layout;
    std::array<PluginImageButton*, kToolCount> m_buttons{};
    PluginOverlayView* m_view = nullptr;
    QImage m_background;
    QImage m_icon;
    QImage m_separator;
};
