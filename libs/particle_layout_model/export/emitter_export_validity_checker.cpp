#include "particle_layout_model/export/emitter_export_validity_checker.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"

namespace Plm {

ExportError EmitterExportValidityChecker::validationError(CSharpGeneratorCode code,
                                                          const boost::uuids::uuid& emitterId,
                                                          const boost::uuids::uuid& blockId)
{
    ExportError error;
    error.code = static_cast<int32_t>(code);
    error.target = "C#";
    error.message = validationMessage(error.code);
    error.emitterId = emitterId;
    error.blockId = blockId;
    return error;
}

std::string EmitterExportValidityChecker::validationMessage(int32_t code)
{
    switch (static_cast<CSharpGeneratorCode>(code)) {
    case CSharpGeneratorCode::ApproxRate:
        return "C# v1.2: 'Approx Rate' generator is not supported. Use C# v1.3 or change generator type.";
    case CSharpGeneratorCode::ApproxDistance:
        return "C# v1.2: 'Approx Distance' generator is not supported. Use C# v1.3 or change generator type.";
    case CSharpGeneratorCode::EvenPeriodic:
        return "C# v1.2: 'Even Periodic' generator is not supported. Use C# v1.3 or change generator type.";
    case CSharpGeneratorCode::ApproxManual:
        return "C# v1.2: 'Approx Manual' generator is not supported. Use C# v1.3 or change generator type.";
    default:
        return "C#: Unknown validation error.";
    }
}

bool EmitterExportValidityChecker::checkEmitter(const Emitter&)
{
    return true;
}

bool EmitterExportValidityChecker::checkPositioner(const BlockPositioner&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamUserUpdater(const BlockParamUserUpdater&)
{
    return true;
}

bool EmitterExportValidityChecker::checkConstructQuads(const BlockConstructQuads&)
{
    return true;
}

bool EmitterExportValidityChecker::checkTermPath(const BlockTermPath&)
{
    return true;
}

bool EmitterExportValidityChecker::checkTermLess(const BlockTermLess&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamVelocity(const BlockParamVelocity&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamPosition(const BlockParamPosition&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamUserQuat(const BlockParamUserTyped<glm::quat>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamUserVec3(const BlockParamUserTyped<glm::vec3>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamUserVec2(const BlockParamUserTyped<glm::vec2>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamUserFloat(const BlockParamUserTyped<float>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkParamEmitter(const BlockParamEmitter& block)
{
    return block.attachedEmitterEnabled();
}

bool EmitterExportValidityChecker::checkParamLifetime(const BlockParamLifetime&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobEmitterTraveledDist(const BlockGlobEmitterTraveledDist&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobCameraDir(const BlockGlobCameraDir&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobNumParticles(const BlockGlobNumParticles&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobEmitterRot(const BlockGlobEmitterRot&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobEmitterDir(const BlockGlobEmitterDir&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobEmitterPos(const BlockGlobEmitterPos&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobSystemTime(const BlockGlobSystemTime&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobTime(const BlockGlobTime&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobParamQuat(const BlockGlobParamTyped<glm::quat>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobParamVec3(const BlockGlobParamTyped<glm::vec3>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobParamVec2(const BlockGlobParamTyped<glm::vec2>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGlobParamFloat(const BlockGlobParamTyped<float>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGenApproxManual(const BlockGenApproxManual&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGenEvenPeriodic(const BlockGenEvenPeriodic&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGenApproxDistance(const BlockGenApproxDistance&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGenApproxRate(const BlockGenApproxRate&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGenDistance(const BlockGenDistance&)
{
    return true;
}

bool EmitterExportValidityChecker::checkGenPeriodic(const BlockGenPeriodic&)
{
    return true;
}

bool EmitterExportValidityChecker::checkConstructStrip(const BlockConstructStrip&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncTransform3(const BlockFuncTransform3&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncVec2Rot(const BlockFuncVec2Rot&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncRot2Vec(const BlockFuncRot2Vec&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncMove(const BlockFuncMove&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncConv2to3(const BlockFuncConv2to3&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncNoise(const BlockFuncNoise&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncTransform(const BlockFuncTransform&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncForceMoveVec3(const BlockFuncForceMove<glm::vec3>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncForceMoveVec2(const BlockFuncForceMove<glm::vec2>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncCurves(const BlockFuncCurves&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncLerpVec3(const BlockFuncLerp<glm::vec3>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncLerpVec2(const BlockFuncLerp<glm::vec2>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncLerpFloat(const BlockFuncLerp<float>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncDirectionVec3(const BlockFuncDirection<glm::vec3>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncDirectionVec2(const BlockFuncDirection<glm::vec2>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncDistribVec3(const BlockFuncDistrib<glm::vec3>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncDistribVec2(const BlockFuncDistrib<glm::vec2>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncDistribFloat(const BlockFuncDistrib<float>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncPath(const BlockFuncPath&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncAxisFromRotation(const BlockFuncAxisFromRotation&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncRotationFromAxes(const BlockFuncRotationFromAxes&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncRotationAxis(const BlockFuncRotationAxis&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncRandom(const BlockFuncRandom&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncRandomVec(const BlockFuncRandomVec&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncSplitVec3(const BlockFuncSplitVec<glm::vec3>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncSplitVec2(const BlockFuncSplitVec<glm::vec2>&)
{
    return true;
}

bool EmitterExportValidityChecker::checkFuncArea(const BlockFuncArea& block)
{
    return block.hasValidArea();
}

bool EmitterExportValidityChecker::checkFuncExpression(const BlockFuncExpression& block)
{
    return block.isOutputTypeCurrent();
}

} // namespace Plm
