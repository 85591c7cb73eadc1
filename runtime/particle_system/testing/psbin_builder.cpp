/*
 * Turns effects described in code into the binary form the runtime loads, and loads and runs them.
 * The op builders yield Op values, Emitter::add gives each an index that links and chains refer
 * to, and System::bytes serialises the whole effect. load passes the bytes to a system shell that
 * uses the shared registry, and Running adds an instance that step advances. Record bodies are
 * written only when bytes is called, so the lambdas own copies of their arguments. The order of
 * the writes is the format itself and has to follow the order in which the loader reads.
 */
#include "particle_system/testing/psbin_builder.h"

#include "particle_system/construct/constructor_quads.h"
#include "particle_system/construct/constructor_strip.h"
#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/func/func_direction.h"
#include "particle_system/func/func_distrib.h"
#include "particle_system/func/func_lerp.h"
#include "particle_system/func/func_store.h"
#include "particle_system/gen/generator_approx_distance.h"
#include "particle_system/gen/generator_approx_manual.h"
#include "particle_system/gen/generator_approx_rate.h"
#include "particle_system/gen/generator_distance.h"
#include "particle_system/gen/generator_periodic.h"
#include "particle_system/glob/glob_value.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/operation_registry.h"
#include "particle_system/param/glob_param.h"
#include "particle_system/param/parameter.h"
#include "particle_system/param/parameter_emitter.h"
#include "particle_system/param/parameter_emitter_initer.h"
#include "particle_system/param/parameter_emitter_param.h"
#include "particle_system/param/parameter_lifetime.h"
#include "particle_system/param/parameter_position_initer.h"
#include "particle_system/param/parameter_position_updater.h"
#include "particle_system/param/parameter_updater.h"
#include "particle_system/param/parameter_velocity_initer.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/term/terminator_less.h"
#include "particle_system/term/terminator_path.h"

#include "serializer/exceptions.h"
#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/vector_serializers.h"

#include <stdexcept>

namespace PsTest {

namespace {

// Joins several lambdas into one visitor for std::visit. The using declaration puts their call
// operators into one overload set; without it a call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduction guide that takes the base types from the constructor arguments, since lambda types
// cannot be spelled out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

uint8_t typeCode(const Value& value)
{
    // The index is written to the data as the type code and also picks typed ids, so the
    // alternatives of Value have to stay in the order float, vec2, vec3, quat. A vec2 gives 1.
    return static_cast<uint8_t>(value.index());
}

Value asValue(const Input& input)
{
    // The Link overload is there because std::visit needs one for each alternative. writeInput
    // deals with links before it calls this, so the 0.0f is not written in place of one.
    return std::visit(Overloaded{[](const Link&) -> Value { return 0.0f; }, [](const auto& v) -> Value { return v; }},
        input.value);
}

} // namespace

void writeValue(Sl::Saver& saver, const char* name, const Value& value)
{
    // No type is written along with the value. The reader has to know it already, from the
    // operation's type id or from the type byte that writeInput puts in front.
    std::visit(Overloaded{
                   [&](float v) { saver.writeFloat(name, v); },
                   [&](const glm::vec2& v) { Sl::saveVec2(name, saver, v); },
                   [&](const glm::vec3& v) { Sl::saveVec3(name, saver, v); },
                   [&](const glm::quat& v) { Sl::saveQuat(name, saver, v); },
               },
        value);
}

void writeLink(Sl::Saver& saver, const char* name, const Link& link)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt8("oper", link.op);
    saver.writeUInt8("output", link.output);
}

void writeInput(Sl::Saver& saver, const char* name, const Input& input)
{
    Sl::SaverGroup group(name, saver, 0);
    const Link* link = std::get_if<Link>(&input.value);
    // The flag decides what follows: true is followed by a link, false by a type byte and the
    // value in a group of its own. The constant 1.0f is written as false, 0 and then the float.
    saver.writeBool("ext", link != nullptr);
    if (link != nullptr) {
        writeLink(saver, "input", *link);
        return;
    }
    const Value value = asValue(input);
    saver.writeUInt8("type", typeCode(value));
    // Declared after group and therefore destroyed before it, so the inner group closes first and
    // the nesting stays right.
    Sl::SaverGroup valueGroup(nullptr, saver, 0);
    writeValue(saver, "value", value);
}

void writeOptionalFloat(Sl::Saver& saver, const char* name, const std::optional<float>& value)
{
    Sl::SaverGroup group(name, saver, 0);
    // An absent value leaves nothing but the flag, with no placeholder, so the reader must branch
    // on it before it reads a number.
    saver.writeBool(nullptr, value.has_value());
    if (value) {
        saver.writeFloat(nullptr, *value);
    }
}

void writeOptionalUInt32(Sl::Saver& saver, const char* name, const std::optional<uint32_t>& value)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeBool(nullptr, value.has_value());
    if (value) {
        saver.writeUInt32(nullptr, *value);
    }
}

namespace op {

Periodic::operator Op() const
{
    return {Ps::GeneratorPeriodic::operationTypeId(), [p = *this](Sl::Saver& s) {
                // Both limits are independent of each other: either, both or neither may be
                // present, and each carries its own flag.
                writeOptionalFloat(s, "fixed_time", p.fixedTime_);
                writeOptionalUInt32(s, "fixed_shots", p.fixedShots_);
                writeInput(s, "rate", p.rate_);
                s.writeFloat("start_delay", p.startDelay_);
                s.writeFloat("start_phase", p.startPhase_);
                s.writeUInt32("burst", p.burst_);
            }};
}

Distance::operator Op() const
{
    return {Ps::GeneratorDistance::operationTypeId(), [d = *this](Sl::Saver& s) {
                writeInput(s, "distance", d.distance_);
                s.writeFloat("start_phase", d.startPhase_);
                s.writeUInt32("burst", d.burst_);
            }};
}

ApproxRate::operator Op() const
{
    return {Ps::GeneratorApproxRate::operationTypeId(), [a = *this](Sl::Saver& s) {
                writeOptionalFloat(s, "fixed_time", a.fixedTime_);
                writeInput(s, "rate", a.rate_);
                s.writeFloat("start_delay", a.startDelay_);
                s.writeUInt32("burst", a.burst_);
                s.writeUInt32("capacity", a.capacity_);
            }};
}

ApproxDistance::operator Op() const
{
    return {Ps::GeneratorApproxDistance::operationTypeId(), [a = *this](Sl::Saver& s) {
                writeInput(s, "distance", a.distance_);
                s.writeUInt32("capacity", a.capacity_);
            }};
}

ApproxManual::operator Op() const
{
    return {Ps::GeneratorApproxManual::operationTypeId(), [a = *this](Sl::Saver& s) {
                s.writeFloat("start_time", a.startTime_);
                s.writeFloat("period_length", a.periodLength_);
                s.writeFloat("periods_interval", a.periodsInterval_);
                s.writeBool("looped", a.looped_);
                s.writeUInt32("capacity", a.capacity_);
                // The count has to come before the keys, which follow as time and value pairs
                // without a group around them.
                s.writeUInt32("num_keys", static_cast<uint32_t>(a.keys_.size()));
                for (const auto& [time, value] : a.keys_) {
                    s.writeFloat("key_time", time);
                    s.writeFloat("key_value", value);
                }
            }};
}

ApproxManualLinked::operator Op() const
{
    // The fields stand in the same order as in ApproxManual. The difference is that the times and
    // the keys are full inputs, so each may be linked or constant, while looped, capacity and the
    // key count stay plain numbers.
    return {Ps::GeneratorApproxManualLinked::operationTypeId(), [a = *this](Sl::Saver& s) {
                writeInput(s, "start_time", a.startTime_);
                writeInput(s, "period_length", a.periodLength_);
                writeInput(s, "periods_interval", a.periodsInterval_);
                s.writeBool("looped", a.looped_);
                s.writeUInt32("capacity", a.capacity_);
                s.writeUInt32("num_keys", static_cast<uint32_t>(a.keys_.size()));
                for (const auto& [time, value] : a.keys_) {
                    writeInput(s, "key_time", time);
                    writeInput(s, "key_value", value);
                }
            }};
}

Expression::operator Op() const
{
    return {Ps::FuncExpression::operationTypeId(), [e = *this](Sl::Saver& s) {
                const auto size = static_cast<uint32_t>(e.code_.size());
                s.writeUInt32("expr_data_size", size);
                s.writeBlob("expr_data", e.code_.data(), size);
                // Without an explicit pool size the one the code asks for is written. The argument
                // of value_or is evaluated even when poolSize_ is set, so the length check is
                // needed either way: code shorter than 7 bytes is not passed to expressionDataSize
                // and gets 0.
                s.writeUInt32("expr_pool_size",
                    e.poolSize_.value_or(size >= 7 ? Ps::expressionDataSize(e.code_.data()) : 0));
                s.writeUInt32("num_inputs", static_cast<uint32_t>(e.inputs_.size()));
                for (const Link& link : e.inputs_) {
                    writeLink(s, "input", link);
                }
            }};
}

Op constant(const Value& value)
{
    // The type id already tells the value's type, so the body is the bare value without a type
    // byte.
    return {idOfValueType<Ps::FuncDistrib, float, glm::vec2, glm::vec3, glm::quat>(typeCode(value)),
            [value](Sl::Saver& s) { writeValue(s, "value", value); }};
}

Op terminatorLess(const Input& lesser, const Input& greater)
{
    return {Ps::TerminatorLess::operationTypeId(), [lesser, greater](Sl::Saver& s) {
                writeInput(s, "lesser", lesser);
                writeInput(s, "greater", greater);
            }};
}

Op terminatorPath(const std::vector<std::vector<PathNode>>& levels)
{
    // Writes the layout that TerminatorPath::create reads. Kinds and children are not checked
    // here, so a test can write a tree that the loader has to refuse, such as a single level
    // holding a box.
    return {Ps::TerminatorPath::operationTypeId(), [levels](Sl::Saver& s) {
                s.writeUInt8(nullptr, static_cast<uint8_t>(levels.size()));
                for (const auto& level : levels) {
                    s.writeUInt32(nullptr, static_cast<uint32_t>(level.size()));
                    for (const PathNode& node : level) {
                        s.writeUInt8(nullptr, node.kind);
                        Sl::saveVec2(nullptr, s, node.centre);
                        Sl::saveVec2(nullptr, s, node.axis);
                        s.writeFloat(nullptr, node.extent);
                    }
                }
            }};
}

namespace {

void writeStyles(Sl::Saver& s, uint8_t mesh, uint8_t style, const std::vector<uint16_t>& propagated)
{
    // Quads and Strip share this block. It opens no group, so its fields stand directly among
    // those of the constructor record.
    s.writeUInt8("vis_mesh_index", mesh);
    s.writeUInt8("rend_style_index", style);
    s.writeUInt16("num_propagated_rsi", static_cast<uint16_t>(propagated.size()));
    for (uint16_t p : propagated) {
        s.writeUInt16("prop_rsi", p);
    }
}

} // namespace

Quads::operator Op() const
{
    return {Ps::ConstructorQuads::operationTypeId(), [q = *this](Sl::Saver& s) {
                writeInput(s, "origin", q.origin_);
                // The byte tells the reader which form comes next: 1 is followed by a bare link to
                // a rotation, 0 by a full input that may be a constant angle.
                s.writeUInt8("rotation_op", q.freeRotation_ ? 1 : 0);
                if (q.freeRotation_) {
                    writeLink(s, "rotation", *q.freeRotation_);
                } else {
                    writeInput(s, "rotation", q.angle_);
                }
                s.writeUInt8("size_type", q.sizeType_);
                writeInput(s, "size", q.size_);
                writeInput(s, "color", q.color_);
                writeInput(s, "alpha", q.alpha_);
                writeStyles(s, q.mesh_, q.style_, q.propagated_);
                // Only 0 by 0 means no grid. A grid of 4 by 0 is still written as given, with a 1
                // here and the three fields below, so this condition and the next must stay exact
                // opposites.
                s.writeUInt8("tex_op", q.columns_ == 0 && q.rows_ == 0 ? 0 : 1);
                if (q.columns_ != 0 || q.rows_ != 0) {
                    s.writeUInt8("tex_op_grid_cols", q.columns_);
                    s.writeUInt8("tex_op_grid_rows", q.rows_);
                    writeLink(s, "tex_op_grid_index", q.frame_);
                }
            }};
}

Strip::operator Op() const
{
    return {Ps::ConstructorStrip::operationTypeId(), [t = *this](Sl::Saver& s) {
                // Without a rotation the flag stands alone; there is no angle to fall back on as
                // in Quads.
                s.writeBool("has_free_rotation", t.rotation_.has_value());
                if (t.rotation_) {
                    writeLink(s, "rotation", *t.rotation_);
                }
                writeInput(s, "size", t.size_);
                writeInput(s, "color", t.color_);
                writeInput(s, "alpha", t.alpha_);
                writeInput(s, "tex_rep", t.texRep_);
                writeStyles(s, t.mesh_, t.style_, t.propagated_);
            }};
}

Op global(Global which)
{
    // Indexed by the Global value, so the entries have to stand in the order of its enumerators. A
    // new enumerator needs an entry at the same place.
    static constexpr uint8_t Ids[] = {
        Ps::GlobEmitterPos::operationTypeId(), Ps::GlobEmitterDir::operationTypeId(),
        Ps::GlobEmitterRot::operationTypeId(), Ps::GlobTime::operationTypeId(),
        Ps::GlobSystemTime::operationTypeId(), Ps::GlobNumParticles::operationTypeId(),
        Ps::GlobCameraDir::operationTypeId(),  Ps::GlobEmitterTraveledDist::operationTypeId()};
    // These operations have no settings, so the body is empty and the type id says it all.
    return {Ids[which], [](Sl::Saver&) {}};
}

Op positionIniter(const Input& init, bool applyRotation)
{
    return {Ps::ParameterPositionIniter::operationTypeId(), [init, applyRotation](Sl::Saver& s) {
                // The flag takes 32 bits and comes before the input; in velocityIniter the flags
                // come after it.
                s.writeUInt32(nullptr, applyRotation ? 1 : 0);
                writeInput(s, "init", init);
            }};
}

Op positionUpdater(const Input& position)
{
    return {Ps::ParameterPositionUpdater::operationTypeId(),
            [position](Sl::Saver& s) { writeInput(s, "position", position); }};
}

Op velocityIniter(const Input& init, bool addVelocity, bool applyRotation)
{
    return {Ps::ParameterVelocityIniter::operationTypeId(), [init, addVelocity, applyRotation](Sl::Saver& s) {
                writeInput(s, "init", init);
                // The two flags have no names and the same width, so their order is all that tells
                // them apart: velocity first, then rotation.
                s.writeUInt32(nullptr, addVelocity ? 1 : 0);
                s.writeUInt32(nullptr, applyRotation ? 1 : 0);
            }};
}

Op lifetime()
{
    return {Ps::ParameterLifetime::operationTypeId(), [](Sl::Saver&) {}};
}

Op attachedEmitter(uint32_t connected, bool onTerm)
{
    return {Ps::ParameterEmitter::operationTypeId(), [connected, onTerm](Sl::Saver& s) {
                s.writeUInt32("conn_emitter_index", connected);
                s.writeBool("on_term", onTerm);
            }};
}

Op attachedEmitterIniter(uint32_t connected, bool onTerm)
{
    // Both operations share one record body, so only the type id is replaced.
    Op op = attachedEmitter(connected, onTerm);
    op.typeId = Ps::ParameterEmitterIniter::operationTypeId();
    return op;
}

Op globParam(const Value& defaultValue)
{
    // The default value does double duty: its type picks the id, and its number becomes the body.
    return {idOfValueType<Ps::GlobParam, float, glm::vec2, glm::vec3, glm::quat>(typeCode(defaultValue)),
            [defaultValue](Sl::Saver& s) { writeValue(s, "default_value", defaultValue); }};
}

uint8_t typedId(Typed family, uint8_t index)
{
    // index is a value type code, 0 for float up to 3 for quat, whatever the family. Not all
    // families cover the four types: Lerp has no quat, and Direction has neither float nor quat.
    switch (family) {
    case Typed::Parameter:
        return idOfValueType<Ps::Parameter, float, glm::vec2, glm::vec3, glm::quat>(index);
    case Typed::ParameterUpdater:
        return idOfValueType<Ps::ParameterUpdater, float, glm::vec2, glm::vec3, glm::quat>(index);
    case Typed::EmitterParam:
        return idOfValueType<Ps::ParameterEmitterParam, float, glm::vec2, glm::vec3, glm::quat>(index);
    case Typed::Store:
        return idOfValueType<Ps::FuncStore, float, glm::vec2, glm::vec3, glm::quat>(index);
    case Typed::Lerp:
        return idOfValueType<Ps::FuncLerp, float, glm::vec2, glm::vec3>(index);
    case Typed::Direction:
        return idOfValueType<Ps::FuncDirection, glm::vec2, glm::vec3>(index);
    }
    // Each case above returns, so this is reached only by a value that has no case.
    throw std::invalid_argument("no such family");
}

Op typedRecord(Typed family, uint8_t index, std::function<void(Sl::Saver&)> write)
{
    // The body is the caller's, so nothing ties the value it writes to the type that index
    // selects.
    return {typedId(family, index), std::move(write)};
}

Op emitterParamRecord(uint8_t index, const Link& input, uint8_t emitter, uint8_t globParamOp, uint8_t connected)
{
    // The type has to be passed as a code, because a link does not reveal the type of the output
    // it names.
    return {typedId(Typed::EmitterParam, index), [=](Sl::Saver& s) {
                writeLink(s, "input", input);
                s.writeUInt8("glob_param_emitter_index", emitter);
                s.writeUInt8("glob_param_op_index", globParamOp);
                s.writeUInt8("conn_emitter_index", connected);
            }};
}

Op pure(uint8_t typeId, const std::vector<Input>& inputs)
{
    // No count is written, so the number and order of the inputs must match what the loader of
    // this type id expects.
    return {typeId, [inputs](Sl::Saver& s) {
                for (const Input& input : inputs) {
                    writeInput(s, "input", input);
                }
            }};
}

Op raw(uint8_t typeId, std::function<void(Sl::Saver&)> write)
{
    return {typeId, std::move(write)};
}

} // namespace op

uint8_t Emitter::add(Op op)
{
    operations.push_back(std::move(op));
    // This index is what links and chains refer to. It is one byte, as is the count that write
    // stores, so an emitter can hold at most 255 operations.
    return static_cast<uint8_t>(operations.size() - 1);
}

uint8_t Emitter::add(Op op, std::initializer_list<int> inChains)
{
    // Chains receive the index in the order of the add calls, so an operation added after those it
    // links to also stands behind them in any chain they share.
    const uint8_t index = add(std::move(op));
    for (int c : inChains) {
        chains[c].push_back(index);
    }
    return index;
}

void Emitter::write(Sl::Saver& saver) const
{
    // chains[c] goes out under chainNames[c], so the names have to follow the order of the chain
    // constants.
    static const char* const chainNames[6] = {"generator_chain", "init_chain", "init_burst_chain", "update_chain",
        "term_chain", "construct_chain"};
    saver.writeUInt8("num_operations", static_cast<uint8_t>(operations.size()));
    std::array<uint16_t, 3> counts{};
    // Counts set by the test are written as they are and need not agree with the operations.
    // Otherwise they are worked out from the registry, where a type id without a factory or
    // without a role adds to none of them.
    if (roleCounts) {
        counts = *roleCounts;
    } else {
        for (const Op& op : operations) {
            const Ps::OperationFactory* factory = registry()->factory(op.typeId);
            // The condition asks whether a role is present, so a role whose value is 0 is counted
            // too. The value indexes counts and therefore has to stay below 3.
            if (const auto role = factory ? factory->role() : boost::none) {
                ++counts[static_cast<size_t>(*role)];
            }
        }
    }
    for (uint16_t count : counts) {
        saver.writeUInt16(nullptr, count);
    }
    for (const Op& op : operations) {
        saver.writeUInt8("factory", op.typeId);
        // The group closes at the end of each pass, so a body ends before the next operation's
        // type id is written.
        Sl::SaverGroup group(nullptr, saver, 0);
        op.write(saver);
    }
    for (int c = 0; c < 6; ++c) {
        Sl::SaverGroup group(chainNames[c], saver, 0);
        saver.writeUInt8("length", static_cast<uint8_t>(chains[c].size()));
        for (uint8_t index : chains[c]) {
            saver.writeUInt8("op", index);
        }
    }
    saver.writeBool("standalone", standalone);
    saver.writeUInt32("max_num_particles", maxParticles);
    saver.writeUInt8("sorting", sorting);
    saver.writeBool("propagate_blending", propagateBlending);
    saver.writeUInt16("resolved_mat_index", resolvedMaterial);
    saver.writeUInt32("num_conn_emitters", static_cast<uint32_t>(connected.size()));
    for (const Connected& c : connected) {
        Sl::SaverGroup group("conn_emitter", saver, 0);
        saver.writeUInt32("idx_of_conn_emitter", c.emitter);
        saver.writeBool("draw_before", c.drawBefore);
    }
}

Emitter& System::addEmitter(uint32_t maxParticles)
{
    emitters.emplace_back();
    emitters.back().maxParticles = maxParticles;
    return emitters.back();
}

std::vector<uint8_t> System::bytes() const
{
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    {
        // The braces around this block close the group before the materials are written; without
        // them it would stay open until the function returns.
        Sl::SaverGroup group("revision", saver, 0);
        saver.writeBool(nullptr, false);
    }
    saver.writeUInt32("num_materials", static_cast<uint32_t>(materials.size()));
    for (uint8_t material : materials) {
        saver.writeUInt8("mat", material);
    }
    saver.writeUInt32("num_textures", static_cast<uint32_t>(textures.size()));
    for (const Texture& texture : textures) {
        // length is a value of its own and is not taken from the blob, so a test can make the two
        // disagree.
        saver.writeUInt32("length", texture.length);
        saver.writeBlob("tex", texture.bytes.data(), static_cast<uint32_t>(texture.bytes.size()));
    }
    saver.writeUInt32("num_rstyles", static_cast<uint32_t>(renderStyles.size()));
    for (const RenderStyle& style : renderStyles) {
        saver.writeUInt16("mat_index", style.material);
        saver.writeUInt8("num_tex", static_cast<uint8_t>(style.textures.size()));
        for (uint16_t texture : style.textures) {
            saver.writeUInt16("tex_index", texture);
        }
    }
    saver.writeUInt32("num_meshes", static_cast<uint32_t>(meshes.size()));
    for (const Mesh& mesh : meshes) {
        saver.writeUInt32("max_num_particles", mesh.maxParticles);
        saver.writeUInt8("mesh_factory", mesh.kind);
        saver.writeBool("has_normals", mesh.normals);
        saver.writeBool("has_colors", mesh.colours);
    }
    saver.writeUInt32("num_emitters", static_cast<uint32_t>(emitters.size()));
    for (const Emitter& emitter : emitters) {
        emitter.write(saver);
    }
    saver.writeUInt32("num_rcalls", renderCalls);
    saver.writeBool("fixed_fps", fps.has_value());
    if (fps) {
        saver.writeFloat("fps", *fps);
    }
    {
        Sl::SaverGroup group("seed", saver, 0);
        // The seed follows only after type 0. Type 1 stands alone, so a missing seed is marked
        // here by a 1, unlike fixed_fps, where a set flag announces the value.
        saver.writeUInt8("seed_type", fixedSeed ? 0 : 1);
        if (fixedSeed) {
            saver.writeUInt32("fixed_seed", *fixedSeed);
        }
    }
    saver.writeFloat("presim_time", presimTime);
    saver.writeFloat("presim_fps", presimFps);
    saver.writeBool("global_depth_sort", globalDepthSort);
    return saver.bytes();
}

const Ps::OperationRegistry* registry()
{
    // Built on the first call and kept until the program ends, so the registry pointer given to
    // load stays valid for all systems a test creates, and they all share one set of factories.
    static Ps::MemManagedRegistryShell shell;
    return shell.registry();
}

std::shared_ptr<Ps::MemManagedSystemShell> load(const std::vector<uint8_t>& bytes)
{
    // Data that the loader refuses comes out as an Sl::Exception, which
    // loadRunAndDrawEveryChangedByte depends on.
    return std::make_shared<Ps::MemManagedSystemShell>(bytes.data(), static_cast<uint32_t>(bytes.size()), registry());
}

std::shared_ptr<Ps::MemManagedSystemShell> load(const System& system)
{
    return load(system.bytes());
}

Running::Running(const System& system)
    : Running(load(system))
{
}

// The instance is built from the member shell, because loaded has been moved from by then. This
// needs shell to be declared before instance, which also means that the instance is destroyed
// before the system it runs.
Running::Running(std::shared_ptr<Ps::MemManagedSystemShell> loaded)
    : shell(std::move(loaded))
    , instance(std::make_unique<Ps::MemManagedSystemInstShell>(shell->system(), glm::vec3(0.0f), identity))
{
}

// Defined where the shell types are complete, as std::unique_ptr requires in order to delete its
// object.
Running::~Running() = default;

Ps::SystemInst& Running::inst() const
{
    return *instance->instance();
}

Ps::EmitterInst& Running::root(uint32_t i) const
{
    return *inst().rootEmitterInst(i);
}

void Running::step(float dt, const glm::vec3& position) const
{
    // The rotation stays at identity, so the position is the only part of the placement a test can
    // change between steps.
    inst().updateVariable(position, identity, dt);
}

void loadRunAndDrawEveryChangedByte(const std::vector<uint8_t>& bytes)
{
    // Changes one byte at a time to each of three values, so n bytes give at most 3n variants.
    // Nothing is asserted: a variant has to be refused with an Sl::Exception or get through four
    // steps and a geometry build, and any other exception ends the test.
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
            std::vector<uint8_t> changed = bytes;
            // The byte already has this value, so the run would only repeat the unchanged data.
            if (changed[i] == value) {
                continue;
            }
            changed[i] = value;
            std::shared_ptr<Ps::MemManagedSystemShell> shell;
            try {
                shell = load(changed);
            } catch (const Sl::Exception&) {
                continue;
            }
            const Ps::System& system = *shell->system();
            // A variant may load and still be too big or too slow to run. Instances above 64 MiB
            // are left out, and so are effects with more than 10000 presimulation steps: 100
            // seconds at a step of 0.001 would be 100000. The division is done only if there is
            // time to simulate.
            if (system.instanceBlockSize() > (64u << 20)
                || (system.presimTime() > 0.0f && system.presimTime() / system.presimStep() > 1e4f)) {
                continue;
            }
            Running running(shell);
            for (int s = 0; s < 4; ++s) {
                // The first step stays at the origin, where the instance was created, and each
                // later one moves a unit along x, so generators that spawn by distance get
                // something to measure.
                running.step(0.1f, glm::vec3(static_cast<float>(s), 0.0f, 0.0f));
            }
            running.inst().buildGeometry({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
        }
    }
}

std::vector<uint32_t> aliveSlots(const Ps::EmitterInst& inst)
{
    std::vector<uint32_t> slots;
    // Slots are listed in the order in which forEachAlive visits them; they are not sorted here.
    inst.forEachAlive([&slots](uint32_t s) { slots.push_back(s); });
    return slots;
}

const uint8_t* particleRecord(const Ps::EmitterInst& inst, uint32_t slot, uint8_t op)
{
    // Adds the operation's offset to the start of the slot's data. The result points into the
    // instance's own memory, so it must not be used after the instance is gone.
    return inst.slotData(slot) + inst.description()->operation(op)->particleDataOffset();
}

const uint8_t* emitterRecord(const Ps::EmitterInst& inst, uint8_t op)
{
    // Counterpart of particleRecord for data that an operation keeps once per emitter instance, so
    // no slot is needed.
    return inst.emitterData(*inst.description()->operation(op));
}

} // namespace PsTest
