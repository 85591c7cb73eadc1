/*
 * Moves a position and velocity through one time step under force and quadratic drag. Strong drag
 * splits the step into shorter ones, with the drag rate worked out again from the new velocity
 * each time. The velocity is updated first and the position then moves with the new velocity.
 */
#include "particle_system/func/force_integration.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace Ps {

namespace {

// Times, drags and squared speeds not above this count as zero, which also turns away negative and
// NaN values.
constexpr float smallestNormal = 1.1754944e-38f;

} // namespace

template <class T>
void integrateForceMove(T& position, T& velocity, const T& force, const T& targetVelocity, float drag, float dt)
{
    const bool hasDrag = drag > smallestNormal;
    float remaining = dt;
    for (uint32_t subStep = 1; remaining > smallestNormal; ++subStep) {
        float step = remaining;
        T acceleration = force;
        if (hasDrag) {
            const T d = targetVelocity - velocity;
            const float m = glm::dot(d, d);
            if (m > smallestNormal) {
                const float rate = drag * 0.01f * std::sqrt(m);
                if (std::isfinite(rate)) {
                    // With drag 100 and a speed difference of 10 the rate is 10; for 0.1 remaining
                    // the product is 1, so the step is cut to 0.2 / 10 = 0.02.
                    if (rate * remaining > 0.2f) {
                        if (subStep >= forceMoveMaxSubSteps) {
                            // Implicit step: v' = v + (force + rate (target - v')) remaining.
                            velocity
                                = (velocity + (force + rate * targetVelocity) * remaining) / (1.0f + rate * remaining);
                            position += velocity * remaining;
                            return;
                        }
                        step = 0.2f / rate;
                    }
                    // The rate already contains the length of d, so multiplying by d makes the
                    // drag grow with the square of the difference.
                    acceleration = force + rate * d;
                }
            }
        }
        velocity += acceleration * step;
        position += velocity * step;
        remaining -= step;
    }
}

// The template body is visible only here, so another vector type needs its own instantiation line.
template void integrateForceMove(glm::vec2&, glm::vec2&, const glm::vec2&, const glm::vec2&, float, float);
template void integrateForceMove(glm::vec3&, glm::vec3&, const glm::vec3&, const glm::vec3&, float, float);

} // namespace Ps
