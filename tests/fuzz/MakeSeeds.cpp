// Writes the seed corpora of the document and image targets with the engine and the image writer:
//   make_fuzz_seeds <corpus folder>
// Each document is small on purpose (few cells), so that mutating it stays cheap.
#include "FuzzSupport.h"
#include "PlatformHelpers.h"

#include <canvora/canvora.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int IgnorePair(int, int) { return 0; }

TRContext* Open(const std::string& path)
{
    fuzzsupport::RemoveDocument(path);
    return XRD_OpenDatabaseAndTable2(path.c_str(), IgnorePair, -128, -128, 256, 256, 1024, 1024);
}

void Stroke(TRContext* h, int y)
{
    void* brush = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    XRD_BeginOneStroke(h);
    // Inside one cell, so the document keeps few.
    for (int x = 8, i = 0; x <= 40; x += 4, ++i)
        XRD_StrokeTo(h, brush, 0x0000FFu, x, y, 0.8f, i == 0 ? 5.1f : 0.016f);
    XRD_StrokeTo(h, brush, 0x0000FFu, 40, y, 0.8f, -1.0f);
    XRD_EndOneStroke(h);
    XRD_DestroyBursh(h, brush);
}

void Documents(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    XRD_CloseDatabase(Open(dir + "/new.trdb"));

    TRContext* h = Open(dir + "/stroke.trdb");
    Stroke(h, 20);
    XRD_CloseDatabase(h);

    h = Open(dir + "/layers.trdb");
    Stroke(h, 30);
    const int text = XRD_Layer_Add2(h, 1, TEXT_LAYER);
    XRD_LayerText_SetText(h, text, "Tavrin");
    const int paint = XRD_Layer_Add2(h, 2, PAINT_LAYER);
    XRD_Layer_SetActive(h, paint);
    XRD_Layer_AddImageFilter(h, paint, "Brightness");
    XRD_Layer_SetAlpha(h, paint, 128, 1);
    XRD_Layer_SetOffset(h, paint, 7, -3);
    XRD_SetBackgroundRatio(h, 1.5f, 1);
    Stroke(h, 40);
    XRD_UndoStroke(h);
    XRD_CloseDatabase(h);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        for (const char* name : {"/new.trdb", "/stroke.trdb", "/layers.trdb"})
            std::filesystem::remove(dir + name + suffix);
}

void Images(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    QImage image(12, 9, QImage::Format_RGBA8888);
    image.fill(QColor(20, 120, 220, 180));
    QPainter(&image).fillRect(2, 2, 5, 4, Qt::red);
    for (const char* format : {"png", "jpg", "webp", "bmp", "gif"})
        image.save(QString::fromStdString(dir + "/small.") + format, format);
}

// Inputs of the rows target: a tag byte per row (0 event, 1 repeat the last event, 2 layer, 3 cell, 4 history
// position), then the row's bytes as that target reads them.
void Rows(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    auto put = [&](const char* name, const std::vector<unsigned char>& bytes) {
        fuzzsupport::WriteFile(dir + "/" + name, bytes.data(), bytes.size());
    };
    const unsigned char para[9] = {100, 100, 101, 110, 120, 100, 100, 100, 100};
    auto event = [&](unsigned char classIndex, const std::string& text) {
        std::vector<unsigned char> row = {0, classIndex, 0, 1};
        row.insert(row.end(), para, para + 9);
        row.push_back(static_cast<unsigned char>(text.size()));
        row.insert(row.end(), text.begin(), text.end());
        row.push_back(0);
        return row;
    };
    std::vector<unsigned char> plugin = event(31, "0#255#0#0#255#1#2#10");
    plugin.insert(plugin.end(), {1, 2});
    put("plugin_run", plugin);
    put("text", event(27, "Tavrin"));
    put("filters", event(29, "Brightness#0.5"));
    std::vector<unsigned char> strokes = event(4, "");
    strokes.insert(strokes.end(), {1, 3});
    put("stroke_run", strokes);
    put("layer", {2, 102, 100, 101, 101, 100, 100, 200, 0, 255, 100, 101, 100, 100, 164, 164});
    put("cell", {3, 0, 7, 101, 100, 100, 101});
    put("history", {4, 101});
}

// Inputs of the plug-in event targets: layer (1: the active one), tool + 1, four coordinates (4 b - 500),
// feather + 20, and the event's parameter text, as the two plug-ins record them.
void PluginEvents(const std::string& corpus)
{
    struct Seed {
        const char* name;
        std::vector<unsigned char> head;
        std::string text;
    };
    const Seed seeds[] = {
        {"selection_rectangle", {1, 1, 128, 130, 133, 135, 25}, ""},
        {"selection_ellipse", {1, 2, 112, 130, 133, 135, 20}, ""},
        {"selection_polygon", {1, 3, 126, 125, 125, 125, 20}, "10,#,20,#,30,#,40,#,-5,#,60,#,70,#,80,#,"},
        {"shape_line", {1, 1, 150, 160, 175, 170, 20}, "0#255#0#255#255#0#0#255#1#2.000000#5.000000"},
        {"shape_rectangle", {1, 2, 150, 160, 175, 170, 20}, "0#255#0#255#255#0#0#255#1#2.000000"},
        {"shape_ellipse", {1, 3, 150, 160, 175, 170, 20}, "0#255#0#255#255#0#0#255#1#2.000000"},
        {"shape_round_rectangle", {1, 4, 150, 160, 175, 170, 20}, "0#255#0#255#255#0#0#255#1#2.000000#5.000000"},
        {"shape_polygon", {1, 5, 150, 160, 175, 160, 20}, "0#255#0#255#255#0#0#255#1#2.000000#5"},
    };
    for (const Seed& seed : seeds) {
        const std::string dir = corpus + (seed.name[1] == 'e' ? "/selection_events" : "/shape_events");
        std::filesystem::create_directories(dir);
        std::vector<unsigned char> bytes = seed.head;
        bytes.insert(bytes.end(), seed.text.begin(), seed.text.end());
        fuzzsupport::WriteFile(dir + "/" + seed.name, bytes.data(), bytes.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string corpus = argv[1];
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    fuzzsupport::NeedGL();
    if (!XRD_Init(TAVRIN_BUNDLE_RESOURCES "/brush.dat"))
        return 1;
    Documents(corpus + "/document_open");
    Images(corpus + "/image_header");
    Rows(corpus + "/document_rows");
    PluginEvents(corpus);
    XRD_Exit();
    return 0;
}
