#pragma once
#include <QAbstractButton>
#include <QImage>

// A borderless button that shows one picture (as image and alternate image alike), scaled to fit its frame
// with its proportions kept, and carries a tag.
class PluginImageButton : public QAbstractButton {
public:
    PluginImageButton(int tag, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_tag;
    QImage m_image;
};
