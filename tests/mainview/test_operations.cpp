// The shell's operations, with and without a canvas view; the tool panel's close button and toggle; the undo
// and redo notifications; import copies; bad input.
#include "MainViewFixture.h"

#include "BackgroundPanel.h"
#include "CCFileUtils.h"
#include "ColorPanel.h"
#include "FileHelpers.h"
#include "LayerPanel.h"
#include "ZoomBar.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace cocos2d;
using namespace mainview_test;
namespace fs = std::filesystem;

namespace {

// A main view whose initialisation never ran: it has no canvas view and no panels.
class Bare : public MainView {
public:
    // Constructing the view directly, not through MainView::create, leaves the second construction
    // step undone. The one reference that new gives belongs to the caller, who ends it with
    // release().
    Bare() = default;
};

// Starting the main view is left to the test bodies, because some of them need work done first:
// the wheel test writes a background list before the view exists, and the bare view gets a host of
// its own.
class Operations : public MainViewTest {
protected:
    void startAt1280() { start(1280, 800); }

    // Writes a 40 by 30 picture of one colour into the temporary home and returns its path. The
    // format is given as PNG explicitly, so the case of the extension in the name does not matter
    // to the writer. A failed save is reported, but the path is still returned.
    std::string writePicture(const std::string& name, QColor colour)
    {
        const std::string path = m_home.file(name);
        QImage image(40, 30, QImage::Format_RGBA8888);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // A background list of count entries found before the bundle's own.
    void writeBackgroundList(int count)
    {
        // The list gets a folder to itself, so putting that folder on the search path exposes
        // nothing but the list.
        const std::string folder = m_home.file("listdir");
        fs::create_directories(folder);
        std::ofstream list(folder + "/backgroundConfig.txt");
        // The first entry is bg_none and the rest are bg_paper: a count of 3 writes bg_none,
        // bg_paper, bg_paper. The repeated name is enough because only the number of entries
        // matters to the scrolling.
        for (int i = 0; i < count; ++i)
            list << (i == 0 ? "bg_none" : "bg_paper") << "\n";
        // Closing flushes the entries to disk before the folder becomes searchable.
        list.close();
        // The order decides which list is found: the folder comes first, and the bundle stays
        // second for the resources the folder lacks. This has to run before the main view is
        // started, or the panel could already have read the other list.
        CCFileUtils::sharedFileUtils()->setSearchPaths({folder, TAVRIN_BUNDLE_RESOURCES});
    }

    // The import copies, in the program's own folder; the brush bar's favourites file lives there too.
    std::vector<std::string> documents() const
    {
        // Names come back in directory order, which is unspecified, so callers index the result
        // only when it holds a single entry. With the error code overload a folder that does not
        // exist gives an empty list instead of an exception.
        std::vector<std::string> names;
        std::error_code none;
        for (const auto& entry : fs::directory_iterator(m_home.file("data/Tavrin"), none))
            if (entry.path().filename() != "favouritebrushconfig.txt")
                names.push_back(entry.path().filename().string());
        return names;
    }
    // What the user's Documents folder holds.
    bool documentsFolderEmpty() const
    {
        // A default iterator is the end iterator, so equality means there is no first entry. A
        // missing folder also yields the end iterator and therefore counts as empty.
        std::error_code none;
        return fs::directory_iterator(m_home.file("Documents"), none) == fs::directory_iterator();
    }
};

} // namespace

TEST(ImportCopyPath, KeepsTheExtensionAsWrittenOnlyFromTheFileName)
{
    // The stamp 12.5 is written with six decimals, as 12.500000. The extension starts at the last
    // dot of the file name: archive.tar.gz keeps only .gz, while the dot in the folder of /a.b/c
    // is ignored and the copy gets no extension.
    const struct {
        const char* source;
        const char* expected;
    } rows[] = {
        {"/a/b.png", "/docs/12.500000.png"},
        {"/a.b/c", "/docs/12.500000"},
        {"/x/Y.PNG", "/docs/12.500000.PNG"},
        {"/x/archive.tar.gz", "/docs/12.500000.gz"},
        {"/x/noextension", "/docs/12.500000"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MainView::importCopyPath("/docs", row.source, 12.5), row.expected) << row.source;
}

TEST(ImportCopyPath, RefusesACopyPathOver1023Bytes)
{
    // The stamp part is 14 bytes long, so the folder is 1009 bytes and the whole path is exactly
    // 1023. One more byte in the folder makes it 1024, which is answered with an empty string and
    // not with a shortened path.
    const std::string stamp = "/12.500000.png";
    const std::string fits(1023 - stamp.size(), 'd');
    EXPECT_EQ(MainView::importCopyPath(fits, "/p.png", 12.5).size(), 1023u);
    EXPECT_EQ(MainView::importCopyPath(fits + "d", "/p.png", 12.5), "");
}

TEST_F(Operations, WithoutACanvasViewEachOperationAnswersItsNeutralValue)
{
    // No start call is made here, so the test brings its own host. It is declared before the view
    // and outlives it, since the view is released before the end of the scope.
    tavrin::test::CocosTestHost host(640, 480);
    Bare* bare = new Bare();
    // Sixteen bytes hold a picture of 2 by 2 pixels at four bytes each, matching w and h below.
    unsigned char buffer[16] = {};
    int w = 2, h = 2;
    char path[] = "/nonexistent.png";
    EXPECT_EQ(bare->onCopy(buffer, &w, &h), -1);
    EXPECT_EQ(bare->onPaste(path), -1);
    EXPECT_EQ(bare->openImage(path), -1);
    EXPECT_FALSE(bare->doesNeedSave());
    EXPECT_EQ(bare->getTempFilePath(), nullptr);
    EXPECT_EQ(bare->getSaveFilePath(), nullptr);
    EXPECT_EQ(bare->saveDocumentCopy(m_home.file("copy").c_str()), -1);
    EXPECT_EQ(bare->canvasZoomLeft(), 0);
    EXPECT_EQ(bare->canvasZoomRight(), 0);
    EXPECT_EQ(bare->canvasZoomUp(), 0);
    EXPECT_EQ(bare->canvasZoomDown(), 0);
    EXPECT_EQ(bare->cancelSelection(), 0);
    // A marker value, so the check after the call can tell an output pointer left alone from one
    // that was cleared or replaced.
    const char* out = "untouched";
    EXPECT_EQ(bare->saveImage(buffer, &w, &h, &out), -1);
    EXPECT_STREQ(out, "untouched");
    // These do nothing at all.
    bare->newImage();
    bare->clearLayer();
    bare->setNeedSave(true);
    bare->setSaveFilePath("/x");
    // The source pictures really exist here. If they did not, the empty copy folder checked below
    // could be explained by a failed copy and would prove nothing about the canvas view.
    bare->importImage(writePicture("p.png", Qt::red).c_str(), false);
    bare->importBackgroundImage(writePicture("q.png", Qt::red).c_str());
    bare->applyTransform(true);
    bare->layerZoomLeft();
    bare->toolBrush();
    bare->toolEraser();
    bare->toolText();
    bare->toolImage();
    bare->toolPlay();
    bare->toolPickColor();
    bare->toolCanvasZoom();
    bare->setColor(1, 2, 3);
    bare->setStateDraw();
    bare->onUndo();
    bare->playExit();
    unsigned char d[] = "D";
    bare->dealKeyDown(0x100000, d);
    // Checked after both imports: the canvas view has to be tested for before the file is copied,
    // otherwise a stray copy would be left behind that no document uses.
    EXPECT_TRUE(documents().empty()) << "no import copy is made without a canvas view";
    EXPECT_TRUE(callsOf("setTavrinState").empty());
    // The flags are the shell's toggles and stay independent of the canvas view.
    bare->showToolPanel(false);
    bare->showLayerPanel(false);
    bare->showColorPanel(false);
    bare->showPropertyPanel(false);
    EXPECT_FALSE(bare->isToolPanelShow());
    EXPECT_FALSE(bare->isLayerPanelShow());
    EXPECT_FALSE(bare->isColorPanelShow());
    EXPECT_FALSE(bare->isPropertyPanelShow());
    // The bare view holds no plugins, so even index 0 is past the end. This is the one operation
    // here that answers with an exception and not with a neutral value.
    EXPECT_THROW(bare->getPluginAtIndex(0), std::out_of_range);
    // Drops the only reference, which deletes the view while its host is still alive.
    bare->release();
}

TEST_F(Operations, DocumentCommandsReachTheCanvasView)
{
    startAt1280();
    EXPECT_STREQ(m_main->getTempFilePath(), drawView()->getTempFilePath());
    m_main->setSaveFilePath("/somewhere/picture.trdb");
    EXPECT_STREQ(m_main->getSaveFilePath(), "/somewhere/picture.trdb");
    m_main->setNeedSave(true);
    EXPECT_TRUE(m_main->doesNeedSave());
    m_main->setNeedSave(false);
    EXPECT_FALSE(m_main->doesNeedSave());

    // The count is taken from the running document and later checks are relative to it, so the
    // test does not depend on how many layers a new document has.
    const int layers = drawView()->getLayerCount();
    // Not const, because onPaste is handed writable characters through data().
    std::string picture = writePicture("paste.png", Qt::green);
    EXPECT_EQ(m_main->onPaste(picture.data()), 0);
    EXPECT_EQ(drawView()->getLayerCount(), layers + 1);

    const std::string copy = m_home.file("copy.trdb");
    EXPECT_EQ(m_main->saveDocumentCopy(copy.c_str()), 0);
    EXPECT_TRUE(fs::exists(copy));
    // Writing a copy over the document's own working file would destroy the source while it is
    // being read, so this path has to fail where the ordinary one above succeeds.
    EXPECT_EQ(m_main->saveDocumentCopy(m_main->getTempFilePath()), -1) << "the working file itself is refused";

    EXPECT_EQ(m_main->openImage(m_home.file("missing.trdb").c_str()), -1);
    EXPECT_EQ(drawView()->getLayerCount(), layers + 1) << "a failed open keeps the document";
    // Opening the copy starts a fresh state: the save path set at the top of the test is emptied
    // and the document counts as unchanged, so a later save cannot silently go to
    // /somewhere/picture.trdb.
    EXPECT_EQ(m_main->openImage(copy.c_str()), 0);
    EXPECT_FALSE(m_main->doesNeedSave());
    EXPECT_STREQ(m_main->getSaveFilePath(), "");

    // The opened copy still had the pasted layer, so falling from layers + 1 back to layers shows
    // that the document was replaced and not merely cleared.
    m_main->newImage();
    EXPECT_EQ(drawView()->getLayerCount(), layers);
}

TEST_F(Operations, ImportCopiesTheFileIntoTheProgramsFolderAndUsesTheCopy)
{
    startAt1280();
    const int layers = drawView()->getLayerCount();
    m_main->importImage(writePicture("Shot.PNG", Qt::blue).c_str(), false);
    // Fatal on failure, because the next line reads element 0.
    ASSERT_EQ(documents().size(), 1u);
    const std::string first = documents()[0];
    // The last four characters are compared with their case: Shot.PNG must give .PNG and not .png.
    EXPECT_EQ(first.substr(first.size() - 4), ".PNG");
    EXPECT_EQ(drawView()->getLayerCount(), layers + 1);

    m_main->importBackgroundImage(writePicture("back.png", Qt::yellow).c_str());
    // Two files mean the second import received a name of its own and did not overwrite the first
    // copy, which a layer may still depend on.
    ASSERT_EQ(documents().size(), 2u);
    const std::string background = drawView()->getBackgroundName();
    // The source lies directly in the temporary home, so a parent folder of data/Tavrin proves
    // that the canvas view was given the copy's path and not the original's.
    EXPECT_EQ(fs::path(background).parent_path(), fs::path(m_home.file("data/Tavrin")));
    EXPECT_EQ(fs::path(background).extension(), ".png");
    // Nothing the user did not save lands among the user's documents.
    EXPECT_TRUE(documentsFolderEmpty());
}

TEST_F(Operations, AFailedCopyStopsTheImportWithNothingChanged)
{
    startAt1280();
    const int layers = drawView()->getLayerCount();
    const std::string background = drawView()->getBackgroundName();
    // The file was not written, so the copy step itself fails. The picture import is tried with
    // true here and with false for the null path below, so neither value of the flag gets past a
    // failed copy.
    m_main->importImage(m_home.file("gone.png").c_str(), true);
    m_main->importBackgroundImage(m_home.file("gone.png").c_str());
    m_main->importImage(nullptr, false);
    // Layers, background and folder are checked together: a half-finished import could leave the
    // document alone and still drop an empty file.
    EXPECT_EQ(drawView()->getLayerCount(), layers);
    EXPECT_EQ(drawView()->getBackgroundName(), background);
    EXPECT_TRUE(documents().empty());
}

TEST_F(Operations, TheToolPanelsCloseButtonClearsItsFlagAndTheToggleRestoresIt)
{
    startAt1280();
    extension::CCControlButton* close = toolPanel()->getPanelBar()->getCloseButton();
    ASSERT_NE(close, nullptr);
    // The position is taken while the panel is attached. Once it has left the tree, its world
    // position no longer says where it was on screen.
    const CCPoint at = centreOf(close);
    m_host->tap(at.x, at.y);
    EXPECT_FALSE(m_main->isToolPanelShow());
    // The panel is only detached. The accessor keeps returning it, so showing it again can reuse
    // the same object with its state.
    EXPECT_EQ(toolPanel()->getParent(), nullptr);
    // Exactly one message tells the shell to update its own toggle. The value names the panel: 0
    // is the tool panel, and the next test expects 1 for colour and 2 for layers.
    ASSERT_EQ(callsOf("closePanel").size(), 1u);
    EXPECT_EQ(callsOf("closePanel")[0].value, 0);
    // The tracking area has to go with the panel, or the shell would keep reporting the mouse over
    // a panel that is not there.
    EXPECT_EQ(callsOf("removeMouseTrackingArea").back().text, "ToolPanel");

    m_main->showToolPanel(true);
    EXPECT_TRUE(m_main->isToolPanelShow());
    EXPECT_EQ(toolPanel()->getParent(), m_main);
    EXPECT_EQ(lastArea("ToolPanel").fn, "addMouseTrackingArea");
    m_main->toolEraser();
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStateEraser) << "the panel works again";

    m_main->showToolPanel(false);
    EXPECT_EQ(toolPanel()->getParent(), nullptr);
    EXPECT_FALSE(m_main->isToolPanelShow());
    // The count is still the one from the tap above. Answering a toggle that came from the shell
    // would report its own action back to it.
    EXPECT_EQ(callsOf("closePanel").size(), 1u) << "the shell's own toggle needs no answer";
}

// The colour and layer panels' own close buttons: the flag clears, the shell hears which panel, only the toggle
// brings the panel back (the layer panel with its wheel input).
TEST_F(Operations, TheDockedPanelsCloseButtonsClearTheirFlagsAndTheTogglesRestoreThem)
{
    startAt1280();
    // One row carries what differs between the two panels. The flag and the toggle are wrapped in
    // functions because they are different members of the main view, while the checks in the loop
    // are shared.
    struct Row {
        const char* name;
        CIPanel* panel;
        int shellValue;
        std::function<bool()> flag;
        std::function<void(bool)> toggle;
    };
    // A local copy of the pointer lets the lambdas capture just the view and not the whole test
    // object.
    MainView* main = m_main;
    const Row rows[] = {
        {"colour", main->getColorPanel(), 1, [main] { return main->isColorPanelShow(); },
         [main](bool show) { main->showColorPanel(show); }},
        {"layer", main->getLayerPanel(), 2, [main] { return main->isLayerPanelShow(); },
         [main](bool show) { main->showLayerPanel(show); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each panel so that the count of one closePanel below refers to this tap and
        // not to the row before it.
        shell().calls.clear();
        const CCPoint at = centreOf(row.panel->getPanelBar()->getCloseButton());
        m_host->tap(at.x, at.y);
        EXPECT_FALSE(row.flag());
        EXPECT_EQ(row.panel->getParent(), nullptr);
        ASSERT_EQ(callsOf("closePanel").size(), 1u);
        EXPECT_EQ(callsOf("closePanel")[0].value, row.shellValue);
        EXPECT_EQ(callsOf("removeMouseTrackingArea").back().text, row.panel->getClassName());
        // The wheel map is checked for the layer panel alone, as the colour panel takes no wheel
        // input. A stale entry would let the wheel scroll a detached panel.
        if (row.panel == m_main->getLayerPanel()) {
            EXPECT_EQ(m_main->getWheelPanels().count("LayerPanel"), 0u);
        }

        row.toggle(true);
        EXPECT_TRUE(row.flag());
        EXPECT_EQ(row.panel->getParent(), m_main);
        EXPECT_EQ(lastArea(row.panel->getClassName()).fn, "addMouseTrackingArea");
        if (row.panel == m_main->getLayerPanel()) {
            EXPECT_EQ(m_main->getWheelPanels().count("LayerPanel"), 1u);
        }

        row.toggle(false);
        EXPECT_EQ(row.panel->getParent(), nullptr);
        EXPECT_EQ(callsOf("closePanel").size(), 1u) << "the shell's own toggle needs no answer";
        // Leaves the panel shown, so the next row starts from the full layout.
        row.toggle(true);
    }
}

// Hiding the colour panel from the toolbar withdraws its tool tips, so hovering where it was shows none.
TEST_F(Operations, AHiddenColourPanelWithdrawsItsToolTip)
{
    startAt1280();
    // Every call carries the tip's id and whether it is shown; the last word on the colour panel's tip counts.
    auto lastWord = [](const std::string& text) {
        // Stays at -1 if no call names the text, which fails a comparison with 0 as well as with
        // 1. A tip that was not announced at all is therefore not mistaken for a withdrawn one.
        int enable = -1;
        for (const ShellCall& c : callsOf("refreshToolTipArea")) {
            // The shown flag sits above the lower five decimal digits of the value, which hold the
            // id: 100012 / 100000 gives 1, and 12 / 100000 gives 0. A later match overwrites an
            // earlier one, so the last call wins.
            if (c.text == text)
                enable = c.value / 100000;
        }
        return enable;
    };
    EXPECT_EQ(lastWord("Add custom color"), 1);
    m_main->showColorPanel(false);
    EXPECT_EQ(lastWord("Add custom color"), 0);
    m_main->showColorPanel(true);
    EXPECT_EQ(lastWord("Add custom color"), 1);
}

// The layer panel's background row opens the background panel; a press on the canvas closes it again, and
// never a docked panel. Done and the close button close it too, with the wheel entry.
TEST_F(Operations, TheBackgroundPanelOpensFromTheLayerPanelAndClosesByCanvasDoneOrClose)
{
    startAt1280();
    BackgroundPanel* background = m_main->getBackgroundPanel();
    LayerPanel* layers = m_main->getLayerPanel();
    // World coordinates are worked out once, since the layer panel stays docked in the same place
    // through all the rounds.
    const CCPoint row = layers->getBackgroundRow()->convertToWorldSpace(CCPoint(100.f, 25.f));
    const std::vector<int> docked = {kTagToolPanel, kTagColorPanel, kTagLayerPanel};
    const std::vector<int> all = {kTagToolPanel, kTagColorPanel, kTagLayerPanel, kTagBackgroundPanel};
    // The four ways are run in sequence on the same view, so each round also shows that the panel
    // can be opened again after the previous way of closing it.
    const struct {
        const char* how;
    } closers[] = {{"canvas"}, {"done"}, {"close"}, {"foreign done"}};
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.how);
        m_host->tap(row.x, row.y);
        ASSERT_EQ(background->getParent(), m_main);
        EXPECT_EQ(m_main->getWheelPanels().count("BackgroundPanel"), 1u);
        // Cleared after opening, so the calls examined at the end of the round can only come from
        // closing.
        shell().calls.clear();
        const std::string how = closer.how;
        if (how == "canvas") {
            m_host->tap(200.f, 700.f);
        } else if (how == "done") {
            // The panel itself travels as the notification's object. The last branch shows that
            // the main view compares it and does not act on the name alone.
            CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelDone",
                                                                               background);
        } else if (how == "close") {
            const CCPoint at = centreOf(background->getPanelBar()->getCloseButton());
            m_host->tap(at.x, at.y);
        } else {
            // Done of anything but the background panel closes nothing.
            m_main->donePanel(layers);
            CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelDone",
                                                                               layers);
            // Without an object the notification carries null, which must match no panel.
            CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelDone");
            EXPECT_EQ(attachedTags(all), all);
            // Closes the right panel at last, so the shared checks after the branches hold for
            // this round as well.
            m_main->donePanel(background);
        }
        EXPECT_EQ(background->getParent(), nullptr);
        EXPECT_EQ(m_main->getWheelPanels().count("BackgroundPanel"), 0u);
        // The whole list is compared, so a docked panel that closed along with the background
        // panel fails here, as does a background panel left behind.
        EXPECT_EQ(attachedTags(all), docked) << "the docked panels stay";
        EXPECT_TRUE(callsOf("closePanel").empty()) << "no toolbar toggle belongs to the background panel";
        EXPECT_EQ(callsOf("removeMouseTrackingArea").back().text, "BackgroundPanel");
    }
}

// The colour the canvas view picks goes through the colour panel and comes back as the stroke colour; the panel's
// own changes reach the canvas view.
TEST_F(Operations, ColoursGoThroughTheColourPanelToTheCanvasView)
{
    startAt1280();
    const struct {
        int r, g, b;
    } colours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {1, 2, 3}, {200, 100, 50}, {17, 200, 240}, {128, 128, 128}};
    for (const auto& c : colours) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        m_main->setColor(c.r, c.g, c.b);
        // Red is the lowest byte, then green, then blue: 1, 2, 3 becomes 0x030201. The asymmetric
        // colours matter, because black, white and grey would pass even with channels swapped.
        EXPECT_EQ(drawView()->getCurrentColor(), unsigned(c.b) << 16 | unsigned(c.g) << 8 | unsigned(c.r));
        // Starting at -1, outside the range of a channel, exposes an output that was not filled
        // in.
        int r = -1, g = -1, b = -1;
        // The components are compared exactly, so any conversion inside the colour panel may not
        // shift a channel even by one.
        m_main->getColorPanel()->getRGBColor(&r, &g, &b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

// The shell may reopen the last run's document before the first frame: nothing breaks, and the layer panel made
// on that frame shows the reopened document's background.
TEST_F(Operations, ReopeningBeforeTheFirstFrameKeepsTheBackgroundThumbnail)
{
    QImage picture(40, 30, QImage::Format_RGBA8888);
    picture.fill(QColor(0, 0, 255));
    const std::string image = m_home.file("bluebg.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(image), "PNG"));
    const std::string document = m_home.file("withbg.trdb");
    startAt1280();
    // Set directly on the canvas view and not imported, so the document records this very path and
    // the name can be compared with it after the reopen.
    ASSERT_EQ(drawView()->setBackgroundImage(image.c_str(), false, false), 0);
    ASSERT_EQ(m_main->saveDocumentCopy(document.c_str()), 0);
    // The view goes before the host it runs on. Everything below is a second run that shares only
    // the files on disk with the first.
    destroyMainView();
    m_host.reset();

    // The second run is assembled by hand and not with startAt1280, so that openImage can be
    // called before a frame has been stepped.
    m_host = std::make_unique<tavrin::test::CocosTestHost>(1280, 800);
    m_scene = CCScene::create();
    m_host->run(m_scene);
    shell().modules = {alphaModule(), betaModule()};
    m_main = MainView::create();
    ASSERT_NE(m_main, nullptr);
    shell().target = m_main;
    m_scene->addChild(m_main);
    // Establishes the situation under test: no layer panel exists yet, so the reopen has nobody to
    // give the background to at this moment.
    ASSERT_EQ(m_main->getLayerPanel(), nullptr);
    EXPECT_EQ(m_main->openImage(document.c_str()), 0) << "the reopen reaches the canvas view";
    // The panel appears during these frames and has to fetch the current background itself, as the
    // change happened before it existed.
    m_host->steps(2);
    ASSERT_NE(m_main->getLayerPanel(), nullptr);
    EXPECT_EQ(drawView()->getBackgroundName(), image);
    CCSprite* thumbnail = m_main->getLayerPanel()->getBackgroundThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    // The size of 40 by 30 identifies the blue picture, so a default or empty thumbnail cannot
    // pass.
    EXPECT_EQ(thumbnail->getTexture()->getPixelsWide(), 40u);
    EXPECT_EQ(thumbnail->getTexture()->getPixelsHigh(), 30u);
}

// The wheel goes to the layer panel, then the background panel, by map membership and stored rectangle.
TEST_F(Operations, TheWheelScrollsTheLayerAndBackgroundPanelsOverThemOnly)
{
    // Forty entries make the grid taller than its view, leaving it room to scroll. The list has to
    // be in place before the main view starts.
    writeBackgroundList(40);
    startAt1280();
    // More layers than the table shows at once, because a table that fits its view could not move
    // and the offsets below would stay equal.
    for (int i = 0; i < 8; ++i)
        drawView()->addLayer();
    showFrame();
    LayerPanel* layers = m_main->getLayerPanel();
    auto* table = layers->getTableView();
    // A distance far beyond the content is clamped to the end, which gives a known starting
    // offset. The top of the list is the smallest container offset.
    layers->scrollWheel(0.f, 1000.f);
    const float top = table->getContentOffset().y;
    ASSERT_EQ(top, table->minContainerOffset().y) << "the list shows its top";
    const CCPoint overLayers = centreOf(layers);
    // A wheel delta of -10 raises the offset by 30, moving the content up and showing lower rows.
    // Half of the test is that the zoom ratio stays at 1: the panel consumes the wheel.
    wheel(overLayers.x, overLayers.y, 0.f, -10.f);
    const float scrolled = table->getContentOffset().y;
    EXPECT_FLOAT_EQ(scrolled, top + 30.f) << "three points per wheel step";
    EXPECT_FLOAT_EQ(m_main->getZoomBar()->getZoomRatio(), 1.f) << "the wheel over a panel does not zoom";

    BackgroundPanel* background = m_main->getBackgroundPanel();
    CIScrollView* grid = background->getScrollView();
    const float gridTop = grid->getContentOffset().y;
    const CCPoint overBackground = centreOf(background);
    // The position lies where the panel would be, so only its absence from the map keeps the grid
    // still.
    wheel(overBackground.x, overBackground.y, 0.f, -2.f);
    EXPECT_EQ(grid->getContentOffset().y, gridTop) << "a hidden background panel is not in the map";
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationBackgroundPanelOpen");
    ASSERT_EQ(m_main->getWheelPanels().count("BackgroundPanel"), 1u);
    ASSERT_EQ(gridTop, grid->minContainerOffset().y) << "the first row at the top";
    // The same wheel input at the same place now scrolls by 2 times 3, that is 6 points, since
    // opening put the panel in the map.
    wheel(overBackground.x, overBackground.y, 0.f, -2.f);
    EXPECT_FLOAT_EQ(grid->getContentOffset().y, gridTop + 6.f);
    EXPECT_EQ(table->getContentOffset().y, scrolled) << "the layer panel does not hear it";

    // Closed again by a press on the canvas: the map forgets it, the wheel there no longer scrolls it.
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationPopUpPanelDisappear");
    EXPECT_EQ(m_main->getWheelPanels().count("BackgroundPanel"), 0u);
    // The grid rests 6 points away from its top, so a wheel of 2 in the other direction would have
    // room to move it. An unchanged offset therefore means that the wheel did not arrive, not that
    // it was clamped.
    const float closedAt = grid->getContentOffset().y;
    wheel(overBackground.x, overBackground.y, 0.f, 2.f);
    EXPECT_EQ(grid->getContentOffset().y, closedAt);

    // A hidden layer panel leaves the map, so the wheel over its place reaches it no more.
    m_main->showLayerPanel(false);
    wheel(overLayers.x, overLayers.y, 0.f, -10.f);
    EXPECT_EQ(table->getContentOffset().y, scrolled);
    m_main->showLayerPanel(true);
    // Starts again from the offset kept while hidden, so the list ends 60 points from its top: 30
    // from the first wheel and 30 from this one.
    wheel(overLayers.x, overLayers.y, 0.f, -10.f);
    EXPECT_FLOAT_EQ(table->getContentOffset().y, scrolled + 30.f) << "the toggle gives it the wheel back";
}


TEST_F(Operations, UndoAndRedoNotificationsReachTheCanvasView)
{
    startAt1280();
    m_main->toolBrush();
    showFrame();
    // The sampled point lies in the middle of the stroke drawn from 600 to 680, away from its
    // ends.
    const uint32_t before = m_host->pixel(640, 400);
    m_host->touchBegin(600, 400);
    for (int x = 602; x <= 680; x += 2)
        m_host->touchMove(float(x), 400);
    m_host->touchEnd(680, 400);
    m_host->steps(3);
    showFrame();
    const uint32_t painted = m_host->pixel(640, 400);
    ASSERT_NE(painted, before) << "the drag painted";
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationUndo");
    // The notification changes the document; a new frame is needed before the pixel can show it.
    // The values are then compared exactly, so a faint remainder of the stroke fails.
    showFrame();
    EXPECT_EQ(m_host->pixel(640, 400), before);
    CCNotificationCenter::sharedNotificationCenter()->postNotification("notificationRedo");
    showFrame();
    EXPECT_EQ(m_host->pixel(640, 400), painted);
}

TEST_F(Operations, CommandDAloneCancelsTheSelectionAndSoDoesTheMenuCommand)
{
    startAt1280();
    TRContext* canvas = pluginCanvas();
    ASSERT_NE(canvas, nullptr);
    // Makes a selection and confirms it: a mask id of zero or more means there is one, a negative
    // id means none. A failing assertion inside the lambda leaves only the lambda, and the test
    // goes on.
    auto select = [&] {
        ASSERT_GE(XRD_Layer_Add2(canvas, drawView()->getLayerCount(), 3), 0);
        ASSERT_GE(XRD_GetSelectionMaskID(canvas), 0);
    };
    select();
    unsigned char upper[] = "D";
    unsigned char lower[] = "d";
    // Near misses: an additional modifier bit, a small d, no characters at all and no modifier.
    // The modifiers are thus compared as a whole, and null characters must not be read.
    const struct {
        unsigned long flags;
        unsigned char* characters;
    } ignored[] = {{0x100000 | 0x20000, upper}, {0x100000, lower}, {0x100000, nullptr}, {0, upper}};
    for (const auto& key : ignored) {
        m_main->dealKeyDown(key.flags, key.characters);
        EXPECT_GE(XRD_GetSelectionMaskID(canvas), 0) << key.flags;
    }
    m_main->dealKeyDown(0x100000, upper);
    EXPECT_LT(XRD_GetSelectionMaskID(canvas), 0);
    // The key has just removed the selection, so a new one is needed to see the menu command do
    // its own work.
    select();
    m_main->cancelSelection();
    EXPECT_LT(XRD_GetSelectionMaskID(canvas), 0);
}

TEST_F(Operations, NullModuleStringsCountAsEmpty)
{
    // Static, because the shell is given a pointer to it and the fixture is torn down after the
    // locals of the test body are gone.
    static TR_PLUGIN_MODULE empty = *alphaModule();
    empty.getName = [] { return static_cast<const char*>(nullptr); };
    // Two kinds of missing string are covered: here the function pointer itself is null, while the
    // name and the icon path have functions that return null.
    empty.getToolTip = nullptr;
    empty.getNormalIconPath = [] { return static_cast<const char*>(nullptr); };
    start(1280, 800, {&empty});
    listen("notificationStatePlugin");
    extension::CCControlButton* button = nullptr;
    CCObject* child = nullptr;
    // The plugin's button is found by its tag, which is its index among the plugins: 0 for the
    // only module. With no name or icon there is nothing else to recognise it by.
    CCARRAY_FOREACH(toolPanel()->getChildren(), child)
    {
        auto* b = dynamic_cast<extension::CCControlButton*>(child);
        if (b && b->getTag() == 0)
            button = b;
    }
    ASSERT_NE(button, nullptr);
    const CCPoint at = centreOf(button);
    m_host->tap(at.x, at.y);
    // Exactly one notification with an empty payload: the missing name becomes an empty string,
    // and the plugin can still be chosen.
    EXPECT_EQ(heard("notificationStatePlugin"), std::vector<std::string>{""});
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStatePlugin);
}
