// Fixture and helpers for the GPU tests: the headless context current, the repository's Resources/ as the
// resource root, and a registry context of the test's own that is freed afterwards.
#pragma once

#include <GLTestContext.h>
#include <TempDir.h>
#include <canvora/canvora.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gputest {

class GpuTest : public tavrin::test::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registry objects 8 and 7 for the current context, as the application stores them each frame.
    static void StoreViewSize(int width, int height);
    static void StoreMvpMatrix(const float matrix[16]);
    // An orthographic MVP over a view of that size: pixel (0, 0) at the lower left.
    static void StoreViewOrtho(int width, int height);
};

// RGBA bytes, bottom row first, width x height.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    uint32_t word(int x, int y) const;
};

std::string Describe(uint32_t rgbaWord);
// Largest difference of the four channels.
int ChannelDistance(uint32_t a, uint32_t b);

// A temporary resource folder with a shaders/ subfolder, removed on destruction.
class TempResourceRoot {
public:
    TempResourceRoot();
    const std::string& path() const { return m_dir.path(); }
    // Copies a shipped shader into the folder.
    void copyShader(const std::string& name) const;
    void writeShader(const std::string& name, const std::string& source) const;

private:
    tavrin::test::TempDir m_dir;
};

std::string ShippedShaderPath(const std::string& name);

}  // namespace gputest
