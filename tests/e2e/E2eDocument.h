#pragma once
// Reading back what the program under test saved (the test links SQLite).
#include <sqlite3.h>

#include <string>

namespace tavrin::test {

// The number of strokes a document holds, read with SQLite; -1 when it is no readable document.
inline int strokesIn(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM EventDataInfo WHERE EventClass = 11", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

} // namespace tavrin::test
