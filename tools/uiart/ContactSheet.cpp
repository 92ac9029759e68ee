/*
 * Builds one large PNG that shows the pictures of a bundle and reports through its return value
 * whether any could not be loaded. The work runs in three passes: collect loads the images into
 * titled sections of cells, layOut turns those into rectangles plus counts and a total height, and
 * drawSheet paints them on an image of that height. The layout holds pointers into the sections,
 * and cells hold pointers into the manifest, so the sections must stay alive and unchanged until
 * drawing is done. Pictures that fail to load travel the same path as red squares, which is why
 * the sheet is complete even when the result is 1.
 */
#include "ContactSheet.h"

#include "ArtManifest.h"
#include "InPlace.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSheetWidth = 2560;
constexpr int kMargin = 24;
constexpr int kGap = 18;
constexpr int kLabelLines = 3;

// One picture with its three label lines: name, size and note. The entry pointer is what lets
// drawGuides find caps and hot spots, so cells without an entry get no guides.
struct Cell {
    QImage image;
    QString name;
    QString size;
    QString note;
    const ArtEntry* entry = nullptr; // null for presets, backgrounds and previews
    bool missing = false;
    bool mockup = false; // drawn at 1:1 on the sheet's own background, without a label
};

struct Section {
    QString title;
    std::vector<Cell> cells;
};

// Small pictures are enlarged by whole steps, pixel for pixel, so their edges can be judged; large ones
// shrink to fit a column.
double scaleFor(const Cell& c)
{
    const QImage& img = c.image;
    if (c.mockup)
        return 1;
    // The longer side picks the step, so a 16 x 10 icon becomes 64 x 40, while 17 x 10 falls to
    // the next step and becomes 51 x 30.
    const int side = std::max(img.width(), img.height());
    if (side <= 16)
        return 4;
    if (side <= 40)
        return 3;
    if (side <= 80)
        return 2;
    // Only the width limits a large picture: 960 x 300 is drawn at 0.5 as 480 x 150, but a tall
    // narrow one keeps its full height.
    if (img.width() > 480)
        return 480.0 / img.width();
    return 1;
}

// The flags combine, so an entry with the app and shape bits set reads "app + shape".
QString deliverables(unsigned where)
{
    QStringList parts;
    if (where & kArtApp)
        parts << "app";
    if (where & kArtSel)
        parts << "selection";
    if (where & kArtDG)
        parts << "shape";
    return parts.join(" + ");
}

// Collects the facts that apply to the entry and joins them with commas; an entry with none of
// them gets an empty line. A slice kind other than Caps and Default adds no text.
QString noteFor(const ArtEntry& e)
{
    QStringList parts;
    if (e.slice == ArtSlice::Caps)
        parts << QString("caps %1,%2,%3,%4").arg(e.capL).arg(e.capT).arg(e.capR).arg(e.capB);
    else if (e.slice == ArtSlice::Default)
        parts << "9-slice (thirds)";
    // A negative hotX marks a picture without a hot spot; 0 is a valid position at the left edge.
    // drawGuides makes the same test.
    if (e.hotX >= 0)
        parts << QString("hot spot %1,%2").arg(e.hotX).arg(e.hotY);
    if (e.tint == ArtTint::White || e.tint == ArtTint::WhiteInside)
        parts << "tinted";
    else if (e.tint == ArtTint::Ramp)
        parts << "tinted ramp";
    // The last four characters are cut to drop the ".png" ending, so the name here has to carry an
    // extension of that length.
    if (e.sameSizeAs)
        parts << QString("size of %1").arg(QString(e.sameSizeAs).chopped(4));
    return parts.join(", ");
}

void drawChecker(QPainter& p, const QRect& r)
{
    p.save();
    // The squares are laid in steps of 6 and the last ones usually stick out past the rectangle;
    // the clip keeps them off the neighbouring cells and labels.
    p.setClipRect(r);
    const int s = 6;
    for (int y = r.top(); y <= r.bottom(); y += s)
        for (int x = r.left(); x <= r.right(); x += s)
            p.fillRect(x, y, s, s, (((x - r.left()) / s + (y - r.top()) / s) & 1) ? QColor(226, 228, 232) : Qt::white);
    p.restore();
}

// Cap guides in magenta, the default thirds in cyan, the hot spot as a red cross.
void drawGuides(QPainter& p, const QRect& r, const Cell& c, double s)
{
    // The positions below are in picture pixels and are multiplied by the cell's scale. They rely
    // on the manifest's w and h, not on the loaded image, so right and bottom guides match the
    // drawing only when the two sizes agree.
    if (!c.entry)
        return;
    const ArtEntry& e = *c.entry;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    auto vLine = [&](double x, QColor col) {
        p.setPen(QPen(col, 1, Qt::DashLine));
        p.drawLine(QPointF(r.left() + x * s, r.top()), QPointF(r.left() + x * s, r.bottom()));
    };
    auto hLine = [&](double y, QColor col) {
        p.setPen(QPen(col, 1, Qt::DashLine));
        p.drawLine(QPointF(r.left(), r.top() + y * s), QPointF(r.right(), r.top() + y * s));
    };
    if (e.slice == ArtSlice::Caps) {
        const QColor m(220, 0, 180);
        // A cap of 0 gets no line, since it would lie on the picture's edge. Right and bottom caps
        // count inwards from the far side: with w 40 and capR 6 the line stands at 34.
        if (e.capL) vLine(e.capL, m);
        if (e.capR) vLine(e.w - e.capR, m);
        if (e.capT) hLine(e.capT, m);
        if (e.capB) hLine(e.h - e.capB, m);
    } else if (e.slice == ArtSlice::Default) {
        const QColor cy(0, 170, 200);
        vLine(e.w / 3.0, cy), vLine(e.w * 2 / 3.0, cy);
        hLine(e.h / 3.0, cy), hLine(e.h * 2 / 3.0, cy);
    }
    if (e.hotX >= 0) {
        // The half moves the cross to the middle of the hot pixel instead of its corner: hotX 3 at
        // scale 4 gives 14 sheet pixels from the left edge, inside the pixel that spans 12 to 16.
        const QPointF h(r.left() + (e.hotX + 0.5) * s, r.top() + (e.hotY + 0.5) * s);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(230, 30, 30), 1.5));
        p.drawLine(h - QPointF(7, 0), h + QPointF(7, 0));
        p.drawLine(h - QPointF(0, 7), h + QPointF(0, 7));
        p.drawEllipse(h, 3.5, 3.5);
    }
    p.restore();
}

// Never returns a null image: a file that cannot be read becomes a 24 x 24 red square and sets the
// flag. The later size and scale arithmetic therefore needs no special case, and the square shows
// up at 72 x 72.
QImage load(const QString& path, bool* missing)
{
    QImage img(path);
    *missing = img.isNull();
    if (img.isNull()) {
        img = QImage(24, 24, QImage::Format_ARGB32);
        img.fill(QColor(255, 0, 0));
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<Section> collect(const QString& bundle)
{
    std::vector<Section> sections;
    // Finds a section by its title or appends it, so sections appear in the order they are first
    // asked for. Appending can move the vector's storage, so a reference returned here must not be
    // used after the next call that may add a section.
    auto sectionFor = [&](const QString& title) -> Section& {
        for (Section& s : sections)
            if (s.title == title)
                return s;
        sections.push_back({title, {}});
        return sections.back();
    };
    Section& mockups = sectionFor("In place: panels and bars composed as their layouts place the pictures");
    for (const QImage& img : drawInPlace(bundle)) {
        Cell c;
        c.image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        c.mockup = true;
        mockups.cells.push_back(c);
    }
    for (const ArtEntry& e : kArtManifest) {
        // A picture that ships in several places is shown once, from the first matching folder in
        // the order app, selection, shape. Only that copy is loaded and checked.
        const unsigned first = (e.where & kArtApp) ? kArtApp : (e.where & kArtSel) ? kArtSel : kArtDG;
        Cell c;
        c.image = load(bundle + "/" + artFolder(first) + "/" + e.name, &c.missing);
        c.name = e.name;
        c.size = QString("%1 x %2  %3").arg(c.image.width()).arg(c.image.height()).arg(deliverables(e.where));
        c.note = noteFor(e);
        // The loop variable is a reference, so this address is that of the manifest's own entry
        // and outlives the loop.
        c.entry = &e;
        sectionFor(e.group).cells.push_back(c);
    }
    Section& presets = sectionFor("Text path presets");
    // The names are generated instead of listed from the folder, so an absent preset still gets a
    // cell and counts as missing.
    for (int k = 1; k <= 15; ++k) {
        Cell c;
        c.name = QString("text_bPathType%1.png").arg(k);
        c.image = load(bundle + "/Resources/" + c.name, &c.missing);
        c.size = QString("%1 x %2").arg(c.image.width()).arg(c.image.height());
        presets.cells.push_back(c);
    }
    Section& backgrounds = sectionFor("Backgrounds (backgroundConfig.txt; the first clears the background)");
    QFile list(bundle + "/Resources/backgroundConfig.txt");
    if (list.open(QIODevice::ReadOnly)) {
        // Any run of white space separates names, so line endings of either style work and a name
        // cannot contain a space. An unreadable list leaves the section empty, and layOut gives
        // empty sections no heading.
        const QStringList names = QString::fromUtf8(list.readAll()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        for (const QString& n : names) {
            Cell c;
            c.name = n + ".png";
            c.image = load(bundle + "/Resources/" + c.name, &c.missing);
            c.size = QString("%1 x %2").arg(c.image.width()).arg(c.image.height());
            // Evaluated before the push below, so the section is still empty for the first entry
            // alone.
            c.note = backgrounds.cells.empty() ? "no background" : "seamless tile";
            backgrounds.cells.push_back(c);
        }
    }
    Section& previews = sectionFor("Brush previews");
    // These come from the folder itself, sorted by name, so a preview that does not exist goes
    // unnoticed; only one that fails to decode is marked missing.
    const QStringList prevs = QDir(bundle + "/Resources").entryList({"*_prev.png"}, QDir::Files, QDir::Name);
    for (const QString& n : prevs) {
        Cell c;
        c.name = n;
        c.image = load(bundle + "/Resources/" + n, &c.missing);
        c.size = QString("%1 x %2").arg(c.image.width()).arg(c.image.height());
        previews.cells.push_back(c);
    }
    return sections;
}

// Links a cell to its place on the sheet. The cell is not copied, so the sections it points into
// must outlive this.
struct Placed {
    const Cell* cell;
    QRect imageRect;
    QRect labelRect;
    double scale;
};

QFont sheetFont(int pixels, bool bold)
{
    QFont font("Liberation Sans");
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The order of the members matters: they are initialised from top to bottom, and the metrics read
// the fonts while lineH reads smallMetrics.
struct Fonts {
    QFont name = sheetFont(12, true);
    QFont small = sheetFont(11, false);
    QFont title = sheetFont(18, true);
    QFontMetrics nameMetrics{name};
    QFontMetrics smallMetrics{small};
    int lineH = smallMetrics.height() + 1;
};

// Where the section titles and the cells go, how many pictures are shown and missing, and the sheet's height.
struct Layout {
    std::vector<std::pair<QPoint, QString>> titles;
    std::vector<Placed> placed;
    int missing = 0, count = 0;
    int height = 0;
};

// Places one section's title and cells from y on, in rows that wrap at the sheet's width; returns the y after it.
int placeSection(const Section& s, const Fonts& f, Layout& layout, int y)
{
    // The title's y is its baseline. The rule under it is drawn 6 lower, and the cells start 34
    // below the section's top, clear of both.
    layout.titles.push_back({QPoint(kMargin, y + 18), s.title});
    y += 34;
    int x = kMargin, rowH = 0;
    for (const Cell& c : s.cells) {
        const double sc = scaleFor(c);
        const int iw = int(std::ceil(c.image.width() * sc)), ih = int(std::ceil(c.image.height() * sc));
        const int labelW = std::max({f.nameMetrics.horizontalAdvance(c.name), f.smallMetrics.horizontalAdvance(c.size),
                                     f.smallMetrics.horizontalAdvance(c.note)});
        // A long label can make the cell wider than its picture, which keeps neighbouring labels
        // from overlapping. The extra 8 leaves 4 pixels on each side of the picture.
        const int cellW = std::max(iw + 8, labelW);
        // The right limit is 2560 - 24 = 2536, so a cell 150 wide at x 2400 wraps. The second test
        // keeps a cell wider than the whole row from leaving an empty row before it.
        if (x + cellW > kSheetWidth - kMargin && x > kMargin) {
            x = kMargin;
            y += rowH + kGap;
            rowH = 0;
        }
        const QRect img(x + 4, y + 4, iw, ih);
        const int labelH = c.mockup ? 0 : f.lineH * kLabelLines;
        const QRect label(x, y + ih + 10, cellW, labelH);
        layout.placed.push_back({&c, img, label, sc});
        // The tallest cell so far sets the row's height, label included, so the next row starts
        // below all of them.
        rowH = std::max(rowH, ih + 10 + labelH);
        x += cellW + kGap;
        layout.missing += c.missing ? 1 : 0;
        layout.count += c.mockup ? 0 : 1;
    }
    return y + rowH + kGap + 10;
}

// Lay out first to learn the height.
Layout layOut(const std::vector<Section>& sections, const Fonts& f)
{
    Layout layout;
    // Leaves room for the summary line, whose baseline is at kMargin + 20.
    int y = kMargin + 40;
    for (const Section& s : sections)
        if (!s.cells.empty())
            y = placeSection(s, f, layout, y);
    layout.height = y + kMargin;
    return layout;
}

void drawHeadings(QPainter& p, const Fonts& f, const Layout& layout)
{
    p.setFont(f.title);
    p.setPen(QColor(0x25, 0x28, 0x2d));
    p.drawText(kMargin, kMargin + 20,
               QString("Tavrin interface pictures: %1 shown%2. Magenta: cap insets; cyan: default nine-slice thirds; "
                       "red: cursor hot spots.")
                   .arg(layout.count)
                   .arg(layout.missing ? QString(", %1 MISSING (red squares)").arg(layout.missing) : QString()));
    for (const auto& t : layout.titles) {
        p.setPen(QColor(0x2f, 0x6f, 0xdb));
        p.drawText(t.first, t.second);
        p.fillRect(t.first.x(), t.first.y() + 6, kSheetWidth - 2 * kMargin, 1, QColor(0xb9, 0xbf, 0xc8));
    }
}

void drawCell(QPainter& p, const Fonts& f, const Placed& pl)
{
    if (pl.cell->mockup) {
        p.drawImage(pl.imageRect.topLeft(), pl.cell->image);
        return;
    }
    drawChecker(p, pl.imageRect);
    // Smoothing is for shrinking only; enlarged pictures keep hard pixel edges, which is the point
    // of the whole-number scales.
    p.setRenderHint(QPainter::SmoothPixmapTransform, pl.scale < 1);
    p.drawImage(QRectF(pl.imageRect.topLeft(), QSizeF(pl.cell->image.width() * pl.scale,
                                                      pl.cell->image.height() * pl.scale)),
                pl.cell->image);
    p.setPen(QPen(QColor(0xb9, 0xbf, 0xc8), 1));
    p.setBrush(Qt::NoBrush);
    // The outline grows by one pixel to the left and top, and a one-pixel pen draws the right and
    // bottom edges just past the rectangle, so the frame surrounds the picture without covering
    // it.
    p.drawRect(pl.imageRect.adjusted(-1, -1, 0, 0));
    drawGuides(p, pl.imageRect, *pl.cell, pl.scale);
    p.setPen(pl.cell->missing ? QColor(220, 0, 0) : QColor(0x25, 0x28, 0x2d));
    p.setFont(f.name);
    p.drawText(pl.labelRect.left(), pl.labelRect.top() + f.lineH - 3, pl.cell->name);
    p.setFont(f.small);
    p.setPen(QColor(0x69, 0x71, 0x7d));
    p.drawText(pl.labelRect.left(), pl.labelRect.top() + 2 * f.lineH - 3, pl.cell->size);
    p.drawText(pl.labelRect.left(), pl.labelRect.top() + 3 * f.lineH - 3, pl.cell->note);
}

QImage drawSheet(const Fonts& f, const Layout& layout)
{
    QImage sheet(kSheetWidth, layout.height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(246, 247, 249));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawHeadings(p, f, layout);
    for (const Placed& pl : layout.placed)
        drawCell(p, f, pl);
    // The painter has to let go of the image before it is returned.
    p.end();
    return sheet;
}

} // namespace

int writeContactSheet(const std::string& bundleDir, const std::string& outPath)
{
    const std::vector<Section> sections = collect(QString::fromStdString(bundleDir));
    const Fonts fonts;
    // The layout points into the sections, so both stay in this scope until the sheet is drawn.
    const Layout layout = layOut(sections, fonts);
    const QImage sheet = drawSheet(fonts, layout);
    // Saved before the check for missing pictures, so a failed run still leaves a sheet to look
    // at.
    if (!sheet.save(QString::fromStdString(outPath), "PNG")) {
        std::fprintf(stderr, "uiart: cannot write %s\n", outPath.c_str());
        return 1;
    }
    if (layout.missing) {
        std::fprintf(stderr, "uiart: %d pictures are missing from %s\n", layout.missing, bundleDir.c_str());
        return 1;
    }
    return 0;
}
