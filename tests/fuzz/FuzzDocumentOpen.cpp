// The fuzzer's bytes as a whole document file, opened through the exports and queried as the interface
// queries it, then closed. A document the engine refuses is left byte for byte as it was.
#include "DocumentQueries.h"
#include "FuzzSupport.h"
#include "PlatformHelpers.h"

#include <canvora/canvora.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetResourceRoot(TAVRIN_BUNDLE_RESOURCES);
    fuzzsupport::NeedGL();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WorkFile("open.trdb");
    fuzzsupport::RemoveDocument(path);
    if (!fuzzsupport::WriteFile(path, data, size))
        return 0;
    TRContext* h = fuzzsupport::OpenDocument(path.c_str());
    if (!h) {
        FUZZ_CHECK(fuzzsupport::ReadFile(path) == std::string(reinterpret_cast<const char*>(data), size));
        return 0;
    }
    fuzzsupport::QueryDocument(h);
    fuzzsupport::CloseDocument(h);
    fuzzsupport::RemoveDocument(path);
    return 0;
}
