// The per-frame set-up exports and the exported image decoder.
// It may call the C++ and POSIX libraries and Qt Gui only: nothing else of the engine.
#include <canvora/canvora.h>

#include <algorithm>

#include "CTRContextInfo.h"
#include "PlatformHelpers.h"
#include "TRContextCell.h"

namespace {

void FreeMatrix(void* object)
{
    delete[] static_cast<float*>(object);
}

void FreeViewSize(void* object)
{
    delete[] static_cast<int*>(object);
}

void FreeCGLContextObject(void* object)
{
    delete[] static_cast<void**>(object);
}

// Copies the values into the current context's record of that id, in place when one exists, so pointers
// that drawing code holds stay valid; otherwise saves a new record.
template <typename T, size_t N>
void StoreRecord(GLOABL_OBJECT_ID id, const T* values, void (*release)(void*))
{
    CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
    T* stored = static_cast<T*>(registry->GetObject(id));
    if (!stored) {
        stored = new T[N];
        std::copy(values, values + N, stored);
        registry->Save(OBJECT_INFO_SAVE{id, nullptr, stored, release});
        return;
    }
    std::copy(values, values + N, stored);
}

}  // namespace

int XRD_Set_CGLContextObject(TRContext* h, void* contextAndPixelFormat[2])
{
    if (!CanvasFromHandle(h) || !contextAndPixelFormat)
        return -1;
    try {
        StoreRecord<void*, 2>(OBJECT_CGL_CONTEXT, contextAndPixelFormat, FreeCGLContextObject);
    } catch (...) {
        return -1;
    }
    return 0;
}

int XRD_Set_ViewWindowSize(TRContext* h, int width, int height)
{
    if (!CanvasFromHandle(h))
        return -1;
    const int size[2] = {width, height};
    try {
        StoreRecord<int, 2>(OBJECT_SCREENVIEW_SIZE, size, FreeViewSize);
    } catch (...) {
        return -1;
    }
    return 0;
}

int XRD_Set_GLShaderMatrix(TRContext* h, int which, const float matrix[16])
{
    if (!CanvasFromHandle(h) || !matrix)
        return -1;
    // Only the three matrices: 5 + which for anything else would land on another kind of object.
    if (which < 0 || which > 2)
        return 0;
    try {
        StoreRecord<float, 16>(static_cast<GLOABL_OBJECT_ID>(OBJECT_PROJECTION_MATRIX + which), matrix,
                               FreeMatrix);
    } catch (...) {
        return -1;
    }
    return 0;
}

int XRD_GetImageInfo(const char* pathOrName, int isBundleResource, int* width, int* height,
                     unsigned char* rgbaBuffer, int byteOrderFlag)
{
    try {
        return GetImageInfo(pathOrName, isBundleResource, width, height, rgbaBuffer, byteOrderFlag);
    } catch (...) {
        return -1;
    }
}
