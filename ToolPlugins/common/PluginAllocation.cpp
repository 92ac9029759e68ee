/*
 * Wraps calloc and free with two counters: attempts since the last pluginFailAllocation, and
 * blocks still live.
 */
#include "PluginAllocation.h"

#include <cstdlib>

namespace {
int s_failAt = 0;
int s_count = 0;
long s_live = 0;

bool nextAllowed()
{
    ++s_count;
    // Exactly one attempt fails: with s_failAt at 3 the third is refused and the fourth succeeds
    // again.
    return s_failAt == 0 || s_count != s_failAt;
}
} // namespace

unsigned char* pluginAllocateZeroed(size_t bytes)
{
    // Counting comes first, so even a zero-byte request uses up an attempt.
    if (!nextAllowed() || bytes == 0)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (block)
        ++s_live;
    return block;
}

void pluginFree(void* block)
{
    if (!block)
        return;
    --s_live;
    std::free(block);
}

bool pluginAllocationAllowed()
{
    return nextAllowed();
}

int pluginFailAllocation(int nth)
{
    const int made = s_count;
    s_count = 0;
    s_failAt = nth;
    return made;
}

long pluginLiveBlocks()
{
    return s_live;
}
