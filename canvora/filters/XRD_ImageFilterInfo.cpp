// The exported catalogue queries. Parameter indexes skip the hidden "opacity" (parameter 0); an index outside
// the catalogue gives -1, "" or an empty record rather than reading past the table.
// It may call canvora/base only: no GL, no document.
#include <canvora/canvora.h>

#include <algorithm>
#include <cstring>

#include "CImageFilterInfo.h"

namespace {

// The pointer refers to the shared catalogue's own entry, so callers here copy out of it and test
// for null first.
const _structAlgorithmItem* Item(int index)
{
    return CImageFilterInfo::GetImageFilterInfoInstance()->GetItem(index);
}

UNI_VARIABLE EmptyVariable()
{
    UNI_VARIABLE v;
    // Zeroing makes szName an empty string; type -1 then marks the record as empty, since 0 would
    // mean an int parameter.
    std::memset(&v, 0, sizeof v);
    v.nType = -1;
    return v;
}

}  // namespace

int XRD_GetAlgorithmSupportedCount(void)
{
    return CImageFilterInfo::GetImageFilterInfoInstance()->GetCount();
}

int XRD_GetSupportedCount(void)
{
    return XRD_GetAlgorithmSupportedCount();
}

int XRD_GetAlgorithmName(int index, char* buffer)
{
    const _structAlgorithmItem* item = Item(index);
    if (!item) {
        if (buffer)
            buffer[0] = '\0';
        return -1;
    }
    if (buffer) {
        // One byte is kept for the terminator: a 600-character name is cut to 511 bytes, ending at
        // buffer[511].
        const size_t length = std::min(item->strName.size(), size_t(XRD_TEXT_BUFFER_SIZE - 1));
        std::memcpy(buffer, item->strName.data(), length);
        buffer[length] = '\0';
    }
    return 0;
}

int XRD_GetAlgorithmParamCount(int index)
{
    const _structAlgorithmItem* item = Item(index);
    if (!item)
        return -1;
    return static_cast<int>(item->vectorParam.size()) - 1;
}

int XRD_GetParamCount(int index)
{
    return XRD_GetAlgorithmParamCount(index);
}

UNI_VARIABLE XRD_GetAlgorithmParamInfo(int index, int parameter)
{
    const _structAlgorithmItem* item = Item(index);
    // The negative test must come first: size_t(-1) + 1 wraps to 0 and would expose the opacity.
    // With 4 stored parameters, 2 reads slot 3 and 3 is refused.
    if (!item || parameter < 0 || size_t(parameter) + 1 >= item->vectorParam.size())
        return EmptyVariable();
    return item->vectorParam[size_t(parameter) + 1];
}

UNI_VARIABLE XRD_GetParamInfo(int index, int parameter)
{
    return XRD_GetAlgorithmParamInfo(index, parameter);
}

int XRD_GetAlgorithmFromName(const char* name, int* index)
{
    // Building a std::string from null is undefined, so null returns early, leaving *index
    // unwritten.
    if (!name)
        return -1;
    return CImageFilterInfo::GetImageFilterInfoInstance()->GetAlgorithmFromName(name, index);
}
