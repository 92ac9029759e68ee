// The fuzzer's bytes as the background list: every entry read is a name a background picture may have.
#include "BackgroundPanel.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WorkFile("backgroundConfig.txt");
    if (!fuzzsupport::WriteFile(path, data, size))
        return 0;
    const std::vector<std::string> names = BackgroundPanel::readList(path);
    FUZZ_CHECK(names.size() <= size / 2 + 1);
    for (const std::string& name : names) {
        FUZZ_CHECK(!name.empty() && name.size() <= BackgroundPanel::kMaxEntry);
        FUZZ_CHECK(name.find_first_of(std::string(" \t\n\r\v\f\0", 7)) == std::string::npos);
    }
    return 0;
}
