#pragma once

// Every block kind: its header, and its line in the list of kinds.

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_axis_from_rotation.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_rotation_from_axes.h"
#include "particle_layout_model/blocks/func/block_func_split_vec.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

// Every block kind, one line each, in the export order (a new kind goes at the end):
//     KIND(Name, Class)            a class of its own;
//     KIND(Name, Template, Type)   one value type of a class template.
// Name names the kind's place in the list (the test kit's FuncLerpVec3Slot).
// What is made for every kind is expanded from this list, in the few sources that serve every
// kind: the registry that makes a kind by its saved name, the export dispatch that finds a block's
// kind by its place in the list (export/block_kind_visit.h), the editor's tables of pictures and
// editors, and the test kit's table of every kind. A new kind is its line here and its header's
// include above.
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
