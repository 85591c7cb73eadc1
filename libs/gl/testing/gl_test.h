#pragma once

#include "gl/testing/gl_context.h"

#include <gtest/gtest.h>

namespace gl::testing {

// The first line of the shaders that tests compile on the shared 3.3 core context.
constexpr const char* GlslHeader = "#version 330 core";

// A test that runs with the process's GL context current and no GL error pending, and fails when
// it leaves a GL error behind.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The context every GlTest of the process shares.
    static GlContext& context();
};

} // namespace gl::testing
