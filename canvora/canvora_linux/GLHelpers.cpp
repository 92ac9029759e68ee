#include "GLHelpers.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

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

}  // namespace

void InitMyProgram()
{
    CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
    if (!registry->GetObject(OBJECT_DEFAULT_FILTER))
        registry->Save(OBJECT_INFO_SAVE{OBJECT_DEFAULT_FILTER, nullptr, new CImageFilter(0, 13), FreeImageFilter});
    const struct {
        GLOABL_OBJECT_ID id;
        const char* name;
    } builtins[] = {
        {OBJECT_PROGRAM_UCOLOR, "ucolor"},
        {OBJECT_PROGRAM_TEXTSTYLE0, "textstyle0"},
        {OBJECT_PROGRAM_TEXTSTYLE11, "textstyle11"},
    };
    for (const auto& builtin : builtins) {
        if (!registry->GetObject(builtin.id))
            registry->Save(OBJECT_INFO_SAVE{builtin.id, nullptr, CreateBuiltinProgram(builtin.name), FreeCCGLProgram});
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
