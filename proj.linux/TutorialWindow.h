#pragma once
#include <QDialog>
#include <functional>
#include <QString>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QTextBrowser;

// The dark band across the top of the tutorial window with its title.
class MyTitleView : public QWidget {
    Q_OBJECT
public:
    explicit MyTitleView(QWidget* parent = nullptr);
    void setM_windowTitle(const QString& title);
    const QString& m_windowTitle() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// The start-up tutorial: the page shipped with the application, a dark strip with the check box that stops it
// from showing again (written at once), and the close button.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The page's links go to the desktop's browser; tests catch them here instead.
    static void setLinkHandler(std::function<void(const QUrl&)> handler);
    // True when the user has asked not to see the window at start-up.
    static bool hiddenAtStartup();

    void setHideHelpWindow(bool hide);
    void closeHelpWindow();
    void hideCheckButton(bool hide);

    QCheckBox* checkButton() const { return m_checkButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QTextBrowser* page() const { return m_page; }
    MyTitleView* titleView() const { return m_titleView; }

private:
    void initViews();

    QCheckBox* m_checkButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTextBrowser* m_page = nullptr;
    MyTitleView* m_titleView = nullptr;
};
