#pragma once
// Reading back what the program under test saved (the test links SQLite).
#include <sqlite3.h>

#include <string>
#include <vector>

namespace tavrin::test {

// One integer a query on the document answers, or -1 when it cannot be read (yet) or answers NULL.
inline int queryInt(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_type(st, 0) != SQLITE_NULL)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The number of strokes a document holds, read with SQLite; -1 when it is no readable document.
inline int strokesIn(const std::string& path)
{
    return queryInt(path, "SELECT count(*) FROM EventDataInfo WHERE EventClass = 11");
}

// The rows of a query on a document, each column as a double; false while the file cannot be read.
inline bool queryRows(const std::string& path, const char* sql, std::vector<std::vector<double>>* rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    rows->clear();
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<double>& row = rows->emplace_back();
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row.push_back(sqlite3_column_double(st, i));
    }
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

} // namespace tavrin::test
