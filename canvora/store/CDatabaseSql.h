// What the store's sources share in building their SQL texts.
// It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include "SqlFormat.h"

#include <cstdint>

// The values bound into SQL texts: integers go through 64 bits, so "id + 1" cannot overflow.
inline SqlArg SqlInt(int64_t v) { return SqlArg(v); }
inline SqlArg SqlReal(double v) { return SqlArg(v); }
