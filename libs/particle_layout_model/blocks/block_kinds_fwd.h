/*
 * Keeps the block kinds in one macro that takes another macro, and applies it here to
 * forward-declare their classes. A user defines a macro of the form KIND(Name, ...) and hands it
 * to PLM_BLOCK_KINDS, which expands it once per line. Nothing is put between the expansions, so
 * the given macro must bring its own semicolon or comma. PLM_BLOCK_KIND_CLASS turns what follows
 * Name into a type: BlockTermPath gives ::Plm::BlockTermPath, while BlockFuncLerp, float gives
 * ::Plm::BlockFuncLerp<float>. The glm forward header lets the vector and quaternion types in
 * those names resolve without the full glm headers.
 */
#pragma once

#include <glm/fwd.hpp>

// Every block kind, one line each, in the export order (a new kind goes at the end):
//     KIND(Name, Class)            a class of its own;
//     KIND(Name, Template, Type)   one value type of a class template.
// Name forms the names of the members that serve the kind (checkFuncLerpVec3). What is made for
// every kind is expanded from this list: the forward declarations below, the export visitors'
// members (EmitterExportWriterBase, EmitterExportValidityChecker), the registry that makes a kind
// by its saved name, and the test kit's table of every kind. blocks/block_kinds.h includes every
// kind's header.
#define PLM_BLOCK_KINDS(KIND)                                                                                          \
    KIND(Positioner, BlockPositioner)                                                                                  \
    KIND(ParamUserUpdater, BlockParamUserUpdater)                                                                      \
    KIND(ConstructQuads, BlockConstructQuads)                                                                          \
    KIND(TermPath, BlockTermPath)                                                                                      \
    KIND(TermLess, BlockTermLess)                                                                                      \
    KIND(ParamVelocity, BlockParamVelocity)                                                                            \
    KIND(ParamPosition, BlockParamPosition)                                                                            \
    KIND(ParamUserQuat, BlockParamUserTyped, glm::quat)                                                                \
    KIND(ParamUserVec3, BlockParamUserTyped, glm::vec3)                                                                \
    KIND(ParamUserVec2, BlockParamUserTyped, glm::vec2)                                                                \
    KIND(ParamUserFloat, BlockParamUserTyped, float)                                                                   \
    KIND(ParamLifetime, BlockParamLifetime)                                                                            \
    KIND(ParamEmitter, BlockParamEmitter)                                                                              \
    KIND(GlobEmitterTraveledDist, BlockGlobEmitterTraveledDist)                                                        \
    KIND(GlobCameraDir, BlockGlobCameraDir)                                                                            \
    KIND(GlobNumParticles, BlockGlobNumParticles)                                                                      \
    KIND(GlobEmitterRot, BlockGlobEmitterRot)                                                                          \
    KIND(GlobEmitterDir, BlockGlobEmitterDir)                                                                          \
    KIND(GlobEmitterPos, BlockGlobEmitterPos)                                                                          \
    KIND(GlobSystemTime, BlockGlobSystemTime)                                                                          \
    KIND(GlobTime, BlockGlobTime)                                                                                      \
    KIND(GlobParamQuat, BlockGlobParamTyped, glm::quat)                                                                \
    KIND(GlobParamVec3, BlockGlobParamTyped, glm::vec3)                                                                \
    KIND(GlobParamVec2, BlockGlobParamTyped, glm::vec2)                                                                \
    KIND(GlobParamFloat, BlockGlobParamTyped, float)                                                                   \
    KIND(GenApproxManual, BlockGenApproxManual)                                                                        \
    KIND(GenEvenPeriodic, BlockGenEvenPeriodic)                                                                        \
    KIND(GenApproxDistance, BlockGenApproxDistance)                                                                    \
    KIND(GenApproxRate, BlockGenApproxRate)                                                                            \
    KIND(GenDistance, BlockGenDistance)                                                                                \
    KIND(GenPeriodic, BlockGenPeriodic)                                                                                \
    KIND(ConstructStrip, BlockConstructStrip)                                                                          \
    KIND(FuncTransform3, BlockFuncTransform3)                                                                          \
    KIND(FuncVec2Rot, BlockFuncVec2Rot)                                                                                \
    KIND(FuncRot2Vec, BlockFuncRot2Vec)                                                                                \
    KIND(FuncMove, BlockFuncMove)                                                                                      \
    KIND(FuncConv2to3, BlockFuncConv2to3)                                                                              \
    KIND(FuncNoise, BlockFuncNoise)                                                                                    \
    KIND(FuncTransform, BlockFuncTransform)                                                                            \
    KIND(FuncForceMoveVec3, BlockFuncForceMove, glm::vec3)                                                             \
    KIND(FuncForceMoveVec2, BlockFuncForceMove, glm::vec2)                                                             \
    KIND(FuncArea, BlockFuncArea)                                                                                      \
    KIND(FuncCurves, BlockFuncCurves)                                                                                  \
    KIND(FuncLerpVec3, BlockFuncLerp, glm::vec3)                                                                       \
    KIND(FuncLerpVec2, BlockFuncLerp, glm::vec2)                                                                       \
    KIND(FuncLerpFloat, BlockFuncLerp, float)                                                                          \
    KIND(FuncDirectionVec3, BlockFuncDirection, glm::vec3)                                                             \
    KIND(FuncDirectionVec2, BlockFuncDirection, glm::vec2)                                                             \
    KIND(FuncDistribVec3, BlockFuncDistrib, glm::vec3)                                                                 \
    KIND(FuncDistribVec2, BlockFuncDistrib, glm::vec2)                                                                 \
    KIND(FuncDistribFloat, BlockFuncDistrib, float)                                                                    \
    KIND(FuncPath, BlockFuncPath)                                                                                      \
    KIND(FuncAxisFromRotation, BlockFuncAxisFromRotation)                                                              \
    KIND(FuncRotationFromAxes, BlockFuncRotationFromAxes)                                                              \
    KIND(FuncRotationAxis, BlockFuncRotationAxis)                                                                      \
    KIND(FuncRandom, BlockFuncRandom)                                                                                  \
    KIND(FuncRandomVec, BlockFuncRandomVec)                                                                            \
    KIND(FuncSplitVec3, BlockFuncSplitVec, glm::vec3)                                                                  \
    KIND(FuncSplitVec2, BlockFuncSplitVec, glm::vec2)                                                                  \
    KIND(FuncExpression, BlockFuncExpression)

// The class of a line's Class or Template, Type, named from any namespace:
// PLM_BLOCK_KIND_CLASS(__VA_ARGS__) in a macro given to PLM_BLOCK_KINDS as KIND(Name, ...).
#define PLM_BLOCK_KIND_CLASS(Class, ...) ::Plm::Class __VA_OPT__(<__VA_ARGS__>)

namespace Plm {

// Declared by hand because Block is not a kind and has no line in the list. Block and the classes
// below are incomplete until their own headers are included: pointers and references to them can
// be declared, but creating one, calling a member or converting a kind's pointer to Block* needs
// the definition, as a forward declaration does not show the inheritance. Take care with ownership
// too: deleting through a pointer to an incomplete class can compile and still be undefined, so
// code that destroys a block has to see the full class.
class Block;

// Name is ignored, and a Type counts only by being present. __VA_OPT__ keeps its contents when
// something follows Class and drops them otherwise: TermPath, BlockTermPath declares a plain
// class, while FuncLerpFloat, BlockFuncLerp, float declares BlockFuncLerp as a template and
// discards float. This fixes the shape of a listed template: one type parameter, in namespace Plm.
// A template with a second parameter, or with a value as its parameter, would conflict with the
// declaration made here once its own header is included. The semicolon belongs to the macro
// because the list supplies none.
#define PLM_DECLARE_BLOCK_KIND(Name, Class, ...) __VA_OPT__(template <typename T>) class Class;
// A template is declared again for each line that names it: BlockFuncLerp comes out three times,
// for glm::vec3, glm::vec2 and float, and BlockParamUserTyped four times. C++ accepts the repeats
// because they are identical, but a default template argument added to the macro would break them,
// since a default may not be given twice in one scope. List order has no effect on these
// declarations, though it matters to the export. A misspelt class name is accepted here as a new
// class and fails only where the full type is needed.
PLM_BLOCK_KINDS(PLM_DECLARE_BLOCK_KIND)
#undef PLM_DECLARE_BLOCK_KIND

} // namespace Plm
