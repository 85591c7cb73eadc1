// Blocks at the edges of their inputs (points that meet, no scale, the zero vector, a value linked
// where a constant is checked, a key on the boundary of two steps, NaN and infinity coming in)
// give on GPU33 what the CPU runtime gives. One model effect is written for both and stepped with
// the same frames; the block's results are kept in particle parameters and read back from the
// CPU's particle records and the GPU's data image. The inputs reach the GPU as values of the
// particle data, never as literals, which Mesa would fold (hiding a NaN). The generators that draw
// their counts at random are compared in BlockKinds' drawn rows.

#include "differential/testing/on_mesa.h"
#include "differential/testing/simulations.h"

#include "exporters/gpu33/testing/func_effects.h"
#include "exporters/gpu33/testing/gpu33_effects.h"
#include "exporters/gpu33/testing/particle_words.h"
#include "exporters/gpu33/testing/sample_effects.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_direction.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
#include "particle_layout_model/blocks/func/block_func_transform3.h"
#include "particle_layout_model/blocks/func/block_func_vec2rot.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_old.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/testing/export_kinds.h"

#include "particle_system/connection.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/enums.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/operation.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include "serializer/saver_bin_flex.h"

#include "utils/curves/plot.h"

#include <glm/ext/quaternion_float.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace Plm;
using Gpu33Test::add;

const glm::vec3 Origin(0.0f);
using Gpu33Test::Identity;

// One shot a step, in the middle of the step: 12 particles, none ended, in 16 slots.
constexpr uint32_t Capacity = 16;
constexpr float FrameTime = 0.25f;
constexpr int Frames = 12;

// Component `component` of each live particle's value: the CPU's oldest first, the GPU's in slot
// order (the order they were shot in while none has ended).
std::vector<float> componentOf(const DiffTest::ParticleValues& values, uint32_t component, bool newestFirst)
{
    std::vector<float> result;
    for (size_t i = component; i < values.values.size(); i += values.components) {
        result.push_back(values.values[i]);
    }
    if (newestFirst) {
        std::reverse(result.begin(), result.end());
    }
    return result;
}

// Whether two results agree within `steps` float steps of the larger (at least of 2^-12, where
// terms cancel); NaN agrees with NaN, an infinity with the same infinity.
bool agree(float a, float b, float steps)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    if (std::isinf(a) || std::isinf(b)) {
        return a == b;
    }
    const float scale = std::max({std::fabs(a), std::fabs(b), 1.0f / 4096.0f});
    const float step = std::nextafter(scale, std::numeric_limits<float>::infinity()) - scale;
    return std::fabs(a - b) <= steps * step;
}

// The blocks of a row stand in an emitter that shoots one particle a step; what they compute is
// kept in parameters, each read on both simulations.
struct Recorded {
    const Block* param;
    std::string name;
    uint32_t components;
};

struct Rig {
    Emitter& emitter;
    std::vector<Recorded> recorded;

    // A particle parameter set to the constant at birth: in later steps the GPU reads it from the
    // particle data.
    template <typename T>
    BlockParamUserTyped<T>& stored(const std::string& name, const T& value)
    {
        auto& param = add<BlockParamUserTyped<T>>(emitter);
        param.setName(name);
        param.setInitExternal(false);
        param.setInit(value);
        return param;
    }

    // A value computed from stored ones by a formula of the runtime's arithmetic (inf, NaN).
    Block& formula(const char* text, const std::vector<std::pair<const Block*, EnumConnectorType>>& inputs)
    {
        static const char* const Names[] = {"a", "b", "c"};
        std::vector<std::pair<const char*, EnumConnectorType>> names;
        for (size_t i = 0; i < inputs.size(); ++i) {
            names.emplace_back(Names[i], inputs[i].second);
        }
        auto& block = add(emitter, PlmTest::expressionBlock(text, names));
        for (size_t i = 0; i < inputs.size(); ++i) {
            emitter.connectBlocks(*inputs[i].first, BlockParamUser::OutputKey, block, static_cast<int32_t>(i) + 1);
        }
        return block;
    }

    // The output kept in a parameter of the name, set from it in every step.
    template <typename T>
    void record(const Block& source, int32_t key, const std::string& name)
    {
        auto& param = add<BlockParamUserTyped<T>>(emitter);
        param.setName(name);
        param.setInitExternal(false);
        auto& updater = add(emitter, std::make_unique<BlockParamUserUpdater>(param));
        emitter.connectBlocks(source, key, updater, BlockParamUserUpdater::InputKey);
        recorded.push_back({&param, name, static_cast<uint32_t>(sizeof(T) / sizeof(float))});
    }
};

void feed(const Block& source, int32_t sourceKey, Block& block, PropBase& prop, int32_t key)
{
    prop.setExternal(true);
    block.updateConnectors();
    block.emitter()->connectBlocks(source, sourceKey, block, key);
}

Emitter& shotEmitter(PlmTest::EffectBuilder& builder)
{
    builder.effect().setSortingOverride(SystemSorting::None);
    Emitter& emitter = builder.addEmitter(true, "edges");
    emitter.setMaxNumParticles(Capacity);
    auto& periodic = add<BlockGenEvenPeriodic>(emitter);
    // Four shots a second: one in the middle of each step.
    periodic.setFixedRate(100.0f * 4.0f / static_cast<float>(Capacity));
    periodic.setStartPhase(0.5f);
    add(emitter, PlmTest::EffectBuilder::fixedPositioner());
    add(emitter, BlockConstructQuads::create()).setTexture(std::string("white.png"));
    return emitter;
}

using T = EnumConnectorType;

template <typename V>
void direction(Rig& r, const V& from, const V& to)
{
    using B = BlockFuncDirection<V>;
    auto& block = add<B>(r.emitter);
    feed(r.stored<V>("from", from), BlockParamUser::OutputKey, block, block.fromProp(), B::FromKey);
    feed(r.stored<V>("to", to), BlockParamUser::OutputKey, block, block.toProp(), B::ToKey);
    feed(r.stored<float>("len", 2.0f), BlockParamUser::OutputKey, block, block.lengthProp(), B::LengthKey);
    r.record<V>(block, B::OutputKey, "v");
}

void directionMeets3(Rig& r)
{
    direction(r, glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(1.0f, 2.0f, 3.0f));
}

void directionMeets2(Rig& r)
{
    direction(r, glm::vec2(1.0f, 2.0f), glm::vec2(1.0f, 2.0f));
}

// A length whose squares cancel in the other order: (1 + 1e16) + 1e16 against 1 + (1e16 + 1e16).
void directionAlong3(Rig& r)
{
    direction(r, glm::vec3(0.0f), glm::vec3(1.0f, 1e8f, -1e8f));
}

void inverseWithoutScale(Rig& r)
{
    auto& block = add(r.emitter, BlockFuncTransform::create(true));
    block.setScale(0.0f);
    block.setRotation(30.0f);
    block.setPosition(glm::vec2(1.0f, 2.0f));
    r.emitter.connectBlocks(r.stored<glm::vec2>("in", glm::vec2(3.0f, 4.0f)), BlockParamUser::OutputKey, block,
                            BlockFuncTransform::InputKey);
    r.record<glm::vec2>(block, BlockFuncTransform::OutputKey, "v");
}

void inverse(Rig& r)
{
    auto& block = add(r.emitter, BlockFuncTransform::create(true));
    block.setScale(2.0f);
    block.setRotation(30.0f);
    block.setPosition(glm::vec2(1.0f, 2.0f));
    r.emitter.connectBlocks(r.stored<glm::vec2>("in", glm::vec2(3.0f, 4.0f)), BlockParamUser::OutputKey, block,
                            BlockFuncTransform::InputKey);
    r.record<glm::vec2>(block, BlockFuncTransform::OutputKey, "v");
}

void angleOf(Rig& r, const glm::vec2& v)
{
    auto& block = add<BlockFuncVec2Rot>(r.emitter);
    r.emitter.connectBlocks(r.stored<glm::vec2>("in", v), BlockParamUser::OutputKey, block, BlockFuncVec2Rot::InputKey);
    r.record<float>(block, BlockFuncVec2Rot::OutputKey, "v");
}

void angleOfZero(Rig& r)
{
    angleOf(r, glm::vec2(0.0f));
}

void angleOfSubnormal(Rig& r)
{
    angleOf(r, glm::vec2(1e-40f, -2e-40f));
}

void angleOfDiagonal(Rig& r)
{
    angleOf(r, glm::vec2(1.0f, 1.0f));
}

// Zero range: what the noise adds is the animated position alone. Less the animation times the
// system time each simulation reads in the same step, the position stays.
void additiveNoise(Rig& r)
{
    auto& block = add<BlockFuncNoise>(r.emitter);
    block.setAdditive(true);
    block.setAnimation(glm::vec3(1.0f, 2.0f, -3.0f));
    block.setOutputLow(glm::vec3(0.0f));
    block.setOutputHigh(glm::vec3(0.0f));
    r.emitter.connectBlocks(r.stored<glm::vec3>("in", glm::vec3(0.5f, 0.25f, 0.0f)), BlockParamUser::OutputKey, block,
                            BlockFuncNoise::InputKey);
    auto& still = add(r.emitter, PlmTest::expressionBlock("n - vec3(1, 2, -3) * t", {{"n", T::Vec3}, {"t", T::Float}}));
    r.emitter.connectBlocks(block, BlockFuncNoise::OutputKey, still, 1);
    r.emitter.connectBlocks(add<BlockGlobSystemTime>(r.emitter), BlockGlobSystemTime::OutputKey, still, 2);
    r.record<glm::vec3>(still, BlockFuncExpression::OutputKey, "v");
}

// Thrown at (1, 2, 0), pulled down, its drag towards a wind along x linked from a parameter.
void forceMove(Rig& r, float drag, const glm::vec3& start, const glm::vec3& wind)
{
    using Move = BlockFuncForceMove<glm::vec3>;
    auto& position = r.stored<glm::vec3>("p", glm::vec3(0.0f));
    auto& velocity = r.stored<glm::vec3>("u", start);
    auto& move = add<Move>(r.emitter);
    move.setForce(0, glm::vec3(0.0f, -3.0f, 0.0f));
    move.setNumVels(1u);
    move.setVel(0, wind);
    feed(r.stored<float>("drag", drag), BlockParamUser::OutputKey, move, move.dragProp(), Move::DragKey);
    r.emitter.connectBlocks(position, BlockParamUser::OutputKey, move, Move::PositionKey);
    r.emitter.connectBlocks(velocity, BlockParamUser::OutputKey, move, Move::VelocityKey);
    auto& positionUpdater = add(r.emitter, std::make_unique<BlockParamUserUpdater>(position));
    auto& velocityUpdater = add(r.emitter, std::make_unique<BlockParamUserUpdater>(velocity));
    r.emitter.connectBlocks(move, Move::MovedPositionKey, positionUpdater, BlockParamUserUpdater::InputKey);
    r.emitter.connectBlocks(move, Move::NewVelocityKey, velocityUpdater, BlockParamUserUpdater::InputKey);
    r.recorded.push_back({&position, "p", 3});
    r.recorded.push_back({&velocity, "u", 3});
}

void forceMoveNegativeDrag(Rig& r)
{
    forceMove(r, -40.0f, glm::vec3(1.0f, 2.0f, 0.0f), glm::vec3(5.0f, 0.0f, 0.0f));
}

void forceMoveZeroDrag(Rig& r)
{
    forceMove(r, 0.0f, glm::vec3(1.0f, 2.0f, 0.0f), glm::vec3(5.0f, 0.0f, 0.0f));
}

// Sub-steps of 2 ms, many of them each step, the last shorter than 0.1 ms.
void forceMoveStrongDrag(Rig& r)
{
    forceMove(r, 1000.0f, glm::vec3(10.0f, 0.0f, 0.0f), glm::vec3(0.0f));
}

// A relative speed of 0.5 mm/s: the drag still pulls.
void forceMoveSlowWind(Rig& r)
{
    using Move = BlockFuncForceMove<glm::vec3>;
    auto& position = r.stored<glm::vec3>("p", glm::vec3(0.0f));
    auto& velocity = r.stored<glm::vec3>("u", glm::vec3(1.0f, 0.0f, 0.0f));
    auto& move = add<Move>(r.emitter);
    move.setForce(0, glm::vec3(0.0f));
    move.setNumVels(1u);
    move.setVel(0, glm::vec3(1.0005f, 0.0f, 0.0f));
    feed(r.stored<float>("drag", 100000.0f), BlockParamUser::OutputKey, move, move.dragProp(), Move::DragKey);
    r.emitter.connectBlocks(position, BlockParamUser::OutputKey, move, Move::PositionKey);
    r.emitter.connectBlocks(velocity, BlockParamUser::OutputKey, move, Move::VelocityKey);
    auto& positionUpdater = add(r.emitter, std::make_unique<BlockParamUserUpdater>(position));
    auto& velocityUpdater = add(r.emitter, std::make_unique<BlockParamUserUpdater>(velocity));
    r.emitter.connectBlocks(move, Move::MovedPositionKey, positionUpdater, BlockParamUserUpdater::InputKey);
    r.emitter.connectBlocks(move, Move::NewVelocityKey, velocityUpdater, BlockParamUserUpdater::InputKey);
    r.recorded.push_back({&position, "p", 3});
    r.recorded.push_back({&velocity, "u", 3});
}

// A curve from 0 to 1 over [0, 1], repeating both ways, read at the formula's time.
void repeatingCurve(Rig& r, const char* text)
{
    auto& curve = Gpu33Test::addCurves(
        r.emitter, {Gpu33Test::linearCurve({{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}}, true, true)});
    Block& time = r.formula(text, {{&r.stored<float>("big", 1e38f), T::Float},
                                   {&r.stored<float>("zero", 0.0f), T::Float},
                                   {&r.stored<float>("nought", 0.0f), T::Float}});
    r.emitter.connectBlocks(time, BlockFuncExpression::OutputKey, curve, BlockFuncCurves::InputKey);
    r.record<float>(curve, BlockFuncCurves::OutputKey, "v");
}

// Non-finite values of data Mesa cannot simplify (it would factor a * 4 + b * 4 into (a + b) * 4).
void curveAtInfinity(Rig& r)
{
    repeatingCurve(r, "a * a");
}

void curveAtMinusInfinity(Rig& r)
{
    repeatingCurve(r, "-(a * a)");
}

void curveAtNaN(Rig& r)
{
    repeatingCurve(r, "b / c");
}

void curveRepeated(Rig& r)
{
    repeatingCurve(r, "a / a + 1.6");
}

// A path whose first step is 0.1 mm long, read at a parameter from the formula.
void path(Rig& r, const char* text)
{
    auto& along = add<BlockFuncPath>(r.emitter);
    Path<glm::vec2> line;
    line.pushBackLinear({false, glm::vec2(0.0f, 0.0f)});
    line.pushBackLinear({false, glm::vec2(0.0f, 1e-4f)});
    line.pushBackLinear({false, glm::vec2(1.0f, 1e-4f)});
    along.setPath(line);
    Block& u = r.formula(text, {{&r.stored<float>("big", 1e38f), T::Float},
                                {&r.stored<float>("zero", 0.0f), T::Float},
                                {&r.stored<float>("nought", 0.0f), T::Float}});
    r.emitter.connectBlocks(u, BlockFuncExpression::OutputKey, along, BlockFuncPath::PositionKey);
    r.record<glm::vec2>(along, BlockFuncPath::PointKey, "v");
    r.record<glm::vec2>(along, BlockFuncPath::DirectionKey, "d");
}

void pathAtNaN(Rig& r)
{
    path(r, "b / c");
}

void pathAtShortStep(Rig& r)
{
    path(r, "a / a * 0.0000001");
}

// Shifted by (1, 2, 3) in the frame of the rotation kept in a parameter.
void transfer(Rig& r, const glm::quat& rotation)
{
    auto& chain = add<BlockFuncTransform3>(r.emitter);
    chain.setNumOpers(1u);
    chain.setOperType(0, BlockFuncTransform3::EnumOperType::Shift);
    chain.setOperShift(0, glm::vec3(1.0f, 2.0f, 3.0f));
    chain.setStartPos(glm::vec3(0.5f, 0.0f, 0.0f));
    chain.setStartRotExternal(true);
    r.emitter.connectBlocks(r.stored<glm::quat>("q", rotation), BlockParamUser::OutputKey, chain,
                            BlockFuncTransform3::StartRotKey);
    r.record<glm::vec3>(chain, BlockFuncTransform3::PositionKey, "v");
}

void transferZeroRotation(Rig& r)
{
    transfer(r, glm::quat(0.0f, 0.0f, 0.0f, 0.0f));
}

void transferLongRotation(Rig& r)
{
    transfer(r, glm::quat(1.0f, 1.0f, 0.5f, -2.0f));
}

void rotationAbout(Rig& r, const glm::vec3& axis)
{
    auto& turn = add<BlockFuncRotationAxis>(r.emitter);
    turn.setAxisExternal(true);
    turn.setAngleExternal(true);
    r.emitter.connectBlocks(r.stored<glm::vec3>("axis", axis), BlockParamUser::OutputKey, turn,
                            BlockFuncRotationAxis::AxisKey);
    r.emitter.connectBlocks(r.stored<float>("angle", 90.0f), BlockParamUser::OutputKey, turn,
                            BlockFuncRotationAxis::AngleKey);
    r.record<glm::quat>(turn, BlockFuncRotationAxis::OutputKey, "v");
}

void rotationAboutZero(Rig& r)
{
    rotationAbout(r, glm::vec3(0.0f));
}

void rotationAboutZ(Rig& r)
{
    rotationAbout(r, glm::vec3(0.0f, 0.0f, 2.0f));
}

struct ValueRow {
    const char* name;
    void (*make)(Rig&);
    // Float steps the two may part by: GLSL's own precision of a built-in, or the order of an
    // integration over many sub-steps.
    float steps = 4.0f;
};

void PrintTo(const ValueRow& row, std::ostream* out)
{
    *out << row.name;
}

using EdgeValues = DiffTest::OnMesaRows<ValueRow>;

TEST_P(EdgeValues, BothComputeTheSame)
{
    const ValueRow& row = GetParam();
    PlmTest::EffectBuilder builder;
    Rig rig{shotEmitter(builder), {}};
    row.make(rig);
    DiffTest::Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    for (int frame = 0; frame < Frames; ++frame) {
        run.step(FrameTime, Origin);
    }
    ASSERT_EQ(run.cpuCount(rig.emitter), static_cast<uint32_t>(Frames));
    ASSERT_EQ(run.gpuCount(rig.emitter), run.cpuCount(rig.emitter));
    for (const Recorded& recorded : rig.recorded) {
        const DiffTest::ParticleValues cpu = run.cpuValues(rig.emitter, *recorded.param, recorded.components);
        const DiffTest::ParticleValues gpu = run.gpuValues(recorded.name, recorded.components);
        for (uint32_t c = 0; c < recorded.components; ++c) {
            const std::vector<float> onCpu = componentOf(cpu, c, true);
            const std::vector<float> onGpu = componentOf(gpu, c, false);
            ASSERT_EQ(onGpu.size(), onCpu.size());
            for (size_t i = 0; i < onCpu.size(); ++i) {
                EXPECT_TRUE(agree(onCpu[i], onGpu[i], row.steps))
                    << recorded.name << "[" << c << "] of particle " << i << ": CPU " << onCpu[i] << ", GPU "
                    << onGpu[i];
            }
        }
    }
    if (HasFailure()) {
        std::cout << run.gpuText() << "\n";
    }
}

const ValueRow ValueRows[] = {
    {"direction3_points_meet", directionMeets3},
    {"direction2_points_meet", directionMeets2},
    {"direction3_cancelling_squares", directionAlong3},
    {"inverse_transform_without_scale", inverseWithoutScale},
    {"inverse_transform", inverse},
    {"angle_of_zero_vector", angleOfZero},
    // Subnormal components: the GPU flushes them to zero, the CPU sees them below the smallest
    // normal: 0 on both.
    {"angle_of_subnormal_vector", angleOfSubnormal},
    // GLSL leaves the precision of atan to the implementation (Mesa: tens of float steps).
    {"angle_of_diagonal", angleOfDiagonal, 64.0f},
    {"noise_additive_animated", additiveNoise},
    {"force_move_negative_linked_drag", forceMoveNegativeDrag},
    {"force_move_zero_linked_drag", forceMoveZeroDrag},
    // Hundreds of sub-steps a step: their rounding adds up in either order.
    {"force_move_strong_drag", forceMoveStrongDrag, 256.0f},
    {"force_move_slow_relative_speed", forceMoveSlowWind, 16.0f},
    {"curve_repeating_at_infinity", curveAtInfinity},
    {"curve_repeating_at_minus_infinity", curveAtMinusInfinity},
    {"curve_repeating_at_nan", curveAtNaN},
    // The lookup's place is found as the runtime finds it; the time coming in (a / a + 1.6) and its
    // fold are GLSL's division and floor, within a few float steps of the C library's (6 at 0.4).
    {"curve_repeating_folded", curveRepeated, 6.0f},
    {"path_at_nan", pathAtNaN},
    {"path_first_step_short", pathAtShortStep},
    {"transform3_zero_rotation", transferZeroRotation},
    {"transform3_non_unit_rotation", transferLongRotation},
    {"rotation_about_zero_axis", rotationAboutZero},
    // sin and cos of GLSL: within their own precision.
    {"rotation_about_axis", rotationAboutZ, 16.0f},
};

INSTANTIATE_TEST_SUITE_P(Blocks, EdgeValues, testing::ValuesIn(ValueRows),
                         [](const testing::TestParamInfo<ValueRow>& info) { return std::string(info.param.name); });

// A less terminator at its edge: a counter of steps kept in a parameter, ended when it passes 3
// (strictly), particles shot one a step: the CPU keeps 4 of them.
TEST_F(EdgeValues, LessTerminatorEndsOnlyBeyondTheBound)
{
    PlmTest::EffectBuilder builder;
    Rig rig{shotEmitter(builder), {}};
    auto& count = rig.stored<float>("n", 0.0f);
    Block& next = rig.formula("a + 1", {{&count, T::Float}});
    auto& updater = add(rig.emitter, std::make_unique<BlockParamUserUpdater>(count));
    rig.emitter.connectBlocks(next, BlockFuncExpression::OutputKey, updater, BlockParamUserUpdater::InputKey);
    auto& end = add<BlockTermLess>(rig.emitter);
    end.setLesserExternal(true);
    end.setGreater(3.0f);
    rig.emitter.connectBlocks(count, BlockParamUser::OutputKey, end, BlockTermLess::LesserKey);
    DiffTest::Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    for (int frame = 0; frame < Frames; ++frame) {
        run.step(FrameTime, Origin);
        EXPECT_EQ(run.gpuCount(rig.emitter), run.cpuCount(rig.emitter)) << "after frame " << frame;
    }
    EXPECT_GE(run.cpuCount(rig.emitter), 3u);
}

} // namespace
