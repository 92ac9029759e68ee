// The set-up exports as the library defines them, on handle cells whose canvas is only a key.
#include <canvora/canvora.h>

#include "CTRContextInfo.h"
#include "TRContextCell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>

namespace {

// Gives each test two handles with separate canvases. The exports work on the process-wide
// registry, so the tests read their results from there.
class SetupExports : public testing::Test {
protected:
    void TearDown() override
    {
        // The registry outlives the test, and the keys are addresses of members that a later
        // fixture may occupy again; records left behind would then appear to belong to it.
        registry()->FreeAll(&m_canvasA);
        registry()->FreeAll(&m_canvasB);
    }

    static CTRContextInfo* registry() { return CTRContextInfo::GetCTRContextInfo(); }

    // Records of one canvas, looked up with that canvas current.
    void* objectOf(TRContext* cell, GLOABL_OBJECT_ID id)
    {
        // Lookup goes by the current context, so this switches it and leaves it switched. A test
        // that checks the current context has to do so before calling this.
        registry()->SetCurrentContext(cell->canvas);
        return registry()->GetObject(id);
    }

    size_t recordsOf(const void* canvas)
    {
        // Counts by comparing keys and leaves the current context alone; each match adds 1.
        size_t n = 0;
        for (const OBJECT_INFO_SAVE& r : registry()->GetRecords())
            n += r.context == canvas;
        return n;
    }

    char m_canvasA = 0;
    char m_canvasB = 0;
    // The pointer is just the address of a char and not a real CPaintCanvas, so code reached from
    // these tests may compare it but not use what it points to.
    TRContext m_cellA{reinterpret_cast<CPaintCanvas*>(&m_canvasA)};
    TRContext m_cellB{reinterpret_cast<CPaintCanvas*>(&m_canvasB)};
};

// Sixteen different values, base to base + 15, so a swapped or missing element shows. The bases
// used here are small whole numbers that a float holds exactly, which allows comparison with ==.
std::array<float, 16> Matrix(float base)
{
    std::array<float, 16> m{};
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = base + static_cast<float>(i);
    return m;
}

struct MatrixCase {
    int which;
    int storedId;  // -1: nothing may be stored
};

// GoogleTest finds this by argument type to print the parameter, so it has to stay in the same
// namespace as MatrixCase.
void PrintTo(const MatrixCase& c, std::ostream* os)
{
    *os << "which " << c.which;
}

// SetupExports already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShaderMatrixIndex : public SetupExports, public testing::WithParamInterface<MatrixCase> {};

TEST_P(ShaderMatrixIndex, StoresOnlyTheThreeMatrices)
{
    const MatrixCase c = GetParam();
    const std::array<float, 16> m = Matrix(100.0f);
    // The result is 0 for every index, even those that store nothing, so only the record count
    // tells an ignored index from a stored one.
    EXPECT_EQ(XRD_Set_GLShaderMatrix(&m_cellA, c.which, m.data()), 0);
    if (c.storedId < 0) {
        EXPECT_EQ(recordsOf(&m_canvasA), 0u);
        return;
    }
    EXPECT_EQ(recordsOf(&m_canvasA), 1u);
    const auto* stored = static_cast<const float*>(objectOf(&m_cellA, static_cast<GLOABL_OBJECT_ID>(c.storedId)));
    // Fatal, because the loop below reads through the pointer.
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, m.data());  // a copy, not the caller's array
    for (size_t i = 0; i < m.size(); ++i)
        EXPECT_EQ(stored[i], m[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(SetupExports, ShaderMatrixIndex,
                         testing::Values(MatrixCase{-1, -1}, MatrixCase{0, OBJECT_PROJECTION_MATRIX},
                                         MatrixCase{1, OBJECT_MODELVIEW_MATRIX}, MatrixCase{2, OBJECT_MVP_MATRIX},
                                         MatrixCase{3, -1}, MatrixCase{-5, -1}, MatrixCase{1000, -1}));

// The same address and a single record together show that the second call writes into the existing
// array. A pointer fetched before it therefore still works and sees the new values.
TEST_F(SetupExports, SecondShaderMatrixOverwritesInPlace)
{
    const std::array<float, 16> first = Matrix(1.0f), second = Matrix(50.0f);
    ASSERT_EQ(XRD_Set_GLShaderMatrix(&m_cellA, 2, first.data()), 0);
    const void* before = objectOf(&m_cellA, OBJECT_MVP_MATRIX);
    ASSERT_EQ(XRD_Set_GLShaderMatrix(&m_cellA, 2, second.data()), 0);
    const auto* after = static_cast<const float*>(objectOf(&m_cellA, OBJECT_MVP_MATRIX));
    EXPECT_EQ(after, before);
    EXPECT_EQ(recordsOf(&m_canvasA), 1u);
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(after[i], second[i]) << i;
}

TEST_F(SetupExports, SecondViewWindowSizeOverwritesInPlace)
{
    ASSERT_EQ(XRD_Set_ViewWindowSize(&m_cellA, 800, 600), 0);
    // The record is read as two ints, width first and then height.
    const auto* before = static_cast<const int*>(objectOf(&m_cellA, OBJECT_SCREENVIEW_SIZE));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before[0], 800);
    EXPECT_EQ(before[1], 600);
    ASSERT_EQ(XRD_Set_ViewWindowSize(&m_cellA, 1920, 1080), 0);
    const auto* after = static_cast<const int*>(objectOf(&m_cellA, OBJECT_SCREENVIEW_SIZE));
    EXPECT_EQ(after, before);
    EXPECT_EQ(after[0], 1920);
    EXPECT_EQ(after[1], 1080);
    EXPECT_EQ(recordsOf(&m_canvasA), 1u);
}

TEST_F(SetupExports, SecondContextObjectOverwritesInPlace)
{
    int context = 0, pixelFormat = 0, otherContext = 0, otherFormat = 0;
    // The two addresses are what gets stored. The test compares them without looking at the ints
    // behind them, so any distinct locals will do.
    void* pair[2] = {&context, &pixelFormat};
    ASSERT_EQ(XRD_Set_CGLContextObject(&m_cellA, pair), 0);
    void** before = static_cast<void**>(objectOf(&m_cellA, OBJECT_CGL_CONTEXT));
    ASSERT_NE(before, nullptr);
    // The array is copied, so the caller's pair may go out of scope after the call.
    EXPECT_NE(before, pair);
    EXPECT_EQ(before[0], &context);
    EXPECT_EQ(before[1], &pixelFormat);
    void* pair2[2] = {&otherContext, &otherFormat};
    ASSERT_EQ(XRD_Set_CGLContextObject(&m_cellA, pair2), 0);
    void** after = static_cast<void**>(objectOf(&m_cellA, OBJECT_CGL_CONTEXT));
    EXPECT_EQ(after, before);
    EXPECT_EQ(after[0], &otherContext);
    EXPECT_EQ(after[1], &otherFormat);
    EXPECT_EQ(recordsOf(&m_canvasA), 1u);
}

// The handle, not the most recently made canvas, decides whose record is written.
TEST_F(SetupExports, EachHandleWritesItsOwnCanvasRecords)
{
    ASSERT_EQ(XRD_Set_ViewWindowSize(&m_cellA, 10, 20), 0);
    ASSERT_EQ(XRD_Set_ViewWindowSize(&m_cellB, 30, 40), 0);
    // Checked right after the call, before any objectOf() switches the context. Writing through a
    // handle is expected to leave that handle's canvas current.
    EXPECT_EQ(registry()->GetCurrentContext(), &m_canvasB);
    ASSERT_EQ(XRD_Set_ViewWindowSize(&m_cellA, 11, 21), 0);
    EXPECT_EQ(registry()->GetCurrentContext(), &m_canvasA);

    const auto* a = static_cast<const int*>(objectOf(&m_cellA, OBJECT_SCREENVIEW_SIZE));
    const auto* b = static_cast<const int*>(objectOf(&m_cellB, OBJECT_SCREENVIEW_SIZE));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Separate storage for each canvas: A's second write changed 10, 20 to 11, 21 and left B's 30,
    // 40 alone.
    EXPECT_NE(a, b);
    EXPECT_EQ(a[0], 11);
    EXPECT_EQ(a[1], 21);
    EXPECT_EQ(b[0], 30);
    EXPECT_EQ(b[1], 40);
}

TEST_F(SetupExports, NullHandleOrEmptyCellDoesNothing)
{
    const std::array<float, 16> m = Matrix(0.0f);
    void* pair[2] = {nullptr, nullptr};
    TRContext empty{nullptr};
    // Counts the whole registry, since neither a null handle nor an empty cell has a canvas to
    // count by. The context list is compared as well, so a null canvas that got registered as a
    // context would be noticed.
    const size_t records = registry()->GetRecords().size();
    const size_t contexts = registry()->GetContexts().size();
    for (TRContext* h : {static_cast<TRContext*>(nullptr), &empty}) {
        EXPECT_EQ(XRD_Set_GLShaderMatrix(h, 0, m.data()), -1);
        EXPECT_EQ(XRD_Set_ViewWindowSize(h, 1, 1), -1);
        EXPECT_EQ(XRD_Set_CGLContextObject(h, pair), -1);
    }
    EXPECT_EQ(registry()->GetRecords().size(), records);
    EXPECT_EQ(registry()->GetContexts().size(), contexts);
}

// The handle is valid here, so the -1 comes from the missing array alone, and the canvas must not
// be left with a half-made record.
TEST_F(SetupExports, MissingArraysStoreNothing)
{
    EXPECT_EQ(XRD_Set_GLShaderMatrix(&m_cellA, 0, nullptr), -1);
    EXPECT_EQ(XRD_Set_CGLContextObject(&m_cellA, nullptr), -1);
    EXPECT_EQ(recordsOf(&m_canvasA), 0u);
}

TEST_F(SetupExports, ClosingACanvasFreesItsRecords)
{
    const std::array<float, 16> m = Matrix(3.0f);
    // Null entries are allowed; only a null array is refused. The pair therefore counts as a
    // record below.
    void* pair[2] = {nullptr, nullptr};
    ASSERT_EQ(XRD_Set_GLShaderMatrix(&m_cellA, 0, m.data()), 0);
    ASSERT_EQ(XRD_Set_GLShaderMatrix(&m_cellA, 1, m.data()), 0);
    ASSERT_EQ(XRD_Set_ViewWindowSize(&m_cellA, 5, 5), 0);
    ASSERT_EQ(XRD_Set_CGLContextObject(&m_cellA, pair), 0);
    // Two matrices under different ids, one window size and one context pair make four.
    EXPECT_EQ(recordsOf(&m_canvasA), 4u);
    registry()->FreeAll(&m_canvasA);  // the sanitizer build checks each record's own delete[]
    EXPECT_EQ(recordsOf(&m_canvasA), 0u);
}

}  // namespace
