#include "PanelDialogs.h"

#include "cocos2d.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMainWindow>
#include <QPointer>

#include <fontconfig/fontconfig.h>

using namespace cocos2d;

namespace {

QPointer<QColorDialog> s_colorDialog;
QPointer<QFontDialog> s_fontDialog;

// The application's main window owns the panels: they go with it, and never keep the program running on their own.
QWidget* panelOwner()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

int component(float value)
{
    // Truncated, so 0.999 is 254; clamped against rounding beyond the ends.
    int v = int(double(value) * 255.0);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int fcSlant(const QFont& font)
{
    switch (font.style()) {
    case QFont::StyleItalic: return FC_SLANT_ITALIC;
    case QFont::StyleOblique: return FC_SLANT_OBLIQUE;
    default: return FC_SLANT_ROMAN;
    }
}

} // namespace

// The target of the shared colour dialog: turns each colour it shows into the notification its tag names.
class ColorPanelMac : public QObject {
public:
    void initData()
    {
        QColorDialog* dialog = sharedColorPanel();
        if (!dialog)
            return;
        // The newest owner is the dialog's only target.
        QObject::disconnect(dialog, &QColorDialog::currentColorChanged, nullptr, nullptr);
        QObject::connect(dialog, &QColorDialog::currentColorChanged, this,
                         [this](const QColor& color) { changeColor(color); });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    void setColorStyle(int tag) { m_nSenderTag = tag; }

    void changeColor(const QColor& chosen)
    {
        // Grey, CMYK and HSV forms all have an RGB form; its components are what the bars read.
        const QColor rgb = chosen.toRgb();
        float r = 0, g = 0, b = 0, a = 0;
        rgb.getRgbF(&r, &g, &b, &a);
        CCDictionary* dict = CCDictionary::create();
        dict->setObject(CCInteger::create(component(r)), "red");
        dict->setObject(CCInteger::create(component(g)), "green");
        dict->setObject(CCInteger::create(component(b)), "blue");
        dict->setObject(CCInteger::create(component(a)), "alpha");
        CCNotificationCenter* center = CCNotificationCenter::sharedNotificationCenter();
        if (m_nSenderTag == 552) {
            center->postNotification("notificationTextEdgeColorChanged", dict);
        } else if (m_nSenderTag == 551) {
            center->postNotification("notificationTextFontColorChanged", dict);
        } else {
            dict->setObject(CCInteger::create(m_nSenderTag - 500), "paramIndex");
            dict->setObject(CCInteger::create(4), "type");
            center->postNotification("notificationSetImageFilterBarColorBtn", dict);
        }
    }

private:
    int m_nSenderTag = 0;
};

// The target of the shared font dialog: posts the chosen font's file and size.
class FontPanelMac : public QObject {
public:
    void initData()
    {
        QFontDialog* dialog = sharedFontPanel();
        if (!dialog)
            return;
        QObject::disconnect(dialog, &QFontDialog::currentFontChanged, nullptr, nullptr);
        QObject::connect(dialog, &QFontDialog::currentFontChanged, this,
                         [this](const QFont& font) { changeFont(font); });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }

    void changeFont(const QFont& font)
    {
        const std::string path = fontFilePath(font);
        // The text layer needs a file the font library can open; a font without one changes nothing.
        if (path.empty())
            return;
        CCDictionary* dict = CCDictionary::create();
        dict->setObject(CCString::create(path), "fontName");
        dict->setObject(CCFloat::create(float(font.pointSizeF())), "fontSize");
        CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationTextFontChanged", dict);
    }
};

QColorDialog* sharedColorPanel()
{
    if (!s_colorDialog && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s_colorDialog = new QColorDialog(panelOwner());
        s_colorDialog->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel |
                                  QColorDialog::DontUseNativeDialog);
        s_colorDialog->setModal(false);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, s_colorDialog.data(), &QObject::deleteLater);
    }
    return s_colorDialog;
}

QFontDialog* sharedFontPanel()
{
    if (!s_fontDialog && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s_fontDialog = new QFontDialog(panelOwner());
        s_fontDialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        s_fontDialog->setModal(false);
        // Nothing chosen yet: the system font at 72 points.
        QFont start = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        start.setPointSize(72);
        s_fontDialog->setCurrentFont(start);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, s_fontDialog.data(), &QObject::deleteLater);
    }
    return s_fontDialog;
}

std::string fontFilePath(const QFont& font)
{
    const QByteArray family = font.family().toUtf8();
    if (family.isEmpty() || !FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(int(font.weight())));
    FcPatternAddInteger(pattern, FC_SLANT, fcSlant(font));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    FcChar8* matchedFamily = nullptr;
    // fontconfig always offers some font; only one of the asked family is the chosen font's file.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i)
            if (QString::fromUtf8(reinterpret_cast<const char*>(matchedFamily))
                    .compare(font.family(), Qt::CaseInsensitive) == 0) {
                path = reinterpret_cast<const char*>(file);
                break;
            }
    }
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

MyColorPanelMac::MyColorPanelMac(int tag) : m_pColorPanel(new ColorPanelMac())
{
    m_pColorPanel->initData();
    m_pColorPanel->setColorStyle(tag);
}

MyColorPanelMac::~MyColorPanelMac()
{
    delete m_pColorPanel;
}

void MyColorPanelMac::closeColorPanelMac()
{
    if (s_colorDialog)
        s_colorDialog->hide();
}

MyFontPanelMac::MyFontPanelMac() : m_pFontPanel(new FontPanelMac())
{
    m_pFontPanel->initData();
}

MyFontPanelMac::~MyFontPanelMac()
{
    delete m_pFontPanel;
}

void MyFontPanelMac::closeFontPanelMac()
{
    if (s_fontDialog)
        s_fontDialog->hide();
}
