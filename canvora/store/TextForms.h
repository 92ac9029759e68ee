// The text forms the document stores in event texts: a text layer's format and a layer's filter chain.
// Numbers are written and read independently of the locale; a text read back is outside input.
// It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include <canvora/canvora.h>

#include <string>
#include <vector>

struct _structAlgorithmItem;

// "Name=value " per field in the record's order, the last field without the trailing space.
std::string SerialStringDrawingTextFormat(const DRAWING_TEXT_FORMAT& format);
// Reads the fields present in that order into format, leaving the others; always 0.
int DecodeStringToDrawingTextFormat(const std::string& text, DRAWING_TEXT_FORMAT& format);

// "FiltersCount=n ", then per filter its id, name, type word and parameter count, then per parameter its
// type and value; every token is followed by one space.
std::string SerialStringAlgorithms(const std::vector<_structAlgorithmItem>& chain);
// Appends the decoded filters to chain; names, types, ranges and defaults come from the filter catalogue,
// only the values from the text. A text that does not describe a chain of the current catalogue (unknown
// name, id, count or type, missing tokens, too many filters) returns -1 and leaves chain as it was.
int DecodeStringToAlgorithms(const std::string& text, std::vector<_structAlgorithmItem>& chain);
