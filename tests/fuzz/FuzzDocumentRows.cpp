// Structure-aware documents: a document the engine made itself, with rows the fuzzer's bytes describe added
// to one of its tables (events of every class with their numbers and texts, events with the texts the engine
// writes, the history position, layers, cells), then opened with the plug-ins registered, queried, and walked
// back and forth through its history. The fuzzer's time goes past the schema check, and a few bytes can stand
// for a long run of rows.
#include "DocumentQueries.h"
#include "FuzzSupport.h"
#include "PlatformHelpers.h"

#include <canvora/canvora.h>
#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Rows one input may add: a few bytes stand for twenty thousand plug-in events or strokes.
constexpr int kMaxRows = 30000;
// Bytes of text one input may store in all, so a repeated long text cannot make a file of gigabytes.
constexpr size_t kMaxTextBytes = 4u << 20;
constexpr int kHistorySteps = 12;

// Events with the texts the engine and the plug-ins write, so that the readers of those texts get past the form.
struct FormedEvent {
    int eventClass;
    const char* fileName;
    const char* fileNameFrom;
};
const FormedEvent kFormedEvents[] = {
    {60, "DejaVu Sans", ""},
    {61, "\xd7\xa9 fi", ""},
    {62,
     "FontColor=4280320096 EdgeColor=4280320096 TxtMode=0 Spacing=1.000000 BPx0=0.000000 BPy0=100.000000 "
     "BPx1=50.000000 BPy1=100.000000 BPx2=700.000000 BPy2=100.000000 BPx3=800.000000 BPy3=100.000000 bEdge=1 "
     "bEFilled=1 EScale=1.000000 EWidth=2.000000 Align=1 LineW=400 LineS=1.000000 TextStyleIndex=0",
     ""},
    {70,
     "FiltersCount=2 nAlgorithm=1 Name=Negative Type=0 ParamsCount=1 ParaType=1 opacity=1.000000 nAlgorithm=4 "
     "Name=Brightness Type=0 ParamsCount=2 ParaType=1 opacity=1.000000 ParaType=1 brightness=0.300000 ",
     ""},
    {90, "0#255#0#255#255#0#0#255#1#2.000000#5.000000", "DrawGraphic"},
    {90, "10,#,20,#,30,#,40,#,", "Selection"},
    {12, "bg_paper", ""},
};

const int kEventClasses[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 30, 31,  32, 34,
                             35, 36, 37, 38, 40, 41, 42, 44, 60, 61, 62, 70, 80, 90, 0,  -1, 999};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool done() const { return m_p >= m_end; }
    uint8_t byte() { return done() ? 0 : *m_p++; }
    int small() { return int(byte()) - 128; }
    int wide() { return int(int16_t(uint16_t(byte()) << 8 | byte())); }
    // Small integers mostly, and now and then a value at an edge of what a column may hold.
    double number()
    {
        static const double edges[] = {double(INT_MAX),
                                       double(INT_MIN),
                                       2147483646.0,
                                       4294967296.0,
                                       1e30,
                                       -1e30,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       0.5,
                                       1024,
                                       16384,
                                       16385,
                                       99999,
                                       -99999,
                                       1e9};
        const uint8_t b = byte();
        if (b >= 240)
            return edges[b - 240];
        if (b >= 200)
            return double(wide());
        return double(b) - 100.0;
    }
    // A text of up to 254 bytes, or a long run of one byte past what a record may hold.
    std::string text()
    {
        const uint8_t length = byte();
        if (length == 255)
            return std::string(70000 + byte(), char(byte()));
        std::string s;
        for (int i = 0; i < length && !done(); ++i)
            s.push_back(char(byte()));
        return s;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

std::string g_template;

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int64_t MaxOf(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    int64_t value = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
}

void BindNumber(sqlite3_stmt* st, int column, double v)
{
    if (std::isnan(v))
        sqlite3_bind_null(st, column);
    else
        sqlite3_bind_double(st, column, v);
}

class RowWriter {
public:
    explicit RowWriter(sqlite3* db) : m_db(db)
    {
        m_nextEvent = MaxOf(db, "SELECT MAX(EventIndex) FROM EventDataInfo") + 1;
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO EventDataInfo VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,"
                           "?14,?15)",
                           -1, &m_event, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Layer VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)",
                           -1, &m_layer, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO StrokesDataInfo VALUES(?1,?2,?3,?4,?5)", -1, &m_cell, nullptr);
    }
    ~RowWriter()
    {
        sqlite3_finalize(m_event);
        sqlite3_finalize(m_layer);
        sqlite3_finalize(m_cell);
    }

    void Rows(Reader& in)
    {
        while (!in.done() && m_rows < kMaxRows) {
            switch (in.byte() % 6) {
            case 0: Event(in); break;
            case 5: Formed(in); break;
            case 1: Repeat(in); break;
            case 2: Layer(in); break;
            case 3: Cell(in); break;
            default: History(in); break;
            }
        }
    }

private:
    void Event(Reader& in)
    {
        m_eventClass = kEventClasses[in.byte() % std::size(kEventClasses)];
        m_strokeID = in.wide();
        for (double& p : m_para)
            p = in.number();
        m_fileName = in.text();
        m_fileNameFrom = in.text();
        PutEvent();
    }

    void Formed(Reader& in)
    {
        const FormedEvent& formed = kFormedEvents[in.byte() % std::size(kFormedEvents)];
        m_eventClass = formed.eventClass;
        m_strokeID = in.wide();
        for (double& p : m_para)
            p = in.number();
        m_fileName = formed.fileName;
        m_fileNameFrom = formed.fileNameFrom;
        PutEvent();
    }

    // The last event again, many times: runs of strokes or plug-in events from a few bytes.
    void Repeat(Reader& in)
    {
        const int times = int(in.byte()) * 100;
        for (int i = 0; i < times && m_rows < kMaxRows; ++i) {
            if (m_eventClass == 5 || m_eventClass == 10)
                ++m_strokeID;
            PutEvent();
        }
    }

    void PutEvent()
    {
        m_textBytes += m_fileName.size() + m_fileNameFrom.size();
        if (m_textBytes > kMaxTextBytes)
            return;
        sqlite3_reset(m_event);
        sqlite3_bind_int64(m_event, 1, m_nextEvent++);
        sqlite3_bind_double(m_event, 2, double(m_rows));
        sqlite3_bind_int(m_event, 3, m_eventClass);
        sqlite3_bind_int(m_event, 4, m_strokeID);
        sqlite3_bind_text(m_event, 5, m_fileName.data(), int(m_fileName.size()), SQLITE_STATIC);
        for (int k = 0; k < 9; ++k)
            BindNumber(m_event, 6 + k, m_para[k]);
        sqlite3_bind_text(m_event, 15, m_fileNameFrom.data(), int(m_fileNameFrom.size()), SQLITE_STATIC);
        sqlite3_step(m_event);
        ++m_rows;
    }

    void Layer(Reader& in)
    {
        sqlite3_reset(m_layer);
        for (int k = 1; k <= 14; ++k)
            BindNumber(m_layer, k, in.number());
        sqlite3_step(m_layer);
        ++m_rows;
    }

    void Cell(Reader& in)
    {
        static const int sizes[] = {16384, 16384, 16383, 16385, 0, 4};
        const int size = sizes[in.byte() % std::size(sizes)];
        std::vector<unsigned char> blob(size_t(size), in.byte());
        sqlite3_reset(m_cell);
        for (int k = 1; k <= 4; ++k)
            BindNumber(m_cell, k, in.number());
        sqlite3_bind_blob(m_cell, 5, blob.data(), size, SQLITE_TRANSIENT);
        sqlite3_step(m_cell);
        ++m_rows;
    }

    void History(Reader& in)
    {
        const double position = in.number();
        Exec(m_db, "CREATE TABLE IF NOT EXISTS HistoryPosition(EventIndex INTEGER)");
        Exec(m_db, "DELETE FROM HistoryPosition");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO HistoryPosition VALUES(?1)", -1, &st, nullptr);
        BindNumber(st, 1, position);
        sqlite3_step(st);
        sqlite3_finalize(st);
        ++m_rows;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_event = nullptr;
    sqlite3_stmt* m_layer = nullptr;
    sqlite3_stmt* m_cell = nullptr;
    int64_t m_nextEvent = 1;
    int m_rows = 0;
    size_t m_textBytes = 0;
    int m_eventClass = 5;
    int m_strokeID = 1;
    double m_para[9] = {};
    std::string m_fileName;
    std::string m_fileNameFrom;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    fuzzsupport::NeedGL();
    // The template: a new document as the engine writes it.
    const std::string path = fuzzsupport::WorkFile("template.trdb");
    fuzzsupport::RemoveDocument(path);
    TRContext* h = fuzzsupport::OpenDocument(path.c_str());
    FUZZ_CHECK(h != nullptr);
    XRD_CloseDatabase(h);
    g_template = fuzzsupport::ReadFile(path);
    FUZZ_CHECK(!g_template.empty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WorkFile("rows.trdb");
    fuzzsupport::RemoveDocument(path);
    if (!fuzzsupport::WriteFile(path, reinterpret_cast<const uint8_t*>(g_template.data()), g_template.size()))
        return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    Exec(db, "BEGIN");
    {
        Reader in(data, size);
        RowWriter writer(db);
        writer.Rows(in);
    }
    Exec(db, "COMMIT");
    sqlite3_close(db);

    TRContext* h = fuzzsupport::OpenDocument(path.c_str());
    if (!h)
        return 0;
    fuzzsupport::RegisterPlugins(h);
    fuzzsupport::QueryDocument(h);
    for (int i = 0; i < kHistorySteps; ++i)
        XRD_UndoStroke(h);
    fuzzsupport::QueryDocument(h);
    for (int i = 0; i < kHistorySteps; ++i)
        XRD_RedoStroke(h);
    fuzzsupport::QueryDocument(h);
    fuzzsupport::CloseDocument(h);
    fuzzsupport::RemoveDocument(path);
    return 0;
}
