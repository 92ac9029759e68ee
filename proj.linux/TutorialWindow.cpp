/*
 * Builds a modal dialog around a local HTML page, with a painted title band above it and a strip
 * with a check box and a close button below. The constructor lays it all out once and fills the
 * check box from the stored setting before connecting its signal, so reading the setting does not
 * write it back. A clicked link goes to a handler shared by the whole process when one is set, and
 * to the desktop otherwise. The dialog does not consult the stored flag before appearing;
 * hiddenAtStartup answers that for callers.
 */
#include "TutorialWindow.h"

#include "ShellResources.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

const QColor kBandGrey = QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
constexpr int kStripHeight = 38;
constexpr int kBandHeight = 22;
const char kHideKey[] = "HideFennickHelpWindow";

// Built on first use and returned by reference, so the setter can assign through it.
std::function<void(const QUrl&)>& linkHandler()
{
    static std::function<void(const QUrl&)> handler;
    return handler;
}

} // namespace

MyTitleView::MyTitleView(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kBandHeight);
}

void MyTitleView::setM_windowTitle(const QString& title)
{
    m_title = title;
    update();
}

void MyTitleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    // The shape reaches 4 pixels below the widget: a 22 pixel band gets a 26 pixel shape whose
    // lower corners fall outside, so just the top ones look round.
    rounded.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 4), 4, 4);
    painter.setClipPath(rounded);
    painter.fillRect(rect(), kBandGrey);
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString shown = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, width() - 8);
    painter.drawText(rect(), Qt::AlignCenter, shown);
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    initViews();
}

void HelpWindow::setLinkHandler(std::function<void(const QUrl&)> handler)
{
    // An empty function brings back the desktop's browser.
    linkHandler() = std::move(handler);
}

bool HelpWindow::hiddenAtStartup()
{
    // A key not yet written reads as false, meaning not hidden.
    return QSettings().value(QLatin1String(kHideKey), false).toBool();
}

void HelpWindow::initViews()
{
    setWindowTitle(QStringLiteral("Tavrin Tutorial"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleView = new MyTitleView(this);
    m_titleView->setM_windowTitle(QStringLiteral("Tavrin Tutorial"));
    layout->addWidget(m_titleView);

    // Only the shipped page and its pictures are shown: the browser loads nothing from the network, and a
    // clicked link leaves for the desktop's browser.
    m_page = new QTextBrowser(this);
    // With this off the browser reports a click through anchorClicked and stays on its page.
    m_page->setOpenLinks(false);
    m_page->setOpenExternalLinks(false);
    m_page->setSearchPaths({shellResourceFolder()});
    connect(m_page, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // Looked up at the click, so a handler set after the window was built still takes effect.
        if (linkHandler())
            linkHandler()(url);
        else
            QDesktopServices::openUrl(url);
    });
    m_page->setSource(QUrl::fromLocalFile(shellResourcePath(QStringLiteral("paint-for-mac-free-download.html"))));
    layout->addWidget(m_page, 1);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("tutorialStrip"));
    strip->setFixedHeight(kStripHeight);
    // A child widget leaves its background unpainted by default, and the palette's grey would not
    // show.
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, kBandGrey);
    stripPalette.setColor(QPalette::WindowText, Qt::white);
    stripPalette.setColor(QPalette::ButtonText, Qt::white);
    strip->setPalette(stripPalette);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(32, 0, 45, 0);

    m_checkButton = new QCheckBox(QStringLiteral(" Don't show this on startup"), strip);
    m_checkButton->setPalette(stripPalette);
    // Shown from the Help menu too, where the box may already be ticked.
    m_checkButton->setChecked(hiddenAtStartup());
    connect(m_checkButton, &QCheckBox::toggled, this, &HelpWindow::setHideHelpWindow);
    row->addWidget(m_checkButton);
    row->addStretch();

    m_closeButton = new QPushButton(QStringLiteral("Close"), strip);
    m_closeButton->setFixedSize(60, 28);
    m_closeButton->setFlat(true);
    // Push buttons in a dialog are auto-default, so Return could otherwise press this one.
    m_closeButton->setAutoDefault(false);
    // The picture is stretched to the button and the title drawn over it, dark so it reads on the light picture.
    const QString picture = shellResourcePath(QStringLiteral("mat-close.png"));
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: #303030; border-image: url(%1) 0 0 0 0 stretch stretch; }")
            .arg(picture));
    connect(m_closeButton, &QPushButton::clicked, this, &HelpWindow::closeHelpWindow);
    row->addWidget(m_closeButton);
    layout->addWidget(strip);
}

void HelpWindow::setHideHelpWindow(bool hide)
{
    QSettings settings;
    settings.setValue(QLatin1String(kHideKey), hide);
    // Writes now instead of at Qt's next delayed save, so the choice outlasts a sudden end of the
    // process.
    settings.sync();
}

void HelpWindow::closeHelpWindow()
{
    done(QDialog::Accepted);
}

void HelpWindow::hideCheckButton(bool hide)
{
    m_checkButton->setVisible(!hide);
}
