// The process-wide registry of objects shared by all drawing code of one canvas (default filter, built-in
// programs, the matrices and view size the application hands over each frame). An object belongs to the
// context (canvas) that was current when it was saved; lookups answer for the current context only.
// Main (GL) thread only: there are no locks.
// It may call the C++ and POSIX libraries and Qt Gui only: nothing else of the engine.
#pragma once

#include <cstdint>
#include <vector>

enum GLOABL_OBJECT_ID : int32_t {
    OBJECT_TEMP_FBO = 0,            // CDisplayTexture, 4096 x 4096
    OBJECT_DEFAULT_FILTER = 1,      // CImageFilter of the "Opactiy" algorithm
    OBJECT_PROGRAM_UCOLOR = 2,      // CGLProgram "ucolor"
    OBJECT_PROGRAM_TEXTSTYLE0 = 3,  // CGLProgram "textstyle0"
    OBJECT_PROGRAM_TEXTSTYLE11 = 4, // CGLProgram "textstyle11"
    OBJECT_PROJECTION_MATRIX = 5,   // float[16], column-major
    OBJECT_MODELVIEW_MATRIX = 6,    // float[16], column-major
    OBJECT_MVP_MATRIX = 7,          // float[16], column-major
    OBJECT_SCREENVIEW_SIZE = 8,     // int[2] {width, height} of the view window in pixels
    OBJECT_CGL_CONTEXT = 9          // void*[2] {GL context, pixel format}; only stored
};

struct OBJECT_INFO_SAVE {
    GLOABL_OBJECT_ID id;
    void* context;              // ignored by Save: the current context is stored instead
    void* object;               // owned by the registry
    void (*release)(void*);     // frees object
};

class CTRContextInfo {
public:
    // The single registry of the process; created empty on first use and never destroyed.
    static CTRContextInfo* GetCTRContextInfo();

    // Public so tests can work on a registry of their own.
    CTRContextInfo() = default;
    CTRContextInfo(const CTRContextInfo&) = delete;
    CTRContextInfo& operator=(const CTRContextInfo&) = delete;
    virtual ~CTRContextInfo();

    // Adds the context to the list when it is new (at the end) and makes it current.
    void SetCurrentContext(void* context);
    // Stores the object for the current context; an object already stored under the same id for that
    // context is released at once and its record is overwritten where it stands.
    void Save(OBJECT_INFO_SAVE info);
    // The object stored under id for the current context, or null.
    void* GetObject(GLOABL_OBJECT_ID id);
    // Releases the context's objects in the order they were saved, forgets the context and makes the last
    // remaining context current.
    void FreeAll(void* context);

    void* GetCurrentContext() const { return m_currentContext; }
    const std::vector<void*>& GetContexts() const { return m_contexts; }
    const std::vector<OBJECT_INFO_SAVE>& GetRecords() const { return m_records; }

private:
    std::vector<OBJECT_INFO_SAVE> m_records;    // in the order first saved
    std::vector<void*> m_contexts;              // in the order first made current
    void* m_currentContext = nullptr;
};
