/*
 * Reads and writes SQLite files directly, turning values into text that tests can compare. Rows,
 * and Count, Columns and DumpDatabase built on it, tag text and digest blobs through ValueText,
 * while TextRows and QueryTextRows share StepTextRows and give SQLite's own text. RawDb reports
 * SQL that does not compile to GoogleTest, except in TryExec, which returns the SQLite code;
 * QueryTextRows and QueryFirstInt stay silent and give no rows or -1. ReadOnlyGuard takes write
 * permission from a path and gives it back on Release or destruction.
 */
#include "SqlFixtures.h"
#include "Digest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::test {

namespace {

std::string Hash(const unsigned char* p, int n) {
    const uint64_t h = tavrin::test::Digest(p, size_t(n));
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
    return std::string(buf, r.ptr);
}

std::string ValueText(sqlite3_stmt* st, int col) {
    // The type is asked first, because reading a value as another type may convert it.
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: {
        char buf[64];
        // Gives the shortest digits that read back to the same double, so 0.1 gives "0.1".
        auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, col));
        return std::string(buf, r.ptr);
    }
    case SQLITE_BLOB:
        // SQLite gives a null pointer for an empty blob; Digest reads nothing at size 0, so this
        // works.
        return BlobText(sqlite3_column_blob(st, col), sqlite3_column_bytes(st, col));
    default: {
        const unsigned char* t = sqlite3_column_text(st, col);
        // The tag keeps the text "5" apart from the number 5. The byte count is taken after the
        // conversion to text and keeps embedded zero bytes.
        return std::string("text:") + std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, col));
    }
    }
}

// Steps the statement to its end and finalizes it.
std::vector<std::string> StepTextRows(sqlite3_stmt* st) {
    std::vector<std::string> rows;
    // Any result but a row ends the loop, an error included. A row of 1 and NULL becomes
    // "1|NULL|".
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* text = sqlite3_column_text(st, c);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
            row += '|';
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

} // namespace

std::string BlobText(const void* data, int size) {
    return "blob:" + std::to_string(size) + ":" + Hash(static_cast<const unsigned char*>(data), size);
}

RawDb::RawDb(const std::string& path) {
    // sqlite3_open creates a missing file, and normally leaves a handle even on failure, so the
    // message can be read and the destructor can close it.
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(m_db);
}

// close_v2 accepts statements made through Get that are still open, and closes once they are
// finalized.
RawDb::~RawDb() { sqlite3_close_v2(m_db); }

int RawDb::TryExec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

void RawDb::Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (err ? err : "?");
        sqlite3_free(err);
    }
}

std::vector<std::vector<std::string>> RawDb::Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
        return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row.push_back(ValueText(st, c));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

std::vector<std::string> RawDb::TextRows(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
        return {};
    }
    return StepTextRows(st);
}

void ExecSql(const std::string& path, const std::string& sql) {
    RawDb db(path);
    db.Exec(sql);
}

std::vector<std::string> QueryTextRows(const std::string& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The engine's save thread may be writing the file: wait for its lock instead of reading nothing.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            rows = StepTextRows(st);
    }
    // Closed whether or not the open succeeded. sqlite3_close needs finished statements, which
    // StepTextRows has seen to.
    sqlite3_close(db);
    return rows;
}

int QueryFirstInt(const std::string& path, const std::string& sql) {
    const std::vector<std::string> rows = QueryTextRows(path, sql);
    // atoi stops at the first "|", so "42|7|" gives 42; a NULL gives 0.
    return rows.empty() ? -1 : std::atoi(rows.front().c_str());
}

int64_t RawDb::Count(const std::string& table) {
    auto rows = Rows("SELECT COUNT(*) FROM " + table);
    return rows.empty() ? -1 : std::stoll(rows[0][0]);
}

std::vector<std::string> RawDb::Columns(const std::string& table) {
    std::vector<std::string> names;
    // Field 1 of table_info is the name: "text:StrokeID" becomes "StrokeID". An unknown table
    // gives no rows and so no names.
    for (auto& row : Rows("pragma table_info('" + table + "')"))
        names.push_back(row[1].substr(5)); // drop "text:"
    return names;
}

void RawDb::InsertCell(int stroke, int posX, int posY, int layer, const std::vector<unsigned char>& cell) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db,
                                            "INSERT OR REPLACE INTO StrokesDataInfo(StrokeID,posX,posY,layerID,getData) "
                                            "VALUES(?,?,?,?,?)",
                                            -1, &st, nullptr));
    sqlite3_bind_int(st, 1, stroke);
    sqlite3_bind_int(st, 2, posX);
    sqlite3_bind_int(st, 3, posY);
    sqlite3_bind_int(st, 4, layer);
    sqlite3_bind_blob(st, 5, cell.data(), static_cast<int>(cell.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(st)) << sqlite3_errmsg(m_db);
    sqlite3_finalize(st);
}

std::string DumpDatabase(const std::string& path) {
    RawDb db(path);
    std::string out;
    auto tables = db.Rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (auto& row : tables) {
        for (auto& v : row)
            out += v + "|";
        out += "\n";
    }
    for (auto& row : tables) {
        if (row[0] != "text:table")
            continue;
        std::string name = row[1].substr(5);
        // Only tables have rows to dump. A Layer row of 1 and NULL would come out as
        // "Layer:1|NULL|". The ordering needs tables that have a rowid.
        for (auto& r : db.Rows("SELECT * FROM " + name + " ORDER BY rowid")) {
            out += name + ":";
            for (auto& v : r)
                out += v + "|";
            out += "\n";
        }
    }
    return out;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> PatternCell(uint32_t seed) {
    std::vector<unsigned char> cell(16384);
    // The added constant gives seed 0 a non-zero start; the xorshift steps below would keep zero
    // at zero.
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : cell) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    // The seed's low 16 bits go in front, so seeds below 65536 differ here for certain: 258 gives
    // bytes 2 and 1.
    cell[0] = static_cast<unsigned char>(seed);
    cell[1] = static_cast<unsigned char>(seed >> 8);
    return cell;
}

ReadOnlyGuard::ReadOnlyGuard(const std::string& path) : m_path(path) {
    struct stat st {};
    // A missing path leaves the guard inactive, with Works false and nothing to undo.
    if (stat(path.c_str(), &st) != 0)
        return;
    m_mode = st.st_mode & 07777;
    // Takes the write bits from owner, group and others: 0644 becomes 0444. It comes before the
    // immutable flag, which would block chmod.
    chmod(path.c_str(), m_mode & ~0222u);
    m_active = true;
    if (geteuid() == 0) {
        // Root ignores the mode; the immutable flag stops it too where the file system has one.
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            close(fd);
        }
    }
    // Tries a real write instead of relying on the calls above: a folder by creating a file, a
    // file by opening it without truncating.
    bool isDir = S_ISDIR(st.st_mode);
    if (isDir) {
        std::string probe = path + "/.probe";
        int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
        m_works = fd < 0;
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
        }
    } else {
        int fd = open(path.c_str(), O_WRONLY);
        m_works = fd < 0;
        if (fd >= 0)
            close(fd);
    }
}

void ReadOnlyGuard::Release() {
    if (!m_active)
        return;
    // The flag goes first, as chmod fails while it is set. m_active makes a second Release do
    // nothing.
    if (m_immutable) {
        int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            close(fd);
        }
    }
    chmod(m_path.c_str(), m_mode);
    m_active = false;
}

// A guard inside a TempDir must end first, or the immutable flag would keep the folder from being
// removed.
ReadOnlyGuard::~ReadOnlyGuard() { Release(); }

} // namespace tavrin::test
