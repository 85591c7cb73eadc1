// Every block kind on both simulations: one table of rows, each a block of one kind with its inputs
// and settings at an edge a user can reach (zero and subnormal vectors, points that meet, zero and
// negative lengths, scales, distances, drags and rates, keys on frame boundaries, NaN and
// infinities coming in, degenerate curves, paths and areas, ages at the lifetime). Each row is an
// emitter of one effect built with the model; the effect is written for the CPU runtime and
// compiled for GPU33, both are stepped 12 frames of 0.25 s, and each row's particles must agree:
// in number exactly, and in every value the row reads within a few float steps, unless the row
// declares a difference the GLSL rules allow, with its reason. The inputs reach the GPU as
// computed values (parameters of the emitter and formulas over them), never as literals. Both
// simulations draw from one fixed seed; the rows whose generators draw their counts at random are
// run with several seeds and compared by their mean counts, within a bound measured from the counts'
// spread that stays well under what a fault of the generator moves them by.
#include "differential/testing/on_mesa.h"
#include "differential/testing/simulations.h"

#include "exporters/expression/block_formula.h"
#include "exporters/gpu33/compile/formula_notes.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/compile/validation.h"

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
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/recording_visitors.h"

#include "particle_system/enums.h"

#include "utils/area/area.h"
#include "utils/curves/path.h"
#include "utils/curves/plot.h"

#include <boost/uuid/uuid.hpp>
#include <glm/ext/quaternion_float.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <iostream>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Plm;
using Plm::GPU33::NoteCode;

constexpr float FrameTime = 0.25f;
constexpr int Frames = 12;
// Slots of a row's emitter, and the share of them shot a second: 14.74 shots a second, one
// particle each, the first at 0; no later shot falls within 3 ms of a frame boundary.
constexpr uint32_t Capacity = 64;
constexpr float RatePercent = 23.03125f;
// The effect moves along x at this speed, so that the travelled distance and the emitter's place
// change.
constexpr float Speed = 0.5f;
// Float steps two results may part by when no reason is declared: both compute in single
// precision, in their own order.
constexpr uint32_t Steps = 4;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();
// A subnormal float: the GPU may flush it to zero.
const float Subnormal = 1e-40f;

// An output connector of a block.
struct Out {
    const Block* block;
    int32_t key;
};

// A difference the GLSL rules allow, declared by a row as its last field, by the names of the
// fields it sets, its reason first:
//     {.reason = "GLSL gives atan no precision bound: ...", .note = NoteCode::Precision, .steps = 64}
// or one of the stock ones below (TrigPrecision, FlushedSubnormals, Drawn, ...).
struct Allowed {
    const char* reason = nullptr;
    // The GPU33 note on the row's kind (kindNotes) that tells a user of it; none for a zero where
    // the CPU has a subnormal, GLSL's on every kind, and for counts drawn at random, whose notes
    // are the generators' own.
    std::optional<NoteCode> note = {};
    // Float steps the values may part by.
    uint32_t steps = Steps;
    // Or an absolute difference.
    float absolute = 0.0f;
    // A zero on the GPU where the CPU has a subnormal.
    bool flushesSubnormals = false;
    // Random values: only the counts are compared.
    bool drawn = false;
    // A difference found and not mended yet: the row is named in the output, not compared.
    bool open = false;
};

[[maybe_unused]] Allowed openDifference(const char* reason)
{
    Allowed allowed;
    allowed.reason = reason;
    allowed.open = true;
    return allowed;
}

// What a row reads back: a parameter of each particle, updated from a block's output every frame.
struct Read {
    const BlockParamUser* param;
    std::string name;
    uint32_t components;
    // Every particle holds the same value (an emitter's value read every frame): compared also
    // where the particles' own values are drawn at random.
    bool shared = false;
};

// The emitter of one row as it is built: its blocks, and the parameters it reads.
class Ctx {
public:
    Ctx(PlmTest::EffectBuilder& effect, Emitter& emitter, std::string prefix)
        : builder(&effect)
        , e(emitter)
        , prefix_(std::move(prefix))
    {
    }

    template <typename T>
    T& add(std::unique_ptr<T> block)
    {
        T& result = *block;
        e.addBlock(std::move(block));
        return result;
    }
    template <typename T>
    T& add()
    {
        return add(T::create());
    }

    // Links the property of the block to the output.
    void link(Block& block, PropBase& prop, int32_t key, Out from)
    {
        prop.setExternal(true);
        block.updateConnectors();
        e.connectBlocks(*from.block, from.key, block, key);
    }

    // A float computed on both: a parameter of the emitter, or a formula of one for a NaN, an
    // infinity or a subnormal (which a literal would let Mesa fold away). The subnormal is a value
    // scaled by 2^-64, a constant that takes it below the float range, as GPU33's note on the
    // formula says.
    Out f(float value)
    {
        if (std::isnan(value)) {
            return formula("a / b", 0.0f, 0.0f);
        }
        if (std::isinf(value)) {
            return formula("a / b", value > 0.0f ? 1.0f : -1.0f, 0.0f);
        }
        if (value != 0.0f && std::fabs(value) < std::numeric_limits<float>::min()) {
            return formula("a * 5.42101086242752217e-20", std::ldexp(value, 64), 0.0f);
        }
        return param(value);
    }
    Out v2(float x, float y)
    {
        auto& v = add<BlockFuncDistrib<glm::vec2>>();
        linkComponents(v, {f(x), f(y)});
        return {&v, BlockFuncDistrib<glm::vec2>::OutputKey};
    }
    Out v3(float x, float y, float z)
    {
        auto& v = add<BlockFuncDistrib<glm::vec3>>();
        linkComponents(v, {f(x), f(y), f(z)});
        return {&v, BlockFuncDistrib<glm::vec3>::OutputKey};
    }
    Out q(const glm::quat& value)
    {
        auto& p = add<BlockGlobParamTyped<glm::quat>>();
        p.setName(name());
        p.setDefaultValue(value);
        return {&p, BlockGlobParam::OutputKey};
    }
    Out param(float value)
    {
        auto& p = add<BlockGlobParamTyped<float>>();
        p.setName(name());
        p.setDefaultValue(value);
        return {&p, BlockGlobParam::OutputKey};
    }
    Out formula(const char* text, float a, float b)
    {
        auto& x = add(
            PlmTest::expressionBlock(text, {{"a", EnumConnectorType::Float}, {"b", EnumConnectorType::Float}}));
        const Out pa = param(a);
        const Out pb = param(b);
        e.connectBlocks(*pa.block, pa.key, x, 1);
        e.connectBlocks(*pb.block, pb.key, x, 2);
        return {&x, BlockFuncExpression::OutputKey};
    }

    // Reads the output into a parameter of each particle, set at its birth and every frame.
    template <typename T>
    void read(Out from)
    {
        auto& param = add<BlockParamUserTyped<T>>();
        const std::string n = name();
        param.setName(n);
        param.setInitExternal(true);
        e.connectBlocks(*from.block, from.key, param, BlockParamUser::InitKey);
        auto& updater = add(std::make_unique<BlockParamUserUpdater>(param));
        e.connectBlocks(*from.block, from.key, updater, BlockParamUserUpdater::InputKey);
        reads.push_back({&param, n, static_cast<uint32_t>(sizeof(T) / sizeof(float))});
    }
    // Reads an output every particle shares into a parameter set every frame.
    template <typename T>
    void readShared(Out from)
    {
        read<T>(from);
        reads.back().shared = true;
    }
    // Reads the output into a parameter set once, at the particle's birth.
    template <typename T>
    void readAtBirth(Out from)
    {
        auto& param = add<BlockParamUserTyped<T>>();
        const std::string n = name();
        param.setName(n);
        param.setInitExternal(true);
        e.connectBlocks(*from.block, from.key, param, BlockParamUser::InitKey);
        reads.push_back({&param, n, static_cast<uint32_t>(sizeof(T) / sizeof(float))});
    }

    // The particle's age, which every row's emitter reads first and pairs its particles by.
    Out age() const { return {age_, BlockParamLifetime::OutputKey}; }
    void setAge(const BlockParamLifetime& block) { age_ = &block; }

    PlmTest::EffectBuilder* builder;
    Emitter& e;
    std::vector<Read> reads;

private:
    template <typename T>
    void linkComponents(BlockFuncDistrib<T>& v, std::initializer_list<Out> components)
    {
        for (unsigned int i = 0; i < components.size(); ++i) {
            v.component(i).setExternal(true);
        }
        v.updateConnectors();
        int32_t key = 1;
        for (const Out& component : components) {
            e.connectBlocks(*component.block, component.key, v, key++);
        }
    }
    std::string name() { return prefix_ + "v" + std::to_string(next_++); }

    std::string prefix_;
    int next_ = 0;
    const BlockParamLifetime* age_ = nullptr;
};

// One row of the table: the kind it stands for (its saved name), the edge, how it is built, and
// what difference it declares.
class Row {
public:
    const char* kind;
    std::string edge;
    std::function<void(Ctx&)> make;
    Allowed allowed = {};
    // The row brings its own generator in place of the even one.
    bool ownGenerator = false;
    // The generator draws its counts at random: the row's counts are compared by their means over
    // several seeds, not in one run. A fault of the generator moves them by at least this share of
    // the slots (a key of the manual generator: its value), which the measured spread must stay
    // well under.
    float drawnShare = 0.0f;
};

// ----- The rows.

Path<glm::vec2> pathOf(std::initializer_list<glm::vec2> points)
{
    Path<glm::vec2> path;
    for (const glm::vec2& point : points) {
        path.pushBackLinear({false, point});
    }
    return path;
}

Plot curveOf(std::initializer_list<std::pair<float, float>> keys, bool looped)
{
    Plot plot;
    bool first = true;
    for (const auto& [time, value] : keys) {
        if (first) {
            plot.addKey(PlotKeySmooth(time, value));
            first = false;
        } else {
            plot.addKey(PlotKeySmooth(time, value), PlotSegment::linear());
        }
    }
    plot.setLoopedBack(looped);
    plot.setLoopedFront(looped);
    return plot;
}

template <typename T>
void direction(Ctx& c, Out from, Out to, float length)
{
    using B = BlockFuncDirection<T>;
    auto& d = c.add<B>();
    c.link(d, d.fromProp(), B::FromKey, from);
    c.link(d, d.toProp(), B::ToKey, to);
    c.link(d, d.lengthProp(), B::LengthKey, c.f(length));
    c.read<T>({&d, B::OutputKey});
}

template <typename T>
void lerp(Ctx& c, Out from, Out to, float t)
{
    using B = BlockFuncLerp<T>;
    auto& l = c.add<B>();
    c.link(l, l.fromProp(), B::FromKey, from);
    c.link(l, l.toProp(), B::ToKey, to);
    c.link(l, l.interpProp(), B::InterpKey, c.f(t));
    c.read<T>({&l, B::OutputKey});
}

template <typename T>
void forceMove(Ctx& c, float drag, Out force)
{
    using B = BlockFuncForceMove<T>;
    auto& position = c.add<BlockParamUserTyped<T>>();
    position.setName(std::string(c.e.name() + "pos"));
    position.setInitExternal(false);
    auto& velocity = c.add<BlockParamUserTyped<T>>();
    velocity.setName(std::string(c.e.name() + "vel"));
    velocity.setInitExternal(false);
    velocity.setInit(T(1.5f));
    auto& move = c.add<B>();
    c.e.connectBlocks(position, BlockParamUser::OutputKey, move, B::PositionKey);
    c.e.connectBlocks(velocity, BlockParamUser::OutputKey, move, B::VelocityKey);
    c.link(move, move.forceProp(0), B::FirstForceKey, force);
    c.link(move, move.dragProp(), B::DragKey, c.f(drag));
    auto& positionUpdater = c.add(std::make_unique<BlockParamUserUpdater>(position));
    auto& velocityUpdater = c.add(std::make_unique<BlockParamUserUpdater>(velocity));
    c.e.connectBlocks(move, B::MovedPositionKey, positionUpdater, BlockParamUserUpdater::InputKey);
    c.e.connectBlocks(move, B::NewVelocityKey, velocityUpdater, BlockParamUserUpdater::InputKey);
    c.reads.push_back({&position, position.name(), sizeof(T) / sizeof(float)});
    c.reads.push_back({&velocity, velocity.name(), sizeof(T) / sizeof(float)});
}

void curves(Ctx& c, Out in, const Plot& plot)
{
    auto& curve = c.add<BlockFuncCurves>();
    curve.setNumTracks(1u);
    curve.setTrack(0, plot);
    c.e.connectBlocks(*in.block, in.key, curve, BlockFuncCurves::InputKey);
    c.read<float>({&curve, BlockFuncCurves::OutputKey});
}

void funcPath(Ctx& c, Out at, const Path<glm::vec2>& path)
{
    auto& along = c.add<BlockFuncPath>();
    along.setPath(path);
    c.e.connectBlocks(*at.block, at.key, along, BlockFuncPath::PositionKey);
    c.read<glm::vec2>({&along, BlockFuncPath::PointKey});
    c.read<glm::vec2>({&along, BlockFuncPath::DirectionKey});
}

void vec2rot(Ctx& c, Out v)
{
    auto& angle = c.add<BlockFuncVec2Rot>();
    c.link(angle, angle.inputProp(), BlockFuncVec2Rot::InputKey, v);
    c.read<float>({&angle, BlockFuncVec2Rot::OutputKey});
}

void transform3(Ctx& c, const glm::quat& start, const glm::quat& step)
{
    using B = BlockFuncTransform3;
    auto& t = c.add<B>();
    c.link(t, t.startPosProp(), B::StartPosKey, c.v3(1.0f, 2.0f, 3.0f));
    c.link(t, t.startRotProp(), B::StartRotKey, c.q(start));
    c.link(t, t.operRotationProp(0), B::FirstOperKey, c.q(step));
    c.read<glm::vec3>({&t, B::PositionKey});
    c.read<glm::quat>({&t, B::RotationKey});
}

void rotationAxis(Ctx& c, Out axis, float angle)
{
    using B = BlockFuncRotationAxis;
    auto& r = c.add<B>();
    c.link(r, r.axisProp(), B::AxisKey, axis);
    c.link(r, r.angleProp(), B::AngleKey, c.f(angle));
    c.read<glm::quat>({&r, B::OutputKey});
}

// An even generator whose delay is `step` s (1.4 s) times the whole number of 1.1 s in the time
// given.
void risingDelay(Ctx& c, Out time, float rate = 17.0f, bool counted = true,
                 const char* formula = "a * floor(b / 1.1)", float step = 1.4f)
{
    auto& g = c.add<BlockGenEvenPeriodic>();
    g.setFixedRate(rate);
    g.setStartPhase(0.4f);
    g.setFixedShotsEnabled(counted);
    g.setFixedShots(20.0f);
    auto& x = c.add(PlmTest::expressionBlock(formula,
                                             {{"a", EnumConnectorType::Float}, {"b", EnumConnectorType::Float}}));
    const Out factor = c.param(step);
    c.e.connectBlocks(*factor.block, factor.key, x, 1);
    c.e.connectBlocks(*time.block, time.key, x, 2);
    c.link(g, g.startDelayProp(), BlockGenEvenPeriodic::StartDelayKey, {&x, BlockFuncExpression::OutputKey});
}

void termLess(Ctx& c, Out lesser, Out greater)
{
    auto& t = c.add<BlockTermLess>();
    c.link(t, t.lesserProp(), BlockTermLess::LesserKey, lesser);
    c.link(t, t.greaterProp(), BlockTermLess::GreaterKey, greater);
}

// Particles at x 0 moving along y by the formula of their age, and a path along x at y.
void pathCrossed(Ctx& c, float y, const char* formula)
{
    auto& t = c.add<BlockTermPath>();
    t.setPath(pathOf({{-1.0f, y}, {1.0f, y}}));
    BlockPositioner& p = c.e.positionerBlocks().get(0);
    auto& x = c.add(PlmTest::expressionBlock(formula, {{"a", EnumConnectorType::Float}}));
    c.e.connectBlocks(*c.age().block, c.age().key, x, 1);
    auto& v = c.add<BlockFuncDistrib<glm::vec3>>();
    v.component(1).setExternal(true);
    v.updateConnectors();
    c.e.connectBlocks(x, BlockFuncExpression::OutputKey, v, 2);
    c.link(p, p.positionProp(), BlockPositioner::PositionKey, {&v, 0});
}

BlockGenApproxManual& manual(Ctx& c, std::initializer_list<std::pair<float, float>> keys)
{
    auto& g = c.add<BlockGenApproxManual>();
    g.setStartTime(0.0f);
    g.setPeriodLength(10.0f);
    g.setPeriodsInterval(0.0f);
    g.setLooped(false);
    g.setNumKeys(static_cast<uint32_t>(keys.size()));
    uint32_t i = 0;
    for (const auto& [time, value] : keys) {
        g.setKeyTime(i, time);
        g.setKeyValue(i, value);
        ++i;
    }
    return g;
}

// An even generator whose rate, burst, delay and phase are all linked, the delay as given.
void linkedEvenPeriodic(Ctx& c, float delay)
{
    auto& g = c.add<BlockGenEvenPeriodic>();
    c.link(g, g.fixedRateProp(), BlockGenEvenPeriodic::FixedRateKey, c.f(17.0f));
    c.link(g, g.burstProp(), BlockGenEvenPeriodic::BurstKey, c.f(2.5f));
    c.link(g, g.startDelayProp(), BlockGenEvenPeriodic::StartDelayKey, c.f(delay));
    c.link(g, g.startPhaseProp(), BlockGenEvenPeriodic::StartPhaseKey, c.f(0.4f));
}

// An emitter attached to every particle of the row's emitter, shot evenly, its particles' age read.
void attachEmitterPerParticle(Ctx& c)
{
    Emitter& child = c.builder->addEmitter(true, c.e.name() + "a");
    child.setStandalone(false);
    child.setMaxNumParticles(4);
    Ctx a(*c.builder, child, child.name());
    a.add<BlockGenEvenPeriodic>().setFixedRate(50.0f);
    a.add(PlmTest::EffectBuilder::fixedPositioner());
    a.setAge(a.add<BlockParamLifetime>());
    a.add(BlockConstructQuads::create()).setTexture(std::string("white.png"));
    a.read<float>(a.age());
    auto& attach = c.add<BlockParamEmitter>();
    attach.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
}

Area halfPainted(bool painted)
{
    std::vector<uint8_t> pixels(8 * 8, 0);
    for (size_t y = 0; y < 8 && painted; ++y) {
        for (size_t x = 4; x < 8; ++x) {
            pixels[y * 8 + x] = 255;
        }
    }
    return Area(0, 0, 8, 8, pixels.data());
}

const Allowed TrigPrecision{.reason = "GLSL gives sin, cos and atan no precision bound: Mesa's differ from the C "
                                      "library's",
                            .note = NoteCode::Precision,
                            .steps = 0,
                            .absolute = 2e-6f};
const Allowed NormalizePrecision{.reason = "GLSL gives normalize no precision bound: Mesa's inversesqrt is not the C "
                                           "library's",
                                 .note = NoteCode::Precision,
                                 .steps = 0,
                                 .absolute = 2e-6f};
const Allowed FlushedSubnormals{.reason = "GLSL may flush subnormals to zero", .flushesSubnormals = true};
const Allowed ShortVector{.reason = "GLSL may flush the squares of a vector shorter than about 1e-19 to zero: the vector "
                                    "has no length on GPU33",
                          .note = NoteCode::FlushedSubnormals,
                          .absolute = 1.0f};
const Allowed Drawn{.reason = "the values are drawn at random, by each simulation its own way: compared by count",
                    .steps = 0,
                    .drawn = true};

std::vector<Row> rows()
{
    const glm::quat Zero(0.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat Half(std::cos(0.5f), 0.0f, std::sin(0.5f), 0.0f);
    const glm::quat Long(2.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat Unit(1.0f, 0.0f, 0.0f, 0.0f);
    std::vector<Row> r;
    // Directions: points that meet, zero, negative and subnormal lengths, a subnormal difference.
    r.push_back({"func_direction_vec3", "points that meet",
                 [](Ctx& c) { direction<glm::vec3>(c, c.v3(1, 2, 3), c.v3(1, 2, 3), 2.0f); }});
    r.push_back({"func_direction_vec3", "length 0 and negative",
                 [](Ctx& c) {
                     direction<glm::vec3>(c, c.v3(0, 0, 0), c.v3(3, 4, 0), 0.0f);
                     direction<glm::vec3>(c, c.v3(0, 0, 0), c.v3(3, 4, 0), -2.0f);
                 }});
    r.push_back({"func_direction_vec3", "subnormal difference",
                 [](Ctx& c) { direction<glm::vec3>(c, c.v3(0, 0, 0), c.v3(Subnormal, 0, 0), 1.0f); },
                 FlushedSubnormals});
    r.push_back({"func_direction_vec3", "NaN and infinity in",
                 [](Ctx& c) {
                     direction<glm::vec3>(c, c.v3(NaN, 0, 0), c.v3(1, 0, 0), 1.0f);
                     direction<glm::vec3>(c, c.v3(0, 0, 0), c.v3(Inf, 0, 0), 1.0f);
                 }});
    r.push_back({"func_direction_vec2", "points that meet",
                 [](Ctx& c) { direction<glm::vec2>(c, c.v2(1, 2), c.v2(1, 2), 2.0f); }});
    r.push_back({"func_direction_vec2", "length 0 and negative",
                 [](Ctx& c) {
                     direction<glm::vec2>(c, c.v2(0, 0), c.v2(3, 4), 0.0f);
                     direction<glm::vec2>(c, c.v2(0, 0), c.v2(3, 4), -2.0f);
                 }});
    r.push_back({"func_direction_vec3", "points apart by no whole length",
                 [](Ctx& c) { direction<glm::vec3>(c, c.v3(1, 2, 3), c.v3(4.1f, -0.3f, 7.7f), 3.0f); },
                 NormalizePrecision});
    r.push_back({"func_direction_vec2", "points apart by no whole length",
                 [](Ctx& c) { direction<glm::vec2>(c, c.v2(1, 2), c.v2(4.1f, -0.3f), 3.0f); }, NormalizePrecision});
    r.push_back({"func_direction_vec3", "a difference shorter than 1e-19",
                 [](Ctx& c) { direction<glm::vec3>(c, c.v3(0, 0, 0), c.v3(1e-20f, 0, 0), 0.5f); }, ShortVector});
    r.push_back({"func_direction_vec2", "a difference shorter than 1e-19",
                 [](Ctx& c) { direction<glm::vec2>(c, c.v2(0, 0), c.v2(0, -1e-20f), 0.5f); }, ShortVector});
    // Transforms: scale 0 inverted, and the ordinary case.
    r.push_back({"func_transform", "inverted, scale 0",
                 [](Ctx& c) {
                     auto& t = c.add(BlockFuncTransform::create(true));
                     t.setScale(0.0f);
                     t.setRotation(30.0f);
                     t.setPosition(glm::vec2(1.0f, 2.0f));
                     c.e.connectBlocks(*c.v2(3, 4).block, 0, t, BlockFuncTransform::InputKey);
                     c.read<glm::vec2>({&t, BlockFuncTransform::OutputKey});
                 },
                 TrigPrecision});
    r.push_back({"func_transform", "scale 2, rotated",
                 [](Ctx& c) {
                     auto& t = c.add(BlockFuncTransform::create(false));
                     t.setScale(2.0f);
                     t.setRotation(30.0f);
                     c.e.connectBlocks(*c.v2(3, 4).block, 0, t, BlockFuncTransform::InputKey);
                     c.read<glm::vec2>({&t, BlockFuncTransform::OutputKey});
                 },
                 TrigPrecision});
    r.push_back({"func_transform3", "zero quaternion", [=](Ctx& c) { transform3(c, Zero, Half); }, TrigPrecision});
    r.push_back({"func_transform3", "non-unit quaternion", [=](Ctx& c) { transform3(c, Long, Half); }, TrigPrecision});
    // Vector to angle and back.
    r.push_back({"func_vec2rot", "zero vector", [](Ctx& c) { vec2rot(c, c.v2(0, 0)); }});
    r.push_back({"func_vec2rot", "subnormal vector", [](Ctx& c) { vec2rot(c, c.v2(Subnormal, Subnormal)); }});
    r.push_back({"func_vec2rot", "45 degrees", [](Ctx& c) { vec2rot(c, c.v2(1, 1)); },
                 {.reason = "GLSL gives atan no precision bound: Mesa's is 50 float steps off at 45 degrees",
                  .note = NoteCode::Precision,
                  .steps = 64}});
    r.push_back({"func_vec2rot", "NaN vector", [](Ctx& c) {
                     vec2rot(c, c.v2(NaN, 1));
                     vec2rot(c, c.v2(1, NaN));
                 }});
    r.push_back({"func_rot2vec", "angle 45, length 0, negative and NaN",
                 [](Ctx& c) {
                     for (const auto& [angle, length] :
                          std::initializer_list<std::pair<float, float>>{{45.0f, 2.0f}, {45.0f, 0.0f}, {90.0f, -1.0f},
                                                                        {NaN, 1.0f}}) {
                         auto& v = c.add<BlockFuncRot2Vec>();
                         c.link(v, v.angleProp(), BlockFuncRot2Vec::AngleKey, c.f(angle));
                         c.link(v, v.lengthProp(), BlockFuncRot2Vec::LengthKey, c.f(length));
                         c.read<glm::vec2>({&v, BlockFuncRot2Vec::OutputKey});
                     }
                 },
                 TrigPrecision});
    // Move by a speed over the step: 0, negative, NaN.
    r.push_back({"func_move", "speed 0, negative and NaN",
                 [](Ctx& c) {
                     for (const float speed : {0.0f, -1.5f, NaN}) {
                         auto& m = c.add(BlockFuncMove::create(EnumConnectorType::Vec3));
                         auto& at = c.add<BlockParamUserTyped<glm::vec3>>();
                         at.setName(std::string(c.e.name() + "m" + std::to_string(c.reads.size())));
                         at.setInitExternal(false);
                         c.e.connectBlocks(at, BlockParamUser::OutputKey, m, BlockFuncMove::InputKey);
                         m.setSpeedExternal(true);
                         c.e.connectBlocks(*c.v3(speed, 1, 0).block, 0, m, BlockFuncMove::SpeedKey);
                         auto& updater = c.add(std::make_unique<BlockParamUserUpdater>(at));
                         c.e.connectBlocks(m, BlockFuncMove::OutputKey, updater, BlockParamUserUpdater::InputKey);
                         c.reads.push_back({&at, at.name(), 3});
                     }
                 }});
    r.push_back({"func_conv2to3", "NaN z and infinite x",
                 [](Ctx& c) {
                     auto& v = c.add<BlockFuncConv2to3>();
                     c.e.connectBlocks(*c.v2(Inf, 2).block, 0, v, BlockFuncConv2to3::InputKey);
                     c.link(v, v.zProp(), BlockFuncConv2to3::ZKey, c.f(NaN));
                     c.read<glm::vec3>({&v, BlockFuncConv2to3::OutputKey});
                 }});
    r.push_back({"func_noise", "additive, animated",
                 [](Ctx& c) {
                     auto& n = c.add<BlockFuncNoise>();
                     // The turbulence GPU33 samples is a texture of its own, not the runtime's
                     // lattice: a range of one value leaves the animated position and the time.
                     n.setAdditive(true);
                     n.setAnimation(glm::vec3(0.5f, 0.25f, 0.0f));
                     n.setOutputLow(glm::vec3(0.0f));
                     n.setOutputHigh(glm::vec3(0.0f));
                     c.e.connectBlocks(*c.v3(1, 2, 3).block, 0, n, BlockFuncNoise::InputKey);
                     c.read<glm::vec3>({&n, BlockFuncNoise::OutputKey});
                 }});
    r.push_back({"func_noise",
                 "over a range",
                 [](Ctx& c) {
                     auto& n = c.add<BlockFuncNoise>();
                     n.setOutputLow(glm::vec3(-1.0f));
                     n.setOutputHigh(glm::vec3(1.0f));
                     c.e.connectBlocks(*c.v3(1, 2, 3).block, 0, n, BlockFuncNoise::InputKey);
                     c.read<glm::vec3>({&n, BlockFuncNoise::OutputKey});
                 },
                 {.reason = "GPU33 samples a turbulence texture of its own: the values agree in their range alone",
                  .note = NoteCode::Turbulence,
                  .steps = 0,
                  .absolute = 2.0f}});
    // Force move: a linked drag of 0 and below, and no force.
    r.push_back({"func_force_move3", "linked drag 0", [](Ctx& c) { forceMove<glm::vec3>(c, 0.0f, c.v3(0, -3, 0)); }});
    r.push_back({"func_force_move3", "linked negative drag",
                 [](Ctx& c) { forceMove<glm::vec3>(c, -2.0f, c.v3(0, -3, 0)); }});
    r.push_back({"func_force_move3", "drag, zero force", [](Ctx& c) { forceMove<glm::vec3>(c, 0.4f, c.v3(0, 0, 0)); }});
    r.push_back({"func_force_move2", "linked negative drag",
                 [](Ctx& c) { forceMove<glm::vec2>(c, -2.0f, c.v2(1, -3)); }});
    // Areas: painted and empty.
    r.push_back({"func_area", "empty area",
                 [](Ctx& c) {
                     auto& a = c.add<BlockFuncArea>();
                     a.setArea(halfPainted(false));
                     c.e.connectBlocks(*c.f(0.5f).block, 0, a, BlockFuncArea::InputKey);
                     c.read<glm::vec2>({&a, BlockFuncArea::PointKey});
                 },
                 Drawn});
    // Curves: NaN and infinity in, repeating, one key, keys at one time.
    r.push_back({"func_curves", "repeating, NaN and infinities in",
                 [](Ctx& c) {
                     const Plot plot = curveOf({{0.0f, 1.0f}, {1.0f, 3.0f}}, true);
                     curves(c, c.f(NaN), plot);
                     curves(c, c.f(Inf), plot);
                     curves(c, c.f(-Inf), plot);
                 }});
    r.push_back({"func_curves", "by age, repeating", [](Ctx& c) {
                     curves(c, c.age(), curveOf({{0.0f, 1.0f}, {0.25f, 3.0f}, {1.0f, 2.0f}}, true));
                 }});
    r.push_back({"func_curves", "one key, keys at one time", [](Ctx& c) {
                     curves(c, c.age(), curveOf({{0.5f, 2.0f}}, false));
                     curves(c, c.age(), curveOf({{0.5f, 2.0f}, {0.5f, 4.0f}}, false));
                 }});
    // Lerps: t NaN, beyond 1, infinite ends.
    r.push_back({"func_lerp_float", "t NaN, 2 and infinite ends",
                 [](Ctx& c) {
                     lerp<float>(c, c.f(1), c.f(3), NaN);
                     lerp<float>(c, c.f(1), c.f(3), 2.0f);
                     lerp<float>(c, c.f(1), c.f(Inf), 0.0f);
                 }});
    r.push_back({"func_lerp_vec2", "t -1", [](Ctx& c) { lerp<glm::vec2>(c, c.v2(1, 2), c.v2(3, -4), -1.0f); }});
    r.push_back({"func_lerp_vec3", "t 0.3, points that meet",
                 [](Ctx& c) { lerp<glm::vec3>(c, c.v3(1, 2, 3), c.v3(1, 2, 3), 0.3f); }});
    // Distributions with linked components.
    r.push_back({"func_distrib_float", "linked NaN", [](Ctx& c) {
                     auto& v = c.add<BlockFuncDistrib<float>>();
                     v.component(0).setExternal(true);
                     v.updateConnectors();
                     c.e.connectBlocks(*c.f(NaN).block, BlockFuncExpression::OutputKey, v, 1);
                     c.read<float>({&v, BlockFuncDistrib<float>::OutputKey});
                 }});
    r.push_back({"func_distrib_vec2", "subnormal", [](Ctx& c) { c.read<glm::vec2>(c.v2(Subnormal, -0.0f)); },
                 FlushedSubnormals});
    r.push_back({"func_distrib_vec3", "infinities", [](Ctx& c) { c.read<glm::vec3>(c.v3(Inf, -Inf, 1)); }});
    // Paths: NaN along, a path of one point, a path of points that meet, beyond the ends.
    r.push_back({"func_path", "NaN along", [](Ctx& c) { funcPath(c, c.f(NaN), pathOf({{0, 0}, {1, 0}, {1, 1}})); }});
    r.push_back({"func_path", "beyond the ends", [](Ctx& c) {
                     funcPath(c, c.f(-0.5f), pathOf({{0, 0}, {1, 0}, {1, 1}}));
                     funcPath(c, c.f(1.5f), pathOf({{0, 0}, {1, 0}, {1, 1}}));
                 }});
    r.push_back({"func_path", "points that meet", [](Ctx& c) { funcPath(c, c.f(0.5f), pathOf({{1, 1}, {1, 1}})); }});
    r.push_back({"func_path", "tiny steps", [](Ctx& c) {
                     funcPath(c, c.f(0.5f), pathOf({{0, 0}, {1e-4f, 0}, {2e-4f, 1e-4f}}));
                 },
                 {.reason = "GLSL's normalize (inversesqrt) has a precision of its own, which the direction of a step "
                            "of 1e-4 magnifies",
                  .note = NoteCode::Precision,
                  .steps = 16}});
    // Rotations.
    r.push_back({"func_axis_from_rotation", "zero and non-unit quaternions",
                 [=](Ctx& c) {
                     for (const glm::quat& q : {Zero, Long, Half}) {
                         auto& a = c.add<BlockFuncAxisFromRotation>();
                         c.e.connectBlocks(*c.q(q).block, 0, a, BlockFuncAxisFromRotation::InputKey);
                         for (int32_t k = 0; k < 3; ++k) {
                             c.read<glm::vec3>({&a, BlockFuncAxisFromRotation::FirstOutputKey + k});
                         }
                     }
                 },
                 TrigPrecision});
    r.push_back({"func_rotation_from_axes", "parallel and zero axes",
                 [](Ctx& c) {
                     for (const auto& [first, second] : std::initializer_list<std::pair<glm::vec3, glm::vec3>>{
                              {{1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}}) {
                         using B = BlockFuncRotationFromAxes;
                         auto& r = c.add<B>();
                         c.link(r, r.firstAxisProp(), B::FirstAxisKey, c.v3(first.x, first.y, first.z));
                         c.link(r, r.secondAxisProp(), B::SecondAxisKey, c.v3(second.x, second.y, second.z));
                         c.read<glm::quat>({&r, B::OutputKey});
                     }
                 }});
    r.push_back({"func_rotation_from_axes", "oblique axes",
                 [](Ctx& c) {
                     using B = BlockFuncRotationFromAxes;
                     auto& r = c.add<B>();
                     c.link(r, r.firstAxisProp(), B::FirstAxisKey, c.v3(1.0f, 2.0f, 0.5f));
                     c.link(r, r.secondAxisProp(), B::SecondAxisKey, c.v3(0.3f, -1.0f, 2.0f));
                     c.read<glm::quat>({&r, B::OutputKey});
                 },
                 NormalizePrecision});
    r.push_back({"func_rotation_axis", "zero axis", [](Ctx& c) { rotationAxis(c, c.v3(0, 0, 0), 90.0f); }});
    r.push_back({"func_rotation_axis", "an axis shorter than 1e-19",
                 [](Ctx& c) { rotationAxis(c, c.v3(0, 1e-20f, 0), 90.0f); }, ShortVector});
    r.push_back({"func_rotation_axis", "non-unit axis, NaN angle", [](Ctx& c) {
                     rotationAxis(c, c.v3(0, 2, 0), 90.0f);
                     rotationAxis(c, c.v3(0, 1, 0), NaN);
                 },
                 TrigPrecision});
    // Random draws whose range is a single value.
    r.push_back({"func_random", "start equals end", [](Ctx& c) {
                     auto& x = c.add<BlockFuncRandom>();
                     c.link(x, x.startProp(), BlockFuncRandom::StartKey, c.f(2.5f));
                     c.link(x, x.endProp(), BlockFuncRandom::EndKey, c.f(2.5f));
                     c.readAtBirth<float>({&x, BlockFuncRandom::OutputKey});
                 }});
    r.push_back({"func_random", "start below end",
                 [](Ctx& c) {
                     auto& x = c.add<BlockFuncRandom>();
                     c.link(x, x.startProp(), BlockFuncRandom::StartKey, c.f(-1.0f));
                     c.link(x, x.endProp(), BlockFuncRandom::EndKey, c.f(3.0f));
                     c.readAtBirth<float>({&x, BlockFuncRandom::OutputKey});
                 },
                 Drawn});
    r.push_back({"func_random_vec", "radius 0", [](Ctx& c) {
                     for (const EnumVectorTypes type : {EnumVectorTypes::Vec2, EnumVectorTypes::Vec3}) {
                         auto& x = c.add(BlockFuncRandomVec::create(type));
                         x.setRadiusExternal(true);
                         c.e.connectBlocks(*c.f(0.0f).block, 0, x, BlockFuncRandomVec::RadiusKey);
                         if (type == EnumVectorTypes::Vec2) {
                             c.readAtBirth<glm::vec2>({&x, BlockFuncRandomVec::OutputKey});
                         } else {
                             c.readAtBirth<glm::vec3>({&x, BlockFuncRandomVec::OutputKey});
                         }
                     }
                 }});
    r.push_back({"func_random_vec", "radius 2",
                 [](Ctx& c) {
                     for (const EnumVectorTypes type : {EnumVectorTypes::Vec2, EnumVectorTypes::Vec3}) {
                         auto& x = c.add(BlockFuncRandomVec::create(type));
                         x.setRadiusExternal(true);
                         c.e.connectBlocks(*c.f(2.0f).block, 0, x, BlockFuncRandomVec::RadiusKey);
                         if (type == EnumVectorTypes::Vec2) {
                             c.readAtBirth<glm::vec2>({&x, BlockFuncRandomVec::OutputKey});
                         } else {
                             c.readAtBirth<glm::vec3>({&x, BlockFuncRandomVec::OutputKey});
                         }
                     }
                 },
                 Drawn});
    r.push_back({"func_split_vec3", "NaN component", [](Ctx& c) {
                     auto& s = c.add<BlockFuncSplitVec<glm::vec3>>();
                     c.e.connectBlocks(*c.v3(1, NaN, -Inf).block, 0, s, BlockFuncSplitVec<glm::vec3>::InputKey);
                     for (int32_t k = 0; k < 3; ++k) {
                         c.read<float>({&s, BlockFuncSplitVec<glm::vec3>::FirstOutputKey + k});
                     }
                 }});
    r.push_back({"func_split_vec2", "by age", [](Ctx& c) {
                     auto& s = c.add<BlockFuncSplitVec<glm::vec2>>();
                     c.e.connectBlocks(*c.v2(-0.0f, 7).block, 0, s, BlockFuncSplitVec<glm::vec2>::InputKey);
                     for (int32_t k = 0; k < 2; ++k) {
                         c.read<float>({&s, BlockFuncSplitVec<glm::vec2>::FirstOutputKey + k});
                     }
                 }});
    r.push_back({"func_expression", "division by zero and the age", [](Ctx& c) {
                     c.read<float>(c.formula("a / b", -1.0f, 0.0f));
                     auto& x = c.add(PlmTest::expressionBlock("a * 2 - 1", {{"a", EnumConnectorType::Float}}));
                     c.e.connectBlocks(*c.age().block, c.age().key, x, 1);
                     c.read<float>({&x, BlockFuncExpression::OutputKey});
                 }});
    // Globals.
    r.push_back({"glob_emitter_traveled_dist", "moving, and at birth", [](Ctx& c) {
                     auto& d = c.add<BlockGlobEmitterTraveledDist>();
                     c.read<float>({&d, 0});
                     // The distance at the end of the step of the birth, wherever in it the shot.
                     c.readAtBirth<float>({&d, 0});
                 }});
    // The fixture's camera looks along (0.6, 0, 0.8) on both.
    r.push_back({"glob_camera_dir", "read", [](Ctx& c) { c.read<glm::vec3>({&c.add<BlockGlobCameraDir>(), 0}); }});
    r.push_back({"glob_emitter_rot", "identity", [](Ctx& c) {
                     c.read<glm::quat>({&c.add<BlockGlobEmitterRot>(), 0});
                 }});
    r.push_back({"glob_emitter_dir", "moving", [](Ctx& c) { c.read<glm::vec3>({&c.add<BlockGlobEmitterDir>(), 0}); }});
    r.push_back({"glob_emitter_pos", "moving", [](Ctx& c) { c.read<glm::vec3>({&c.add<BlockGlobEmitterPos>(), 0}); }});
    r.push_back({"glob_system_time", "at birth", [](Ctx& c) {
                     c.readAtBirth<float>({&c.add<BlockGlobSystemTime>(), 0});
                 }});
    r.push_back({"glob_time", "at birth", [](Ctx& c) { c.readAtBirth<float>({&c.add<BlockGlobTime>(), 0}); }});
    r.push_back({"glob_param_quat", "zero", [=](Ctx& c) { c.read<glm::quat>(c.q(Zero)); }});
    r.push_back({"glob_param_vec3", "subnormal", [](Ctx& c) {
                     auto& p = c.add<BlockGlobParamTyped<glm::vec3>>();
                     p.setName(std::string(c.e.name() + "p3"));
                     p.setDefaultValue(glm::vec3(1.0f, -0.0f, 3.0f));
                     c.read<glm::vec3>({&p, 0});
                 }});
    r.push_back({"glob_param_vec2", "value", [](Ctx& c) {
                     auto& p = c.add<BlockGlobParamTyped<glm::vec2>>();
                     p.setName(std::string(c.e.name() + "p2"));
                     p.setDefaultValue(glm::vec2(-1.5f, 1e30f));
                     c.read<glm::vec2>({&p, 0});
                 }});
    r.push_back({"glob_param_float", "value", [](Ctx& c) { c.read<float>(c.f(-7.25f)); }});
    // Particle parameters.
    r.push_back({"param_position", "NaN start", [](Ctx& c) {
                     auto& p = c.add<BlockParamPosition>();
                     p.setApplyRot(true);
                     c.link(p, p.initProp(), BlockParamUser::InitKey, c.v3(NaN, 1, 2));
                     c.readAtBirth<glm::vec3>({&p, BlockParamUser::OutputKey});
                 }});
    r.push_back({"param_velocity", "added to the emitter's", [](Ctx& c) {
                     auto& v = c.add<BlockParamVelocity>();
                     v.setAddVel(true);
                     v.setApplyRot(true);
                     c.link(v, v.initProp(), BlockParamUser::InitKey, c.v3(0, 1, 0));
                     c.readAtBirth<glm::vec3>({&v, BlockParamUser::OutputKey});
                     c.readAtBirth<glm::vec3>({&c.add<BlockGlobEmitterDir>(), 0});
                 }});
    // Position and velocity parameters that an updater moves every step, by the age and by the
    // parameter's own value (the emitter's place and velocity added at the birth).
    r.push_back({"param_position", "updated by the age and itself", [](Ctx& c) {
                     auto& p = c.add<BlockParamPosition>();
                     p.setName(std::string(c.e.name() + "pp"));
                     p.setApplyRot(true);
                     c.link(p, p.initProp(), BlockParamUser::InitKey, c.v3(1, 2, 3));
                     auto& x = c.add(PlmTest::expressionBlock(
                         "p + vec3(a, -a, 0.5)", {{"p", EnumConnectorType::Vec3}, {"a", EnumConnectorType::Float}}));
                     c.e.connectBlocks(p, BlockParamUser::OutputKey, x, 1);
                     c.e.connectBlocks(*c.age().block, c.age().key, x, 2);
                     auto& updater = c.add(std::make_unique<BlockParamUserUpdater>(p));
                     c.e.connectBlocks(x, BlockFuncExpression::OutputKey, updater, BlockParamUserUpdater::InputKey);
                     c.reads.push_back({&p, p.name(), 3});
                 }});
    r.push_back({"param_velocity", "updated, NaN coming in", [](Ctx& c) {
                     auto& v = c.add<BlockParamVelocity>();
                     v.setName(std::string(c.e.name() + "vv"));
                     v.setAddVel(true);
                     c.link(v, v.initProp(), BlockParamUser::InitKey, c.v3(0, 1, 0));
                     auto& x = c.add(PlmTest::expressionBlock(
                         "v * 0.5 + vec3(n, 0, 0)", {{"v", EnumConnectorType::Vec3}, {"n", EnumConnectorType::Float}}));
                     c.e.connectBlocks(v, BlockParamUser::OutputKey, x, 1);
                     const Out nan = c.f(NaN);
                     c.e.connectBlocks(*nan.block, nan.key, x, 2);
                     auto& updater = c.add(std::make_unique<BlockParamUserUpdater>(v));
                     c.e.connectBlocks(x, BlockFuncExpression::OutputKey, updater, BlockParamUserUpdater::InputKey);
                     c.reads.push_back({&v, v.name(), 3});
                 }});
    r.push_back({"param_user_quat", "set once", [=](Ctx& c) { c.readAtBirth<glm::quat>(c.q(Long)); }});
    r.push_back({"param_user_vec3", "set once", [](Ctx& c) { c.readAtBirth<glm::vec3>(c.v3(1, 2, 3)); }});
    r.push_back({"param_user_vec2", "set once", [](Ctx& c) { c.readAtBirth<glm::vec2>(c.v2(1, 2)); }});
    r.push_back({"param_user_float", "age", [](Ctx& c) { c.read<float>(c.age()); }});
    r.push_back({"param_lifetime", "at birth", [](Ctx& c) { c.readAtBirth<float>(c.age()); }});
    r.push_back({"positioner", "NaN position", [](Ctx& c) {
                     BlockPositioner& p = c.e.positionerBlocks().get(0);
                     c.link(p, p.positionProp(), BlockPositioner::PositionKey, c.v3(NaN, 0, 0));
                 }});
    // Terminators: the age at the lifetime, and a path crossed.
    r.push_back({"term_less", "age equals the lifetime", [](Ctx& c) { termLess(c, c.age(), c.f(0.75f)); }});
    r.push_back({"term_less", "NaN lifetime", [](Ctx& c) { termLess(c, c.age(), c.f(NaN)); }});
    r.push_back({"term_path", "crossed by moving particles", [](Ctx& c) { pathCrossed(c, 0.5f, "a"); }});
    // The first update only records the place: a path crossed in the step of the birth is not.
    r.push_back({"term_path", "crossed in the birth step", [](Ctx& c) { pathCrossed(c, 0.1f, "a"); }});
    // Moves under 1e-3 a step add up until they are tested: 5e-4 a step, crossing at the age 0.45.
    r.push_back({"term_path", "moves under 1e-3 a step", [](Ctx& c) { pathCrossed(c, 0.0f, "a * 0.002 - 0.0009"); }});
    r.push_back({"term_path", "one point", [](Ctx& c) { c.add<BlockTermPath>().setPath(pathOf({{0.0f, 0.0f}})); }});
    // Constructors.
    r.push_back({"construct_quads", "linked size 0 and NaN alpha", [](Ctx& c) {
                     auto& quad = dynamic_cast<BlockConstructQuads&>(c.e.constructBlocks().get(0));
                     quad.setSizeExternal(true);
                     c.e.connectBlocks(*c.f(0.0f).block, 0, quad, BlockConstructQuads::SizeKey);
                     quad.setAlphaExternal(true);
                     c.e.connectBlocks(*c.f(NaN).block, 0, quad, BlockConstructQuads::AlphaKey);
                 }});
    // Generators of their own.
    r.push_back({"gen_even_periodic", "linked rate, burst, delay and phase",
                 [](Ctx& c) { linkedEvenPeriodic(c, 0.5f); },
                 {}, true});
    // A delay between two frames: the runtime tests it at the start of each step and counts the
    // shots from the first step start after it, 0.75 s.
    r.push_back({"gen_even_periodic", "a delay between two frames",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenEvenPeriodic>();
                     g.setFixedRate(17.0f);
                     g.setStartDelay(0.6f);
                 },
                 {}, true});
    r.push_back({"gen_even_periodic", "a linked delay between two frames",
                 [](Ctx& c) { linkedEvenPeriodic(c, 0.6f); },
                 {}, true});
    // A linked delay that rises above the clock after it has passed, 1.4 s from 1.1 s on and 2.8 s
    // from 2.2 s on: the runtime stops shooting at each step start the delay has not passed, and
    // goes on from its phase and its shot count at the next one it has. It computes the delay at
    // the step's start, from the emitter's or the system's time.
    r.push_back({"gen_even_periodic", "a linked delay that rises above the clock",
                 [](Ctx& c) { risingDelay(c, {&c.add<BlockGlobTime>(), 0}); }, {}, true});
    r.push_back({"gen_even_periodic", "a delay over the system time that rises above the clock",
                 [](Ctx& c) { risingDelay(c, {&c.add<BlockGlobSystemTime>(), 0}); }, {}, true});
    // A delay that rises onto a step's start, 1.5 s from 1.1 s on, after the generator has shot: the
    // runtime tests it against its clock as it summed it shot by shot.
    r.push_back({"gen_even_periodic", "a linked delay that rises onto a step's start",
                 [](Ctx& c) { risingDelay(c, {&c.add<BlockGlobTime>(), 0}, 17.0f, true, "a * floor(b / 1.1)", 1.5f); },
                 {}, true});
    // The same delay rising once, 1.4 s from 1.1 s on, particles ended at 0.8 s and the slots
    // coming round every 1.25 s: a slot holding a particle at the step start the delay has not
    // passed tests it too, and free again shoots by the start its neighbours moved on.
    r.push_back({"gen_even_periodic", "a rising delay while the slots come round",
                 [](Ctx& c) {
                     risingDelay(c, {&c.add<BlockGlobTime>(), 0}, 80.0f, false,
                                 "a * (floor(b / 1.1) - floor(b / 2.2))");
                     termLess(c, c.age(), c.f(0.8f));
                 },
                 {}, true});
    r.push_back({"gen_even_periodic", "linked time and shots",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenEvenPeriodic>();
                     g.setFixedRate(40.0f);
                     g.setFixedTimeEnabled(true);
                     g.setFixedShotsEnabled(true);
                     c.link(g, g.fixedTimeProp(), BlockGenEvenPeriodic::FixedTimeKey, c.f(1.9f));
                     c.link(g, g.fixedShotsProp(), BlockGenEvenPeriodic::FixedShotsKey, c.f(30.5f));
                 },
                 {}, true});
    r.push_back({"gen_approx_manual", "a key on a frame boundary",
                 [](Ctx& c) { manual(c, {{0.5f, 30.0f}}); }, {}, true, 0.3f});
    r.push_back({"gen_approx_manual", "two keys in one frame",
                 [](Ctx& c) { manual(c, {{0.55f, 30.0f}, {0.6f, 30.0f}}); }, {}, true, 0.3f});
    // Keys fire in the step whose start closes their window, as the runtime reads the window at the
    // step's start: a key at the start fires in the first step, a key in the last frame not yet.
    r.push_back({"gen_approx_manual", "a key at the start",
                 [](Ctx& c) { manual(c, {{0.0f, 90.0f}}); }, {}, true, 0.9f});
    r.push_back({"gen_approx_manual", "a key in the last frame",
                 [](Ctx& c) { manual(c, {{2.9f, 90.0f}}); }, {}, true, 0.9f});
    // A start time between the last two frame starts, a key soon after it: tested at the start of
    // each step, the start has not come by the last.
    r.push_back({"gen_approx_manual", "a start time between two frames",
                 [](Ctx& c) { manual(c, {{0.05f, 90.0f}}).setStartTime(2.85f); }, {}, true, 0.9f});
    r.push_back({"gen_approx_distance", "linked distance 0, moving",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenApproxDistance>();
                     c.link(g, g.distanceProp(), BlockGenApproxDistance::DistanceKey, c.f(0.0f));
                 },
                 {}, true});
    // An end time between two frames, tested at the start of each step: the first step shoots,
    // about 24 particles of 64, and no other.
    r.push_back({"gen_approx_rate", "an end time within the first frame",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenApproxRate>();
                     g.setFixedRate(150.0f);
                     g.setFixedTimeEnabled(true);
                     g.setFixedTime(0.1f);
                 },
                 {}, true, 0.375f});
    r.push_back({"gen_approx_rate", "linked rate 0",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenApproxRate>();
                     c.link(g, g.fixedRateProp(), BlockGenApproxRate::FixedRateKey, c.f(0.0f));
                 },
                 {}, true});
    r.push_back({"param_emitter", "an attached emitter per particle", attachEmitterPerParticle});
    r.push_back({"param_user_updater", "from the system time", [](Ctx& c) {
                     c.read<float>({&c.add<BlockGlobSystemTime>(), 0});
                 }});
    return r;
}

// The kinds the GPU33 target refuses, each with its message; the CPU runtime takes them.
struct Refused {
    const char* kind;
    std::function<void(Ctx&)> make;
    const char* message;
};

std::vector<Refused> refusedRows()
{
    return {
        {"gen_periodic", [](Ctx& c) { c.add<BlockGenPeriodic>(); },
         "GPU33: This generator type is not supported. Use 'Approx Rate' or 'Approx Distance' generators instead."},
        {"gen_distance", [](Ctx& c) { c.add<BlockGenDistance>(); },
         "GPU33: This generator type is not supported. Use 'Approx Rate' or 'Approx Distance' generators instead."},
        {"glob_num_particles", [](Ctx& c) { c.read<float>({&c.add<BlockGlobNumParticles>(), 0}); },
         "GPU33: The particle count block is not supported."},
        {"construct_strip", [](Ctx& c) {
             c.e.removeBlock(c.e.constructBlocks().get(0).id());
             c.add<BlockConstructStrip>().setTexture(std::string("white.png"));
         },
         "GPU33: This constructor type is not supported."},
    };
}

// The emitter of a row: shot evenly unless it brings its own generator, at the origin, drawn as
// quads, its particles' age read first.
Ctx rowEmitter(PlmTest::EffectBuilder& builder, const std::string& name, const std::function<void(Ctx&)>& make,
               bool ownGenerator, uint32_t capacity = Capacity)
{
    Emitter& emitter = builder.addEmitter(true, name);
    emitter.setMaxNumParticles(capacity);
    Ctx c(builder, emitter, name);
    if (!ownGenerator) {
        auto& g = c.add<BlockGenEvenPeriodic>();
        g.setFixedRate(RatePercent);
        g.setStartPhase(1.0f);
    }
    auto& positioner = c.add(PlmTest::EffectBuilder::fixedPositioner());
    positioner.setPosition(glm::vec3(0.0f));
    c.setAge(c.add<BlockParamLifetime>());
    c.add(BlockConstructQuads::create()).setTexture(std::string("white.png"));
    c.read<float>(c.age());
    // The emitter's time at the particle's birth: what pairs the particles of the two simulations
    // (those of one frame share their age).
    c.readAtBirth<float>({&c.add<BlockGlobTime>(), 0});
    make(c);
    return c;
}

std::string rowName(size_t i)
{
    return "r" + std::to_string(i);
}

// The ordered distance in float steps of two floats; NaNs are apart from everything.
uint64_t stepsApart(float a, float b)
{
    const auto ordered = [](float x) {
        const auto bits = static_cast<int64_t>(std::bit_cast<int32_t>(x));
        return bits < 0 ? -(bits & 0x7fffffff) : bits;
    };
    const int64_t d = ordered(a) - ordered(b);
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

bool agree(float cpu, float gpu, const Allowed& allowed)
{
    if (std::isnan(cpu) || std::isnan(gpu)) {
        return std::isnan(cpu) && std::isnan(gpu);
    }
    if (cpu == gpu || stepsApart(cpu, gpu) <= allowed.steps) {
        return true;
    }
    if (allowed.flushesSubnormals && gpu == 0.0f && std::fabs(cpu) < std::numeric_limits<float>::min()) {
        return true;
    }
    return std::isfinite(cpu) && std::isfinite(gpu) && std::fabs(cpu - gpu) <= allowed.absolute;
}

// The particles' indices in the order of their births, oldest first.
std::vector<size_t> byBirth(const DiffTest::ParticleValues& births)
{
    std::vector<size_t> order(births.values.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return births.values[a] < births.values[b]; });
    return order;
}

class BlockKinds : public DiffTest::OnMesa {};

// The rows and the refused kinds stand for every kind the targets answer.
TEST(BlockKindsTable, EveryKindHasARow)
{
    std::set<std::string> covered;
    for (const Row& row : rows()) {
        covered.insert(row.kind);
    }
    for (const Refused& row : refusedRows()) {
        covered.insert(row.kind);
    }
    // What the emitters of the rows hold, asked of a checker that records each kind's slot.
    PlmTest::EffectBuilder builder;
    std::vector<Ctx> built;
    size_t i = 0;
    for (const Row& row : rows()) {
        built.push_back(rowEmitter(builder, rowName(i++), row.make, row.ownGenerator));
    }
    for (const Refused& row : refusedRows()) {
        built.push_back(rowEmitter(builder, rowName(i++), row.make, false));
    }
    PlmTest::RecordingChecker checker;
    for (const Emitter& emitter : builder.effect().emitters()) {
        for (const Block& block : emitter.allBlocks()) {
            block.checkExport(checker);
        }
    }
    const std::span<const char* const> kinds = PlmTest::exportKindNames();
    const std::set<int> slots(checker.slots.begin(), checker.slots.end());
    for (size_t k = 0; k < kinds.size(); ++k) {
        EXPECT_TRUE(covered.count(kinds[k])) << "no row for " << kinds[k];
        EXPECT_TRUE(slots.count(PlmTest::kindSlot(kinds[k]))) << "no block of " << kinds[k] << " in the rows' emitters";
    }
    for (const std::string& kind : covered) {
        EXPECT_NE(std::find_if(kinds.begin(), kinds.end(), [&](const char* k) { return kind == k; }), kinds.end())
            << "a row of no kind: " << kind;
    }
}

// The values of a read that every particle shares agree, particle by particle in the order of
// their values.
void expectSharedValuesAgree(const DiffTest::Simulations& run, const Ctx& c, const Allowed& allowed)
{
    for (const Read& read : c.reads) {
        if (!read.shared) {
            continue;
        }
        DiffTest::ParticleValues cpu = run.cpuValues(c.e, *read.param, read.components);
        DiffTest::ParticleValues gpu = run.gpuValues(read.name, read.components);
        ASSERT_EQ(cpu.values.size(), gpu.values.size()) << read.name;
        std::sort(cpu.values.begin(), cpu.values.end());
        std::sort(gpu.values.begin(), gpu.values.end());
        for (size_t k = 0; k < cpu.values.size(); ++k) {
            if (!agree(cpu.values[k], gpu.values[k], allowed)) {
                ADD_FAILURE() << read.name << ", shared: CPU " << cpu.values[k] << ", GPU " << gpu.values[k];
                break;
            }
        }
    }
}

// Where the effect stands after each frame: it moves 0.125 along x in each, whatever its time,
// unturned, unless a table moves it otherwise.
struct Motion {
    std::function<glm::vec3(size_t frame)> place = [](size_t frame) {
        return glm::vec3(Speed * FrameTime * static_cast<float>(frame + 1), 0.0f, 0.0f);
    };
    std::function<glm::quat(size_t frame)> rotation = [](size_t) { return glm::quat(1.0f, 0.0f, 0.0f, 0.0f); };
};

// The seed both simulations draw from, unless a run names another.
constexpr uint32_t Seed = 7;

// What a run checks of each row: its run, its index and its emitter.
using RowCheck = std::function<void(const DiffTest::Simulations&, size_t, const Ctx&)>;

// The table's rows, each an emitter of one effect of the seed, built and run on both simulations
// by the frames. Calls `check` with the run and each row's emitter, and `everyFrame` so after each
// frame when given.
void runRows(const std::vector<Row>& table, const std::vector<float>& frames, const Motion& motion, uint32_t seed,
             uint32_t capacity, const RowCheck& check, const RowCheck& everyFrame = {})
{
    PlmTest::EffectBuilder builder;
    builder.effect().setSortingOverride(SystemSorting::None);
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(seed);
    std::vector<Ctx> built;
    for (size_t i = 0; i < table.size(); ++i) {
        built.push_back(rowEmitter(builder, rowName(i), table[i].make, table[i].ownGenerator, capacity));
    }
    DiffTest::Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        run.step(frames[frame], motion.place(frame), motion.rotation(frame));
        for (size_t i = 0; i < table.size() && everyFrame; ++i) {
            SCOPED_TRACE(testing::Message() << rowName(i) << ": " << table[i].kind << ", " << table[i].edge
                                            << ", after frame " << frame);
            everyFrame(run, i, built[i]);
        }
    }
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(testing::Message() << rowName(i) << ": " << table[i].kind << ", " << table[i].edge);
        check(run, i, built[i]);
    }
}

// The table's rows whose counts are not drawn at random, on both simulations stepped by the frames:
// each row's particles agree, and in number after every frame when asked. Returns the most
// particles each row held alive on the CPU after a frame it was compared after.
std::vector<uint32_t> expectRowsAgree(const std::vector<Row>& table, const std::vector<float>& frames,
                                      const Motion& motion = {}, bool everyFrame = false)
{
    std::vector<uint32_t> most(table.size(), 0);
    RowCheck counts;
    if (everyFrame) {
        counts = [&](const DiffTest::Simulations& run, size_t i, const Ctx& c) {
            if (!table[i].allowed.open && table[i].drawnShare == 0.0f) {
                const uint32_t onCpu = run.cpuCount(c.e);
                EXPECT_EQ(run.gpuCount(c.e), onCpu) << "particles alive";
                most[i] = std::max(most[i], onCpu);
            }
        };
    }
    runRows(table, frames, motion, Seed, Capacity, [&](const DiffTest::Simulations& run, size_t i, const Ctx& c) {
        const Row& row = table[i];
        if (row.allowed.open) {
            std::cout << "[ OPEN     ] " << rowName(i) << ": " << row.kind << ", " << row.edge << ": "
                      << row.allowed.reason << std::endl;
            return;
        }
        // Compared over seeds instead.
        if (row.drawnShare > 0.0f) {
            return;
        }
        const uint32_t onCpu = run.cpuCount(c.e);
        const uint32_t onGpu = run.gpuCount(c.e);
        EXPECT_EQ(onGpu, onCpu) << "particles alive";
        if (onGpu != onCpu) {
            return;
        }
        if (row.allowed.drawn) {
            expectSharedValuesAgree(run, c, row.allowed);
            return;
        }
        const DiffTest::ParticleValues cpuAges = run.cpuValues(c.e, *c.reads.at(1).param, 1);
        const DiffTest::ParticleValues gpuAges = run.gpuValues(c.reads.at(1).name, 1);
        const std::vector<size_t> cpuOrder = byBirth(cpuAges);
        const std::vector<size_t> gpuOrder = byBirth(gpuAges);
        for (const Read& read : c.reads) {
            const DiffTest::ParticleValues cpu = run.cpuValues(c.e, *read.param, read.components);
            const DiffTest::ParticleValues gpu = run.gpuValues(read.name, read.components);
            ASSERT_EQ(cpu.values.size(), size_t{onCpu} * read.components) << read.name;
            ASSERT_EQ(gpu.values.size(), size_t{onGpu} * read.components) << read.name;
            int reported = 0;
            for (size_t p = 0; p < onCpu && reported < 3; ++p) {
                for (uint32_t k = 0; k < read.components; ++k) {
                    const float a = cpu.values[cpuOrder[p] * read.components + k];
                    const float b = gpu.values[gpuOrder[p] * read.components + k];
                    if (!agree(a, b, row.allowed)) {
                        ADD_FAILURE() << read.name << "[" << k << "] of the particle born at "
                                      << cpuAges.values[cpuOrder[p]] << ": CPU " << a << ", GPU " << b
                                      << (row.allowed.reason ? std::string(" (allowed: ") + row.allowed.reason + ")"
                                                             : std::string());
                        ++reported;
                    }
                }
            }
        }
    }, counts);
    return most;
}

// How the rows whose counts are drawn at random run: the slots of each row's emitter (the more,
// the smaller a count's spread against its share of them) and the seeds, each a run of both
// simulations. The spread a row's counts take over the seeds bounds the difference of their means.
struct DrawnRuns {
    uint32_t capacity = 4096;
    uint32_t seeds = 8;
};

// Standard errors of the difference of the two means that the means may part by: few enough seeds
// measure the spread only roughly.
constexpr float DrawnErrors = 5.0f;

// The rows of the table whose counts are drawn at random, each run with every seed: the mean
// counts of the two simulations agree within a few standard errors of their difference, measured
// from the counts' spread over the seeds; and that bound stays under half of what one fault of the
// generator moves a count by (the row's share of the slots), so that no such fault passes by
// chance.
void expectDrawnCountsAgree(const std::vector<Row>& all, const std::vector<float>& frames, const DrawnRuns& runs = {},
                            const Motion& motion = {})
{
    std::vector<Row> table;
    for (const Row& row : all) {
        if (row.drawnShare > 0.0f && !row.allowed.open) {
            table.push_back(row);
        }
    }
    std::vector<std::vector<float>> onCpu(table.size());
    std::vector<std::vector<float>> onGpu(table.size());
    for (uint32_t k = 0; k < runs.seeds; ++k) {
        runRows(table, frames, motion, Seed + 7919 * k, runs.capacity,
                [&](const DiffTest::Simulations& run, size_t i, const Ctx& c) {
                    onCpu[i].push_back(static_cast<float>(run.cpuCount(c.e)));
                    onGpu[i].push_back(static_cast<float>(run.gpuCount(c.e)));
                });
    }
    const auto mean = [](const std::vector<float>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0f) / static_cast<float>(v.size());
    };
    const auto variance = [&](const std::vector<float>& v) {
        const float m = mean(v);
        float sum = 0.0f;
        for (const float x : v) {
            sum += (x - m) * (x - m);
        }
        return sum / static_cast<float>(v.size() - 1);
    };
    const auto n = static_cast<float>(runs.seeds);
    for (size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        SCOPED_TRACE(testing::Message() << rowName(i) << ": " << row.kind << ", " << row.edge);
        ASSERT_EQ(onCpu[i].size(), runs.seeds);
        const float error = std::sqrt((variance(onCpu[i]) + variance(onGpu[i])) / n);
        // One particle more for the counts' whole numbers.
        const float bound = DrawnErrors * error + 1.0f;
        const float fault = row.drawnShare * static_cast<float>(runs.capacity);
        EXPECT_NEAR(mean(onGpu[i]), mean(onCpu[i]), bound)
            << "CPU " << testing::PrintToString(onCpu[i]) << ", GPU " << testing::PrintToString(onGpu[i]);
        EXPECT_LT(bound, fault / 2.0f) << "the counts spread too far for a fault of " << fault << " particles";
    }
}

TEST_F(BlockKinds, BothSimulationsAgreeRowByRow)
{
    expectRowsAgree(rows(), std::vector<float>(Frames, FrameTime));
}

// The rows of the table whose generators draw their counts at random.
TEST_F(BlockKinds, DrawnCountsAgreeOverSeeds)
{
    expectDrawnCountsAgree(rows(), std::vector<float>(Frames, FrameTime));
}

// Rows whose blocks act once a step, or by the step's time: a step of 0.25 s, a step of no time
// and one of 5e-5 s.
std::vector<Row> stepRows()
{
    std::vector<Row> r;
    // A parameter moved by a constant every step, whatever its time.
    r.push_back({"param_user_updater", "p + v every step", [](Ctx& c) {
                     auto& p = c.add<BlockParamUserTyped<float>>();
                     p.setName(std::string(c.e.name() + "p"));
                     p.setInitExternal(false);
                     auto& x = c.add(PlmTest::expressionBlock(
                         "p + v", {{"p", EnumConnectorType::Float}, {"v", EnumConnectorType::Float}}));
                     c.e.connectBlocks(p, BlockParamUser::OutputKey, x, 1);
                     const Out v = c.f(0.5f);
                     c.e.connectBlocks(*v.block, v.key, x, 2);
                     auto& updater = c.add(std::make_unique<BlockParamUserUpdater>(p));
                     c.e.connectBlocks(x, BlockFuncExpression::OutputKey, updater, BlockParamUserUpdater::InputKey);
                     c.reads.push_back({&p, p.name(), 1});
                 }});
    r.push_back({"func_force_move3", "drag, pulled down",
                 [](Ctx& c) { forceMove<glm::vec3>(c, 0.4f, c.v3(0, -3, 0)); }});
    // The emitter's velocity added at the birth, and its direction and place read every frame.
    r.push_back({"param_velocity", "added to the emitter's", [](Ctx& c) {
                     auto& v = c.add<BlockParamVelocity>();
                     v.setAddVel(true);
                     c.link(v, v.initProp(), BlockParamUser::InitKey, c.v3(0, 1, 0));
                     c.readAtBirth<glm::vec3>({&v, BlockParamUser::OutputKey});
                     c.read<glm::vec3>({&c.add<BlockGlobEmitterDir>(), 0});
                     c.read<glm::vec3>({&c.add<BlockGlobEmitterPos>(), 0});
                 }});
    // Every free slot fires in every step that has time; the emitter's clock and distance read.
    r.push_back({"gen_approx_rate", "every slot, steps without time",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenApproxRate>();
                     c.link(g, g.fixedRateProp(), BlockGenApproxRate::FixedRateKey, c.f(1e6f));
                     c.readShared<float>({&c.add<BlockGlobTime>(), 0});
                     c.readShared<float>({&c.add<BlockGlobEmitterTraveledDist>(), 0});
                 },
                 Drawn, true});
    r.push_back({"gen_approx_distance", "every slot, moves without time",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenApproxDistance>();
                     c.link(g, g.distanceProp(), BlockGenApproxDistance::DistanceKey, c.f(1e-3f));
                     c.readShared<float>({&c.add<BlockGlobSystemTime>(), 0});
                     c.readShared<float>({&c.add<BlockGlobEmitterTraveledDist>(), 0});
                 },
                 Drawn, true});
    r.push_back({"func_path", "along by the age", [](Ctx& c) {
                     auto& x = c.add(PlmTest::expressionBlock("a * 0.3", {{"a", EnumConnectorType::Float}}));
                     c.e.connectBlocks(*c.age().block, c.age().key, x, 1);
                     funcPath(c, {&x, BlockFuncExpression::OutputKey}, pathOf({{0, 0}, {1, 0}, {1, 1}}));
                 },
                 {.reason = "the place along the path is a sample's index and a fraction, computed in each one's "
                            "order: a float step of the index (1.2e-7) apart",
                  .note = NoteCode::PathPlace,
                  .absolute = 2.4e-7f}});
    r.push_back({"func_curves", "by age", [](Ctx& c) {
                     curves(c, c.age(), curveOf({{0.0f, 1.0f}, {0.25f, 3.0f}, {1.0f, 2.0f}}, true));
                 }});
    r.push_back({"func_move", "speed over the step", [](Ctx& c) {
                     auto& m = c.add(BlockFuncMove::create(EnumConnectorType::Vec3));
                     auto& at = c.add<BlockParamUserTyped<glm::vec3>>();
                     at.setName(std::string(c.e.name() + "m"));
                     at.setInitExternal(false);
                     c.e.connectBlocks(at, BlockParamUser::OutputKey, m, BlockFuncMove::InputKey);
                     m.setSpeedExternal(true);
                     c.e.connectBlocks(*c.v3(1.5f, 1, 0).block, 0, m, BlockFuncMove::SpeedKey);
                     auto& updater = c.add(std::make_unique<BlockParamUserUpdater>(at));
                     c.e.connectBlocks(m, BlockFuncMove::OutputKey, updater, BlockParamUserUpdater::InputKey);
                     c.reads.push_back({&at, at.name(), 3});
                 }});
    r.push_back({"param_emitter", "an attached emitter per particle", attachEmitterPerParticle});
    return r;
}

// A step without time runs on both as the CPU runtime runs it: the blocks that act once a step act
// once more, a move gives no velocity, and the clocks stay; a step of 5e-5 s is a step like any
// other. The effect moves in every frame, also in the frames without time.
TEST_F(BlockKinds, StepsWithoutTimeAgree)
{
    const float Short = 5e-5f;
    expectRowsAgree(stepRows(), {FrameTime, 0.0f, FrameTime, FrameTime, Short, FrameTime, FrameTime, 0.0f, FrameTime,
                                 Short, FrameTime, FrameTime, 0.0f});
}

// A frame time that is not a number, negative or infinite is a step of no time on both.
TEST_F(BlockKinds, FramesOfNoTimeAgree)
{
    const float NaNTime = std::numeric_limits<float>::quiet_NaN();
    expectRowsAgree(stepRows(), {FrameTime, NaNTime, FrameTime, FrameTime, -FrameTime, FrameTime, FrameTime, Inf,
                                 FrameTime, -0.0f, FrameTime});
}

// What a row declares GPU33 computes otherwise is told in the editor: a block of the row's emitter
// carries a note of the GPU33 target.
TEST(BlockKindsTable, RowsThatDifferCarryANote)
{
    PlmTest::EffectBuilder builder;
    const std::vector<Row> table = rows();
    std::vector<Ctx> built;
    for (size_t i = 0; i < table.size(); ++i) {
        built.push_back(rowEmitter(builder, rowName(i), table[i].make, table[i].ownGenerator));
    }
    const auto gpu = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    std::set<boost::uuids::uuid> noted;
    for (const auto& compiler : gpu->notedEmitterCompilers()) {
        noted.insert(compiler->emitter().id());
    }
    size_t declared = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].allowed.reason) {
            ++declared;
            EXPECT_TRUE(noted.count(built[i].e.id()))
                << rowName(i) << ": " << table[i].kind << ", " << table[i].edge << " declares \""
                << table[i].allowed.reason << "\", and no block of it carries a note";
        }
    }
    EXPECT_GE(declared, 10u);
}

// The kinds GPU33 refuses are refused with their message, and taken by the CPU runtime.
TEST(BlockKindsTable, RefusedKindsAreRefusedWithTheirMessage)
{
    size_t i = 0;
    for (const Refused& row : refusedRows()) {
        SCOPED_TRACE(row.kind);
        PlmTest::EffectBuilder builder;
        rowEmitter(builder, rowName(i++), row.make, false);
        const auto gpu = Plm::GPU33::SystemExportCompiler::create(builder.effect());
        std::vector<std::string> messages;
        for (const auto& failed : gpu->failedEmitterCompilers()) {
            for (const std::string& message : failed->messages()) {
                messages.push_back(message);
            }
        }
        EXPECT_NE(std::find(messages.begin(), messages.end(), row.message), messages.end())
            << testing::PrintToString(messages);
        const auto cpu = Plm::PSBin::SystemExportWriter::create(builder.effect());
        EXPECT_TRUE(cpu->canExport()) << testing::PrintToString(cpu->errorMessages());
        for (const auto& failed : cpu->failedEmitterCompilers()) {
            ADD_FAILURE() << "the CPU runtime refuses " << DiffTest::problems(*failed);
        }
    }
}

// The generators' settings: every setting of a generator that the editor lets a user link (each
// key of the manual generator, the even generator's end time and shot count each alone and beside
// the other), crossed with the values a link may bring: a constant, a linked value, a linked 0, a
// negative value, NaN, infinity and -infinity, 1e30, a value drawn at random at every step, and a
// formula of the emitter's place. Both simulations follow each link (the runtime reads the input at every step, GPU33
// evaluates the generator's inputs once a step, for all its slots, at the step's start) and behave
// alike at each value. The rows whose generators or inputs draw random numbers are compared by
// their mean counts over seeds.

enum class Edge { Constant, Linked, Zero, Negative, NaN, Infinity, NegativeInfinity, Huge, Random, Place };

const Edge Edges[] = {Edge::Constant, Edge::Linked,           Edge::Zero, Edge::Negative, Edge::NaN,
                      Edge::Infinity, Edge::NegativeInfinity, Edge::Huge, Edge::Random,   Edge::Place};

// A finite value far beyond every setting's range.
constexpr float Huge = 1e30f;

std::string edgeName(Edge edge, float value, float negative)
{
    switch (edge) {
    case Edge::Constant:
        return "constant " + testing::PrintToString(value);
    case Edge::Linked:
        return "linked to " + testing::PrintToString(value);
    case Edge::Zero:
        return "linked to 0";
    case Edge::Negative:
        return "linked to " + testing::PrintToString(negative);
    case Edge::NaN:
        return "linked to NaN";
    case Edge::Infinity:
        return "linked to infinity";
    case Edge::NegativeInfinity:
        return "linked to -infinity";
    case Edge::Huge:
        return "linked to 1e30";
    case Edge::Random:
        return "linked to a random value";
    case Edge::Place:
        return "linked to the emitter's place";
    }
    return {};
}

// A setting of a generator kind that can be linked: the generator with its other settings, the
// setting's property and connector, and the values of its rows.
struct Setting {
    const char* kind;
    const char* name;
    std::function<Block&(Ctx&)> make;
    std::function<PropBaseTyped<float>&(Block&)> prop;
    int32_t key;
    // An in-range value (the constant and the linked value) and a negative one.
    float value;
    float negative;
    // The range a random value is drawn from at every step.
    float randomFrom;
    float randomTo;
    // A formula of a, the emitter's x: 0 at the start, 0.125 further at each step.
    const char* place;
};

// A value drawn in [from, to) wherever it is read.
Out randomValue(Ctx& c, float from, float to)
{
    auto& r = c.add<BlockFuncRandom>();
    r.setStart(from);
    r.setEnd(to);
    return {&r, BlockFuncRandom::OutputKey};
}

// A formula of the emitter's x.
Out ofPlace(Ctx& c, const char* formula)
{
    using S = BlockFuncSplitVec<glm::vec3>;
    auto& split = c.add<S>();
    c.e.connectBlocks(c.add<BlockGlobEmitterPos>(), BlockGlobEmitterPos::OutputKey, split, S::InputKey);
    auto& x = c.add(PlmTest::expressionBlock(formula, {{"a", EnumConnectorType::Float}}));
    c.e.connectBlocks(split, S::FirstOutputKey, x, 1);
    return {&x, BlockFuncExpression::OutputKey};
}

template <typename B>
PropBaseTyped<float>& propOf(Block& block, PropBaseTyped<float>& (B::*prop)())
{
    return (dynamic_cast<B&>(block).*prop)();
}

// The rows' even generator, with its end time or shot count switched on when asked: 1.5 s and 25
// shots (which it reaches at 1.63 s), unless a row sets them.
BlockGenEvenPeriodic& evenPeriodic(Ctx& c, bool timed = false, bool counted = false)
{
    auto& g = c.add<BlockGenEvenPeriodic>();
    g.setFixedRate(RatePercent);
    g.setStartPhase(1.0f);
    g.setFixedTimeEnabled(timed);
    g.setFixedTime(1.5f);
    g.setFixedShotsEnabled(counted);
    g.setFixedShots(25.0f);
    return g;
}

// A looped period of 1 s every 1.5 s from 0 s, a key of three tenths of the slots at 0.3 s (the
// one the rows link) and one of a tenth at 0.8 s: they fire at 0.5 s and 2 s, and at 1 s and
// 2.5 s, in the steps whose start passes them.
BlockGenApproxManual& loopedManual(Ctx& c)
{
    auto& g = manual(c, {{0.3f, 30.0f}, {0.8f, 10.0f}});
    g.setPeriodLength(1.0f);
    g.setPeriodsInterval(0.5f);
    g.setLooped(true);
    return g;
}

std::vector<Setting> linkableSettings()
{
    using E = BlockGenEvenPeriodic;
    using R = BlockGenApproxRate;
    using D = BlockGenApproxDistance;
    using M = BlockGenApproxManual;
    return {
        {"gen_even_periodic", "rate", [](Ctx& c) -> Block& { return evenPeriodic(c); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::fixedRateProp); }, E::FixedRateKey, 17.0f,
         -20.0f, 10.0f, 30.0f, "30 * a"},
        {"gen_even_periodic", "start delay", [](Ctx& c) -> Block& { return evenPeriodic(c); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::startDelayProp); }, E::StartDelayKey, 0.6f,
         -1.0f, 0.0f, 1.0f, "10 - 16 * a"},
        {"gen_even_periodic", "end time", [](Ctx& c) -> Block& { return evenPeriodic(c, true); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::fixedTimeProp); }, E::FixedTimeKey, 1.9f,
         -1.0f, 1.5f, 2.0f, "3 - 4 * a"},
        {"gen_even_periodic", "shot count", [](Ctx& c) -> Block& { return evenPeriodic(c, false, true); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::fixedShotsProp); }, E::FixedShotsKey, 30.5f,
         -3.0f, 10.0f, 40.0f, "10 + 20 * a"},
        // Both limits: the shot count of 25 stops the generator before the end time of 1.9 s, the
        // end time of 1.5 s before the shot count of 30.5.
        {"gen_even_periodic", "end time beside a shot count",
         [](Ctx& c) -> Block& { return evenPeriodic(c, true, true); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::fixedTimeProp); }, E::FixedTimeKey, 1.9f,
         -1.0f, 1.5f, 2.0f, "3 - 4 * a"},
        {"gen_even_periodic", "shot count beside an end time",
         [](Ctx& c) -> Block& { return evenPeriodic(c, true, true); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::fixedShotsProp); }, E::FixedShotsKey, 30.5f,
         -3.0f, 10.0f, 40.0f, "10 + 20 * a"},
        {"gen_even_periodic", "start phase", [](Ctx& c) -> Block& { return evenPeriodic(c); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::startPhaseProp); }, E::StartPhaseKey, 0.4f,
         -0.5f, 0.0f, 1.0f, "0.3 + a"},
        // A tenth of the slots a second from a linked delay of 0.6 s.
        {"gen_even_periodic", "burst",
         [](Ctx& c) -> Block& {
             auto& g = evenPeriodic(c);
             g.setFixedRate(10.0f);
             c.link(g, g.startDelayProp(), E::StartDelayKey, c.f(0.6f));
             return g;
         },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<E>(b, &E::burstProp); }, E::BurstKey, 2.5f, -1.0f,
         1.0f, 4.0f, "1 + 4 * a"},
        {"gen_approx_rate", "rate",
         [](Ctx& c) -> Block& {
             auto& g = c.add<R>();
             g.setFixedRate(20.0f);
             return g;
         },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<R>(b, &R::fixedRateProp); }, R::FixedRateKey, 20.0f,
         -10.0f, 2.0f, 8.0f, "30 * a"},
        // Moving 0.125 a step: a twentieth of the slots a step at a distance of 2.5.
        {"gen_approx_distance", "distance",
         [](Ctx& c) -> Block& {
             auto& g = c.add<D>();
             g.setDistance(2.5f);
             return g;
         },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<D>(b, &D::distanceProp); }, D::DistanceKey, 2.5f,
         -1.0f, 6.0f, 10.0f, "2 + 2 * a"},
        {"gen_approx_manual", "start time", [](Ctx& c) -> Block& { return loopedManual(c); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<M>(b, &M::startTimeProp); }, M::StartTimeKey, 0.6f,
         -1.0f, 1.05f, 1.2f, "0.5 * a"},
        {"gen_approx_manual", "period length", [](Ctx& c) -> Block& { return loopedManual(c); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<M>(b, &M::periodLengthProp); }, M::PeriodLengthKey,
         0.6f, -1.0f, 0.4f, 0.45f, "0.2 + a"},
        {"gen_approx_manual", "periods interval", [](Ctx& c) -> Block& { return loopedManual(c); },
         [](Block& b) -> PropBaseTyped<float>& { return propOf<M>(b, &M::periodsIntervalProp); },
         M::PeriodsIntervalKey, 0.25f, -0.5f, 1.0f, 1.1f, "a"},
        {"gen_approx_manual", "key time", [](Ctx& c) -> Block& { return loopedManual(c); },
         [](Block& b) -> PropBaseTyped<float>& { return dynamic_cast<M&>(b).keyTimeProp(0); }, M::FirstKeyTimeKey,
         0.6f, -0.3f, 1.3f, 1.4f, "a"},
        {"gen_approx_manual", "key value", [](Ctx& c) -> Block& { return loopedManual(c); },
         [](Block& b) -> PropBaseTyped<float>& { return dynamic_cast<M&>(b).keyValueProp(0); },
         M::FirstKeyTimeKey + 1, 20.0f, -10.0f, 5.0f, 10.0f, "40 * a"},
        {"gen_approx_manual", "second key time", [](Ctx& c) -> Block& { return loopedManual(c); },
         [](Block& b) -> PropBaseTyped<float>& { return dynamic_cast<M&>(b).keyTimeProp(1); }, M::FirstKeyTimeKey + 2,
         0.45f, -0.3f, 0.8f, 0.95f, "0.2 + a"},
        {"gen_approx_manual", "second key value", [](Ctx& c) -> Block& { return loopedManual(c); },
         [](Block& b) -> PropBaseTyped<float>& { return dynamic_cast<M&>(b).keyValueProp(1); },
         M::FirstKeyTimeKey + 3, 25.0f, -10.0f, 5.0f, 10.0f, "40 * a"},
    };
}

// The share of the slots that one fault of a generator's writer moves a drawn count by at least:
// the smaller key of the manual generator, a tenth of the slots; as much for the approximate rate
// and distance (reading the emitter's place at the step's end moved a rate of the place by more)
// and for the even generator (whose shots from a random rate or burst, given each slot its own shot
// time by the clock, fell short by more).
constexpr float FaultShare = 0.1f;

// Whether an edge links a setting to a value beyond every setting's range (NaN, the infinities,
// a huge finite value).
bool beyondRange(Edge edge)
{
    return edge == Edge::NaN || edge == Edge::Infinity || edge == Edge::NegativeInfinity || edge == Edge::Huge;
}

// Every linkable setting at each edge that `take` accepts.
template <typename Take>
std::vector<Row> settingRowsAt(Take&& take)
{
    std::vector<Row> r;
    for (const Setting& setting : linkableSettings()) {
        for (const Edge edge : Edges) {
            if (!take(edge)) {
                continue;
            }
            const bool approximate = std::string(setting.kind) != "gen_even_periodic";
            const bool drawn = approximate || edge == Edge::Random;
            const std::string name = std::string(setting.name) + " " + edgeName(edge, setting.value, setting.negative);
            r.push_back({setting.kind, name,
                         [setting, edge](Ctx& c) {
                             Block& g = setting.make(c);
                             PropBaseTyped<float>& prop = setting.prop(g);
                             switch (edge) {
                             case Edge::Constant:
                                 prop.edit(setting.value);
                                 return;
                             case Edge::Linked:
                                 return c.link(g, prop, setting.key, c.f(setting.value));
                             case Edge::Zero:
                                 return c.link(g, prop, setting.key, c.f(0.0f));
                             case Edge::Negative:
                                 return c.link(g, prop, setting.key, c.f(setting.negative));
                             case Edge::NaN:
                                 return c.link(g, prop, setting.key, c.f(NaN));
                             case Edge::Infinity:
                                 return c.link(g, prop, setting.key, c.f(Inf));
                             case Edge::NegativeInfinity:
                                 return c.link(g, prop, setting.key, c.f(-Inf));
                             case Edge::Huge:
                                 return c.link(g, prop, setting.key, c.f(Huge));
                             case Edge::Random:
                                 return c.link(g, prop, setting.key,
                                               randomValue(c, setting.randomFrom, setting.randomTo));
                             case Edge::Place:
                                 return c.link(g, prop, setting.key, ofPlace(c, setting.place));
                             }
                         },
                         {}, true, drawn ? FaultShare : 0.0f});
        }
    }
    return r;
}

// Every linkable setting at every edge but the random one, or at that one only.
std::vector<Row> settingRows(bool random)
{
    return settingRowsAt([random](Edge edge) { return (edge == Edge::Random) == random; });
}

// Rows beside the crossed ones: a linked burst beyond the slots, which the first shot fills; the
// manual generator's start time and period linked far from their own values.
std::vector<Row> settingEdgeRows()
{
    using E = BlockGenEvenPeriodic;
    using M = BlockGenApproxManual;
    std::vector<Row> r;
    r.push_back({"gen_even_periodic", "a linked burst of 100 over 64 slots",
                 [](Ctx& c) {
                     auto& g = evenPeriodic(c);
                     c.link(g, g.burstProp(), E::BurstKey, c.f(100.0f));
                 },
                 {}, true});
    // A phase above 1 shoots its whole part at once in the first step that passes the delay, and
    // goes on from its fraction.
    r.push_back({"gen_even_periodic", "start phase 2.5",
                 [](Ctx& c) { evenPeriodic(c).setStartPhase(2.5f); },
                 {}, true});
    r.push_back({"gen_even_periodic", "start phase linked to 3.75 after a delay",
                 [](Ctx& c) {
                     auto& g = evenPeriodic(c);
                     g.setStartDelay(0.6f);
                     c.link(g, g.startPhaseProp(), E::StartPhaseKey, c.f(3.75f));
                 },
                 {}, true});
    r.push_back({"gen_approx_manual", "start time 0 linked to 5",
                 [](Ctx& c) {
                     auto& g = loopedManual(c);
                     c.link(g, g.startTimeProp(), M::StartTimeKey, c.f(5.0f));
                 },
                 {}, true, FaultShare});
    r.push_back({"gen_approx_manual", "period 10 linked to 0.1",
                 [](Ctx& c) {
                     auto& g = loopedManual(c);
                     g.setPeriodLength(10.0f);
                     c.link(g, g.periodLengthProp(), M::PeriodLengthKey, c.f(0.1f));
                 },
                 {}, true, FaultShare});
    // A key of no share, its value linked to NaN or below 0, before a key of the same steps: the
    // later key shoots its share whatever the earlier one's.
    for (const auto& [value, edge] : {std::pair{NaN, "a key linked to NaN before a key of the same step"},
                                      std::pair{-10.0f, "a key linked to -10 before a key of the same step"}}) {
        r.push_back({"gen_approx_manual", edge,
                     [value = value](Ctx& c) {
                         auto& g = loopedManual(c);
                         g.setKeyTime(1, 0.4f);
                         g.setKeyValue(1, 30.0f);
                         c.link(g, g.keyValueProp(0), M::FirstKeyTimeKey + 1, c.f(value));
                     },
                     {}, true, FaultShare});
    }
    // Keys where steps meet and cycles wrap, each row's fault its smallest key: a key on the
    // boundary of the second and third step fires once; two keys within one step both fire; a key
    // at the start of a looped cycle of 1 s fires once a cycle, at the wrap as well; two keys in
    // periods of 0.6 s 0.2 s apart, from 0.1 s.
    r.push_back({"gen_approx_manual", "a key on the boundary of two steps",
                 [](Ctx& c) { manual(c, {{0.5f, 30.0f}}).setPeriodLength(2.0f); }, {}, true, 0.3f});
    r.push_back({"gen_approx_manual", "two keys within one step",
                 [](Ctx& c) { manual(c, {{0.55f, 20.0f}, {0.6f, 20.0f}}).setPeriodLength(2.0f); }, {}, true, 0.2f});
    r.push_back({"gen_approx_manual", "a key at the wrap of a looped cycle",
                 [](Ctx& c) {
                     auto& g = manual(c, {{0.0f, 10.0f}});
                     g.setLooped(true);
                     g.setPeriodLength(0.75f);
                     g.setPeriodsInterval(0.25f);
                 },
                 {}, true, 0.1f});
    r.push_back({"gen_approx_manual", "two keys in looped periods 0.2 s apart",
                 [](Ctx& c) {
                     auto& g = manual(c, {{0.1f, 10.0f}, {0.35f, 5.0f}});
                     g.setStartTime(0.1f);
                     g.setLooped(true);
                     g.setPeriodLength(0.6f);
                     g.setPeriodsInterval(0.2f);
                 },
                 {}, true, 0.05f});
    // The approximate rate's end time: half of the slots a second until 0.8 s.
    r.push_back({"gen_approx_rate", "end time 0.8",
                 [](Ctx& c) {
                     auto& g = c.add<BlockGenApproxRate>();
                     g.setFixedRate(50.0f);
                     g.setFixedTimeEnabled(true);
                     g.setFixedTime(0.8f);
                 },
                 {}, true, FaultShare});
    return r;
}

// The settings' rows whose counts are not drawn agree particle by particle: at values within
// their range, beyond it, and the rows beside the crossed ones (three cases, each of a bounded
// run under load).
TEST_F(BlockKinds, GeneratorSettingsAgreeRowByRow)
{
    expectRowsAgree(settingRowsAt([](Edge edge) { return edge != Edge::Random && !beyondRange(edge); }),
                    std::vector<float>(Frames, FrameTime));
}

TEST_F(BlockKinds, GeneratorSettingsBeyondTheirRangeAgreeRowByRow)
{
    expectRowsAgree(settingRowsAt(beyondRange), std::vector<float>(Frames, FrameTime));
}

TEST_F(BlockKinds, GeneratorSettingEdgeRowsAgreeRowByRow)
{
    expectRowsAgree(settingEdgeRows(), std::vector<float>(Frames, FrameTime));
}

// A formula of one component of a vector output.
Out ofComponent(Ctx& c, Out vector, int32_t component, const char* formula)
{
    using S = BlockFuncSplitVec<glm::vec3>;
    auto& split = c.add<S>();
    c.e.connectBlocks(*vector.block, vector.key, split, S::InputKey);
    auto& x = c.add(PlmTest::expressionBlock(formula, {{"a", EnumConnectorType::Float}}));
    c.e.connectBlocks(split, S::FirstOutputKey + component, x, 1);
    return {&x, BlockFuncExpression::OutputKey};
}

// A generator's inputs read the emitter's direction and rotation where the step starts, as the
// runtime computes them before the step: the effect speeds up along x (x = t^2 / 2, its direction
// the step's velocity) and turns about z by 0.3 a frame.
TEST_F(BlockKinds, GeneratorInputsReadTheStepsStart)
{
    using E = BlockGenEvenPeriodic;
    std::vector<Row> rows;
    // Passed at 1.25 s by the velocity of that step, 1.375.
    rows.push_back({"glob_emitter_dir", "an even generator's delay of the direction",
                    [](Ctx& c) {
                        auto& g = evenPeriodic(c);
                        const Out delay = ofComponent(c, {&c.add<BlockGlobEmitterDir>(), 0}, 0, "2.5 - a");
                        c.link(g, g.startDelayProp(), E::StartDelayKey, delay);
                    },
                    {}, true});
    // Passed at 1 s by the rotation where that step starts (0.3 x 4 about z), not 0.75 s by the one
    // it ends at.
    rows.push_back({"glob_emitter_rot", "an even generator's delay of the rotation",
                    [](Ctx& c) {
                        auto& g = evenPeriodic(c);
                        using A = BlockFuncAxisFromRotation;
                        auto& axis = c.add<A>();
                        c.e.connectBlocks(c.add<BlockGlobEmitterRot>(), 0, axis, A::InputKey);
                        const Out delay = ofComponent(c, {&axis, A::FirstOutputKey}, 1, "3 - 4 * a");
                        c.link(g, g.startDelayProp(), E::StartDelayKey, delay);
                    },
                    {}, true});
    rows.push_back({"glob_emitter_pos", "an even generator's rate of the place",
                    [](Ctx& c) {
                        auto& g = evenPeriodic(c);
                        c.link(g, g.fixedRateProp(), E::FixedRateKey, ofPlace(c, "20 * a"));
                    },
                    {}, true});
    Motion speeding;
    speeding.place = [](size_t frame) {
        const float t = FrameTime * static_cast<float>(frame + 1);
        return glm::vec3(0.5f * t * t, 0.0f, 0.0f);
    };
    speeding.rotation = [](size_t frame) {
        return glm::angleAxis(0.3f * static_cast<float>(frame + 1), glm::vec3(0.0f, 0.0f, 1.0f));
    };
    expectRowsAgree(rows, std::vector<float>(Frames, FrameTime), speeding);
}

// Every slot of an instance takes the values of the generator's inputs the step drew once: the
// particles of each shot share the burst the step drew, and are as many as it (the slots do not run
// out). On both simulations, from a burst and a rate drawn at random at every step.
TEST_F(BlockKinds, ShotsShareTheValuesTheStepDrew)
{
    using E = BlockGenEvenPeriodic;
    PlmTest::EffectBuilder builder;
    builder.effect().setSortingOverride(SystemSorting::None);
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(Seed);
    Ctx c = rowEmitter(builder, rowName(0), [](Ctx& c) {
        auto& g = c.add<E>();
        g.setStartPhase(1.0f);
        c.link(g, g.fixedRateProp(), E::FixedRateKey, randomValue(c, 2.0f, 6.0f));
        c.link(g, g.burstProp(), E::BurstKey, randomValue(c, 1.0f, 7.0f));
        c.readAtBirth<float>({&g, E::BurstSizeKey});
        c.readAtBirth<float>({&g, E::BurstPositionKey});
    }, true, 512);
    DiffTest::Simulations run(builder.effect());
    ASSERT_TRUE(run.ready());
    const Motion motion;
    for (size_t frame = 0; frame < Frames; ++frame) {
        run.step(FrameTime, motion.place(frame));
    }
    const auto expectShots = [&](const char* simulation, const DiffTest::ParticleValues& births,
                                 const DiffTest::ParticleValues& sizes, const DiffTest::ParticleValues& places) {
        SCOPED_TRACE(simulation);
        // By birth, then by place in the burst.
        std::map<float, std::vector<std::pair<float, float>>> shots;
        for (size_t p = 0; p < births.values.size(); ++p) {
            shots[births.values[p]].emplace_back(places.values[p], sizes.values[p]);
        }
        EXPECT_GT(shots.size(), 5u);
        std::set<float> drawnSizes;
        for (auto& [birth, particles] : shots) {
            std::sort(particles.begin(), particles.end());
            const float size = particles.front().second;
            drawnSizes.insert(size);
            EXPECT_EQ(static_cast<float>(particles.size()), size) << "the shot at " << birth;
            for (size_t i = 0; i < particles.size(); ++i) {
                EXPECT_EQ(particles[i].second, size) << "the shot at " << birth;
                const float place = size == 1.0f ? 1.0f : static_cast<float>(i) / (size - 1.0f);
                EXPECT_FLOAT_EQ(particles[i].first, place) << "the shot at " << birth;
            }
        }
        // The draws vary from step to step.
        EXPECT_GT(drawnSizes.size(), 2u);
    };
    expectShots("CPU", run.cpuValues(c.e, *c.reads.at(1).param, 1), run.cpuValues(c.e, *c.reads.at(2).param, 1),
                run.cpuValues(c.e, *c.reads.at(3).param, 1));
    expectShots("GPU33", run.gpuValues(c.reads.at(1).name, 1), run.gpuValues(c.reads.at(2).name, 1),
                run.gpuValues(c.reads.at(3).name, 1));
}

// The rows of one generator kind.
std::vector<Row> ofKind(const std::vector<Row>& rows, const std::string& kind)
{
    std::vector<Row> r;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(r), [&](const Row& row) { return row.kind == kind; });
    return r;
}

// Generators at capacity: each row's emitter shoots into its 64 slots faster than its particles
// end, and they end out of the order of their births, so that the free slots lie anywhere. Every
// step, both simulations start as many particles as the step's shots ask for while slots are free,
// whichever slots they are.

// Each particle lives abs(2.5 - 2 s) after the start s of the step it was born in (its emitter time
// at birth, floored to the step, so that where within the step it started counts for nothing):
// 2.5 s from the first step, 0.5 s from the fifth, none from the sixth, 3 s from the last.
void outOfOrderDeaths(Ctx& c)
{
    auto& lifetime =
        c.add(PlmTest::expressionBlock("abs(2.5 - 0.5 * floor(4 * a))", {{"a", EnumConnectorType::Float}}));
    c.e.connectBlocks(*c.reads.at(1).param, BlockParamUser::OutputKey, lifetime, 1);
    termLess(c, c.age(), {&lifetime, BlockFuncExpression::OutputKey});
}

// A looped second of keys that shoot a quarter, a quarter and a half of the slots, in three steps
// of it, their values linked when asked.
void keysOfEverySlot(Ctx& c, bool linked)
{
    using M = BlockGenApproxManual;
    auto& g = manual(c, {{0.1f, 25.0f}, {0.35f, 25.0f}, {0.6f, 50.0f}});
    g.setPeriodLength(1.0f);
    g.setLooped(true);
    for (uint32_t k = 0; linked && k < g.numKeys(); ++k) {
        const auto key = static_cast<int32_t>(k);
        c.link(g, g.keyTimeProp(k), M::FirstKeyTimeKey + 2 * key, c.f(g.keyTime(k)));
        c.link(g, g.keyValueProp(k), M::FirstKeyTimeKey + 2 * key + 1, c.f(g.keyValue(k)));
    }
    outOfOrderDeaths(c);
}

// The approximate generators shoot a whole count each step, which no draw rounds: the moments of
// their particles are drawn, and only their counts and shared values are compared.
std::vector<Row> capacityRows()
{
    std::vector<Row> r;
    for (const float burst : {1.0f, 2.0f, 3.0f}) {
        r.push_back({"gen_even_periodic", "every slot a second in bursts of " + testing::PrintToString(burst),
                     [burst](Ctx& c) {
                         auto& g = c.add<BlockGenEvenPeriodic>();
                         g.setFixedRate(100.0f);
                         g.setStartPhase(1.0f);
                         g.setBurst(burst);
                         outOfOrderDeaths(c);
                     },
                     {}, true});
    }
    r.push_back({"gen_approx_rate", "a quarter of the slots a step",
                 [](Ctx& c) {
                     c.add<BlockGenApproxRate>().setFixedRate(100.0f);
                     outOfOrderDeaths(c);
                 },
                 Drawn, true});
    // Moving 0.125 a step.
    r.push_back({"gen_approx_distance", "a quarter of the slots a step",
                 [](Ctx& c) {
                     c.add<BlockGenApproxDistance>().setDistance(0.5f);
                     outOfOrderDeaths(c);
                 },
                 Drawn, true});
    r.push_back({"gen_approx_manual", "keys of every slot", [](Ctx& c) { keysOfEverySlot(c, false); }, Drawn, true});
    r.push_back(
        {"gen_approx_manual", "linked keys of every slot", [](Ctx& c) { keysOfEverySlot(c, true); }, Drawn, true});
    return r;
}

// Beside each other in one effect, each row's particles agree in number after every frame, and
// every row fills its slots.
TEST_F(BlockKinds, GeneratorsAtCapacityAgreeEveryFrame)
{
    const std::vector<Row> table = capacityRows();
    const std::vector<uint32_t> most = expectRowsAgree(table, std::vector<float>(Frames, FrameTime), {}, true);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(most[i], Capacity) << table[i].kind << ", " << table[i].edge;
    }
}

// The keys of every slot, each alone in its effect, agree in number after every frame.
TEST_F(BlockKinds, KeysOfEverySlotAgreeAloneEveryFrame)
{
    for (const Row& row : ofKind(capacityRows(), "gen_approx_manual")) {
        EXPECT_EQ(expectRowsAgree({row}, std::vector<float>(Frames, FrameTime), {}, true).front(), Capacity);
    }
}

class DrawnGeneratorSettings : public BlockKinds {};

// The rows of the approximate generators agree in their mean counts.
TEST_F(DrawnGeneratorSettings, RateAndDistanceAgreeOverSeeds)
{
    std::vector<Row> rows = ofKind(settingRows(false), "gen_approx_rate");
    for (Row& row : ofKind(settingRows(false), "gen_approx_distance")) {
        rows.push_back(std::move(row));
    }
    for (Row& row : ofKind(settingEdgeRows(), "gen_approx_rate")) {
        rows.push_back(std::move(row));
    }
    expectDrawnCountsAgree(rows, std::vector<float>(Frames, FrameTime));
}

class DrawnManualSettings : public BlockKinds {};

// Whether a setting's row links it to NaN, an infinity or a value far beyond its range.
bool linkedBeyondRange(const Row& row)
{
    return row.edge.ends_with("NaN") || row.edge.ends_with("infinity") || row.edge.ends_with("1e30");
}

// One part of a table's rows, every parts-th from the part's own: the long tables run as several
// cases, each short enough to end well within a test's time on a loaded machine.
std::vector<Row> partOf(const std::vector<Row>& rows, size_t part, size_t parts)
{
    std::vector<Row> taken;
    for (size_t i = part; i < rows.size(); i += parts) {
        taken.push_back(rows[i]);
    }
    return taken;
}

// A case for each part of a long table.
class PartOfRows : public BlockKinds, public testing::WithParamInterface<size_t> {
public:
    static constexpr size_t Parts = 3;

protected:
    std::vector<Row> part(const std::vector<Row>& rows) const { return partOf(rows, GetParam(), Parts); }
};

// The manual generator's linked settings and their edges, in cases of their own to keep a case
// short: finite values within reach, then NaN, the infinities and 1e30.
class LinkedManualSettings : public PartOfRows {};

TEST_P(LinkedManualSettings, AgreeOverSeeds)
{
    std::vector<Row> rows = ofKind(settingRows(false), "gen_approx_manual");
    std::erase_if(rows, linkedBeyondRange);
    rows = part(rows);
    ASSERT_FALSE(rows.empty());
    expectDrawnCountsAgree(rows, std::vector<float>(Frames, FrameTime));
}

TEST_P(LinkedManualSettings, BeyondTheirRangeAgreeOverSeeds)
{
    std::vector<Row> rows = ofKind(settingRows(false), "gen_approx_manual");
    std::erase_if(rows, [](const Row& row) { return !linkedBeyondRange(row); });
    rows = part(rows);
    ASSERT_FALSE(rows.empty());
    expectDrawnCountsAgree(rows, std::vector<float>(Frames, FrameTime));
}

INSTANTIATE_TEST_SUITE_P(Parts, LinkedManualSettings, testing::Range<size_t>(0, PartOfRows::Parts));

TEST_F(DrawnManualSettings, SettingEdgesAgreeOverSeeds)
{
    expectDrawnCountsAgree(ofKind(settingEdgeRows(), "gen_approx_manual"), std::vector<float>(Frames, FrameTime));
}

// The settings linked to a value drawn at random at every step agree in their mean counts over more
// seeds, the drawn values spreading them further: the rates, bursts, delays and distances in
// steps of 1/32 s, so that a count sums many draws.
class RandomRateSettings : public PartOfRows {};

TEST_P(RandomRateSettings, AgreeOverSeeds)
{
    std::vector<Row> rows = settingRows(true);
    std::erase_if(rows, [](const Row& row) { return std::string(row.kind) == "gen_approx_manual"; });
    rows = part(rows);
    ASSERT_FALSE(rows.empty());
    Motion slower;
    slower.place = [](size_t frame) {
        return glm::vec3(Speed * FrameTime / 8.0f * static_cast<float>(frame + 1), 0.0f, 0.0f);
    };
    expectDrawnCountsAgree(rows, std::vector<float>(Frames * 8, FrameTime / 8.0f), {4096, 16}, slower);
}

INSTANTIATE_TEST_SUITE_P(Parts, RandomRateSettings, testing::Range<size_t>(0, PartOfRows::Parts));

// The manual generator's in steps of 0.25 s: each range keeps the keys within the windows of the
// same steps, so that a count spreads by the keys' draws only.
class RandomManualSettings : public BlockKinds {};

TEST_F(RandomManualSettings, AgreeOverSeeds)
{
    expectDrawnCountsAgree(ofKind(settingRows(true), "gen_approx_manual"), std::vector<float>(Frames, FrameTime),
                           {4096, 16});
}
// Every row of the tables, with whether its declared difference is one of its kind's: a flush of
// subnormals is GLSL's for every kind, and no kind's note; an open difference is not declared yet.
std::vector<Row> everyRow()
{
    std::vector<Row> every;
    for (std::vector<Row> table :
         {rows(), stepRows(), settingEdgeRows(), capacityRows(), settingRows(false), settingRows(true)}) {
        std::move(table.begin(), table.end(), std::back_inserter(every));
    }
    return every;
}

bool declaresAKindsDifference(const Row& row)
{
    const bool flushOnly = row.allowed.flushesSubnormals && row.allowed.steps == Steps && row.allowed.absolute == 0.0f
                           && !row.allowed.drawn;
    return row.allowed.reason && !row.allowed.open && !flushOnly;
}

// The notes GPU33 puts on the blocks of a row's kind (kindNotes); an expression's are its formula's.
std::vector<NoteCode> notesOfTheKind(PlmTest::EffectBuilder& builder, const std::string& name, const Row& row)
{
    std::vector<NoteCode> notes = Plm::GPU33::kindNotes(row.kind);
    if (std::string_view(row.kind) == "func_expression") {
        const Ctx c = rowEmitter(builder, name, row.make, row.ownGenerator);
        for (const Block& block : c.e.allBlocks()) {
            if (const auto* expression = dynamic_cast<const BlockFuncExpression*>(&block)) {
                const std::vector<NoteCode> formula
                    = Plm::GPU33::formulaNotes(expression->expression(), Expression::blockInputs(*expression));
                notes.insert(notes.end(), formula.begin(), formula.end());
            }
        }
    }
    return notes;
}

// A difference a row declares is one GPU33 tells the user of: the row's kind has a note of its own
// (kindNotes), the one the row names where it names one.
TEST(BlockKindsTable, EveryDeclaredDifferenceHasItsKindsNote)
{
    PlmTest::EffectBuilder builder;
    size_t i = 0;
    for (const Row& row : everyRow()) {
        if (!declaresAKindsDifference(row)) {
            continue;
        }
        const std::vector<NoteCode> notes = notesOfTheKind(builder, rowName(i++), row);
        EXPECT_FALSE(notes.empty()) << row.kind << ", " << row.edge << ": a declared difference without its note";
        if (row.allowed.note) {
            EXPECT_NE(std::find(notes.begin(), notes.end(), *row.allowed.note), notes.end())
                << row.kind << ", " << row.edge << ": declares note " << static_cast<int>(*row.allowed.note)
                << ", which its kind does not carry";
        }
    }
}

// And the other way: a kind GPU33 notes has a row that declares the difference, so that a note
// whose difference was mended, or one put on the wrong kind, fails here rather than outlining the
// kind's blocks for nothing; where the rows of a kind name their notes, each note of the kind is
// named by one of them.
TEST(BlockKindsTable, EveryKindsNoteHasARowThatDeclaresIt)
{
    // The notes whose difference no row can show, each with the reason.
    const std::map<std::string, const char*> shownByNoRow = {
        {"param_emitter", "a carrier's slot freed a step later shows only in an emitter kept full of carriers, whose "
                          "counts the rows compare exactly"},
    };
    std::set<std::string> declared;
    std::map<std::string, std::set<NoteCode>> named;
    for (const Row& row : everyRow()) {
        if (declaresAKindsDifference(row)) {
            declared.insert(row.kind);
            if (row.allowed.note) {
                named[row.kind].insert(*row.allowed.note);
            }
        }
    }
    for (const char* kind : PlmTest::exportKindNames()) {
        const std::vector<NoteCode> notes = Plm::GPU33::kindNotes(kind);
        const bool noted = !notes.empty();
        const bool excused = shownByNoRow.count(kind) > 0;
        if (noted && !excused) {
            EXPECT_TRUE(declared.count(kind)) << kind << ": a note without a declared reason";
        }
        for (const NoteCode note : notes) {
            EXPECT_TRUE(!named.count(kind) || named[kind].count(note))
                << kind << ": note " << static_cast<int>(note) << " named by no row of the kind";
        }
        if (excused) {
            EXPECT_TRUE(noted && !declared.count(kind)) << kind << ": excused for nothing";
        }
    }
}

} // namespace
