// One prepared statement of the store and its column readers. It may call canvora/base, canvora/filters and SQLite:
// no GL.
#include "CSqlStatement.h"

#include "StoreTypes.h"

#include <cfloat>
#include <cmath>
#include <limits>

int CSqlStatement::Prepare(sqlite3* db, const std::string& sql) {
    // Dropping the old statement first lets one object be prepared again without leaking, and
    // leaves it unprepared if this call fails.
    Finalize();
    if (!db)
        return SQLITE_MISUSE;
    // The length counts the terminating zero, which spares SQLite a copy of the text.
    return sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &m_pStmt, nullptr);
}

void CSqlStatement::Finalize() {
    if (m_pStmt) {
        sqlite3_finalize(m_pStmt);
        m_pStmt = nullptr;
    }
}

void CSqlStatement::BindText(int index, const std::string& text) {
    // Up to the first zero, as the engine's C strings always were.
    sqlite3_bind_text(m_pStmt, index, text.c_str(), -1, SQLITE_STATIC);
}

std::string CSqlStatement::ColumnText(int col) const {
    // The text is fetched before its size: this call may convert the value to UTF-8, and the byte
    // count must describe the converted form.
    const unsigned char* text = sqlite3_column_text(m_pStmt, col);
    if (!text)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(m_pStmt, col)));
}

const unsigned char* CSqlStatement::ColumnCell(int col) const {
    // Checked first, because SQLite would also hand out a text value's bytes as a blob.
    if (sqlite3_column_type(m_pStmt, col) != SQLITE_BLOB)
        return nullptr;
    const void* data = sqlite3_column_blob(m_pStmt, col);
    if (!data || static_cast<std::size_t>(sqlite3_column_bytes(m_pStmt, col)) != CELL_BYTES)
        return nullptr;
    // Points into SQLite's memory, valid only until the next step, reset or finalize.
    return static_cast<const unsigned char*>(data);
}

float CSqlStatement::ToFloat(double value) {
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    // Casting a double beyond float's range is undefined, so 1e39 becomes infinity here.
    if (value > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
