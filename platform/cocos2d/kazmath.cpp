/*
 * Builds 4x4 matrices and keeps three stacks of them, one of which is current. The builders write
 * through pOut and return it, so calls can be nested. The stack calls share one process-wide
 * MatrixStacks and change the top of whichever stack kmGLMatrixMode chose last. Translating and
 * scaling multiply a temporary matrix onto that top from the right, so the transform given last
 * acts on points first. Nothing here takes a lock, so callers have to keep to one thread at a
 * time.
 */
#include "kazmath.h"

#include "ccMacros.h"

#include <cstring>
#include <vector>

namespace {

// Each vector holds at least one matrix from construction on, which is why back() is called
// without a check. current points into this same object, so a copied MatrixStacks would still
// point at the original's stacks.
struct MatrixStacks {
    std::vector<kmMat4> modelview;
    std::vector<kmMat4> projection;
    std::vector<kmMat4> texture;
    std::vector<kmMat4>* current = nullptr;

    MatrixStacks() { reset(); }
    void reset()
    {
        kmMat4 identity;
        kmMat4Identity(&identity);
        modelview.assign(1, identity);
        projection.assign(1, identity);
        texture.assign(1, identity);
        current = &modelview;
    }
    std::vector<kmMat4>* stackFor(kmGLEnum mode)
    {
        switch (mode) {
        case KM_GL_MODELVIEW:
            return &modelview;
        case KM_GL_PROJECTION:
            return &projection;
        case KM_GL_TEXTURE:
            return &texture;
        default:
            return nullptr;
        }
    }
};

MatrixStacks& stacks()
{
    static MatrixStacks s;
    return s;
}

} // namespace

kmMat4* kmMat4Identity(kmMat4* pOut)
{
    std::memset(pOut->mat, 0, sizeof(pOut->mat));
    pOut->mat[0] = pOut->mat[5] = pOut->mat[10] = pOut->mat[15] = 1.f;
    return pOut;
}

kmMat4* kmMat4Assign(kmMat4* pOut, const kmMat4* pIn)
{
    if (pOut != pIn)
        std::memcpy(pOut->mat, pIn->mat, sizeof(pOut->mat));
    return pOut;
}

kmMat4* kmMat4Multiply(kmMat4* pOut, const kmMat4* pM1, const kmMat4* pM2)
{
    // The product is gathered in r because pOut may be one of the inputs: kmGLMultMatrix passes
    // the stack top as both, and writing straight into it would spoil elements still to be read.
    kmScalar r[16];
    const kmScalar* a = pM1->mat;
    const kmScalar* b = pM2->mat;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            kmScalar sum = 0.f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            // Element (row, col) sits at col * 4 + row, so row 1 of column 3 is mat[13], the y
            // translation.
            r[col * 4 + row] = sum;
        }
    }
    std::memcpy(pOut->mat, r, sizeof(r));
    return pOut;
}

kmMat4* kmMat4Translation(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    kmMat4Identity(pOut);
    pOut->mat[12] = x;
    pOut->mat[13] = y;
    pOut->mat[14] = z;
    return pOut;
}

kmMat4* kmMat4Scaling(kmMat4* pOut, kmScalar x, kmScalar y, kmScalar z)
{
    kmMat4Identity(pOut);
    pOut->mat[0] = x;
    pOut->mat[5] = y;
    pOut->mat[10] = z;
    return pOut;
}

kmMat4* kmMat4OrthographicProjection(kmMat4* pOut, kmScalar left, kmScalar right, kmScalar bottom, kmScalar top,
                                     kmScalar nearVal, kmScalar farVal)
{
    kmMat4Identity(pOut);
    // Each pair of bounds must differ, since their difference is a divisor. With left 0 and right
    // 200, mat[0] is 0.01 and mat[12] is -1, so x = 0 lands on -1 and x = 200 on 1.
    pOut->mat[0] = 2.f / (right - left);
    pOut->mat[5] = 2.f / (top - bottom);
    pOut->mat[10] = -2.f / (farVal - nearVal);
    pOut->mat[12] = -((right + left) / (right - left));
    pOut->mat[13] = -((top + bottom) / (top - bottom));
    pOut->mat[14] = -((farVal + nearVal) / (farVal - nearVal));
    return pOut;
}

bool kmMat4AreEqual(const kmMat4* a, const kmMat4* b)
{
    // By value: products with zero leave -0.0 where an identity has 0.0.
    for (int i = 0; i < 16; ++i) {
        if (a->mat[i] != b->mat[i])
            return false;
    }
    return true;
}

void kmGLMatrixMode(kmGLEnum mode)
{
    std::vector<kmMat4>* s = stacks().stackFor(mode);
    if (!s) {
        cocos2d::CCLog("kmGLMatrixMode: unknown mode 0x%x ignored", mode);
        return;
    }
    stacks().current = s;
}

void kmGLPushMatrix()
{
    std::vector<kmMat4>& s = *stacks().current;
    s.push_back(s.back());
}

void kmGLPopMatrix()
{
    std::vector<kmMat4>& s = *stacks().current;
    if (s.size() > 1)
        s.pop_back();
    else
        cocos2d::CCLog("kmGLPopMatrix: stack underflow ignored");
}

void kmGLLoadIdentity()
{
    kmMat4Identity(&stacks().current->back());
}

void kmGLLoadMatrix(const kmMat4* pIn)
{
    kmMat4Assign(&stacks().current->back(), pIn);
}

void kmGLMultMatrix(const kmMat4* pIn)
{
    kmMat4& top = stacks().current->back();
    kmMat4Multiply(&top, &top, pIn);
}

void kmGLTranslatef(float x, float y, float z)
{
    kmMat4 t;
    kmMat4Translation(&t, x, y, z);
    kmGLMultMatrix(&t);
}

void kmGLScalef(float x, float y, float z)
{
    kmMat4 s;
    kmMat4Scaling(&s, x, y, z);
    kmGLMultMatrix(&s);
}

void kmGLGetMatrix(kmGLEnum mode, kmMat4* pOut)
{
    std::vector<kmMat4>* s = stacks().stackFor(mode);
    if (!s) {
        // An unknown mode still fills pOut, so the caller never reads an unset matrix.
        kmMat4Identity(pOut);
        return;
    }
    kmMat4Assign(pOut, &s->back());
}

void kmGLFreeAll()
{
    stacks().reset();
}
