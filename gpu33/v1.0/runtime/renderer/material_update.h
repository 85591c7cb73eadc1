#pragma once

#include "gpu33/v1.0/runtime/renderer/material_basic.h"

#include <glm/vec3.hpp>

namespace GPU33 {

class RenderStateChanger;

// The simulation pass of one emitter: its vertex shader runs once per particle slot, reads the
// particle data images and writes the new records through transform feedback, while its points
// add up in the activity image. A program whose generators take the free slots in turn reads each
// slot's rank among the free slots of its instance; before the pass, the same program marks the
// free slots in an image of flags, from which the ranks are counted. Texture units: 0 turbulence
// (3D), 1 the previous activity image, 2 the particle data image being written, 3 the previous
// step's, 5 the free slots' ranks; unit 4 is left active.
class MaterialUpdate : public MaterialBasic {
public:
    explicit MaterialUpdate(RenderStateChanger* changer);

    // Builds the program without a geometry stage and finds its uniforms; a build failure comes
    // back as "Error while initing update material.\n" and the program's message.
    gl::helpers::ErrorResult init(std::string vertexSource, std::string fragmentSource,
                                  const std::vector<std::string>& varyings);
    // Binds the program, and sets the samplers and the step's values (each only when the program
    // has it, but for the two time deltas).
    void bind(float prevDt, float dt, uint32_t randomBase, float systemTime, bool renderHappened,
              bool generatorsPaused);
    // Binds the program again, its values as bind set them, after another pass used another one.
    void use();
    // Whether the program reads the free slots' ranks.
    bool ranksFreeSlots() const { return locations_.freeRanks != -1; }
    // After bind: the next draw only marks the free slots in a flags image of this size, or, for a
    // width of 0, runs the pass.
    void markFreeSlots(uint32_t width, uint32_t height);
    // After bind: the free slots' ranks the pass reads, bound to unit 5 (unit 4 left active).
    void bindFreeRanks(RenderStateChanger& changer, uint32_t rankImage);
    // After bind: begins capturing points into the transform feedback object.
    void beginCapture(uint32_t transformFeedback);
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
        int32_t freeRanks = -1;
        int32_t freeFlags = -1;
    };

    RenderStateChanger* stateChanger_;
    Locations locations_;
};

} // namespace GPU33
