#pragma once

#include "gpu33/v1.0/runtime/renderer/material_basic.h"

#include <glm/vec3.hpp>

namespace GPU33 {

class RenderStateChanger;

// The simulation pass of one emitter: its vertex shader runs once per particle slot, reads the
// particle data images and writes the new records through transform feedback, while its points
// add up in the activity image. Texture units: 0 turbulence (3D), 1 the previous activity image,
// 2 the particle data image being written, 3 the previous step's; unit 4 is left active.
class MaterialUpdate : public MaterialBasic {
public:
    explicit MaterialUpdate(RenderStateChanger* changer);

    // Builds the program without a geometry stage and finds its uniforms; a build failure comes
    // back as "Error while initing update material.\n" and the program's message.
    gl::helpers::ErrorResult init(std::string vertexSource, std::string fragmentSource,
                                  const std::vector<std::string>& varyings);
    // Binds the program capturing points into the transform feedback object, and sets the samplers
    // and the step's values (each only when the program has it, but for the two time deltas).
    void bind(uint32_t transformFeedback, float prevDt, float dt, uint32_t randomBase, float systemTime,
              bool renderHappened, bool generatorsPaused);
    // Sets the camera's view direction the simulation reads, when the program has it; call after
    // bind.
    void setCameraDir(const glm::vec3& direction);
    // Ends the emitter's capture; the program stays bound.
    void finishEmitter();

    // Binds the turbulence texture to unit 0 and leaves unit 4 active.
    static void bindTurbulence(RenderStateChanger& changer, uint32_t texture);
    // Binds the step's images to units 1 to 3 and turns additive blending on for the activity image.
    static void bindPassTextures(RenderStateChanger& changer, uint32_t activityImage, uint32_t prevParticlesDataImage,
                                 uint32_t particlesDataImage);
    // Turns blending off after the step.
    static void finishPass(RenderStateChanger& changer);

private:
    struct Locations {
        int32_t dt = -1;
        int32_t prevDt = -1;
        int32_t randomBase = -1;
        int32_t systemTime = -1;
        int32_t cameraDir = -1;
        int32_t renderHappened = -1;
        int32_t generatorsPaused = -1;
        int32_t turbulenceTexture = -1;
        int32_t activityImage = -1;
        int32_t particlesDataImage = -1;
        int32_t prevParticlesDataImage = -1;
    };

    RenderStateChanger* stateChanger_;
    Locations locations_;
};

} // namespace GPU33
