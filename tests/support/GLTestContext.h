#pragma once
// The gl tests' fixture on the shared headless context.
#include "HeadlessGL.h"

#include <gtest/gtest.h>

namespace tavrin::test {

using GLTestContext = headless::HeadlessGLContext;
using headless::OffscreenTarget;
using headless::rgba;


// gtest fixture: makes the shared context current before each test and fails the test if there is none.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace tavrin::test
