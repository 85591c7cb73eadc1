#pragma once

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/material_basic.h"

namespace GPU33 {

class RenderStateChanger;

// The drawing pass of a whole effect. Texture units 0 to n-1 hold the effect's n textures (bound by
// the host), unit n the particle data image. Each draw run picks its blend function through one
// of the blending operations, which also keep the colour multiplier uniform in step.
class MaterialRender : public MaterialBasic {
public:
    explicit MaterialRender(RenderStateChanger* changer);

    // Builds the program without a geometry stage and finds its uniform block and uniforms, one
    // sampler of "uniTextures" per texture; a build failure comes back as the program's message and
    // "\nError while initing render material.".
    gl::helpers::ErrorResult init(Context::Api api, bool premultipliedAlpha, std::string vertexSource,
                                  std::string fragmentSource, uint32_t textureCount);
    // Binds the program and the pass's state: no depth test, blending on, the samplers, the
    // particle data image, the context block's binding point and the model matrix (16 floats,
    // column-major). The colour multiplier is uploaded by the first blending operation.
    void bind(uint32_t particlesDataTexture, uint32_t blockBinding, const float* modelMatrix, float colorMultiplier);
    // Turns blending off after the draw; the program stays bound.
    void unbind();

    void applyBlendNormal();
    void applyBlendAdd();
    // Multiply runs use no colour multiplier: the shader reads -1 as that.
    void applyBlendMultiply();
    void setUpdateProcessDelay(uint32_t delay);
    // The effect's time for constructors that read it; the program must be bound.
    void setSystemTime(float seconds);

    void releaseGL() override;

private:
    void uploadColorMultiplier(float value);

    RenderStateChanger* stateChanger_;
    Context::Api api_ = Context::OpenGL33Core;
    bool premultipliedAlpha_ = false;
    uint32_t contextBlockIndex_;
    int32_t particlesDataImageLocation_ = -1;
    int32_t updateProcessDelayLocation_ = -1;
    int32_t colorMultiplierLocation_ = -1;
    int32_t modelMatrixLocation_ = -1;
    int32_t systemTimeLocation_ = -1;
    std::vector<int32_t> textureLocations_;
    float colorMultiplier_ = 0.0f;
    // -100 forces the first upload.
    float uploadedColorMultiplier_ = -100.0f;
};

} // namespace GPU33
