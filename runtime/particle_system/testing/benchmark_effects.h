#pragma once

// The effects the runtime benchmarks run, shared with the tests that pin their results.

#include "particle_system/testing/psbin_builder.h"

#include <cstdint>

namespace PsTest {

// Five emitters with `perEmitter` particles each once their pools have filled: one whose particles
// move, age and die after a second, four that only spawn (by rate, approximate rate, distance and
// approximate distance).
System busySystem(uint32_t perEmitter);
// The busy system's first emitter alone, with five times its particles.
System movingSystem(uint32_t perEmitter);

enum class GeometryKind { FacedQuads, FreeQuads, Strips };

// One emitter of `count` living particles spread along a line, built as camera-facing quads,
// freely rotated quads or a strip.
System drawnSystem(uint32_t count, GeometryKind kind);

} // namespace PsTest
