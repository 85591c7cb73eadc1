/*
 * Describes particle systems as plain data, serializes them into the binary form that the particle
 * loader takes, and runs the result. An Op pairs a type id with a closure that writes its payload;
 * Emitter::write emits the operations and the chains that refer to them by index, and
 * System::bytes wraps the emitters in the system-wide tables and settings. The order of the saver
 * calls is the layout itself, with counts ahead of their elements and flags ahead of optional
 * data, so moving a call changes the output. load hands the bytes to a system shell, and Running
 * creates an instance from that shell and steps it.
 */
#include "psbin_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"

#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/vector_serializers.h"

namespace PsTest {

namespace {

// Inherits the call operator of each lambda it is built from, so std::visit picks the handler by
// ordinary overload resolution.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The tag is the position of the held alternative within the variant, so reordering the
// alternatives of Value changes the written type bytes and also the ids that op::constant
// computes.
uint8_t typeCode(const Value& value)
{
    return static_cast<uint8_t>(value.index());
}

// A Link holds no literal, so it maps to 0.0f just to give the visitor a result; writeInput
// returns before reaching this call when the input is a link.
Value asValue(const Input& input)
{
    return std::visit(Overloaded{[](const Link&) -> Value { return 0.0f; }, [](const auto& v) -> Value { return v; }},
        input.value);
}

} // namespace

void writeValue(Sl::Saver& saver, const char* name, const Value& value)
{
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

// The "ext" flag selects what follows: a link group when true, otherwise a type byte and then the
// literal in its own unnamed group.
void writeInput(Sl::Saver& saver, const char* name, const Input& input)
{
    Sl::SaverGroup group(name, saver, 0);
    const Link* link = std::get_if<Link>(&input.value);
    saver.writeBool("ext", link != nullptr);
    if (link != nullptr) {
        writeLink(saver, "input", *link);
        return;
    }
    const Value value = asValue(input);
    saver.writeUInt8("type", typeCode(value));
    Sl::SaverGroup valueGroup(nullptr, saver, 0);
    writeValue(saver, "value", value);
}

// An empty optional leaves just the false flag in the group; no placeholder value follows it.
void writeOptionalFloat(Sl::Saver& saver, const char* name, const std::optional<float>& value)
{
    Sl::SaverGroup group(name, saver, 0);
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

// The closure captures a copy of the builder, so the Op stays usable after a temporary builder is
// gone. The other conversions below do the same.
Periodic::operator Op() const
{
    return {0, [p = *this](Sl::Saver& s) {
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
    return {1, [d = *this](Sl::Saver& s) {
                writeInput(s, "distance", d.distance_);
                s.writeFloat("start_phase", d.startPhase_);
                s.writeUInt32("burst", d.burst_);
            }};
}

ApproxRate::operator Op() const
{
    return {2, [a = *this](Sl::Saver& s) {
                writeOptionalFloat(s, "fixed_time", a.fixedTime_);
                writeInput(s, "rate", a.rate_);
                s.writeFloat("start_delay", a.startDelay_);
                s.writeUInt32("burst", a.burst_);
                s.writeUInt32("capacity", a.capacity_);
            }};
}

ApproxDistance::operator Op() const
{
    return {3, [a = *this](Sl::Saver& s) {
                writeInput(s, "distance", a.distance_);
                s.writeUInt32("capacity", a.capacity_);
            }};
}

ApproxManual::operator Op() const
{
    return {4, [a = *this](Sl::Saver& s) {
                s.writeFloat("start_time", a.startTime_);
                s.writeFloat("period_length", a.periodLength_);
                s.writeFloat("periods_interval", a.periodsInterval_);
                s.writeBool("looped", a.looped_);
                s.writeUInt32("capacity", a.capacity_);
                // The key count comes first, then the time and value of each key alternate in
                // stored order.
                s.writeUInt32("num_keys", static_cast<uint32_t>(a.keys_.size()));
                for (const auto& [time, value] : a.keys_) {
                    s.writeFloat("key_time", time);
                    s.writeFloat("key_value", value);
                }
            }};
}

Expression::operator Op() const
{
    return {Ps::FuncExpression::operationTypeId(), [e = *this](Sl::Saver& s) {
                const auto size = static_cast<uint32_t>(e.code_.size());
                s.writeUInt32("expr_data_size", size);
                s.writeBlob("expr_data", e.code_.data(), size);
                // An explicit poolSize_ wins over the computed size. value_or evaluates its
                // argument even then, so the length check guards the expressionDataSize call in
                // both cases; code shorter than 7 bytes gives 0.
                s.writeUInt32("expr_pool_size",
                    e.poolSize_.value_or(size >= 7 ? Ps::expressionDataSize(e.code_.data()) : 0));
                s.writeUInt32("num_inputs", static_cast<uint32_t>(e.inputs_.size()));
                for (const Link& link : e.inputs_) {
                    writeLink(s, "input", link);
                }
            }};
}

// Each value type has its own operation id, offset from 39 by the variant index: a Value with
// index 2 gets id 41.
Op constant(const Value& value)
{
    return {static_cast<uint8_t>(39 + typeCode(value)), [value](Sl::Saver& s) { writeValue(s, "value", value); }};
}

// Takes the id and the payload writer as given, with no check that they belong together.
Op raw(uint8_t typeId, std::function<void(Sl::Saver&)> write)
{
    return {typeId, std::move(write)};
}

} // namespace op

// The returned index is what chains store. It is narrowed to 8 bits, as is the operation count in
// write, so an emitter should hold at most 255 operations.
uint8_t Emitter::add(Op op)
{
    operations.push_back(std::move(op));
    return static_cast<uint8_t>(operations.size() - 1);
}

// Chain numbers follow the order of chainNames in write, so 0 is generator_chain and 3 is
// update_chain. They are not range-checked, and a number listed twice appends the operation twice.
uint8_t Emitter::add(Op op, std::initializer_list<int> inChains)
{
    const uint8_t index = add(std::move(op));
    for (int c : inChains) {
        chains[c].push_back(index);
    }
    return index;
}

void Emitter::write(Sl::Saver& saver) const
{
    static const char* const chainNames[6] = {"generator_chain", "init_chain", "init_burst_chain", "update_chain",
        "term_chain", "construct_chain"};
    saver.writeUInt8("num_operations", static_cast<uint8_t>(operations.size()));
    // Counts operations by id range: 0 to 4, 5 to 6, and 7 to 8. Higher ids are left out, so ids
    // 0, 5, 6 and 39 give 1, 2, 0. Setting roleCounts replaces the tally, even with numbers that
    // disagree with the operations.
    std::array<uint16_t, 3> counts{};
    if (roleCounts) {
        counts = *roleCounts;
    } else {
        for (const Op& op : operations) {
            if (op.typeId <= 4) {
                ++counts[0];
            } else if (op.typeId <= 6) {
                ++counts[1];
            } else if (op.typeId <= 8) {
                ++counts[2];
            }
        }
    }
    for (uint16_t count : counts) {
        saver.writeUInt16(nullptr, count);
    }
    // The type id sits outside the group and the payload inside it.
    for (const Op& op : operations) {
        saver.writeUInt8("factory", op.typeId);
        Sl::SaverGroup group(nullptr, saver, 0);
        op.write(saver);
    }
    // All six chains are written even when empty, in which case the length is 0 and no indices
    // follow.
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

// The reference is to the stored element, so changes made through it show up in bytes().
Emitter& System::addEmitter(uint32_t maxParticles)
{
    emitters.emplace_back();
    emitters.back().maxParticles = maxParticles;
    return emitters.back();
}

std::vector<uint8_t> System::bytes() const
{
    // Host byte order ties the output to the endianness of the machine that built it.
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    {
        Sl::SaverGroup group("revision", saver, 0);
        saver.writeBool(nullptr, false);
    }
    saver.writeUInt32("num_materials", static_cast<uint32_t>(materials.size()));
    for (uint8_t material : materials) {
        saver.writeUInt8("mat", material);
    }
    saver.writeUInt32("num_textures", static_cast<uint32_t>(textures.size()));
    for (const Texture& texture : textures) {
        // The length comes from its own field rather than from the blob size, so the two can be
        // set to differ.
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
    // Written as set, not derived from the emitters or render styles.
    saver.writeUInt32("num_rcalls", renderCalls);
    saver.writeBool("fixed_fps", fps.has_value());
    if (fps) {
        saver.writeFloat("fps", *fps);
    }
    {
        Sl::SaverGroup group("seed", saver, 0);
        // Type 0 is followed by the seed value; type 1 ends the group with no value.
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

// The shell is created on the first call and kept as a function-local static, so every load shares
// one registry.
const Ps::OperationRegistry* registry()
{
    static Ps::MemManagedRegistryShell shell;
    return shell.registry();
}

std::shared_ptr<Ps::MemManagedSystemShell> load(const std::vector<uint8_t>& bytes)
{
    return std::make_shared<Ps::MemManagedSystemShell>(bytes.data(), static_cast<uint32_t>(bytes.size()), registry());
}

// The temporary byte vector lives until the inner load returns.
std::shared_ptr<Ps::MemManagedSystemShell> load(const System& system)
{
    return load(system.bytes());
}

Running::Running(const System& system)
    : Running(load(system))
{
}

// Members initialize in declaration order, so shell must be declared before instance. The instance
// is built from shell because loaded has already been moved from.
Running::Running(std::shared_ptr<Ps::MemManagedSystemShell> loaded)
    : shell(std::move(loaded))
    , instance(std::make_unique<Ps::MemManagedSystemInstShell>(shell->system(), glm::vec3(0.0f), identity))
{
}

// Defaulted here, where the instance shell type is complete, as its deletion requires.
Running::~Running() = default;

Ps::SystemInst& Running::inst() const
{
    return *instance->instance();
}

// The index must name an existing root emitter, since the returned pointer is dereferenced
// unchecked.
Ps::EmitterInst& Running::root(uint32_t i) const
{
    return *inst().rootEmitterInst(i);
}

// Can be const because the state it advances lives behind the instance pointer. Orientation stays
// at identity; just position and time step vary.
void Running::step(float dt, const glm::vec3& position) const
{
    inst().updateVariable(position, identity, dt);
}

} // namespace PsTest
