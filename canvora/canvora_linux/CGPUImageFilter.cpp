// A catalogue algorithm made live: its shader program and its parameters' values as uniforms. It may call
// canvora/base, canvora/filters, GL (libepoxy), FreeType and FTGL, HarfBuzz, FriBidi, fontconfig and GLU: never the
// store or the canvas.
#include "CGPUImageFilter.h"

#include <cstdio>
#include <cstring>

#include "CGLProgram.h"
#include "GLHelpers.h"

namespace {

// Turns a catalogue id into a shader program and keeps the program's uniforms in step with a
// private copy of the algorithm's parameters. Both constructors lead to InitImageFilter, which
// picks the shader files from the table, builds the program and fills m_Algorithm. SetValue writes
// into that copy and runs Use, which sends the whole parameter list again, not just the changed
// entry. Without a program, values can still be stored and read back, but Use does nothing.
struct ShaderFileRow {
    ENUM_IMAGE_ALGORITHM id;
    const char* vertexFile;
    const char* fragmentFile;
};

// An id without a row here, such as 2 or 16, gets no program even if the catalogue knows it.
const ShaderFileRow s_ShaderFile[] = {
    {1, "normal.vsh", "ColorInvertFilter.fsh"},
    {3, "normal.vsh", "GrayscaleFilter.fsh"},
    {4, "normal.vsh", "BrightnessFilter.fsh"},
    {5, "normal.vsh", "ContrastFilter.fsh"},
    {6, "normal.vsh", "ExposureFilter.fsh"},
    {7, "normal.vsh", "GammaFilter.fsh"},
    {8, "normal.vsh", "HighlightShadowFilter.fsh"},
    {9, "normal.vsh", "HueFilter.fsh"},
    {10, "normal.vsh", "HazeFilter.fsh"},
    {11, "normal.vsh", "LevelsFilter.fsh"},
    {12, "normal.vsh", "MonochromeFilter.fsh"},
    {13, "normal.vsh", "OpacityFilter.fsh"},
    {14, "normal.vsh", "RGBFilter.fsh"},
    {15, "normal.vsh", "PixellatePositionFilter.fsh"},
    {17, "normal.vsh", "SaturationFilter.fsh"},
    {18, "normal.vsh", "WhiteBalanceFilter.fsh"},
    {19, "normal.vsh", "CrosshatchFilter.fsh"},
    {20, "normal.vsh", "HalftoneFilter.fsh"},
    {21, "normal.vsh", "BulgeDistortionFilter.fsh"},
    {22, "normal.vsh", "ridge.fsh"},
};

}  // namespace

CGPUImageFilter::CGPUImageFilter(ENUM_IMAGE_ALGORITHM id)
{
    InitImageFilter(id);
}

CGPUImageFilter::CGPUImageFilter(const std::string& name)
{
    const ENUM_IMAGE_ALGORITHM id = CImageFilterInfo::GetImageFilterInfoInstance()->GetAlgorithmFromName(name, nullptr);
    // For an unknown name the program stays null and the parameter list empty, so GetValue returns
    // zero and SetValue is ignored.
    if (id != -1)
        InitImageFilter(id);
}

CGPUImageFilter::~CGPUImageFilter()
{
    delete m_pProgram;
}

void CGPUImageFilter::InitImageFilter(ENUM_IMAGE_ALGORITHM id)
{
    const ShaderFileRow* row = nullptr;
    for (const ShaderFileRow& candidate : s_ShaderFile) {
        if (candidate.id == id) {
            row = &candidate;
            break;
        }
    }
    // Leaves before the delete, so calling this again with an id that has no row keeps the earlier
    // program and values.
    if (!row)
        return;
    delete m_pProgram;
    m_pProgram = CreateProgramFromResources(row->vertexFile, row->fragmentFile);
    // Runs even when the program could not be built, so the record does not show whether the
    // filter is usable; GetProgram does.
    CImageFilterInfo::GetImageFilterInfoInstance()->GetAlogorithmItem(id, &m_Algorithm);
}

VARIABLE_VALUE CGPUImageFilter::GetValue(int index) const
{
    if (index < 0 || size_t(index) >= m_Algorithm.vectorParam.size()) {
        VARIABLE_VALUE zero;
        std::memset(&zero, 0, sizeof zero);
        return zero;
    }
    return m_Algorithm.vectorParam[size_t(index)].value;
}

void CGPUImageFilter::SetValue(int index, VARIABLE_VALUE value)
{
    if (index < 0 || size_t(index) >= m_Algorithm.vectorParam.size())
        return;
    std::memcpy(&m_Algorithm.vectorParam[size_t(index)].value, &value, sizeof value);
    // Leaves this filter's program current, so a caller in the middle of drawing with another
    // program must select that one again.
    Use();
}

void CGPUImageFilter::Use()
{
    if (!m_pProgram)
        return;
    // glUniform calls write to the current program, so this comes before any value is sent.
    m_pProgram->use();
    m_pProgram->setUniformsForBuiltins();
    for (const UNI_VARIABLE& param : m_Algorithm.vectorParam) {
        // Looked up by name on each call, so no stored location can outlive a program that
        // InitImageFilter replaces.
        const GLint location = glGetUniformLocation(m_pProgram->getProgram(), param.szName);
        // GL also gives -1 for a uniform the shader declares but does not use; the remaining
        // parameters are still set.
        if (location == -1) {
            std::printf("glGetUniformLocation cannot get %s\n", param.szName);
            std::fflush(stdout);
            continue;
        }
        const uint32_t word = param.value.uValue;
        switch (param.nType) {
        case 0:
            m_pProgram->setUniformLocationWith1i(location, param.value.nValue);
            break;
        case 1:
            m_pProgram->setUniformLocationWith1f(location, param.value.fValue);
            break;
        case 3: {
            // Red is the lowest byte and alpha the highest: 0x80FF0033 gives 0.2, 0, 1 and about
            // 0.5.
            const GLfloat rgba[4] = {float(word & 0xFFu) / 255.0f, float((word >> 8) & 0xFFu) / 255.0f,
                                     float((word >> 16) & 0xFFu) / 255.0f, float((word >> 24) & 0xFFu) / 255.0f};
            m_pProgram->setUniformLocationWith4fv(location, rgba, 1);
            break;
        }
        case 4: {
            // Same byte order with the top byte dropped, for a vec3 uniform, which GL would not
            // let a four-component call set.
            const GLfloat rgb[3] = {float(word & 0xFFu) / 255.0f, float((word >> 8) & 0xFFu) / 255.0f,
                                    float((word >> 16) & 0xFFu) / 255.0f};
            m_pProgram->setUniformLocationWith3fv(location, rgb, 1);
            break;
        }
        default:
            // Text parameters (2, 8), the refused type 7 and unknown types set no uniform.
            break;
        }
    }
    m_pProgram->updateUniforms();
}
