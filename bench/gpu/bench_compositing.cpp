// Frames per second of composing ten 2048 x 2048 layer textures through the default filter into a display
// texture, against the same machine's plain glClear plus one textured quad of that size.
#include <benchmark/benchmark.h>

#include <GLBenchContext.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CDisplayTexture.h"
#include "CTRContextInfo.h"
#include "CTexture2D.h"
#include "GLHelpers.h"
#include "PlatformHelpers.h"
#include "RunTimes.h"

namespace {

// Both benchmarks share this size, so the composed layers, the display texture, the reference quad
// and its target all cover the same number of pixels.
constexpr int kSide = 2048;
constexpr int kLayers = 10;

// Premultiplied, partly transparent content that differs per layer.
std::vector<uint8_t> LayerPixels(int layer)
{
    // The result is 4 bytes per pixel, rows packed without padding. Alpha steps through 64, 112,
    // 160 and 208 in 64-pixel squares, and the pattern shifts by one square per layer. Each colour
    // is a fraction of alpha below one, which keeps it premultiplied: x = 1024 with alpha 64 gives
    // red 1024 * 64 >> 11 = 32. Blue holds to that only while layer * 25 stays at or below 256, so
    // up to layer 10.
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kSide + size_t(x)) * 4];
            const uint8_t a = uint8_t(64 + ((x / 64 + y / 64 + layer) % 4) * 48);
            p[0] = uint8_t((x * a) >> 11);
            p[1] = uint8_t((y * a) >> 11);
            p[2] = uint8_t((layer * 25 * a) >> 8);
            p[3] = a;
        }
    }
    return pixels;
}

void BM_ComposeTenLayersWithDefaultFilter(benchmark::State& state)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    // Only the address matters here: it identifies the context to SetCurrentContext and again to
    // FreeAll.
    static char canvas;
    SetResourceRoot(TAVRIN_SOURCE_DIR "/Resources");
    CTRContextInfo::GetCTRContextInfo()->SetCurrentContext(&canvas);
    {
        // The inner block destroys the layer textures and the display before FreeAll runs for
        // their context.
        std::vector<std::unique_ptr<CTexture2D>> layers;
        // The pixel vector is a temporary that dies with this statement, so data() is valid only
        // while the constructor runs.
        for (int i = 0; i < kLayers; ++i)
            layers.push_back(std::make_unique<CTexture2D>(LayerPixels(i).data(), kSide, kSide));
        CDisplayTexture display(kSide, kSide);
        for (auto _ : state) {
            // Without the clear, each frame would blend over the one before it.
            display.ClearFBO(0, 0, 0, 0);
            for (int i = 0; i < kLayers; ++i) {
                // Opacity rises from 0.5 for the first layer to 0.95 for the tenth. Setting it
                // inside the loop makes it part of the timed frame.
                layers[size_t(i)]->SetImageFilter(nullptr, 0.5f + 0.05f * float(i));
                display.UpdateTextureToFBOInRect(layers[size_t(i)].get(), 0, 0, kSide, kSide, 1, 1, true);
            }
            // Waits for the GPU; otherwise the loop could time little more than handing over the
            // commands.
            glFinish();
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    CTRContextInfo::GetCTRContextInfo()->FreeAll(&canvas);
}
// Wall time is used because the thread's CPU time can miss work done on the GPU.
BENCHMARK(BM_ComposeTenLayersWithDefaultFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

GLuint Compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The reference: plain GL, one program, one quad of one texture, no engine in between.
void BM_ReferenceClearAndOneQuad(benchmark::State& state)
{
    if (!tavrin::test::MakeBenchContextCurrent(state))
        return;
    const std::vector<uint8_t> pixels = LayerPixels(0);
    GLuint texture = 0, target = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps, which would
    // leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kSide, kSide);

    const GLuint vs = Compile(GL_VERTEX_SHADER,
                              "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 v;"
                              "void main() { gl_Position = a_position; v = a_texCoord; }");
    const GLuint fs = Compile(GL_FRAGMENT_SHADER,
                              "uniform sampler2D t; varying vec2 v; void main() { gl_FragColor = texture2D(t, v); }");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute locations take effect only at the next link, so they are bound before it.
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    glUseProgram(program);
    const GLfloat positions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLfloat texCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    // These are client-side arrays, read at each draw: they must outlive the loop, and no array
    // buffer may be bound here.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    // The target was bound last; without this the quad would sample the texture it draws into.
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    // The source colour is already multiplied by alpha, hence GL_ONE.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 0);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

    glDisable(GL_BLEND);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
    // Releasing the program first lets its deletion take effect at once, and the shaders go with
    // it.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &target);
}
BENCHMARK(BM_ReferenceClearAndOneQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tavrin::bench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double compose = reporter.Seconds("BM_ComposeTenLayersWithDefaultFilter");
    const double reference = reporter.Seconds("BM_ReferenceClearAndOneQuad");
    // Both times are divisors below, so both must be positive. With 10 ms for compositing and 2 ms
    // for the reference, this prints 100 fps, 500 fps and a ratio of 0.200.
    if (compose > 0 && reference > 0) {
        std::printf("compositing: %.2f fps, reference: %.2f fps\n", 1.0 / compose, 1.0 / reference);
        // The compositing frame rate as a fraction of the reference frame rate.
        std::printf("ratio: %.3f\n", reference / compose);
    }
    return 0;
}
