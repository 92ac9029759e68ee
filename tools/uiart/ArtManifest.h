#pragma once
#include <cstddef>

// Every picture the interface loads by name: where it ships, the pixel size its layout is built around, how it
// is stretched, where a cursor's hot spot is and whether code tints it. The contact sheet draws from this
// table and the bundle test checks the built pictures against it, so a picture that drifts from its layout
// shows on the sheet and fails the test.

enum ArtDeliverable : unsigned {
    kArtApp = 1u, // Resources/
    kArtSel = 2u, // PlugIns/TavrinPlugin_Selection/
    kArtDG = 4u,  // PlugIns/TavrinPlugin_DrawGraphicBundle/
};

enum class ArtSlice {
    None,    // a plain sprite or image view
    Default, // a nine-slice of the whole image with the platform's default (centre-third) caps
    Caps,    // a nine-slice with the cap insets below
};

enum class ArtTint {
    None,
    White,       // tinted by code: every visible pixel is white
    WhiteInside, // tinted by code: white inside a border of tintBorder pixels
    Ramp,        // tinted by code: a grey ramp, white at the top and black at the bottom
};

struct ArtEntry {
    const char* name;
    unsigned where;
    int w, h;               // the authored size; the test holds the bundle to it
    const char* group;      // the contact sheet's heading
    ArtSlice slice = ArtSlice::None;
    int capL = 0, capT = 0, capR = 0, capB = 0; // cap widths in image pixels (Caps only)
    bool stretchX = true, stretchY = true;      // the axes the layout stretches the centre on
    int hotX = -1, hotY = -1;                   // cursor hot spot, top-left origin
    ArtTint tint = ArtTint::None;
    int tintBorder = 0;
    const char* sameSizeAs = nullptr; // the normal image of a selected or highlighted variant
    bool square = false;
    int maxW = 0, maxH = 0, minW = 0, minH = 0; // what the layout allows (0: no bound)

    constexpr ArtEntry(const char* n, unsigned d, int width, int height, const char* g)
        : name(n), where(d), w(width), h(height), group(g) {}
    constexpr ArtEntry nineSlice() const { ArtEntry e = *this; e.slice = ArtSlice::Default; return e; }
    constexpr ArtEntry caps(int l, int t, int r, int b, bool alongX = true, bool alongY = true) const
    {
        ArtEntry e = *this;
        e.slice = ArtSlice::Caps;
        e.capL = l, e.capT = t, e.capR = r, e.capB = b;
        e.stretchX = alongX, e.stretchY = alongY;
        return e;
    }
    constexpr ArtEntry hotSpot(int x, int y) const { ArtEntry e = *this; e.hotX = x, e.hotY = y; return e; }
    constexpr ArtEntry tinted(ArtTint t, int border = 0) const
    {
        ArtEntry e = *this;
        e.tint = t, e.tintBorder = border;
        return e;
    }
    constexpr ArtEntry variantOf(const char* normal) const { ArtEntry e = *this; e.sameSizeAs = normal; return e; }
    constexpr ArtEntry isSquare() const { ArtEntry e = *this; e.square = true; return e; }
    constexpr ArtEntry atMost(int mw, int mh) const { ArtEntry e = *this; e.maxW = mw, e.maxH = mh; return e; }
    constexpr ArtEntry moreThan(int mw, int mh) const { ArtEntry e = *this; e.minW = mw + 1, e.minH = mh + 1; return e; }
};

inline constexpr unsigned kArtAll = kArtApp | kArtSel | kArtDG;

// The fifteen text-path preset pictures (kArtPresetWidth x kArtPresetHeight) and the background pictures
// (named by backgroundConfig.txt) are computed and checked apart; everything else is here, names spelt exactly
// as the interface loads them.
inline constexpr ArtEntry kArtManifest[] = {
    // Main-window toolbar: one size for all twelve segments.
    ArtEntry("toolbar_new.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_open.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toobar_save.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_import.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_export.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_undo.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_redo.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_play.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_tool.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_color.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_layer.png", kArtApp, 24, 24, "Toolbar"),
    ArtEntry("toolbar_property.png", kArtApp, 24, 24, "Toolbar"),

    // Cursors over the canvas; hot spots in image pixels from the top left.
    ArtEntry("cursor_move.png", kArtApp, 24, 24, "Cursors").hotSpot(0, 0),
    ArtEntry("cursor_brush.png", kArtApp, 27, 27, "Cursors").hotSpot(13, 13).moreThan(13, 13),
    ArtEntry("cursor_pickcolor.png", kArtApp, 26, 26, "Cursors").hotSpot(0, 25).moreThan(0, 25),

    // Alerts and the tutorial window.
    ArtEntry("Icon.png", kArtApp, 64, 64, "Alerts and tutorial").nineSlice(),
    ArtEntry("mat-close.png", kArtApp, 60, 28, "Alerts and tutorial"),

    // Bar strip and panel chrome.
    ArtEntry("property_bg.png", kArtAll, 16, 53, "Bars and panels"),
    ArtEntry("property_separator.png", kArtAll, 2, 40, "Bars and panels").atMost(2, 0),
    ArtEntry("cipanel_background.png", kArtApp, 164, 164, "Bars and panels").caps(77, 77, 77, 77).moreThan(154, 154),
    ArtEntry("cipanel_background2.png", kArtApp, 164, 164, "Bars and panels").caps(77, 77, 77, 77).moreThan(154, 154),
    ArtEntry("cipanel_content.png", kArtApp, 30, 30, "Bars and panels")
        .caps(5, 5, 5, 5).tinted(ArtTint::White).moreThan(10, 10),
    ArtEntry("cipanel_content2.png", kArtApp, 30, 30, "Bars and panels").caps(5, 5, 5, 5).moreThan(10, 10),
    ArtEntry("cipanel_bar.png", kArtApp, 30, 23, "Bars and panels").caps(5, 0, 5, 5, true, false).moreThan(10, 5),
    ArtEntry("cipanel_bar2.png", kArtApp, 30, 20, "Bars and panels").caps(5, 0, 5, 5, true, false).moreThan(10, 5),
    ArtEntry("cipanel_close.png", kArtApp, 12, 12, "Bars and panels").nineSlice().isSquare(),

    // Colour picker and colour items (the wheel is computed, below).
    ArtEntry("colour.png", kArtApp, 137, 137, "Colour picker").isSquare(),
    ArtEntry("slider.png", kArtApp, 20, 137, "Colour picker").tinted(ArtTint::Ramp).atMost(32, 155),
    ArtEntry("hdt-1.png", kArtApp, 26, 8, "Colour picker").atMost(32, 0),
    ArtEntry("cicolorpicker_sliderbg.png", kArtApp, 22, 139, "Colour picker"),
    ArtEntry("dian.png", kArtApp, 11, 11, "Colour picker").isSquare().atMost(12, 12),
    ArtEntry("coloritem.png", kArtApp, 18, 18, "Colour picker").tinted(ArtTint::White).isSquare(),

    // Table cells.
    ArtEntry("layer_cell_normal.png", kArtApp, 200, 50, "Layer rows"),
    ArtEntry("layer_cell_selected.png", kArtApp, 200, 50, "Layer rows").variantOf("layer_cell_normal.png"),
    ArtEntry("layer_cell_move_normal.png", kArtApp, 15, 15, "Layer rows").isSquare(),
    ArtEntry("layer_cell_move_selected.png", kArtApp, 15, 15, "Layer rows").variantOf("layer_cell_move_normal.png"),

    // Tab view and scroll bar.
    ArtEntry("citabview_bg.png", kArtApp, 300, 217, "Brush selector"),
    ArtEntry("bar2bg.png", kArtApp, 10, 40, "Background panel").caps(0, 5, 0, 5, false, true).atMost(16, 0).moreThan(0, 10),
    ArtEntry("bar2.png", kArtApp, 10, 40, "Background panel").caps(0, 4, 0, 4, false, true).atMost(16, 0).moreThan(0, 8),

    // Layer rows on the canvas view, text caret.
    ArtEntry("Layer_cell_thumbNail.png", kArtApp, 69, 45, "Layer rows"),
    ArtEntry("layer_cell_thumbNali_text.png", kArtApp, 57, 36, "Layer rows"),
    ArtEntry("layer_cell_visible.png", kArtApp, 18, 12, "Layer rows").nineSlice(),
    ArtEntry("layer_cell_invisible.png", kArtApp, 18, 12, "Layer rows").nineSlice().variantOf("layer_cell_visible.png"),
    ArtEntry("layer_cell_visible_selected.png", kArtApp, 18, 12, "Layer rows")
        .nineSlice().variantOf("layer_cell_visible.png"),
    ArtEntry("layer_cell_invisible_selected.png", kArtApp, 18, 12, "Layer rows")
        .nineSlice().variantOf("layer_cell_visible.png"),
    ArtEntry("text_spacing.png", kArtApp, 2, 30, "Text bar").atMost(0, 50),

    // Tool panel: normal and highlighted images share a size; shown 30 x 30 and, as bar icons, at their own
    // size left of the bars' first separator.
    ArtEntry("tool_canvaszoom.png", kArtApp, 30, 30, "Tool panel").isSquare().atMost(56, 50),
    ArtEntry("tool_canvaszoom_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_canvaszoom.png"),
    ArtEntry("tool_image.png", kArtApp, 30, 30, "Tool panel").isSquare().atMost(56, 50),
    ArtEntry("tool_image_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_image.png"),
    ArtEntry("tool_text.png", kArtApp, 30, 30, "Tool panel").isSquare().atMost(56, 50),
    ArtEntry("tool_text_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_text.png"),
    ArtEntry("tool_pickcolor.png", kArtApp, 30, 30, "Tool panel").isSquare(),
    ArtEntry("tool_pickcolor_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_pickcolor.png"),
    ArtEntry("tool_eraser.png", kArtApp, 30, 30, "Tool panel").isSquare().atMost(56, 50),
    ArtEntry("tool_eraser_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_eraser.png"),
    ArtEntry("tool_brush.png", kArtApp, 30, 30, "Tool panel").isSquare().atMost(56, 50),
    ArtEntry("tool_brush_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_brush.png"),
    ArtEntry("tool_transform.png", kArtApp, 30, 30, "Tool panel").isSquare().atMost(56, 50),
    ArtEntry("tool_transform_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_transform.png"),
    ArtEntry("tool_move.png", kArtApp, 30, 30, "Tool panel").isSquare().atMost(56, 50),
    ArtEntry("tool_move_selected.png", kArtApp, 30, 30, "Tool panel").variantOf("tool_move.png"),
    ArtEntry("tool_separator.png", kArtApp, 30, 2, "Tool panel"),

    // Colour panel.
    ArtEntry("colorpanel_currentcolor.png", kArtApp, 180, 22, "Colour panel").tinted(ArtTint::White).atMost(198, 28),
    ArtEntry("colorpanel_currentcolorbg.png", kArtApp, 181, 23, "Colour panel"),
    ArtEntry("colorpanel_separator.png", kArtApp, 200, 2, "Colour panel").atMost(0, 10),
    ArtEntry("colorpanel_addconfigcolor.png", kArtApp, 20, 20, "Colour panel").nineSlice().isSquare(),
    ArtEntry("colorpanel_bottom.png", kArtApp, 200, 25, "Colour panel"),

    // Layer panel.
    ArtEntry("layer_cell_layerbg.png", kArtApp, 69, 45, "Layer panel"),
    ArtEntry("layer_btn_add.png", kArtApp, 30, 20, "Layer panel").nineSlice(),
    ArtEntry("layer_btn_del.png", kArtApp, 30, 20, "Layer panel").nineSlice(),
    ArtEntry("Layer_btn_clear.png", kArtApp, 30, 20, "Layer panel").nineSlice(),

    // Brush and eraser bars; the slider images every bar and panel shares.
    ArtEntry("property_brush_replace.png", kArtApp, 30, 30, "Brush bar").nineSlice().isSquare(),
    ArtEntry("property_sliderTrack.png", kArtApp, 60, 6, "Brush bar").atMost(80, 0).moreThan(59, 0),
    ArtEntry("property_sliderThumb.png", kArtApp, 16, 16, "Brush bar").atMost(0, 30),

    // Brush selector: the bottom strip's aspect makes its height B = 40 (four catalogue rows).
    ArtEntry("replacebrush_bottom.png", kArtApp, 300, 40, "Brush selector").atMost(300, 62).moreThan(299, 20),
    ArtEntry("replacebrush_done.png", kArtApp, 40, 26, "Brush selector").nineSlice().atMost(0, 40).moreThan(19, 0),
    ArtEntry("replacebrush_brush.png", kArtApp, 60, 30, "Brush selector").nineSlice(),
    ArtEntry("replacebrush_pen.png", kArtApp, 60, 30, "Brush selector").nineSlice(),
    ArtEntry("replacebrush_blur.png", kArtApp, 60, 30, "Brush selector").nineSlice(),
    ArtEntry("replacebrush_decoration.png", kArtApp, 60, 30, "Brush selector").nineSlice(),
    ArtEntry("replacebrush_pencil.png", kArtApp, 60, 30, "Brush selector").nineSlice(),
    ArtEntry("arrow.png", kArtApp, 40, 56, "Brush selector").atMost(300, 0),

    // Text bar: buttons at their own size on fixed pitches.
    ArtEntry("text_editbox.png", kArtApp | kArtDG, 100, 24, "Text bar").nineSlice(),
    ArtEntry("text_font.png", kArtApp, 40, 30, "Text bar").atMost(70, 50),
    ArtEntry("text_left.png", kArtApp, 30, 30, "Text bar").atMost(33, 50),
    ArtEntry("text_left1.png", kArtApp, 30, 30, "Text bar").variantOf("text_left.png"),
    ArtEntry("text_center.png", kArtApp, 30, 30, "Text bar").atMost(33, 50),
    ArtEntry("text_center1.png", kArtApp, 30, 30, "Text bar").variantOf("text_center.png"),
    ArtEntry("text_right.png", kArtApp, 30, 30, "Text bar").atMost(33, 50),
    ArtEntry("text_right1.png", kArtApp, 30, 30, "Text bar").variantOf("text_right.png"),
    ArtEntry("text_fontColor.png", kArtApp, 24, 24, "Text bar")
        .nineSlice().tinted(ArtTint::WhiteInside, 2).atMost(31, 50),
    ArtEntry("text_edgeColor.png", kArtApp, 24, 24, "Text bar").tinted(ArtTint::White).variantOf("text_fontColor.png"),
    ArtEntry("text_edge.png", kArtApp, 30, 30, "Text bar").atMost(37, 50),
    ArtEntry("text_bPath.png", kArtApp, 30, 30, "Text bar").atMost(37, 50),
    ArtEntry("text_relief1.png", kArtApp, 36, 20, "Text bar").nineSlice().atMost(40, 50),
    ArtEntry("text_relief2.png", kArtApp, 36, 20, "Text bar").nineSlice().variantOf("text_relief1.png"),

    // Text path panel.
    ArtEntry("text_bPathBG.png", kArtApp, 226, 267, "Text path panel").nineSlice(),

    // Text effects panel.
    ArtEntry("text_switch_mask.png", kArtApp, 50, 24, "Text effects panel").atMost(60, 40),
    ArtEntry("text_switch_left.png", kArtApp, 50, 24, "Text effects panel").variantOf("text_switch_mask.png"),
    ArtEntry("text_switch_right.png", kArtApp, 50, 24, "Text effects panel").variantOf("text_switch_mask.png"),
    ArtEntry("text_switch_thumb.png", kArtApp, 24, 24, "Text effects panel").isSquare().atMost(0, 24),
    ArtEntry("text_hspacing.png", kArtApp, 246, 2, "Text effects panel"),
    ArtEntry("text_combox.png", kArtApp, 22, 22, "Text effects panel").atMost(55, 40),
    ArtEntry("text_combox1.png", kArtApp, 22, 22, "Text effects panel").variantOf("text_combox.png"),

    // Zoom bar: the zoom-out button's size sets the row.
    ArtEntry("property_zoomout.png", kArtApp, 30, 30, "Zoom and transform bars").atMost(0, 50),
    ArtEntry("property_zoomin.png", kArtApp, 30, 30, "Zoom and transform bars").variantOf("property_zoomout.png"),

    // Transform bar: centres 40 apart.
    ArtEntry("transform_apply.png", kArtApp, 34, 26, "Zoom and transform bars").nineSlice().atMost(40, 50),
    ArtEntry("transform_cancel.png", kArtApp, 34, 26, "Zoom and transform bars").nineSlice().atMost(40, 50),

    // Playback bar: "again" sizes all six buttons; the fill takes the track's size.
    ArtEntry("tool_play.png", kArtApp, 30, 30, "Playback bar").isSquare().atMost(56, 50),
    ArtEntry("property_play_again.png", kArtApp, 30, 30, "Playback bar").nineSlice(),
    ArtEntry("property_play_speeddown.png", kArtApp, 30, 30, "Playback bar").nineSlice().variantOf("property_play_again.png"),
    ArtEntry("property_play_play.png", kArtApp, 30, 30, "Playback bar").nineSlice().variantOf("property_play_again.png"),
    ArtEntry("property_play_pause.png", kArtApp, 30, 30, "Playback bar").nineSlice().variantOf("property_play_again.png"),
    ArtEntry("property_play_speedup.png", kArtApp, 30, 30, "Playback bar").nineSlice().variantOf("property_play_again.png"),
    ArtEntry("property_play_edit.png", kArtApp, 30, 30, "Playback bar").nineSlice().variantOf("property_play_again.png"),
    ArtEntry("property_play_exit.png", kArtApp, 30, 30, "Playback bar").nineSlice().variantOf("property_play_again.png"),
    ArtEntry("property_play_track.png", kArtApp, 320, 8, "Playback bar").atMost(385, 0),
    ArtEntry("property_play_process.png", kArtApp, 320, 8, "Playback bar").variantOf("property_play_track.png"),

    // Background panel.
    ArtEntry("backgroundPanel_bottom.png", kArtApp, 475, 35, "Background panel").nineSlice(),
    ArtEntry("background_import_image.png", kArtApp, 40, 26, "Background panel").nineSlice().atMost(80, 35),

    // Image filter bar.
    ArtEntry("image_combox_bg.png", kArtApp, 164, 24, "Image filter bar").nineSlice().atMost(0, 50),
    ArtEntry("image_combox_btn.png", kArtApp | kArtSel, 25, 24, "Image filter bar").nineSlice(),

    // Selection plug-in.
    ArtEntry("normalIcon.png", kArtSel, 30, 30, "Selection plug-in").isSquare(),
    ArtEntry("selectedIcon.png", kArtSel, 30, 30, "Selection plug-in").variantOf("normalIcon.png"),
    ArtEntry("tool_rectangle.png", kArtSel, 30, 30, "Selection plug-in").atMost(58, 53),
    ArtEntry("rectangle.png", kArtSel, 30, 30, "Selection plug-in"),
    ArtEntry("rectangle2.png", kArtSel, 30, 30, "Selection plug-in").variantOf("rectangle.png"),
    ArtEntry("ellipse.png", kArtSel, 30, 30, "Selection plug-in"),
    ArtEntry("ellipse2.png", kArtSel, 30, 30, "Selection plug-in").variantOf("ellipse.png"),
    ArtEntry("polygon.png", kArtSel, 30, 30, "Selection plug-in"),
    ArtEntry("polygon2.png", kArtSel, 30, 30, "Selection plug-in").variantOf("polygon.png"),
    ArtEntry("brush.png", kArtSel, 30, 30, "Selection plug-in"),
    ArtEntry("brush2.png", kArtSel, 30, 30, "Selection plug-in").variantOf("brush.png"),
    ArtEntry("eraser.png", kArtSel, 30, 30, "Selection plug-in"),
    ArtEntry("eraser2.png", kArtSel, 30, 30, "Selection plug-in").variantOf("eraser.png"),
    ArtEntry("selection_default.png", kArtSel, 30, 30, "Selection plug-in"),
    ArtEntry("selection_default2.png", kArtSel, 30, 30, "Selection plug-in").variantOf("selection_default.png"),
    ArtEntry("selection_add.png", kArtSel, 30, 30, "Selection plug-in"),
    ArtEntry("selection_add2.png", kArtSel, 30, 30, "Selection plug-in").variantOf("selection_add.png"),
    ArtEntry("image_combox_btn2.png", kArtSel, 25, 24, "Selection plug-in").variantOf("image_combox_btn.png"),
    ArtEntry("showSizeBg.png", kArtSel, 130, 45, "Selection plug-in"),

    // Shape plug-in: tool buttons are 24 x 24 frames.
    ArtEntry("normalIcon.png", kArtDG, 30, 30, "Shape plug-in").isSquare(),
    ArtEntry("selectedIcon.png", kArtDG, 30, 30, "Shape plug-in").variantOf("normalIcon.png"),
    ArtEntry("tool_drawgraphic.png", kArtDG, 24, 24, "Shape plug-in").isSquare(),
    ArtEntry("line.png", kArtDG, 24, 24, "Shape plug-in").isSquare(),
    ArtEntry("line2.png", kArtDG, 24, 24, "Shape plug-in").variantOf("line.png"),
    ArtEntry("rectangle.png", kArtDG, 24, 24, "Shape plug-in").isSquare(),
    ArtEntry("rectangle2.png", kArtDG, 24, 24, "Shape plug-in").variantOf("rectangle.png"),
    ArtEntry("ellipse.png", kArtDG, 24, 24, "Shape plug-in").isSquare(),
    ArtEntry("ellipse2.png", kArtDG, 24, 24, "Shape plug-in").variantOf("ellipse.png"),
    ArtEntry("roundrectangle.png", kArtDG, 24, 24, "Shape plug-in").isSquare(),
    ArtEntry("roundrectangle2.png", kArtDG, 24, 24, "Shape plug-in").variantOf("roundrectangle.png"),
    ArtEntry("regularpolygon.png", kArtDG, 24, 24, "Shape plug-in").isSquare(),
    ArtEntry("regularpolygon2.png", kArtDG, 24, 24, "Shape plug-in").variantOf("regularpolygon.png"),
    ArtEntry("image_combox_btn.png", kArtDG, 30, 24, "Shape plug-in"),
};

inline constexpr std::size_t kArtManifestSize = sizeof(kArtManifest) / sizeof(kArtManifest[0]);

// The text-path preset pictures "text_bPathType<k>.png", k = 1 .. 15: stretched to 74 x 51.8 on their buttons.
inline constexpr int kArtPresetWidth = 74;
inline constexpr int kArtPresetHeight = 52;

// The resource folder of each deliverable, relative to the bundle.
inline const char* artFolder(unsigned deliverable)
{
    switch (deliverable) {
    case kArtSel: return "PlugIns/TavrinPlugin_Selection";
    case kArtDG: return "PlugIns/TavrinPlugin_DrawGraphicBundle";
    default: return "Resources";
    }
}
