// The shell's operations, with and without a canvas view; the tool panel's close button and toggle; the undo
// and redo notifications; import copies; bad input.
#include "MainViewFixture.h"

#include "FileHelpers.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace cocos2d;
using namespace mainview_test;
namespace fs = std::filesystem;

namespace {

// A main view whose initialisation never ran: it has no canvas view and no panels.
class Bare : public MainView {
public:
    Bare() = default;
};

class Operations : public MainViewTest {
protected:
    void startAt1280() { start(1280, 800); }

    std::string writePicture(const std::string& name, QColor colour)
    {
        const std::string path = m_home.file(name);
        QImage image(40, 30, QImage::Format_RGBA8888);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    std::vector<std::string> documents() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_home.file("Documents")))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

} // namespace

TEST(ImportCopyPath, KeepsTheExtensionAsWrittenOnlyFromTheFileName)
{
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
    const std::string stamp = "/12.500000.png";
    const std::string fits(1023 - stamp.size(), 'd');
    EXPECT_EQ(MainView::importCopyPath(fits, "/p.png", 12.5).size(), 1023u);
    EXPECT_EQ(MainView::importCopyPath(fits + "d", "/p.png", 12.5), "");
}

TEST_F(Operations, WithoutACanvasViewEachOperationAnswersItsNeutralValue)
{
    tavrin::test::CocosTestHost host(640, 480);
    Bare* bare = new Bare();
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
    const char* out = "untouched";
    EXPECT_EQ(bare->saveImage(buffer, &w, &h, &out), -1);
    EXPECT_STREQ(out, "untouched");
    // These do nothing at all.
    bare->newImage();
    bare->clearLayer();
    bare->setNeedSave(true);
    bare->setSaveFilePath("/x");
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
    EXPECT_THROW(bare->getPluginAtIndex(0), std::out_of_range);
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

    const int layers = drawView()->getLayerCount();
    std::string picture = writePicture("paste.png", Qt::green);
    EXPECT_EQ(m_main->onPaste(picture.data()), 0);
    EXPECT_EQ(drawView()->getLayerCount(), layers + 1);

    const std::string copy = m_home.file("copy.trdb");
    EXPECT_EQ(m_main->saveDocumentCopy(copy.c_str()), 0);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(m_main->saveDocumentCopy(m_main->getTempFilePath()), -1) << "the working file itself is refused";

    EXPECT_EQ(m_main->openImage(m_home.file("missing.trdb").c_str()), -1);
    EXPECT_EQ(drawView()->getLayerCount(), layers + 1) << "a failed open keeps the document";
    EXPECT_EQ(m_main->openImage(copy.c_str()), 0);
    EXPECT_FALSE(m_main->doesNeedSave());
    EXPECT_STREQ(m_main->getSaveFilePath(), "");

    m_main->newImage();
    EXPECT_EQ(drawView()->getLayerCount(), layers);
}

TEST_F(Operations, ImportCopiesTheFileIntoDocumentsAndUsesTheCopy)
{
    startAt1280();
    const int layers = drawView()->getLayerCount();
    m_main->importImage(writePicture("Shot.PNG", Qt::blue).c_str(), false);
    ASSERT_EQ(documents().size(), 1u);
    const std::string first = documents()[0];
    EXPECT_EQ(first.substr(first.size() - 4), ".PNG");
    EXPECT_EQ(drawView()->getLayerCount(), layers + 1);

    m_main->importBackgroundImage(writePicture("back.png", Qt::yellow).c_str());
    ASSERT_EQ(documents().size(), 2u);
    const std::string background = drawView()->getBackgroundName();
    EXPECT_EQ(fs::path(background).parent_path(), fs::path(m_home.file("Documents")));
    EXPECT_EQ(fs::path(background).extension(), ".png");
}

TEST_F(Operations, AFailedCopyStopsTheImportWithNothingChanged)
{
    startAt1280();
    const int layers = drawView()->getLayerCount();
    const std::string background = drawView()->getBackgroundName();
    m_main->importImage(m_home.file("gone.png").c_str(), true);
    m_main->importBackgroundImage(m_home.file("gone.png").c_str());
    m_main->importImage(nullptr, false);
    EXPECT_EQ(drawView()->getLayerCount(), layers);
    EXPECT_EQ(drawView()->getBackgroundName(), background);
    EXPECT_TRUE(documents().empty());
}

TEST_F(Operations, TheToolPanelsCloseButtonClearsItsFlagAndTheToggleRestoresIt)
{
    startAt1280();
    extension::CCControlButton* close = toolPanel()->getPanelBar()->getCloseButton();
    ASSERT_NE(close, nullptr);
    const CCPoint at = centreOf(close);
    m_host->tap(at.x, at.y);
    EXPECT_FALSE(m_main->isToolPanelShow());
    EXPECT_EQ(toolPanel()->getParent(), nullptr);
    ASSERT_EQ(callsOf("closePanel").size(), 1u);
    EXPECT_EQ(callsOf("closePanel")[0].value, 0);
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
    EXPECT_EQ(callsOf("closePanel").size(), 1u) << "the shell's own toggle needs no answer";
}

TEST_F(Operations, PanelRowsNotYetBuilt)
{
    GTEST_SKIP() << "colour and layer panel toggles, the background and brush selector popups, Done and the wheel "
                    "map wait for their panels";
}

TEST_F(Operations, UndoAndRedoNotificationsReachTheCanvasView)
{
    startAt1280();
    m_main->toolBrush();
    showFrame();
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
    auto select = [&] {
        ASSERT_GE(XRD_Layer_Add2(canvas, drawView()->getLayerCount(), 3), 0);
        ASSERT_GE(XRD_GetSelectionMaskID(canvas), 0);
    };
    select();
    unsigned char upper[] = "D";
    unsigned char lower[] = "d";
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
    select();
    m_main->cancelSelection();
    EXPECT_LT(XRD_GetSelectionMaskID(canvas), 0);
}

TEST_F(Operations, NullModuleStringsCountAsEmpty)
{
    static TR_PLUGIN_MODULE empty = *alphaModule();
    empty.getName = [] { return static_cast<const char*>(nullptr); };
    empty.getToolTip = nullptr;
    empty.getNormalIconPath = [] { return static_cast<const char*>(nullptr); };
    start(1280, 800, {&empty});
    listen("notificationStatePlugin");
    extension::CCControlButton* button = nullptr;
    CCObject* child = nullptr;
    CCARRAY_FOREACH(toolPanel()->getChildren(), child)
    {
        auto* b = dynamic_cast<extension::CCControlButton*>(child);
        if (b && b->getTag() == 0)
            button = b;
    }
    ASSERT_NE(button, nullptr);
    const CCPoint at = centreOf(button);
    m_host->tap(at.x, at.y);
    EXPECT_EQ(heard("notificationStatePlugin"), std::vector<std::string>{""});
    EXPECT_EQ(drawView()->getTavrinState(), kTavrinStatePlugin);
}
