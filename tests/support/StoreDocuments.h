// Documents with the store's schema, made by the store itself and then filled by raw SQL. Linking this kit
// also switches SQLite to serialized mode before any test runs, as the store needs before a test opens
// connections of its own.
#pragma once

#include "TempDir.h"

#include <string>

namespace tavrin::test {

// A new document "name" in dir holding the store's tables and what sql adds; its path.
std::string MakeDocument(const TempDir& dir, const std::string& name, const std::string& sql);

// A Layer row: a visible paint layer at full opacity without offset or limit.
std::string LayerRow(int id, double order, int active, int deleted = 0);

} // namespace tavrin::test
