#pragma once
#include "SelectionFeatherOptions.h"

// The polygon tool's options: the mode and the feather.
class PolygonSelectionOptions : public SelectionFeatherOptions {
public:
    using SelectionFeatherOptions::SelectionFeatherOptions;
};
