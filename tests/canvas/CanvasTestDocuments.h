// Documents for the canvas tests: the store's schema, then rows written by raw SQL.
#pragma once

#include "CDatabase.h"

#include <TempDir.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace canvastest {

inline std::string MakeDocument(const tavrin::test::TempDir& dir, const std::string& name, const std::string& sql)
{
    const std::string path = dir.file(name);
    { CDatabase create(path.c_str(), 8000); }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

// A visible paint layer at full opacity without offset or limit.
inline std::string LayerRow(int id, double order, int active, int deleted = 0)
{
    return "INSERT INTO Layer VALUES(" + std::to_string(id) + ", 0, " + std::to_string(order) + ", 1, 0, 0, 255, 0, " +
           std::to_string(active) + ", " + std::to_string(deleted) + ", 0, 0, 0, 0);";
}

} // namespace canvastest
