#pragma once
// The brush and eraser bars as the main view holds them: along the top of the window over the real canvas view,
// which is their brush delegate through a recorder of every call. Documents in the test's temporary home.
#include "BrushDelegate.h"
#include "BrushesBar.h"
#include "CanvasViewFixture.h"
#include "EraserBar.h"

#include <string>
#include <vector>

namespace bars_test {

// Every call of a bar, in order: "brush <name>" or "<id> <value>"; each is passed on to the canvas view.
class RecordingDelegate : public BrushDelegate {
public:
    bool setBrush(const char* name) override;
    void setBrushProperty(int id, float value) override;
    DrawView* view = nullptr;
    std::vector<std::string> calls;
};

class BrushBarsTest : public canvasview_test::CanvasViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string documents() const { return m_home.file("Documents"); }
    // The program's own folder, where the favourites file lives.
    std::string ownFolder() const { return m_home.file("data/Tavrin"); }
    std::string favouritesPath() const { return ownFolder() + "/favouritebrushconfig.txt"; }
    void writeFavourites(const std::string& text);
    std::string favouritesText() const;
    // The bar laid out at the top of the view, (2048, 50), attached at z 1.
    BrushesBar* makeBrushBar();
    EraserBar* makeEraserBar(const std::string& eraserList = "");
    // The scene point of a bar's child.
    cocos2d::CCPoint onScreen(cocos2d::CCNode* child) const;
    void tapAt(cocos2d::CCPoint p);
    // A horizontal stroke across the middle of the view; the painted rows of column 400 afterwards.
    void paintStroke();
    int paintedRows(uint32_t background);

    RecordingDelegate m_delegate;
    BrushesBar* m_brushBar = nullptr;
    EraserBar* m_eraserBar = nullptr;
};

// The nine favourites the tests start from: the bundle's eight and a ninth.
inline constexpr const char* kNineFavourites =
    "brush_1\npen_1\nbrush_2\npencil_1\nbrush_3\nbrush_4\nBlur_1\nchalk_1\nninth_kept\n";

} // namespace bars_test
