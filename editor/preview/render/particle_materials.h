#pragma once

#include "preview/render/material.h"

#include <memory>

namespace Ple::Preview {

// The preview's five programs, built together in the view's context: the particle materials by
// blending (textured quads use `normal`), and the debug lines and points.
struct ParticleMaterials {
    static constexpr float PointsSize = 3.0f;

    ParticleMaterials();

    Materials::Normal normal;
    Materials::Add add;
    Materials::Multiply multiply;
    Materials::Debug debug;
    Materials::PointsDebug pointsDebug;
};

// A new set, built in member order; MaterialException on the first failure (nothing of the set
// is kept then). Needs the view's GL context current.
std::unique_ptr<ParticleMaterials> initParticleMaterials();

} // namespace Ple::Preview
