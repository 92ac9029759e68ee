/*
 * Fails a GL test in SetUp, before its body runs, unless the shared context works.
 */
#include "GLTestContext.h"

namespace tavrin::test {

void GLTest::SetUp()
{
    GLTestContext& context = GLTestContext::shared();
    ASSERT_TRUE(context.ok()) << "headless GL unavailable: " << context.error();
    ASSERT_TRUE(context.makeCurrent());
}

} // namespace tavrin::test
