/*
 * Assembles the particle systems that the benchmarks run. addMovingEmitter supplies the emitter
 * that movingSystem and busySystem share, while drawnSystem prepares a single burst together with
 * the materials, styles and meshes needed to build geometry. Operations are added before those
 * that link to them, because add returns the index a Link needs.
 */
#include "particle_system/testing/benchmark_effects.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace PsTest {

namespace {

// Particles that move, age and die after a second.
void addMovingEmitter(System& sys, uint32_t count)
{
    Emitter& moving = sys.addEmitter(count);
    // Spawning count particles a second against a life of one second keeps the pool about full.
    moving.generator(op::periodic().rate(static_cast<float>(count)));
    const uint8_t age = moving.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t start = moving.add(op::positionIniter(glm::vec3(0.0f, 1.0f, 0.0f)), {InitChain, InitBurstChain});
    // start is evaluated only at birth, so each update interpolates from the same point and not
    // from the last position: from (0, 1, 0), an age of 0.5 gives (2.5, 3, 0).
    const uint8_t at = moving.add(op::lerp<glm::vec3>(Link{start}, glm::vec3(5.0f, 5.0f, 0.0f), Link{age}), {UpdateChain});
    moving.add(op::positionUpdater(Link{at}), {UpdateChain});
    moving.add(op::terminatorLess(Link{age}, 1.0f));
}

} // namespace

System movingSystem(uint32_t perEmitter)
{
    System sys;
    // One pool as large as busySystem's five together.
    addMovingEmitter(sys, 5 * perEmitter);
    return sys;
}

System busySystem(uint32_t perEmitter)
{
    System sys;
    // At ten times the pool size per second, the periodic emitter fills its pool in about a tenth
    // of a second.
    const float fill = static_cast<float>(perEmitter) * 10.0f;
    addMovingEmitter(sys, perEmitter);
    sys.addEmitter(perEmitter).generator(op::periodic().rate(fill));
    sys.addEmitter(perEmitter).generator(op::approxRate().rate(1000.0f).capacity(perEmitter));
    sys.addEmitter(perEmitter).generator(op::distance().distance(0.001f).burst(4));
    sys.addEmitter(perEmitter).generator(op::approxDistance().distance(0.01f).capacity(perEmitter));
    return sys;
}

System drawnSystem(uint32_t count, GeometryKind kind)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}};
    sys.meshes = {Mesh::quads(count), Mesh::strip(count)};
    Emitter& e = sys.addEmitter(count);
    // The burst fills the whole pool. At a rate of 0.001 the period is 1000 seconds, so the
    // particle count stays fixed over a short run.
    e.generator(op::periodic().startPhase(1.0f).rate(0.001f).burst(count));
    // The generator was added first, so Link{0, 0} reads its output 0. Stored at birth, the value
    // gives each particle its place on the line.
    const uint8_t burst = e.add(op::parameter<float>(Link{0, 0}), {InitChain, InitBurstChain});
    const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(0.0f), glm::vec3(100.0f, 20.0f, 5.0f), Link{burst}),
        {InitChain, InitBurstChain});
    e.add(op::positionUpdater(Link{at}), {InitChain, InitBurstChain});
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    const uint8_t turn = e.add(op::constant(glm::angleAxis(0.3f, glm::vec3(0.0f, 1.0f, 0.0f))));
    switch (kind) {
    case GeometryKind::FacedQuads:
        e.add(op::quads().angle(Link{age}).size(2.0f).color(glm::vec3(1.0f, 0.5f, 0.2f)));
        break;
    case GeometryKind::FreeQuads:
        e.add(op::quads().freeRotation(Link{turn}).size(glm::vec2(2.0f, 1.0f)));
        break;
    case GeometryKind::Strips:
        e.add(op::strip().mesh(1).size(0.5f).texRep(3.0f));
        break;
    }
    return sys;
}

} // namespace PsTest
