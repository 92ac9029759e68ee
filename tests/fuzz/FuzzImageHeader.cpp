// The fuzzer's bytes as an image to import (PNG, JPEG, WebP or any format the reader knows), the way the canvas
// view imports one: the size from the header, checked against the largest side the engine takes, and, for an
// image small enough to be worth the time, the decode into a buffer of that size (bottom row first and top row
// first) and the new image layer made of it in a document of its own.
#include "DocumentQueries.h"
#include "FuzzSupport.h"
#include "PlatformHelpers.h"

#include <canvora/canvora.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Decodes are costly; beyond this many pixels only the header is read.
constexpr long kMaxDecodedPixels = 512L * 512L;

void ImportAsLayer(unsigned char* rgba, int width, int height)
{
    const std::string path = fuzzsupport::WorkFile("import.trdb");
    fuzzsupport::RemoveDocument(path);
    TRContext* h = fuzzsupport::OpenDocument(path.c_str());
    if (!h)
        return;
    const int layer = XRD_Layer_Add_ImageData(h, 1, rgba, width, height, -width / 2, -height / 2);
    if (layer >= 0) {
        int x = 0, y = 0, w = 0, hgt = 0;
        XRD_GetBoundRect(h, layer, &x, &y, &w, &hgt);
    }
    fuzzsupport::CloseDocument(h);
    fuzzsupport::RemoveDocument(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    fuzzsupport::NeedGL();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WorkFile("import.img");
    if (!fuzzsupport::WriteFile(path, data, size))
        return 0;
    int width = 0, height = 0;
    if (XRD_GetImageInfo(path.c_str(), 0, &width, &height, nullptr, 1) != 0)
        return 0;
    FUZZ_CHECK(width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide);
    if (long(width) * long(height) > kMaxDecodedPixels)
        return 0;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    std::vector<unsigned char> rgba(bytes + 64, 0xA5);
    bool decoded = false;
    for (int rows : {-height, height}) {
        int w = width, h = rows;
        decoded = XRD_GetImageInfo(path.c_str(), 0, &w, &h, rgba.data(), 1) == 0;
        for (size_t i = bytes; i < rgba.size(); ++i)
            FUZZ_CHECK(rgba[i] == 0xA5);
    }
    if (decoded)
        ImportAsLayer(rgba.data(), width, height);
    return 0;
}
