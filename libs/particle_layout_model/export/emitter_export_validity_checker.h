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

    // The operation of the block's own kind, chosen by overload: what a kind's checkExport calls.
    bool checkBlock(const BlockPositioner& block) { return checkPositioner(block); }
    bool checkBlock(const BlockParamUserUpdater& block) { return checkParamUserUpdater(block); }
    bool checkBlock(const BlockConstructQuads& block) { return checkConstructQuads(block); }
    bool checkBlock(const BlockTermPath& block) { return checkTermPath(block); }
    bool checkBlock(const BlockTermLess& block) { return checkTermLess(block); }
    bool checkBlock(const BlockParamVelocity& block) { return checkParamVelocity(block); }
    bool checkBlock(const BlockParamPosition& block) { return checkParamPosition(block); }
    bool checkBlock(const BlockParamUserTyped<glm::quat>& block) { return checkParamUserQuat(block); }
    bool checkBlock(const BlockParamUserTyped<glm::vec3>& block) { return checkParamUserVec3(block); }
    bool checkBlock(const BlockParamUserTyped<glm::vec2>& block) { return checkParamUserVec2(block); }
    bool checkBlock(const BlockParamUserTyped<float>& block) { return checkParamUserFloat(block); }
    bool checkBlock(const BlockParamLifetime& block) { return checkParamLifetime(block); }
    bool checkBlock(const BlockParamEmitter& block) { return checkParamEmitter(block); }
    bool checkBlock(const BlockGlobEmitterTraveledDist& block) { return checkGlobEmitterTraveledDist(block); }
    bool checkBlock(const BlockGlobCameraDir& block) { return checkGlobCameraDir(block); }
    bool checkBlock(const BlockGlobNumParticles& block) { return checkGlobNumParticles(block); }
    bool checkBlock(const BlockGlobEmitterRot& block) { return checkGlobEmitterRot(block); }
    bool checkBlock(const BlockGlobEmitterDir& block) { return checkGlobEmitterDir(block); }
    bool checkBlock(const BlockGlobEmitterPos& block) { return checkGlobEmitterPos(block); }
    bool checkBlock(const BlockGlobSystemTime& block) { return checkGlobSystemTime(block); }
    bool checkBlock(const BlockGlobTime& block) { return checkGlobTime(block); }
    bool checkBlock(const BlockGlobParamTyped<glm::quat>& block) { return checkGlobParamQuat(block); }
    bool checkBlock(const BlockGlobParamTyped<glm::vec3>& block) { return checkGlobParamVec3(block); }
    bool checkBlock(const BlockGlobParamTyped<glm::vec2>& block) { return checkGlobParamVec2(block); }
    bool checkBlock(const BlockGlobParamTyped<float>& block) { return checkGlobParamFloat(block); }
    bool checkBlock(const BlockGenApproxManual& block) { return checkGenApproxManual(block); }
    bool checkBlock(const BlockGenEvenPeriodic& block) { return checkGenEvenPeriodic(block); }
    bool checkBlock(const BlockGenApproxDistance& block) { return checkGenApproxDistance(block); }
    bool checkBlock(const BlockGenApproxRate& block) { return checkGenApproxRate(block); }
    bool checkBlock(const BlockGenDistance& block) { return checkGenDistance(block); }
    bool checkBlock(const BlockGenPeriodic& block) { return checkGenPeriodic(block); }
    bool checkBlock(const BlockConstructStrip& block) { return checkConstructStrip(block); }
    bool checkBlock(const BlockFuncTransform3& block) { return checkFuncTransform3(block); }
    bool checkBlock(const BlockFuncVec2Rot& block) { return checkFuncVec2Rot(block); }
    bool checkBlock(const BlockFuncRot2Vec& block) { return checkFuncRot2Vec(block); }
    bool checkBlock(const BlockFuncMove& block) { return checkFuncMove(block); }
    bool checkBlock(const BlockFuncConv2to3& block) { return checkFuncConv2to3(block); }
    bool checkBlock(const BlockFuncNoise& block) { return checkFuncNoise(block); }
    bool checkBlock(const BlockFuncTransform& block) { return checkFuncTransform(block); }
    bool checkBlock(const BlockFuncForceMove<glm::vec3>& block) { return checkFuncForceMoveVec3(block); }
    bool checkBlock(const BlockFuncForceMove<glm::vec2>& block) { return checkFuncForceMoveVec2(block); }
    bool checkBlock(const BlockFuncArea& block) { return checkFuncArea(block); }
    bool checkBlock(const BlockFuncCurves& block) { return checkFuncCurves(block); }
    bool checkBlock(const BlockFuncLerp<glm::vec3>& block) { return checkFuncLerpVec3(block); }
    bool checkBlock(const BlockFuncLerp<glm::vec2>& block) { return checkFuncLerpVec2(block); }
    bool checkBlock(const BlockFuncLerp<float>& block) { return checkFuncLerpFloat(block); }
    bool checkBlock(const BlockFuncDirection<glm::vec3>& block) { return checkFuncDirectionVec3(block); }
    bool checkBlock(const BlockFuncDirection<glm::vec2>& block) { return checkFuncDirectionVec2(block); }
    bool checkBlock(const BlockFuncDistrib<glm::vec3>& block) { return checkFuncDistribVec3(block); }
    bool checkBlock(const BlockFuncDistrib<glm::vec2>& block) { return checkFuncDistribVec2(block); }
    bool checkBlock(const BlockFuncDistrib<float>& block) { return checkFuncDistribFloat(block); }
    bool checkBlock(const BlockFuncPath& block) { return checkFuncPath(block); }
    bool checkBlock(const BlockFuncAxisFromRotation& block) { return checkFuncAxisFromRotation(block); }
    bool checkBlock(const BlockFuncRotationFromAxes& block) { return checkFuncRotationFromAxes(block); }
    bool checkBlock(const BlockFuncRotationAxis& block) { return checkFuncRotationAxis(block); }
    bool checkBlock(const BlockFuncRandom& block) { return checkFuncRandom(block); }
    bool checkBlock(const BlockFuncRandomVec& block) { return checkFuncRandomVec(block); }
    bool checkBlock(const BlockFuncSplitVec<glm::vec3>& block) { return checkFuncSplitVec3(block); }
    bool checkBlock(const BlockFuncSplitVec<glm::vec2>& block) { return checkFuncSplitVec2(block); }
    bool checkBlock(const BlockFuncExpression& block) { return checkFuncExpression(block); }

protected:
    EmitterExportValidityChecker() = default;
    EmitterExportValidityChecker(const EmitterExportValidityChecker&) = default;
    EmitterExportValidityChecker& operator=(const EmitterExportValidityChecker&) = default;
};

} // namespace Plm
