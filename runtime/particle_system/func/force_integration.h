#pragma once

#include <cstdint>

namespace Ps {

// Advances position and velocity by dt under a constant force and a drag towards a target
// velocity, whose acceleration is 0.01 x drag x |target - velocity| squared along
// target - velocity. Explicit sub-steps keep drag rate x step at most 0.2; after
// forceMoveMaxSubSteps of them the rest of dt is taken in one implicit step, which stays stable
// for any drag. A drag rate that is not finite (an infinite velocity, for example) skips the drag.
// Nothing changes when dt is not above the smallest normal float; the target is only read when
// drag is above it.
template <class T>
void integrateForceMove(T& position, T& velocity, const T& force, const T& targetVelocity, float drag, float dt);

inline constexpr uint32_t forceMoveMaxSubSteps = 512;

} // namespace Ps
