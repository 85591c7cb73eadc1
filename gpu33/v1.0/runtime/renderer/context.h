#pragma once

#include "gpu33/v1.0/runtime/renderer/context_block.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace GPU33 {

class FreeRankPass;
class RenderStateChanger;

// What every GPU33 effect drawn in one OpenGL context shares: the GLSL version header of its
// shaders, a vertex array, the 3D turbulence texture the update shaders sample, the uniform buffer
// of "ContextBlock" (camera and window), and the render state changer. GL objects belong to the
// OpenGL context current at `init`; `releaseGL` and the destructor need it current again.
class Context {
public:
    enum Api : int32_t { OpenGL33Core = 0, OpenGLES30 = 1 };

    // Edge length of the turbulence texture.
    static constexpr uint32_t TurbulenceTextureSize = 64;

    // Uses the changer without owning it; without one, makes and owns a GLRenderStateChanger.
    explicit Context(RenderStateChanger* changer = nullptr);
    // Deletes the owned changer, then the GL objects; a GL error there is logged, never thrown.
    virtual ~Context();

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Makes the GL objects for the api (its version header; "" for an unknown api) and builds the
    // turbulence texture. Returns the shader build error of the turbulence program, nothing on
    // success; GL errors throw gl::helpers::GLCommandException.
    std::optional<std::string> init(Api api, bool premultipliedAlpha);
    // Deletes the GL objects that exist.
    void releaseGL();

    // Stores the camera and window into the context block and uploads it when a value changed
    // (a NaN always counts as changed).
    void setCamera(const glm::vec3& cameraPos, const glm::vec3& cameraDir, const glm::vec3& cameraUp,
                   const glm::vec3& cameraRight, const glm::mat4& viewProjMatrix, uint32_t windowSizeX,
                   uint32_t windowSizeY);
    // Binds the context block's buffer to its binding point.
    void bindContextBlock();
    // Binds the turbulence texture to unit 0 for the update passes; unit 4 is active afterwards.
    void bindTurbulenceTexture();
    // The pass that counts the free slots of an emitter before its update, built at its first use;
    // a build failure throws std::runtime_error with the program's message.
    FreeRankPass& freeRankPass();
    void unbindTurbulenceTexture() {}
    // Hooks around drawing an effect.
    void beginRender() {}
    void endRender() {}

    RenderStateChanger* renderStateChanger() const { return renderStateChanger_; }
    uint32_t vertexArray() const { return vertexArray_; }
    std::string versionHeader() const { return versionHeader_; }
    Api api() const { return api_; }
    uint32_t contextBlockBinding() const { return contextBlockBinding_; }
    // The camera and window last given to setCamera.
    const ContextBlock& contextBlock() const { return block_; }
    bool premultipliedAlpha() const { return premultipliedAlpha_; }
    float colorMultiplier() const { return colorMultiplier_; }
    void setColorMultiplier(float multiplier) { colorMultiplier_ = multiplier; }
    uint32_t turbulenceTextureSize() const { return TurbulenceTextureSize; }

private:
    std::optional<std::string> buildTurbulenceTexture();
    bool hasGLObjects() const;

    std::unique_ptr<RenderStateChanger> ownedChanger_;
    std::unique_ptr<FreeRankPass> freeRankPass_;
    RenderStateChanger* renderStateChanger_;
    Api api_ = OpenGL33Core;
    std::string versionHeader_;
    uint32_t vertexArray_ = 0;
    uint32_t turbulenceTexture_ = 0;
    uint32_t contextBuffer_ = 0;
    uint32_t contextBlockBinding_ = 0;
    ContextBlock block_;
    bool blockDirty_ = true;
    float colorMultiplier_ = 1.0f;
    bool premultipliedAlpha_ = false;
};

} // namespace GPU33
