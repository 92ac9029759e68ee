// Records shared by the document store, the cell cache and the layers that use them.
// It calls nothing: declarations only.
#pragma once

#include "CCellBuffer.h"

#include <canvora/canvora.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Ordinary layers take ids below this; the selection mask takes this or above.
constexpr int MASK_LAYER_ID = 99999;

// The classes of the event log (EventDataInfo.EventClass). Stored in documents: never renumber.
enum EVENT_CLASS : int32_t {
    // Written only by earlier versions; converting an old file keeps them with the background forms.
    EVENT_EARLY_1 = 1,
    EVENT_EARLY_2 = 2,
    EVENT_BRUSH_CREATED = 3,
    // Never written; the cut of the history keeps it with the brush events.
    EVENT_BRUSH_RESERVED = 4,
    EVENT_STROKE_POINT = 5,
    // Background events of earlier versions, read but no longer written.
    EVENT_BACKGROUND_EARLY = 6,
    EVENT_BRUSH_DESTROYED = 7,
    EVENT_BRUSH_SETTING = 8,
    EVENT_BACKGROUND_EARLIER = 9,
    EVENT_STROKE_BEGIN = 10,
    EVENT_STROKE_END = 11,
    EVENT_BACKGROUND = 12,
    EVENT_BACKGROUND_RATIO = 14,
    EVENT_MASK_OPERATION = 15,
    EVENT_LAYER_ADDED = 30,
    EVENT_LAYER_COPIED = 31,
    EVENT_LAYER_DELETED = 32,
    EVENT_LAYER_ACTIVE = 34,
    EVENT_LAYER_ORDER = 35,
    EVENT_LAYER_VISIBLE = 36,
    EVENT_LAYER_OFFSET = 37,
    EVENT_LAYER_ALPHA = 38,
    EVENT_LAYER_CLEARED = 40,
    EVENT_LAYER_CONVERTED = 41,
    EVENT_LIMIT_RECT = 42,
    EVENT_MASK_CREATED = 44,
    EVENT_TEXT_FONT = 60,
    EVENT_TEXT = 61,
    EVENT_TEXT_FORMAT = 62,
    EVENT_FILTER_CHAIN = 70,
    EVENT_IMAGE_IMPORTED = 80,
    EVENT_PLUGIN = 90
};

// A cell is 64x64 pixels of premultiplied RGBA, row 0 at the smallest y.
constexpr int CELL_SIDE = 64;
constexpr std::size_t CELL_BYTES = 16384;

// Cell coordinate of a pixel, rounded down also for negative pixels.
constexpr int CellOfPixel(int pixel) { return pixel >> 6; }
constexpr int CellOfPixel(int64_t pixel) { return static_cast<int>(pixel >> 6); }

// Key of one snapshot: one per (stroke id, position) in the whole document.
struct STROKE_POS {
    int32_t StrokeID;
    int32_t posX;
    int32_t posY;
};

// Stroke id first, then row by row from the lowest posY, each row from the lowest posX.
struct stroke_cmp {
    bool operator()(const STROKE_POS& a, const STROKE_POS& b) const {
        if (a.StrokeID != b.StrokeID)
            return a.StrokeID < b.StrokeID;
        if (a.posY != b.posY)
            return a.posY < b.posY;
        return a.posX < b.posX;
    }
};

// A pending snapshot: its layer and the cell, which nobody writes while the snapshot holds it.
struct CELL_INFO {
    int32_t layerID = 0;
    CCellBuffer pData;
};

// A cell position.
struct STROKE_POSXY {
    int32_t posX;
    int32_t posY;
    bool operator==(const STROKE_POSXY&) const = default;
};

struct stroke_posxy_cmp {
    bool operator()(const STROKE_POSXY& a, const STROKE_POSXY& b) const {
        if (a.posY != b.posY)
            return a.posY < b.posY;
        return a.posX < b.posX;
    }
};

// For each position with content at some stroke id S: the largest stroke id at or below S there.
using MAX_STROKE_MAP = std::map<STROKE_POSXY, int, stroke_posxy_cmp>;

// One cell in transit; the first field is a stroke id or, in refresh queues, a kind code.
struct CELL_ITEM {
    int32_t nStrokeID;
    int32_t posX;
    int32_t posY;
    unsigned char data[CELL_BYTES];
};

// An event of the log inside the engine: the texts are owned, unlike in myeventinfo.
struct EVENT_INFO {
    int32_t EventIndex = 0;
    float Time = 0.0f;
    int32_t EventClass = 0;
    int32_t StrokeID = 0;
    float Para1 = 0.0f;
    float Para2 = 0.0f;
    float Para3 = 0.0f;
    float Para4 = 0.0f;
    float Para5 = 0.0f;
    float Para6 = 0.0f;
    float Para7 = 0.0f;
    float Para8 = 0.0f;
    float Para9 = 0.0f;
    std::string FileName;
    std::string FileNameFrom;
};

// The numbers of an event, between the store's record and the interface's, which name them alike.
template <class From, class To>
inline void CopyEventNumbers(const From& e, To& r) {
    r.EventIndex = e.EventIndex;
    r.Time = e.Time;
    r.EventClass = e.EventClass;
    r.StrokeID = e.StrokeID;
    r.Para1 = e.Para1;
    r.Para2 = e.Para2;
    r.Para3 = e.Para3;
    r.Para4 = e.Para4;
    r.Para5 = e.Para5;
    r.Para6 = e.Para6;
    r.Para7 = e.Para7;
    r.Para8 = e.Para8;
    r.Para9 = e.Para9;
}

// The interface record borrows its texts; a null text stands for "".
inline EVENT_INFO EventFromABI(const myeventinfo& e) {
    EVENT_INFO r;
    CopyEventNumbers(e, r);
    r.FileName = e.FileName ? e.FileName : "";
    r.FileNameFrom = e.FileNameFrom ? e.FileNameFrom : "";
    return r;
}

// The texts of the result point into e and are valid while e lives unchanged.
inline myeventinfo EventToABI(const EVENT_INFO& e) {
    myeventinfo r{};
    CopyEventNumbers(e, r);
    r.FileName = e.FileName.c_str();
    r.FileNameFrom = e.FileNameFrom.c_str();
    return r;
}

// A write of the store other than a cell snapshot or an event, queued in order with them.
struct STORE_WRITE {
    enum KIND : int32_t {
        LAYER_ROW,        // the whole row `layer`, inserted or replaced
        LAYER_DELETED,    // sets bDelete of row `a` to `b`
        LAYER_REMOVED,    // the row of layer `a` removed
        LAYERS_REMOVED,   // every row removed
        CELLS_ABOVE_CUT,  // snapshots above stroke `a` removed
        CELLS_COMPACTED,  // of each position, only its newest snapshot at or below stroke `a` kept
        EVENTS,           // a statement on the event log
        HISTORY_POSITION, // the remembered position in the history becomes `a`; none when `a` is negative
        SCHEMA            // a new document's tables and indexes made
    };
    KIND kind = EVENTS;
    std::string sql; // what runs, for every kind but LAYER_ROW and CELLS_COMPACTED
    tr_layer_info layer{};
    int32_t a = 0;
    int32_t b = 0;
};
