/*
 * Puts the headless GL context, the resource root and the object registry into a known state
 * before a test and takes them back afterwards. Tests store the view size and matrix through the
 * fixture, handing the registry heap arrays together with the function that frees them. Pixels are
 * compared as packed words with red in the lowest byte. The shader helpers fill a temporary root
 * laid out like the repository's own.
 */
#include "GpuTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CTRContextInfo.h"
#include "GLHelpers.h"
#include "PlatformHelpers.h"

namespace gputest {

namespace {

void FreeInts(void* object)
{
    delete[] static_cast<int*>(object);
}

void FreeFloats(void* object)
{
    delete[] static_cast<float*>(object);
}

}  // namespace

void GpuTest::SetUp()
{
    GLTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this test the
    // GL calls below would run with no context.
    if (HasFatalFailure())
        return;
    SetResourceRoot(TAVRIN_SOURCE_DIR "/Resources");
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(this);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
}

void GpuTest::TearDown()
{
    CTRContextInfo::GetCTRContextInfo()->FreeAll(this);
    SetResourceRoot("");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
}

void GpuTest::StoreViewSize(int width, int height)
{
    CTRContextInfo::GetCTRContextInfo()->Save(
        OBJECT_INFO_SAVE{OBJECT_SCREENVIEW_SIZE, nullptr, new int[2]{width, height}, FreeInts});
}

void GpuTest::StoreMvpMatrix(const float matrix[16])
{
    // The caller's matrix may be a local, as in StoreViewOrtho, so the registry gets a heap copy
    // paired with FreeFloats.
    float* copy = new float[16];
    for (int i = 0; i < 16; ++i)
        copy[i] = matrix[i];
    CTRContextInfo::GetCTRContextInfo()->Save(OBJECT_INFO_SAVE{OBJECT_MVP_MATRIX, nullptr, copy, FreeFloats});
}

void GpuTest::StoreViewOrtho(int width, int height)
{
    float m[16];
    cMat4OrthographicProjection(m, 0.0f, float(width), 0.0f, float(height), 0.0f, 1.0f);
    StoreMvpMatrix(m);
}

uint32_t Image::word(int x, int y) const
{
    const uint8_t* p = at(x, y);
    return tavrin::test::rgba(p[0], p[1], p[2], p[3]);
}

std::string Describe(uint32_t w)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%u, %u, %u, %u)", w & 0xFFu, (w >> 8) & 0xFFu, (w >> 16) & 0xFFu, w >> 24);
    return text;
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Bytes are widened to int before subtracting, so 10 against 250 gives 240 and does not
        // wrap.
        const int d = std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu));
        worst = d > worst ? d : worst;
    }
    return worst;
}

TempResourceRoot::TempResourceRoot()
{
    std::filesystem::create_directory(std::filesystem::path(m_dir.path()) / "shaders");
}

void TempResourceRoot::copyShader(const std::string& name) const
{
    std::filesystem::copy_file(ShippedShaderPath(name), std::filesystem::path(m_dir.path()) / "shaders" / name,
                               std::filesystem::copy_options::overwrite_existing);
}

void TempResourceRoot::writeShader(const std::string& name, const std::string& source) const
{
    std::ofstream(std::filesystem::path(m_dir.path()) / "shaders" / name, std::ios::binary) << source;
}

std::string ShippedShaderPath(const std::string& name)
{
    return std::string(TAVRIN_SOURCE_DIR "/Resources/shaders/") + name;
}

}  // namespace gputest
