#pragma once

#include "gl/helpers/error_result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gl::helpers {
class Material;
}

namespace GPU33 {

class RenderStateChanger;

// What the two layer passes of sorted rendering share: a program of their own whose vertices
// capture one word each ("vsoutDepthLayer"), looked up under hashed names, and the state changer.
class LayerMaterial {
public:
    // Releases the program's GL objects; a GL error there is logged, never thrown.
    virtual ~LayerMaterial();

    LayerMaterial(const LayerMaterial&) = delete;
    LayerMaterial& operator=(const LayerMaterial&) = delete;

    void releaseGL();

    gl::helpers::Material& material() { return *program_; }

protected:
    explicit LayerMaterial(RenderStateChanger* changer);

    // Builds the program capturing "vsoutDepthLayer"; a failure comes back as the program's
    // message followed by `failureSentence`.
    gl::helpers::ErrorResult buildCapturing(std::string vertexSource, std::string fragmentSource,
                                            const char* failureSentence);
    // The location of a uniform under its hashed name; -1 when the program lacks it.
    int32_t hashedUniformLocation(const std::string& name) const;
    // Binds a 2D texture to the unit and points the sampler at it.
    void bindSampler(unsigned unit, uint32_t texture, int32_t location);

    RenderStateChanger* stateChanger_;
    std::unique_ptr<gl::helpers::Material> program_;
};

} // namespace GPU33
