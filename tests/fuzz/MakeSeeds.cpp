// Writes the seed corpora of the document and image targets with the engine and the image writer:
//   make_fuzz_seeds <corpus folder>
// Each document is small on purpose (few cells), so that mutating it stays cheap.
#include "FuzzSupport.h"
#include "PlatformHelpers.h"

#include <canvora/canvora.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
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

// Straight SQL on a written document, as a document from elsewhere may have been changed.
void Sql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", path.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);
}

std::vector<unsigned char> Picture(int width, int height, unsigned seed)
{
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned v = unsigned(i / 4) * 2654435761u + seed;
        const unsigned char alpha = (v >> 24) | 0x80;
        rgba[i + 3] = alpha;
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<unsigned char>(((v >> (8 * c)) & 0xFF) * alpha / 255);
    }
    return rgba;
}

void Stroke(TRContext* h, void* brush, unsigned colour, int x0, int y0, int x1, int y1)
{
    XRD_BeginOneStroke(h);
    for (int i = 0; i <= 8; ++i)
        XRD_StrokeTo(h, brush, colour, x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8, 0.8f, i == 0 ? 5.1f : 0.016f);
    XRD_StrokeTo(h, brush, colour, x1, y1, 0.8f, -1.0f);
    XRD_EndOneStroke(h);
}

void PluginEvent(TRContext* h, const char* plugin, const char* text, float para1)
{
    myeventinfo event{};
    event.EventClass = 90;
    event.Para1 = para1;
    event.Para2 = 12;
    event.Para3 = 40;
    event.Para4 = 30;
    event.FileName = text;
    event.FileNameFrom = plugin;
    XRD_RecordEvent(h, &event);
}

// Every kind of event the engine records, made through the exports, in few cells: strokes of two brushes with
// their settings, layers added, copied, converted, merged, hidden, moved, faded, reordered, cleared and deleted,
// an image layer and an imported picture, a transform, a background and its ratio, filters with a parameter, a
// text layer with its text, font and format, a mask and a stroke it limits, plug-in events, and the last steps
// undone.
void Everything(const std::string& path)
{
    TRContext* h = Open(path);
    void* pen = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    XRD_SetBrushParam(h, pen, 8, 0.0f);
    XRD_SetBrushParam(h, pen, 3, 1.0f);
    XRD_SetBrushParam(h, pen, 0, 0.7f);
    Stroke(h, pen, 0x0000FFu, 16, 16, 44, 36);
    const int second = XRD_Layer_Add(h, 1);
    void* eraser = XRD_CreateBrushFromPackage(h, "brush_2.bru");
    XRD_SetBrushParam(h, eraser, 3, 1.0f);
    XRD_SetBrushParam(h, eraser, 1, 0.25f);
    Stroke(h, eraser, 0xFF0000u, 18, 44, 44, 18);
    XRD_Layer_SetAlpha(h, second, 150, 1);
    XRD_Layer_SetOffset(h, 1, 6, 5);
    XRD_Layer_ChangeOrder(h, second, 0);
    const std::vector<unsigned char> picture = Picture(24, 20, 3);
    XRD_Layer_Add_ImageData(h, 2, const_cast<unsigned char*>(picture.data()), 24, 20, 16, 16);
    const int image = XRD_Layer_GetActive(h);
    XRD_LayerPaint_ImportImageData(h, 1, const_cast<unsigned char*>(picture.data()), 24, 20, 30, 30);
    const int hidden = XRD_Layer_Add(h, 3);
    XRD_Layer_Clear(h, hidden);
    XRD_Layer_SetVisible(h, hidden, 0);
    XRD_Layer_SetActive(h, 1);
    XRD_Layer_ApplyTransform(h, 1, 0.5f, 0.0f, 0.0f, 0.5f, 16.0f, 16.0f);
    XRD_SetBackground(h, "bg_paper", 1, 1);
    XRD_SetBackgroundRatio(h, 1.5f, 1);
    XRD_Layer_AddImageFilter(h, second, "Negative");
    XRD_Layer_AddImageFilter(h, second, "Brightness");
    VARIABLE_VALUE value{};
    value.fValue = 0.3f;
    XRD_Layer_SetFilterParam(h, second, 1, 0, value, 1);
    XRD_Layer_RemoveImageFilter(h, second, 0);
    const int text = XRD_Layer_Add2(h, 4, TEXT_LAYER);
    XRD_LayerText_SetText(h, text, "\xd7\xa9 fi");
    XRD_LayerText_SetFont(h, text, "DejaVu Sans", 12, 1);
    DRAWING_TEXT_FORMAT format = XRD_LayerText_GetDrawingTextFormat(h, text);
    format.Align = 1;
    XRD_LayerText_SetDrawingTextFormat(h, text, &format, 1);
    const int copy = XRD_Layer_Copy(h, image);
    XRD_Layer_Convert(h, text, PAINT_LAYER);
    XRD_Layer_Combine(h, copy, second, 0);
    XRD_Layer_Delete(h, hidden, 0);
    XRD_Layer_SetActive(h, second);
    XRD_EnableSeletionLayerOperation(h, 1);
    Stroke(h, eraser, 0xFFFFFFu, 16, 30, 48, 30);
    XRD_EnableSeletionLayerOperation(h, 0);
    // A plug-in's action: its engine edit, then its own event; and one of a plug-in event alone.
    XRD_LayerPaint_ImportImageData(h, second, const_cast<unsigned char*>(picture.data()), 24, 20, 20, 24);
    PluginEvent(h, "DrawGraphic", "0#255#0#255#255#0#0#255#1#2.000000#5.000000", 2);
    PluginEvent(h, "Selection", "10,#,20,#,30,#,40,#,", 1);
    XRD_DestroyBursh(h, eraser);
    Stroke(h, pen, 0x0000FFu, 20, 20, 40, 40);
    XRD_DestroyBursh(h, pen);
    XRD_UndoStroke(h);
    XRD_CloseDatabase(h);
    Sql(path, "VACUUM");
}

// A plug-in's action as the application's plug-ins record it (its engine edit, then its own event), strokes far
// apart, so a live replay follows them, and a plug-in event alone.
void PluginActions(const std::string& path)
{
    TRContext* h = Open(path);
    const std::vector<unsigned char> picture = Picture(24, 20, 5);
    XRD_LayerPaint_ImportImageData(h, 1, const_cast<unsigned char*>(picture.data()), 24, 20, 20, 20);
    PluginEvent(h, "DrawGraphic", "0#255#0#255#255#0#0#255#1#2.000000", 3);
    void* pen = XRD_CreateBrushFromPackage(h, "brush_1.bru");
    XRD_SetBrushParam(h, pen, 3, 1.0f);
    Stroke(h, pen, 0x0000FFu, -300, -300, -280, -290);
    Stroke(h, pen, 0x00FF00u, 20, 20, 40, 30);
    XRD_DestroyBursh(h, pen);
    PluginEvent(h, "Selection", "5,#,5,#,50,#,5,#,50,#,50,#,", 2);
    XRD_CloseDatabase(h);
    Sql(path, "VACUUM");
}

// Copies of a seed changed by SQL, as the hand-made hostile documents are: each one a way a document from
// elsewhere may differ from what the engine writes.
void Changed(const std::string& dir, const std::string& from, const std::string& name, const std::string& sql)
{
    std::filesystem::copy_file(dir + "/" + from, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
    Sql(dir + "/" + name, sql + ";VACUUM");
}

const char* const kInsertEvent =
    "INSERT OR REPLACE INTO EventDataInfo (EventIndex, Time, EventClass, StrokeID, Para1, Para2, Para3, Para4, Para5, "
    "Para6, Para7, Para8, Para9, FileName, FileNameFrom) VALUES ";

void Hostile(const std::string& dir)
{
    // The log ends inside a stroke; a crash cut the last stroke's end and cells off.
    Changed(dir, "stroke.trdb", "inside_stroke.trdb", "DELETE FROM EventDataInfo WHERE EventClass IN (7, 11)");
    Changed(dir, "stroke.trdb", "cut_stroke.trdb",
            "DELETE FROM EventDataInfo WHERE EventIndex > (SELECT MAX(EventIndex) FROM EventDataInfo WHERE "
            "EventClass = 5); DELETE FROM StrokesDataInfo");
    // Every class with hostile values in its columns, unknown classes, and texts that are not the forms.
    std::string rows;
    int index = 1000;
    const char* bad[] = {"NULL", "(0.0/0.0)", "9e999", "-9e999", "3e9", "-1", "'text'", "X'00FF'", "2147483647"};
    const int classes[] = {3,  5,  6,  7,  8,  10, 11, 12, 14, 15, 30, 31, 32, 34, 35, 36, 37, 38, 40,
                           41, 42, 44, 60, 61, 62, 70, 80, 90, 0,  1,  2,  4,  9,  13, 45, 91, -7};
    for (int eventClass : classes)
        for (const char* value : bad) {
            const std::string v = value;
            ++index;
            rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(index) + ", 0, " +
                    std::to_string(eventClass) + ", " + (index % 2 ? v : "1");
            for (int k = 0; k < 9; ++k)
                rows += ", " + (k == index % 9 ? std::string("1") : v);
            rows += ", " + v + ", " + v + ")";
        }
    rows += ", (" + std::to_string(++index) + ", 0, 62, 1, 1,0,0,0,0,0,0,0,0, 'Align=999999999999 LineW=nan "
            "Font=%s%s%n', 'garbage')";
    rows += ", (" + std::to_string(++index) + ", 0, 70, 1, 1,0,0,0,0,0,0,0,0, 'FiltersCount=99999999 1 Negative 0 0', "
            "'')";
    rows += ", (" + std::to_string(++index) + ", 0, 61, 1, 1,0,0,0,0,0,0,0,0, '" + std::string(1000, 'y') + "', '')";
    rows += ", (" + std::to_string(++index) + ", 'x', 'y', 'z', 1, 1, 1, 1, 1, 1, 1, 1, 1, NULL, NULL)";
    // Indexes spread apart besides, so some are missing, with a point of no stroke in a gap and a far stroke.
    Changed(dir, "stroke.trdb", "hostile_fields.trdb",
            "UPDATE EventDataInfo SET EventIndex = EventIndex * 3 + 1000000; UPDATE EventDataInfo SET EventIndex = "
            "EventIndex - 1000000;" + std::string(kInsertEvent) + rows +
                ", (2, 0, 5, 2, 0, 255, 300, 300, 1, 0.016, 0, 0, 0, '', ''), "
                "(2000000000, 0, 10, 77, 1, 0, 0, 0, 0, 0, 0, 0, 0, '', ''), "
                "(2000000001, 0, 5, 77, 1, 255, 10, 10, 1, 1, 0, 0, 0, '', ''), "
                "(2147483600, 0, 5, 77, 1, 255, 10, 10, 1, 1, 0, 0, 0, '', ''), "
                "(3000000000, 0, 30, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, '', '');"
                "INSERT INTO StrokesDataInfo VALUES (77, 0, 0, 1, X'0102'), (77, 2147483647, -2147483648, 1, NULL)");
    // Snapshots in a table of another layout, cells of the wrong size, layer rows with odd values.
    Changed(dir, "stroke.trdb", "no_rowid.trdb",
            "CREATE TABLE Other (StrokeID INTEGER, posX INTEGER, posY INTEGER, layerID INTEGER, getData BLOB, "
            "PRIMARY KEY(StrokeID, posX, posY)) WITHOUT ROWID; INSERT INTO Other SELECT * FROM StrokesDataInfo; "
            "DROP TABLE StrokesDataInfo; ALTER TABLE Other RENAME TO StrokesDataInfo");
    Changed(dir, "stroke.trdb", "odd_rows.trdb",
            "UPDATE StrokesDataInfo SET getData = substr(getData, 1, 100) WHERE rowid % 2 = 0;"
            "INSERT INTO StrokesDataInfo VALUES (5, 4, -1, 1, NULL), (6, 5, -1, 1, 'sixteen thousand bytes');"
            "INSERT INTO Layer VALUES(9,'abc',3.0,1,0,0,255,0,0,0,0,0,0,0), (4,0,1.0,NULL,0,0,999,0,0,0,0,0,0,0);"
            "UPDATE EventDataInfo SET FileName = NULL, FileNameFrom = NULL WHERE EventIndex % 3 = 0;"
            "UPDATE EventDataInfo SET Time = 1e300, Para1 = 1e300 WHERE EventIndex % 5 = 0;"
            "CREATE TABLE IF NOT EXISTS HistoryPosition(EventIndex INTEGER); DELETE FROM HistoryPosition; "
            "INSERT INTO HistoryPosition VALUES((SELECT MAX(EventIndex) / 2 FROM EventDataInfo))");
    // Older and foreign layouts: one to migrate, one whose migration clashes, one with a table of someone else's
    // (the engine's new document with its event table replaced), one of snapshots only, databases that are not
    // documents.
    Changed(dir, "new.trdb", "old_events.trdb",
            "DROP TABLE EventDataInfo; CREATE TABLE EventDataInfo(EventIndex INTEGER, Time Double, EventClass "
            "INTEGER, StrokeID INTEGER, FileName VARCHAR, PRIMARY KEY(EventIndex));"
            "INSERT INTO EventDataInfo VALUES(1, 0, 30, 0, NULL), (2, 0, 61, 1, 'old')");
    Changed(dir, "new.trdb", "clash.trdb",
            "DROP TABLE EventDataInfo; CREATE TABLE EventDataInfo(EventIndex INTEGER, Time Double, EventClass "
            "INTEGER, StrokeID INTEGER, FileName VARCHAR, Para1 Double, para7 Double, PRIMARY KEY(EventIndex))");
    Changed(dir, "new.trdb", "extra_table.trdb", "DROP TABLE EventDataInfo; CREATE TABLE notes(text TEXT)");
    const struct {
        const char* name;
        std::string sql;
    } layouts[] = {
        {"snapshots_only.trdb", "CREATE TABLE StrokesDataInfo(StrokeID INTEGER,posX INTEGER,posY INTEGER,getData "
                                "BLOB,PRIMARY KEY(StrokeID,posX,posY));"
                                "INSERT INTO StrokesDataInfo VALUES(1,0,0,x'00')"},
        {"no_tables.trdb", "PRAGMA user_version = 1"},
        {"foreign.db", "CREATE TABLE Layer(name TEXT PRIMARY KEY, colour INTEGER); CREATE TABLE "
                       "EventDataInfo(EventIndex INTEGER, EventClass INTEGER, StrokeID INTEGER, FileName TEXT);"
                       "INSERT INTO Layer VALUES('sky', 255)"},
    };
    for (const auto& layout : layouts) {
        std::filesystem::remove(dir + "/" + layout.name);
        Sql(dir + "/" + layout.name, layout.sql);
    }
    const std::string text = "Tavrin document\n";
    fuzzsupport::WriteFile(dir + "/not_a_database.trdb", reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Documents(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    XRD_CloseDatabase(Open(dir + "/new.trdb"));

    TRContext* h = Open(dir + "/stroke.trdb");
    Stroke(h, 20);
    XRD_CloseDatabase(h);

    Everything(dir + "/everything.trdb");
    PluginActions(dir + "/plugin_actions.trdb");
    Hostile(dir);
    std::vector<std::filesystem::path> companions;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (name.size() > std::strlen(suffix) &&
                name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
                companions.push_back(entry.path());
    }
    for (const auto& path : companions)
        std::filesystem::remove(path);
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
// position, 5 an event with a text as the engine writes it), then the row's bytes as that target reads them.
void Rows(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    auto put = [&](const char* name, const std::vector<unsigned char>& bytes) {
        fuzzsupport::WriteFile(dir + "/" + name, bytes.data(), bytes.size());
    };
    const unsigned char para[9] = {100, 100, 101, 110, 120, 100, 100, 100, 100};
    auto event = [&](unsigned char classIndex, const std::string& text, const std::string& from = "") {
        std::vector<unsigned char> row = {0, classIndex, 0, 1};
        row.insert(row.end(), para, para + 9);
        row.push_back(static_cast<unsigned char>(text.size()));
        row.insert(row.end(), text.begin(), text.end());
        row.push_back(static_cast<unsigned char>(from.size()));
        row.insert(row.end(), from.begin(), from.end());
        return row;
    };
    // Twenty thousand plug-in events from a few bytes: the event, then repeated 200 times a hundred.
    std::vector<unsigned char> plugin = event(31, "0#255#0#0#255#1#2#10", "DrawGraphic");
    plugin.insert(plugin.end(), {1, 200});
    put("plugin_run", plugin);
    // The same, all undone: the open walks back over every one.
    plugin.insert(plugin.end(), {4, 101});
    put("plugin_run_undone", plugin);
    // Events with the texts the engine writes (tag 5, then which text), a layer for them, a stroke between.
    std::vector<unsigned char> formed = {2, 102, 100, 101, 101, 100, 100, 200, 0, 255, 100, 101, 100, 100, 164, 164};
    for (unsigned char which = 0; which < 7; ++which) {
        formed.insert(formed.end(), {5, which, 0, 2});
        formed.insert(formed.end(), para, para + 9);
    }
    put("formed", formed);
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
