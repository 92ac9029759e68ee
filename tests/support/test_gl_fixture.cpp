/*
 * Checks the headless OpenGL setup that other rendering tests can build on: the kind of context,
 * reading back from an offscreen target, and drawing with a shader. The drawing tests fill a small
 * target and compare chosen pixels with exact colours.
 */
#include "GLTestContext.h"

#include <cstring>

using tavrin::test::GLTest;
using tavrin::test::OffscreenTarget;
using tavrin::test::rgba;

class HeadlessGL : public GLTest {};

TEST_F(HeadlessGL, IsDesktopCompatibilityContext)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Stops the test here, because strstr must not be given a null pointer.
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strstr(version, "OpenGL ES"), nullptr) << version;
    // The version is major times ten plus minor, so 21 means OpenGL 2.1.
    EXPECT_GE(epoxy_gl_version(), 21);
    // Fixed-function state only exists in a compatibility context.
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HeadlessGL, DrawsIntoFramebufferAndReadsBackBottomRowFirst)
{
    OffscreenTarget target(8, 4);
    ASSERT_TRUE(target.complete());
    // The scissor also limits glClear, so it has to be off for the blue to fill the whole target.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Red over the bottom row only.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    auto pixels = target.readPixels();
    ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
    // Byte 0 is red and byte 2 is blue. The first pixel being red shows that the bottom row comes
    // first in memory.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(target.pixel(7, 0), rgba(255, 0, 0, 255));
    EXPECT_EQ(target.pixel(3, 3), rgba(0, 0, 255, 255));
}

TEST_F(HeadlessGL, DrawsATriangleWithAShader)
{
    OffscreenTarget target(16, 16);
    ASSERT_TRUE(target.complete());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    const char* vs = "attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }";
    const char* fs = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";
    auto compile = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint okay = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &okay);
        // An ASSERT would not compile here, as it needs a function returning void.
        EXPECT_TRUE(okay);
        return s;
    };
    GLuint program = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    // A location takes effect only at the next link, so it is bound before glLinkProgram.
    glBindAttribLocation(program, 0, "a_position");
    glLinkProgram(program);
    glUseProgram(program);
    // Client-side arrays: the engine binds no buffer objects.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // With no buffer bound, the last argument of glVertexAttribPointer is an address in client
    // memory, and quad must live until the draw call.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    // Four corners as a strip make two triangles that cover the whole clip area.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);

    // Opposite corners are checked, so a missing triangle would show.
    EXPECT_EQ(target.pixel(0, 0), rgba(0, 255, 0, 255));
    EXPECT_EQ(target.pixel(15, 15), rgba(0, 255, 0, 255));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
