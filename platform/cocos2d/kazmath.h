#pragma once
// The 4x4 matrices and the three matrix stacks (model-view, projection, texture) that node transforms are
// pushed on; the canvas views read the top of the first two and hand them, and their product, to the engine.
// Matrices are column-major, as GL takes them.

typedef float kmScalar;
typedef unsigned int kmGLEnum;

struct kmMat4 {
    kmScalar mat[16];
};

#define KM_GL_MODELVIEW 0x1700
#define KM_GL_PROJECTION 0x1701
#define KM_GL_TEXTURE 0x1702

kmMat4* kmMat4Identity(kmMat4* pOut);
kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn);
// pOut = pM1 x pM2 (pM2 applied first); pOut may alias either input.
kmMat4* kmMat4Multiply(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2);
kmMat4* kmMat4Translation(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z);
kmMat4* kmMat4Scaling(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z);
// glOrtho's matrix.
kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, kmScalar left, kmScalar right, kmScalar bottom, kmScalar top,
                                     kmScalar nearVal, kmScalar farVal);
bool kmMat4AreEqual(const kmMat4* a, const kmMat4* b);

void kmGLMatrixMode(kmGLEnum mode);
void kmGLPushMatrix();
// The bottom matrix of a stack is never popped.
void kmGLPopMatrix();
void kmGLLoadIdentity();
void kmGLLoadMatrix(const kmMat4* pIn);
// top = top x pIn.
void kmGLMultMatrix(const kmMat4* pIn);
void kmGLTranslatef(float x, float y, float z);
void kmGLScalef(float x, float y, float z);
void kmGLGetMatrix(kmGLEnum mode, kmMat4* pOut);
// Back to one identity matrix per stack, model-view current.
void kmGLFreeAll();
