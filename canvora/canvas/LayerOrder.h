// The two allocation rules for new layers: order keys (stacking position) and layer ids.
#pragma once

#include "StoreTypes.h"

#include <vector>

class CDatabase;

// The order key for a layer inserted at position among layers whose keys (bottom first) are given: 1.0 for
// none, 9/10 of the bottom key below it, the mean of the two neighbours between them, the top key plus 1.0
// above it. False when that key would not lie strictly beyond or between its neighbours (precision is
// exhausted, or stored keys are not positive): the caller renumbers the layers first.
bool OrderKeyForPosition(const std::vector<double>& keys, int position, double& key);

// One more than the highest id of the document's layer table, deleted rows included, so ids are never
// reused: below MASK_LAYER_ID for ordinary layers; for the mask MASK_LAYER_ID, or the highest id plus one
// once one at or above it exists. -1000 when the table cannot be asked or no ordinary id is left.
int AllocateLayerID(CDatabase* store, bool mask);
