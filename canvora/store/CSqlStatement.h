// One prepared statement of the store, finalized when it goes out of scope. The column readers treat
// every value as outside input: a NULL text reads as "", a value beyond float's range as an infinity,
// and a cell blob of the wrong size as no cell. It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

class CSqlStatement {
public:
    CSqlStatement() = default;
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;
    ~CSqlStatement() { Finalize(); }

    // SQLITE_OK when prepared; a null connection gives SQLITE_MISUSE.
    int Prepare(sqlite3* db, const std::string& sql);
    void Finalize();
    bool IsPrepared() const { return m_pStmt != nullptr; }
    sqlite3_stmt* Get() const { return m_pStmt; }

    int Step() { return sqlite3_step(m_pStmt); }
    void Reset() {
        sqlite3_reset(m_pStmt);
        sqlite3_clear_bindings(m_pStmt);
    }

    void BindInt(int index, int value) { sqlite3_bind_int(m_pStmt, index, value); }
    void BindInt64(int index, int64_t value) { sqlite3_bind_int64(m_pStmt, index, value); }
    void BindDouble(int index, double value) { sqlite3_bind_double(m_pStmt, index, value); }
    // The text must stay unchanged until the statement is reset.
    void BindText(int index, const std::string& text);
    // The bytes must stay unchanged until the statement is reset.
    void BindStaticBlob(int index, const void* data, int size) {
        sqlite3_bind_blob(m_pStmt, index, data, size, SQLITE_STATIC);
    }

    bool IsNull(int col) const { return sqlite3_column_type(m_pStmt, col) == SQLITE_NULL; }
    int ColumnInt(int col) const { return sqlite3_column_int(m_pStmt, col); }
    double ColumnDouble(int col) const { return sqlite3_column_double(m_pStmt, col); }
    float ColumnFloat(int col) const { return ToFloat(sqlite3_column_double(m_pStmt, col)); }
    std::string ColumnText(int col) const;
    // The cell's 16384 bytes, or null when the value is not a blob of exactly that size.
    const unsigned char* ColumnCell(int col) const;

    // Rounds a stored double to float without leaving float's range.
    static float ToFloat(double value);

private:
    sqlite3_stmt* m_pStmt = nullptr;
};
