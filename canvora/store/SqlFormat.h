// Builds the store's SQL texts from printf-like templates without the C library's locale: "%d" takes an
// integer, "%f" a floating value written with six decimals and a point, "%s" a text inserted as it is
// (only the store's own table names pass through it). It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

using SqlArg = std::variant<int64_t, double, std::string_view>;

std::string FormatSql(std::string_view format, std::initializer_list<SqlArg> args);

// The same text with every "%d" a parameter "?", for statements that bind their numbers.
std::string SqlWithParameters(std::string_view format);

// Fixed notation with six decimals, as "%f" writes in the C locale.
std::string FormatFixed6(double value);
