// The five bloom passes, drawn into float targets and read back against the same sums on the CPU.
#include "gl/postprocess/blur_fs_quad.h"
#include "gl/postprocess/downsample_fs_quad.h"
#include "gl/postprocess/fbo.h"
#include "gl/postprocess/just_texture_fs_quad.h"
#include "gl/postprocess/mix_bloom_fs_quad.h"
#include "gl/postprocess/split_highlights_fs_quad.h"

#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <locale>
#include <memory>

namespace {

using namespace gl::postprocess;

using gl::testing::GlslHeader;
// Allows for rounding differences between the shader's arithmetic and the same sums done here on
// the CPU.
constexpr float Tolerance = 1e-5f;

using Rgba = std::array<float, 4>;

// An RGBA float image, bottom row first.
struct Image {
    int width;
    int height;
    std::vector<float> texels;

    // Reads a texel as a clamp-to-edge texture would: in an image 6 wide, x = 6 gives the texel at
    // x = 5. The image must not be empty, since the clamp needs an upper bound of at least 0.
    Rgba at(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        // Four floats per texel, row by row: (2, 1) in an image 5 wide starts at 4 * (1 * 5 + 2) =
        // 28.
        const float* t = &texels[4 * (y * width + x)];
        return {t[0], t[1], t[2], t[3]};
    }
};

// Distinct values in every channel, some above 1 so that highlights show.
Image pattern(int width, int height, float seed)
{
    Image image{width, height, {}};
    // Rows are the outer loop because at() expects the texels of a whole row to lie side by side.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With seed 0.5, texel (2, 1) has base 0.5 + 0.26 + 0.29 = 1.05 and so holds about
            // (1.05, 0.625, 1.895, 0.27).
            const float base = seed + 0.13f * x + 0.29f * y;
            image.texels.insert(image.texels.end(), {base, 0.5f * base + 0.1f, 2.0f - 0.1f * base, 0.25f + 0.01f * x});
        }
    }
    return image;
}

// Owns the input textures of a test: upload records each name and TearDown deletes them, so a test
// may stop at a failed assertion without cleaning up.
class BloomTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (GLuint texture : textures_) {
            glDeleteTextures(1, &texture);
        }
        GlTest::TearDown();
    }

    GLuint upload(const Image& image)
    {
        textures_.push_back(gl::testing::makeTextureRGBA32F(image.width, image.height, image.texels));
        // With the texture unbound again, a pass can read it only if its own draw binds it.
        glBindTexture(GL_TEXTURE_2D, 0);
        return textures_.back();
    }

    // Runs a pass into a float target of the size and compares every pixel with `expected`.
    void expectPass(int width, int height, const std::function<void()>& draw,
                    const std::function<Rgba(int x, int y)>& expected)
    {
        // A 32-bit float target keeps values above 1 and enough digits for the tolerance; a
        // normalised format would clamp them.
        FBO target(width, height, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
        target.bind();
        draw();
        const std::vector<float> pixels = gl::testing::readPixelsRGBA32F(target.framebuffer(), width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba want = expected(x, y);
                for (int c = 0; c < 4; ++c) {
                    // Both arrays start at the bottom row, so no flip is needed: channel 3 of
                    // pixel (2, 1) at width 5 is float 31.
                    EXPECT_NEAR(pixels[4 * (y * width + x) + c], want[c], Tolerance)
                        << "pixel " << x << "," << y << " channel " << c;
                }
            }
        }
    }

private:
    std::vector<GLuint> textures_;
};

// The target has the texture's size, so each pixel centre falls on a texel centre and one texel is
// expected per pixel.
TEST_F(BloomTest, JustTextureCopiesTheColour)
{
    const Image image = pattern(5, 3, 0.0f);
    const GLuint texture = upload(image);
    JustTextureFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader).failed);
    expectPass(
        5, 3, [&] { pass.draw(texture); },
        [&](int x, int y) {
            const Rgba t = image.at(x, y);
            // The source alpha starts at 0.25, so an expected 1 shows that the pass replaces it.
            return Rgba{t[0], t[1], t[2], 1.0f};
        });
}

TEST_F(BloomTest, SplitHighlightsKeepsTheExcessBrightness)
{
    const Image image = pattern(6, 4, 0.5f);
    const GLuint texture = upload(image);
    SplitHighlightsFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader, 2.0f, 3.0f).failed);
    expectPass(
        6, 4, [&] { pass.draw(texture); },
        [&](int x, int y) {
            const Rgba t = image.at(x, y);
            const float color[3] = {t[0] / 2, t[1] / 2, t[2] / 2};
            // These weights repeat those in the shader text, so a change to one has to be made in
            // the other.
            const float brightness = color[0] * 0.2126f + color[1] * 0.7152f + color[2] * 0.0722f;
            const float keep = 3.0f * std::max(brightness - 1.0f, 0.0f);
            return Rgba{color[0] * keep, color[1] * keep, color[2] * keep, 1.0f};
        });
}

TEST_F(BloomTest, SplitHighlightsWritesItsMultipliersAsConstants)
{
    const std::string expected = "const mediump float inMultiplier = 1.000000;\n"
                                 "const mediump float outMultiplier = 2.000000;\n";
    // Only the start of the text is compared, which leaves the shader body free to change.
    EXPECT_EQ(SplitHighlightsFSQuad::fragmentBody(1.0f, 2.0f).substr(0, expected.size()), expected);
    // The float's own value, to six decimals.
    const std::string mix = "const mediump float mainTexColorMultiplier = 0.500000;\n"
                            "const mediump float downsampleColorMultiplier = 1234.567749;\n";
    EXPECT_EQ(MixBloomFSQuad::fragmentBody(0.5f, 1234.5678f).substr(0, mix.size()), mix);

    // A decimal comma in the program's locale changes nothing.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the new facet and frees it with its last user, so there is no
    // delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const std::string body = SplitHighlightsFSQuad::fragmentBody(1.0f, 2.0f);
    // The global locale is put back before the check, so that neither its message nor later tests
    // run with the comma.
    std::locale::global(previous);
    EXPECT_EQ(body.substr(0, expected.size()), expected);
}

TEST_F(BloomTest, MixBloomAddsTheHighlightsToTheColour)
{
    const Image colour = pattern(4, 4, 0.1f);
    const std::array<Image, 4> highlights = {pattern(4, 4, 1.0f), pattern(4, 4, 2.0f), pattern(4, 4, 3.0f),
                                             pattern(4, 4, 4.0f)};
    const GLuint colourTexture = upload(colour);
    std::array<uint32_t, 4> highlightTextures{};
    for (size_t i = 0; i < 4; ++i) {
        highlightTextures[i] = upload(highlights[i]);
    }
    // The flip is part of the vertex text, so each direction needs a pass of its own.
    for (bool flipY : {false, true}) {
        SCOPED_TRACE(flipY);
        MixBloomFSQuad pass;
        ASSERT_FALSE(pass.init(GlslHeader, flipY, 2.0f, 4.0f).failed);
        expectPass(
            4, 4, [&] { pass.draw(colourTexture, highlightTextures); },
            [&](int x, int y) {
                // The target has four rows, so a flipped pass shows row 3 at y = 0 and row 0 at y
                // = 3.
                const int row = flipY ? 3 - y : y;
                // For red at (0, 0) without a flip this gives 0.1 / 2 = 0.05, and the highlights
                // add (1 + 2 + 3 + 4) / 4 = 2.5. Alpha starts at 1 and the loop below leaves it
                // alone.
                Rgba sum{colour.at(x, row)[0] / 2, colour.at(x, row)[1] / 2, colour.at(x, row)[2] / 2, 1.0f};
                for (const Image& highlight : highlights) {
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += highlight.at(x, row)[c] / 4;
                    }
                }
                return sum;
            });
    }
}

TEST_F(BloomTest, BlurSpreadsAPointByTheKernel)
{
    // One bright texel in the middle of a row; the blur runs along x, one texel per tap.
    constexpr int Width = 16;
    Image image{Width, 1, std::vector<float>(Width * 4, 0.0f)};
    // Texel 8 gets red 1 and green 2, so the two channels must come out in the same ratio. Its
    // distance to either end is more than 6, so the edges do not cut the kernel.
    image.texels[4 * 8 + 0] = 1.0f;
    image.texels[4 * 8 + 1] = 2.0f;
    const GLuint texture = upload(image);
    // One side of a symmetric kernel, indexed by the distance from the centre. The centre plus
    // twice the other six adds up to about 0.98470735, the divisor used below.
    const double weights[7] = {0.14799995865270785, 0.1381585216829127,   0.11238914638104655, 0.0796709335803394,
                               0.04921560421051479, 0.026492655147319005, 0.01242683457883168};
    BlurFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader).failed);
    expectPass(
        Width, 1,
        [&] {
            // The step is in uv units, so 1 / Width moves by exactly one texel along x and 0 keeps
            // the row.
            pass.draw(texture, {1.0f / Width, 0.0f});
        },
        [&](int x, int) {
            const int distance = std::abs(x - 8);
            // Dividing by the sum makes the weights add up to 1: the centre gets 0.148 / 0.98471,
            // about 0.1503. The distance test also keeps the index inside the seven weights.
            const float weight = distance <= 6 ? static_cast<float>(weights[distance] / 0.9847073498) : 0.0f;
            return Rgba{weight, 2 * weight, 0.0f, 1.0f};
        });
}

TEST_F(BloomTest, DownsampleAveragesFourNeighbours)
{
    const Image image = pattern(6, 5, 0.2f);
    const GLuint texture = upload(image);
    DownsampleFSQuad pass;
    ASSERT_FALSE(pass.init(GlslHeader).failed);
    // Drawn at the texture's own size, each pixel averages its texel with the right, upper and
    // diagonal ones (clamped at the edges), in all four channels.
    expectPass(
        6, 5, [&] { pass.draw(texture); },
        [&](int x, int y) {
            Rgba sum{};
            // Red at (0, 0) averages 0.2, 0.33, 0.49 and 0.62 to 0.41. At the corner (5, 4) all
            // four reads clamp to the same texel, so it comes back as it was.
            for (const Rgba& t : {image.at(x, y), image.at(x + 1, y), image.at(x, y + 1), image.at(x + 1, y + 1)}) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += 0.25f * t[c];
                }
            }
            return sum;
        });
}

TEST_F(BloomTest, AnInitFailureComesBackUnchanged)
{
    // An empty header is GLSL 1.10, which knows none of the passes' words.
    JustTextureFSQuad pass;
    const gl::helpers::ErrorResult result = pass.init("");
    EXPECT_TRUE(result.failed);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The rest of the message depends on the driver.
    EXPECT_EQ(result.message.rfind("Error while compiling vertex shader:\n", 0), 0u) << result.message;
}

} // namespace
