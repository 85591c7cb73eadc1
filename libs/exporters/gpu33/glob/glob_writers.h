/*
 * Declares explicit specializations of EmitterExportWriter::writeBlock, so code that dispatches on
 * block type links to the definitions in the .cpp. They must be visible before the first call that
 * would otherwise instantiate the primary template for the same type.
 */
#pragma once

// The GPU33 writers of the global value kinds, defined in glob_writers.cpp, for the dispatch of
// every kind (writer/kind_writers.cpp).

#include "exporters/gpu33/writer/emitter_export_writer.h"

#include <glm/fwd.hpp>

namespace Plm {

// Forward declarations are enough because the blocks are only passed by reference; the definitions
// need the full types.
class BlockGlobCameraDir;
class BlockGlobEmitterDir;
class BlockGlobEmitterPos;
class BlockGlobEmitterRot;
class BlockGlobEmitterTraveledDist;
class BlockGlobNumParticles;
class BlockGlobSystemTime;
class BlockGlobTime;

} // namespace Plm

namespace Plm::GPU33 {

// The four parameter overloads share one implementation and differ in component count: 4 for a
// quaternion, 3, 2, and 1 for a float, with unused default slots set to zero.
template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::quat>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec3>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec2>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<float>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterTraveledDist& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobCameraDir& block, unsigned int subStep);
// Writes nothing and sets no output name in any section.
template <>
void EmitterExportWriter::writeBlock(const BlockGlobNumParticles& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterRot& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterDir& block, unsigned int subStep);
// In the generate section this yields the position at the start of the step, not the current one.
template <>
void EmitterExportWriter::writeBlock(const BlockGlobEmitterPos& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobSystemTime& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockGlobTime& block, unsigned int subStep);

} // namespace Plm::GPU33
