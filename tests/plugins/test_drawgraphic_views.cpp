// The shape plug-in's overlay, options bar, option base views and tool base views over the shell's GL view
// with the real engine: switching with kept option views, the option controls' edge cases (under a comma
// locale too), the shared colour dialog and its last opener, the size box, and the cursor.
#include "PluginViewFixture.h"

#include "CommaLocale.h"
#include "DrawGraphicColorButton.h"
#include "DrawGraphicContentBaseView.h"
#include "DrawGraphicMainView.h"
#include "DrawGraphicOptionBaseView.h"
#include "DrawGraphicOptionMainView.h"
#include "PluginImageButton.h"
#include "TavrinPluginDrawGraphic.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <clocale>

using plugintest::PluginViewTest;

namespace {

// The handle must be the pointer the plug-in was created with, because the cast back from void* is
// unchecked. The dynamic_cast gives null when there is no main view yet or it is of another class,
// so callers assert on the result.
DrawGraphicMainView* overlayOf(void* handle)
{
    return dynamic_cast<DrawGraphicMainView*>(static_cast<TavrinPluginDrawGraphic*>(handle)->mainView());
}

// Each test starts with the plug-in created and run on the shell's view, its overlay in place and
// tool 0 selected. Tests reach the option views through the bar and the tool views through the
// overlay.
class DrawGraphicViews : public PluginViewTest {
protected:
    void SetUp() override
    {
        PluginViewTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before view() and m_record are used.
        if (HasFatalFailure())
            return;
        m_handle = create(view());
        m_record->run(m_handle);
        // The overlay is added only after a delay, so mainView() is not asked for until that delay
        // and a 100 ms margin have passed with events running.
        QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
        m_overlay = overlayOf(m_handle);
        ASSERT_NE(m_overlay, nullptr);
        m_bar = m_overlay->drawGraphicOptionView();
    }

    // Looked up on every call, so the result follows a tool switch; a pointer kept from before the
    // switch still names the former tool's view.
    DrawGraphicOptionBaseView* current() const { return m_bar->optionView(m_bar->selectionTool()); }

    void* m_handle = nullptr;
    // The overlay and bar pointers are borrowed from the plug-in. Once destroy(m_handle) has run
    // they must not be used, which is why the reopening test fetches the overlay afresh.
    DrawGraphicMainView* m_overlay = nullptr;
    DrawGraphicOptionMainView* m_bar = nullptr;
};

TEST_F(DrawGraphicViews, TheBarShowsToolZeroAndKeepsEveryOptionViewAcrossSwitches)
{
    EXPECT_EQ(m_overlay->shownTool(), 0);
    EXPECT_EQ(m_overlay->toolView(0)->options(), m_bar->optionView(0));
    EXPECT_EQ(m_bar->optionView(0)->geometry(), QRect(267, 0, kWidth - 233, 53));
    // Buttons 24 x 24 at x = 80 + 34 n, y = H/2 - 9 = 17.5 up: 11.5 down, rounded.
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(m_bar->toolButton(t)->geometry(), QRect(80 + 34 * t, 12, 24, 24)) << t;
    // A fill colour chosen for the rectangle is still there after the line and back.
    QTest::mouseClick(m_bar->toolButton(1), Qt::LeftButton);
    DrawGraphicOptionBaseView* rectangle = current();
    ASSERT_EQ(rectangle, m_bar->optionView(1));
    // Clicking a colour button makes that colour the target of later changeColor calls, so this
    // must come first for the fill to be the one that changes.
    rectangle->fillColorButtonClicked();
    rectangle->changeColor(0.2, 0.4, 0.6, 1.0);
    QTest::mouseClick(m_bar->toolButton(0), Qt::LeftButton);
    QTest::mouseClick(m_bar->toolButton(1), Qt::LeftButton);
    EXPECT_EQ(current(), rectangle);
    const COLOR_STRUCT fill = current()->getFillColor();
    // Components from 0 to 1 are scaled by 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_EQ(fill.byteRed, 51);
    EXPECT_EQ(fill.byteGreen, 102);
    EXPECT_EQ(fill.byteBlue, 153);
    // Views of the other tools are hidden, not destroyed; that is how their settings survive a
    // switch.
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(m_bar->optionView(t)->isVisible(), t == 1) << t;
    EXPECT_EQ(m_overlay->toolView(1)->geometry(), QRect(0, 50, kWidth, kHeight - 50));
}

TEST_F(DrawGraphicViews, ANewOptionViewStartsRedFillGreenEdgeFilledAtTwo)
{
    DrawGraphicOptionBaseView* o = current();
    const COLOR_STRUCT fill = o->getFillColor(), edge = o->getEdgeColor();
    EXPECT_EQ((std::array<int, 4>{fill.byteRed, fill.byteGreen, fill.byteBlue, fill.byteAlpha}),
              (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ((std::array<int, 4>{edge.byteRed, edge.byteGreen, edge.byteBlue, edge.byteAlpha}),
              (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_TRUE(o->getIfFill());
    EXPECT_EQ(o->edgeSizeTextField()->text(), QStringLiteral("2.0 Pixels"));
    EXPECT_FLOAT_EQ(o->getEdgeSize(), 2.f);
    // The fill check box at its frame turns filling off.
    QTest::mouseClick(o->fillCheckButton(), Qt::LeftButton);
    EXPECT_FALSE(o->getIfFill());
}

TEST_F(DrawGraphicViews, EdgeSizeTextsAreClampedAndReadWithoutTheLocale)
{
    struct Case {
        const char* typed;
        const char* shown;
        float size;
    };
    // Sizes are held to 0 to 100, so 250 becomes 100 and -3 becomes 0. Text with no leading number
    // reads as 0. Reading stops at the first character that is not part of a number, so the suffix
    // is ignored and "7,5" gives 7 even where the comma is the decimal sign.
    const Case cases[] = {{"250", "100.0 Pixels", 100.f}, {"-3", "0.0 Pixels", 0.f}, {"abc", "0.0 Pixels", 0.f},
                          {"12.5 Pixels", "12.5 Pixels", 12.5f}, {"7,5", "7.0 Pixels", 7.f}};
    // The C library's locale and Qt's default locale are separate settings, so the second pass
    // changes both; either could alter how a number is read or written.
    for (bool comma : {false, true}) {
        std::unique_ptr<tavrin::test::CommaLocale> locale;
        if (comma) {
            locale = std::make_unique<tavrin::test::CommaLocale>();
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (comma ? " (comma locale)" : ""));
            DrawGraphicOptionBaseView* o = current();
            o->edgeSizeTextField()->setText(QString::fromLatin1(c.typed));
            // setText alone commits nothing; this call parses, clamps and rewrites the field. It
            // returns true even for "abc", so bad text never holds the user in the field.
            EXPECT_TRUE(o->textShouldEndEditing());
            EXPECT_EQ(o->edgeSizeTextField()->text(), QString::fromLatin1(c.shown));
            EXPECT_FLOAT_EQ(o->getEdgeSize(), c.size);
            // The slider counts tenths of a pixel: 12.5 is position 125.
            EXPECT_EQ(o->edgeSizeSlider()->value(), int(std::lround(c.size * 10)));
        }
    }
    // Qt's default locale is shared by the whole process, so it is set back for later tests. The
    // loop uses only non-fatal checks, so a failure there still reaches this line.
    QLocale::setDefault(QLocale::c());
}

TEST_F(DrawGraphicViews, TheSliderButtonTogglesTheSliderWhichWritesTheText)
{
    DrawGraphicOptionBaseView* o = current();
    EXPECT_FALSE(o->edgeSizeSlider()->isVisible());
    QTest::mouseClick(o->edgeSizeSliderButton(), Qt::LeftButton);
    EXPECT_TRUE(o->edgeSizeSlider()->isVisible());
    // Position 355 is 35.5 pixels; setting the value from code updates the text just as a drag
    // would.
    o->edgeSizeSlider()->setValue(355);
    EXPECT_EQ(o->edgeSizeTextField()->text(), QStringLiteral("35.5 Pixels"));
    EXPECT_FLOAT_EQ(o->getEdgeSize(), 35.5f);
    QTest::mouseClick(o->edgeSizeSliderButton(), Qt::LeftButton);
    EXPECT_FALSE(o->edgeSizeSlider()->isVisible());
}

TEST_F(DrawGraphicViews, TheColourDialogIsSharedAndItsLastOpenerGetsTheColour)
{
    DrawGraphicOptionBaseView* line = m_bar->optionView(0);
    DrawGraphicOptionBaseView* ellipse = m_bar->optionView(2);
    QTest::mouseClick(line->fillColorButton(), Qt::LeftButton);
    QColorDialog* dialog = DrawGraphicOptionBaseView::sharedColorPanel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog must not be modal, or the press on the canvas at the end of this test would be
    // blocked.
    EXPECT_FALSE(dialog->isModal());
    // The ellipse's options are hidden while tool 0 is selected, so the handler is called directly
    // instead of through a mouse click.
    ellipse->edgeColorButtonClicked();
    EXPECT_EQ(DrawGraphicOptionBaseView::sharedColorPanel(), dialog);
    dialog->setCurrentColor(QColor(10, 20, 30, 255));
    const COLOR_STRUCT edge = ellipse->getEdgeColor();
    EXPECT_EQ((std::array<int, 4>{edge.byteRed, edge.byteGreen, edge.byteBlue, edge.byteAlpha}),
              (std::array<int, 4>{10, 20, 30, 255}));
    // The line's fill starts as pure red, with green 0, so a green of 20 here would show that the
    // colour had leaked to the earlier opener.
    EXPECT_EQ(line->getFillColor().byteGreen, 0) << "the first opener got the colour too";
    EXPECT_EQ(ellipse->edgeColorButton()->backgroundColour().rgba(), dialog->currentColor().rgba());
    // Components are truncated, not rounded, into bytes.
    ellipse->changeColor(0.999, 0.5, 0.0, 1.0);
    // 0.999 x 255 = 254.745 gives 254, and 0.5 x 255 = 127.5 gives 127; rounding would give 255
    // and 128.
    EXPECT_EQ(ellipse->getEdgeColor().byteRed, 254);
    EXPECT_EQ(ellipse->getEdgeColor().byteGreen, 127);
    // A press on a tool view closes it.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DrawGraphicViews, WithTheDialogOpenTheDocumentReopenedAndAColourPickedNothingChanges)
{
    current()->fillColorButtonClicked();
    // QPointer turns null when the dialog is deleted, so its lifetime can be tested after the
    // plug-in is destroyed.
    QPointer<QColorDialog> dialog = DrawGraphicOptionBaseView::sharedColorPanel();
    ASSERT_TRUE(dialog);
    // Closing the document unregisters the plug-in: its views and the dialog go with it.
    destroy(m_handle);
    m_handle = create(view());
    m_record->run(m_handle);
    // Were the dialog still alive, this pick would be delivered to whichever view it last served,
    // and the checks below would see the result.
    if (dialog)
        dialog->setCurrentColor(Qt::blue);
    EXPECT_FALSE(dialog) << "the dialog outlived the views it served";
    QTest::qWait(PluginController::kAddMainViewDelayMs + 100);
    DrawGraphicMainView* again = overlayOf(m_handle);
    ASSERT_NE(again, nullptr);
    // The default red fill has blue 0, while a delivered Qt::blue would make it 255.
    EXPECT_EQ(again->drawGraphicOptionView()->optionView(0)->getFillColor().byteBlue, 0);
}

TEST_F(DrawGraphicViews, TheSizeBoxSitsBesideThePointerAndFitsItsText)
{
    auto* tool = dynamic_cast<DrawGraphicContentBaseView*>(m_overlay->toolView(1));
    ASSERT_NE(tool, nullptr);
    // Without a drag in progress the box stays hidden, even when it is asked to show.
    tool->setIntermediate(false);
    tool->setShowSizeViewUI();
    EXPECT_TRUE(tool->sizeBox()->isHidden());
    struct Case {
        int w, h;
        CGPoint start, current;
        int boxWidth, labelWidth;
        float x, y;
    };
    // "Pixels" has 6 characters: box = 48 + 6 n + 36.
    const Case cases[] = {
        {250, 40, {100, 100}, {200, 300}, 102, 72, 220, 320},  // up and right
        {250, 40, {300, 300}, {200, 100}, 102, 72, 78, 120},   // left and down: left of the pointer
        {0, 0, {100, 100}, {150, 150}, 90, 60, 170, 170},       // n = 1
        {12345, 9, {100, 100}, {150, 150}, 114, 84, 170, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w));
        // The drag state, size and points are set first because setShowSizeViewUI lays the box out
        // from them.
        tool->setIntermediate(true);
        tool->setSelectionSize(c.w, c.h);
        tool->setDragPoints(c.start, c.current);
        tool->setShowSizeViewUI();
        EXPECT_FALSE(tool->sizeBox()->isHidden());
        EXPECT_EQ(tool->showValueLabelWidth(), c.labelWidth);
        EXPECT_EQ(tool->sizeBoxFrame(), QRectF(c.x, c.y, c.boxWidth, 45));
        EXPECT_EQ(tool->widthValueLabel()->text(), QString::number(c.w) + QStringLiteral(" Pixels"));
        EXPECT_EQ(tool->widthValueLabel()->width(), c.labelWidth);
    }
}

TEST_F(DrawGraphicViews, DrawingParametersComeFromTheOptionViewAtTheZoom)
{
    auto* tool = dynamic_cast<DrawGraphicContentBaseView*>(m_overlay->toolView(0));
    ASSERT_NE(tool, nullptr);
    current()->edgeSizeTextField()->setText(QStringLiteral("4"));
    // The typed size has to be committed before the parameters are read.
    current()->textShouldEndEditing();
    const GRAPHIC_STRUCT g = tool->getDrawGraphicParameters();
    EXPECT_EQ(g.nType, 0);
    EXPECT_FLOAT_EQ(g.fEdgeSize, 4.f * tool->getCanvasScale());
    // The scale is pinned at 1 so that the product above is known to be 4.
    EXPECT_FLOAT_EQ(tool->getCanvasScale(), 1.f);
    EXPECT_EQ(g.nEdgeCount, 3);
    EXPECT_TRUE(g.bFill);
    EXPECT_EQ(g.fillColor.byteRed, 255);
}

TEST_F(DrawGraphicViews, TheCursorIsTheCrosshairOverTheCanvasAndTheArrowOverAPanel)
{
    view()->addTrackingArea(tavrin::ShellRect{0, 100, 60, 300}, "toolPanel");
    // Moves go to the native window so that Qt's own routing picks the widget under the pointer.
    QWindow* w = window()->windowHandle();
    QTest::mouseMove(w, QPoint(500, 300));
    EXPECT_EQ(m_overlay->toolView(0)->cursor().shape(), Qt::CrossCursor);
    // Qt counts y downward, so kHeight - 200 is 200 up from the bottom, beyond the area's start at
    // 100, and x = 30 is within its 60. The earlier point, at x = 500, is well outside.
    QTest::mouseMove(w, QPoint(30, kHeight - 200));
    EXPECT_EQ(m_overlay->toolView(0)->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DrawGraphicViews, TheAlertIsWindowModalWithOneButton)
{
    auto* tool = dynamic_cast<DrawGraphicContentBaseView*>(m_overlay->toolView(0));
    tool->popupAlertWithMsg(QStringLiteral("The current layer is Text Layer"),
                            QStringLiteral("Plese choose the painting layer!"));
    // The alert can be inspected here because popupAlertWithMsg returns while it is still open,
    // without waiting for an answer.
    ASSERT_NE(tool->alert(), nullptr);
    EXPECT_EQ(tool->alert()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(tool->alert()->text(), QStringLiteral("The current layer is Text Layer"));
    EXPECT_EQ(tool->alert()->buttons().size(), 1);
}

} // namespace
