/*
 * Builds and owns the GL objects that effects share: a vertex array, a 3D noise texture and a
 * uniform buffer with the camera. init makes what does not exist yet; the noise is drawn slice by
 * slice on the GPU from random octaves made on the CPU. After that setCamera keeps a CPU copy of
 * the block and uploads it only on a change, and the bind methods hand the buffer and the texture
 * to the passes. releaseGL zeroes the names it deletes, so a later init can build the objects
 * anew.
 */
#include "gpu33/v1.0/runtime/renderer/context.h"

#include "gpu33/v1.0/runtime/renderer/free_ranks.h"
#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"
#include "gpu33/v1.0/runtime/renderer/noise_quad.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/save_restore_render_target.h"

#include "utils/scope/scope_guard.h"

#include <GL/glew.h>

#include <array>
#include <random>
#include <stdexcept>
#include <vector>

namespace GPU33 {

namespace {

constexpr GLsizei TurbulenceSize = static_cast<GLsizei>(Context::TurbulenceTextureSize);
// The octave texture: edge 64 down to 1, four channels; one buffer holds its largest level.
constexpr int OctaveLevels = 7;
constexpr size_t OctaveBufferFloats = 64 * 64 * 64 * 4;
constexpr unsigned NoiseSeed = 10;
constexpr float NoiseStartAmplitude = 1.0f;
constexpr float NoiseAmplitudeMultiplier = 0.7f;

// Capabilities that would change what the noise pass writes; off while it draws, as they were
// afterwards.
class NoisePassCapabilities {
public:
    NoisePassCapabilities()
    {
        for (size_t i = 0; i < Capabilities.size(); ++i) {
            enabled_[i] = glIsEnabled(Capabilities[i]) == GL_TRUE;
            glDisable(Capabilities[i]);
        }
        GL_CHECK();
    }
    ~NoisePassCapabilities()
    {
        for (size_t i = 0; i < Capabilities.size(); ++i) {
            if (enabled_[i]) {
                glEnable(Capabilities[i]);
            }
        }
        // The destructor may run while an exception unwinds, where a second throw would end the
        // program, so a failed check must not get out.
        gl::helpers::runDroppingErrors("GPU33::Context", [] { GL_CHECK(); });
    }
    NoisePassCapabilities(const NoisePassCapabilities&) = delete;
    NoisePassCapabilities& operator=(const NoisePassCapabilities&) = delete;

private:
    // Blending would mix the noise with the undefined texels of the new texture, a scissor could
    // cut the quad short, and rasterizer discard would drop every fragment.
    static constexpr std::array<GLenum, 6> Capabilities = {GL_BLEND,        GL_DEPTH_TEST, GL_STENCIL_TEST,
                                                           GL_SCISSOR_TEST, GL_CULL_FACE,  GL_RASTERIZER_DISCARD};
    std::array<bool, Capabilities.size()> enabled_{};
};

// Works on whatever texture is bound to GL_TEXTURE_3D on the active unit, so the caller binds
// first.
void setTexture3DParameters(GLenum wrap, GLenum minFilter, GLenum magFilter)
{
    for (GLenum coordinate : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glTexParameteri(GL_TEXTURE_3D, coordinate, static_cast<GLint>(wrap));
        GL_CHECK();
    }
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    GL_CHECK();
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    GL_CHECK();
}

// Fills every level of the bound octave texture with fresh random values in [-1, 1), in the
// order glTexImage3D reads them.
void uploadNoiseOctaves()
{
    std::vector<float> values(OctaveBufferFloats);
    // The seed is constant and the standard fixes the output of mt19937, so each build uploads the
    // same octaves.
    std::mt19937 engine(NoiseSeed);
    for (int level = 0; level < OctaveLevels; ++level) {
        const GLsizei edge = TurbulenceSize >> level;
        const size_t count = static_cast<size_t>(edge) * edge * edge * 4;
        for (size_t i = 0; i < count; ++i) {
            // The top 24 bits fit a float exactly: 0 gives -1 and 0xFFFFFF gives 1 - 2^-23, so 1
            // itself is not reached.
            values[i] = static_cast<float>(engine() >> 8) * 0x1p-24f * 2.0f - 1.0f;
        }
        glTexImage3D(GL_TEXTURE_3D, level, GL_RGBA32F, edge, edge, edge, 0, GL_RGBA, GL_FLOAT, values.data());
        GL_CHECK();
    }
}

// Four floats compared at once (GCC and Clang vector extensions): the per-frame call with unchanged
// values stays a handful of instructions.
using Floats4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));

// The fourth lane is a constant 0, so it compares equal for every pair of vec3 values.
Floats4 floats4(const glm::vec3& v)
{
    return Floats4{v.x, v.y, v.z, 0.0f};
}

Floats4 floats4(const glm::vec4& v)
{
    return Floats4{v.x, v.y, v.z, v.w};
}

// Lanes that differ as floats: a NaN always differs, -0 equals 0.
Mask4 differs(Floats4 a, Floats4 b)
{
    return a != b;
}

// Whether the block already holds these values.
bool holds(const ContextBlock& block, const glm::vec3& cameraPos, const glm::vec3& cameraDir, const glm::vec3& cameraUp,
           const glm::vec3& cameraRight, const glm::mat4& viewProjMatrix, uint32_t windowSizeX, uint32_t windowSizeY)
{
    Mask4 difference = differs(floats4(block.cameraPos), floats4(cameraPos))
                       | differs(floats4(block.cameraDir), floats4(cameraDir))
                       | differs(floats4(block.cameraUp), floats4(cameraUp))
                       | differs(floats4(block.cameraRight), floats4(cameraRight));
    for (int column = 0; column < 4; ++column) {
        difference |= differs(floats4(block.viewProjMatrix[column]), floats4(viewProjMatrix[column]));
    }
    // A differing lane is all ones and an equal one is 0, so the combined mask is 0 only when all
    // eight compared vectors match.
    const int32_t any = difference[0] | difference[1] | difference[2] | difference[3];
    return any == 0 && block.windowSizeX == windowSizeX && block.windowSizeY == windowSizeY;
}

} // namespace

// ownedChanger_ is declared before renderStateChanger_ and is therefore ready when its pointer is
// read here. With a changer passed in, ownedChanger_ stays empty and the caller must keep that
// changer alive.
Context::Context(RenderStateChanger* changer)
    : ownedChanger_(changer ? nullptr : std::make_unique<GLRenderStateChanger>())
    , renderStateChanger_(changer ? changer : ownedChanger_.get())
{
}

Context::~Context()
{
    // If the changer was owned, renderStateChanger_ dangles from here on, so releaseGL must not go
    // through it.
    ownedChanger_.reset();
    // Each pass deletes at least one more object before a check can throw, so this ends.
    while (hasGLObjects()) {
        gl::helpers::runDroppingErrors("GPU33::Context", [this] { releaseGL(); });
    }
}

bool Context::hasGLObjects() const
{
    return vertexArray_ != 0 || turbulenceTexture_ != 0 || contextBuffer_ != 0 || freeRankPass_ != nullptr;
}

std::optional<std::string> Context::init(Api api, bool premultipliedAlpha)
{
    // The checks below report this context's errors only.
    gl::helpers::clearGLErrors();
    api_ = api;
    premultipliedAlpha_ = premultipliedAlpha;
    if (api == OpenGL33Core) {
        versionHeader_ = "#version 330 core";
    } else if (api == OpenGLES30) {
        versionHeader_ = "#version 300 es";
    }
    if (vertexArray_ == 0) {
        glGenVertexArrays(1, &vertexArray_);
        GL_CHECK();
    }
    if (std::optional<std::string> error = buildTurbulenceTexture()) {
        return error;
    }
    if (contextBuffer_ == 0) {
        glGenBuffers(1, &contextBuffer_);
        GL_CHECK();
        glBindBuffer(GL_UNIFORM_BUFFER, contextBuffer_);
        GL_CHECK();
        glBufferData(GL_UNIFORM_BUFFER, sizeof(ContextBlock), nullptr, GL_DYNAMIC_DRAW);
        GL_CHECK();
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        GL_CHECK();
    }
    // A new buffer has undefined contents, so the next setCamera must upload even if its values
    // equal the stored ones.
    blockDirty_ = true;
    return std::nullopt;
}

std::optional<std::string> Context::buildTurbulenceTexture()
{
    if (turbulenceTexture_ != 0) {
        return std::nullopt;
    }
    // The caller's framebuffer and viewport come back, and the temporary objects go, however this ends.
    const gl::helpers::SaveRestoreRenderTarget callersTarget;
    // Locals go in reverse order: first the quad, then the temporary framebuffer and texture, then
    // the capabilities come back, and last the caller's target, which is bound again once the
    // temporary framebuffer is gone.
    const NoisePassCapabilities capabilities;
    GLuint framebuffer = 0;
    GLuint octaves = 0;
    auto deleteTemporaries = utils::onScopeExit([&] {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &octaves);
    });
    RenderStateChanger& changer = *renderStateChanger_;

    glGenFramebuffers(1, &framebuffer);
    GL_CHECK();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GL_CHECK();
    glViewport(0, 0, TurbulenceSize, TurbulenceSize);
    GL_CHECK();

    glGenTextures(1, &turbulenceTexture_);
    GL_CHECK();
    changer.beforeBindTexture(TextureKind3D, turbulenceTexture_);
    glBindTexture(GL_TEXTURE_3D, turbulenceTexture_);
    GL_CHECK();
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, TurbulenceSize, TurbulenceSize, TurbulenceSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    GL_CHECK();
    setTexture3DParameters(GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);

    glGenTextures(1, &octaves);
    GL_CHECK();
    changer.beforeBindTexture(TextureKind3D, octaves);
    glBindTexture(GL_TEXTURE_3D, octaves);
    GL_CHECK();
    // The mipmap filter needs a complete chain of levels from edge 64 down to 1, which
    // uploadNoiseOctaves fills before the first draw. Nearest filtering keeps the random values of
    // neighbouring texels and levels unmixed.
    setTexture3DParameters(GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
    uploadNoiseOctaves();

    NoiseQuad quad;
    if (gl::helpers::ErrorResult built = quad.init(versionHeader_); built.failed) {
        return std::move(built.message);
    }
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    for (uint32_t layer = 0; layer < TurbulenceTextureSize; ++layer) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, turbulenceTexture_, 0,
                                  static_cast<GLint>(layer));
        GL_CHECK();
        glDrawBuffers(1, &attachment);
        GL_CHECK();
        quad.render(changer, octaves, TurbulenceTextureSize, NoiseStartAmplitude, NoiseAmplitudeMultiplier, layer);
    }

    changer.beforeBindTexture(TextureKind3D, turbulenceTexture_);
    glBindTexture(GL_TEXTURE_3D, turbulenceTexture_);
    GL_CHECK();
    // From here the texture is only sampled, so it changes from the nearest, clamped setup to one
    // that tiles and interpolates between texels.
    setTexture3DParameters(GL_REPEAT, GL_LINEAR, GL_LINEAR);
    changer.beforeBindTexture(TextureKind3D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    GL_CHECK();
    return std::nullopt;
}

void Context::releaseGL()
{
    // Its destructor drops the errors it meets.
    freeRankPass_.reset();
    if (vertexArray_ != 0) {
        glDeleteVertexArrays(1, &vertexArray_);
        // The name is zeroed before the check can throw; otherwise the next pass of the
        // destructor's loop would find it again and might not end.
        vertexArray_ = 0;
        GL_CHECK();
    }
    if (turbulenceTexture_ != 0) {
        glDeleteTextures(1, &turbulenceTexture_);
        turbulenceTexture_ = 0;
        GL_CHECK();
    }
    if (contextBuffer_ != 0) {
        glDeleteBuffers(1, &contextBuffer_);
        contextBuffer_ = 0;
        GL_CHECK();
    }
}

void Context::setCamera(const glm::vec3& cameraPos, const glm::vec3& cameraDir, const glm::vec3& cameraUp,
                        const glm::vec3& cameraRight, const glm::mat4& viewProjMatrix, uint32_t windowSizeX,
                        uint32_t windowSizeY)
{
    if (!holds(block_, cameraPos, cameraDir, cameraUp, cameraRight, viewProjMatrix, windowSizeX, windowSizeY)) {
        block_.cameraPos = cameraPos;
        block_.cameraDir = cameraDir;
        block_.cameraUp = cameraUp;
        block_.cameraRight = cameraRight;
        block_.viewProjMatrix = viewProjMatrix;
        block_.windowSizeX = windowSizeX;
        block_.windowSizeY = windowSizeY;
        blockDirty_ = true;
    }
    // The flag also starts out set and is set by init, and it falls only once an upload has passed
    // its checks, so an upload that threw is tried again at the next call even with equal values.
    if (!blockDirty_) {
        return;
    }
    // The checks of the upload report its own errors only; without an upload nothing is read.
    gl::helpers::clearGLErrors();
    glBindBuffer(GL_UNIFORM_BUFFER, contextBuffer_);
    GL_CHECK();
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(ContextBlock), &block_);
    GL_CHECK();
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    GL_CHECK();
    blockDirty_ = false;
}

void Context::bindContextBlock()
{
    gl::helpers::clearGLErrors();
    // The indexed binding refers to the buffer, not to a copy of its data, and the unbinding in
    // setCamera touches only the general binding, so later uploads are seen without binding again.
    glBindBufferBase(GL_UNIFORM_BUFFER, contextBlockBinding_, contextBuffer_);
    GL_CHECK();
}

void Context::bindTurbulenceTexture()
{
    MaterialUpdate::bindTurbulence(*renderStateChanger_, turbulenceTexture_);
}

FreeRankPass& Context::freeRankPass()
{
    // The member is set only after a successful build, so a failure leaves it empty and the next
    // call tries again. init must have run before, since the pass is built with its version
    // header.
    if (!freeRankPass_) {
        auto pass = std::make_unique<FreeRankPass>();
        if (gl::helpers::ErrorResult built = pass->init(versionHeader_); built.failed) {
            throw std::runtime_error("Error while initing the free rank pass.\n" + built.message);
        }
        freeRankPass_ = std::move(pass);
    }
    return *freeRankPass_;
}

} // namespace GPU33
