// One model effect run by both simulations: written as the CPU runtime's binary description and as
// the GPU33 effect source, stepped with the same frames, the quads each builds agree in number,
// place and size. The effects draw no random numbers: their generators shoot the particles
// evenly, each into the slot of its turn, so the GPU's slots of an emitter hold its particles in
// the order the CPU's list of live particles holds them, reversed. The generators that draw
// random numbers are compared by the particles they shoot in all, and the effects whose blocks
// draw them by statistics of their quads.
#include "differential/testing/on_mesa.h"
#include "differential/testing/simulations.h"

#include "exporters/gpu33/testing/gpu33_effects.h"
#include "exporters/gpu33/testing/func_effects.h"
#include "exporters/gpu33/testing/particle_words.h"
#include "exporters/gpu33/testing/sample_effects.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/export_kinds.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/enums.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include "serializer/saver_bin_flex.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "gl/helpers/material.h"
#include "gl/testing/readback.h"

#include "utils/curves/plot.h"

#include <GL/glew.h>

#include <glm/ext/quaternion_float.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>

namespace {

using namespace Plm;
using Gpu33Test::add;

const glm::vec3 Origin(0.0f);
using Gpu33Test::Identity;
// The camera of both: it looks down -z with y up.
const glm::vec3 ViewDirection(0.0f, 0.0f, -1.0f);
const glm::vec3 Up(0.0f, 1.0f, 0.0f);
const glm::vec3 Right(1.0f, 0.0f, 0.0f);

// Slots of the emitter, and the share of them shot a second: one particle every 1/32 s.
constexpr uint32_t Capacity = 64;
constexpr float RatePercent = 50.0f;
// Frames of a length no shot time falls on: 50 shots, none within 0.02 s of the end.
constexpr float FrameTime = 0.0173f;
constexpr int Frames = 90;
constexpr uint32_t Shots = 50;
// Both compute in single precision, in their own order.
constexpr float Tolerance = 1e-4f;

// What one particle draws: the middle of its quad and the lengths of its sides.
struct Quad {
    glm::vec3 centre{0.0f};
    glm::vec2 size{0.0f};
};

std::ostream& operator<<(std::ostream& out, const Quad& quad)
{
    return out << "centre (" << quad.centre.x << ", " << quad.centre.y << ", " << quad.centre.z << "), size ("
               << quad.size.x << ", " << quad.size.y << ")";
}

// How an emitter shoots: its slots, the share of them per second and the particles of one shot.
struct Shooting {
    uint32_t capacity = Capacity;
    float rate = RatePercent;
    float burst = 1.0f;
    // Attached emitters stand in no effect by themselves.
    bool standalone = true;
};

// One emitter at the origin, shot evenly, drawn as quads of "white.png", never ending within the
// run. The row's blocks place and size its quads.
struct Emitted {
    Emitter& emitter;
    BlockGenEvenPeriodic& generator;
    BlockParamLifetime& age;
    BlockPositioner& positioner;
    BlockConstructQuads& quad;
};

Emitted shotEmitter(PlmTest::EffectBuilder& builder, const Shooting& shooting = {}, const std::string& name = "shot")
{
    builder.effect().setSortingOverride(SystemSorting::None);
    Emitter& emitter = builder.addEmitter(true, name);
    emitter.setStandalone(shooting.standalone);
    emitter.setMaxNumParticles(shooting.capacity);
    auto& periodic = add<BlockGenEvenPeriodic>(emitter);
    periodic.setFixedRate(shooting.rate);
    periodic.setBurst(shooting.burst);
    periodic.setStartPhase(1.0f);
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    auto& age = add<BlockParamLifetime>(emitter);
    BlockConstructQuads& quad = add(emitter, BlockConstructQuads::create());
    quad.setTexture(std::string("white.png"));
    quad.setSize(0.1f);
    return {emitter, periodic, age, positioner, quad};
}

// Thrown at (1.5, 2, 0), pulled down, dragged towards a wind along x; their quads turned by 30
// degrees about their middles.
void forces(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    auto& position = add<BlockParamPosition>(e.emitter);
    position.setInitExternal(false);
    auto& velocity = add<BlockParamVelocity>(e.emitter);
    velocity.setInitExternal(false);
    velocity.setInit(glm::vec3(1.5f, 2.0f, 0.0f));
    using Move = BlockFuncForceMove<glm::vec3>;
    auto& move = add<Move>(e.emitter);
    move.setForce(0, glm::vec3(0.0f, -3.0f, 0.0f));
    move.setNumVels(1u);
    move.setVel(0, glm::vec3(0.5f, 0.0f, 0.0f));
    move.setDrag(0.4f);
    e.emitter.connectBlocks(position, BlockParamUser::OutputKey, move, Move::PositionKey);
    e.emitter.connectBlocks(velocity, BlockParamUser::OutputKey, move, Move::VelocityKey);
    auto& positionUpdater = add(e.emitter, std::make_unique<BlockParamUserUpdater>(position));
    auto& velocityUpdater = add(e.emitter, std::make_unique<BlockParamUserUpdater>(velocity));
    e.emitter.connectBlocks(move, Move::MovedPositionKey, positionUpdater, BlockParamUserUpdater::InputKey);
    e.emitter.connectBlocks(move, Move::NewVelocityKey, velocityUpdater, BlockParamUserUpdater::InputKey);
    e.emitter.connectBlocks(position, BlockParamUser::OutputKey, e.positioner, BlockPositioner::PositionKey);
    e.quad.setFacedRotation(30.0f);
}

// Placed and sized by curves of the particle's age.
void curves(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    Plot bent;
    bent.addKey(PlotKeySmooth(0.0f, 0.0f));
    bent.addKey(PlotKeySmooth(1.0f, 1.0f), PlotSegment::bezier({0.6f, 0.8f}, 0.3f, {-0.6f, -0.8f}, 0.3f));
    auto& place = Gpu33Test::addCurves(e.emitter, {Gpu33Test::linearCurve({{0.0f, -1.0f}, {2.0f, 1.0f}}), bent,
                                                   Gpu33Test::linearCurve({{0.0f, 0.5f}, {1.0f, -0.5f}}, true, true)});
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, BlockFuncCurves::InputKey);
    e.emitter.connectBlocks(place, BlockFuncCurves::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& size = Gpu33Test::addCurves(e.emitter, {Gpu33Test::linearCurve({{0.0f, 0.02f}, {0.5f, 0.2f}, {2.0f, 0.1f}})});
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, size, BlockFuncCurves::InputKey);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncCurves::OutputKey, e.quad, BlockConstructQuads::SizeKey);
}

// Along a bent path by their age, their quads hung from a corner.
void path(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    auto& along = add<BlockFuncPath>(e.emitter);
    Path<glm::vec2> bend;
    bend.pushBackLinear({false, glm::vec2(-1.0f, -1.0f)});
    bend.pushBackLinear({false, glm::vec2(0.5f, -0.5f)});
    bend.pushBackLinear({false, glm::vec2(1.0f, 1.0f)});
    along.setPath(bend);
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, along, BlockFuncPath::PositionKey);
    auto& spatial = add<BlockFuncConv2to3>(e.emitter);
    e.emitter.connectBlocks(along, BlockFuncPath::PointKey, spatial, BlockFuncConv2to3::InputKey);
    e.emitter.connectBlocks(spatial, BlockFuncConv2to3::OutputKey, e.positioner, BlockPositioner::PositionKey);
    e.quad.setOrigin(glm::vec2(0.0f, 0.0f));
}

// Rectangles twice as wide as high, hung from a point of their lower edge, moving along x.
void rectangles(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    using T = EnumConnectorType;
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a, 0.5, 0)", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    e.quad.setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    e.quad.setRectSize(glm::vec2(0.2f, 0.1f));
    e.quad.setOrigin(glm::vec2(0.25f, 0.0f));
}

// Placed and sized by formulas of the particle's age.
void placedByFormulas(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    using T = EnumConnectorType;
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a - 0.5, a * a, -a)", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& size = add(e.emitter, PlmTest::expressionBlock("0.05 + abs(a - 1) * 0.1", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, size, 1);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncExpression::OutputKey, e.quad, BlockConstructQuads::SizeKey);
}

void placeByAge(const Emitted& e);

// Quads at their edges: sized by a formula of the age that passes 0 and turns negative (as a length
// 0 and then the length of the negative size), turned by a linked angle, hung from a corner.
void quadsThroughSizeZero(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    using T = EnumConnectorType;
    placeByAge(e);
    auto& size = add(e.emitter, PlmTest::expressionBlock("0.5 - a", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, size, 1);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncExpression::OutputKey, e.quad, BlockConstructQuads::SizeKey);
    auto& angle = add(e.emitter, PlmTest::expressionBlock("a * 90", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, angle, 1);
    e.quad.setFacedRotationExternal(true);
    e.emitter.connectBlocks(angle, BlockFuncExpression::OutputKey, e.quad, BlockConstructQuads::FacedRotationKey);
    e.quad.setOrigin(glm::vec2(1.0f, 1.0f));
}

// Rectangles without height, and rectangles of a linked size with a negative side.
void flatRectangles(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    placeByAge(e);
    e.quad.setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    e.quad.setRectSize(glm::vec2(0.2f, 0.0f));
    const Emitted linked = shotEmitter(builder, {}, "linked");
    using T = EnumConnectorType;
    placeByAge(linked);
    auto& size = add(linked.emitter, PlmTest::expressionBlock("vec2(-0.1, a)", {{"a", T::Float}}));
    linked.emitter.connectBlocks(linked.age, BlockParamLifetime::OutputKey, size, 1);
    linked.quad.setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    linked.quad.setRectSizeExternal(true);
    linked.emitter.connectBlocks(size, BlockFuncExpression::OutputKey, linked.quad, BlockConstructQuads::RectSizeKey);
}

// Quads that grow with the effect's time, which the constructor reads when it builds them.
void timedQuads(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    using T = EnumConnectorType;
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a, 0, 0)", {{"a", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& size = add(e.emitter, PlmTest::expressionBlock("0.05 + t * 0.1", {{"t", T::Float}}));
    e.emitter.connectBlocks(add<BlockGlobSystemTime>(e.emitter), BlockGlobSystemTime::OutputKey, size, 1);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncExpression::OutputKey, e.quad, BlockConstructQuads::SizeKey);
}

// Particles shot in bursts: moved by their age, set apart by their place in the burst, sized by
// the burst, both kept from their birth.
void shotInBursts(PlmTest::EffectBuilder& builder, const Shooting& shooting)
{
    const Emitted e = shotEmitter(builder, shooting);
    using T = EnumConnectorType;
    using G = BlockGenEvenPeriodic;
    const auto born = [&e](int32_t output, const char* name) -> BlockParamUserTyped<float>& {
        auto& param = add<BlockParamUserTyped<float>>(e.emitter);
        param.setName(std::string(name));
        e.emitter.connectBlocks(e.generator, output, param, BlockParamUser::InitKey);
        return param;
    };
    auto& inBurst = born(G::BurstPositionKey, "inBurst");
    auto& burstSize = born(G::BurstSizeKey, "burstSize");
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a, b * 0.3, 0)", {{"a", T::Float}, {"b", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(inBurst, BlockParamUser::OutputKey, place, 2);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& size = add(e.emitter, PlmTest::expressionBlock("s * 0.02", {{"s", T::Float}}));
    e.emitter.connectBlocks(burstSize, BlockParamUser::OutputKey, size, 1);
    e.quad.setSizeExternal(true);
    e.emitter.connectBlocks(size, BlockFuncExpression::OutputKey, e.quad, BlockConstructQuads::SizeKey);
}

// Shots of three as often as the other rows' single particles.
void bursts(PlmTest::EffectBuilder& builder)
{
    // 32 shots a second: the rate is a share of the slots, and each shot takes three of them.
    shotInBursts(builder, {.capacity = 160, .rate = 20.0f, .burst = 3.0f});
}

// A burst of 20 into 8 slots: the first shot takes them all.
void burstBeyondTheSlots(PlmTest::EffectBuilder& builder)
{
    shotInBursts(builder, {.capacity = 8, .rate = 50.0f, .burst = 20.0f});
}

// Moved along x by their age.
void placeByAge(const Emitted& e)
{
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a, 0, 0)", {{"a", EnumConnectorType::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
}

// Eleven shots: the last 0.3125 s after the first, early in a frame that ends more than half a
// shot's time after it.
void fixedShots(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    e.generator.setFixedShotsEnabled(true);
    e.generator.setFixedShots(11.0f);
    placeByAge(e);
}

// The shots until 0.501 s, the last of them at 0.5 s, within a frame that ends after the end time.
void fixedTime(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    e.generator.setFixedTimeEnabled(true);
    e.generator.setFixedTime(0.501f);
    placeByAge(e);
}

// A delay that falls exactly on the start of the twentieth frame of 0.1 s, the sum of nineteen:
// that frame's end less its length rounds below it. Both test the delay against the same sum, and
// the shots start there, ten of them by the end.
void delayOnAStepStart(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder);
    float start = 0.0f;
    for (int i = 0; i < 19; ++i) {
        start += 0.1f;
    }
    e.generator.setStartDelay(start);
    placeByAge(e);
}

// 80 shots a second, faster than the frames, into 16 slots: the slots' turns come round every
// 0.2 s and their particles die before, at 0.15 s.
void cycles(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotEmitter(builder, {.capacity = 16, .rate = 500.0f});
    placeByAge(e);
    auto& end = add<BlockTermLess>(e.emitter);
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, end, BlockTermLess::LesserKey);
    end.setGreater(0.15f);
}

// 1600 shots a second into 16 slots from a phase of 0.3: about 28 shots a frame, beyond the 17 a
// frame takes, the rest dropped. Particles end in the frame after their birth's, and the frame
// after fills the slots again, each with the shot that takes it: placed by the effect's time at
// their birth, the shot's clock.
Emitted shotBeyondTheSlots(PlmTest::EffectBuilder& builder, float burst = 1.0f)
{
    const Emitted e = shotEmitter(builder, {.capacity = 16, .rate = 10000.0f, .burst = burst});
    e.generator.setStartPhase(0.3f);
    using T = EnumConnectorType;
    auto& born = add<BlockParamUserTyped<float>>(e.emitter);
    born.setName(std::string("born"));
    e.emitter.connectBlocks(add<BlockGlobSystemTime>(e.emitter), BlockGlobSystemTime::OutputKey, born,
                            BlockParamUser::InitKey);
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(b * 20, a, 0)", {{"a", T::Float}, {"b", T::Float}}));
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, place, 1);
    e.emitter.connectBlocks(born, BlockParamUser::OutputKey, place, 2);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
    auto& end = add<BlockTermLess>(e.emitter);
    e.emitter.connectBlocks(e.age, BlockParamLifetime::OutputKey, end, BlockTermLess::LesserKey);
    end.setGreater(0.03f);
    return e;
}

// The same until the 75th shot, the seventh of the fifth frame (a frame that fills the slots).
void shotsBeyondTheSlotsUntilACount(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotBeyondTheSlots(builder);
    e.generator.setFixedShotsEnabled(true);
    e.generator.setFixedShots(75.0f);
}

// The same in bursts of three until 0.071 s: two shots of the fifth frame.
void shotsBeyondTheSlotsUntilATime(PlmTest::EffectBuilder& builder)
{
    const Emitted e = shotBeyondTheSlots(builder, 3.0f);
    e.generator.setFixedTimeEnabled(true);
    e.generator.setFixedTime(0.071f);
}

// Carriers moving away from the origin, each with an emitter of its own whose particles rise from
// where their carrier was when they were shot.
Emitted attachedFrom(PlmTest::EffectBuilder& builder, float phase, const char* away = "vec3(a, a * 0.5, 0)")
{
    using T = EnumConnectorType;
    // 16 shots a second from each carrier, room for all of them.
    const Emitted carried = shotEmitter(builder, {.capacity = 32, .rate = 50.0f, .standalone = false}, "carried");
    carried.generator.setStartPhase(phase);
    auto& birth = add<BlockParamPosition>(carried.emitter);
    birth.setInitExternal(false);
    auto& rise = add(carried.emitter,
                     PlmTest::expressionBlock("p + vec3(0, a * 0.5, 0)", {{"p", T::Vec3}, {"a", T::Float}}));
    carried.emitter.connectBlocks(birth, BlockParamUser::OutputKey, rise, 1);
    carried.emitter.connectBlocks(carried.age, BlockParamLifetime::OutputKey, rise, 2);
    carried.emitter.connectBlocks(rise, BlockFuncExpression::OutputKey, carried.positioner,
                                  BlockPositioner::PositionKey);
    carried.quad.setSize(0.04f);
    // 8 carriers a second, none born in the last frame.
    const Emitted carrier = shotEmitter(builder, {.capacity = 16, .rate = 50.0f}, "carrier");
    auto& route = add(carrier.emitter, PlmTest::expressionBlock(away, {{"a", T::Float}}));
    carrier.emitter.connectBlocks(carrier.age, BlockParamLifetime::OutputKey, route, 1);
    carrier.emitter.connectBlocks(route, BlockFuncExpression::OutputKey, carrier.positioner,
                                  BlockPositioner::PositionKey);
    Gpu33Test::attach(carrier.emitter, carried.emitter);
    return carried;
}

// The first shot 0.028 s after its carrier's birth, in the step after that of the birth.
void attached(PlmTest::EffectBuilder& builder)
{
    attachedFrom(builder, 0.55f);
}

// The first shot at its carrier's birth, where the carrier stood at its init (away from the
// origin, where a slot never written holds zeros).
void attachedShotAtBirth(PlmTest::EffectBuilder& builder)
{
    attachedFrom(builder, 1.0f, "vec3(a + 1.0, a * 0.5 - 0.5, 0)");
}

// Delayed by 0.3 s of their carrier's clock, which runs from the carrier's birth: frames of 0.25 s
// start at 0.25 s or 0.125 s of it, never at the delay. As the runtime tests the delay at the start
// of each step, the first shot is at the first step start after the delay, 0.5 s or 0.375 s.
void attachedDelayed(PlmTest::EffectBuilder& builder)
{
    attachedFrom(builder, 1.0f).generator.setStartDelay(0.3f);
}

// Particles of an attached emitter placed where they were born, risen by their age and moved along
// x by `along` of the output `key` of `offset`, ended at `lifetime`.
void risingFrom(Emitter& emitter, BlockParamLifetime& age, BlockPositioner& positioner, const char* along,
                const Block& offset, int32_t key, float lifetime = 0.25f)
{
    using T = EnumConnectorType;
    auto& birth = add<BlockParamPosition>(emitter);
    birth.setInitExternal(false);
    auto& rise = add(emitter, PlmTest::expressionBlock("p + vec3(b, a * 0.5, 0)",
                                                       {{"p", T::Vec3}, {"a", T::Float}, {"b", T::Float}}));
    emitter.connectBlocks(birth, BlockParamUser::OutputKey, rise, 1);
    emitter.connectBlocks(age, BlockParamLifetime::OutputKey, rise, 2);
    auto& shift = add(emitter, PlmTest::expressionBlock(along, {{"o", T::Float}}));
    emitter.connectBlocks(offset, key, shift, 1);
    emitter.connectBlocks(shift, BlockFuncExpression::OutputKey, rise, 3);
    emitter.connectBlocks(rise, BlockFuncExpression::OutputKey, positioner, BlockPositioner::PositionKey);
    auto& end = add<BlockTermLess>(emitter);
    emitter.connectBlocks(age, BlockParamLifetime::OutputKey, end, BlockTermLess::LesserKey);
    end.setGreater(lifetime);
}

// Rockets ended at 0.3 s, each with a trail started at its birth and a burst of six at its end,
// shifted by a value the rocket keeps from its birth; the trail's sparks are set apart by the
// distance the rocket has flown. That value and the burst's global parameter have names that start
// with a digit: the names of their words start with '_'.
void rockets(PlmTest::EffectBuilder& builder)
{
    using T = EnumConnectorType;
    // The burst: one shot of six when the rocket ends, shifted along x by the value handed to it.
    const Emitted burst = shotEmitter(builder, {.capacity = 6, .rate = 50.0f, .burst = 6.0f, .standalone = false},
                                      "burst");
    burst.generator.setFixedShotsEnabled(true);
    burst.generator.setFixedShots(1.0f);
    burst.quad.setSize(0.04f);
    auto& tint = add<BlockGlobParamTyped<float>>(burst.emitter);
    tint.setName(std::string("2 tint"));
    tint.setDefaultValue(5.0f);
    auto& handed = add<BlockParamUserTyped<float>>(burst.emitter);
    handed.setName(std::string("handed"));
    burst.emitter.connectBlocks(tint, BlockGlobParam::OutputKey, handed, BlockParamUser::InitKey);
    risingFrom(burst.emitter, burst.age, burst.positioner, "o * 0.1", handed, BlockParamUser::OutputKey);

    // The trail: 16 sparks a second from the rocket's birth, shifted along x by the distance the
    // rocket has flown when they are shot.
    const Emitted trail = shotEmitter(builder, {.capacity = 32, .rate = 50.0f, .standalone = false}, "trail");
    trail.quad.setSize(0.02f);
    auto& flown = add<BlockParamUserTyped<float>>(trail.emitter);
    flown.setName(std::string("flown"));
    trail.emitter.connectBlocks(add<BlockGlobEmitterTraveledDist>(trail.emitter),
                                BlockGlobEmitterTraveledDist::OutputKey, flown, BlockParamUser::InitKey);
    risingFrom(trail.emitter, trail.age, trail.positioner, "o * 0.5", flown, BlockParamUser::OutputKey);

    // The rockets: 8 a second, each flying from (0.5, -0.5) up and to the right.
    const Emitted rocket = shotEmitter(builder, {.capacity = 16, .rate = 50.0f}, "rocket");
    auto& route =
        add(rocket.emitter, PlmTest::expressionBlock("vec3(a * 2.0 + 0.5, a * 3.0 - 0.5, 0)", {{"a", T::Float}}));
    rocket.emitter.connectBlocks(rocket.age, BlockParamLifetime::OutputKey, route, 1);
    rocket.emitter.connectBlocks(route, BlockFuncExpression::OutputKey, rocket.positioner,
                                 BlockPositioner::PositionKey);
    auto& colour = add<BlockParamUserTyped<float>>(rocket.emitter);
    colour.setName(std::string("1 colour"));
    rocket.emitter.connectBlocks(add<BlockGlobSystemTime>(rocket.emitter), BlockGlobSystemTime::OutputKey, colour,
                                 BlockParamUser::InitKey);
    auto& end = add<BlockTermLess>(rocket.emitter);
    rocket.emitter.connectBlocks(rocket.age, BlockParamLifetime::OutputKey, end, BlockTermLess::LesserKey);
    end.setGreater(0.3f);
    Gpu33Test::attach(rocket.emitter, trail.emitter);
    auto& bursting = Gpu33Test::attach(rocket.emitter, burst.emitter, true);
    rocket.emitter.connectBlocks(colour, BlockParamUser::OutputKey, bursting,
                                 static_cast<int32_t>(bursting.attachedGlobalParamId(0)));
}

// Shells, 2 a second, flying along x and ended at 0.3 s: the first ends in the step to 18 frames of
// its age. Each end starts an emitter of sparks shot as `shooting` says, whose clock has run since
// the shell's birth. The sparks rise from where their shell ended, shifted along x by `along` of
// the emitter's time at their birth, and end at `lifetime`.
Emitted shellsStarting(PlmTest::EffectBuilder& builder, const Shooting& shooting, const char* along, float lifetime)
{
    using T = EnumConnectorType;
    const Emitted sparks = shotEmitter(builder, shooting, "sparks");
    sparks.quad.setSize(0.03f);
    auto& born = add<BlockParamUserTyped<float>>(sparks.emitter);
    born.setName(std::string("born"));
    sparks.emitter.connectBlocks(add<BlockGlobTime>(sparks.emitter), BlockGlobTime::OutputKey, born,
                                 BlockParamUser::InitKey);
    risingFrom(sparks.emitter, sparks.age, sparks.positioner, along, born, BlockParamUser::OutputKey, lifetime);

    const Emitted shell = shotEmitter(builder, {.capacity = 4, .rate = 50.0f}, "shell");
    auto& route = add(shell.emitter, PlmTest::expressionBlock("vec3(a * 2.0 - 0.5, 0.2, 0)", {{"a", T::Float}}));
    shell.emitter.connectBlocks(shell.age, BlockParamLifetime::OutputKey, route, 1);
    shell.emitter.connectBlocks(route, BlockFuncExpression::OutputKey, shell.positioner, BlockPositioner::PositionKey);
    auto& end = add<BlockTermLess>(shell.emitter);
    shell.emitter.connectBlocks(shell.age, BlockParamLifetime::OutputKey, end, BlockTermLess::LesserKey);
    end.setGreater(0.3f);
    Gpu33Test::attach(shell.emitter, sparks.emitter, true);
    return sparks;
}

// Sparks of shells: two a shot, 6 shots a second, starting `delay` after the shell's birth, or at
// its end when the delay has passed by then. They end at 0.25 s, after the next shot: never empty,
// the emitter runs on.
void shellsBursting(PlmTest::EffectBuilder& builder, float delay, const char* along)
{
    shellsStarting(builder, {.capacity = 8, .rate = 75.0f, .burst = 2.0f, .standalone = false}, along, 0.25f)
        .generator.setStartDelay(delay);
}

// Sparks placed by the time of their emitter, which started at their shell's end.
void sparksByTheirTime(PlmTest::EffectBuilder& builder)
{
    shellsBursting(builder, 0.0f, "o");
}

// Sparks delayed by less than their shell lives: the first shot at the shell's end.
void sparksDelayed(PlmTest::EffectBuilder& builder)
{
    shellsBursting(builder, 0.1f, "o * 0.5");
}

// Sparks of shells, a shot of two every 0.14 s (no shot on a frame of 0.25 s for 3.5 s), from
// `delay` of their emitter's clock, which at the shell's end reads 0.5 s.
void sparksDelayedBy(PlmTest::EffectBuilder& builder, float delay)
{
    shellsStarting(builder, {.capacity = 8, .rate = 100.0f / (8.0f * 0.14f), .burst = 2.0f, .standalone = false},
                   "o * 0.5", 0.25f)
        .generator.setStartDelay(delay);
}

// A delay passed by the shell's end: the first shot at the end.
void sparksDelayedWithinTheLife(PlmTest::EffectBuilder& builder)
{
    sparksDelayedBy(builder, 0.1f);
}

// A delay beyond the shell's life, between two frames: as the runtime tests the delay at the start
// of each step, the first shot is at the start of the first step after it, at 0.75 s of the clock.
void sparksDelayedBeyondTheLife(PlmTest::EffectBuilder& builder)
{
    sparksDelayedBy(builder, 0.6f);
}

// The delay linked to a parameter, 0.9 s: pending at the starts of two steps after the shell's
// end, passed at the third (1 s of the clock); the first shot half a shot later, two shots in all,
// after which the emitter ends and gives its shell's record up.
void sparksDelayedByALink(PlmTest::EffectBuilder& builder)
{
    const Emitted sparks = shellsStarting(
        builder, {.capacity = 8, .rate = 100.0f / (8.0f * 0.14f), .burst = 2.0f, .standalone = false}, "o * 0.5",
        0.25f);
    using B = BlockGenEvenPeriodic;
    auto& delay = add<BlockGlobParamTyped<float>>(sparks.emitter);
    delay.setName(std::string("delay"));
    delay.setDefaultValue(0.9f);
    sparks.generator.startDelayProp().setExternal(true);
    sparks.generator.updateConnectors();
    sparks.emitter.connectBlocks(delay, BlockGlobParam::OutputKey, sparks.generator, B::StartDelayKey);
    sparks.generator.setStartPhase(0.5f);
    sparks.generator.setFixedShotsEnabled(true);
    sparks.generator.setFixedShots(2.0f);
}

// The delay linked to a formula of the emitter's clock, 0.4 s and 1 s more from each step start
// past a whole second: passed at the shell's end (0.5 s), it rises above the clock at 1 s and is
// passed again at 1.5 s, where the shots go on from their phase and count, as the runtime's.
void sparksPausedByARisingLink(PlmTest::EffectBuilder& builder)
{
    const Emitted sparks = shellsStarting(
        builder, {.capacity = 8, .rate = 100.0f / (8.0f * 0.14f), .burst = 2.0f, .standalone = false}, "o * 0.5",
        0.25f);
    using B = BlockGenEvenPeriodic;
    auto& delay =
        add(sparks.emitter, PlmTest::expressionBlock("0.4 + floor(a + 0.125)", {{"a", EnumConnectorType::Float}}));
    sparks.emitter.connectBlocks(add<BlockGlobTime>(sparks.emitter), BlockGlobTime::OutputKey, delay, 1);
    sparks.generator.startDelayProp().setExternal(true);
    sparks.generator.updateConnectors();
    sparks.emitter.connectBlocks(delay, BlockFuncExpression::OutputKey, sparks.generator, B::StartDelayKey);
    sparks.generator.setStartPhase(0.5f);
}

// Sparks of shells, six shots of two from 0.2 s of their emitter's clock, so that each shell's
// record waits for its sparks while the shells' four slots come round: a record is freed in the
// step its last spark dies, and taken by the shell shot in the next step.
void sparksFreeTheirShellsInTime(PlmTest::EffectBuilder& builder)
{
    const Emitted sparks = shellsStarting(builder, {.capacity = 8, .rate = 75.0f, .burst = 2.0f, .standalone = false},
                                          "o * 0.5", 0.25f);
    sparks.generator.setStartDelay(0.2f);
    sparks.generator.setFixedShotsEnabled(true);
    sparks.generator.setFixedShots(6.0f);
}

// Three shots of two sparks, 0.35 s apart from the shell's end; the sparks end at 0.15 s: the
// emitter is empty between its shots and runs on until its last, then ends with its last sparks.
void sparksBetweenEmptySteps(PlmTest::EffectBuilder& builder)
{
    // 100 / (6 slots * 0.35 s) percent of the slots a second.
    const Emitted sparks = shellsStarting(
        builder, {.capacity = 6, .rate = 100.0f / (6.0f * 0.35f), .burst = 2.0f, .standalone = false}, "o", 0.15f);
    sparks.generator.setFixedShotsEnabled(true);
    sparks.generator.setFixedShots(3.0f);
}

// The same, ended by a time: the shots until 0.9 s of the emitter's clock, two of them; the
// emitter, empty, runs on until the time of the third, 1.011 s, and ends there.
void sparksUntilATime(PlmTest::EffectBuilder& builder)
{
    const Emitted sparks = shellsStarting(
        builder, {.capacity = 6, .rate = 100.0f / (6.0f * 0.35f), .burst = 2.0f, .standalone = false}, "o", 0.15f);
    sparks.generator.setFixedTimeEnabled(true);
    sparks.generator.setFixedTime(0.9f);
}

// The same, its rate and shot count linked to parameters of the emitter: 3.5 shots, as 3.
void sparksLinkedShots(PlmTest::EffectBuilder& builder)
{
    const Emitted sparks = shellsStarting(
        builder, {.capacity = 6, .rate = 1.0f, .burst = 2.0f, .standalone = false}, "o", 0.15f);
    using B = BlockGenEvenPeriodic;
    const auto link = [&](PropBase& prop, int32_t key, const char* name, float value) {
        auto& param = add<BlockGlobParamTyped<float>>(sparks.emitter);
        param.setName(std::string(name));
        param.setDefaultValue(value);
        prop.setExternal(true);
        sparks.generator.updateConnectors();
        sparks.emitter.connectBlocks(param, BlockGlobParam::OutputKey, sparks.generator, key);
    };
    sparks.generator.setFixedShotsEnabled(true);
    link(sparks.generator.fixedRateProp(), B::FixedRateKey, "rate", 100.0f / (6.0f * 0.35f));
    link(sparks.generator.fixedShotsProp(), B::FixedShotsKey, "shots", 3.5f);
}

// A shot count under one, or one that is not a number, reaching the generator as a computed value:
// one shot, as a count of one.
void linkedShotCount(PlmTest::EffectBuilder& builder, float count)
{
    const Emitted e = shotEmitter(builder);
    auto& shots = add<BlockGlobParamTyped<float>>(e.emitter);
    shots.setName(std::string("shots"));
    shots.setDefaultValue(count);
    e.generator.setFixedShotsEnabled(true);
    e.generator.fixedShotsProp().setExternal(true);
    e.generator.updateConnectors();
    e.emitter.connectBlocks(shots, BlockGlobParam::OutputKey, e.generator, BlockGenEvenPeriodic::FixedShotsKey);
    placeByAge(e);
}

void shotCountZero(PlmTest::EffectBuilder& builder)
{
    linkedShotCount(builder, 0.0f);
}

void shotCountBelowOne(PlmTest::EffectBuilder& builder)
{
    linkedShotCount(builder, 0.75f);
}

void shotCountNotANumber(PlmTest::EffectBuilder& builder)
{
    linkedShotCount(builder, std::numeric_limits<float>::quiet_NaN());
}

struct Row {
    const char* name;
    void (*make)(PlmTest::EffectBuilder&);
    // Particles alive on the CPU at the end.
    uint32_t particles = Shots;
    // Whether the GPU's slots hold the particles in the order of the CPU's list, reversed: only
    // while no particle of an emitter with a single instance dies.
    bool inOrder = true;
    // Whether the quads are compared after every frame, or only after the last.
    bool everyFrame = true;
    // Records of the stand-alone emitter at the end, the ended particles that wait for their
    // emitters included; not compared when negative.
    int carrierRecords = -1;
    // The frames both are stepped by.
    float frameTime = FrameTime;
    int frames = Frames;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The quads the CPU runtime builds for the camera, mesh by mesh, each in the order of its build:
// an emitter's particles in the order of its list of live particles.
std::vector<Quad> cpuQuads(Ps::SystemInst& inst)
{
    inst.buildGeometry(ViewDirection, Up, Right);
    std::vector<Quad> quads;
    for (uint32_t m = 0; m < inst.meshCount(); ++m) {
        const Ps::Mesh& mesh = *inst.mesh(m);
        const auto corner = [&mesh](uint32_t vertex) {
            glm::vec3 p;
            std::memcpy(&p, mesh.vertex(vertex), sizeof(p));
            return p;
        };
        // Corners: origin side low, origin side high, far side high, far side low.
        for (uint32_t v = 0; v + 4 <= mesh.vertexCount(); v += 4) {
            const glm::vec3 a = corner(v);
            const glm::vec3 b = corner(v + 1);
            const glm::vec3 c = corner(v + 2);
            const glm::vec3 d = corner(v + 3);
            quads.push_back({(a + b + c + d) * 0.25f, {glm::length(d - a), glm::length(b - a)}});
        }
    }
    return quads;
}

// The render stage of a GPU33 effect as a program that captures each vertex's clip position (and a
// point sprite's size), for the camera above with the identity projection: clip space is the scene;
// and beside them the stage's outputs asked for, each with its count of floats.
class RenderCapture {
public:
    explicit RenderCapture(const ::GPU33::EffectModel& model,
                           std::vector<std::pair<std::string, size_t>> outputs = {})
        : pointSprites_(model.pointSprites())
        , outputs_(std::move(outputs))
    {
        const std::string header = model.context()->versionHeader();
        const std::string vertex = ::GPU33::stageText(header, ::GPU33::Stage::RenderVertex, model.source().text());
        const std::string fragment = header + "\nout vec4 captured;\nvoid main()\n{\n    captured = vec4(1.0);\n}\n";
        std::vector<std::string> varyings{"gl_Position"};
        if (pointSprites_) {
            varyings.emplace_back("gl_PointSize");
        }
        floats_ = varyings.size() == 1 ? 4 : 5;
        for (const auto& [name, count] : outputs_) {
            varyings.push_back(::GPU33::hashedName(name));
            floats_ += count;
        }
        const gl::helpers::ErrorResult built = material_.build(vertex, "", fragment, varyings);
        if (built.failed) {
            ADD_FAILURE() << built.message;
        }
        material_.setRasterizerDiscard(true);
    }

    // The vertices of every particle slot from the instance's latest data: position and, for point
    // sprites, size.
    std::vector<glm::vec4> vertices(::GPU33::EffectInst& effect, uint32_t count)
    {
        std::vector<glm::vec4> result;
        for (const std::vector<float>& v : captured(effect, count)) {
            result.emplace_back(v[0] / v[3], v[1] / v[3], v[2] / v[3], pointSprites_ ? v[4] : 0.0f);
        }
        return result;
    }

    // The outputs asked for of every vertex, one after the other.
    std::vector<std::vector<float>> outputs(::GPU33::EffectInst& effect, uint32_t count)
    {
        const size_t skipped = pointSprites_ ? 5 : 4;
        std::vector<std::vector<float>> result;
        for (const std::vector<float>& v : captured(effect, count)) {
            result.emplace_back(v.begin() + static_cast<std::ptrdiff_t>(skipped), v.end());
        }
        return result;
    }

private:
    // Every captured float of every vertex.
    std::vector<std::vector<float>> captured(::GPU33::EffectInst& effect, uint32_t count)
    {
        ::GPU33::Context& context = *::GPU33::Testing::sharedGpuContext();
        // A window 2 high: a point sprite's size in pixels is its size in the scene.
        context.setCamera(glm::vec3(0.0f, 0.0f, 5.0f), ViewDirection, Up, Right, glm::mat4(1.0f), 2, 2);
        context.bindContextBlock();
        const uint32_t program = material_.program();
        const GLuint block = glGetUniformBlockIndex(program, ::GPU33::hashedName("ContextBlock").c_str());
        if (block != GL_INVALID_INDEX) {
            glUniformBlockBinding(program, block, context.contextBlockBinding());
        }
        const GLuint buffer = gl::testing::makeCaptureBuffer(count * floats_ * sizeof(float));
        const GLuint feedback = gl::testing::makeTransformFeedback(buffer);
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        material_.bindTransformFeedback(feedback, GL_POINTS);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, effect.latestDataImage());
        const auto uniform = [this](const char* name) {
            return material_.uniformLocation(::GPU33::hashedName(name).c_str());
        };
        glUniform1i(uniform("uniParticlesDataImage"), 0);
        glUniformMatrix4fv(uniform("uniModelMatrix"), 1, GL_FALSE, glm::value_ptr(glm::mat4(1.0f)));
        glUniform1f(uniform("uniColorMultiplier"), 1.0f);
        glUniform1f(uniform("uniSystemTime"), effect.systemTime());
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
        material_.unbindTransformFeedback();
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        const std::vector<float> floats = gl::testing::readBufferFloats(buffer, count * floats_);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
        std::vector<std::vector<float>> result;
        for (size_t i = 0; i < count; ++i) {
            const auto first = floats.begin() + static_cast<std::ptrdiff_t>(i * floats_);
            result.emplace_back(first, first + static_cast<std::ptrdiff_t>(floats_));
        }
        return result;
    }

    bool pointSprites_;
    std::vector<std::pair<std::string, size_t>> outputs_;
    size_t floats_ = 4;
    gl::helpers::Material material_;
};

// Vertices the render stage gives one particle of the emitter.
uint32_t verticesPerParticle(const ::GPU33::EffectModel& model, uint32_t emitter)
{
    if (model.pointSprites()) {
        return 1;
    }
    return std::max(static_cast<uint32_t>(model.emitter(emitter).verticesPerParticle()), 1u);
}

// The quads the GPU33 renderer draws for the camera: emitter by emitter, live slots in slot order.
std::vector<Quad> gpuQuads(::GPU33::EffectInst& effect, RenderCapture& capture)
{
    const ::GPU33::EffectModel& model = effect.model();
    uint32_t vertexCount = 0;
    for (uint32_t e = 0; e < model.emitterCount(); ++e) {
        vertexCount += static_cast<uint32_t>(model.emitter(e).capacity()) * verticesPerParticle(model, e);
    }
    const std::vector<glm::vec4> vertices = capture.vertices(effect, vertexCount);
    std::vector<Quad> quads;
    const glm::vec4* first = vertices.data();
    for (uint32_t e = 0; e < model.emitterCount(); ++e) {
        const auto capacity = static_cast<uint32_t>(model.emitter(e).capacity());
        const uint32_t perParticle = verticesPerParticle(model, e);
        const std::vector<uint32_t> flags = Gpu33Test::attributeWords(effect, e, "flags");
        for (uint32_t slot = 0; slot < capacity; ++slot) {
            if (!::GPU33::Testing::isLive(flags[slot])) {
                continue;
            }
            const glm::vec4* v = first + size_t{slot} * perParticle;
            if (model.pointSprites()) {
                quads.push_back({glm::vec3(v[0]), glm::vec2(v[0].w)});
                continue;
            }
            // Vertices: top-left twice, bottom-left, top-right, bottom-right twice.
            const glm::vec3 topLeft(v[0]);
            const glm::vec3 bottomLeft(v[2]);
            const glm::vec3 topRight(v[3]);
            const glm::vec3 bottomRight(v[4]);
            quads.push_back({(topLeft + bottomRight) * 0.5f,
                             {glm::length(topRight - topLeft), glm::length(topLeft - bottomLeft)}});
        }
        first += size_t{capacity} * perParticle;
    }
    return quads;
}

bool sameQuad(const Quad& a, const Quad& b)
{
    for (int c = 0; c < 3; ++c) {
        if (!(std::fabs(a.centre[c] - b.centre[c]) <= Tolerance)) {
            return false;
        }
    }
    return std::fabs(a.size.x - b.size.x) <= Tolerance && std::fabs(a.size.y - b.size.y) <= Tolerance;
}

// One effect run by both simulations under the camera of these tests, drawn in no order of depth or
// age.
class Simulations : public DiffTest::Simulations {
public:
    explicit Simulations(Plm::System& effect)
        : DiffTest::Simulations(effect, {ViewDirection, Up, Right})
    {
        if (ready()) {
            EXPECT_EQ(gpu().model().desc().sortingMode, 0u);
        }
    }

    // Both step by the frame time to where the effect is moved.
    void step(const glm::vec3& position, float frameTime = FrameTime)
    {
        DiffTest::Simulations::step(frameTime, position);
    }
};

using CpuGpuDifferential = DiffTest::OnMesaRows<Row>;

// The same quads: in the same order when asked, else each CPU quad paired with a GPU quad.
void expectSameQuads(std::vector<Quad> onCpu, const std::vector<Quad>& onGpu, bool inOrder)
{
    ASSERT_EQ(onGpu.size(), onCpu.size());
    if (!inOrder) {
        std::vector<bool> taken(onGpu.size(), false);
        for (const Quad& quad : onCpu) {
            size_t i = 0;
            while (i < onGpu.size() && (taken[i] || !sameQuad(onGpu[i], quad))) {
                ++i;
            }
            if (i == onGpu.size()) {
                ADD_FAILURE() << "the GPU draws no quad as the CPU's " << quad;
                continue;
            }
            taken[i] = true;
        }
        return;
    }
    // The CPU's list holds the newest first.
    std::reverse(onCpu.begin(), onCpu.end());
    for (size_t i = 0; i < onCpu.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "particle " << i << ": CPU " << onCpu[i] << ", GPU " << onGpu[i]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(onGpu[i].centre[c], onCpu[i].centre[c], Tolerance) << "centre " << c;
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(onGpu[i].size[c], onCpu[i].size[c], Tolerance) << "size " << c;
        }
    }
}

TEST_P(CpuGpuDifferential, BothDrawTheSameQuads)
{
    const Row& row = GetParam();
    PlmTest::EffectBuilder builder;
    row.make(builder);
    Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    RenderCapture capture(run.gpu().model());
    // The CPU takes the slots its particles left and builds a carrier's attached particles beside
    // it: the same quads, in another order.
    const bool inOrder = row.inOrder && run.gpu().model().emitterCount() == 1;
    // Compared after every frame, or after the last; the first frame that differs ends the run.
    for (int frame = 0; frame < row.frames && !HasFailure(); ++frame) {
        run.step(Origin, row.frameTime);
        if (row.everyFrame || frame + 1 == row.frames) {
            SCOPED_TRACE(testing::Message() << "after frame " << frame);
            expectSameQuads(cpuQuads(run.cpu()), gpuQuads(run.gpu(), capture), inOrder);
        }
    }
    EXPECT_NEAR(run.gpu().systemTime(), run.cpu().time(), 1e-5f);
    EXPECT_EQ(cpuQuads(run.cpu()).size(), row.particles);
    if (row.carrierRecords >= 0) {
        const auto records = static_cast<uint32_t>(row.carrierRecords);
        EXPECT_EQ(run.cpu().rootEmitterInst(0)->aliveCount(), records);
        const ::GPU33::EffectModel& model = run.gpu().model();
        for (uint32_t e = 0; e < model.emitterCount(); ++e) {
            if (!model.emitter(e).isRoot()) {
                continue;
            }
            const std::vector<uint32_t> flags = Gpu33Test::attributeWords(run.gpu(), e, "flags");
            EXPECT_EQ(std::count_if(flags.begin(), flags.end(), ::GPU33::Testing::isTaken), records);
        }
    }
}

const Row Rows[] = {
    {"forces", forces},
    {"curves", curves},
    {"path", path},
    {"rectangles", rectangles},
    {"expressions", placedByFormulas},
    {"timed", timedQuads},
    {"bursts", bursts, 3 * Shots},
    {"burst_beyond_the_slots", burstBeyondTheSlots, 8},
    {"fixed_shots", fixedShots, 11},
    {"fixed_time", fixedTime, 17},
    {"shot_count_zero", shotCountZero, 1},
    {"shot_count_below_one", shotCountBelowOne, 1},
    {"shot_count_not_a_number", shotCountNotANumber, 1},
    {"cycles", cycles, 11, false},
    {"shots_beyond_the_slots", [](PlmTest::EffectBuilder& builder) { shotBeyondTheSlots(builder); }, 16, false, true,
     -1, FrameTime, 9},
    {"shots_beyond_the_slots_until_a_count", shotsBeyondTheSlotsUntilACount, 7, false, true, -1, FrameTime, 5},
    {"shots_beyond_the_slots_until_a_time", shotsBeyondTheSlotsUntilATime, 6, false, true, -1, FrameTime, 5},
    {"quads_through_size_zero", quadsThroughSizeZero},
    {"flat_rectangles", flatRectangles, 2 * Shots, false},
    {"attached", attached, 13 + 169, false},
    {"attached_shot_at_birth", attachedShotAtBirth, 13 + 177, false},
    // Frames of 0.25 s; at the end the carriers and their sparks.
    {"attached_delayed", attachedDelayed, 437, false, true, -1, 0.25f, 12},
    // Frames of 0.1 s.
    {"delay_on_a_step_start", delayOnAStepStart, 10, true, true, -1, 0.1f, 22},
    {"rockets", rockets, 2 + 10 + 12, false},
    // A shell in flight, and two sparks of each of three ended shells.
    {"sparks_by_their_time", sparksByTheirTime, 1 + 3 * 2, false},
    {"sparks_delayed", sparksDelayed, 1 + 3 * 2, false},
    // A shell in flight and the second shell's third shot; kept besides the shell in flight: the
    // second shell, for its sparks, and the third, whose emitter, empty, has shots to come.
    {"sparks_between_empty_steps", sparksBetweenEmptySteps, 1 + 2, false, true, 3},
    // A shell in flight; kept besides it: the third shell, whose emitter, empty, runs on.
    {"sparks_until_a_time", sparksUntilATime, 1, false, true, 2},
    {"sparks_linked_shots", sparksLinkedShots, 1 + 2, false, true, 3},
    // Frames of 0.25 s; at the end the sparks of the four shells, whose emitters run on.
    {"sparks_delayed_within_the_life", sparksDelayedWithinTheLife, 14, false, true, -1, 0.25f, 16},
    {"sparks_delayed_beyond_the_life", sparksDelayedBeyondTheLife, 14, false, true, -1, 0.25f, 16},
    // A shell in flight and the last shot of an ended one; kept besides the shell in flight: two
    // shells, whose emitters wait for their delay.
    {"sparks_delayed_by_a_link", sparksDelayedByALink, 1 + 2 * 2, false, true, 3, 0.25f, 16},
    {"sparks_paused_by_a_rising_link", sparksPausedByARisingLink, 10, false, true, -1, 0.25f, 16},
    // The shell shot after frame 7 takes a record freed in that frame. The records are not compared:
    // GPU33 sees a carrier's emitters end only in the next step's pass, and frees it there before
    // its slot shoots.
    {"sparks_free_their_shells_in_time", sparksFreeTheirShellsInTime, 7, false, true, -1, 0.25f, 16},
};

INSTANTIATE_TEST_SUITE_P(Effects, CpuGpuDifferential, testing::ValuesIn(Rows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Each vertex of the quads carries the colour, the alpha and the texture coordinates the runtime
// gives it: colour and alpha held within [0, 1] (one that is not a number 0, so that an alpha that
// is not a number draws nothing), the cell of a texture grid by an index outside it the nearest
// one (the first for one that is not a number). Both in quads and in point sprites. The values
// reach the GPU computed, from parameters of the emitter and formulas over them.
struct VertexRow {
    const char* name;
    glm::vec3 color;
    float alpha;
    // A cell of a grid of 4 x 2, or the whole texture when not a number.
    std::optional<float> cell;
    // Turned by 30 degrees: quads, not point sprites.
    bool turned;
};

void PrintTo(const VertexRow& row, std::ostream* out)
{
    *out << row.name;
}

// A float the GPU computes: a parameter, or a formula of two for one that is not finite (which a
// literal would let the shader compiler fold).
std::pair<Block*, int32_t> computed(Emitter& emitter, float value)
{
    if (std::isfinite(value)) {
        auto& param = add<BlockGlobParamTyped<float>>(emitter);
        static int next = 0;
        param.setName("v" + std::to_string(next++));
        param.setDefaultValue(value);
        return {&param, BlockGlobParam::OutputKey};
    }
    auto& formula = add(emitter, PlmTest::expressionBlock(
                                      "a / b", {{"a", EnumConnectorType::Float}, {"b", EnumConnectorType::Float}}));
    const float numerator = std::isnan(value) ? 0.0f : (value > 0.0f ? 1.0f : -1.0f);
    for (const auto& [input, part] : {std::pair{1, numerator}, std::pair{2, 0.0f}}) {
        const auto [block, key] = computed(emitter, part);
        emitter.connectBlocks(*block, key, formula, input);
    }
    return {&formula, BlockFuncExpression::OutputKey};
}

void colouredQuads(PlmTest::EffectBuilder& builder, const VertexRow& row)
{
    const Emitted e = shotEmitter(builder);
    placeByAge(e);
    auto& color = add<BlockFuncDistrib<glm::vec3>>(e.emitter);
    for (unsigned int c = 0; c < 3; ++c) {
        color.component(c).setExternal(true);
    }
    color.updateConnectors();
    for (unsigned int c = 0; c < 3; ++c) {
        const auto [block, key] = computed(e.emitter, row.color[static_cast<glm::length_t>(c)]);
        e.emitter.connectBlocks(*block, key, color, static_cast<int32_t>(c) + 1);
    }
    e.quad.setColorExternal(true);
    e.emitter.connectBlocks(color, BlockFuncDistrib<glm::vec3>::OutputKey, e.quad, BlockConstructQuads::ColorKey);
    const auto [alpha, alphaKey] = computed(e.emitter, row.alpha);
    e.quad.setAlphaExternal(true);
    e.emitter.connectBlocks(*alpha, alphaKey, e.quad, BlockConstructQuads::AlphaKey);
    if (row.cell) {
        e.quad.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
        e.quad.setTexOpGridCols(4u);
        e.quad.setTexOpGridRows(2u);
        e.quad.updateConnectors();
        const auto [cell, cellKey] = computed(e.emitter, *row.cell);
        e.emitter.connectBlocks(*cell, cellKey, e.quad, BlockConstructQuads::GridIndexKey);
    }
    if (row.turned) {
        e.quad.setFacedRotation(30.0f);
    }
}

// One vertex as both give it: the colour with its alpha, and the texture coordinates.
struct Vertex {
    glm::vec4 color{0.0f};
    glm::vec2 texture{0.0f};
};

// The vertices of every live particle the CPU runtime builds, particle by particle in the order of
// its list of live particles, each quad's corners in the order GPU33 gives them: top left, bottom
// left, top right, bottom right. The colour is the runtime's byte per channel.
std::vector<std::array<Vertex, 4>> cpuVertices(Ps::SystemInst& inst)
{
    inst.buildGeometry(ViewDirection, Up, Right);
    std::vector<std::array<Vertex, 4>> quads;
    for (uint32_t m = 0; m < inst.meshCount(); ++m) {
        const Ps::Mesh& mesh = *inst.mesh(m);
        const auto vertex = [&mesh](uint32_t v) {
            const uint8_t* at = mesh.vertex(v);
            Vertex result;
            // Position, normal, colour (red in the lowest byte), texture coordinates.
            for (glm::length_t c = 0; c < 4; ++c) {
                result.color[c] = static_cast<float>(at[24 + c]) / 255.0f;
            }
            std::memcpy(&result.texture, at + 28, sizeof(result.texture));
            return result;
        };
        // Corners: bottom left, top left, top right, bottom right.
        for (uint32_t v = 0; v + 4 <= mesh.vertexCount(); v += 4) {
            quads.push_back({vertex(v + 1), vertex(v), vertex(v + 2), vertex(v + 3)});
        }
    }
    return quads;
}

using CpuGpuQuadVertices = DiffTest::OnMesaRows<VertexRow>;

TEST_P(CpuGpuQuadVertices, BothColourAndMapEveryVertexAlike)
{
    const VertexRow& row = GetParam();
    PlmTest::EffectBuilder builder;
    colouredQuads(builder, row);
    Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    for (int frame = 0; frame < 12; ++frame) {
        run.step(Origin);
    }
    const ::GPU33::EffectModel& model = run.gpu().model();
    ASSERT_EQ(model.pointSprites(), !row.turned);
    // A point sprite carries its texture rectangle; a quad's vertex its coordinates.
    RenderCapture capture(model, {{"vsoutColor", 4}, {row.turned ? "vsoutTexCoord" : "vsoutTexRange",
                                                      row.turned ? size_t{2} : size_t{4}}});
    const uint32_t perParticle = verticesPerParticle(model, 0);
    const auto capacity = static_cast<uint32_t>(model.emitter(0).capacity());
    const std::vector<std::vector<float>> outputs = capture.outputs(run.gpu(), capacity * perParticle);
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(run.gpu(), 0, "flags");
    std::vector<std::array<Vertex, 4>> onCpu = cpuVertices(run.cpu());
    // The CPU's list holds the newest first.
    std::reverse(onCpu.begin(), onCpu.end());
    size_t particle = 0;
    for (uint32_t slot = 0; slot < capacity; ++slot) {
        if (!::GPU33::Testing::isLive(flags[slot])) {
            continue;
        }
        ASSERT_LT(particle, onCpu.size());
        const std::array<Vertex, 4>& cpu = onCpu[particle++];
        // The GPU's vertices of the particle, as the CPU's four corners: top left (twice), bottom
        // left, top right, bottom right (twice); a point sprite's range spans the corners.
        for (size_t corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE(testing::Message() << "particle " << particle - 1 << ", corner " << corner);
            const size_t gpuVertex = row.turned ? std::array<size_t, 4>{0, 2, 3, 4}[corner] : 0;
            const std::vector<float>& gpu = outputs.at(size_t{slot} * perParticle + gpuVertex);
            for (glm::length_t c = 0; c < 4; ++c) {
                // The runtime keeps a byte per channel.
                EXPECT_NEAR(gpu[static_cast<size_t>(c)], cpu[corner].color[c], 1.0f / 255.0f) << "colour " << c;
            }
            glm::vec2 texture(gpu[4], gpu[5]);
            if (!row.turned) {
                const glm::vec2 along[] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
                texture += along[corner] * glm::vec2(gpu[6], gpu[7]);
            }
            EXPECT_NEAR(texture.x, cpu[corner].texture.x, 1e-6f);
            EXPECT_NEAR(texture.y, cpu[corner].texture.y, 1e-6f);
        }
    }
    EXPECT_EQ(particle, onCpu.size());
    EXPECT_GT(particle, 5u);
}

std::vector<VertexRow> vertexRows()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const VertexRow edges[] = {
        {"in_range", {0.2f, 0.5f, 0.8f}, 0.5f, std::nullopt, false},
        {"above_one_and_below_zero", {2.0f, -1.0f, 0.5f}, 2.0f, std::nullopt, false},
        {"not_a_number_and_infinite", {nan, inf, -inf}, nan, std::nullopt, false},
        {"alpha_below_zero", {0.3f, 0.3f, 0.3f}, -1.0f, std::nullopt, false},
        {"alpha_infinite", {0.3f, 0.3f, 0.3f}, inf, std::nullopt, false},
        {"cell_in_the_grid", {1.0f, 1.0f, 1.0f}, 1.0f, 5.7f, false},
        {"cell_beyond_the_grid", {1.0f, 1.0f, 1.0f}, 1.0f, 9.0f, false},
        {"cell_below_the_grid", {1.0f, 1.0f, 1.0f}, 1.0f, -2.0f, false},
        {"cell_not_a_number", {1.0f, 1.0f, 1.0f}, 1.0f, nan, false},
        {"cell_infinite", {1.0f, 1.0f, 1.0f}, 1.0f, inf, false},
    };
    std::vector<VertexRow> rows;
    for (const bool turned : {false, true}) {
        for (VertexRow row : edges) {
            row.turned = turned;
            rows.push_back(row);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Quads, CpuGpuQuadVertices, testing::ValuesIn(vertexRows()),
                         [](const testing::TestParamInfo<VertexRow>& info) {
                             return std::string(info.param.name) + (info.param.turned ? "_quads" : "_points");
                         });

// A generator that draws random numbers in the emitter a shell's end starts, and what both keep at
// the end: the shells' records, the ended ones that wait for their emitters included.
struct EndStarted {
    const char* name;
    void (*make)(Emitter&);
    uint32_t records;
};

void PrintTo(const EndStarted& row, std::ostream* out)
{
    *out << row.name;
}

// 100 sparks a second until the emitter's clock passes 0.7 s: the third shell's emitter still
// shoots at the end, the earlier ones have ended.
void rateUntilTheClock(Emitter& emitter)
{
    auto& generator = add<BlockGenApproxRate>(emitter);
    generator.setFixedRate(100.0f);
    generator.setFixedTimeEnabled(true);
    generator.setFixedTime(0.7f);
}

// 40 sparks at 0.4 s and at 0.9 s of the emitter's clock, none between: the emitter is empty
// between its keys, and a manual generator never ends.
void keysApart(Emitter& emitter)
{
    auto& generator = add<BlockGenApproxManual>(emitter);
    generator.setStartTime(0.0f);
    generator.setPeriodLength(2.0f);
    generator.setNumKeys(2u);
    generator.setKeyTime(0, 0.4f);
    generator.setKeyValue(0, 40.0f);
    generator.setKeyTime(1, 0.9f);
    generator.setKeyValue(1, 40.0f);
}

// By the distance its carrier moved: nothing once the carrier stands, and it never ends.
void byTheDistance(Emitter& emitter)
{
    add<BlockGenApproxDistance>(emitter).setDistance(4.0f);
}

using CpuGpuEndStarted = DiffTest::OnMesaRows<EndStarted>;

TEST_P(CpuGpuEndStarted, BothKeepTheCarriersWhileTheGeneratorRuns)
{
    PlmTest::EffectBuilder builder;
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(7u);
    // Sparks of 0.2 s, 100 slots for each shell.
    const Emitted sparks =
        shellsStarting(builder, {.capacity = 100, .rate = 1.0f, .standalone = false}, "o * 0.1", 0.2f);
    sparks.emitter.removeBlock(sparks.generator.id());
    GetParam().make(sparks.emitter);
    Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    for (int frame = 0; frame < Frames; ++frame) {
        run.step(Origin);
    }
    EXPECT_EQ(run.cpu().rootEmitterInst(0)->aliveCount(), GetParam().records);
    const ::GPU33::EffectModel& model = run.gpu().model();
    uint32_t records = 0;
    uint32_t live = 0;
    for (uint32_t e = 0; e < model.emitterCount(); ++e) {
        for (const uint32_t flags : Gpu33Test::attributeWords(run.gpu(), e, "flags")) {
            records += model.emitter(e).isRoot() && ::GPU33::Testing::isTaken(flags) ? 1 : 0;
            live += ::GPU33::Testing::isLive(flags) ? 1 : 0;
        }
    }
    EXPECT_EQ(records, GetParam().records);
    // The shell in flight and the sparks, each simulation rounding each step's share by a draw of its own.
    const auto onCpu = static_cast<float>(cpuQuads(run.cpu()).size());
    EXPECT_NEAR(static_cast<float>(live), onCpu, 2.0f + 0.15f * onCpu);
}

// The shells born at 0, 0.5, 1 and 1.5 s end 0.3 s later.
const EndStarted EndStartedRows[] = {
    // The third shell's emitter, and the shell in flight.
    {"rate_until_the_clock", rateUntilTheClock, 2},
    {"keys_apart", keysApart, 4},
    {"by_the_distance", byTheDistance, 4},
};

INSTANTIATE_TEST_SUITE_P(Generators, CpuGpuEndStarted, testing::ValuesIn(EndStartedRows),
                         [](const testing::TestParamInfo<EndStarted>& info) { return std::string(info.param.name); });

// Frames of the effects compared by statistics: long enough that the first drops of the fountain
// end.
constexpr int SpreadFrames = 180;

// A float parameter started by a random value between the ends, kept from the particle's birth.
BlockParamUserTyped<float>& drawnAtBirth(Emitter& emitter, const char* name, float start, float end)
{
    auto& random = add<BlockFuncRandom>(emitter);
    random.setStart(start);
    random.setEnd(end);
    auto& param = add<BlockParamUserTyped<float>>(emitter);
    param.setName(std::string(name));
    param.setInitExternal(true);
    emitter.connectBlocks(random, BlockFuncRandom::OutputKey, param, BlockParamUser::InitKey);
    return param;
}

// Water thrown up in a cone from (0, 120), falling back under gravity and slowed by the air, each
// drop living 2 to 2.6 s.
void fountain(PlmTest::EffectBuilder& builder)
{
    builder.effect().setSortingOverride(SystemSorting::None);
    Emitter& emitter = builder.addEmitter(true, "water");
    emitter.setMaxNumParticles(700);
    add<BlockGenApproxRate>(emitter).setFixedRate(50.0f);
    auto& age = add<BlockParamLifetime>(emitter);
    auto& life = drawnAtBirth(emitter, "life", 2.0f, 2.6f);
    auto& end = add<BlockTermLess>(emitter);
    end.setGreaterExternal(true);
    emitter.connectBlocks(age, BlockParamLifetime::OutputKey, end, BlockTermLess::LesserKey);
    emitter.connectBlocks(life, BlockParamUser::OutputKey, end, BlockTermLess::GreaterKey);
    using T = EnumConnectorType;
    auto& start = add(emitter, PlmTest::expressionBlock("vec3(a, b, 0)", {{"a", T::Float}, {"b", T::Float}}));
    auto& side = add<BlockFuncRandom>(emitter);
    side.setStart(-120.0f);
    side.setEnd(120.0f);
    auto& rise = add<BlockFuncRandom>(emitter);
    rise.setStart(560.0f);
    rise.setEnd(640.0f);
    emitter.connectBlocks(side, BlockFuncRandom::OutputKey, start, 1);
    emitter.connectBlocks(rise, BlockFuncRandom::OutputKey, start, 2);
    auto& position = add<BlockParamPosition>(emitter);
    position.setInitExternal(false);
    position.setInit(glm::vec3(0.0f, 120.0f, 0.0f));
    auto& velocity = add<BlockParamVelocity>(emitter);
    velocity.setAddVel(false);
    velocity.setInitExternal(true);
    emitter.connectBlocks(start, BlockFuncExpression::OutputKey, velocity, BlockParamUser::InitKey);
    using Move = BlockFuncForceMove<glm::vec3>;
    auto& move = add<Move>(emitter);
    move.setForce(0, glm::vec3(0.0f, -760.0f, 0.0f));
    move.setDrag(0.2f);
    emitter.connectBlocks(position, BlockParamUser::OutputKey, move, Move::PositionKey);
    emitter.connectBlocks(velocity, BlockParamUser::OutputKey, move, Move::VelocityKey);
    auto& positionUpdater = add(emitter, std::make_unique<BlockParamUserUpdater>(position));
    auto& velocityUpdater = add(emitter, std::make_unique<BlockParamUserUpdater>(velocity));
    emitter.connectBlocks(move, Move::MovedPositionKey, positionUpdater, BlockParamUserUpdater::InputKey);
    emitter.connectBlocks(move, Move::NewVelocityKey, velocityUpdater, BlockParamUserUpdater::InputKey);
    auto& positioner = add(emitter, BlockPositioner::create());
    positioner.positionProp().setExternal(true);
    emitter.connectBlocks(position, BlockParamUser::OutputKey, positioner, BlockPositioner::PositionKey);
    add(emitter, BlockConstructQuads::create()).setTexture(std::string("white.png"));
}

// Four shots of 100 particles, each placed at random in a square kept from its birth.
void drawnInBursts(PlmTest::EffectBuilder& builder)
{
    // A shot every 0.01 s, all four in the first frames: the rate is a share of the slots a
    // second, each shot takes 100 of them.
    const Emitted e = shotEmitter(builder, {.capacity = 400, .rate = 25.0f, .burst = 100.0f});
    using T = EnumConnectorType;
    auto& place = add(e.emitter, PlmTest::expressionBlock("vec3(a, b, 0)", {{"a", T::Float}, {"b", T::Float}}));
    e.emitter.connectBlocks(drawnAtBirth(e.emitter, "x", -1.0f, 1.0f), BlockParamUser::OutputKey, place, 1);
    e.emitter.connectBlocks(drawnAtBirth(e.emitter, "y", -1.0f, 1.0f), BlockParamUser::OutputKey, place, 2);
    e.emitter.connectBlocks(place, BlockFuncExpression::OutputKey, e.positioner, BlockPositioner::PositionKey);
}

// What many quads show: how many, where they lie on average, how far they spread, how high they
// reach, and how much the x of a particle follows the x of the one `lag` particles later in the
// order they are drawn, at the lag and among the particles where it follows most.
struct Spread {
    size_t count = 0;
    glm::vec2 mean{0.0f};
    glm::vec2 deviation{0.0f};
    float highest = 0.0f;
    float related = 0.0f;
};

std::ostream& operator<<(std::ostream& out, const Spread& spread)
{
    return out << spread.count << " quads, mean (" << spread.mean.x << ", " << spread.mean.y << "), deviation ("
               << spread.deviation.x << ", " << spread.deviation.y << "), highest " << spread.highest
               << ", related " << spread.related;
}

float correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    const auto n = static_cast<float>(a.size());
    const float meanA = std::accumulate(a.begin(), a.end(), 0.0f) / n;
    const float meanB = std::accumulate(b.begin(), b.end(), 0.0f) / n;
    float ab = 0.0f;
    float aa = 0.0f;
    float bb = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0.0f && bb > 0.0f ? ab / std::sqrt(aa * bb) : 0.0f;
}

Spread spreadOf(const std::vector<Quad>& quads)
{
    Spread spread;
    spread.count = quads.size();
    if (quads.empty()) {
        return spread;
    }
    const auto n = static_cast<float>(quads.size());
    spread.highest = quads.front().centre.y;
    for (const Quad& quad : quads) {
        spread.mean += glm::vec2(quad.centre) / n;
        spread.highest = std::max(spread.highest, quad.centre.y);
    }
    for (const Quad& quad : quads) {
        const glm::vec2 d = glm::vec2(quad.centre) - spread.mean;
        spread.deviation += d * d / n;
    }
    spread.deviation = glm::sqrt(spread.deviation);
    // Within runs of up to 200 particles drawn one after another (a last shorter run left out),
    // at lags up to a quarter of the run: each correlation over at least three quarters of it.
    constexpr size_t Run = 200;
    for (size_t first = 0; first == 0 || first + Run <= quads.size(); first += Run) {
        const size_t end = std::min(first + Run, quads.size());
        for (size_t lag = 1; lag <= (end - first) / 4; ++lag) {
            std::vector<float> earlier;
            std::vector<float> later;
            for (size_t i = first; i + lag < end; ++i) {
                earlier.push_back(quads[i].centre.x);
                later.push_back(quads[i + lag].centre.x);
            }
            spread.related = std::max(spread.related, std::fabs(correlation(earlier, later)));
        }
    }
    return spread;
}

// An effect whose blocks draw random numbers.
struct Drawing {
    const char* name;
    void (*make)(PlmTest::EffectBuilder&);
};

void PrintTo(const Drawing& row, std::ostream* out)
{
    *out << row.name;
}

using CpuGpuSpread = DiffTest::OnMesaRows<Drawing>;

// Both draw from the same distributions but not the same values: hundreds of quads lie alike,
// within a few times what chance moves them, and the draws of each particle are its own, as the
// CPU's are, in the GPU's slot order too.
TEST_P(CpuGpuSpread, BothSpreadTheQuadsAlike)
{
    PlmTest::EffectBuilder builder;
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(7u);
    GetParam().make(builder);
    Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    RenderCapture capture(run.gpu().model());
    for (int frame = 0; frame < SpreadFrames && !HasFailure(); ++frame) {
        run.step(Origin);
        if ((frame + 1) % 30 != 0) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "after frame " << frame);
        // The CPU's list holds the newest first: oldest first, the order the GPU's slots are shot
        // in while none has ended.
        std::vector<Quad> onCpu = cpuQuads(run.cpu());
        std::reverse(onCpu.begin(), onCpu.end());
        const Spread cpu = spreadOf(onCpu);
        const Spread gpu = spreadOf(gpuQuads(run.gpu(), capture));
        SCOPED_TRACE(testing::Message() << "CPU: " << cpu << "\nGPU: " << gpu);
        ASSERT_GT(cpu.count, 100u);
        const auto count = static_cast<float>(cpu.count);
        EXPECT_NEAR(static_cast<float>(gpu.count), count, 0.2f * count);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(gpu.mean[c], cpu.mean[c], 0.3f * cpu.deviation[c]) << "mean " << c;
            EXPECT_NEAR(gpu.deviation[c], cpu.deviation[c], 0.2f * cpu.deviation[c]) << "deviation " << c;
        }
        EXPECT_NEAR(gpu.highest, cpu.highest, 0.1f * cpu.deviation.y);
        EXPECT_LT(cpu.related, 0.45f);
        EXPECT_LT(gpu.related, 0.45f);
    }
}

const Drawing Drawings[] = {
    {"fountain", fountain},
    {"drawn_in_bursts", drawnInBursts},
};

INSTANTIATE_TEST_SUITE_P(Effects, CpuGpuSpread, testing::ValuesIn(Drawings),
                         [](const testing::TestParamInfo<Drawing>& info) { return std::string(info.param.name); });

} // namespace
