#pragma once
#include <QImage>
#include <functional>
#include <QString>
#include <QWidget>

class PluginImageButton;
class QLabel;
class QLineEdit;
class QSlider;

// What the selection tools' option views share: the selection mode (0 new, 1 add) with its two buttons,
// carried from tool to tool by the options bar, the separator after them, and the makers of the bar's
// labels, edit fields and slider buttons. Frames are given in the view's y-up coordinates.
class SelectionOptionsBase : public QWidget {
public:
    static constexpr int kNewModeTag = 101;
    static constexpr int kAddModeTag = 102;

    explicit SelectionOptionsBase(QWidget* parent = nullptr);

    int selectionMode() const { return m_mode; }
    void setSelectionMode(int mode);
    // A mode button's action: mode = tag - 101, nothing when it is the current mode.
    void changeSelectionMode(int tag);
    PluginImageButton* modeButton(int mode) const { return mode == 0 ? m_btnDefaultMode : m_btnAddMode; }

    // The localized "Pixels".
    static QString pixelsText();
    static QString localized(const char* key);

protected:
    void setSelectionModeBtn();
    QRect frameRect(float x, float y, float w, float h) const;
    QImage bundleImage(const char* name) const;
    QLabel* makeLabel(const char* text, const char* tip, QRect frame);
    QLabel* makeEditFrame(QRect frame);
    // An edit field whose end of editing (Return, or the focus leaving) calls commit and whose Escape restores
    // the text it had when editing began.
    QLineEdit* makeField(int tag, const QString& tip, QRect frame, std::function<void(QLineEdit*)> commit);
    PluginImageButton* makeImageButton(int tag, const char* image, const QString& tip, QRect frame);
    QSlider* makeSlider(int tag, QRect frame);
    QWidget* taggedChild(int tag) const;
    void paintEvent(QPaintEvent* e) override;

private:
    int m_mode = 0;
    PluginImageButton* m_btnDefaultMode = nullptr;
    PluginImageButton* m_btnAddMode = nullptr;
    QImage m_separator;
};
