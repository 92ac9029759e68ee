#include "PanelDialogs.h"

#include "cocos2d.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <optional>
#include <vector>

using namespace cocos2d;

namespace {

QPointer<QColorDialog> s_colorDialog;
QPointer<QFontDialog> s_fontDialog;
QPointer<QMessageBox> s_fontMessage;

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

// Names compared as fontconfig compares families: without case, spaces or hyphens.
QString folded(const QString& name)
{
    QString out;
    for (QChar c : name)
        if (!c.isSpace() && c != QLatin1Char('-'))
            out += c.toLower();
    return out;
}

std::vector<QString> familiesOf(FcPattern* pattern)
{
    std::vector<QString> families;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        families.push_back(QString::fromUtf8(reinterpret_cast<const char*>(value)));
    return families;
}

bool contains(const std::vector<QString>& families, const QString& family)
{
    const QString f = folded(family);
    for (const QString& name : families)
        if (folded(name) == f)
            return true;
    return false;
}

// The generic names toolkits and fontconfig give the default faces, with fontconfig's own name for each.
const char* genericFamily(const QString& family)
{
    const QString f = folded(family);
    if (f == QLatin1String("sansserif") || f == QLatin1String("sans"))
        return "sans-serif";
    if (f == QLatin1String("serif"))
        return "serif";
    if (f == QLatin1String("monospace") || f == QLatin1String("mono"))
        return "monospace";
    if (f == QLatin1String("cursive") || f == QLatin1String("fantasy") || f == QLatin1String("systemui"))
        return "sans-serif";
    return nullptr;
}

bool familyInstalled(const QByteArray& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The families fontconfig's configuration puts in place of a family it has no font of (such as the metric
// aliases of the classic PostScript and Windows faces): those it binds as strongly as the name itself, not
// the weak preferences it adds to any name, known or not.
std::vector<QString> configuredAliases(const QByteArray& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    std::vector<QString> aliases;
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    for (int i = 1; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (binding == FcValueBindingWeak || value.type != FcTypeString)
            break;
        aliases.push_back(QString::fromUtf8(reinterpret_cast<const char*>(value.u.s)));
    }
    FcPatternDestroy(pattern);
    return aliases;
}

struct FontFile {
    std::string path;
    std::vector<QString> families;
    bool scalable = false;
};

std::optional<FontFile> bestMatch(const QByteArray& family, const QFont& font)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(int(font.weight())));
    FcPatternAddInteger(pattern, FC_SLANT, fcSlant(font));
    // The text layer draws outlines only.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<FontFile> out;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        FcBool scalable = FcFalse;
        FcPatternGetBool(match, FC_SCALABLE, 0, &scalable);
        out = FontFile{reinterpret_cast<const char*>(file), familiesOf(match), scalable == FcTrue};
    }
    FcPatternDestroy(match);
    return out;
}

// The name the font dialog shows for a font: its family, with the foundry in brackets where two foundries
// have fonts of that family.
QString dialogFontName(const QFont& font)
{
    return font.family().trimmed();
}

void tellFontMissing(const QFont& font)
{
    const QString text = QStringLiteral("The font \"%1\" cannot be used: no font file that can be drawn was found "
                                        "for it. The text keeps its font.")
                             .arg(dialogFontName(font));
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!s_fontMessage) {
        s_fontMessage = new QMessageBox(QMessageBox::Warning, QStringLiteral("Font"), text, QMessageBox::Ok,
                                        s_fontDialog ? static_cast<QWidget*>(s_fontDialog.data()) : panelOwner());
        s_fontMessage->setModal(false);
    }
    s_fontMessage->setText(text);
    s_fontMessage->show();
    s_fontMessage->raise();
}

} // namespace

// The target of the shared colour dialog: turns each colour it shows into the notification its tag names.
class ColorPanelMac : public QObject {
public:
    void initData(std::optional<unsigned> start)
    {
        QColorDialog* dialog = sharedColorPanel();
        if (!dialog)
            return;
        // The newest owner is the dialog's only target.
        QObject::disconnect(dialog, &QColorDialog::currentColorChanged, nullptr, nullptr);
        // Set before the owner listens: opening on the colour is no choice of it.
        if (start)
            dialog->setCurrentColor(QColor(int(*start & 0xffu), int((*start >> 8) & 0xffu),
                                           int((*start >> 16) & 0xffu), int((*start >> 24) & 0xffu)));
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
        // The text layer needs a file the font library can open; without one the text keeps its font, and
        // the painter is told why nothing changed.
        if (path.empty()) {
            tellFontMissing(font);
            return;
        }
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
        // A text layer keeps no underline or strike-out: the boxes and the group holding them are not offered.
        for (QCheckBox* box : s_fontDialog->findChildren<QCheckBox*>()) {
            box->hide();
            if (auto* group = qobject_cast<QGroupBox*>(box->parentWidget()))
                group->hide();
        }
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
    QString family = font.family().trimmed();
    // "Family [Foundry]": the foundry only tells two makers' fonts of a family apart; the family decides.
    static const QRegularExpression foundry(QStringLiteral("^(.*\\S)\\s*\\[[^\\]]*\\]$"));
    const QRegularExpressionMatch qualified = foundry.match(family);
    if (qualified.hasMatch())
        family = qualified.captured(1);
    const QByteArray name = family.toUtf8();
    if (name.isEmpty() || !FcInit())
        return {};
    std::vector<QString> accepted{family};
    QByteArray asked = name;
    if (!familyInstalled(name)) {
        if (const char* generic = genericFamily(family)) {
            // A generic name stands for whatever fontconfig draws it with.
            asked = generic;
            accepted.clear();
        } else {
            accepted = configuredAliases(name);
            if (accepted.empty())
                return {};
        }
    }
    // fontconfig keeps to the family before the style: a missing weight or slant gives the nearest one.
    const std::optional<FontFile> match = bestMatch(asked, font);
    if (!match || !match->scalable || match->path.empty() || ::access(match->path.c_str(), R_OK) != 0)
        return {};
    if (!accepted.empty()) {
        bool ofFamily = false;
        for (const QString& f : accepted)
            ofFamily = ofFamily || contains(match->families, f);
        if (!ofFamily)
            return {};
    }
    return match->path;
}

MyColorPanelMac::MyColorPanelMac(int tag) : m_pColorPanel(new ColorPanelMac())
{
    m_pColorPanel->initData(std::nullopt);
    m_pColorPanel->setColorStyle(tag);
}

MyColorPanelMac::MyColorPanelMac(int tag, unsigned colour) : m_pColorPanel(new ColorPanelMac())
{
    m_pColorPanel->initData(colour);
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
