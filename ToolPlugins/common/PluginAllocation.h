#pragma once
#include <cstddef>

// Every block and bitmap context the rasterisers make goes through here, so a test can make the Nth one fail
// and check that nothing is left behind.

// A zeroed block, or null when it cannot be had (or the test said this one fails).
unsigned char* pluginAllocateZeroed(size_t bytes);
void pluginFree(void* block);
// One more allocation of another kind (a bitmap context, a work buffer): false when it is to fail.
bool pluginAllocationAllowed();

// Tests only: the nth allocation from now (1 is the next) fails; 0 lets all succeed. Returns how many were
// made since the last call.
int pluginFailAllocation(int nth);
// Blocks from pluginAllocateZeroed not yet freed.
long pluginLiveBlocks();
