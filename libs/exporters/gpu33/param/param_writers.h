/*
 * Declares explicit specializations of EmitterExportWriter::writeBlock, one overload per parameter
 * block type. Each use of such a specialization must see its declaration first; otherwise the
 * compiler could instantiate the primary template for the same type, which makes the program
 * ill-formed. The blocks are taken by const reference, so forward declarations and the glm forward
 * header are enough here.
 */
#pragma once

// The GPU33 writers of the parameter kinds, defined in param_writers.cpp, for the dispatch of every
// kind (writer/kind_writers.cpp).

#include "exporters/gpu33/writer/emitter_export_writer.h"

#include <glm/fwd.hpp>

namespace Plm {

class BlockParamEmitter;
class BlockParamLifetime;
class BlockParamPosition;
class BlockParamUserUpdater;
class BlockParamVelocity;
class BlockPositioner;

} // namespace Plm

namespace Plm::GPU33 {

template <>
void EmitterExportWriter::writeBlock(const BlockParamVelocity& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockParamPosition& block, unsigned int subStep);
// A typed user parameter is a separate class for each value type, so the four value types need
// four specializations.
template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::quat>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec3>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec2>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<float>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockPositioner& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockParamUserUpdater& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockParamLifetime& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockParamEmitter& block, unsigned int subStep);

} // namespace Plm::GPU33
