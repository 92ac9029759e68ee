// Documents seen through SQLite alone, without the engine: fixture rows written by raw SQL, rows and
// whole-file dumps read back, cell patterns, and files or folders made read-only.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::test {

// A raw connection for writing fixtures and reading back what the store wrote.
class RawDb {
public:
    explicit RawDb(const std::string& path);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    sqlite3* Get() const { return m_db; }
    // Fails the current test when the statement does not run.
    void Exec(const std::string& sql);
    int TryExec(const std::string& sql);
    // Each value as text: integers and reals exactly, blobs as "blob:<size>:<hash>", NULL as "NULL".
    std::vector<std::vector<std::string>> Rows(const std::string& sql);
    // Each row as its values' SQLite texts, each followed by "|" ("NULL" for NULL).
    std::vector<std::string> TextRows(const std::string& sql);
    int64_t Count(const std::string& table);
    std::vector<std::string> Columns(const std::string& table);
    void InsertCell(int stroke, int posX, int posY, int layer, const std::vector<unsigned char>& cell);

private:
    sqlite3* m_db = nullptr;
};

// Runs SQL on the file at path, failing the current test when it does not run.
void ExecSql(const std::string& path, const std::string& sql);
// TextRows of a query on the file at path, opened read-only; none when it cannot be opened.
std::vector<std::string> QueryTextRows(const std::string& path, const std::string& sql);
// The first column of the first row as a number, or -1 without a row.
int QueryFirstInt(const std::string& path, const std::string& sql);

// The schema text and every row of every table, in a fixed order.
std::string DumpDatabase(const std::string& path);
std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// A cell whose bytes depend on seed everywhere, so two seeds never give the same cell.
std::vector<unsigned char> PatternCell(uint32_t seed);
std::string BlobText(const void* data, int size);

// Makes a file or folder unwritable for this process, also for root (the immutable flag), and undoes it.
class ReadOnlyGuard {
public:
    explicit ReadOnlyGuard(const std::string& path);
    ~ReadOnlyGuard();
    ReadOnlyGuard(const ReadOnlyGuard&) = delete;
    ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;
    // False when this system does not let the test make the path unwritable.
    bool Works() const { return m_works; }
    void Release();

private:
    std::string m_path;
    unsigned m_mode = 0;
    bool m_immutable = false;
    bool m_works = false;
    bool m_active = false;
};

} // namespace tavrin::test
