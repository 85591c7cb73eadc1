// Every shader text of the full-screen passes, compiled and linked by glslangValidator under both
// version headers the context uses: the OpenGL ES path is checked here, since no ES context runs.
#include "gpu33/v1.0/runtime/renderer/noise_quad.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include "gl/postprocess/blur_fs_quad.h"
#include "gl/postprocess/downsample_fs_quad.h"
#include "gl/postprocess/full_screen_quad.h"
#include "gl/postprocess/just_texture_fs_quad.h"
#include "gl/postprocess/mix_bloom_fs_quad.h"
#include "gl/postprocess/split_highlights_fs_quad.h"

#include <gtest/gtest.h>

namespace GPU33 {
namespace {

using gl::postprocess::FullScreenQuad;

struct Pass {
    const char* name;
    std::string fragment;
    bool flipY;
};

std::vector<Pass> passes()
{
    using namespace gl::postprocess;
    return {
        {"noise", NoiseQuad::fragmentBody(), false},
        {"just texture", JustTextureFSQuad::fragmentBody(), false},
        {"split highlights", SplitHighlightsFSQuad::fragmentBody(1.0f, 2.0f), false},
        {"mix bloom", MixBloomFSQuad::fragmentBody(1.5f, 4.0f), true},
        {"blur", BlurFSQuad::fragmentBody(), false},
        {"downsample", DownsampleFSQuad::fragmentBody(), false},
    };
}

TEST(ShaderTexts, EveryPassLinksUnderBothHeaders)
{
    for (std::string_view header : Testing::GlslVersions) {
        const std::string version(header);
        for (const Pass& pass : passes()) {
            SCOPED_TRACE(version + ", " + pass.name);
            const Testing::GlslCheck check = Testing::linkGlsl({
                {"vert", FullScreenQuad::vertexText(version.c_str(), pass.flipY)},
                {"frag", FullScreenQuad::fragmentText(version.c_str(), pass.fragment.c_str())},
            });
            EXPECT_TRUE(check.compiled) << check.log;
        }
    }
}

TEST(ShaderTexts, TheQuadVertexStageCompilesFlippedOrNot)
{
    for (std::string_view header : Testing::GlslVersions) {
        for (bool flipY : {false, true}) {
            const std::string text = FullScreenQuad::vertexText(std::string(header).c_str(), flipY);
            const Testing::GlslCheck check = Testing::compileGlsl(text, "vert");
            EXPECT_TRUE(check.compiled) << text << check.log;
        }
    }
}

TEST(ShaderTexts, TheValidatorRefusesABrokenPass)
{
    // The check above could not pass by accident: a stage that reads an undeclared name fails.
    const Testing::GlslCheck check = Testing::linkGlsl({
        {"vert", FullScreenQuad::vertexText("#version 300 es", false)},
        {"frag", FullScreenQuad::fragmentText("#version 300 es", "out vec4 c;\nvoid main() { c = nothing; }\n")},
    });
    EXPECT_FALSE(check.compiled);
}

} // namespace
} // namespace GPU33
