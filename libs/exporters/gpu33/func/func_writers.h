/*
 * Declares one explicit specialization of writeBlock per function block type, so that a dispatch
 * on the type reaches it instead of the primary template. C++ needs each declared before the first
 * use that would instantiate it, in every translation unit with such a use, so a new kind needs
 * its declaration here as well as its definition. The lookup writers do nothing in the layout
 * section; in the others they emit GLSL and register the result under the block's output key. For
 * the area and the path, subStep picks the operation: the size or length alone is just a literal.
 */
#pragma once

// The GPU33 writers of the function kinds, for the dispatch of every kind (writer/kind_writers.cpp):
// the one-line formulas in formula_writers.cpp, the kinds of several value types in
// func_writers.cpp, the kinds that sample a curve, an area or a path in lookup_writers.cpp.

#include "exporters/gpu33/writer/emitter_export_writer.h"

#include <glm/fwd.hpp>

namespace Plm {

// Incomplete types suffice, since the declarations below take blocks by reference; a source that
// defines a writer must include the block's own header.
class BlockFuncArea;
class BlockFuncAxisFromRotation;
class BlockFuncConv2to3;
class BlockFuncCurves;
class BlockFuncExpression;
class BlockFuncMove;
class BlockFuncNoise;
class BlockFuncPath;
class BlockFuncRandom;
class BlockFuncRandomVec;
class BlockFuncRot2Vec;
class BlockFuncRotationAxis;
class BlockFuncRotationFromAxes;
class BlockFuncTransform;
class BlockFuncTransform3;
class BlockFuncVec2Rot;

} // namespace Plm

namespace Plm::GPU33 {

// formula_writers.cpp
template <>
void EmitterExportWriter::writeBlock(const BlockFuncVec2Rot& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncRot2Vec& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncMove& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncConv2to3& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncTransform& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec3>& block, unsigned int subStep);
// Each value type is a separate specialization: the one for vec3 does not serve vec2.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec2>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<float>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncAxisFromRotation& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncRotationFromAxes& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncRotationAxis& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncRandom& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncRandomVec& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncTransform3& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncNoise& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncExpression& block, unsigned int subStep);

// func_writers.cpp
template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec3>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec2>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec3>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec2>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<float>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec3>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec2>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec3>& block, unsigned int subStep);
template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec2>& block, unsigned int subStep);

// lookup_writers.cpp
template <>
void EmitterExportWriter::writeBlock(const BlockFuncArea& block, unsigned int subStep);
// Ignores subStep and writes all tracks in one call. Each segment's values are followed by a copy
// of its last, which the base indices must count: segments of 15 and 2 samples start at 0 and 16,
// in an array of 19.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncCurves& block, unsigned int subStep);
// Any subStep but SampleOperation sets only the length. Sampling caps the second index at the last
// point: with 5 points, position 4.0 blends point 4 with itself.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncPath& block, unsigned int subStep);

} // namespace Plm::GPU33
