/*
 * Composes nine sample panels and bars from the bundle's pictures and returns them as finished
 * images. Each builder creates a Mock, which owns the image, an open painter and the layout height
 * needed to flip y, then places pictures from back to front and ends with finish. Positions are
 * mostly centres, so much of the arithmetic converts an edge or a row number into a centre. Later
 * drawings cover earlier ones, so the order of calls within a builder is part of the result.
 */
#include "InPlace.h"

#include "ArtManifest.h"
#include "CCControlUtils.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Each mock-up places the pictures as the interface's layouts do (points = pixels, origin at the bottom left
// in the layouts, converted here to the painter's top-left origin), so the set can be judged together.
namespace {

using cocos2d::extension::CCControlUtils;

// A canvas that is open for drawing from construction until finish. Its drawing methods take
// centres in layout space and pass them through at, which turns them into painter rectangles.
class Mock {
public:
    // A layout of w x h with `pad` pixels around it (for panel shadows).
    Mock(const QString& bundle, double w, double h, int pad = 0)
        : m_bundle(bundle), m_image(int(std::ceil(w)) + 2 * pad, int(std::ceil(h)) + 2 * pad,
                                    QImage::Format_ARGB32_Premultiplied),
          m_h(h)
    {
        // A new QImage has undefined pixels, so it is cleared before anything is blended onto it.
        m_image.fill(Qt::transparent);
        m_painter.begin(&m_image);
        // Shifts the origin once, so the builders can ignore the padding: the layout's top left
        // corner lands on pixel (pad, pad).
        m_painter.translate(pad, pad);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_painter.setRenderHint(QPainter::TextAntialiasing);
    }

    // Loads from disk on each call. A file that cannot be read gives a null image, which draws as
    // nothing, and nothing is reported here.
    QImage pic(const QString& name, unsigned where = kArtApp) const
    {
        QImage img(m_bundle + "/" + artFolder(where) + "/" + name);
        return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // Multiplies the picture by a colour: white turns into the colour, black stays black, and a
    // channel of 200 with a tint of 128 becomes 200 * 128 / 255 = 100. The alpha of the picture is
    // kept and that of the tint ignored. Since channels can only shrink, none exceeds its alpha
    // and the premultiplied format stays valid.
    static QImage tinted(const QImage& src, QColor c)
    {
        QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < img.height(); ++y) {
            // The conversion above guarantees 32 bits per pixel, which this cast needs. scanLine
            // detaches the shared data, so the caller's picture is not changed.
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgba(qRed(row[x]) * c.red() / 255, qGreen(row[x]) * c.green() / 255,
                               qBlue(row[x]) * c.blue() / 255, qAlpha(row[x]));
        }
        return img;
    }

    // A layout rectangle (centre, size, y up) in the painter's space.
    QRectF at(double cx, double cy, double w, double h) const { return {cx - w / 2, m_h - cy - h / 2, w, h}; }

    // Draws at the picture's own size times sx and sy. With a layout height of 50, a picture 20
    // high centred at y 26 has its top edge at 50 - 26 - 10 = 14.
    void sprite(const QImage& img, double cx, double cy, double sx = 1, double sy = 1)
    {
        m_painter.drawImage(at(cx, cy, img.width() * sx, img.height() * sy), img);
    }
    // Stretches to exactly w x h, whatever the picture's own proportions.
    void sized(const QImage& img, double cx, double cy, double w, double h) { m_painter.drawImage(at(cx, cy, w, h), img); }

    // A nine-slice: caps (l, t, r, b) drawn at their size, or scaled down when the target is smaller, as the
    // stand-in does; zero caps mean the centre third.
    void nine(const QImage& img, double cx, double cy, double w, double h, int l = -1, int t = -1, int r = -1, int b = -1)
    {
        const int iw = img.width(), ih = img.height();
        // Only a negative l selects the thirds, rounded down: 32 pixels give caps of 10 and a
        // middle of 12. Explicit zeros are kept, so four zeros make the whole picture the middle
        // patch and stretch it evenly.
        if (l < 0)
            l = r = iw / 3, t = b = ih / 3;
        const QRectF d = at(cx, cy, w, h);
        // Caps shrink when they do not fit side by side: 77 + 77 into a width of 100 gives a
        // factor of about 0.65. The inner maximum avoids a division by zero when both caps are 0.
        const double kx = std::min(1.0, w / std::max(1, l + r)), ky = std::min(1.0, h / std::max(1, t + b));
        // Four cut positions per axis, in the source here and in the target below; patch i, j lies
        // between cuts i and i + 1 across and j and j + 1 down.
        const double xs[] = {0, double(l), double(iw - r), double(iw)};
        const double ys[] = {0, double(t), double(ih - b), double(ih)};
        const double dx[] = {d.left(), d.left() + l * kx, d.right() - r * kx, d.right()};
        const double dy[] = {d.top(), d.top() + t * ky, d.bottom() - b * ky, d.bottom()};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const QRectF src(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
                const QRectF dst(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
                // Zero caps, and a target so small that the caps use it up, leave patches without
                // area. They are skipped, because an empty source rectangle does not mean "draw
                // nothing" to the painter.
                if (src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
                    m_painter.drawImage(dst, img, src);
            }
    }

    // Here x is the left edge, or the middle when centred is set, while cy is the vertical middle
    // in both cases. The text sits in a box 400 x 20, so large sizes or very long texts do not
    // fit.
    void label(const QString& text, double x, double cy, int px = 12, bool bold = false, QColor c = Qt::black,
               bool centred = false)
    {
        QFont f("Liberation Sans");
        f.setPixelSize(px);
        f.setBold(bold);
        m_painter.setFont(f);
        m_painter.setPen(c);
        const QRectF box(centred ? x - 200 : x, m_h - cy - 10, 400, 20);
        m_painter.drawText(box, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text);
    }

    // The style-0 panel frame: outline and shadow, tinted content, title bar and close button.
    void panel(double w, double h, const QString& title = QString(), int content = 199)
    {
        // The frame picture reaches 77 beyond the panel on each side and its caps are also 77, so
        // the middle patch covers exactly the panel and the border art falls outside it. This
        // needs at least 77 pixels of padding around the layout.
        nine(pic("cipanel_background.png"), w / 2, h / 2, w + 154, h + 154, 77, 77, 77, 77);
        nine(tinted(pic("cipanel_content.png"), QColor(content, content, content)), w / 2, h / 2, w, h, 5, 5, 5, 5);
        nine(pic("cipanel_bar.png"), w / 2, h - 11.5, w, 23, 5, 0, 5, 5);
        // The centre is 5 plus half of the 11.5 size, so the button spans x 5 to 16.5 and is
        // centred in the 23 high bar.
        nine(pic("cipanel_close.png"), 23 / 4.0 + 5, h - 11.5, 11.5, 11.5);
        if (!title.isEmpty())
            label(title, w / 2, h - 11.5, 13, false, Qt::black, true);
    }

    // Closes the painter before handing out the image. Nothing can be drawn through this Mock
    // afterwards.
    QImage finish()
    {
        m_painter.end();
        return m_image;
    }

    // Gives direct access in painter space, with y down. A translation set here stays in force for
    // all later drawing.
    QPainter& painter() { return m_painter; }

private:
    QString m_bundle;
    QImage m_image;
    // Declared after m_image so that it is destroyed first; a painter must not outlive the image
    // it draws on.
    QPainter m_painter;
    double m_h;
};

constexpr int kPad = 80; // room for the panels' shadows

QImage toolPanel(const QString& bundle)
{
    const double w = 40, h = 460, s = 30;
    Mock m(bundle, w, h, kPad);
    m.panel(w, h);
    const char* tools[] = {"tool_canvaszoom", "tool_image", "tool_text", "tool_pickcolor",
                           "tool_eraser", "tool_brush", "tool_transform", "tool_move"};
    // What remains of the height after eight buttons, the separator and the title bar is shared
    // among ten gaps: (460 - 240 - 2 - 23) / 10 = 19.5.
    const double g = (h - 8 * s - 2 - 23) / 10;
    for (int k = 1; k <= 8; ++k) {
        // Buttons are counted from the bottom. From the fourth on, one more gap and 2 more points
        // make room for the separator: the third is centred at 135.5 and the fourth at 206.5.
        const double y = k <= 3 ? k * g + 2 + (k - 0.5) * s : (k + 1) * g + 4 + (k - 0.5) * s;
        const QString name = QString(tools[k - 1]) + (k == 6 ? "_selected.png" : ".png");
        m.nine(m.pic(name), s / 2 + 5, y, s, s, 0, 0, 0, 0);
    }
    // At y 171 the line lies midway between the third button's top at 150.5 and the fourth's
    // bottom at 191.5.
    m.sized(m.pic("tool_separator.png"), s / 2 + 5, 4 * g + 3 * s + 3, 30, 2);
    return m.finish();
}

QImage brushBar(const QString& bundle)
{
    const double w = 1160, h = 50;
    Mock m(bundle, w, h + 3);
    m.painter().translate(0, -1.5); // the strip is 3 points taller than the bar, centred on it
    const QImage bg = m.pic("property_bg.png");
    // The strip's centre at y 25 becomes 53 - 25 = 28 from the top, and the shift of -1.5 brings
    // it to 26.5, the middle of the 53 pixel image.
    m.sprite(bg, w / 2, h / 2, w / bg.width(), (h + 3) / bg.height());
    m.sprite(m.pic("tool_brush.png"), 30, 26);
    const QImage sep = m.pic("property_separator.png");
    m.sprite(sep, 60, 28, 1, 40.0 / sep.height());
    const char* favourites[] = {"brush_1", "brush_2", "pen_1", "pen_3", "pencil_1", "chalk_1", "charcoal_1", "Blur_1"};
    // Centres run from 80 to 360 in steps of 40; the replace button at 400 continues the same
    // spacing.
    for (int i = 0; i < 8; ++i)
        m.nine(m.pic(QString(favourites[i]) + "_prev.png"), 60 + 40 * (i + 1) - 20, 26, 30, 30);
    m.nine(m.pic("property_brush_replace.png"), 420 - 20, 26, 30, 30);
    m.sprite(sep, 440, 28, 1, 45.0 / sep.height());
    const QImage track = m.pic("property_sliderTrack.png"), thumb = m.pic("property_sliderThumb.png");
    const char* labels[] = {"Radius: 12", "Opacity: 100%", "Pressure: 50%", "Hardness: 80%"};
    const double values[] = {0.3, 1.0, 0.5, 0.8};
    // A running left edge: each label gets 92, then comes the track, then a gap of 16. The thumb
    // is placed by its value as a fraction of the track, measured from the left end.
    double x = 455;
    for (int i = 0; i < 4; ++i) {
        m.label(labels[i], x, 26);
        x += 92;
        m.sprite(track, x + track.width() / 2.0, 26);
        m.sprite(thumb, x + values[i] * track.width(), 26);
        x += track.width() + 16;
    }
    return m.finish();
}

QImage colourPanel(const QString& bundle)
{
    const double w = 200, h = 270;
    Mock m(bundle, w, h, kPad);
    m.panel(w, h, "Color");
    const double hue = 212, sat = 0.78, val = 0.86;
    // The same hue and saturation at full value, used to tint the value slider; the colour at the
    // actual value goes to the swatches.
    const auto full = CCControlUtils::RGBfromHSV({hue, sat, 1.0});
    const auto c = CCControlUtils::RGBfromHSV({hue, sat, val});
    const QColor chosen(int(c.r * 255), int(c.g * 255), int(c.b * 255));
    const QImage current = m.pic("colorpanel_currentcolor.png");
    m.sprite(Mock::tinted(current, chosen), w / 2, h - 23 - 15);
    const QImage frame = m.pic("colorpanel_currentcolorbg.png");
    // Scaled to one pixel more than the colour field in each direction and drawn over it, so its
    // edge lies half a pixel outside all round.
    m.sprite(frame, w / 2, h - 23 - 15, (current.width() + 1.0) / frame.width(), (current.height() + 1.0) / frame.height());
    // The picker at (0, 60), 200 x 157.
    const double pw = 200, ph = 157, oy = 60;
    const QImage wheel = m.pic("colour.png");
    // The right 35 points are kept for the slider. The diameter is min(165, 157) - 20 = 137 and
    // the centre is at (82.5, 138.5).
    const double d = std::min(pw - 35, ph) - 20, wx = (pw - 35) / 2, wy = oy + ph / 2;
    // The wheel is darkened to the chosen value by a grey tint, here int(0.86 * 255) = 219.
    const int grey = int(val * 255);
    m.sprite(Mock::tinted(wheel, QColor(grey, grey, grey)), wx, wy, d / wheel.width(), d / wheel.width());
    const QImage slider = m.pic("slider.png");
    const QImage sliderBg = m.pic("cicolorpicker_sliderbg.png");
    // Two pixels larger than the slider and drawn first, so one pixel shows on each side.
    m.sprite(sliderBg, pw - 17, wy, (slider.width() + 2.0) / sliderBg.width(), (slider.height() + 2.0) / sliderBg.height());
    m.sprite(Mock::tinted(slider, QColor(int(full.r * 255), int(full.g * 255), int(full.b * 255))), pw - 17, wy);
    m.sprite(m.pic("hdt-1.png"), pw - 17, wy - slider.height() / 2.0 + val * slider.height());
    const double a = hue / 180 * 3.14159265358979;
    // Hue is the angle, counter-clockwise from the right because y points up here, and saturation
    // is the share of the radius. For 212 degrees and 0.78 the marker lies at about (37.2, 110.2).
    m.sprite(m.pic("dian.png"), wx + std::cos(a) * d / 2 * sat, wy + std::sin(a) * d / 2 * sat);
    const QImage sep = m.pic("colorpanel_separator.png");
    m.sprite(sep, w / 2, 55, w / sep.width(), 1);
    const QColor items[] = {QColor(214, 69, 65), QColor(240, 160, 40), QColor(250, 210, 60), QColor(70, 160, 90),
                            QColor(47, 111, 219), chosen, Qt::white};
    for (int i = 0; i < 7; ++i) {
        // Seven swatches of 20 at a pitch of 27.5: the last ends at 192.5, which leaves the same
        // 7.5 margin as on the left.
        const double left = 7.5 + 27.5 * i;
        // The square behind is 20 wide and the swatch 18, so a one-pixel border remains. It is
        // black for the chosen colour and grey for the others.
        m.painter().fillRect(m.at(left + 10, 40, 20, 20), i == 5 ? QColor(0, 0, 0) : QColor(192, 192, 192));
        const QImage item = m.pic("coloritem.png");
        m.sprite(Mock::tinted(item, items[i]), left + 10, 40, 18.0 / item.width(), 18.0 / item.width());
    }
    const QImage bottom = m.pic("colorpanel_bottom.png");
    m.sized(bottom, w / 2, 12, w, 25);
    m.nine(m.pic("colorpanel_addconfigcolor.png"), w - 20, 12, 20, 20);
    return m.finish();
}

QImage layerPanel(const QString& bundle)
{
    const double w = 200, h = 320, cw = 200, ch = 50;
    Mock m(bundle, w, h, kPad);
    m.panel(w, h, "Layer");
    const QImage frame = m.pic("Layer_cell_thumbNail.png");
    const double fs = (ch - 10) / frame.height();
    struct Row { const char* name; bool active; bool visible; bool text; };
    // The samples cover the active, plain and hidden states, and both kinds of thumbnail.
    const Row rows[] = {{"Layer 3", false, true, true}, {"Layer 2", true, true, false}, {"Layer 1", false, false, false}};
    // Rows hang down from the title bar: with a height of 320 the first is centred at 272 and each
    // next one 50 lower.
    double top = h - 23;
    for (const Row& r : rows) {
        const double cy = top - ch / 2;
        m.sized(m.pic(r.active ? "layer_cell_selected.png" : "layer_cell_normal.png"), cw / 2, cy, cw, ch);
        // The name is built from two independent states, for example
        // "layer_cell_visible_selected.png" for the active row.
        const QString eye = QString(r.visible ? "layer_cell_visible" : "layer_cell_invisible") + (r.active ? "_selected.png" : ".png");
        m.nine(m.pic(eye), 28, cy, 18, 12);
        m.sprite(frame, cw / 2 - 5, cy, fs, fs);
        // A text thumbnail keeps its own size. The painted one is 4 smaller than the scaled frame
        // in both directions, so 2 pixels of the frame stay visible around it.
        if (r.text) {
            m.sprite(m.pic("layer_cell_thumbNali_text.png"), cw / 2 - 5, cy);
        } else {
            // A painted layer: a stroke of the brush preview stands in for the thumbnail.
            m.sized(m.pic("brush_1_prev.png"), cw / 2 - 5, cy, frame.width() * fs - 4, ch - 14);
        }
        m.sized(m.pic(r.active ? "layer_cell_move_selected.png" : "layer_cell_move_normal.png"), cw - 17, cy, 15, 15);
        top -= ch;
    }
    // The fixed background row and the bottom strip.
    m.sized(m.pic("layer_cell_normal.png"), cw / 2, 25 + ch / 2, cw, ch);
    const QImage bgFrame = m.pic("layer_cell_layerbg.png");
    m.sprite(bgFrame, cw / 2 - 40, 25 + ch / 2, (ch - 10) / bgFrame.height(), (ch - 10) / bgFrame.height());
    m.sized(m.pic("bg_paper.png"), cw / 2 - 40, 25 + ch / 2, 59, 38);
    m.label("Background", cw / 2 + 30, 25 + ch / 2, 12, false, Qt::black, true);
    m.sized(m.pic("colorpanel_bottom.png"), w / 2, 12, w, 25);
    m.nine(m.pic("Layer_btn_clear.png"), 25, 12, 30, 20);
    m.nine(m.pic("layer_btn_add.png"), w - 55, 12, 30, 20);
    m.nine(m.pic("layer_btn_del.png"), w - 25, 12, 30, 20);
    return m.finish();
}

QImage textPathPanel(const QString& bundle)
{
    const double w = 450, H = 290, h = H - 23;
    Mock m(bundle, w, H, kPad);
    m.panel(w, H);
    m.nine(m.pic("text_bPathBG.png"), 2 + 113, 2 + h / 2, 226, h);
    // Five rows share the height less 8, giving 51.8 each with 1 between them.
    const double r = (h - 8) / 5;
    for (int i = 0; i < 15; ++i) {
        // The integer division i / 3 gives the row and i % 3 the column. Truncation puts the
        // centres on whole points: the first row at 241.1 becomes 241, the second at 188.3 becomes
        // 188.
        const double y = std::trunc(h - (i / 3) * (1 + r) - 0.5 * r);
        m.sized(m.pic(QString("text_bPathType%1.png").arg(i + 1)), 40 + 75 * (i % 3), y, 74, r);
    }
    const QImage track = m.pic("property_sliderTrack.png"), thumb = m.pic("property_sliderThumb.png");
    const char* labels[] = {"p[0].x: 0", "p[0].y: 0", "p[1].x: 0", "p[1].y: 0", "p[2].x: 800", "p[2].y: 0",
                            "p[3].x: 800", "p[3].y: 0"};
    // An eighth of the height per slider. Since k counts from the top, 8.5 - k gives the row's
    // middle, from 7.5 * s down to 0.5 * s.
    const double s = h * 0.125;
    for (int k = 1; k <= 8; ++k) {
        m.label(labels[k - 1], 245, (8.5 - k) * s, 14, true);
        m.sprite(track, 387, (8.5 - k) * s);
        // The thumbs cycle through the middle, right end and left end as samples; they do not
        // follow the numbers in the labels.
        m.sprite(thumb, 387 - track.width() / 2.0 + track.width() * (k % 3) / 2.0, (8.5 - k) * s);
    }
    return m.finish();
}

QImage backgroundPanel(const QString& bundle)
{
    const double w = 475, h = 400, viewH = h - 23 - 35;
    Mock m(bundle, w, h, kPad);
    m.panel(w, h, "Background");
    QStringList entries;
    QFile f(bundle + "/Resources/backgroundConfig.txt");
    if (f.open(QIODevice::ReadOnly))
        entries = QString::fromUtf8(f.readAll()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // 16 points are kept free for the scroll bar: int(459 / 76) = 6 columns.
    const int columns = int((w - 16) / 76);
    for (int i = 0; i < entries.size(); ++i) {
        const int c = i % columns, r = i / columns;
        // Entry 7 is in column 1, row 1, and so is centred at x 122 and y 36 + 342 - 122 = 256.
        // Four rows fit above the bottom strip; a fifth is partly covered by it, as the strip is
        // drawn later.
        m.nine(m.pic(entries[i] + ".png"), c * 76 + 46, 36 + viewH - (r * 76 + 46), 60, 60);
    }
    // Caps at top and bottom only, with the picture's own width, so the ends keep their shape
    // while the middle stretches. The background is 10 longer than the bar drawn over it, 5 at
    // each end.
    m.nine(m.pic("bar2bg.png"), w - 8, 36 + viewH / 2, m.pic("bar2bg.png").width(), viewH + 10, 0, 5, 0, 5);
    m.nine(m.pic("bar2.png"), w - 8, 36 + viewH / 2, m.pic("bar2.png").width(), viewH, 0, 4, 0, 4);
    m.nine(m.pic("backgroundPanel_bottom.png"), w / 2, 17.5, w, 35);
    m.nine(m.pic("background_import_image.png"), w - 40, 17, m.pic("background_import_image.png").width(),
           m.pic("background_import_image.png").height());
    m.label("Zoom: 100%", 40, 17, 12, false, Qt::black, true);
    const QImage track = m.pic("property_sliderTrack.png");
    m.sprite(track, 150, 17);
    // The thumb stands at 0.8 / 4.8, one sixth of the track from its left end.
    m.sprite(m.pic("property_sliderThumb.png"), 150 - track.width() / 2.0 + track.width() * 0.8 / 4.8, 17);
    return m.finish();
}

QImage selectionBar(const QString& bundle)
{
    const double w = 1040, H = 53;
    Mock m(bundle, w, H);
    m.sized(m.pic("property_bg.png", kArtSel), w / 2, H / 2, w, H);
    const QImage icon = m.pic("tool_rectangle.png", kArtSel);
    m.sprite(icon, 30, H / 2 - 3);
    const QImage sep = m.pic("property_separator.png", kArtSel);
    // Vertical positions here start from the top: H less the offset from the top, less half the
    // height, gives the centre. A 38 high separator that starts 10 down is centred at 53 - 10 - 19
    // = 24.
    m.sized(sep, 60 + sep.width() / 2.0, H - 10 - 19, sep.width(), 38);
    const char* tools[] = {"rectangle2", "ellipse", "polygon", "brush", "eraser"};
    for (int i = 0; i < 5; ++i)
        m.sized(m.pic(QString(tools[i]) + ".png", kArtSel), 80 + 33 * i + 15, H - 14.5 - 15, 30, 30);
    m.sized(sep, 257 + sep.width() / 2.0, H - 12 - 16.5, sep.width(), 33);
    const double ox = 262;
    // This works out to 23.5, the same centre line as the tool buttons before it.
    m.sized(m.pic("selection_default2.png", kArtSel), ox + 10 + 15, H - (H / 2 - 12) - 15, 30, 30);
    m.sized(m.pic("selection_add.png", kArtSel), ox + 43 + 15, H - (H / 2 - 12) - 15, 30, 30);
    m.sized(sep, ox + 86 + sep.width() / 2.0, H - 12 - 16.5, sep.width(), 33);
    m.label("Feather:", ox + 100, H / 2);
    // Taken from the app's folder by default, unlike most pictures in this bar.
    m.sized(m.pic("text_editbox.png"), ox + 150 + 34, H / 2, 68, 24);
    m.label("2 Pixels", ox + 158, H / 2);
    m.sized(m.pic("image_combox_btn.png", kArtSel), ox + 236 + 12.5, H / 2, 25, 24);
    m.sized(sep, ox + 276 + sep.width() / 2.0, H - 12 - 16.5, sep.width(), 33);
    // The live size box, white text on the dark picture.
    m.sized(m.pic("showSizeBg.png", kArtSel), 900, H / 2, 130, 45);
    m.label("W: 320 Pixels", 845, H / 2 + 9, 12, false, Qt::white);
    m.label("H: 240 Pixels", 845, H / 2 - 9, 12, false, Qt::white);
    return m.finish();
}

// The switch as the stand-in draws it: "on" left of the thumb, "off" right of it, both through the mask.
QImage switchImage(const Mock& m, bool on)
{
    const QImage mask = m.pic("text_switch_mask.png"), onImg = m.pic("text_switch_left.png");
    const QImage offImg = m.pic("text_switch_right.png"), thumb = m.pic("text_switch_thumb.png");
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // x is both the thumb's centre and the seam between the two pictures. With a mask 60 wide and
    // a thumb of 20 it is 50 when on and 10 when off.
    const double x = on ? mask.width() - thumb.width() / 2.0 : thumb.width() / 2.0;
    p.drawImage(QPointF(x - onImg.width(), (mask.height() - onImg.height()) / 2.0), onImg);
    p.drawImage(QPointF(x, (mask.height() - offImg.height()) / 2.0), offImg);
    // Keeps what has been drawn only where the mask is opaque. The thumb comes after the mode is
    // reset, so the mask does not trim it.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPointF(x - thumb.width() / 2.0, (mask.height() - thumb.height()) / 2.0), thumb);
    p.end();
    return out;
}

QImage textEffectsPanel(const QString& bundle)
{
    // Four equal rows of 46.75 below the title bar; a row's middle is at 0.5, 1.5, 2.5 or 3.5
    // times s, counted from the bottom.
    const double w = 246, H = 210, s = (H - 23) * 0.25;
    Mock m(bundle, w, H, kPad);
    m.panel(w, H);
    m.label("Edge", 35, 2.5 * s, 12, true, Qt::black, true);
    m.sprite(switchImage(m, true), 80, 2.5 * s);
    m.label("Filled", 148, 2.5 * s, 12, true, Qt::black, true);
    m.sprite(switchImage(m, false), 198, 2.5 * s);
    const QImage track = m.pic("property_sliderTrack.png"), thumb = m.pic("property_sliderThumb.png");
    m.label("Edge Scale: 1.0", 20, 1.5 * s, 12, true);
    m.sprite(track, 175, 1.5 * s);
    m.sprite(thumb, 175 - track.width() / 2.0 + track.width() * 0.1, 1.5 * s);
    m.label("Edge Line: 2.0", 20, 0.5 * s, 12, true);
    m.sprite(track, 175, 0.5 * s);
    m.sprite(thumb, 175 - track.width() / 2.0 + track.width() * 2 / 3.0, 0.5 * s);
    const QImage sep = m.pic("text_hspacing.png");
    // Adding half the size to the lower left corner (0, 3 * s - 2) gives the centre that sprite
    // expects.
    m.sprite(sep, sep.width() / 2.0, 3 * s - 2 + sep.height() / 2.0);
    m.label("Line", 50, 3.5 * s - 4, 12, true, Qt::black, true);
    m.sprite(m.pic("text_combox1.png"), 90, 3.5 * s - 4);
    m.label("Wrap", 140, 3.5 * s - 4, 12, true, Qt::black, true);
    m.sprite(m.pic("text_combox.png"), 185, 3.5 * s - 4);
    return m.finish();
}

QImage textBar(const QString& bundle)
{
    const double w = 1040, h = 50, x0 = 60, cy = 26;
    Mock m(bundle, w, h + 3);
    // The same half-excess shift as in brushBar, for a strip 53 high on a bar of 50.
    m.painter().translate(0, -1.5);
    const QImage bg = m.pic("property_bg.png");
    m.sprite(bg, w / 2, h / 2, w / bg.width(), (h + 3) / bg.height());
    m.sprite(m.pic("tool_text.png"), x0 * 0.5, cy);
    const QImage sep = m.pic("property_separator.png");
    m.sprite(sep, x0, 28, 1, 40.0 / sep.height());
    m.nine(m.pic("text_editbox.png"), x0 + 11 + 115, cy, 230, 30);
    m.label("Hello", x0 + 17, cy);
    const QImage caret = m.pic("text_spacing.png");
    for (double x : {x0 + 254, x0 + 335, x0 + 462, x0 + 559, x0 + 665})
        m.sprite(caret, x, cy);
    m.sprite(m.pic("text_font.png"), x0 + 294, cy);
    m.sprite(m.pic("text_left1.png"), 426, cy);
    m.sprite(m.pic("text_center.png"), 459, cy);
    m.sprite(m.pic("text_right.png"), 492, cy);
    m.sprite(Mock::tinted(m.pic("text_fontColor.png"), QColor(214, 69, 65)), x0 + 490, cy);
    // The untinted picture goes down first and the tinted edge colour is drawn over it at the same
    // centre, so swapping the two lines would change what is visible.
    m.sprite(m.pic("text_fontColor.png"), x0 + 530, cy);
    m.sprite(Mock::tinted(m.pic("text_edgeColor.png"), QColor(47, 111, 219)), x0 + 530, cy);
    m.sprite(m.pic("text_edge.png"), x0 + 595, cy);
    m.sprite(m.pic("text_bPath.png"), x0 + 632, cy);
    m.label("Relief effect", 738, cy);
    const QImage relief = m.pic("text_relief1.png");
    // Half the width is added because x0 + 750 is the picture's left edge.
    m.sprite(relief, x0 + 750 + relief.width() / 2.0, cy);
    m.label("Spacing:1.00", 850, cy);
    const QImage track = m.pic("property_sliderTrack.png");
    m.sprite(track, x0 + 910, cy);
    // Sharing the track's centre puts the thumb at its halfway point.
    m.sprite(m.pic("property_sliderThumb.png"), x0 + 910, cy);
    return m.finish();
}

} // namespace

std::vector<QImage> drawInPlace(const QString& bundle)
{
    // The contact sheet places the images in this order, wrapping them into rows.
    return {toolPanel(bundle),      colourPanel(bundle), layerPanel(bundle),   textPathPanel(bundle),
            textEffectsPanel(bundle), backgroundPanel(bundle), brushBar(bundle), textBar(bundle),
            selectionBar(bundle)};
}
