#pragma once

// The sixty block kinds, in the export kind order (kind number 1 first).
namespace Plm {

class Block;
class BlockPositioner;
class BlockParamUserUpdater;
class BlockConstructQuads;
class BlockTermPath;
class BlockTermLess;
class BlockParamVelocity;
class BlockParamPosition;
template <typename T>
class BlockParamUserTyped;
class BlockParamLifetime;
class BlockParamEmitter;
class BlockGlobEmitterTraveledDist;
class BlockGlobCameraDir;
class BlockGlobNumParticles;
class BlockGlobEmitterRot;
class BlockGlobEmitterDir;
class BlockGlobEmitterPos;
class BlockGlobSystemTime;
class BlockGlobTime;
template <typename T>
class BlockGlobParamTyped;
class BlockGenApproxManual;
class BlockGenEvenPeriodic;
class BlockGenApproxDistance;
class BlockGenApproxRate;
class BlockGenDistance;
class BlockGenPeriodic;
class BlockConstructStrip;
class BlockFuncTransform3;
class BlockFuncVec2Rot;
class BlockFuncRot2Vec;
class BlockFuncMove;
class BlockFuncConv2to3;
class BlockFuncNoise;
class BlockFuncTransform;
template <typename T>
class BlockFuncForceMove;
class BlockFuncArea;
class BlockFuncCurves;
template <typename T>
class BlockFuncLerp;
template <typename T>
class BlockFuncDirection;
template <typename T>
class BlockFuncDistrib;
class BlockFuncPath;
class BlockFuncAxisFromRotation;
class BlockFuncRotationFromAxes;
class BlockFuncRotationAxis;
class BlockFuncRandom;
class BlockFuncRandomVec;
template <typename T>
class BlockFuncSplitVec;
class BlockFuncExpression;

} // namespace Plm
