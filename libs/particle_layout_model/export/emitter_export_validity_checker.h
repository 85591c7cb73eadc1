#pragma once

#include "particle_layout_model/blocks/block_kinds_fwd.h"
#include "particle_layout_model/export/export_error.h"

#include <glm/fwd.hpp>

namespace Plm {

class Emitter;

// The target's answers to "can you export this?": one check per block kind, in the export kind
// order (kind number k in slot k + 1). Every answer is yes by default, except that the
// emitter-parameter, area and expression kinds answer with their own export test.
class EmitterExportValidityChecker {
public:
    virtual ~EmitterExportValidityChecker() = default;

    // The C# target's codes of the generator kinds that its version 1.0 refuses.
    enum class CSharpGeneratorCode : int32_t { ApproxRate = 0, ApproxDistance = 1, EvenPeriodic = 2, ApproxManual = 3 };

    // The C# target's record of a refused generator kind, and the text of a code.
    static ExportError validationError(CSharpGeneratorCode code, const boost::uuids::uuid& emitterId,
                                       const boost::uuids::uuid& blockId);
    static std::string validationMessage(int32_t code);

    // Emitter-level test, asked once before the emitter's blocks.
    virtual bool checkEmitter(const Emitter& emitter);

    virtual bool checkPositioner(const BlockPositioner& block);
    virtual bool checkParamUserUpdater(const BlockParamUserUpdater& block);
    virtual bool checkConstructQuads(const BlockConstructQuads& block);
    virtual bool checkTermPath(const BlockTermPath& block);
    virtual bool checkTermLess(const BlockTermLess& block);
    virtual bool checkParamVelocity(const BlockParamVelocity& block);
    virtual bool checkParamPosition(const BlockParamPosition& block);
    virtual bool checkParamUserQuat(const BlockParamUserTyped<glm::quat>& block);
    virtual bool checkParamUserVec3(const BlockParamUserTyped<glm::vec3>& block);
    virtual bool checkParamUserVec2(const BlockParamUserTyped<glm::vec2>& block);
    virtual bool checkParamUserFloat(const BlockParamUserTyped<float>& block);
    virtual bool checkParamLifetime(const BlockParamLifetime& block);
    virtual bool checkParamEmitter(const BlockParamEmitter& block);
    virtual bool checkGlobEmitterTraveledDist(const BlockGlobEmitterTraveledDist& block);
    virtual bool checkGlobCameraDir(const BlockGlobCameraDir& block);
    virtual bool checkGlobNumParticles(const BlockGlobNumParticles& block);
    virtual bool checkGlobEmitterRot(const BlockGlobEmitterRot& block);
    virtual bool checkGlobEmitterDir(const BlockGlobEmitterDir& block);
    virtual bool checkGlobEmitterPos(const BlockGlobEmitterPos& block);
    virtual bool checkGlobSystemTime(const BlockGlobSystemTime& block);
    virtual bool checkGlobTime(const BlockGlobTime& block);
    virtual bool checkGlobParamQuat(const BlockGlobParamTyped<glm::quat>& block);
    virtual bool checkGlobParamVec3(const BlockGlobParamTyped<glm::vec3>& block);
    virtual bool checkGlobParamVec2(const BlockGlobParamTyped<glm::vec2>& block);
    virtual bool checkGlobParamFloat(const BlockGlobParamTyped<float>& block);
    virtual bool checkGenApproxManual(const BlockGenApproxManual& block);
    virtual bool checkGenEvenPeriodic(const BlockGenEvenPeriodic& block);
    virtual bool checkGenApproxDistance(const BlockGenApproxDistance& block);
    virtual bool checkGenApproxRate(const BlockGenApproxRate& block);
    virtual bool checkGenDistance(const BlockGenDistance& block);
    virtual bool checkGenPeriodic(const BlockGenPeriodic& block);
    virtual bool checkConstructStrip(const BlockConstructStrip& block);
    virtual bool checkFuncTransform3(const BlockFuncTransform3& block);
    virtual bool checkFuncVec2Rot(const BlockFuncVec2Rot& block);
    virtual bool checkFuncRot2Vec(const BlockFuncRot2Vec& block);
    virtual bool checkFuncMove(const BlockFuncMove& block);
    virtual bool checkFuncConv2to3(const BlockFuncConv2to3& block);
    virtual bool checkFuncNoise(const BlockFuncNoise& block);
    virtual bool checkFuncTransform(const BlockFuncTransform& block);
    virtual bool checkFuncForceMoveVec3(const BlockFuncForceMove<glm::vec3>& block);
    virtual bool checkFuncForceMoveVec2(const BlockFuncForceMove<glm::vec2>& block);
    virtual bool checkFuncArea(const BlockFuncArea& block);
    virtual bool checkFuncCurves(const BlockFuncCurves& block);
    virtual bool checkFuncLerpVec3(const BlockFuncLerp<glm::vec3>& block);
    virtual bool checkFuncLerpVec2(const BlockFuncLerp<glm::vec2>& block);
    virtual bool checkFuncLerpFloat(const BlockFuncLerp<float>& block);
    virtual bool checkFuncDirectionVec3(const BlockFuncDirection<glm::vec3>& block);
    virtual bool checkFuncDirectionVec2(const BlockFuncDirection<glm::vec2>& block);
    virtual bool checkFuncDistribVec3(const BlockFuncDistrib<glm::vec3>& block);
    virtual bool checkFuncDistribVec2(const BlockFuncDistrib<glm::vec2>& block);
    virtual bool checkFuncDistribFloat(const BlockFuncDistrib<float>& block);
    virtual bool checkFuncPath(const BlockFuncPath& block);
    virtual bool checkFuncAxisFromRotation(const BlockFuncAxisFromRotation& block);
    virtual bool checkFuncRotationFromAxes(const BlockFuncRotationFromAxes& block);
    virtual bool checkFuncRotationAxis(const BlockFuncRotationAxis& block);
    virtual bool checkFuncRandom(const BlockFuncRandom& block);
    virtual bool checkFuncRandomVec(const BlockFuncRandomVec& block);
    virtual bool checkFuncSplitVec3(const BlockFuncSplitVec<glm::vec3>& block);
    virtual bool checkFuncSplitVec2(const BlockFuncSplitVec<glm::vec2>& block);
    virtual bool checkFuncExpression(const BlockFuncExpression& block);

protected:
    EmitterExportValidityChecker() = default;
    EmitterExportValidityChecker(const EmitterExportValidityChecker&) = default;
    EmitterExportValidityChecker& operator=(const EmitterExportValidityChecker&) = default;
};

} // namespace Plm
