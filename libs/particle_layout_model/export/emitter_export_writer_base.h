#pragma once

#include "particle_layout_model/blocks/block_kinds_fwd.h"

#include <glm/fwd.hpp>

namespace Plm {

// A target's writer of block operations: one writeBlock per block kind, in the export kind order
// (kind number k in slot k). The key tells which of the block's operations is written; it is 0
// unless the kind makes several operations.
class EmitterExportWriterBase {
public:
    virtual ~EmitterExportWriterBase() = default;

    virtual void writeBlock(const BlockPositioner& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamUserUpdater& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockConstructQuads& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockTermPath& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockTermLess& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamVelocity& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamPosition& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamUserTyped<glm::quat>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamUserTyped<glm::vec3>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamUserTyped<glm::vec2>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamUserTyped<float>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamLifetime& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockParamEmitter& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobEmitterTraveledDist& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobCameraDir& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobNumParticles& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobEmitterRot& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobEmitterDir& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobEmitterPos& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobSystemTime& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobTime& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobParamTyped<glm::quat>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobParamTyped<glm::vec3>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobParamTyped<glm::vec2>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGlobParamTyped<float>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGenApproxManual& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGenEvenPeriodic& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGenApproxDistance& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGenApproxRate& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGenDistance& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockGenPeriodic& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockConstructStrip& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncTransform3& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncVec2Rot& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncRot2Vec& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncMove& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncConv2to3& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncNoise& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncTransform& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncForceMove<glm::vec3>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncForceMove<glm::vec2>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncArea& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncCurves& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncLerp<glm::vec3>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncLerp<glm::vec2>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncLerp<float>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncDirection<glm::vec3>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncDirection<glm::vec2>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncDistrib<glm::vec3>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncDistrib<glm::vec2>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncDistrib<float>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncPath& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncAxisFromRotation& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncRotationFromAxes& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncRotationAxis& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncRandom& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncRandomVec& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncSplitVec<glm::vec3>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncSplitVec<glm::vec2>& block, unsigned int key) = 0;
    virtual void writeBlock(const BlockFuncExpression& block, unsigned int key) = 0;

protected:
    EmitterExportWriterBase() = default;
    EmitterExportWriterBase(const EmitterExportWriterBase&) = default;
    EmitterExportWriterBase& operator=(const EmitterExportWriterBase&) = default;
};

} // namespace Plm
