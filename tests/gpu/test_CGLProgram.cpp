/*
 * Tests of shader program building, built-in uniforms and per-canvas sharing of program sets, run
 * against a real GL context. Small inline shaders go through Build, and the results are read back
 * from GL with location, uniform and shader-source queries, or from captured stdout when a build
 * is meant to fail. The later tests use the registry: an address stands for a canvas,
 * SetCurrentContext selects it, InitMyProgram fills its records and FreeAll drops them.
 * DrawsWithItsSet then proves by pixels that the current canvas's objects work, also after other
 * canvases or a whole GL context have gone.
 */
#include <epoxy/egl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "CGLProgram.h"
#include "CImageFilter.h"
#include "CTexture2D.h"
#include "DrawingPrimitives.h"
#include "CTRContextInfo.h"
#include "GLHelpers.h"
#include "GpuTestSupport.h"
#include "PlatformHelpers.h"

using gputest::GpuTest;
using tavrin::test::OffscreenTarget;
using tavrin::test::rgba;

namespace {

// Uses every built-in so none is optimised away; CC_MVPMatrix comes from the header.
const char* kVertexWithBuiltins =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "varying vec2 v_texCoord;\n"
    "void main() {\n"
    "    gl_Position = CC_MVPMatrix * a_position;\n"
    "    gl_Position.z += (CC_Random01.x + CC_Time.x) * 1e-20;\n"
    "    v_texCoord = a_texCoord;\n"
    "}\n";
// CC_Texture0 is declared here because the built-in header holds only matrices and vec4 uniforms,
// no sampler.
const char* kFragmentSampling =
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D CC_Texture0;\n"
    "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord); }\n";
const char* kVertexPlain =
    "attribute vec4 a_position;\n"
    "void main() { gl_Position = CC_MVPMatrix * a_position; }\n";
const char* kFragmentPlain = "void main() { gl_FragColor = vec4(1.0); }\n";

// Runs the build steps in the order they depend on and stops at the first failure, so a false
// return may come from compiling or from linking.
bool Build(CGLProgram& program, const char* vertex, const char* fragment)
{
    if (!program.initWithVertexShaderByteArray(vertex, fragment))
        return false;
    // GL applies attribute bindings only at link time, so both names are bound before link().
    // Binding a_texCoord is harmless for a shader that has no such attribute.
    program.addAttribute("a_position", CGLProgram::kVertexAttribPosition);
    program.addAttribute("a_texCoord", CGLProgram::kVertexAttribTexCoords);
    if (!program.link())
        return false;
    // Uniform locations exist only after a successful link, so this has to come last.
    program.updateUniforms();
    return true;
}

std::array<float, 16> UniformMatrix(const CGLProgram& program, const char* name)
{
    // Starts as zeros: if the name has no active uniform, GL reports an error and writes nothing,
    // and the caller sees a zero matrix.
    std::array<float, 16> m{};
    glGetUniformfv(program.getProgram(), glGetUniformLocation(program.getProgram(), name), m.data());
    return m;
}

float RandomValue(const CGLProgram& program)
{
    // Starts at -1 so that a query which writes nothing is not mistaken for a real value of 0.
    float v[4] = {-1, -1, -1, -1};
    glGetUniformfv(program.getProgram(), program.getBuiltinLocation(CGLProgram::UNIFORM_RANDOM01), v);
    // The first and last components must agree, which lets callers compare the single float
    // returned.
    EXPECT_EQ(v[0], v[3]);
    return v[0];
}

class Programs : public GpuTest {};

// The fixture's registry helpers for free functions of this file.
struct GpuTestAccess : GpuTest {
    using GpuTest::StoreViewOrtho;
};

TEST_F(Programs, BuiltinHeaderIsPutInFrontOfEveryShader)
{
    // The text is pinned character by character, so a change to the header has to be made here
    // too.
    EXPECT_STREQ(CGLProgram::kBuiltinHeader,
                 "uniform mat4 CC_PMatrix;\nuniform mat4 CC_MVMatrix;\nuniform mat4 CC_MVPMatrix;\n"
                 "uniform vec4 CC_Time;\nuniform vec4 CC_SinTime;\nuniform vec4 CC_CosTime;\n"
                 "uniform vec4 CC_Random01;\n//CC INCLUDES END\n\n");
    CGLProgram program;
    GLuint shader = 0;
    ASSERT_TRUE(program.compileShader(&shader, GL_VERTEX_SHADER, kVertexPlain));
    // Must hold the header plus the shader body, since glGetShaderSource cuts off what does not
    // fit and the comparison would then fail.
    char source[2048] = {};
    glGetShaderSource(shader, sizeof source, nullptr, source);
    EXPECT_EQ(std::string(source), std::string(CGLProgram::kBuiltinHeader) + kVertexPlain);
    glDeleteShader(shader);
    EXPECT_FALSE(program.compileShader(&shader, GL_VERTEX_SHADER, nullptr));
}

TEST_F(Programs, LinksWithFixedAttributesAndFindsBuiltins)
{
    CGLProgram program;
    ASSERT_TRUE(Build(program, kVertexWithBuiltins, kFragmentSampling));
    EXPECT_NE(program.getProgram(), 0u);
    // The literals 0 and 2 are the positions that the constants bound in Build must have; index 1
    // is left free by these shaders.
    EXPECT_EQ(glGetAttribLocation(program.getProgram(), "a_position"), 0);
    EXPECT_EQ(glGetAttribLocation(program.getProgram(), "a_texCoord"), 2);
    EXPECT_NE(program.getBuiltinLocation(CGLProgram::UNIFORM_MVPMATRIX), -1);
    // Stays active because the vertex shader adds it to gl_Position.z, scaled by 1e-20 so that it
    // has no visible effect on depth.
    EXPECT_NE(program.getBuiltinLocation(CGLProgram::UNIFORM_RANDOM01), -1);
    EXPECT_NE(program.getBuiltinLocation(CGLProgram::UNIFORM_SAMPLER), -1);
    EXPECT_EQ(program.getBuiltinLocation(CGLProgram::UNIFORM_PMATRIX), -1);  // declared but unused
    EXPECT_TRUE(program.usesTime());
    EXPECT_EQ(program.getUniformLocationForName(nullptr), -1);
    EXPECT_EQ(program.getUniformLocationForName("CC_MVPMatrix"),
              program.getBuiltinLocation(CGLProgram::UNIFORM_MVPMATRIX));

    // These shaders read only CC_MVPMatrix, so the time uniforms are inactive even though the
    // header declares them, and there is no sampler at all.
    CGLProgram plain;
    ASSERT_TRUE(Build(plain, kVertexPlain, kFragmentPlain));
    EXPECT_FALSE(plain.usesTime());
    EXPECT_EQ(plain.getBuiltinLocation(CGLProgram::UNIFORM_SAMPLER), -1);
    // The lookups above, the one with a null name included, must not leave a GL error behind.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Programs, UseSelectsTheProgramAndTextureUnitZero)
{
    CGLProgram program;
    ASSERT_TRUE(Build(program, kVertexWithBuiltins, kFragmentSampling));
    // Clears the current program first, so that the value read below can only come from use().
    glUseProgram(0);
    program.use();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program.getProgram());
    GLint unit = -1;
    glGetUniformiv(program.getProgram(), program.getBuiltinLocation(CGLProgram::UNIFORM_SAMPLER), &unit);
    EXPECT_EQ(unit, 0);
}

TEST_F(Programs, CompileFailureIsReportedWithoutAborting)
{
    CGLProgram program;
    // The error messages go to stdout, so capture has to start before the build and end before the
    // text is searched.
    testing::internal::CaptureStdout();
    const bool built = program.initWithVertexShaderByteArray(kVertexPlain, "void main() { this is not glsl }\n");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(built);
    EXPECT_EQ(program.getProgram(), 0u);
    // The log must hold the failure line, the source of the broken shader and a label telling
    // which stage failed.
    EXPECT_NE(output.find("CGLProgram: ERROR: Failed to compile shader:\n"), std::string::npos) << output;
    EXPECT_NE(output.find("this is not glsl"), std::string::npos) << output;
    EXPECT_NE(output.find("CGLProgram: fragmentShaderLog"), std::string::npos) << output;
    // After a failed init the object must still accept further calls: link() returns false and the
    // next two do nothing harmful.
    EXPECT_FALSE(program.link());
    program.use();  // selects program 0, harmlessly
    program.setUniformsForBuiltins();

    // The same object is initialised again, now with the broken code in the vertex stage, so the
    // other log label is expected.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(program.initWithVertexShaderByteArray("void main() { gl_Position = undeclared; }\n", kFragmentPlain));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("CGLProgram: vertexShaderLog"), std::string::npos);
}

TEST_F(Programs, LinkFailureIsReportedAndLeavesNoProgram)
{
    // The fragment shader reads a varying the vertex shader never writes.
    CGLProgram program;
    testing::internal::CaptureStdout();
    const bool built = Build(program, kVertexPlain,
                             "varying vec3 v_missing;\nvoid main() { gl_FragColor = vec4(v_missing, 1.0); }\n");
    const std::string output = testing::internal::GetCapturedStdout();
    // GL implementations differ on whether an unwritten varying is a link error, so the checks
    // apply only where linking fails; elsewhere the test is skipped.
    if (!built) {
        EXPECT_NE(output.find("CGLProgram: ERROR: Failed to link program: "), std::string::npos) << output;
        EXPECT_EQ(program.getProgram(), 0u);
    } else {
        GTEST_SKIP() << "this GL links an unwritten varying";
    }
}

TEST_F(Programs, MissingShaderFileIsReported)
{
    CGLProgram program;
    testing::internal::CaptureStdout();
    // Only the vertex path is missing; the fragment path names a shipped shader, so the failure
    // and the reported path belong to the first argument.
    const bool built = program.initWithFile("/nonexistent/tavrin.vsh", gputest::ShippedShaderPath("ucolor.fsh").c_str());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(built);
    EXPECT_EQ(program.getProgram(), 0u);
    EXPECT_NE(output.find("/nonexistent/tavrin.vsh"), std::string::npos) << output;
}

// The step counter is shared between programs, so its position at the start of this test is
// unknown. The test first looks for a step and then measures one full period of 31 calls from
// there.
TEST_F(Programs, Random01StepsOnEvery31stCallOfAnyProgramThatHasIt)
{
    CGLProgram withRandom, without;
    ASSERT_TRUE(Build(withRandom, kVertexWithBuiltins, kFragmentSampling));
    ASSERT_TRUE(Build(without, kVertexPlain, kFragmentPlain));
    ASSERT_EQ(without.getBuiltinLocation(CGLProgram::UNIFORM_RANDOM01), -1);
    withRandom.use();

    // Find the phase: call until the value steps (at most 31 calls).
    withRandom.setUniformsForBuiltins();
    float value = RandomValue(withRandom);
    // Counts the calls made in the loop. With a period of 31, a step must come within 31 further
    // calls from any position; if none does, the loop ends with calls at 32 and the assertion
    // below fails.
    int calls = 1;
    for (; calls <= 31; ++calls) {
        withRandom.setUniformsForBuiltins();
        if (RandomValue(withRandom) != value)
            break;
    }
    ASSERT_LE(calls, 31);
    // Read again because value still holds the number from before the step.
    value = RandomValue(withRandom);
    EXPECT_EQ(value, float(int(value)));  // whole numbers, not a fraction in 0..1

    // From a step, 30 more calls keep it; calls of a program without the uniform do not count.
    for (int i = 0; i < 30; ++i) {
        // Each round makes one counted call and one by the program without the uniform. Were both
        // counted, the value would step about halfway through the 30 rounds.
        withRandom.use();
        withRandom.setUniformsForBuiltins();
        EXPECT_EQ(RandomValue(withRandom), value) << "call " << i;
        without.use();
        without.setUniformsForBuiltins();
    }
    // This is the 31st counted call since the step, so the value must rise by exactly one.
    withRandom.use();
    withRandom.setUniformsForBuiltins();
    EXPECT_EQ(RandomValue(withRandom), value + 1.0f);
}

TEST_F(Programs, MatrixComesFromTheRegistryUnlessTheFramebufferOverrides)
{
    CGLProgram program;
    ASSERT_TRUE(Build(program, kVertexPlain, kFragmentPlain));
    // glUniformMatrix4fv below writes to the current program, so the program has to be selected
    // first.
    program.use();

    // No matrix stored for this context: the uniform keeps what it had.
    float previous[16] = {};
    for (int i = 0; i < 16; ++i)
        previous[i] = float(i + 1);
    // Fills the matrix with 1 to 16, so element 5 holds 6. Finding 6 after the call shows that the
    // uniform was left alone.
    glUniformMatrix4fv(program.getBuiltinLocation(CGLProgram::UNIFORM_MVPMATRIX), 1, GL_FALSE, previous);
    program.setUniformsForBuiltins();
    EXPECT_EQ(UniformMatrix(program, "CC_MVPMatrix")[5], 6.0f);

    float registry[16];
    // Element 0 of an orthographic matrix is 2 / (right - left), so each source can be told by its
    // width: 2 / 100 = 0.02 here, 2 / 8 = 0.25 for the framebuffer matrix below.
    cMat4OrthographicProjection(registry, 0, 100, 0, 50, 0, 1);
    StoreMvpMatrix(registry);
    program.setUniformsForBuiltins();
    EXPECT_FLOAT_EQ(UniformMatrix(program, "CC_MVPMatrix")[0], 2.0f / 100.0f);

    float framebuffer[16];
    cMat4OrthographicProjection(framebuffer, 0, 8, 0, 4, 0, 1);
    // The registry matrix stays stored while the override is set; the override only takes
    // precedence over it.
    program.SetProjectionOverride(framebuffer);
    EXPECT_TRUE(program.IsProjectionOverridden());
    program.setUniformsForBuiltins();
    EXPECT_FLOAT_EQ(UniformMatrix(program, "CC_MVPMatrix")[0], 2.0f / 8.0f);
    EXPECT_FLOAT_EQ(UniformMatrix(program, "CC_MVPMatrix")[5], 2.0f / 4.0f);

    // With the override gone the next upload must bring back 0.02 from the registry without
    // storing it again.
    program.ClearProjectionOverride();
    program.setUniformsForBuiltins();
    EXPECT_FLOAT_EQ(UniformMatrix(program, "CC_MVPMatrix")[0], 2.0f / 100.0f);
}

TEST_F(Programs, OrthographicProjectionMatchesGlOrtho)
{
    float m[16];
    cMat4OrthographicProjection(m, 0, 2048, 0, 2048, 0, 1);
    // Column-major order, as GL expects: the scales are at 0, 5 and 10 and the translation at 12
    // to 14. For near 0 and far 1 the z scale is -2 / (1 - 0) = -2 and the z offset is -(1 + 0) /
    // (1 - 0) = -1.
    const float expected[16] = {2.0f / 2048, 0, 0, 0, 0, 2.0f / 2048, 0, 0, 0, 0, -2, 0, -1, -1, -1, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;

    // Compared with the fixed pipeline's own glOrtho on an asymmetric box.
    cMat4OrthographicProjection(m, -3, 7, 2, 12, -1, 5);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // glOrtho multiplies the current matrix, so it must start from identity; the push and pop
    // around it keep the projection that was there before.
    glLoadIdentity();
    glOrtho(-3, 7, 2, 12, -1, 5);
    float gl[16];
    glGetFloatv(GL_PROJECTION_MATRIX, gl);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], gl[i], 1e-6) << i;
}

TEST_F(Programs, EnableVertexAttribsEnablesExactlyTheFlaggedArrays)
{
    // Bit i of flags stands for attribute array i, so 5 = 1 + 4 means arrays 0 and 2 on and array
    // 1 off.
    const struct {
        unsigned flags;
        bool a0, a1, a2;
    } cases[] = {{1, true, false, false}, {5, true, false, true}, {3, true, true, false}, {7, true, true, true},
                 {4, false, false, true}, {0, false, false, false}};
    for (const auto& c : cases) {
        // Switches all three on first, so each case also proves that unflagged arrays are turned
        // off. Flags 4, for instance, must disable arrays 0 and 1.
        cGLEnableVertexAttribs(7);
        cGLEnableVertexAttribs(c.flags);
        GLint enabled[3] = {};
        for (GLuint i = 0; i < 3; ++i)
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[i]);
        EXPECT_EQ(enabled[0] != 0, c.a0) << c.flags;
        EXPECT_EQ(enabled[1] != 0, c.a1) << c.flags;
        EXPECT_EQ(enabled[2] != 0, c.a2) << c.flags;
    }
    // Array state belongs to the GL context, so it is cleared here rather than left on for
    // whatever runs next.
    cGLEnableVertexAttribs(0);
}

TEST_F(Programs, InitMyProgramCreatesTheFourObjectsOncePerContext)
{
    CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
    EXPECT_EQ(registry->GetObject(OBJECT_DEFAULT_FILTER), nullptr);
    InitMyProgram();
    // The registry hands out untyped pointers, so the cast must match the type stored under the
    // ID: CImageFilter for the default filter, CGLProgram for the three programs.
    auto* filter = static_cast<CImageFilter*>(registry->GetObject(OBJECT_DEFAULT_FILTER));
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->IsValid());
    EXPECT_EQ(filter->GetType(), 13);
    const GLOABL_OBJECT_ID programs[] = {OBJECT_PROGRAM_UCOLOR, OBJECT_PROGRAM_TEXTSTYLE0, OBJECT_PROGRAM_TEXTSTYLE11};
    void* before[3];
    for (int i = 0; i < 3; ++i) {
        auto* program = static_cast<CGLProgram*>(registry->GetObject(programs[i]));
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->getProgram(), 0u) << i;
        before[i] = program;
    }
    // Taken after the first call, so the second one can be shown to add no records and to replace
    // no objects.
    const size_t records = registry->GetRecords().size();
    InitMyProgram();
    EXPECT_EQ(registry->GetRecords().size(), records);
    EXPECT_EQ(registry->GetObject(OBJECT_DEFAULT_FILTER), filter);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(registry->GetObject(programs[i]), before[i]);

    // A second canvas drawing in the same GL context gets records of its own for the same set, which the
    // first keeps when the second goes.
    char other = 0;
    // Only the address of other matters, as the key of a second canvas; the GL context stays the
    // same.
    registry->SetCurrentContext(&other);
    EXPECT_EQ(registry->GetObject(OBJECT_DEFAULT_FILTER), nullptr);
    InitMyProgram();
    EXPECT_EQ(registry->GetObject(OBJECT_DEFAULT_FILTER), filter);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(registry->GetObject(programs[i]), before[i]) << i;
    // One filter and three programs make four new records, though they point to the same objects
    // as the first canvas's.
    EXPECT_EQ(registry->GetRecords().size(), records + 4);
    registry->FreeAll(&other);
    registry->SetCurrentContext(this);
    EXPECT_EQ(registry->GetObject(OBJECT_DEFAULT_FILTER), filter);
    EXPECT_TRUE(filter->IsValid());
}

// A red 2 x 2 picture through the current canvas's default filter over the left half of a 20 x 10 target and a
// green rectangle through its "ucolor" over the right half; both must show.
::testing::AssertionResult DrawsWithItsSet()
{
    OffscreenTarget target(20, 10);
    // With blending off the drawn colours replace the cleared ones, so the pixels can be compared
    // exactly.
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Runs for whichever canvas is current, so callers must select theirs with SetCurrentContext
    // first.
    InitMyProgram();
    GpuTestAccess::StoreViewOrtho(20, 10);
    // Four RGBA texels of 4 bytes each, all opaque red.
    const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    {
        CTexture2D picture(red, 2, 2);
        picture.DrawInRect(0, 0, 10, 10, 20, 10, 1, 1);
    }
    mccDrawSolidRect(trpoint{10, 0}, trpoint{20, 10}, TRColor4F{0, 1, 0, 1});
    // Samples the middle of each half: x = 5 lies in the picture's 0 to 10, x = 15 in the
    // rectangle's 10 to 20. A draw that failed would leave the transparent black of the clear.
    const uint32_t left = target.pixel(5, 5), right = target.pixel(15, 5);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (left != rgba(255, 0, 0, 255) || right != rgba(0, 255, 0, 255))
        return ::testing::AssertionFailure()
               << "left " << gputest::Describe(left) << ", right " << gputest::Describe(right);
    return ::testing::AssertionSuccess();
}

// Returns the GL name stored for the current canvas, or 0 if that canvas has no such record.
GLuint ProgramOf(GLOABL_OBJECT_ID id)
{
    auto* program = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(id));
    return program ? program->getProgram() : 0;
}

TEST_F(Programs, TheSetOfAContextStaysWhileAnyCanvasHoldsItAndGoesWithTheLast)
{
    CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
    // Makes the fixture's canvas the first holder of the set, so the set outlives both canvases in
    // each round of the loop.
    ASSERT_TRUE(DrawsWithItsSet());
    const GLuint ucolor = ProgramOf(OBJECT_PROGRAM_UCOLOR);
    ASSERT_NE(ucolor, 0u);

    // The order in which the two canvases go does not matter: the one left draws with the set.
    for (const bool firstGoesFirst : {false, true}) {
        char first = 0, second = 0;
        for (char* canvas : {&first, &second}) {
            registry->SetCurrentContext(canvas);
            ASSERT_TRUE(DrawsWithItsSet()) << firstGoesFirst;
            // An equal GL name shows that the canvas took over the existing program instead of
            // building its own.
            EXPECT_EQ(ProgramOf(OBJECT_PROGRAM_UCOLOR), ucolor) << firstGoesFirst;
        }
        registry->FreeAll(firstGoesFirst ? &first : &second);
        registry->SetCurrentContext(firstGoesFirst ? &second : &first);
        EXPECT_TRUE(DrawsWithItsSet()) << firstGoesFirst;
        registry->FreeAll(firstGoesFirst ? &second : &first);
        EXPECT_EQ(glIsProgram(ucolor), GLboolean(GL_TRUE)) << "the fixture's canvas still holds it";
    }

    // The last holder gone, the programs are deleted; the next canvas gets a new set that draws.
    registry->FreeAll(this);
    glUseProgram(0);  // a deleted program lives on while it is in use
    EXPECT_EQ(glIsProgram(ucolor), GLboolean(GL_FALSE));
    registry->SetCurrentContext(this);
    EXPECT_TRUE(DrawsWithItsSet());
}

// A desktop-GL context on the headless display that shares nothing with the current one.
class UnsharedContext {
public:
    UnsharedContext()
    {
        // Display and config are taken from the current context, so one must be current when this
        // object is built. If a step fails, m_context stays EGL_NO_CONTEXT and makeCurrent()
        // returns false.
        m_display = eglGetCurrentDisplay();
        EGLint configId = 0;
        if (!eglQueryContext(m_display, eglGetCurrentContext(), EGL_CONFIG_ID, &configId))
            return;
        const EGLint pick[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, pick, &config, 1, &count) || count < 1)
            return;
        // The shaders here carry no #version and use attribute and varying, which a core profile
        // need not accept.
        const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
        // EGL_NO_CONTEXT as the share argument keeps programs and textures separate. The context
        // is created for the client API bound on this thread, so desktop GL must be bound already.
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, attributes);
    }
    ~UnsharedContext()
    {
        // Switches away first, because EGL puts off destroying a context for as long as it is
        // current.
        tavrin::test::GLTestContext::shared().makeCurrent();
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
    }
    bool makeCurrent() const
    {
        // There is no surface behind this context, so drawing needs a framebuffer object, as
        // DrawsWithItsSet uses.
        return m_context != EGL_NO_CONTEXT &&
               eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
};

TEST_F(Programs, ACanvasInAContextThatSharesNothingGetsASetOfThatContext)
{
    CTRContextInfo* registry = CTRContextInfo::GetCTRContextInfo();
    ASSERT_TRUE(DrawsWithItsSet());
    void* const firstFilter = registry->GetObject(OBJECT_DEFAULT_FILTER);
    const GLuint firstUcolor = ProgramOf(OBJECT_PROGRAM_UCOLOR);
    {
        // The block limits this object's life: its destructor makes the first context current
        // again before the checks that follow.
        UnsharedContext other;
        ASSERT_TRUE(other.makeCurrent());
        char there = 0, alsoThere = 0;
        registry->SetCurrentContext(&there);
        ASSERT_TRUE(DrawsWithItsSet());
        EXPECT_NE(registry->GetObject(OBJECT_DEFAULT_FILTER), firstFilter);
        void* const otherFilter = registry->GetObject(OBJECT_DEFAULT_FILTER);
        // A second canvas of that context shares its set, not the first context's.
        registry->SetCurrentContext(&alsoThere);
        ASSERT_TRUE(DrawsWithItsSet());
        EXPECT_EQ(registry->GetObject(OBJECT_DEFAULT_FILTER), otherFilter);
        // Both canvases are freed while their own context is still current, since GL deletes act
        // on the current context.
        registry->FreeAll(&alsoThere);
        registry->FreeAll(&there);
    }
    // Back in the first context, its set is untouched by the other's coming and going.
    registry->SetCurrentContext(this);
    EXPECT_EQ(registry->GetObject(OBJECT_DEFAULT_FILTER), firstFilter);
    // Program names count per context and may repeat between them, so freeing the other set must
    // not have deleted a program of the same number here.
    EXPECT_EQ(glIsProgram(firstUcolor), GLboolean(GL_TRUE));
    EXPECT_TRUE(DrawsWithItsSet());
}

TEST_F(Programs, BrokenBuiltinShaderIsReportedOnceAndDrawsNothing)
{
    gputest::TempResourceRoot root;
    // The other shaders are real copies, so ucolor.fsh is the only one that can fail.
    for (const char* name : {"normal.vsh", "OpacityFilter.fsh", "ucolor.vsh", "textstyle0.vsh", "textstyle0.fsh",
                             "textstyle11.vsh", "textstyle11.fsh"})
        root.copyShader(name);
    root.writeShader("ucolor.fsh", "void main() { broken }\n");
    // Has to be set before InitMyProgram, so that the shaders are read from the temporary folder.
    SetResourceRoot(root.path());

    testing::internal::CaptureStdout();
    InitMyProgram();
    const std::string first = testing::internal::GetCapturedStdout();
    EXPECT_NE(first.find("Failed to compile shader"), std::string::npos) << first;
    auto* ucolor = static_cast<CGLProgram*>(CTRContextInfo::GetCTRContextInfo()->GetObject(OBJECT_PROGRAM_UCOLOR));
    // The broken program is still expected in the registry, with GL name 0. The second
    // InitMyProgram must print nothing, which shows that the failed build is not tried again.
    ASSERT_NE(ucolor, nullptr);
    EXPECT_EQ(ucolor->getProgram(), 0u);
    testing::internal::CaptureStdout();
    InitMyProgram();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
