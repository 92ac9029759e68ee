// Small GL helpers shared by the programs, filters, textures and primitives, and InitMyProgram, which gives the
// current context its default image filter and the three built-in programs.
// It may call canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and
// GLU: never the store or the canvas.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

class CGLProgram;

// Bits of cGLEnableVertexAttribs.
constexpr unsigned kVertexAttribFlagPosition = 1;
constexpr unsigned kVertexAttribFlagColor = 2;
constexpr unsigned kVertexAttribFlagTexCoords = 4;

// Gives the registry's current canvas whichever of the default filter ("Opactiy") and the "ucolor", "textstyle0"
// and "textstyle11" programs it does not yet hold. Canvases drawing in the same GL context are given the same
// objects, made by the first and destroyed with the last of them; a canvas in another context gets its own. A
// program whose shaders fail is stored all the same, with no GL program, so it is reported once and not rebuilt
// on every call.
void InitMyProgram();

void cGLBindTexture2D(GLuint textureName);
// Binds vertex array object 0 and enables exactly the generic arrays whose bits are set (0, 1, 2 for bits 1, 2,
// 4), so an array left enabled by an earlier draw can never be read through a stale pointer.
void cGLEnableVertexAttribs(unsigned flags);
// glOrtho's matrix, column-major.
void cMat4OrthographicProjection(float out[16], float left, float right, float bottom, float top, float nearVal,
                                 float farVal);

// Texture uploads and draw calls made through the engine's textures since the process started, so a test can see
// how the GL work of a frame grows (with the cells it changed, not with the stroke points).
struct GLWorkCount {
    uint64_t uploads;
    uint64_t draws;
};
GLWorkCount GetGLWorkCount();
void CountGLUpload();
void CountGLDraw();

// Release functions of the registry records.
void FreeImageFilter(void* filter);
void FreeCCGLProgram(void* program);

// The path of a shader file ("normal.vsh"): in the resource folder's shaders/ folder, else in the resource folder
// itself; "" when neither has it.
std::string ShaderResourcePath(const std::string& fileName);
// A linked program from two shader resource files, with a_position bound to 0 and a_texCoord to 2; null, with
// the reason printed, when a file is missing or a shader does not compile or link.
CGLProgram* CreateProgramFromResources(const std::string& vertexFile, const std::string& fragmentFile);
