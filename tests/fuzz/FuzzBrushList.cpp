// The fuzzer's bytes as a brush list or the favourites file: read, every name asked for as the buttons ask,
// and the list written back and read again, which must give the same words.
#include "BrushListFile.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WorkFile("favouritebrushconfig.txt");
    if (!fuzzsupport::WriteFile(path, data, size))
        return 0;
    const std::vector<std::string> names = BrushListFile::read(path);
    for (int i = -1; i <= int(names.size()); ++i) {
        const std::string* name = BrushListFile::usableNameAt(names, i);
        if (!name)
            continue;
        FUZZ_CHECK(!name->empty() && name->size() <= BrushListFile::kLongestName);
        FUZZ_CHECK(name->find('/') == std::string::npos && *name != "." && *name != "..");
    }
    for (const std::string& word : names)
        FUZZ_CHECK(!word.empty());
    const std::string copy = fuzzsupport::WorkFile("written.txt");
    FUZZ_CHECK(BrushListFile::write(copy, names));
    FUZZ_CHECK(BrushListFile::read(copy) == names);
    return 0;
}
