/*
 * Works out where a new layer stacks and which id it gets. The stacking key comes from the
 * caller's keys alone, the id from the highest one the store reports, and both refuse when no
 * usable value is left.
 */
#include "LayerOrder.h"

#include "CDatabase.h"

#include <cmath>

bool OrderKeyForPosition(const std::vector<double>& keys, int position, double& key)
{
    const int n = int(keys.size());
    // One NaN or infinity anywhere refuses the insert, even when the neighbours are finite.
    for (double k : keys)
        if (!std::isfinite(k))
            return false;
    if (n == 0) {
        key = 1.0;
        return true;
    }
    if (position <= 0) {
        key = keys.front() * 9.0 / 10.0;
        return key < keys.front() && key > 0.0;
    }
    if (position >= n) {
        key = keys.back() + 1.0;
        return key > keys.back() && std::isfinite(key);
    }
    const double below = keys[size_t(position - 1)], above = keys[size_t(position)];
    key = (below + above) / 2.0;
    // Equal neighbours fail here, with key already overwritten.
    return key > below && key < above;
}

int AllocateLayerID(CDatabase* store, bool mask)
{
    if (!store)
        return TR_STATUS_NO_LAYER_ID;
    if (mask) {
        const int highest = store->GetMaxLayerID(true);
        if (highest < 0)
            return TR_STATUS_NO_LAYER_ID;
        if (highest < MASK_LAYER_ID)
            return MASK_LAYER_ID;
        return highest == 2147483647 ? TR_STATUS_NO_LAYER_ID : highest + 1;
    }
    const int highest = store->GetMaxLayerID(false);
    if (highest < 0 || highest + 1 >= MASK_LAYER_ID)
        return TR_STATUS_NO_LAYER_ID;
    return highest + 1;
}
