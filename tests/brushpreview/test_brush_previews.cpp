// The brush previews in the bundle: one for every listed name, each a 72 x 72 picture of a stroke with
// transparent corners, erasers cutting through their base and blurs smearing theirs; and the painting tool
// reporting brushes it cannot paint.
#include "BrushNameList.h"
#include "PreviewLayout.h"
#include "TempDir.h"

#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace brushpreview;

namespace {

// The lists are read from the source tree and the pictures from the bundle, so a name listed
// without a preview having been built for it is found.
const fs::path kSourceResources = fs::path(TAVRIN_SOURCE_DIR) / "Resources";
const fs::path kBundleResources = TAVRIN_BUNDLE_RESOURCES;
const char* const kLists[] = {"brush.txt",  "pen.txt",    "blur.txt", "decoration.txt",
                              "other.txt", "eraser.txt", "favouritebrushconfig.txt"};

// Merges the given lists in order, each name once. A list that cannot be read fails the test but
// does not stop it, so the names read so far are still returned.
BrushNameList ReadLists(const fs::path& folder, std::initializer_list<const char*> lists)
{
    BrushNameList names;
    for (const char* list : lists)
        EXPECT_TRUE(names.AddFile(folder / list)) << names.Error();
    return names;
}

std::vector<std::string> AllListedNames()
{
    BrushNameList names;
    for (const char* list : kLists)
        EXPECT_TRUE(names.AddFile(kSourceResources / list)) << names.Error();
    return names.Names();
}

// Gives a null image when the file is missing or unreadable, which callers must check before
// reading pixels. Format_ARGB32 is not premultiplied, so the colour of a half transparent pixel
// can be compared directly.
QImage LoadPreview(const fs::path& folder, const std::string& name)
{
    QImage image(QString::fromStdString((folder / (name + "_prev.png")).string()));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// The pixel under a point in preview coordinates (origin at the centre, y down).
QRgb At(const QImage& image, float x, float y)
{
    // With a side of 72, the point (-22, 22) is pixel (14, 58) and (0, 0) is pixel (36, 36).
    // Points must stay from -36 to below 36 to fall inside the picture.
    return image.pixel(int(kPreviewSide / 2 + x), int(kPreviewSide / 2 + y));
}

// The largest difference of any one channel, with alpha ignored. The layout's colours hold red in
// the lowest byte while QRgb holds blue there, so the two must not be compared as whole numbers. A
// pixel of red 250, green 3, blue 0 against 0x0000FF gives 5.
int ColourDistance(QRgb pixel, unsigned colour)
{
    return std::max({std::abs(qRed(pixel) - int(colour & 0xFF)), std::abs(qGreen(pixel) - int((colour >> 8) & 0xFF)),
                     std::abs(qBlue(pixel) - int((colour >> 16) & 0xFF))});
}

// Spots of the base that no stroke of the layout comes near: the lower left and the upper right.
constexpr float kLeftSpot[2] = {-22.0f, 22.0f};
constexpr float kRightSpot[2] = {22.0f, -22.0f};

TEST(BrushPreviews, EveryListedNameHasAPreviewOfAStrokeWithClearCorners)
{
    const auto names = AllListedNames();
    // Without this, empty lists would let the loop below pass with nothing checked.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const QImage image = LoadPreview(kBundleResources, name);
        ASSERT_FALSE(image.isNull()) << "no readable " << name << "_prev.png in " << kBundleResources;
        EXPECT_EQ(image.width(), kPreviewSide) << name;
        EXPECT_EQ(image.height(), kPreviewSide) << name;
        // Counts pixels at least half opaque. For a side of 72 the count must be from 20 to 3887,
        // as three quarters of the 5184 pixels is 3888.
        int visible = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                visible += qAlpha(image.pixel(x, y)) >= 128;
        EXPECT_GE(visible, 20) << name << " shows almost nothing";
        EXPECT_LT(visible, kPreviewSide * kPreviewSide * 3 / 4) << name << " is nearly a filled square";
        const int last = kPreviewSide - 1;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << name << " corner " << x << "," << y;
    }
}

TEST(BrushPreviews, PaintBrushesPaintOnNothing)
{
    const auto erasers = ReadLists(kSourceResources, {"eraser.txt"});
    for (const std::string& name : AllListedNames()) {
        // Erasers and blurs are painted over a base, so they are left out. Blurs are told by name,
        // which also covers one that stands in a list other than blur.txt.
        if (erasers.Contains(name) || name.find("Blur_") != std::string::npos)
            continue;
        const QImage image = LoadPreview(kBundleResources, name);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(qAlpha(At(image, kLeftSpot[0], kLeftSpot[1])), 0) << name << " has a base";
        EXPECT_EQ(qAlpha(At(image, kRightSpot[0], kRightSpot[1])), 0) << name << " has a base";
    }
}

TEST(BrushPreviews, StrokesStandUprightAsPainted)
{
    // The brush clients start with is hard and round: its stroke covers the path and nothing of its mirror
    // image, so a preview stored upside down or mirrored is seen.
    const QImage image = LoadPreview(kBundleResources, "brush_1");
    ASSERT_FALSE(image.isNull());
    // The mirror check works only where the path is further from the horizontal middle line than
    // the stroke's half width. If the layout's path changes, these two places must still meet
    // that.
    for (float t : {0.25f, 0.75f}) {
        const StrokeSample s = StrokeSampleAt(t);
        EXPECT_GE(qAlpha(At(image, s.x, s.y)), 224) << "the stroke is not where it was painted at t " << t;
        EXPECT_EQ(qAlpha(At(image, s.x, -s.y)), 0) << "paint at the stroke's mirror image at t " << t;
    }
}

TEST(BrushPreviews, ErasersCutTheirStrokeOutOfALightBase)
{
    const auto erasers = ReadLists(kSourceResources, {"eraser.txt"}).Names();
    ASSERT_FALSE(erasers.empty());
    for (const std::string& name : erasers) {
        const QImage image = LoadPreview(kBundleResources, name);
        ASSERT_FALSE(image.isNull()) << name;
        // Both spots lie off the stroke, so the base there must be nearly opaque and keep its
        // colour within 6 steps a channel.
        for (const float* spot : {kLeftSpot, kRightSpot}) {
            const QRgb base = At(image, spot[0], spot[1]);
            EXPECT_GE(qAlpha(base), 240) << name << ": no base at " << spot[0] << "," << spot[1];
            EXPECT_LE(ColourDistance(base, kBaseColour), 6) << name << ": base of another colour";
        }
        // The stroke passes the centre pressed hardest; there the base is gone.
        EXPECT_LE(qAlpha(At(image, 0.0f, 0.0f)), 32) << name << " left its base where it passed";
        // Stored straight: the base's soft rim keeps its colour as it fades.
        int rim = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Solid pixels say nothing about how alpha is stored, and very faint ones carry
                // too little colour to judge. Premultiplied storage would show here: a channel of
                // 240 at alpha 100 would read about 94, far outside the 24 allowed.
                if (qAlpha(p) >= 48 && qAlpha(p) <= 200) {
                    ++rim;
                    EXPECT_LE(ColourDistance(p, kBaseColour), 24) << name << " at " << x << "," << y << " alpha "
                                                                   << qAlpha(p);
                }
            }
        // With no pixel in that range the colour check above would never have run.
        EXPECT_GT(rim, 0) << name << " has no soft edge at all";
    }
}

TEST(BrushPreviews, BlursSmearTheEdgeBetweenTwoBlocks)
{
    const auto blurs = ReadLists(kSourceResources, {"blur.txt"}).Names();
    ASSERT_FALSE(blurs.empty());
    for (const std::string& name : blurs) {
        const QImage image = LoadPreview(kBundleResources, name);
        ASSERT_FALSE(image.isNull()) << name;
        // The spots away from the stroke must still show the plain block colours, left and right,
        // or the count below would measure a wrong base instead of smearing.
        EXPECT_LE(ColourDistance(At(image, kLeftSpot[0], kLeftSpot[1]), kBlurLeftColour), 6) << name;
        EXPECT_LE(ColourDistance(At(image, kRightSpot[0], kRightSpot[1]), kBlurRightColour), 6) << name;
        // Visible pixels that no longer show their own block's colour: paint carried over from the other.
        int mixed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // The blocks meet at the middle column: for a side of 72, columns 0 to 35 belong
                // to the left one and 36 to 71 to the right.
                const unsigned own = x < kPreviewSide / 2 ? kBlurLeftColour : kBlurRightColour;
                mixed += qAlpha(p) >= 64 && ColourDistance(p, own) > 16;
            }
        // The blocks alone give none; the weakest shipped blur gives about 200.
        EXPECT_GE(mixed, 100) << name << " barely changes its base";
    }
}

// The tool on a resource folder of its own: the bundle's package and lists written by the test.
class BrushPreviewTool : public ::testing::Test {
protected:
    // Starts with the package and every list present but empty. The tool fails on a missing list,
    // so a test can then fill just the lists it is about.
    void SetUp() override
    {
        fs::create_directory(m_dir / "res");
        fs::copy_file(kBundleResources / "brush.dat", m_dir / "res" / "brush.dat");
        for (const char* list : kLists)
            WriteList(list, "");
    }
    void WriteList(const std::string& list, const std::string& text) const
    {
        // Replaces any earlier text. Binary mode writes the bytes as given, and the temporary
        // stream closes at the end of the statement, so the file is complete before the tool
        // starts.
        std::ofstream(m_dir / "res" / list, std::ios::binary) << text;
    }

    // The exit code is -1 when the tool crashed, a value that no test expects, so a crash cannot
    // pass for a reported failure.
    struct Run {
        int exitCode;
        std::string errors;
    };
    Run RunTool(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(BRUSHPREVIEW_TOOL, arguments);
        EXPECT_TRUE(tool.waitForFinished(120000)) << "the tool did not finish";
        return Run{tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                   tool.readAllStandardError().toStdString()};
    }
    // The out folder is not made here; a run that paints is expected to create it.
    Run RunOnOwnFolder() const
    {
        return RunTool({"--resources", QString::fromStdString((m_dir / "res").string()), "--out",
                        QString::fromStdString((m_dir / "out").string())});
    }
    // The file names in the out folder, or none if it does not exist. Directory order is
    // unspecified, so they are sorted; capitals come first, which puts Blur_1 before brush_1.
    std::vector<std::string> Written() const
    {
        std::vector<std::string> files;
        if (fs::exists(m_dir / "out"))
            for (const auto& entry : fs::directory_iterator(m_dir / "out"))
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Must stay declared before m_dir, which is initialised from it.
    tavrin::test::TempDir m_folder;
    const fs::path m_dir = m_folder.path();
};

TEST_F(BrushPreviewTool, PaintsEveryNameOnceAndNothingElse)
{
    // The lists name brush_1 three times in all, once here and twice in the favourites, but a
    // single file is expected for it.
    WriteList("brush.txt", "brush_1\n");
    WriteList("eraser.txt", "eraser_1");
    WriteList("favouritebrushconfig.txt", "brush_1 Blur_1\n\nbrush_1\n");
    const Run run = RunOnOwnFolder();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Written(), (std::vector<std::string>{"Blur_1_prev.png", "brush_1_prev.png", "eraser_1_prev.png"}));
    // The same brush paints the same picture as the build's run, whatever else was painted before it.
    const QImage own = LoadPreview(m_dir / "out", "eraser_1");
    const QImage bundled = LoadPreview(kBundleResources, "eraser_1");
    // Two null images compare equal, so the comparison below means something only once this one is
    // known to have loaded.
    ASSERT_FALSE(own.isNull());
    EXPECT_TRUE(own == bundled) << "the eraser's preview is not reproducible";
    EXPECT_FALSE(fs::exists(m_dir / "res" / "eraser_1.bru")) << "the tool wrote into its resources";
}

TEST_F(BrushPreviewTool, ReportsWhatItCannotPaintAndFails)
{
    // One faulty input: the list is filled with the text, or deleted if removeList is set. The
    // reported text must appear in the tool's error output.
    struct Case {
        const char* what;
        const char* list;
        const char* text;
        bool removeList;
        int exitCode;
        const char* reported;
        std::vector<std::string> written;
    };
    // A brush the package lacks costs only its own preview, and pen_2 after it is still painted. A
    // refused name stops the run before any painting, so even pen_1 is not written.
    const Case cases[] = {
        {"a brush the package lacks", "pen.txt", "pen_1 no_such_brush pen_2", false, 1, "no_such_brush",
         {"pen_1_prev.png", "pen_2_prev.png"}},
        {"a name leaving the folder", "pen.txt", "pen_1 ../escaped", false, 1, "../escaped", {}},
        {"a missing list", "other.txt", "", true, 1, "other.txt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* list : kLists)
            WriteList(list, "");
        // Previews left from the case before would otherwise be counted as written by this one.
        fs::remove_all(m_dir / "out");
        if (c.removeList)
            fs::remove(m_dir / "res" / c.list);
        else
            WriteList(c.list, c.text);
        const Run run = RunOnOwnFolder();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_NE(run.errors.find(c.reported), std::string::npos) << run.errors;
        EXPECT_EQ(Written(), c.written);
        // Joined to the out folder, "../escaped" would land here, one level up.
        EXPECT_FALSE(fs::exists(m_dir / "escaped_prev.png"));
    }

    // No package: nothing can be painted.
    for (const char* list : kLists)
        WriteList(list, "brush_1");
    // The lists now name a real brush, so the failure comes from the absent package and not from
    // having nothing to paint.
    fs::remove(m_dir / "res" / "brush.dat");
    const Run noPackage = RunOnOwnFolder();
    EXPECT_EQ(noPackage.exitCode, 1);
    EXPECT_NE(noPackage.errors.find("brush.dat"), std::string::npos) << noPackage.errors;

    // No arguments, an option without its value, a missing --resources and an unknown option. Each
    // must exit with 2, which keeps wrong usage apart from the 1 of a failed run.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"--resources"}, QStringList{"--out", "x"}, QStringList{"--bogus"}}) {
        const Run bad = RunTool(arguments);
        EXPECT_EQ(bad.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(bad.errors.find("usage"), std::string::npos);
    }
}

}  // namespace
