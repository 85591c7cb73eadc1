#pragma once

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <set>
#include <utility>
#include <vector>

namespace PlmTest {

// A checker whose every check records its slot (kind number + 1) and answers yes unless the slot
// is refused.
class RecordingChecker : public Plm::EmitterExportValidityChecker {
public:
    bool checkPositioner(const Plm::BlockPositioner&) override { return record(2); }
    bool checkParamUserUpdater(const Plm::BlockParamUserUpdater&) override { return record(3); }
    bool checkConstructQuads(const Plm::BlockConstructQuads&) override { return record(4); }
    bool checkTermPath(const Plm::BlockTermPath&) override { return record(5); }
    bool checkTermLess(const Plm::BlockTermLess&) override { return record(6); }
    bool checkParamVelocity(const Plm::BlockParamVelocity&) override { return record(7); }
    bool checkParamPosition(const Plm::BlockParamPosition&) override { return record(8); }
    bool checkParamUserQuat(const Plm::BlockParamUserTyped<glm::quat>&) override { return record(9); }
    bool checkParamUserVec3(const Plm::BlockParamUserTyped<glm::vec3>&) override { return record(10); }
    bool checkParamUserVec2(const Plm::BlockParamUserTyped<glm::vec2>&) override { return record(11); }
    bool checkParamUserFloat(const Plm::BlockParamUserTyped<float>&) override { return record(12); }
    bool checkParamLifetime(const Plm::BlockParamLifetime&) override { return record(13); }
    bool checkParamEmitter(const Plm::BlockParamEmitter&) override { return record(14); }
    bool checkGlobEmitterTraveledDist(const Plm::BlockGlobEmitterTraveledDist&) override { return record(15); }
    bool checkGlobCameraDir(const Plm::BlockGlobCameraDir&) override { return record(16); }
    bool checkGlobNumParticles(const Plm::BlockGlobNumParticles&) override { return record(17); }
    bool checkGlobEmitterRot(const Plm::BlockGlobEmitterRot&) override { return record(18); }
    bool checkGlobEmitterDir(const Plm::BlockGlobEmitterDir&) override { return record(19); }
    bool checkGlobEmitterPos(const Plm::BlockGlobEmitterPos&) override { return record(20); }
    bool checkGlobSystemTime(const Plm::BlockGlobSystemTime&) override { return record(21); }
    bool checkGlobTime(const Plm::BlockGlobTime&) override { return record(22); }
    bool checkGlobParamQuat(const Plm::BlockGlobParamTyped<glm::quat>&) override { return record(23); }
    bool checkGlobParamVec3(const Plm::BlockGlobParamTyped<glm::vec3>&) override { return record(24); }
    bool checkGlobParamVec2(const Plm::BlockGlobParamTyped<glm::vec2>&) override { return record(25); }
    bool checkGlobParamFloat(const Plm::BlockGlobParamTyped<float>&) override { return record(26); }
    bool checkGenApproxManual(const Plm::BlockGenApproxManual&) override { return record(27); }
    bool checkGenEvenPeriodic(const Plm::BlockGenEvenPeriodic&) override { return record(28); }
    bool checkGenApproxDistance(const Plm::BlockGenApproxDistance&) override { return record(29); }
    bool checkGenApproxRate(const Plm::BlockGenApproxRate&) override { return record(30); }
    bool checkGenDistance(const Plm::BlockGenDistance&) override { return record(31); }
    bool checkGenPeriodic(const Plm::BlockGenPeriodic&) override { return record(32); }
    bool checkConstructStrip(const Plm::BlockConstructStrip&) override { return record(33); }
    bool checkFuncTransform3(const Plm::BlockFuncTransform3&) override { return record(34); }
    bool checkFuncVec2Rot(const Plm::BlockFuncVec2Rot&) override { return record(35); }
    bool checkFuncRot2Vec(const Plm::BlockFuncRot2Vec&) override { return record(36); }
    bool checkFuncMove(const Plm::BlockFuncMove&) override { return record(37); }
    bool checkFuncConv2to3(const Plm::BlockFuncConv2to3&) override { return record(38); }
    bool checkFuncNoise(const Plm::BlockFuncNoise&) override { return record(39); }
    bool checkFuncTransform(const Plm::BlockFuncTransform&) override { return record(40); }
    bool checkFuncForceMoveVec3(const Plm::BlockFuncForceMove<glm::vec3>&) override { return record(41); }
    bool checkFuncForceMoveVec2(const Plm::BlockFuncForceMove<glm::vec2>&) override { return record(42); }
    bool checkFuncArea(const Plm::BlockFuncArea&) override { return record(43); }
    bool checkFuncCurves(const Plm::BlockFuncCurves&) override { return record(44); }
    bool checkFuncLerpVec3(const Plm::BlockFuncLerp<glm::vec3>&) override { return record(45); }
    bool checkFuncLerpVec2(const Plm::BlockFuncLerp<glm::vec2>&) override { return record(46); }
    bool checkFuncLerpFloat(const Plm::BlockFuncLerp<float>&) override { return record(47); }
    bool checkFuncDirectionVec3(const Plm::BlockFuncDirection<glm::vec3>&) override { return record(48); }
    bool checkFuncDirectionVec2(const Plm::BlockFuncDirection<glm::vec2>&) override { return record(49); }
    bool checkFuncDistribVec3(const Plm::BlockFuncDistrib<glm::vec3>&) override { return record(50); }
    bool checkFuncDistribVec2(const Plm::BlockFuncDistrib<glm::vec2>&) override { return record(51); }
    bool checkFuncDistribFloat(const Plm::BlockFuncDistrib<float>&) override { return record(52); }
    bool checkFuncPath(const Plm::BlockFuncPath&) override { return record(53); }
    bool checkFuncAxisFromRotation(const Plm::BlockFuncAxisFromRotation&) override { return record(54); }
    bool checkFuncRotationFromAxes(const Plm::BlockFuncRotationFromAxes&) override { return record(55); }
    bool checkFuncRotationAxis(const Plm::BlockFuncRotationAxis&) override { return record(56); }
    bool checkFuncRandom(const Plm::BlockFuncRandom&) override { return record(57); }
    bool checkFuncRandomVec(const Plm::BlockFuncRandomVec&) override { return record(58); }
    bool checkFuncSplitVec3(const Plm::BlockFuncSplitVec<glm::vec3>&) override { return record(59); }
    bool checkFuncSplitVec2(const Plm::BlockFuncSplitVec<glm::vec2>&) override { return record(60); }
    bool checkFuncExpression(const Plm::BlockFuncExpression&) override { return record(61); }

    std::vector<int> slots;
    std::set<int> refused;

private:
    bool record(int slot)
    {
        slots.push_back(slot);
        return refused.count(slot) == 0;
    }
};

// A writer whose every overload records its slot (the kind number) and the key.
class RecordingWriter : public Plm::EmitterExportWriterBase {
public:
    void writeBlock(const Plm::BlockPositioner&, unsigned int key) override { record(1, key); }
    void writeBlock(const Plm::BlockParamUserUpdater&, unsigned int key) override { record(2, key); }
    void writeBlock(const Plm::BlockConstructQuads&, unsigned int key) override { record(3, key); }
    void writeBlock(const Plm::BlockTermPath&, unsigned int key) override { record(4, key); }
    void writeBlock(const Plm::BlockTermLess&, unsigned int key) override { record(5, key); }
    void writeBlock(const Plm::BlockParamVelocity&, unsigned int key) override { record(6, key); }
    void writeBlock(const Plm::BlockParamPosition&, unsigned int key) override { record(7, key); }
    void writeBlock(const Plm::BlockParamUserTyped<glm::quat>&, unsigned int key) override { record(8, key); }
    void writeBlock(const Plm::BlockParamUserTyped<glm::vec3>&, unsigned int key) override { record(9, key); }
    void writeBlock(const Plm::BlockParamUserTyped<glm::vec2>&, unsigned int key) override { record(10, key); }
    void writeBlock(const Plm::BlockParamUserTyped<float>&, unsigned int key) override { record(11, key); }
    void writeBlock(const Plm::BlockParamLifetime&, unsigned int key) override { record(12, key); }
    void writeBlock(const Plm::BlockParamEmitter&, unsigned int key) override { record(13, key); }
    void writeBlock(const Plm::BlockGlobEmitterTraveledDist&, unsigned int key) override { record(14, key); }
    void writeBlock(const Plm::BlockGlobCameraDir&, unsigned int key) override { record(15, key); }
    void writeBlock(const Plm::BlockGlobNumParticles&, unsigned int key) override { record(16, key); }
    void writeBlock(const Plm::BlockGlobEmitterRot&, unsigned int key) override { record(17, key); }
    void writeBlock(const Plm::BlockGlobEmitterDir&, unsigned int key) override { record(18, key); }
    void writeBlock(const Plm::BlockGlobEmitterPos&, unsigned int key) override { record(19, key); }
    void writeBlock(const Plm::BlockGlobSystemTime&, unsigned int key) override { record(20, key); }
    void writeBlock(const Plm::BlockGlobTime&, unsigned int key) override { record(21, key); }
    void writeBlock(const Plm::BlockGlobParamTyped<glm::quat>&, unsigned int key) override { record(22, key); }
    void writeBlock(const Plm::BlockGlobParamTyped<glm::vec3>&, unsigned int key) override { record(23, key); }
    void writeBlock(const Plm::BlockGlobParamTyped<glm::vec2>&, unsigned int key) override { record(24, key); }
    void writeBlock(const Plm::BlockGlobParamTyped<float>&, unsigned int key) override { record(25, key); }
    void writeBlock(const Plm::BlockGenApproxManual&, unsigned int key) override { record(26, key); }
    void writeBlock(const Plm::BlockGenEvenPeriodic&, unsigned int key) override { record(27, key); }
    void writeBlock(const Plm::BlockGenApproxDistance&, unsigned int key) override { record(28, key); }
    void writeBlock(const Plm::BlockGenApproxRate&, unsigned int key) override { record(29, key); }
    void writeBlock(const Plm::BlockGenDistance&, unsigned int key) override { record(30, key); }
    void writeBlock(const Plm::BlockGenPeriodic&, unsigned int key) override { record(31, key); }
    void writeBlock(const Plm::BlockConstructStrip&, unsigned int key) override { record(32, key); }
    void writeBlock(const Plm::BlockFuncTransform3&, unsigned int key) override { record(33, key); }
    void writeBlock(const Plm::BlockFuncVec2Rot&, unsigned int key) override { record(34, key); }
    void writeBlock(const Plm::BlockFuncRot2Vec&, unsigned int key) override { record(35, key); }
    void writeBlock(const Plm::BlockFuncMove&, unsigned int key) override { record(36, key); }
    void writeBlock(const Plm::BlockFuncConv2to3&, unsigned int key) override { record(37, key); }
    void writeBlock(const Plm::BlockFuncNoise&, unsigned int key) override { record(38, key); }
    void writeBlock(const Plm::BlockFuncTransform&, unsigned int key) override { record(39, key); }
    void writeBlock(const Plm::BlockFuncForceMove<glm::vec3>&, unsigned int key) override { record(40, key); }
    void writeBlock(const Plm::BlockFuncForceMove<glm::vec2>&, unsigned int key) override { record(41, key); }
    void writeBlock(const Plm::BlockFuncArea&, unsigned int key) override { record(42, key); }
    void writeBlock(const Plm::BlockFuncCurves&, unsigned int key) override { record(43, key); }
    void writeBlock(const Plm::BlockFuncLerp<glm::vec3>&, unsigned int key) override { record(44, key); }
    void writeBlock(const Plm::BlockFuncLerp<glm::vec2>&, unsigned int key) override { record(45, key); }
    void writeBlock(const Plm::BlockFuncLerp<float>&, unsigned int key) override { record(46, key); }
    void writeBlock(const Plm::BlockFuncDirection<glm::vec3>&, unsigned int key) override { record(47, key); }
    void writeBlock(const Plm::BlockFuncDirection<glm::vec2>&, unsigned int key) override { record(48, key); }
    void writeBlock(const Plm::BlockFuncDistrib<glm::vec3>&, unsigned int key) override { record(49, key); }
    void writeBlock(const Plm::BlockFuncDistrib<glm::vec2>&, unsigned int key) override { record(50, key); }
    void writeBlock(const Plm::BlockFuncDistrib<float>&, unsigned int key) override { record(51, key); }
    void writeBlock(const Plm::BlockFuncPath&, unsigned int key) override { record(52, key); }
    void writeBlock(const Plm::BlockFuncAxisFromRotation&, unsigned int key) override { record(53, key); }
    void writeBlock(const Plm::BlockFuncRotationFromAxes&, unsigned int key) override { record(54, key); }
    void writeBlock(const Plm::BlockFuncRotationAxis&, unsigned int key) override { record(55, key); }
    void writeBlock(const Plm::BlockFuncRandom&, unsigned int key) override { record(56, key); }
    void writeBlock(const Plm::BlockFuncRandomVec&, unsigned int key) override { record(57, key); }
    void writeBlock(const Plm::BlockFuncSplitVec<glm::vec3>&, unsigned int key) override { record(58, key); }
    void writeBlock(const Plm::BlockFuncSplitVec<glm::vec2>&, unsigned int key) override { record(59, key); }
    void writeBlock(const Plm::BlockFuncExpression&, unsigned int key) override { record(60, key); }

    std::vector<std::pair<int, unsigned int>> calls;

private:
    void record(int slot, unsigned int key) { calls.emplace_back(slot, key); }
};

} // namespace PlmTest
