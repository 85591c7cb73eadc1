/*
 * Writes the binary description of one compiled emitter: its operations as records, six chains as
 * lists of operation indices, then the emitter's settings and its attached emitters. The
 * constructor fixes the list of operations and thereby their indices. write() walks that list, and
 * each block calls back into the writer, where the writeBlock of its kind opens a record, enters
 * the outputs it serves and writes its inputs as constants or as references to outputs entered
 * before. A problem does not stop the writing: it sets a flag and leaves a placeholder, so the
 * caller has to ask for the failure once write() has returned.
 */
#include "particle_layout_model/export/psbin/emitter_export_writer.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/block_kind_visit.h"
#include "particle_layout_model/export/emitter_export_compiler_old.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/export/psbin/path_sampling.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/graph/link.h"

#include "particle_system/construct/constructor_quads.h"
#include "particle_system/construct/constructor_strip.h"
#include "particle_system/expression/compiled_expression.h"
#include "particle_system/expression/expression_program.h"
#include "particle_system/expression/func_expression.h"
#include "particle_system/func/func_area.h"
#include "particle_system/func/func_axis_from_rotation.h"
#include "particle_system/func/func_conv2to3.h"
#include "particle_system/func/func_curves.h"
#include "particle_system/func/func_direction.h"
#include "particle_system/func/func_distrib.h"
#include "particle_system/func/func_force_move.h"
#include "particle_system/func/func_join_vec.h"
#include "particle_system/func/func_lerp.h"
#include "particle_system/func/func_move.h"
#include "particle_system/func/func_noise3.h"
#include "particle_system/func/func_path.h"
#include "particle_system/func/func_random.h"
#include "particle_system/func/func_random_vec.h"
#include "particle_system/func/func_rot2vec.h"
#include "particle_system/func/func_rotate3.h"
#include "particle_system/func/func_rotation_axis.h"
#include "particle_system/func/func_rotation_from_axes.h"
#include "particle_system/func/func_split_vec.h"
#include "particle_system/func/func_store.h"
#include "particle_system/func/func_transfer3.h"
#include "particle_system/func/func_transform.h"
#include "particle_system/func/func_vec2rot.h"
#include "particle_system/gen/generator_approx_distance.h"
#include "particle_system/gen/generator_approx_manual.h"
#include "particle_system/gen/generator_approx_rate.h"
#include "particle_system/gen/generator_distance.h"
#include "particle_system/gen/generation_helpers.h"
#include "particle_system/gen/generator_periodic.h"
#include "particle_system/glob/glob_value.h"
#include "particle_system/operation_factory.h"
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
#include "particle_system/term/terminator_less.h"
#include "particle_system/term/terminator_path.h"

#include "serializer/saver.h"
#include "serializer/vector_serializers.h"
#include "utils/geometry/bounding_circles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Plm::PSBin {

namespace {

// Value type codes of input records.
enum ValueCode : uint8_t { FloatCode = 0, Vec2Code = 1, Vec3Code = 2, QuatCode = 3 };

// The code of each value type.
template <typename T>
constexpr ValueCode valueCodeOf()
{
    if constexpr (std::is_same_v<T, float>) {
        return FloatCode;
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return Vec2Code;
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return Vec3Code;
    } else {
        // The condition depends on T, so the assertion fires only when some caller really uses an
        // unsupported type.
        static_assert(std::is_same_v<T, glm::quat>, "an input of a value type the runtime reads");
        return QuatCode;
    }
}

// Records hold finite floats only: the runtime would spread a NaN or an infinity into every
// particle it touches.
float finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

glm::vec2 finite(const glm::vec2& v)
{
    return {finite(v.x), finite(v.y)};
}

// Components are replaced one by one, so the good ones survive: (1, NaN, 2) becomes (1, 0, 2).
glm::vec3 finite(const glm::vec3& v)
{
    return {finite(v.x), finite(v.y), finite(v.z)};
}

glm::quat finite(const glm::quat& q)
{
    // The order w, x, y, z is that of glm's constructor. The result is not normalised again, so a
    // quaternion that lost a component need not have unit length.
    return glm::quat(finite(q.w), finite(q.x), finite(q.y), finite(q.z));
}

// The four overloads let the templates below write a value without knowing its type. Each passes
// it through finite, so callers may hand in the raw setting.
void writeValue(Sl::Saver& saver, float value, const char* name = "value")
{
    saver.writeFloat(name, finite(value));
}

void writeValue(Sl::Saver& saver, const glm::vec2& value, const char* name = "value")
{
    Sl::saveVec2(name, saver, finite(value));
}

void writeValue(Sl::Saver& saver, const glm::vec3& value, const char* name = "value")
{
    Sl::saveVec3(name, saver, finite(value));
}

void writeValue(Sl::Saver& saver, const glm::quat& value, const char* name = "value")
{
    Sl::saveQuat(name, saver, finite(value));
}

// Ids of the typed operation families, by the value type of the block.
template <template <typename> class Op>
uint8_t typedId(EnumConnectorType type)
{
    // Float shares the last return with any value outside the enumeration, so a type id comes back
    // in each case.
    switch (type) {
    case EnumConnectorType::Vec2:
        return Ps::operationTypeId<Op<glm::vec2>>();
    case EnumConnectorType::Vec3:
        return Ps::operationTypeId<Op<glm::vec3>>();
    case EnumConnectorType::Quat:
        return Ps::operationTypeId<Op<glm::quat>>();
    case EnumConnectorType::Float:
        break;
    }
    return Ps::operationTypeId<Op<float>>();
}

// For the switches that the position and velocity records hold as 32-bit numbers instead of bools.
uint32_t flag(bool value)
{
    return value ? 1 : 0;
}

// Writes an input that holds a constant: the ext flag as false, the type code, then the value in a
// group of its own. A linked input starts with ext as true and goes on with a reference, so the
// flag must come first. The code has to be the one of T, because nothing here compares the two.
template <typename T>
void writeConstantInput(Sl::Saver& saver, const char* name, uint8_t code, const T& value)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeBool("ext", false);
    saver.writeUInt8("type", code);
    Sl::SaverGroup valueGroup("", saver, 0);
    writeValue(saver, value);
}

// A constant operation of the value: what a block writes when its output is fixed at writing time.
template <typename T>
void writeConstantOperation(EmitterExportWriter& writer, const T& value)
{
    // Begins the record but enters no output: the caller does that under its own connector key,
    // and without it a link to the value finds nothing.
    writer.beginRecord(Ps::operationTypeId<Ps::FuncDistrib<T>>());
    writeValue(writer.saver(), value);
}

// The components of a distribution block as a constant while none is external; else the join of
// its components (the float store for a single component).
template <typename T>
void writeDistrib(EmitterExportWriter& writer, const BlockFuncDistrib<T>& block)
{
    bool external = false;
    for (unsigned int i = 0; i < block.numComponents(); ++i) {
        external = external || block.component(i).isExternal();
    }
    // One linked component is enough to leave the constant form. A vec2 with x linked and y set to
    // 3 becomes a join whose valueX is a reference and whose valueY is the constant 3.
    if (!external) {
        writeConstantOperation(writer, block.value());
        writer.addOutput(BlockFuncDistrib<T>::OutputKey, 0);
        return;
    }
    // The join's field names, indexed by component, which bounds the loop below to three
    // components. A float block does not use them: its single component is called value.
    static const char* const names[] = {"valueX", "valueY", "valueZ"};
    if constexpr (std::is_same_v<T, float>) {
        writer.beginRecord(Ps::operationTypeId<Ps::FuncStore<float>>());
    } else {
        writer.beginRecord(Ps::operationTypeId<Ps::FuncJoinVec<T>>());
    }
    writer.addOutput(BlockFuncDistrib<T>::OutputKey, 0);
    for (unsigned int i = 0; i < block.numComponents(); ++i) {
        const PropBaseTyped<float>& component = block.component(i);
        // Component inputs are keyed from 1: x is read from connector 1, y from 2 and z from 3.
        writer.writeInput(block, std::is_same_v<T, float> ? "value" : names[i], component.isExternal(),
                          component.value(), static_cast<int32_t>(i + 1));
    }
}

// Each of the three settings is decided on its own, so a record may mix constants and links. A
// value is passed along even when its setting is linked; writeInput ignores it then.
template <typename T>
void writeLerp(EmitterExportWriter& writer, const BlockFuncLerp<T>& block)
{
    using B = BlockFuncLerp<T>;
    writer.beginRecord(Ps::operationTypeId<Ps::FuncLerp<T>>());
    writer.addOutput(B::OutputKey, 0);
    writer.writeInput(block, "from", block.fromProp().isExternal(), block.from(), B::FromKey);
    writer.writeInput(block, "to", block.toProp().isExternal(), block.to(), B::ToKey);
    writer.writeInput(block, "interp", block.interpProp().isExternal(), block.interp(), B::InterpKey);
}

// Works like writeLerp, with a length in place of the interpolation factor. Only the vec2 and vec3
// kinds below use it.
template <typename T>
void writeDirection(EmitterExportWriter& writer, const BlockFuncDirection<T>& block)
{
    using B = BlockFuncDirection<T>;
    writer.beginRecord(Ps::operationTypeId<Ps::FuncDirection<T>>());
    writer.addOutput(B::OutputKey, 0);
    writer.writeInput(block, "from", block.fromProp().isExternal(), block.from(), B::FromKey);
    writer.writeInput(block, "to", block.toProp().isExternal(), block.to(), B::ToKey);
    writer.writeInput(block, "length", block.lengthProp().isExternal(), block.length(), B::LengthKey);
}

// Each component is an output of its own: for a vec2, the keys FirstOutputKey and FirstOutputKey +
// 1 lead to outputs 0 and 1. The vector itself has no constant form here, so a block whose input
// is not linked fails the write.
template <typename T>
void writeSplitVec(EmitterExportWriter& writer, const BlockFuncSplitVec<T>& block)
{
    using B = BlockFuncSplitVec<T>;
    writer.beginRecord(Ps::operationTypeId<Ps::FuncSplitVec<T>>());
    for (int32_t c = 0; c < static_cast<int32_t>(T::length()); ++c) {
        writer.addOutput(B::FirstOutputKey + c, static_cast<unsigned int>(c));
    }
    writer.writeLinkedInput(block, "input", B::InputKey);
}

// T is chosen by the caller from the block's type. The speed property is asked for in the same
// type, which gives null when the block holds a speed of another one.
template <typename T>
void writeMove(EmitterExportWriter& writer, const BlockFuncMove& block)
{
    writer.beginRecord(Ps::operationTypeId<Ps::FuncMove<T>>());
    writer.addOutput(BlockFuncMove::OutputKey, 0);
    writer.writeLinkedInput(block, "input", BlockFuncMove::InputKey);
    const PropBaseTyped<T>* speed = block.speedProp<T>();
    if (!speed) {
        // A speed of another type than the block's.
        writer.markFailed();
        // The write has failed by now; the zero speed only keeps the record complete, with both
        // inputs in place.
        writeConstantInput(writer.saver(), "speed", FloatCode, 0.0f);
        return;
    }
    writer.writeInput(block, "speed", speed->isExternal(), speed->value(), BlockFuncMove::SpeedKey);
}

template <typename T>
void writeForceMove(EmitterExportWriter& writer, const BlockFuncForceMove<T>& block)
{
    using B = BlockFuncForceMove<T>;
    writer.beginRecord(Ps::operationTypeId<Ps::FuncForceMove<T>>());
    // Two outputs come from one record, so position and velocity are advanced together by one
    // operation and a reader picks one by its number.
    writer.addOutput(B::MovedPositionKey, 0);
    writer.addOutput(B::NewVelocityKey, 1);
    writer.writeLinkedInput(block, "in_position", B::PositionKey);
    writer.writeLinkedInput(block, "in_velocity", B::VelocityKey);
    // The counts are held within one byte by the block; a larger one is not written.
    if (block.numForces() > B::MaxCount || block.numVels() > B::MaxCount) {
        writer.markFailed();
    }
    // The count is clamped for the loop as well as for the field, so the number written matches
    // the number of force inputs that follow even after a failure.
    const unsigned int forces = std::min(block.numForces(), B::MaxCount);
    writer.saver().writeUInt8("num_forces", static_cast<uint8_t>(forces));
    for (unsigned int i = 0; i < forces; ++i) {
        const PropBaseTyped<T>& force = block.forceProp(i);
        // Force i is read from connector FirstForceKey + i, so the third force (i = 2) comes from
        // FirstForceKey + 2. The winds below follow the same scheme from FirstVelKey.
        writer.writeInput(block, "force", force.isExternal(), force.value(),
                          B::FirstForceKey + static_cast<int32_t>(i));
    }
    const unsigned int winds = std::min(block.numVels(), B::MaxCount);
    writer.saver().writeUInt8("num_velocities", static_cast<uint8_t>(winds));
    for (unsigned int i = 0; i < winds; ++i) {
        const PropBaseTyped<T>& wind = block.velProp(i);
        writer.writeInput(block, "velocity", wind.isExternal(), wind.value(), B::FirstVelKey + static_cast<int32_t>(i));
    }
    writer.writeInput(block, "drag", block.dragProp().isExternal(), block.drag(), B::DragKey);
}

// Whether the path has a straight or curved segment; a path of fewer than two keys, or of broken
// segments only, has no line to cross.
bool hasLine(const Path<glm::vec2>& path)
{
    for (size_t i = 0; i < path.numSegments(); ++i) {
        if (path.segment(i).type != PathSegmentType::Broken) {
            return true;
        }
    }
    return false;
}

// One curve group of a curves record: the curve sampled with 15 values per Bezier segment.
void writeCurve(Sl::Saver& saver, const Plot& curve)
{
    std::vector<PlotSegmentSamples> rows;
    curve.sampleSegments(rows, 15);
    if (rows.empty()) {
        // Keys that all share one time span nothing: the curve holds its first value.
        const float value = curve.key(0).outValue();
        rows.push_back({curve.key(0).time(), 1.0f, {value, value}});
    }
    Sl::SaverGroup group("curve", saver, 0);
    saver.writeFloat("time_start", finite(rows.front().startTime));
    // Samples carry a start and a duration, the record a start and an end. A last segment that
    // starts at 3 and lasts 2 ends the curve at 5.
    saver.writeFloat("time_end", finite(rows.back().startTime + rows.back().duration));
    saver.writeBool("left_looped", curve.loopedBack());
    saver.writeBool("right_looped", curve.loopedFront());
    saver.writeUInt32("num_segs", static_cast<uint32_t>(rows.size()));
    for (const PlotSegmentSamples& row : rows) {
        Sl::SaverGroup seg("seg", saver, 0);
        saver.writeFloat("time_start", finite(row.startTime));
        saver.writeFloat("time_end", finite(row.startTime + row.duration));
        saver.writeUInt32("num_values", static_cast<uint32_t>(row.values.size()));
        for (float value : row.values) {
            saver.writeFloat("val", finite(value));
        }
    }
}

bool isGenerator(const Block& block)
{
    return block.asGenerator() != nullptr;
}

// The operation key of the step that scales an even periodic generator's linked rate (percent of
// the capacity a second) to shots a second, and the output it serves under.
constexpr unsigned int RateScaleKey = 0x100;
// Outputs are filed under the key cast to unsigned, where -1 becomes the largest unsigned value.
// That keeps the step's output apart from the small keys of the block's own connectors, which are
// filed under the same block.
constexpr int32_t ScaledRateOutput = -1;

// Concerns the even periodic generator alone, whose rate is a percentage. The periodic and the
// approximate rate generators write a linked rate as it comes, so for them the cast gives null and
// the answer is false.
bool scalesLinkedRate(const Block& block)
{
    const auto* periodic = dynamic_cast<const BlockGenEvenPeriodic*>(&block);
    return periodic && periodic->isFixedRateExternal();
}

// Whether a setting of the even periodic generator other than its rate is linked: such a
// generator is written with every setting as an input.
bool hasLinkedSetting(const BlockGenEvenPeriodic& block)
{
    // Fixed time and fixed shots count only while they are switched on: a link on a setting that
    // is off does not change the form of the record. A linked rate is left out because both forms
    // can hold it.
    return block.startDelayProp().isExternal() || block.startPhaseProp().isExternal()
        || block.burstProp().isExternal() || (block.fixedTimeEnabled() && block.fixedTimeProp().isExternal())
        || (block.fixedShotsEnabled() && block.fixedShotsProp().isExternal());
}

// Whether a setting of the manual generator is linked: such a generator is written with every
// setting as an input.
bool hasLinkedSetting(const BlockGenApproxManual& block)
{
    bool linked = block.startTimeProp().isExternal() || block.periodLengthProp().isExternal()
        || block.periodsIntervalProp().isExternal();
    // The loop ends at the first linked key, and does not start when one of the three settings
    // before it is linked.
    for (uint32_t i = 0; i < block.numKeys() && !linked; ++i) {
        linked = block.keyTimeProp(i).isExternal() || block.keyValueProp(i).isExternal();
    }
    return linked;
}

} // namespace

// Builds the list that gives operations their indices in the description. The list can differ from
// the compiler's, since entries are dropped and steps are added: a generator with a linked rate
// followed by an updater becomes scale, generator, updater, and the updater moves from index 1 to
// 2. References must therefore be looked up in operations_, not in the compiler's list.
EmitterExportWriter::EmitterExportWriter(const SystemExportCompiler& systemWriter,
                                         const EmitterExportCompilerOld& compiler, Sl::Saver& saver)
    : systemWriter_(&systemWriter)
    , compiler_(&compiler)
    , saver_(&saver)
{
    const std::vector<ExportOperation>& operations = compiler.operations();
    // Added rate steps can make the list longer than this and move its elements. No pointer into
    // it exists yet: current_ is set in write(), when the list no longer grows.
    operations_.reserve(operations.size());
    for (const ExportOperation& op : operations) {
        // A generator is listed under a second key when an initialisation chain reads its burst
        // size; it still runs as one operation (a second record would emit twice), whose record
        // serves both outputs.
        if (op.second != 0 && isGenerator(*op.first)
            && std::any_of(operations.begin(), operations.end(),
                           [&op](const ExportOperation& o) { return o.first == op.first && o.second == 0; })) {
            // Dropped only because the entry with key 0 is listed too. Without that one the entry
            // stays and gives the generator its record.
            continue;
        }
        // The scaled rate is computed in a step of its own just before the generator reads it.
        if (isGenerator(*op.first) && scalesLinkedRate(*op.first)) {
            // The step shares the generator's block and is told apart by its key. It must stand
            // before the generator, whose rate input refers to the output that the step enters
            // while it is written.
            operations_.push_back({op.first, RateScaleKey, {}});
        }
        operations_.push_back({op.first, op.second, {}});
    }
}

// Narrows a count or index to one byte: 255 passes, while 256 sets the failure flag and gives 0.
// The caller writes the 0 and goes on, so the fields after it keep their places.
uint8_t EmitterExportWriter::toUInt8(unsigned int value)
{
    if (value > std::numeric_limits<uint8_t>::max()) {
        failed_ = true;
        return 0;
    }
    return static_cast<uint8_t>(value);
}

// Outputs are entered while the records are written, so a reference resolves only to an operation
// that stands earlier in the list, or to the current one once it has entered its outputs. The
// order of operations_ must therefore put a source before its readers; a link to a later operation
// counts as unresolved and fails the write.
void EmitterExportWriter::write()
{
    Sl::Saver& saver = *saver_;
    saver.writeUInt8("num_operations", toUInt8(static_cast<unsigned int>(operations_.size())));

    uint16_t generators = 0;
    uint16_t terminators = 0;
    uint16_t constructs = 0;
    for (const Operation& op : operations_) {
        // The rate step belongs to the same block as its generator and would count it twice: one
        // generator with a linked rate is two operations but one generator.
        if (op.key == RateScaleKey) {
            continue;
        }
        generators += op.block->asGenerator() ? 1 : 0;
        terminators += op.block->asTerminator() ? 1 : 0;
        constructs += op.block->asConstruct() ? 1 : 0;
    }
    saver.writeUInt16(nullptr, generators);
    saver.writeUInt16(nullptr, terminators);
    saver.writeUInt16(nullptr, constructs);

    for (Operation& op : operations_) {
        // Both members are set anew for each operation: addOutput files outputs under current_,
        // and recordOpen_ tells afterwards whether the block's writer began a record at all.
        current_ = &op;
        recordOpen_ = false;
        op.block->writeExport(*this, op.key);
        // The group opened by beginRecord is closed here, for all kinds in one place. A writeBlock
        // must not close it itself and must begin no more than one record.
        if (recordOpen_) {
            saver.endGroup();
        } else {
            // A kind without a record here.
            failed_ = true;
            // An empty record with type id 0 takes the place, so the number of records still
            // equals num_operations and the later operations keep their indices.
            beginRecord(0);
            saver.endGroup();
        }
        recordOpen_ = false;
    }
    // From here on there is no current operation, so addOutput must not be called any more.
    current_ = nullptr;

    const std::pair<const char*, const ExportChainBuilder*> chains[] = {
        {"generator_chain", &compiler_->generatorChain()}, {"init_chain", &compiler_->initChain()},
        {"init_burst_chain", &compiler_->initBurstChain()}, {"update_chain", &compiler_->updateChain()},
        {"term_chain", &compiler_->terminatorChain()},      {"construct_chain", &compiler_->constructChain()},
    };
    for (const auto& [name, chain] : chains) {
        Sl::SaverGroup group(name, saver, 0);
        // The compiler's chains know nothing of the rate steps that the constructor added; only
        // the generator chain has to run them.
        writeChain(*chain, chain == &compiler_->generatorChain());
    }

    const Emitter& emitter = compiler_->emitter();
    saver.writeBool("standalone", emitter.isStandalone());
    saver.writeUInt32("max_num_particles", emitter.maxNumParticles());
    // Younger first is 1 and depth correct is 2; any other order is written as 0.
    uint8_t sorting = 0;
    switch (emitter.effectiveSorting()) {
    case ParticlesSorting::YoungerFirst:
        sorting = 1;
        break;
    case ParticlesSorting::DepthCorrect:
        sorting = 2;
        break;
    default:
        break;
    }
    saver.writeUInt8("sorting", sorting);
    saver.writeBool("propagate_blending", emitter.propagateBlendingToAttached());
    const uint32_t material = systemWriter_->materialIndex(&emitter);
    // The cast below would wrap, turning 65536 into 0, which reads like a valid material. The flag
    // is what tells the two apart.
    if (material > std::numeric_limits<uint16_t>::max()) {
        failed_ = true;
    }
    saver.writeUInt16("resolved_mat_index", static_cast<uint16_t>(material));

    const auto& attached = compiler_->attachedEmitters();
    saver.writeUInt32("num_conn_emitters", static_cast<uint32_t>(attached.size()));
    // Each pair holds the attaching block and the emitter it attaches. The emitter gives the index
    // and the block the drawing order, so one emitter attached by two blocks can be drawn before
    // its parent for one and after it for the other.
    for (const EmitterExportCompilerBase::AttachedEmitter& pair : attached) {
        Sl::SaverGroup group("conn_emitter", saver, 0);
        saver.writeUInt32("idx_of_conn_emitter", systemWriter_->emitterIndex(pair.second));
        saver.writeBool("draw_before", drawsBeforeParent(*pair.first));
    }
}

// Starts the record of the current operation: the type id, then a group for its fields that stays
// open until write() closes it. It has to come before any field, since a field written earlier
// would land in front of the type id.
void EmitterExportWriter::beginRecord(uint8_t typeId)
{
    saver_->writeUInt8("factory", typeId);
    saver_->beginGroup("", 0);
    recordOpen_ = true;
}

// Files an output number of the current record under the connector key that links use. The two
// differ in general: a key may start anywhere, while output numbers count from 0 within the
// record. If a key is entered twice, the first entry stays. One output may be filed under several
// keys.
void EmitterExportWriter::addOutput(int32_t connectorKey, unsigned int outputIndex)
{
    current_->outputs.emplace(static_cast<unsigned int>(connectorKey), outputIndex);
}

// Finds an operation by block and key. When none matches, the result is the size of the list and
// not an error, so a caller has to compare it before using it as an index.
unsigned int EmitterExportWriter::operationIndex(const Block& block, unsigned int key) const
{
    const auto it = std::find_if(operations_.begin(), operations_.end(),
                                 [&](const Operation& op) { return op.block == &block && op.key == key; });
    return static_cast<unsigned int>(it - operations_.begin());
}

// Searches by the output an operation has entered, not by the operation's key. A block that runs
// as several operations, such as a path with its point and its length, is thus served by whichever
// of them filed the connector. When none did, the write fails and operation 0, output 0 is
// written.
void EmitterExportWriter::writeOutputRef(const Block& source, int32_t connectorKey, const char* name, bool external)
{
    uint8_t oper = 0;
    uint8_t output = 0;
    const auto it = std::find_if(operations_.begin(), operations_.end(), [&](const Operation& op) {
        return op.block == &source && op.outputs.count(static_cast<unsigned int>(connectorKey)) != 0;
    });
    if (it == operations_.end()) {
        failed_ = true;
    } else {
        oper = toUInt8(static_cast<unsigned int>(it - operations_.begin()));
        output = toUInt8(it->outputs.at(static_cast<unsigned int>(connectorKey)));
    }
    Sl::Saver& saver = *saver_;
    Sl::SaverGroup group(name, saver, 0);
    // The external form is a whole input record: the ext flag, then the reference in an inner
    // group. The plain form is the reference alone, for inputs that are linked in any case and for
    // callers that have written the flag themselves.
    if (external) {
        saver.writeBool("ext", true);
        Sl::SaverGroup inner(name, saver, 0);
        saver.writeUInt8("oper", oper);
        saver.writeUInt8("output", output);
    } else {
        saver.writeUInt8("oper", oper);
        saver.writeUInt8("output", output);
    }
}

// Follows the link that ends at this input back to the block and output connector it starts from,
// then refers to the operation that serves that output. Used directly for inputs that must be
// linked, and by writeInput for settings that may be.
void EmitterExportWriter::writeLinkedInput(const Block& block, const char* name, int32_t inputKey)
{
    const Emitter& emitter = compiler_->emitter();
    const boost::optional<uint32_t> index = emitter.findLinkIndex(block.connectorRefByKey(inputKey));
    const Block* source = nullptr;
    int32_t sourceKey = 0;
    if (index) {
        const Link& link = emitter.linkAt(*index);
        source = emitter.findBlock(link.output.blockId);
        sourceKey = link.output.connector.index;
    }
    if (!source) {
        // Reached when the input has no link, or when the link's source block is not found in the
        // emitter. The group below has the same two fields as a real reference, so the record
        // keeps its layout.
        failed_ = true;
        Sl::SaverGroup group(name, *saver_, 0);
        saver_->writeUInt8("oper", 0);
        saver_->writeUInt8("output", 0);
        return;
    }
    writeOutputRef(*source, sourceKey, name, false);
}

// Writes a setting that is either fixed or linked. The caller decides by the external flag: if it
// is false, the value is written with the type code of T; if it is true, the value is ignored and
// inputKey must be a linked connector, or else the write fails.
template <typename T>
void EmitterExportWriter::writeInput(const Block& block, const char* name, bool external, const T& value,
                                     int32_t inputKey)
{
    if (!external) {
        writeConstantInput(*saver_, name, valueCodeOf<T>(), value);
        return;
    }
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool("ext", true);
    writeLinkedInput(block, "input", inputKey);
}

void EmitterExportWriter::writeChain(const ExportChainBuilder& chain, bool withRateScales)
{
    // The generator chain ends with the steps that scale linked rates, after what feeds them.
    std::vector<unsigned int> scales;
    if (withRateScales) {
        for (size_t i = 0; i < operations_.size(); ++i) {
            if (operations_[i].key == RateScaleKey) {
                scales.push_back(static_cast<unsigned int>(i));
            }
        }
    }
    // The length covers the compiler's steps and the added ones together: a generator chain of 3
    // steps with one linked rate is written with length 4. The two loops below write exactly that
    // many indices.
    saver_->writeUInt8("length", toUInt8(static_cast<unsigned int>(chain.numUsedOutputs() + scales.size())));
    for (const ExportOperation& op : chain.usedOutputs()) {
        const unsigned int index = operationIndex(*op.first, op.second);
        // A missing operation yields the size of the list, which toUInt8 alone would let through:
        // with 12 operations the index 12 fits a byte but names nothing. Hence the check of its
        // own.
        if (index >= operations_.size()) {
            failed_ = true;
        }
        saver_->writeUInt8("op", toUInt8(index));
    }
    for (const unsigned int index : scales) {
        saver_->writeUInt8("op", toUInt8(index));
    }
}

// For kinds without settings: the record has no fields, and its one value is output 0 under
// connector key 0.
void EmitterExportWriter::writeGlobal(uint8_t typeId)
{
    beginRecord(typeId);
    addOutput(0, 0);
}

// Writes the flag and, only when it is set, the value. A switched-off setting leaves no number
// behind, so a reader has to test the flag before it reads on.
void EmitterExportWriter::writeFixedSwitch(const char* name, bool enabled, float value)
{
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool(nullptr, enabled);
    if (enabled) {
        saver_->writeFloat(nullptr, finite(value));
    }
}

// The same layout for a whole number. The type of the argument picks the overload, so a shot count
// has to be an unsigned integer here; a float would be written as one.
void EmitterExportWriter::writeFixedSwitch(const char* name, bool enabled, uint32_t value)
{
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool(nullptr, enabled);
    if (enabled) {
        saver_->writeUInt32(nullptr, value);
    }
}

// Enters no output, as it writes the position and offers no value: a link that starts at this
// block cannot be resolved.
template <>
void EmitterExportWriter::writeBlock(const BlockPositioner& block, unsigned int /*key*/)
{
    beginRecord(Ps::ParameterPositionUpdater::operationTypeId());
    writeInput(block, "position", block.isPositionExternal(), block.position(), BlockPositioner::PositionKey);
}

// The global value kinds, each written as the record of the runtime's operation of the same value
// with its one output; every other kind has a writer of its own. A kind with neither fails to
// compile here, naming it.
namespace {
template <typename Kind>
constexpr uint8_t GlobalOperation = Kind::NoWriterOfItsOwnNorGlobalOperation;
template <>
constexpr uint8_t GlobalOperation<BlockGlobEmitterTraveledDist> = Ps::GlobEmitterTraveledDist::operationTypeId();
template <>
constexpr uint8_t GlobalOperation<BlockGlobCameraDir> = Ps::GlobCameraDir::operationTypeId();
template <>
constexpr uint8_t GlobalOperation<BlockGlobNumParticles> = Ps::GlobNumParticles::operationTypeId();
template <>
constexpr uint8_t GlobalOperation<BlockGlobEmitterRot> = Ps::GlobEmitterRot::operationTypeId();
template <>
constexpr uint8_t GlobalOperation<BlockGlobEmitterDir> = Ps::GlobEmitterDir::operationTypeId();
template <>
constexpr uint8_t GlobalOperation<BlockGlobEmitterPos> = Ps::GlobEmitterPos::operationTypeId();
template <>
constexpr uint8_t GlobalOperation<BlockGlobSystemTime> = Ps::GlobSystemTime::operationTypeId();
template <>
constexpr uint8_t GlobalOperation<BlockGlobTime> = Ps::GlobTime::operationTypeId();
} // namespace

// Taken by kinds without a specialisation. A specialisation has to be declared before its kind is
// first used, and writeKind at the end uses them all, so new ones belong above it.
template <typename Kind>
void EmitterExportWriter::writeBlock(const Kind&, unsigned int)
{
    writeGlobal(GlobalOperation<Kind>);
}

// Writes one of three records: the step that scales a linked rate, the generator with its settings
// as inputs, or the generator with plain settings. The rate is a percentage of the emitter's
// capacity, while the records hold shots a second, so both the linked and the fixed rate are
// converted here.
template <>
void EmitterExportWriter::writeBlock(const BlockGenEvenPeriodic& block, unsigned int key)
{
    using B = BlockGenEvenPeriodic;
    const uint32_t slots = compiler_->emitter().maxNumParticles();
    if (key == RateScaleKey) {
        // rate × capacity / 100, in the order of the constant's computation.
        auto scale = BlockFuncExpression::create();
        // This expression block serves only to compile the formula and never joins the emitter.
        // The link it reads is that of the generator's own rate input, written at the end of the
        // branch.
        scale->setNumInputs(1u);
        scale->setInputName(0, std::string("rate"));
        scale->setInputType(0, EnumConnectorType::Float);
        // The capacity goes into the formula as a number. With 200 slots it reads "rate * 200 /
        // 100", so a linked rate of 50 gives 100 shots a second. A later change of the capacity
        // needs a new export.
        scale->setExpression("rate * " + std::to_string(slots) + " / 100");
        beginRecord(Ps::FuncExpression::operationTypeId());
        addOutput(ScaledRateOutput, 0);
        const std::unique_ptr<Ps::CompiledExpression> compiled = scale->compile();
        const bool valid = compiled && compiled->isValid() && compiled->codeSize() >= 7;
        if (!valid) {
            markFailed();
        }
        // Without a valid program the sizes are 0 and no code is passed; the data size is not
        // asked for either, because there is no code to measure.
        const uint32_t size = valid ? compiled->codeSize() : 0;
        saver_->writeUInt32("expr_data_size", size);
        saver_->writeBlob("expr_data", valid ? compiled->code() : nullptr, size);
        saver_->writeUInt32("expr_pool_size", valid ? Ps::expressionDataSize(compiled->code()) : 0);
        saver_->writeUInt32("num_inputs", 1u);
        writeLinkedInput(block, "input", B::FixedRateKey);
        return;
    }
    const auto writeRate = [&] {
        if (block.isFixedRateExternal()) {
            // Refers to the generator's own block, under the key that the scale step filed just
            // before. The link of the rate input must not be written here, as it would deliver the
            // unscaled percentage.
            writeOutputRef(block, ScaledRateOutput, "rate", true);
        } else {
            // The same conversion for a fixed rate: 25 percent of 40 slots gives 25 * 40 / 100 =
            // 10 shots a second.
            writeConstantInput(*saver_, "rate", FloatCode, block.fixedRate() * static_cast<float>(slots) / 100.0f);
        }
    };
    // A linked rate alone does not lead here, since the plain record below also takes its rate as
    // an input. Any other linked setting does, and then the fixed ones are written as constant
    // inputs beside it.
    if (hasLinkedSetting(block)) {
        beginRecord(Ps::GeneratorPeriodicLinked::operationTypeId());
        addOutput(B::BurstPositionKey, 0);
        addOutput(B::BurstSizeKey, 1);
        saver_->writeBool("fixed_time_enabled", block.fixedTimeEnabled());
        if (block.fixedTimeEnabled()) {
            writeInput(block, "fixed_time", block.fixedTimeProp().isExternal(), block.fixedTime(), B::FixedTimeKey);
        }
        saver_->writeBool("fixed_shots_enabled", block.fixedShotsEnabled());
        if (block.fixedShotsEnabled()) {
            writeInput(block, "fixed_shots", block.fixedShotsProp().isExternal(), block.fixedShots(),
                       B::FixedShotsKey);
        }
        writeRate();
        writeInput(block, "start_delay", block.startDelayProp().isExternal(), block.startDelay(), B::StartDelayKey);
        writeInput(block, "start_phase", block.startPhaseProp().isExternal(), block.startPhase(), B::StartPhaseKey);
        writeInput(block, "burst", block.burstProp().isExternal(), block.burst(), B::BurstKey);
        return;
    }
    beginRecord(Ps::GeneratorPeriodic::operationTypeId());
    addOutput(B::BurstPositionKey, 0);
    addOutput(B::BurstSizeKey, 1);
    writeFixedSwitch("fixed_time", block.fixedTimeEnabled(), block.fixedTime());
    // This record holds shots and burst as whole numbers, so both settings go through wholeCount
    // first. The linked form above writes them as inputs of their own type instead.
    writeFixedSwitch("fixed_shots", block.fixedShotsEnabled(), Ps::generation::wholeCount(block.fixedShots()));
    writeRate();
    saver_->writeFloat("start_delay", finite(block.startDelay()));
    saver_->writeFloat("start_phase", finite(block.startPhase()));
    saver_->writeUInt32("burst", Ps::generation::wholeCount(block.burst()));
}

template <>
void EmitterExportWriter::writeBlock(const BlockGenPeriodic& block, unsigned int /*key*/)
{
    using B = BlockGenPeriodic;
    if (block.isStartDelayExternal()) {
        // A linked delay is read at every step: the generator whose settings are all inputs, the
        // others constants.
        beginRecord(Ps::GeneratorPeriodicLinked::operationTypeId());
        addOutput(B::BurstPositionKey, 0);
        addOutput(B::BurstSizeKey, 1);
        saver_->writeBool("fixed_time_enabled", block.fixedTimeEnabled());
        if (block.fixedTimeEnabled()) {
            writeConstantInput(*saver_, "fixed_time", FloatCode, finite(block.fixedTime()));
        }
        saver_->writeBool("fixed_shots_enabled", block.fixedShotsEnabled());
        if (block.fixedShotsEnabled()) {
            // The generator with linked settings takes its counts as float inputs, so the whole
            // numbers of this block are converted; a count of 12 is written as 12.0. The burst
            // below is treated the same way.
            writeConstantInput(*saver_, "fixed_shots", FloatCode, static_cast<float>(block.fixedShots()));
        }
        // This block's rate is written as it is set, without the percentage scaling of the even
        // periodic generator. The same record type therefore receives shots a second from both
        // blocks, computed there and taken over here.
        writeInput(block, "rate", block.isFixedRateExternal(), block.fixedRate(), B::FixedRateKey);
        // The branch is entered only with a linked delay, so the flag is a plain true and the
        // value beside it is not used.
        writeInput(block, "start_delay", true, block.startDelay(), B::StartDelayKey);
        writeConstantInput(*saver_, "start_phase", FloatCode, finite(block.startPhase()));
        writeConstantInput(*saver_, "burst", FloatCode, static_cast<float>(block.burst()));
        return;
    }
    beginRecord(Ps::GeneratorPeriodic::operationTypeId());
    addOutput(BlockGenPeriodic::BurstPositionKey, 0);
    addOutput(BlockGenPeriodic::BurstSizeKey, 1);
    writeFixedSwitch("fixed_time", block.fixedTimeEnabled(), block.fixedTime());
    writeFixedSwitch("fixed_shots", block.fixedShotsEnabled(), block.fixedShots());
    // The rate may be linked in this form as well; what forces the other record is a linked delay,
    // because start_delay is a bare number here.
    writeInput(block, "rate", block.isFixedRateExternal(), block.fixedRate(), BlockGenPeriodic::FixedRateKey);
    saver_->writeFloat("start_delay", finite(block.startDelay()));
    saver_->writeFloat("start_phase", finite(block.startPhase()));
    saver_->writeUInt32("burst", block.burst());
}

// Only the distance can be linked. Start phase and burst are plain numbers in the record, so they
// stay as they were at the time of writing.
template <>
void EmitterExportWriter::writeBlock(const BlockGenDistance& block, unsigned int /*key*/)
{
    beginRecord(Ps::GeneratorDistance::operationTypeId());
    addOutput(BlockGenDistance::BurstPositionKey, 0);
    addOutput(BlockGenDistance::BurstSizeKey, 1);
    writeInput(block, "distance", block.isDistanceExternal(), block.distance(), BlockGenDistance::DistanceKey);
    saver_->writeFloat("start_phase", finite(block.startPhase()));
    saver_->writeUInt32("burst", block.burst());
}

template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxRate& block, unsigned int /*key*/)
{
    beginRecord(Ps::GeneratorApproxRate::operationTypeId());
    addOutput(BlockGenApproxRate::BurstPositionKey, 0);
    addOutput(BlockGenApproxRate::BurstSizeKey, 1);
    writeFixedSwitch("fixed_time", block.fixedTimeEnabled(), block.fixedTime());
    writeInput(block, "rate", block.isFixedRateExternal(), block.fixedRate(), BlockGenApproxRate::FixedRateKey);
    // Delay and burst are not read from the block: this record gets a delay of 0 and a burst of 1
    // in each case.
    saver_->writeFloat("start_delay", 0.0f);
    saver_->writeUInt32("burst", 1);
    saver_->writeUInt32("capacity", compiler_->emitter().maxNumParticles());
}

// No outputs are entered, unlike for the generators above, so a block that links to a burst value
// of this one makes the write fail.
template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxDistance& block, unsigned int /*key*/)
{
    beginRecord(Ps::GeneratorApproxDistance::operationTypeId());
    writeInput(block, "distance", block.isDistanceExternal(), block.distance(), BlockGenApproxDistance::DistanceKey);
    saver_->writeUInt32("capacity", compiler_->emitter().maxNumParticles());
}

template <>
void EmitterExportWriter::writeBlock(const BlockGenApproxManual& block, unsigned int /*key*/)
{
    using B = BlockGenApproxManual;
    Sl::Saver& saver = *saver_;
    if (hasLinkedSetting(block)) {
        // Linked settings are read at every step: the generator whose settings are all inputs.
        beginRecord(Ps::GeneratorApproxManualLinked::operationTypeId());
        // Shortens the calls below, all of which write float settings of this block that may be
        // linked or fixed.
        const auto input = [&](const char* name, const PropBaseTyped<float>& prop, int32_t key) {
            writeInput(block, name, prop.isExternal(), finite(prop.value()), key);
        };
        input("start_time", block.startTimeProp(), B::StartTimeKey);
        input("period_length", block.periodLengthProp(), B::PeriodLengthKey);
        input("periods_interval", block.periodsIntervalProp(), B::PeriodsIntervalKey);
        saver.writeBool("looped", block.looped());
        saver.writeUInt32("capacity", compiler_->emitter().maxNumParticles());
        saver.writeUInt32("num_keys", block.numKeys());
        for (uint32_t i = 0; i < block.numKeys(); ++i) {
            // The connectors of the keys alternate between time and value. Key i has its time at
            // FirstKeyTimeKey + 2i and its value right after: for i = 2 that is an offset of 4 for
            // the time and 5 for the value.
            const auto key = B::FirstKeyTimeKey + 2 * static_cast<int32_t>(i);
            input("key_time", block.keyTimeProp(i), key);
            input("key_value", block.keyValueProp(i), key + 1);
        }
        return;
    }
    // The same fields in the same order as above, but with bare numbers where the linked form has
    // input records. A field added to one form has to be added to the other with this difference
    // in mind.
    beginRecord(Ps::GeneratorApproxManual::operationTypeId());
    saver.writeFloat("start_time", finite(block.startTime()));
    saver.writeFloat("period_length", finite(block.periodLength()));
    saver.writeFloat("periods_interval", finite(block.periodsInterval()));
    saver.writeBool("looped", block.looped());
    saver.writeUInt32("capacity", compiler_->emitter().maxNumParticles());
    saver.writeUInt32("num_keys", block.numKeys());
    for (uint32_t i = 0; i < block.numKeys(); ++i) {
        saver.writeFloat("key_time", finite(block.keyTime(i)));
        saver.writeFloat("key_value", finite(block.keyValue(i)));
    }
}

// The record has a type and one output but no fields, so nothing is read from the block.
template <>
void EmitterExportWriter::writeBlock(const BlockParamLifetime& /*block*/, unsigned int /*key*/)
{
    beginRecord(Ps::ParameterLifetime::operationTypeId());
    addOutput(BlockParamLifetime::OutputKey, 0);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamPosition& block, unsigned int /*key*/)
{
    beginRecord(Ps::ParameterPositionIniter::operationTypeId());
    addOutput(BlockParamUser::OutputKey, 0);
    // The flag is unnamed, so its place identifies it. Here it stands before the initial value,
    // while the velocity record below has its two flags after it; the two layouts must not be made
    // alike on one side only.
    saver_->writeUInt32(nullptr, flag(block.applyRot()));
    writeInput(block, "init", block.isInitExternal(), block.init(), BlockParamUser::InitKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamVelocity& block, unsigned int /*key*/)
{
    beginRecord(Ps::ParameterVelocityIniter::operationTypeId());
    addOutput(BlockParamUser::OutputKey, 0);
    writeInput(block, "init", block.isInitExternal(), block.init(), BlockParamUser::InitKey);
    // Two unnamed flags in a row: adding the velocity comes first, applying the rotation second.
    // Swapping them would go unnoticed, since both are 32-bit numbers of 0 or 1.
    saver_->writeUInt32(nullptr, flag(block.addVel()));
    saver_->writeUInt32(nullptr, flag(block.applyRot()));
}

// Common body of the four user parameter kinds below. C++ has no partial specialisation of
// function templates, so each value type needs a full specialisation that forwards here.
template <typename T>
void EmitterExportWriter::writeParamUser(const BlockParamUserTyped<T>& block)
{
    beginRecord(Ps::operationTypeId<Ps::Parameter<T>>());
    addOutput(BlockParamUser::OutputKey, 0);
    writeInput(block, "init", block.isInitExternal(), block.init(), BlockParamUser::InitKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::quat>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec3>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec2>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserTyped<float>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockParamUserUpdater& block, unsigned int /*key*/)
{
    beginRecord(typedId<Ps::ParameterUpdater>(block.type()));
    // The parameter is written earlier in the init chains; without it the updater has nothing to
    // write into.
    const BlockParamUser* target = block.targetParam();
    // A missing target is turned into the size of the list, which is never below the updater's own
    // index, so one comparison catches an absent, an unlisted and a later parameter. An updater at
    // index 7 accepts the parameters 0 to 6.
    unsigned int parameter = target ? operationIndex(*target, 0) : static_cast<unsigned int>(operations_.size());
    if (parameter >= operationIndex(block, 0)) {
        failed_ = true;
        parameter = 0;
    }
    saver_->writeUInt8("parameter", toUInt8(parameter));
    writeLinkedInput(block, "input", BlockParamUserUpdater::InputKey);
}

// Common body of the four global parameter kinds, split up by value type like writeParamUser.
template <typename T>
void EmitterExportWriter::writeGlobParam(const BlockGlobParamTyped<T>& block)
{
    beginRecord(Ps::operationTypeId<Ps::GlobParam<T>>());
    addOutput(BlockGlobParam::OutputKey, 0);
    // A bare value and not an input record, so the default of a global parameter cannot be linked.
    // Its type follows from the record's type id.
    writeValue(*saver_, block.defaultValue(), "default_value");
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::quat>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec3>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec2>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<float>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

// This block runs as several operations, told apart by the key: one attaches the emitter, one
// updates it, and from FirstParamOperation on there is one for each input connector, which passes
// a value to a global parameter of the attached emitter. The attaching pair is looked up first
// because each of them needs it.
template <>
void EmitterExportWriter::writeBlock(const BlockParamEmitter& block, unsigned int key)
{
    // Position of the attached emitter among this emitter's connected emitters.
    const auto& attached = compiler_->attachedEmitters();
    const auto pair = std::find_if(attached.begin(), attached.end(),
                                   [&block](const EmitterExportCompilerBase::AttachedEmitter& a) { return a.first == &block; });
    if (pair == attached.end()) {
        failed_ = true;
    }
    const unsigned int connected = compiler_->attachedEmitterIndex(block);

    if (key == BlockParamEmitter::AttachOperation || key == BlockParamEmitter::UpdateOperation) {
        beginRecord(key == BlockParamEmitter::AttachOperation ? Ps::ParameterEmitterIniter::operationTypeId()
                                                              : Ps::ParameterEmitter::operationTypeId());
        // The index takes 32 bits in these two records but one byte in the parameter record at the
        // end, where toUInt8 limits it to 255.
        saver_->writeUInt32("conn_emitter_index", connected);
        saver_->writeBool("on_term", block.onTerminate());
        return;
    }

    // Setting the attached emitter's global parameter of input i.
    const unsigned int input = key - BlockParamEmitter::FirstParamOperation;
    // A key below the first parameter operation makes the unsigned subtraction wrap to a huge
    // number. Testing the key itself first rules that out before the input number is looked at.
    const bool known = key >= BlockParamEmitter::FirstParamOperation && input < block.numConnectors();
    const Connector connector = known ? block.connectorAt(input) : Connector{};
    // The type of the connector picks the record. For an unknown key the default connector takes
    // its place, so that a record is opened anyway and the fields below have somewhere to go.
    beginRecord(typedId<Ps::ParameterEmitterParam>(connector.type));
    if (!known) {
        failed_ = true;
    }
    writeLinkedInput(block, "input", connector.index);

    // Both variables start at a value that means not found: the number of emitters is one past the
    // last index, and the largest unsigned value cannot be an operation's place. The checks after
    // the search test for exactly these.
    unsigned int emitterIndex = systemWriter_->numEmitters();
    unsigned int globParamOp = std::numeric_limits<unsigned int>::max();
    if (pair != attached.end()) {
        emitterIndex = systemWriter_->emitterIndex(pair->second);
        // The index is checked before the compiler is fetched, and the cast gives null for a
        // compiler of another family. Either way there is no list to search and the write fails
        // further down.
        const auto* target = emitterIndex < systemWriter_->numEmitters()
            ? dynamic_cast<const EmitterExportCompilerOld*>(systemWriter_->emitterCompiler(emitterIndex))
            : nullptr;
        if (target) {
            // Global operations come first in an emitter's description, so the compiled position
            // is the written one.
            const std::vector<ExportOperation>& ops = target->operations();
            // The connector's index is the id word of the parameter it sets. The type is compared
            // too, so a parameter whose type has changed since is not matched and the write fails,
            // instead of a value of the wrong type being sent.
            const auto it = std::find_if(ops.begin(), ops.end(), [&connector](const ExportOperation& op) {
                const BlockGlobParam* param = op.first->asGlobParam();
                return param && param->idWord() == static_cast<uint32_t>(connector.index)
                    && param->valueType() == connector.type;
            });
            if (it != ops.end()) {
                globParamOp = static_cast<unsigned int>(it - ops.begin());
            }
        }
    }
    // The attached emitter is written before this one.
    if (emitterIndex >= systemWriter_->emitterIndex(&compiler_->emitter())) {
        // Also reached when no emitter was found, as the number of emitters is not below this
        // emitter's index. Emitter 2 may set parameters of emitters 0 and 1 but not its own.
        failed_ = true;
        emitterIndex = 0;
    }
    // The search found no parameter with this id and type, or it never ran. Operation 0 is written
    // in its place.
    if (globParamOp == std::numeric_limits<unsigned int>::max()) {
        failed_ = true;
        globParamOp = 0;
    }
    // Emitter, operation and connection are one byte each, so an index of 256 in any of them fails
    // the write although the lookup succeeded.
    saver_->writeUInt8("glob_param_emitter_index", toUInt8(emitterIndex));
    saver_->writeUInt8("glob_param_op_index", toUInt8(globParamOp));
    saver_->writeUInt8("conn_emitter_index", toUInt8(connected));
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncTransform& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncTransform::operationTypeId());
    addOutput(BlockFuncTransform::OutputKey, 0);
    writeLinkedInput(block, "input", BlockFuncTransform::InputKey);
    // An inverted transform of scale 0 has no finite matrix.
    glm::mat3 matrix = block.matrix();
    // Indexing a glm matrix gives a column, so three vec3 calls cover the nine numbers, and a bad
    // entry is replaced without touching its neighbours.
    for (int column = 0; column < 3; ++column) {
        matrix[column] = finite(matrix[column]);
    }
    Sl::saveMat3("transform", *saver_, matrix);
}

// This and the typed kinds down to the force moves only choose T; the shared templates at the top
// of the file write the records.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<float>& block, unsigned int /*key*/)
{
    writeDistrib(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec2>& block, unsigned int /*key*/)
{
    writeDistrib(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec3>& block, unsigned int /*key*/)
{
    writeDistrib(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec2>& block, unsigned int /*key*/)
{
    writeDirection(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec3>& block, unsigned int /*key*/)
{
    writeDirection(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<float>& block, unsigned int /*key*/)
{
    writeLerp(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec2>& block, unsigned int /*key*/)
{
    writeLerp(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec3>& block, unsigned int /*key*/)
{
    writeLerp(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec2>& block, unsigned int /*key*/)
{
    writeSplitVec(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec3>& block, unsigned int /*key*/)
{
    writeSplitVec(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec2>& block, unsigned int /*key*/)
{
    writeForceMove(*this, block);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec3>& block, unsigned int /*key*/)
{
    writeForceMove(*this, block);
}

// The vec2 has to be linked, while z may be a constant. That is why the first goes through
// writeLinkedInput and the second through writeInput.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncConv2to3& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncConv2to3::operationTypeId());
    addOutput(BlockFuncConv2to3::OutputKey, 0);
    writeLinkedInput(block, "input", BlockFuncConv2to3::InputKey);
    writeInput(block, "z", block.isZExternal(), block.z(), BlockFuncConv2to3::ZKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRot2Vec& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncRot2Vec::operationTypeId());
    addOutput(BlockFuncRot2Vec::OutputKey, 0);
    writeInput(block, "angle", block.isAngleExternal(), block.angle(), BlockFuncRot2Vec::AngleKey);
    writeInput(block, "length", block.isLengthExternal(), block.length(), BlockFuncRot2Vec::LengthKey);
}

// Here the input named input may be a constant as well, unlike the input of the same name in most
// neighbouring records, so its record starts with the ext flag.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncVec2Rot& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncVec2Rot::operationTypeId());
    addOutput(BlockFuncVec2Rot::OutputKey, 0);
    writeInput(block, "input", block.isInputExternal(), block.input(), BlockFuncVec2Rot::InputKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRandom& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncRandom::operationTypeId());
    addOutput(BlockFuncRandom::OutputKey, 0);
    writeInput(block, "start", block.startProp().isExternal(), block.start(), BlockFuncRandom::StartKey);
    writeInput(block, "end", block.endProp().isExternal(), block.end(), BlockFuncRandom::EndKey);
}

// The dimension shows only in the type id; the radius is the same input for both and is not
// doubled for the third component.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncRandomVec& block, unsigned int /*key*/)
{
    beginRecord(block.is3d() ? Ps::FuncRandomVec<glm::vec3>::operationTypeId()
                             : Ps::FuncRandomVec<glm::vec2>::operationTypeId());
    addOutput(BlockFuncRandomVec::OutputKey, 0);
    writeInput(block, "radius", block.isRadiusExternal(), block.radius(), BlockFuncRandomVec::RadiusKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRotationAxis& block, unsigned int /*key*/)
{
    if (!block.isAxisExternal() && !block.isAngleExternal()) {
        // With both settings fixed the rotation is the same for each particle, so it is computed
        // once here and written as a constant quaternion. The settings are made finite before the
        // calculation, because one NaN in the axis could spread over all four components of the
        // result.
        writeConstantOperation(*this, Ps::FuncRotationAxis::apply(finite(block.axis()), finite(block.angle())));
        addOutput(BlockFuncRotationAxis::OutputKey, 0);
        return;
    }
    beginRecord(Ps::FuncRotationAxis::operationTypeId());
    addOutput(BlockFuncRotationAxis::OutputKey, 0);
    writeInput(block, "axis", block.isAxisExternal(), block.axis(), BlockFuncRotationAxis::AxisKey);
    writeInput(block, "angle", block.isAngleExternal(), block.angle(), BlockFuncRotationAxis::AngleKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncRotationFromAxes& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncRotationFromAxes::operationTypeId());
    addOutput(BlockFuncRotationFromAxes::OutputKey, 0);
    // A bare byte rather than an input: the type is fixed at writing time, and only the two axes
    // can be linked.
    saver_->writeUInt8("type", static_cast<uint8_t>(block.type()));
    writeInput(block, "firstAxis", block.isFirstAxisExternal(), block.firstAxis(),
               BlockFuncRotationFromAxes::FirstAxisKey);
    writeInput(block, "secondAxis", block.isSecondAxisExternal(), block.secondAxis(),
               BlockFuncRotationFromAxes::SecondAxisKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncAxisFromRotation& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncAxisFromRotation::operationTypeId());
    // The three axes are outputs of a single operation: key FirstOutputKey + 2 leads to output 2.
    // Linking to several of them does not repeat the calculation.
    for (int32_t axis = 0; axis < 3; ++axis) {
        addOutput(BlockFuncAxisFromRotation::FirstOutputKey + axis, static_cast<unsigned int>(axis));
    }
    writeLinkedInput(block, "rotation", BlockFuncAxisFromRotation::InputKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncMove& block, unsigned int /*key*/)
{
    switch (block.type()) {
    case EnumConnectorType::Float:
        writeMove<float>(*this, block);
        return;
    case EnumConnectorType::Vec2:
        writeMove<glm::vec2>(*this, block);
        return;
    case EnumConnectorType::Vec3:
        writeMove<glm::vec3>(*this, block);
        return;
    case EnumConnectorType::Quat:
        // A rotation leaves the switch without having begun a record. write() notices that and
        // puts an empty record in its place, so no further fields may be written on this path.
        break;
    }
    // Rotations do not move.
    markFailed();
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncExpression& block, unsigned int /*key*/)
{
    beginRecord(Ps::FuncExpression::operationTypeId());
    addOutput(BlockFuncExpression::OutputKey, 0);
    // A formula the runtime's compiler refuses has no program to write.
    const std::unique_ptr<Ps::CompiledExpression> compiled = block.compile();
    const bool valid = compiled && compiled->isValid() && compiled->codeSize() >= 7;
    if (!valid) {
        markFailed();
    }
    // A refused formula is written with sizes of 0 and no code. The number of inputs and their
    // references follow all the same, which keeps the record complete.
    const uint32_t size = valid ? compiled->codeSize() : 0;
    saver_->writeUInt32("expr_data_size", size);
    saver_->writeBlob("expr_data", valid ? compiled->code() : nullptr, size);
    saver_->writeUInt32("expr_pool_size", valid ? Ps::expressionDataSize(compiled->code()) : 0);
    saver_->writeUInt32("num_inputs", block.numInputs());
    for (unsigned int i = 0; i < block.numInputs(); ++i) {
        // Formula inputs count from 0 and their connectors from 1, so input 0 is read from
        // connector 1. All of them have to be linked; there is no constant form.
        writeLinkedInput(block, "input", static_cast<int32_t>(i + 1));
    }
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncCurves& block, unsigned int /*key*/)
{
    // The runtime reads one curve per output component: a count outside 1 to 3 is a vec3 whose
    // missing tracks read 0.
    const unsigned int tracks = block.numTracks();
    // Two tracks give a vec2. Five give a vec3 of the first three, and the rest are left out. None
    // at all gives a vec3 of three default curves.
    const unsigned int components = tracks == 1 || tracks == 2 ? tracks : 3;
    switch (components) {
    case 1:
        beginRecord(Ps::operationTypeId<Ps::FuncCurves<float>>());
        break;
    case 2:
        beginRecord(Ps::operationTypeId<Ps::FuncCurves<glm::vec2>>());
        break;
    default:
        beginRecord(Ps::operationTypeId<Ps::FuncCurves<glm::vec3>>());
        break;
    }
    addOutput(BlockFuncCurves::OutputKey, 0);
    writeLinkedInput(block, "input", BlockFuncCurves::InputKey);
    for (unsigned int j = 0; j < components; ++j) {
        // The test on j keeps track() from being asked for a track that does not exist; a default
        // curve fills the place.
        writeCurve(*saver_, j < tracks ? block.track(j) : Plot());
    }
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncNoise& block, unsigned int /*key*/)
{
    using B = BlockFuncNoise;
    beginRecord(Ps::FuncNoise3::operationTypeId());
    addOutput(B::OutputKey, 0);
    writeLinkedInput(block, "input", B::InputKey);
    writeInput(block, "smoothness", block.isSmoothnessExternal(), block.smoothness(), B::SmoothnessKey);
    saver_->writeUInt8("type", static_cast<uint8_t>(static_cast<uint32_t>(block.type())));
    // The property called output scale is written as range_scale and may be linked. The low and
    // high ends and the animation below are bare values that cannot be.
    writeInput(block, "range_scale", block.isOutputScaleExternal(), block.outputScale(), B::OutputScaleKey);
    writeValue(*saver_, block.outputLow(), "range_low");
    writeValue(*saver_, block.outputHigh(), "range_high");
    writeValue(*saver_, block.animation(), "animation");
    saver_->writeBool("additive", block.additive());
}

// Connects two operations of the same block. There is no link in the emitter to follow between
// them, so the output key is given directly. The layout is that of a linked input in writeInput:
// ext as true, then a reference named input.
void EmitterExportWriter::writeStepInput(const Block& block, const char* name, int32_t stepOutputKey)
{
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool("ext", true);
    writeOutputRef(block, stepOutputKey, "input", false);
}

// The block's list of shifts and rotations becomes one operation per step, and each step reads the
// results of earlier ones. For shift, rotate, shift: step 0 reads both start values; step 1 reads
// the start rotation and also serves the block's rotation; step 2 reads the position of step 0 and
// the rotation of step 1 and also serves the block's position.
template <>
void EmitterExportWriter::writeBlock(const BlockFuncTransform3& block, unsigned int key)
{
    using B = BlockFuncTransform3;
    const PropBaseTyped<glm::vec3>& startPos = block.startPosProp();
    const PropBaseTyped<glm::quat>& startRot = block.startRotProp();
    // Serves the block's position output straight from the start value, under the same key that
    // the last shift uses otherwise. The rotation store below does the same for the rotation.
    if (key == B::PositionStoreOperation) {
        beginRecord(Ps::operationTypeId<Ps::FuncStore<glm::vec3>>());
        addOutput(B::PositionKey, 0);
        writeInput(block, "position", startPos.isExternal(), startPos.value(), B::StartPosKey);
        return;
    }
    if (key == B::RotationStoreOperation) {
        beginRecord(Ps::operationTypeId<Ps::FuncStore<glm::quat>>());
        addOutput(B::RotationKey, 0);
        writeInput(block, "rotation", startRot.isExternal(), startRot.value(), B::StartRotKey);
        return;
    }
    // The first test has to come first: for a key below FirstStepOperation the unsigned difference
    // in the second would wrap. No record is begun here, so write() puts in an empty one.
    if (key < B::FirstStepOperation || key - B::FirstStepOperation >= block.numOpers()) {
        // The compile makes no such operation.
        markFailed();
        return;
    }
    // The running position and rotation: the output of the latest earlier step of each type, or
    // the start values.
    const unsigned int step = key - B::FirstStepOperation;
    boost::optional<unsigned int> lastShift;
    boost::optional<unsigned int> lastRotation;
    // Later steps overwrite earlier ones, so the latest of each type remains. Before step 3 of
    // shift, shift, rotate, shift that is shift 1 and rotation 2.
    for (unsigned int j = 0; j < step; ++j) {
        (block.isShiftOper(j) ? lastShift : lastRotation) = j;
    }
    const auto stepOutput = [](unsigned int j) { return B::FirstStepOutputKey + static_cast<int32_t>(j); };
    // The connectors are numbered over all steps, not for each type on its own: the step with
    // number 2 reads FirstOperKey + 2 whether it shifts or rotates.
    const int32_t inputKey = B::FirstOperKey + static_cast<int32_t>(step);
    if (block.isShiftOper(step)) {
        beginRecord(Ps::FuncTransfer3::operationTypeId());
        addOutput(stepOutput(step), 0);
        // The result is filed under a second key as well. Other blocks link to PositionKey and
        // later steps to the step's own key; both lead to output 0 of this record.
        if (block.isLastShiftOper(step)) {
            addOutput(B::PositionKey, 0);
        }
        if (lastShift) {
            writeStepInput(block, "position", stepOutput(*lastShift));
        } else {
            writeInput(block, "position", startPos.isExternal(), startPos.value(), B::StartPosKey);
        }
        // A shift takes the rotation reached so far as an input, so a rotation placed before it in
        // the list matters and one placed after it does not.
        if (lastRotation) {
            writeStepInput(block, "rotation", stepOutput(*lastRotation));
        } else {
            writeInput(block, "rotation", startRot.isExternal(), startRot.value(), B::StartRotKey);
        }
        const PropBaseTyped<glm::vec3>& shift = block.operShiftProp(step);
        writeInput(block, "shift", shift.isExternal(), shift.value(), inputKey);
        return;
    }
    // A rotation step reads no position: shifts before it have no influence on the rotation.
    beginRecord(Ps::FuncRotate3::operationTypeId());
    addOutput(stepOutput(step), 0);
    if (block.isLastRotationOper(step)) {
        addOutput(B::RotationKey, 0);
    }
    if (lastRotation) {
        writeStepInput(block, "input", stepOutput(*lastRotation));
    } else {
        writeInput(block, "input", startRot.isExternal(), startRot.value(), B::StartRotKey);
    }
    const PropBaseTyped<glm::quat>& rotation = block.operRotationProp(step);
    writeInput(block, "rotation", rotation.isExternal(), rotation.value(), inputKey);
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncArea& block, unsigned int key)
{
    using B = BlockFuncArea;
    const Area& area = block.area();
    // A factor of 0 (never offered by the editor) reduces like 1.
    const uint32_t factor = std::max(block.optPixSize(), 1u);
    Area reduced;
    // One call delivers both things the block offers: the reduced picture for the point record and
    // the returned number for the size output. Each of the two operations computes them again from
    // the same area and factor, so they agree.
    const float painted = area.downsample(reduced, factor);
    // The size depends on nothing that changes at run time, so it is written as a constant and has
    // no input.
    if (key == B::SizeOperation) {
        writeConstantOperation(*this, painted);
        addOutput(B::SizeKey, 0);
        return;
    }
    beginRecord(Ps::FuncArea::operationTypeId());
    addOutput(B::PointKey, 0);
    writeLinkedInput(block, "input", B::InputKey);
    // Narrows a side to 16 bits: 65535 passes, while 65536 fails the write and is written as 0.
    // Both returns have to be of type uint16_t, because the lambda's result type is deduced from
    // them.
    const auto side = [this](uint32_t value) {
        if (value > std::numeric_limits<uint16_t>::max()) {
            markFailed();
            return uint16_t{0};
        }
        return static_cast<uint16_t>(value);
    };
    Sl::Saver& saver = *saver_;
    saver.writeInt32("x", area.x);
    saver.writeInt32("y", area.y);
    saver.writeUInt16("width", side(area.width));
    saver.writeUInt16("height", side(area.height));
    // The reduced sides describe the pixel data that follows, while width and height above keep
    // the size of the full area. All four are needed to get from a reduced pixel back to a place
    // in the area.
    saver.writeUInt16("opt_width", side(reduced.width));
    saver.writeUInt16("opt_height", side(reduced.height));
    saver.writeBlob("v", reduced.pixels.data(), static_cast<uint32_t>(reduced.pixels.size()));
}

template <>
void EmitterExportWriter::writeBlock(const BlockFuncPath& block, unsigned int key)
{
    // Sampled anew for each of the block's operations. Both use the same path and subdivision, so
    // the length output fits the points of the other record.
    const SampledPath sampled = samplePath(block.path(), block.subdiv());
    if (key == BlockFuncPath::LengthOperation) {
        // The length is known at writing time and becomes a constant; this operation needs no link
        // at the position input.
        writeConstantOperation(*this, sampled.totalLength);
        addOutput(BlockFuncPath::LengthKey, 0);
        return;
    }
    beginRecord(Ps::operationTypeId<Ps::FuncPath<glm::vec2>>());
    addOutput(BlockFuncPath::PointKey, 0);
    addOutput(BlockFuncPath::DirectionKey, 1);
    writeLinkedInput(block, "input", BlockFuncPath::PositionKey);
    Sl::Saver& saver = *saver_;
    saver.writeUInt32("num_seg", static_cast<uint32_t>(sampled.segments.size()));
    // Segments may hold different numbers of points, so each one brings its own count after its
    // start and end lengths.
    for (const SampledPathSegment& segment : sampled.segments) {
        saver.writeFloat("seg_norm_start", finite(segment.startLength));
        saver.writeFloat("seg_norm_end", finite(segment.endLength));
        saver.writeUInt32("num_values", static_cast<uint32_t>(segment.points.size()));
        for (const glm::vec2& point : segment.points) {
            writeValue(saver, point, "point");
        }
    }
    saver.writeFloat("length", finite(sampled.totalLength));
}

// Writes how a constructor is drawn: its mesh, its own render style, and the styles it has under
// propagation. Both constructor kinds call it, at different places in their records.
void EmitterExportWriter::writeStyles(const BlockConstruct& block)
{
    const Emitter* emitter = &compiler_->emitter();
    // The effect's meshes and render styles are registered after its emitters are compiled (and
    // trial-written), from the same exportable constructors.
    const uint32_t mesh = systemWriter_->meshIndex(&block);
    const uint32_t style = systemWriter_->renderStyleIndex(emitter, &block);
    saver_->writeUInt8("vis_mesh_index", toUInt8(mesh));
    saver_->writeUInt8("rend_style_index", toUInt8(style));
    const std::vector<int32_t>& propagated = systemWriter_->renderStyleIndices(emitter, &block);
    if (propagated.size() > std::numeric_limits<uint16_t>::max()) {
        failed_ = true;
    }
    // The loop runs over the clamped count, so the field and the entries after it agree even when
    // the list is too long and the write has failed.
    const size_t count = std::min<size_t>(propagated.size(), std::numeric_limits<uint16_t>::max());
    saver_->writeUInt16("num_propagated_rsi", static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const int32_t index = propagated[i];
        // A negative index means there is no such style and one above 65535 does not fit. The
        // clamp below writes -1 as 0 and 70000 as 65535, so only the flag shows that the entry is
        // not real.
        if (index < 0 || index > std::numeric_limits<uint16_t>::max()) {
            failed_ = true;
        }
        saver_->writeUInt16("prop_rsi", static_cast<uint16_t>(std::clamp<int32_t>(index, 0, 65535)));
    }
}

// Several fields of this record decide what follows them: the rotation op, the size type and the
// texture op each stand before the inputs they select. Their order relative to those inputs must
// not change.
template <>
void EmitterExportWriter::writeBlock(const BlockConstructQuads& block, unsigned int /*key*/)
{
    using B = BlockConstructQuads;
    beginRecord(Ps::ConstructorQuads::operationTypeId());
    writeInput(block, "origin", block.isOriginExternal(), block.origin(), B::OriginKey);
    const auto rotation = static_cast<uint32_t>(block.rotationType());
    saver_->writeUInt8("rotation_op", static_cast<uint8_t>(rotation));
    // The runtime reads any rotation op but 0 as free.
    if (static_cast<uint8_t>(rotation) != 0) {
        // The test above looks at the byte that was written, not at the wider value. A type of 256
        // is written as 0 and so takes the faced branch, in agreement with what a reader of the
        // byte expects. A free rotation has to be linked.
        writeLinkedInput(block, "rotation", B::FreeRotationKey);
    } else {
        writeInput(block, "rotation", block.isFacedRotationExternal(), block.facedRotation(), B::FacedRotationKey);
    }
    // The two forms share the field name size but take different properties and connectors. The
    // size type, 1 or 2, tells a reader which one follows.
    if (block.isQuadSize()) {
        saver_->writeUInt8("size_type", 1);
        writeInput(block, "size", block.isSizeExternal(), block.size(), B::SizeKey);
    } else {
        saver_->writeUInt8("size_type", 2);
        writeInput(block, "size", block.isRectSizeExternal(), block.rectSize(), B::RectSizeKey);
    }
    writeInput(block, "color", block.isColorExternal(), block.color(), B::ColorKey);
    writeInput(block, "alpha", block.isAlphaExternal(), block.alpha(), B::AlphaKey);
    writeStyles(block);
    const auto texOp = static_cast<uint8_t>(static_cast<uint32_t>(block.texOp()));
    saver_->writeUInt8("tex_op", texOp);
    // For a texture op of 0 the record ends with the op itself: neither the grid nor its index is
    // written, and a link at the index input is not looked at.
    if (texOp != 0) {
        // The runtime's grid has 1 to 255 cells a side.
        const auto side = [](unsigned int count) { return static_cast<uint8_t>(std::clamp(count, 1u, 255u)); };
        // Out-of-range sides are pulled in without failing the write: 0 columns become 1 and 300
        // become 255. The grid index, in contrast, has to be linked.
        saver_->writeUInt8("tex_op_grid_cols", side(block.texOpGridCols()));
        saver_->writeUInt8("tex_op_grid_rows", side(block.texOpGridRows()));
        writeLinkedInput(block, "tex_op_grid_index", B::GridIndexKey);
    }
}

template <>
void EmitterExportWriter::writeBlock(const BlockTermPath& block, unsigned int /*key*/)
{
    beginRecord(Ps::TerminatorPath::operationTypeId());
    // Sampling stands a path without a line for a point; the terminator gets no piece instead.
    const SampledPath sampled = hasLine(block.path()) ? samplePath(block.path(), block.subdiv()) : SampledPath{};
    const std::unique_ptr<utils::BoundingCircleLevels> levels = utils::buildBoundingCircles(sampled);
    Sl::Saver& saver = *saver_;
    // The number of levels takes one byte, but the circles within a level are counted with 32
    // bits.
    saver.writeUInt8(nullptr, toUInt8(static_cast<unsigned int>(levels->size())));
    // Levels are written in the order they were built, each with its count first. The entries are
    // not split into input records, because the shape is fixed at writing time and nothing in it
    // can be linked.
    for (const std::vector<utils::BoundingCircle>& level : *levels) {
        saver.writeUInt32(nullptr, static_cast<uint32_t>(level.size()));
        for (const utils::BoundingCircle& entry : level) {
            saver.writeUInt8(nullptr, static_cast<uint8_t>(entry.type));
            Sl::saveVec2(nullptr, saver, finite(entry.center));
            Sl::saveVec2(nullptr, saver, finite(entry.axis));
            saver.writeFloat(nullptr, finite(entry.radius));
        }
    }
}

template <>
void EmitterExportWriter::writeBlock(const BlockConstructStrip& block, unsigned int /*key*/)
{
    using B = BlockConstructStrip;
    beginRecord(Ps::ConstructorStrip::operationTypeId());
    saver_->writeBool("has_free_rotation", block.hasFreeRotation());
    // The flag comes first and the input follows only when it is set, so without a free rotation
    // the record goes straight on to the size.
    if (block.hasFreeRotation()) {
        writeLinkedInput(block, "rotation", B::RotationKey);
    }
    // The block offers these as inputs while external; the runtime reads each as an input record,
    // so a linked one is written as its link, not as the property's value.
    writeInput(block, "size", block.isSizeExternal(), block.size(), B::SizeKey);
    writeInput(block, "color", block.isColorExternal(), block.color(), B::ColorKey);
    writeInput(block, "alpha", block.isAlphaExternal(), block.alpha(), B::AlphaKey);
    writeInput(block, "tex_rep", block.isTexRepExternal(), block.texRep(), B::TexRepKey);
    // The styles end this record, whereas the quads have their texture op after them.
    writeStyles(block);
}

// A terminator offers no value to other blocks, so no output is entered. Either side of the
// comparison may be a constant or a link.
template <>
void EmitterExportWriter::writeBlock(const BlockTermLess& block, unsigned int /*key*/)
{
    beginRecord(Ps::TerminatorLess::operationTypeId());
    writeInput(block, "lesser", block.isLesserExternal(), block.lesser(), BlockTermLess::LesserKey);
    writeInput(block, "greater", block.isGreaterExternal(), block.greater(), BlockTermLess::GreaterKey);
}

// Turns a slot number back into a concrete kind: visitBlockKind hands the block to the lambda as
// its own type, and that type picks the writeBlock. The kinds are instantiated here, which is why
// this method has to stay below the specialisations. The slot must be that of the block's real
// kind.
void EmitterExportWriter::writeKind(size_t slot, const Block& block, unsigned int key)
{
    visitBlockKind<void>(slot, block, [&](const auto& kind) { writeBlock(kind, key); });
}

} // namespace Plm::PSBin
