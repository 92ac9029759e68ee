#pragma once
// A 64-bit FNV-1a digest, for comparing pixel buffers and stored blobs without keeping copies of them.
#include <cstddef>
#include <cstdint>

namespace tavrin::test {

constexpr uint64_t kDigestStart = 1469598103934665603ull;

inline uint64_t Digest(const unsigned char* data, size_t size, uint64_t digest = kDigestStart)
{
    for (size_t i = 0; i < size; ++i)
        digest = (digest ^ data[i]) * 1099511628211ull;
    return digest;
}

} // namespace tavrin::test
