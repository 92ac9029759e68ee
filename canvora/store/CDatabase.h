// The engine's only access to a document file (.trdb, an SQLite database): its layers, the snapshot of
// every cell each time a stroke changed it, and the event log. Everything is written behind the caller by
// a save thread, in the order queued: cell snapshots, events, layer rows and the cuts of the history. A
// write that fails is kept and retried, so the file never holds a later change without an earlier one.
//
// Everything read from the file is outside input: a file that cannot be read or brought up to date
// leaves the store closed (IsOpen() false, every operation fails), NULL texts read as "", and a cell blob
// that is not 16384 bytes counts as an empty cell. It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include "CSaveQueue.h"
#include "CStatementPool.h"
#include "StoreTypes.h"

#include <canvora/canvora.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CSqlStatement;

// Holds the store's writes of one operation together (see BeginWriteGroup); a null store is allowed.
class CWriteGroup {
public:
    explicit CWriteGroup(class CDatabase* store);
    ~CWriteGroup();
    CWriteGroup(const CWriteGroup&) = delete;
    CWriteGroup& operator=(const CWriteGroup&) = delete;

private:
    class CDatabase* m_pStore;
};

using STROKE_CELL_MAP = std::map<STROKE_POS, std::unique_ptr<unsigned char[]>, stroke_cmp>;

class CDatabase {
public:
    // What a close that finds writes failing waits for room before it gives the queue up.
    static constexpr int64_t kDefaultClosingRetryMs = 5000;

    // Opens or creates the document; on return the save thread runs, or the store is closed. With
    // holdNewDocument, a new document's schema stays uncommitted until EndNewDocument, so that it reaches
    // the file in one transaction with the first rows the caller writes meanwhile.
    CDatabase(const char* path, int cacheSize, bool holdNewDocument = false);
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;
    // Writes everything queued, then stops the save thread and closes the file.
    ~CDatabase();

    bool IsOpen() const { return m_pDB != nullptr; }
    // Lets the schema held since the open be committed with what was queued since, without waiting for it
    // (WaitFinfishSaving does); nothing when none is held.
    void EndNewDocument();

    // ---- Opening and layout ----
    int OpenDB(const char* path, int cacheSize, bool holdNewDocument = false);
    // 0 new file, 1 snapshots without layers, 2 current; -1 when the file cannot be read or updated.
    int GetVersion();
    bool ColumnExisted(const std::string& table, const std::string& column);

    // ---- Write path ----
    int SaveCellInfo(const unsigned char* data, int posX, int posY, int strokeID, int layerID);
    // The same without a copy: the queue shares the buffer, which nobody may write from now on.
    int SaveCellInfo(CCellBuffer cell, int posX, int posY, int strokeID, int layerID);
    // Shared cells queued in one go, in their order; takes the buffers and empties the vector.
    int SaveCellInfos(std::vector<CSaveQueue::CELL_PUT>& cells);
    int SaveEventInfo(const EVENT_INFO& event);
    int WaitFinfishSaving();
    // Forgets the writes queued and not yet being written, for a caller that deletes the whole document's
    // rows right after (what is queued before would only be written to be deleted).
    int DiscardQueuedWrites();
    bool BeSaved();
    static int SaveThread(CDatabase* store);
    int SaveInThread();
    // Writes one event row with the save thread's statement; 0, or -1 when the write failed.
    int SaveEventInfoInThread(const EVENT_INFO& event);
    // While writes fail, the items queued or kept (each failed batch is printed as "Error5:%s"); they are
    // retried, and the count is 0 again once all that was queued when a batch last failed is in the file.
    // Closing while writes fail retries for the closing retry time (5 s unless set), then prints how many
    // items were given up as "Error5:closed with N items unwritten".
    int GetFailedWriteCount() { return static_cast<int>(m_queue.FailingCount()); }
    bool IsWriteFailing() { return m_queue.FailingCount() > 0; }
    // Whether the queue holds more than its bound; painting is then refused, so memory stays bounded
    // while the disk refuses writes and nothing queued is given up.
    bool IsQueueOverBound() { return m_queue.QueuedBytes() > m_nQueueBound; }
    void SetQueueBound(std::size_t bytes) { m_nQueueBound = bytes; }
    // How long a close keeps retrying writes that fail. Programs that close many stores on a disk that
    // never comes back (the power-cut tests) set it shorter.
    void SetClosingRetryTime(std::chrono::milliseconds time) { m_nClosingRetryMs = std::max<int64_t>(0, time.count()); }
    // What is queued between the two calls reaches the file in one transaction (a layer's row with the
    // events that name it), and nothing of it before the end. A wait for the queue meanwhile (by any
    // thread) lets go of what the group holds so far, so readers of the file always find it there; it is
    // written into a transaction the save thread leaves open until the group ends, so a kill meanwhile
    // loses the whole group, never half of it.
    void BeginWriteGroup() { m_queue.BeginGroup(); }
    void EndWriteGroup() { m_queue.EndGroup(); }

    // ---- Cells and strokes ----
    int GetCellInfoDirect(unsigned char* dst, int posX, int posY, int strokeID);
    // The snapshot under exactly this key as a buffer: the queued one shared, or the file's read into a new
    // buffer; null when there is none.
    CCellBuffer GetCellBufferDirect(int posX, int posY, int strokeID);
    // The snapshot the save queue still holds under the key (null when none), which is newer than the file's.
    CCellBuffer GetQueuedCell(int posX, int posY, int strokeID);
    // The snapshots of the layer's cells within cells (both ends included) that wanted picks, read for all of
    // them at once: use gets each picked cell's position, stroke id and 16384 bytes, valid only during the call,
    // in the file's order. expected is how many the caller means to pick: with little else stored for the
    // layer one pass reads everything, otherwise the keys are read first and only the picked blobs. Snapshots
    // the queue holds a copy of (GetQueuedCell) and those above a queued cut are not given. -1 when the
    // document is not open or a read fails.
    int ForEachStoredCell(int layerID, const XR_RECT& cells, size_t expected,
                          const std::function<bool(int posX, int posY, int strokeID)>& wanted,
                          const std::function<void(int posX, int posY, int strokeID, const unsigned char* data)>& use);
    int GetCellInfo(unsigned char* dst, int posX, int posY, int strokeID, int layerID, int* outStroke);
    int GetMaxStroke(int layerID);
    int GetMaxStrokesInfo(int strokeID, MAX_STROKE_MAP& map, int layerID);
    int GetStrokesInfoFrom(int fromStroke, const MAX_STROKE_MAP& fromMap, int toStroke, MAX_STROKE_MAP& outMap,
                           int layerID);
    int GetBoundRect(int& outMinX, int& outMinY, int& outMaxX, int& outMaxY, int layerID, int strokeID);
    int GetStrokeBoundRect(int strokeID, int& outMinX, int& outMinY, int& outMaxX, int& outMaxY);
    // Every snapshot for INT_MIN.
    int DeleteAboveStrokes(int strokeID);
    int DeleteBelowStrokes(int strokeID, int layerID);
    int CopyLayer(int fromLayerID, int toLayerID);
    int PasteImageDataToLayer(int x, int y, int layerID, const unsigned char* data, int width, int height,
                              int strokeID);
    int GetMinStroke(int layerID);
    int GetStrokeInfo(int strokeID, bool withData, STROKE_CELL_MAP& cells);
    int GetStrokeLayerID(int strokeID);
    int GetLastStroke(int strokeID, int layerID);
    int GetNextStroke(int strokeID, int layerID);
    // rect in cells: left, top, width, height
    sqlite3_stmt* BeginGetCellsInfo(int strokeID, const XR_RECT& rect);
    int GetNextCellsInfo(sqlite3_stmt* statement, std::vector<CELL_ITEM>& items, int count,
                         std::mutex& vectorMutex, std::mutex& cancelMutex);
    int EndGetCellsInfo(sqlite3_stmt* statement);

    // ---- Events ----
    int GetLastEventInfo(EVENT_INFO& event, int index, bool skipPoints);
    int GetNextEventInfo(EVENT_INFO& event, int index, bool skipPoints);
    int GetMaxEventFromClass(EVENT_INFO& event, int eventClass, int layerID, int strokeID);
    int GetMaxEventIndex();
    int GetMaxEventIndexStroke(int strokeID);
    int GetStrokeFromEventIndex(int index);
    int GetMaxStrokeClassFromEventIndex(int index);
    int GetEventClassFromEventIndex(int index);
    int DeleteAboveEvents(int index);
    int DeleteBelowEvents(int strokeID);
    int TEXT_GetText(std::string& text, int layerID, int strokeID);
    int TEXT_GetFontInfo(std::string& fontName, int& size, int& style, int layerID, int strokeID);
    int TEXT_GetFormat(DRAWING_TEXT_FORMAT& format, int layerID, int strokeID);
    int GetAllSetBackgroundEvents(std::vector<EVENT_INFO>& events);
    int DeleteAboveAllEvents(int index);
    int AlterEventsStrokeID(int strokeID);
    int DeleteAndAlterEvents(int index);
    // Where the user stands in the history while undoing or redoing: the event index the canvas shows,
    // queued behind the step's own writes. A negative index forgets it (the undone part was cut).
    int SaveHistoryPosition(int index);
    // The remembered index; -1 when there is none (also for files that never had one).
    int GetHistoryPosition();
    // Whether an event above `above` and not above `upTo` is one that undo acts on (brush events, points
    // and the classes undo passes over without effect are not); -1 when the log cannot be read.
    int HasUndoableEventsBetween(int above, int upTo);

    // ---- Layers ----
    int UpdateOrCreateLayer(const tr_layer_info& layer);
    int UpdateDeleteLayer(int bDelete, int layerID);
    int GetLayerInfo(int layerID, std::vector<tr_layer_info>& layers);
    // The highest id of the layer rows stored or queued, deleted ones included; below MASK_LAYER_ID only
    // without includeMask. Read from the file once, then kept up to date by the layer writes queued, so
    // that a new layer's id never waits for the save thread or the connection.
    int GetMaxLayerID(bool includeMask);
    int DeleteLayersInfo();
    int DeleteLayer(int layerID);

    // Puts SQLite into serialized mode once per process; the constructor calls it. It must run before any
    // other connection of the process is open, so programs that open their own connections call it first.
    static void ConfigureSQLiteOnce();

    // Whether stores opened from now on sync their writes. They do; the crash tests open stores that do
    // not, to show the damage syncing prevents.
    static void SetSyncWrites(bool sync);

private:
    void CloseDB();
    // OpenDB's steps.
    void HookStrokeIndex();
    bool ReadySchema(bool holdNewDocument, STORE_WRITE& schema, bool& hold);
    bool StartSaveThread(bool hold);
    // GetVersion's steps; each prints its failure.
    bool ProbeTable(const char* sql, const char* name, bool& found);
    bool AlterTable(const char* sql);
    bool AddLaterEventColumns();
    bool AddLaterLayerColumns();
    int ConvertVersion1();
    bool TableExisted(const std::string& table);
    // An empty database, or one whose tables are a document's (by their primary keys and the columns
    // read from them); false for anything else, which is then left untouched.
    bool IsDocumentOrEmpty();
    // Only a part of a new document's schema, every table of it empty and nothing else in the file: a
    // creation cut off by a kill (older stores made the schema one statement at a time). The open then
    // completes it.
    bool IsInterruptedCreation();
    // The table's columns and its primary key in key order; both empty when there is no such table.
    bool ReadTableLayout(const std::string& table, std::vector<std::string>& key, std::vector<std::string>& columns);
    // Runs a statement that returns no rows; the SQLite result code.
    int Exec(const std::string& sql);
    // Queues a write behind everything queued before; while the store is opening, before the save thread
    // runs, it is written at once (0, or -1 when it failed).
    int QueueWrite(STORE_WRITE write);
    // Runs one queued write inside the caller's transaction; 0, or -1 when it failed.
    int RunWrite(const STORE_WRITE& write);
    int QueueEventWrite(std::string sql);
    int WriteHistoryPosition(int index);
    // Whether the file's HistoryPosition is another program's (a view, a table of other columns, one with
    // triggers or indexes): writing through it could do anything, so it is left as it is.
    bool IsHistoryTableForeign();
    int DeleteAllCells();
    int WriteLayerRow(const tr_layer_info& layer);
    int CompactCells(int strokeID);
    // Every row of the Layer table, deleted ones too, with the queued layer writes applied; false when
    // the table cannot be read.
    bool LayerRowsWithQueued(std::map<int, tr_layer_info>& rows);
    // The highest ids of all rows and of the rows below MASK_LAYER_ID, each empty with no such row, read
    // from the file with the queued layer writes applied; false when the table cannot be read.
    bool ReadHighestLayerIDs(std::optional<int>& all, std::optional<int>& ordinary);
    // Queues a write of the Layer table and takes it into the highest ids known.
    int QueueLayerWrite(STORE_WRITE write);
    static void ReadLayerRow(const CSqlStatement& st, tr_layer_info& info);
    // The first column of the first row: 0 with a value, 1 with no row or NULL, -1 when not prepared.
    int QueryInt(const std::string& sql, int& value);
    // The single-value look-ups: the value, noValue with no row or NULL, -1 when the store is closed or
    // the statement cannot be prepared.
    int QueryIntOr(const std::string& sql, int noValue);
    // Reads the event of a statement whose result columns are EventIndex .. FileNameFrom.
    static void ReadEvent(const CSqlStatement& stmt, EVENT_INFO& event);
    int QueryEvent(const std::string& sql, EVENT_INFO& event);
    // A pooled look-up of one event with ?1 bound to key and, when notPoint, ?2 to the stroke point class: the
    // event's index (event unchanged with none), -1 when the statement cannot be prepared.
    int QueryPooledEvent(CStatementPool::KIND kind, const std::string& sql, int64_t key, bool notPoint,
                         EVENT_INFO& event);
    // Reads MIN(PosX), MIN(PosY), MAX(PosX), MAX(PosY) of a statement; zeros without cells.
    int QueryBoundRect(const std::string& sql, int& outMinX, int& outMinY, int& outMaxX, int& outMaxY);
    // Writes the batch in one transaction, marking the items that reached the file; false after a failure.
    bool WriteBatch(CSaveQueue::BATCH& batch);
    bool CommitBatch(std::string& failure);
    static void MarkUnwritten(CSaveQueue::BATCH& batch);
    int WriteCell(const CSaveQueue::BATCH_CELL& cell);
    // The file's snapshot under exactly this key, not the queue's; 0, or -1 when there is none.
    int ReadCellDirect(unsigned char* dst, int posX, int posY, int strokeID);
    // ForEachStoredCell's read of the keys first, then only the picked blobs in the file's order.
    int ReadPickedCells(int cut, bool anyQueued, const std::function<void(CSqlStatement&)>& bindRect,
                        const std::function<bool(int, int, int)>& wanted,
                        const std::function<void(int, int, int, const unsigned char*)>& use);
    // ForEachStoredCell's other steps.
    bool IsPickedStoredCell(int cut, bool anyQueued, const std::function<bool(int, int, int)>& wanted, int x, int y,
                            int stroke);
    // Runs sql (its first columns posX, posY, StrokeID; bound by bindRect) and hands each picked row to take;
    // 0 once every row was read, -1 on a failure.
    int StepPickedRows(const std::string& sql, int cut, bool anyQueued,
                       const std::function<void(CSqlStatement&)>& bindRect,
                       const std::function<bool(int, int, int)>& wanted,
                       const std::function<void(CSqlStatement&, int, int, int)>& take);
    bool CountStoredRows(int layerID, long long& stored, long long& everything);
    int ReadLayerCellsInOnePass(bool wholeTable, int cut, bool anyQueued,
                                const std::function<void(CSqlStatement&)>& bindRect,
                                const std::function<bool(int, int, int)>& wanted,
                                const std::function<void(int, int, int, const unsigned char*)>& use);
    // Maps the file for reading (true when it was not mapped and now is), or ends the map.
    bool MapFileForReading(bool map);
    // Past the largest document a memory map is not used beyond this.
    static constexpr long long kReadMapBytes = 1LL << 31;
    void ReportWriteFailure(const char* message);
    const char* ErrorMessage() const;

    // The snapshot rows' keys and layers, kept in memory from the connection's own committed writes, so
    // that one undo or redo step reads only the rows of the strokes it crosses. Used only while nothing
    // is queued or failing; otherwise, and for files whose keys are not plain integers, the queries run.
    struct StrokeRowIndex;
    // The index, built from the file when it is first needed or after another connection changed the
    // file; null when the SQL queries must answer.
    StrokeRowIndex* ReadyStrokeIndex();
    bool StrokesInfoFromIndex(int fromStroke, const MAX_STROKE_MAP& fromMap, int toStroke, MAX_STROKE_MAP& outMap,
                              int layerID);
    static void OnPreUpdate(void* index, sqlite3* db, int op, const char* dbName, const char* table, sqlite3_int64,
                            sqlite3_int64);
    static int OnCommit(void* index);
    static void OnRollback(void* index);

    sqlite3* m_pDB = nullptr;
    std::unique_ptr<StrokeRowIndex> m_pStrokeIndex;
    std::thread m_threadSave;
    CSaveQueue m_queue;
    // Taken by every writer of the connection, so a transaction holds only its own rows.
    std::mutex m_mutexWrite;
    // What GetMaxLayerID answers, for the connection it was read from (null: not read yet, or no longer
    // known after a row at the top was removed). Layer writes are queued under the mutex, so none is
    // missed between the reading and the keeping; the mutex is taken before the queue's.
    std::mutex m_mutexLayerIDs;
    sqlite3* m_pLayerIDsOf = nullptr;
    std::optional<int> m_nHighestLayerID;
    std::optional<int> m_nHighestOrdinaryLayerID;
    std::atomic<std::size_t> m_nQueueBound;
    std::atomic<int64_t> m_nClosingRetryMs{kDefaultClosingRetryMs};
    // A new document's schema is held uncommitted until EndNewDocument.
    bool m_bHoldingNewDocument = false;
    // With a foreign HistoryPosition the position is kept here while the document is open (main thread),
    // and the user hears once that it cannot be kept in the file.
    bool m_bHistoryInMemory = false;
    int m_nHistoryInMemory = -1;
    bool m_bHistoryReported = false;
    // The save thread's two insert statements, prepared once.
    std::unique_ptr<CSqlStatement> m_pInsertCell;
    std::unique_ptr<CSqlStatement> m_pInsertEvent;
    // The single-cell look-ups run for every cell shown; their statements are prepared once.
    CStatementPool m_poolStatements;
};

inline CWriteGroup::CWriteGroup(CDatabase* store) : m_pStore(store) {
    if (m_pStore)
        m_pStore->BeginWriteGroup();
}

inline CWriteGroup::~CWriteGroup() {
    if (m_pStore)
        m_pStore->EndWriteGroup();
}
