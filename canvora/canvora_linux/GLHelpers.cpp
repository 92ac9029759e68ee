// Small GL helpers and counters, and the context's default filter and built-in programs. It may call canvora/base,
// canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the store or the
// canvas.
#include "GLHelpers.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <vector>

#include "CGLProgram.h"
#include "CImageFilter.h"
#include "CTRContextInfo.h"
#include "PlatformHelpers.h"

namespace {

// GL runs on the main thread only; atomics keep a reader on another thread (a test's checker) well defined.
std::atomic<uint64_t> g_uploads{0};
std::atomic<uint64_t> g_draws{0};

CGLProgram* CreateBuiltinProgram(const std::string& name)
{
    CGLProgram* program = CreateProgramFromResources(name + ".vsh", name + ".fsh");
    return program ? program : new CGLProgram();
}

using CurrentContextFunction = void* (*)();

// A function of a window-system library that the process has loaded already; nothing is loaded for it, since
// the library that is not there made no context.
CurrentContextFunction LoadedFunction(std::initializer_list<const char*> libraries, const char* name)
{
    for (const char* library : libraries) {
        // The reference taken here is kept, so the function stays valid for the process's life.
        if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD))
            if (void* function = dlsym(handle, name))
                return reinterpret_cast<CurrentContextFunction>(function);
    }
    return nullptr;
}

// The context current on this thread as the window system names it. EGL and GLX handles are told apart by
// their kind, since their values may coincide. None when neither tells one.
struct GLContextName {
    enum Kind { kNone, kEgl, kGlx } kind = kNone;
    void* handle = nullptr;
    bool operator==(const GLContextName& other) const { return kind == other.kind && handle == other.handle; }
};

GLContextName CurrentGLContext()
{
    static CurrentContextFunction egl = nullptr, glx = nullptr;
    if (!egl)
        egl = LoadedFunction({"libEGL.so.1", "libEGL.so"}, "eglGetCurrentContext");
    if (egl)
        if (void* context = egl())
            return GLContextName{GLContextName::kEgl, context};
    if (!glx)
        glx = LoadedFunction({"libGLX.so.0", "libGL.so.1", "libGL.so"}, "glXGetCurrentContext");
    if (glx)
        if (void* context = glx())
            return GLContextName{GLContextName::kGlx, context};
    return GLContextName{};
}

// The built-in programs and the default filter are the same for every canvas drawing in one GL context, and
// compiling them (and the renderer's own work at their first draw) is most of what opening a canvas costs on the
// GPU side. One object of each key is kept per context and handed to every canvas opened there; it goes with the
// last canvas record holding it, while its context is current as the canvas closes. Contexts that share objects
// are not recognised as such: each makes its own, which is only slower. Main (GL) thread only.
struct SharedObject {
    GLContextName context;
    std::string key;
    void* object;
    void (*destroy)(void*);
    int holders;
};

std::vector<SharedObject>& SharedObjects()
{
    static std::vector<SharedObject>* objects = new std::vector<SharedObject>();  // canvases may close at exit
    return *objects;
}

void ReleaseSharedObject(void* object)
{
    std::vector<SharedObject>& objects = SharedObjects();
    auto it = std::find_if(objects.begin(), objects.end(), [object](const SharedObject& o) { return o.object == object; });
    if (it == objects.end() || --it->holders > 0)
        return;
    // Out of the list before it is destroyed, so a destructor that reaches the list finds it consistent.
    const SharedObject gone = *it;
    objects.erase(it);
    gone.destroy(gone.object);
}

// Saves under id, for the registry's current canvas, the current GL context's object of the key, made by make
// when the context holds none; without a context to name, the canvas gets one of its own as before.
void SaveShared(CTRContextInfo* registry, GLOABL_OBJECT_ID id, const GLContextName& context, const std::string& key,
                const std::function<void*()>& make, void (*destroy)(void*))
{
    if (context.kind == GLContextName::kNone) {
        registry->Save(OBJECT_INFO_SAVE{id, nullptr, make(), destroy});
        return;
    }
    std::vector<SharedObject>& objects = SharedObjects();
    auto it = std::find_if(objects.begin(), objects.end(),
                           [&](const SharedObject& o) { return o.context == context && o.key == key; });
    void* object = nullptr;
    if (it != objects.end()) {
        ++it->holders;
        object = it->object;
    } else {
        object = make();
        objects.push_back(SharedObject{context, key, object, destroy, 1});
    }
    registry->Save(OBJECT_INFO_SAVE{id, nullptr, object, ReleaseSharedObject});
}

// What a shared object was made from: the resource folder its shader files are found in, so that objects made
// from another folder are never handed out for this one.
std::string ShaderKey(const char* what)
{
    return std::string(what) + "\n" + GetResourceRoot();
}

}  // namespace

void InitMyProgram()
{
    CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
    const struct {
        GLOABL_OBJECT_ID id;
        const char* name;
    } builtins[] = {
        {OBJECT_PROGRAM_UCOLOR, "ucolor"},
        {OBJECT_PROGRAM_TEXTSTYLE0, "textstyle0"},
        {OBJECT_PROGRAM_TEXTSTYLE11, "textstyle11"},
    };
    // Called before nearly every draw: the look-ups of a canvas that has its set are all it costs then.
    bool complete = registry->GetObject(OBJECT_DEFAULT_FILTER) != nullptr;
    for (const auto& builtin : builtins)
        complete = complete && registry->GetObject(builtin.id) != nullptr;
    if (complete)
        return;
    const GLContextName context = CurrentGLContext();
    if (!registry->GetObject(OBJECT_DEFAULT_FILTER))
        SaveShared(registry, OBJECT_DEFAULT_FILTER, context,
                   ShaderKey("default filter"),
                   [] { return static_cast<void*>(new CImageFilter(0, 13)); }, FreeImageFilter);
    for (const auto& builtin : builtins) {
        if (!registry->GetObject(builtin.id)) {
            const std::string name = builtin.name;
            SaveShared(registry, builtin.id, context, ShaderKey(builtin.name),
                       [&name] { return static_cast<void*>(CreateBuiltinProgram(name)); }, FreeCCGLProgram);
        }
    }
}

GLWorkCount GetGLWorkCount()
{
    return GLWorkCount{g_uploads.load(std::memory_order_relaxed), g_draws.load(std::memory_order_relaxed)};
}

void CountGLUpload() { g_uploads.fetch_add(1, std::memory_order_relaxed); }

void CountGLDraw() { g_draws.fetch_add(1, std::memory_order_relaxed); }

void cGLBindTexture2D(GLuint textureName)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureName);
}

void cGLEnableVertexAttribs(unsigned flags)
{
    // Vertex array objects exist from GL 3.0 (or the ARB extension); before that there is only the default state.
    if (epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_vertex_array_object"))
        glBindVertexArray(0);
    const struct {
        unsigned bit;
        GLuint index;
    } arrays[] = {
        {kVertexAttribFlagPosition, CGLProgram::kVertexAttribPosition},
        {kVertexAttribFlagColor, CGLProgram::kVertexAttribColor},
        {kVertexAttribFlagTexCoords, CGLProgram::kVertexAttribTexCoords},
    };
    for (const auto& array : arrays) {
        if (flags & array.bit)
            glEnableVertexAttribArray(array.index);
        else
            glDisableVertexAttribArray(array.index);
    }
}

void cMat4OrthographicProjection(float out[16], float left, float right, float bottom, float top, float nearVal,
                                 float farVal)
{
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0f;
    out[0] = 2.0f / (right - left);
    out[5] = 2.0f / (top - bottom);
    out[10] = -2.0f / (farVal - nearVal);
    out[12] = -((right + left) / (right - left));
    out[13] = -((top + bottom) / (top - bottom));
    out[14] = -((farVal + nearVal) / (farVal - nearVal));
    out[15] = 1.0f;
}

void FreeImageFilter(void* filter)
{
    delete static_cast<CImageFilter*>(filter);
}

void FreeCCGLProgram(void* program)
{
    delete static_cast<CGLProgram*>(program);
}

std::string ShaderResourcePath(const std::string& fileName)
{
    // Shaders ship in Resources/shaders/; the flat lookup keeps a bundle that puts them beside the rest working.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.find("..") != std::string::npos)
        return {};
    const std::string root = GetResourceRoot();
    if (!root.empty()) {
        const std::filesystem::path path = std::filesystem::path(root) / "shaders" / fileName;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec))
            return path.string();
    }
    return getFullPathForResource(fileName);
}

CGLProgram* CreateProgramFromResources(const std::string& vertexFile, const std::string& fragmentFile)
{
    const std::string vertexPath = ShaderResourcePath(vertexFile);
    const std::string fragmentPath = ShaderResourcePath(fragmentFile);
    if (vertexPath.empty() || fragmentPath.empty()) {
        std::printf("CGLProgram: ERROR: shader resource \"%s\" not found\n",
                    (vertexPath.empty() ? vertexFile : fragmentFile).c_str());
        std::fflush(stdout);
        return nullptr;
    }
    CGLProgram* program = new CGLProgram();
    bool ok = program->initWithFile(vertexPath.c_str(), fragmentPath.c_str());
    if (ok) {
        program->addAttribute("a_position", CGLProgram::kVertexAttribPosition);
        program->addAttribute("a_texCoord", CGLProgram::kVertexAttribTexCoords);
        ok = program->link();
    }
    if (!ok) {
        delete program;
        return nullptr;
    }
    program->updateUniforms();
    return program;
}
