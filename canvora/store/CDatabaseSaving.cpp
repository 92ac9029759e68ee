// The save thread: what the store queues reaches the file in batches, each in one transaction, and a
// batch that fails is kept and retried. It may call canvora/base, canvora/filters and SQLite: no GL.

#include "CDatabase.h"

#include "CDatabaseSql.h"
#include "CSqlStatement.h"
#include "SqlFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// Items the save thread writes in one transaction (8 MiB of cells at most): big enough to keep up with a
// plain SQLite loop, small enough that a layer write waiting for the batch is not held up long.
constexpr std::size_t kBatchCells = 512;
constexpr std::size_t kBatchEvents = 512;

// A failed batch is retried after a pause that doubles each time, so a full disk is not hammered and the
// work still reaches the file within seconds of the disk having room again.
constexpr std::chrono::milliseconds kFirstRetryPause{10};
constexpr std::chrono::milliseconds kLongestRetryPause{2000};
// A store closing while writes fail pauses less between tries: the user is waiting, and room that
// comes back in time must still be used.
constexpr std::chrono::milliseconds kLongestClosingPause{100};

const char* const kInsertCell =
    "INSERT OR REPLACE INTO StrokesDataInfo(StrokeID,posX,posY,layerID, getData) VALUES(?,?,?,?,?);";
const char* const kInsertEvent =
    "INSERT OR REPLACE INTO EventDataInfo(EventIndex, Time, EventClass, StrokeID , FileName, Para1, Para2, Para3, "
    "Para4, Para5, Para6, Para7, Para8,Para9, FileNameFrom) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";

} // namespace

// ---- Write path ----

int CDatabase::SaveCellInfo(const unsigned char* data, int posX, int posY, int strokeID, int layerID) {
    if (!IsOpen() || !data)
        return -1;
    m_queue.PutCell(data, posX, posY, strokeID, layerID);
    return 0;
}

int CDatabase::SaveCellInfo(CCellBuffer cell, int posX, int posY, int strokeID, int layerID) {
    if (!IsOpen() || !cell)
        return -1;
    m_queue.PutCell(std::move(cell), posX, posY, strokeID, layerID);
    return 0;
}

int CDatabase::SaveCellInfos(std::vector<CSaveQueue::CELL_PUT>& cells) {
    if (!IsOpen())
        return -1;
    // A null buffer would stand for no cell at all: those are left out, as SaveCellInfo refuses them.
    cells.erase(std::remove_if(cells.begin(), cells.end(), [](const CSaveQueue::CELL_PUT& c) { return !c.cell; }),
                cells.end());
    m_queue.PutCells(cells);
    return 0;
}

int CDatabase::SaveEventInfo(const EVENT_INFO& event) {
    if (!IsOpen())
        return -1;
    m_queue.PutEvent(event);
    return 0;
}

int CDatabase::WaitFinfishSaving() {
    if (m_threadSave.joinable())
        m_queue.WaitUntilSaved();
    return 1;
}

bool CDatabase::BeSaved() { return m_queue.IsEmpty(); }

int CDatabase::SaveThread(CDatabase* store) {
    store->SaveInThread();
    return 0;
}

int CDatabase::SaveInThread() {
    using Clock = std::chrono::steady_clock;
    CSaveQueue::BATCH batch;
    std::chrono::milliseconds pause = kFirstRetryPause;
    std::optional<Clock::time_point> giveUpAt; // set once the store is closing
    while (m_queue.TakeBatch(batch, kBatchCells, kBatchEvents)) {
        if (!giveUpAt && m_queue.IsExitSignalled())
            giveUpAt = Clock::now() + std::chrono::milliseconds(m_nClosingRetryMs.load());
        const bool written = WriteBatch(batch);
        m_queue.FinishBatch(batch);
        if (written) {
            pause = kFirstRetryPause;
            continue;
        }
        if (!giveUpAt) {
            m_queue.PauseBeforeRetry(pause);
            pause = std::min(pause * 2, kLongestRetryPause);
            continue;
        }
        // Closing: retried until the time is up, the last try at its end; then nobody is left to write them.
        const Clock::time_point now = Clock::now();
        if (now >= *giveUpAt) {
            const std::size_t lost = m_queue.DropAll();
            ReportWriteFailure(("closed with " + std::to_string(lost) + " items unwritten").c_str());
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*giveUpAt - now) +
                          std::chrono::milliseconds(1);
        std::this_thread::sleep_for(std::min({pause, kLongestClosingPause, left}));
        pause = std::min(pause * 2, kLongestRetryPause);
    }
    return 0;
}

void CDatabase::ReportWriteFailure(const char* message) {
    std::printf("Error5:%s\n", message);
    std::fflush(stdout);
}

int CDatabase::WriteCell(const CSaveQueue::BATCH_CELL& cell) {
    CSqlStatement& st = *m_pInsertCell;
    if (!st.IsPrepared() && st.Prepare(m_pDB, kInsertCell) != SQLITE_OK)
        return -1;
    st.BindInt(1, cell.key.StrokeID);
    st.BindInt(2, cell.key.posX);
    st.BindInt(3, cell.key.posY);
    st.BindInt(4, cell.layerID);
    st.BindStaticBlob(5, cell.pData, static_cast<int>(CELL_BYTES));
    int rc = st.Step();
    st.Reset();
    return rc == SQLITE_DONE ? 0 : -1;
}

int CDatabase::SaveEventInfoInThread(const EVENT_INFO& event) {
    CSqlStatement& st = *m_pInsertEvent;
    if (!st.IsPrepared() && st.Prepare(m_pDB, kInsertEvent) != SQLITE_OK)
        return -1;
    st.BindInt(1, event.EventIndex);
    st.BindDouble(2, event.Time);
    st.BindInt(3, event.EventClass);
    st.BindInt(4, event.StrokeID);
    st.BindText(5, event.FileName);
    const float paras[9] = {event.Para1, event.Para2, event.Para3, event.Para4, event.Para5,
                            event.Para6, event.Para7, event.Para8, event.Para9};
    for (int i = 0; i < 9; ++i)
        st.BindDouble(6 + i, paras[i]);
    st.BindText(15, event.FileNameFrom);
    int rc = st.Step();
    st.Reset();
    return rc == SQLITE_DONE ? 0 : -1;
}

bool CDatabase::WriteBatch(CSaveQueue::BATCH& batch) {
    // Every other writer takes this mutex too, so the transaction holds the save thread's rows alone and
    // rolling it back touches nobody else's work.
    std::lock_guard<std::mutex> lock(m_mutexWrite);
    std::string failure;
    // The batch reaches the file whole or not at all, so the file always holds a prefix of the queue;
    // nothing after a failed item is tried, as it may depend on it (a cut after the cells it removes).
    // A batch that continues a group's transaction finds it open, unless SQLite rolled it back on an
    // error: then the parked part is gone too, and the whole of it is retried.
    bool ok = batch.continues ? !sqlite3_get_autocommit(m_pDB) : Exec("BEGIN TRANSACTION;") == SQLITE_OK;
    std::size_t cell = 0, event = 0;
    for (const CSaveQueue::BATCH_PART& part : batch.parts) {
        for (; ok && cell < part.cellEnd; ++cell)
            ok = WriteCell(batch.cells[cell]) == 0;
        for (; ok && event < part.eventEnd; ++event)
            ok = SaveEventInfoInThread(batch.events[event].event) == 0;
        if (ok && part.writeIndex >= 0)
            ok = RunWrite(batch.writes[part.writeIndex].write) == 0;
        if (!ok)
            break;
    }
    if (!ok) {
        failure = ErrorMessage();
        if (!sqlite3_get_autocommit(m_pDB))
            Exec("ROLLBACK;");
    } else if (batch.keepOpen || CommitBatch(failure)) {
        // keepOpen: the group is still open, and its transaction is committed with its last batch.
        for (CSaveQueue::BATCH_CELL& c : batch.cells)
            c.written = true;
        for (CSaveQueue::BATCH_EVENT& e : batch.events)
            e.written = true;
        for (CSaveQueue::BATCH_WRITE& w : batch.writes)
            w.written = true;
        return true;
    }
    MarkUnwritten(batch);
    ReportWriteFailure(failure.c_str());
    return false;
}

bool CDatabase::CommitBatch(std::string& failure) {
    int rc = Exec("COMMIT;");
    // A reader elsewhere can hold the file for a moment; give it time before the batch is retried.
    for (int tries = 0; rc != SQLITE_OK && (rc & 0xff) == SQLITE_BUSY && tries < 1000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rc = Exec("COMMIT;");
    }
    if (rc == SQLITE_OK)
        return true;
    if (failure.empty())
        failure = ErrorMessage();
    Exec("ROLLBACK;");
    return false;
}

void CDatabase::MarkUnwritten(CSaveQueue::BATCH& batch) {
    for (CSaveQueue::BATCH_CELL& cell : batch.cells)
        cell.written = false;
    for (CSaveQueue::BATCH_EVENT& item : batch.events)
        item.written = false;
    for (CSaveQueue::BATCH_WRITE& item : batch.writes)
        item.written = false;
}
