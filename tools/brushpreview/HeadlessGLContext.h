#pragma once
// A desktop OpenGL compatibility context on Mesa's surfaceless EGL platform, current on the calling thread
// from construction to destruction: the engine draws with it and needs no display.
#include <string>

class HeadlessGLContext {
public:
    HeadlessGLContext();
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    bool IsValid() const { return m_context != nullptr; }
    const std::string& Error() const { return m_error; }
    // The EGLContext, handed to the engine as a client does with its own.
    void* NativeContext() const { return m_context; }

private:
    void* m_display = nullptr;
    void* m_context = nullptr;
    std::string m_error;
};
