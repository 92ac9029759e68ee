/*
 * Keeps a table of picture names, sizes and colours and turns its rows into solid image files on
 * disk. A pixel test can then tell from a colour which picture was drawn, and layouts get known
 * sizes to work with. A test that wants a picture absent names it in skip.
 */
#pragma once
// Flat-colour stand-ins, at the sizes the layouts need, for every picture the widget kit loads; written into a
// folder of the caller's that becomes the only resource search path.
#include <QColor>
#include <QImage>
#include <QString>

#include <set>
#include <string>
#include <vector>

namespace widgettest {

struct StandIn {
    const char* name;
    int width;
    int height;
    QColor colour;
};

inline const std::vector<StandIn>& standIns()
{
    // The panel tests compare screen pixels with these colours, for example (180, 40, 40) for the
    // standard frame, so a change here has to be matched there.
    static const std::vector<StandIn> list = {
        {"property_bg.png", 64, 53, QColor(120, 120, 120)},
        {"property_separator.png", 2, 40, QColor(20, 20, 20)},
        {"cipanel_background.png", 200, 200, QColor(180, 40, 40)},
        {"cipanel_background2.png", 200, 200, QColor(160, 60, 160)},
        {"cipanel_content.png", 30, 30, QColor(255, 255, 255)},
        {"cipanel_content2.png", 30, 30, QColor(255, 255, 255)},
        {"cipanel_bar.png", 30, 23, QColor(40, 160, 40)},
        {"cipanel_bar2.png", 30, 20, QColor(40, 120, 160)},
        {"cipanel_close.png", 12, 12, QColor(230, 200, 0)},
        {"Icon.png", 64, 64, QColor(255, 255, 255)},
        {"colour.png", 137, 137, QColor(255, 255, 255)},
        {"slider.png", 20, 137, QColor(255, 255, 255)},
        {"hdt-1.png", 20, 8, QColor(250, 0, 250)},
        {"cicolorpicker_sliderbg.png", 10, 10, QColor(60, 60, 60)},
        {"dian.png", 10, 10, QColor(255, 128, 0)},
        {"coloritem.png", 18, 18, QColor(255, 255, 255)},
        {"citabview_bg.png", 300, 200, QColor(90, 60, 30)},
        {"bar2bg.png", 12, 40, QColor(70, 70, 70)},
        {"bar2.png", 12, 30, QColor(230, 230, 230)},
        {"layer_cell_normal.png", 40, 10, QColor(30, 130, 30)},
        {"layer_cell_selected.png", 40, 10, QColor(200, 120, 0)},
        {"layer_cell_move_normal.png", 15, 15, QColor(0, 200, 200)},
        {"layer_cell_move_selected.png", 15, 15, QColor(240, 0, 0)},
    };
    return list;
}

// Writes every stand-in into folder but those named in skip.
inline void writeStandIns(const std::string& folder, const std::set<std::string>& skip = {})
{
    for (const StandIn& s : standIns()) {
        // The whole file name has to match, case included; a misspelt name in skip leaves nothing
        // out and raises no error.
        if (skip.count(s.name))
            continue;
        QImage image(s.width, s.height, QImage::Format_RGBA8888);
        image.fill(s.colour);
        // The .png suffix chooses the format. The folder must exist already, as saving does not
        // create it.
        image.save(QString::fromStdString(folder + "/" + s.name));
    }
}

} // namespace widgettest
