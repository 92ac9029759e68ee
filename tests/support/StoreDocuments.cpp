/*
 * Makes documents by letting CDatabase create the file and, once that object is gone, running raw
 * SQL on it through ExecSql.
 */
#include "StoreDocuments.h"

#include "CDatabase.h"
#include "SqlFixtures.h"

#include <gtest/gtest.h>

namespace tavrin::test {

namespace {

class SerializedSQLite : public ::testing::Environment {
public:
    void SetUp() override { CDatabase::ConfigureSQLiteOnce(); }
};
// Registered during static initialisation, so SetUp runs before the first test; GoogleTest owns
// the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new SerializedSQLite);

} // namespace

std::string MakeDocument(const TempDir& dir, const std::string& name, const std::string& sql)
{
    const std::string path = dir.file(name);
    { CDatabase create(path.c_str(), 8000); }
    ExecSql(path, sql);
    return path;
}

// order is printed with six decimals, so 1.5 becomes 1.500000.
std::string LayerRow(int id, double order, int active, int deleted)
{
    return "INSERT INTO Layer VALUES(" + std::to_string(id) + ", 0, " + std::to_string(order) + ", 1, 0, 0, 255, 0, " +
           std::to_string(active) + ", " + std::to_string(deleted) + ", 0, 0, 0, 0);";
}

} // namespace tavrin::test
