// The font file behind each name the font dialog can show: generic names, every installed family in each of its
// styles, foundry-qualified names, fontconfig's aliases and names nothing has. Each either gives a file whose
// first face FreeType draws, of the family asked (or the face fontconfig draws a generic name with) and in the
// family's nearest style, or the painter is told and nothing is posted.
#include "PanelDialogs.h"
#include "ShellTestSupport.h"

#include "cocos2d.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMessageBox>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

QString folded(const QString& name)
{
    QString out;
    for (QChar c : name)
        if (!c.isSpace() && c != QLatin1Char('-'))
            out += c.toLower();
    return out;
}

struct FaceInfo {
    std::vector<QString> families;
    int weight = 0;
    int slant = 0;
    bool collection = false;
};

// What fontconfig reads from the face the engine opens: the file's first.
FaceInfo FirstFace(const std::string& file)
{
    FaceInfo info;
    int count = 0;
    FcPattern* face = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
    info.collection = count > 1;
    if (!face)
        return info;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        info.families.push_back(QString::fromUtf8(reinterpret_cast<const char*>(family)));
    FcPatternGetInteger(face, FC_WEIGHT, 0, &info.weight);
    FcPatternGetInteger(face, FC_SLANT, 0, &info.slant);
    FcPatternDestroy(face);
    return info;
}

// FreeType opens the file's first face, can scale it and draws a glyph of it.
bool Draws(const std::string& file, std::string& why)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return why = "no FreeType", false;
    FT_Face face = nullptr;
    bool ok = false;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
        why = "FreeType cannot open it";
    } else if (!FT_IS_SCALABLE(face)) {
        why = "not scalable";
    } else if (FT_Set_Char_Size(face, 0, 48 * 64, 72, 72) != 0) {
        why = "refuses a size";
    } else {
        FT_UInt index = FT_Get_Char_Index(face, 'A');
        if (index == 0)
            index = FT_Get_Char_Index(face, 0x4e00);
        ok = index != 0 && FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0 && face->glyph->bitmap.rows > 0;
        if (!ok)
            why = "draws no glyph";
    }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

bool HasFamily(const std::vector<QString>& families, const QString& family)
{
    for (const QString& f : families)
        if (folded(f) == folded(family))
            return true;
    return false;
}

// The weights and slants fontconfig holds for a family's scalable files.
std::vector<std::pair<int, int>> Styles(const QString& family)
{
    std::vector<std::pair<int, int>> styles;
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        int weight = 0, slant = 0;
        FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
        styles.emplace_back(weight, slant);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return styles;
}

int AskedSlant(const QFont& font)
{
    return font.style() == QFont::StyleItalic ? FC_SLANT_ITALIC
                                              : font.style() == QFont::StyleOblique ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN;
}

// A string property (FC_FILE, FC_FOUNDRY) of fontconfig's match for a pattern.
std::string MatchedProperty(const char* name, const char* property)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string out;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, property, 0, &value) == FcResultMatch)
        out = reinterpret_cast<const char*>(value);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return out;
}

std::string Generic(const char* name)
{
    return MatchedProperty(name, FC_FILE);
}

bool FamilyInstalled(const QString& family)
{
    return !Styles(family).empty();
}

} // namespace

TEST(FontLookup, EveryInstalledFamilyInEachOfItsStylesGivesAFileOfThatFamilyInTheNearestStyle)
{
    shelltest::app();
    ASSERT_TRUE(FcInit());
    int checked = 0;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isScalable(family))
            continue;
        // The family as fontconfig names it: Qt adds the foundry in brackets where two foundries share it.
        QString plain = family;
        const int bracket = plain.indexOf(QLatin1String(" ["));
        if (bracket > 0)
            plain.truncate(bracket);
        for (const QString& style : QFontDatabase::styles(family)) {
            const QFont font = QFontDatabase::font(family, style, 72);
            SCOPED_TRACE((family + QLatin1String(" / ") + style).toStdString());
            const std::string file = fontFilePath(font);
            ASSERT_FALSE(file.empty());
            std::string why;
            EXPECT_TRUE(Draws(file, why)) << file << ": " << why;
            const FaceInfo face = FirstFace(file);
            // A collection's first face is the one the engine draws, whichever family the dialog named; the
            // toolkit's generic names have no files of their own (the next test has them).
            if (face.collection || !FamilyInstalled(plain))
                continue;
            EXPECT_TRUE(HasFamily(face.families, plain)) << file;
            // No other file of the family is nearer to the asked weight, then slant, than the one given.
            const int weight = FcWeightFromOpenType(int(font.weight())), slant = AskedSlant(font);
            int best = INT_MAX;
            for (const auto& [w, s] : Styles(plain))
                best = std::min(best, std::abs(w - weight) * 1000 + std::abs(s - slant));
            EXPECT_EQ(std::abs(face.weight - weight) * 1000 + std::abs(face.slant - slant), best) << file;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0) << "no scalable family installed";
}

TEST(FontLookup, NamesWithoutAFamilyOfTheirOwnGiveTheFontFontconfigDrawsThemWith)
{
    shelltest::app();
    ASSERT_TRUE(FcInit());
    QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const std::string dejavuFoundry = MatchedProperty("DejaVu Sans", FC_FOUNDRY);
    struct Case {
        QString name;
        std::string expected;  // the file, or "" for one of the family
        QString family;
    };
    std::vector<Case> cases = {
        {QStringLiteral("Sans Serif"), Generic("sans-serif"), {}},
        {QStringLiteral("Serif"), Generic("serif"), {}},
        {QStringLiteral("Monospace"), Generic("monospace"), {}},
        {QStringLiteral("sans-serif"), Generic("sans-serif"), {}},
        {QString::fromStdString("DejaVu Sans [" + dejavuFoundry + "]"), "", QStringLiteral("DejaVu Sans")},
        {QStringLiteral("DejaVu Sans [No Such Foundry]"), "", QStringLiteral("DejaVu Sans")},
        {QStringLiteral("dejavu sans"), "", QStringLiteral("DejaVu Sans")},
    };
    // fontconfig's metric aliases, where the named face itself is not installed.
    if (!FamilyInstalled(QStringLiteral("Arial")) && FamilyInstalled(QStringLiteral("Liberation Sans")))
        cases.push_back({QStringLiteral("Arial"), "", QStringLiteral("Liberation Sans")});
    if (!FamilyInstalled(QStringLiteral("Helvetica")) && FamilyInstalled(QStringLiteral("Nimbus Sans")))
        cases.push_back({QStringLiteral("Helvetica"), "", QStringLiteral("Nimbus Sans")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::string file = fontFilePath(QFont(c.name));
        ASSERT_FALSE(file.empty());
        if (!c.expected.empty())
            EXPECT_EQ(file, c.expected);
        else
            EXPECT_TRUE(HasFamily(FirstFace(file).families, c.family)) << file;
        std::string why;
        EXPECT_TRUE(Draws(file, why)) << file << ": " << why;
    }
    // The dialog's own start, whatever the desktop names it.
    const std::string file = fontFilePath(systemFont);
    EXPECT_FALSE(file.empty()) << systemFont.family().toStdString();
    std::string why;
    EXPECT_TRUE(Draws(file, why)) << file << ": " << why;

    for (const char* missing : {"No Such Family For Tavrin", "Sans Serif Nowhere", "[Foundry]", " "})
        EXPECT_EQ(fontFilePath(QFont(QString::fromUtf8(missing))), "") << missing;
}

namespace {

struct FontPosts : public CCObject {
    FontPosts()
    {
        CCNotificationCenter::sharedNotificationCenter()->addObserver(this, callfuncO_selector(FontPosts::font),
                                                                      "notificationTextFontChanged", nullptr);
    }
    ~FontPosts() override { CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this); }
    void font(CCObject* o)
    {
        auto* dict = dynamic_cast<CCDictionary*>(o);
        auto* name = dict ? dynamic_cast<CCString*>(dict->objectForKey("fontName")) : nullptr;
        files.push_back(name ? name->getCString() : "");
    }
    std::vector<std::string> files;
};

QMessageBox* ShownMessage()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

TEST(FontLookup, AFontWithoutAFileIsToldByNameAndPostsNothing)
{
    shelltest::app();
    FontPosts posts;
    auto owner = std::make_unique<MyFontPanelMac>();
    QFontDialog* dialog = sharedFontPanel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ShownMessage(), nullptr);

    emit dialog->currentFontChanged(QFont(QStringLiteral("No Such Family For Tavrin")));
    EXPECT_TRUE(posts.files.empty());
    QMessageBox* message = ShownMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QStringLiteral("No Such Family For Tavrin"))) << message->text().toStdString();
    message->hide();

    // The alias the dialog starts on reaches the text.
    emit dialog->currentFontChanged(QFont(QStringLiteral("Sans Serif")));
    ASSERT_EQ(posts.files.size(), 1u);
    EXPECT_EQ(posts.files[0], Generic("sans-serif"));
    EXPECT_EQ(ShownMessage(), nullptr);
    owner.reset();
    MyFontPanelMac::closeFontPanelMac();
}

TEST(FontLookup, TheDialogOffersNoUnderlineOrStrikeOut)
{
    shelltest::app();
    auto owner = std::make_unique<MyFontPanelMac>();
    QFontDialog* dialog = sharedFontPanel();
    ASSERT_NE(dialog, nullptr);
    const QList<QCheckBox*> boxes = dialog->findChildren<QCheckBox*>();
    EXPECT_FALSE(boxes.isEmpty()) << "the dialog's effect boxes are gone: nothing to check";
    for (QCheckBox* box : boxes)
        EXPECT_FALSE(box->isVisibleTo(dialog)) << box->text().toStdString();
    owner.reset();
    MyFontPanelMac::closeFontPanelMac();
}

TEST(ColourLookup, TheTextColourDialogOpensOnTheColourItIsGivenWithoutPostingIt)
{
    shelltest::app();
    struct Posts : public CCObject {
        int count = 0;
        void got(CCObject*) { ++count; }
    } posts;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(&posts, callfuncO_selector(Posts::got),
                                                                  "notificationTextFontColorChanged", nullptr);
    {
        // Red 0x10, green 0x80, blue 0xf0, alpha 0xc0.
        MyColorPanelMac owner(551, 0xc0f08010u);
        QColorDialog* dialog = sharedColorPanel();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentColor(), QColor(0x10, 0x80, 0xf0, 0xc0));
        EXPECT_EQ(posts.count, 0);
        MyColorPanelMac edge(552, 0xff000000u);
        EXPECT_EQ(dialog->currentColor(), QColor(0, 0, 0, 0xff));
        // Without a colour the dialog keeps the one it shows.
        MyColorPanelMac filter(503);
        EXPECT_EQ(dialog->currentColor(), QColor(0, 0, 0, 0xff));
    }
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(&posts);
    MyColorPanelMac::closeColorPanelMac();
}
