#pragma once
#include "BrushSelectionView.h"

// The erase selection tool: the brush tool's stroke with the engine's "eraser_1.bru", which takes the mask
// away; its cursor's circle holds a minus. The eraser is made before the press is tested for the
// application's areas, so a press there leaves it waiting for the next stroke.
class EraseSelectionView : public BrushSelectionView {
public:
    static constexpr int kToolNumber = 4;

    using BrushSelectionView::BrushSelectionView;

protected:
    bool isErase() const override { return true; }
    const char* brushEntry() const override { return "eraser_1.bru"; }
    void beginPress() override { makeBrush(); }
};
