#include "particle_layout_model/export/psbin/emitter_export_writer.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/blocks/func/block_func_transform.h"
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
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_old.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/graph/link.h"

#include "particle_system/func/func_transform.h"
#include "particle_system/operation_factory.h"
#include "particle_system/param/glob_param.h"
#include "particle_system/param/parameter.h"
#include "particle_system/param/parameter_emitter_param.h"
#include "particle_system/param/parameter_updater.h"

#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Plm::PSBin {

namespace {

// Runtime operation type ids.
enum TypeId : uint8_t {
    GeneratorPeriodic = 0,
    GeneratorDistance = 1,
    GeneratorApproxRate = 2,
    GeneratorApproxDistance = 3,
    GeneratorApproxManual = 4,
    GlobEmitterPos = 13,
    GlobEmitterDir = 14,
    GlobEmitterRot = 15,
    GlobTime = 16,
    GlobSystemTime = 17,
    GlobNumParticles = 18,
    GlobCameraDir = 19,
    GlobEmitterTraveledDist = 20,
    ParameterPositionIniter = 21,
    ParameterPositionUpdater = 22,
    ParameterVelocityIniter = 23,
    ParameterLifetime = 28,
    ParameterEmitter = 29,
    ParameterEmitterIniter = 30,
    FuncTransform = Ps::FuncTransform::operationTypeId(),
};

// Value type codes of input records.
enum ValueCode : uint8_t { FloatCode = 0, Vec2Code = 1, Vec3Code = 2, QuatCode = 3 };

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

glm::vec3 finite(const glm::vec3& v)
{
    return {finite(v.x), finite(v.y), finite(v.z)};
}

glm::quat finite(const glm::quat& q)
{
    return glm::quat(finite(q.w), finite(q.x), finite(q.y), finite(q.z));
}

// A float count truncated toward zero, held within uint32.
uint32_t truncatedCount(float value)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 4294967296.0f) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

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

uint32_t flag(bool value)
{
    return value ? 1 : 0;
}

template <typename T>
void writeConstantInput(Sl::Saver& saver, const char* name, uint8_t code, const T& value)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeBool("ext", false);
    saver.writeUInt8("type", code);
    Sl::SaverGroup valueGroup("", saver, 0);
    writeValue(saver, value);
}

bool isGenerator(const Block& block)
{
    return block.asGenerator() != nullptr;
}

} // namespace

EmitterExportWriter::EmitterExportWriter(const SystemExportCompiler& systemWriter,
                                         const EmitterExportCompilerOld& compiler, Sl::Saver& saver)
    : systemWriter_(&systemWriter)
    , compiler_(&compiler)
    , saver_(&saver)
{
    const std::vector<ExportOperation>& operations = compiler.operations();
    operations_.reserve(operations.size());
    for (const ExportOperation& op : operations) {
        // A generator is listed under a second key when an initialisation chain reads its burst
        // size; it still runs as one operation (a second record would emit twice), whose record
        // serves both outputs.
        if (op.second != 0 && isGenerator(*op.first)
            && std::any_of(operations.begin(), operations.end(),
                           [&op](const ExportOperation& o) { return o.first == op.first && o.second == 0; })) {
            continue;
        }
        operations_.push_back({op.first, op.second, {}});
    }
}

uint8_t EmitterExportWriter::toUInt8(unsigned int value)
{
    if (value > std::numeric_limits<uint8_t>::max()) {
        failed_ = true;
        return 0;
    }
    return static_cast<uint8_t>(value);
}

void EmitterExportWriter::write()
{
    Sl::Saver& saver = *saver_;
    saver.writeUInt8("num_operations", toUInt8(static_cast<unsigned int>(operations_.size())));

    uint16_t generators = 0;
    uint16_t terminators = 0;
    uint16_t constructs = 0;
    for (const Operation& op : operations_) {
        generators += op.block->asGenerator() ? 1 : 0;
        terminators += op.block->asTerminator() ? 1 : 0;
        constructs += op.block->asConstruct() ? 1 : 0;
    }
    saver.writeUInt16(nullptr, generators);
    saver.writeUInt16(nullptr, terminators);
    saver.writeUInt16(nullptr, constructs);

    for (Operation& op : operations_) {
        current_ = &op;
        recordOpen_ = false;
        op.block->writeExport(*this, op.key);
        if (recordOpen_) {
            saver.endGroup();
        } else {
            // A kind without a record here.
            failed_ = true;
            beginRecord(0);
            saver.endGroup();
        }
        recordOpen_ = false;
    }
    current_ = nullptr;

    const std::pair<const char*, const ExportChainBuilder*> chains[] = {
        {"generator_chain", &compiler_->generatorChain()}, {"init_chain", &compiler_->initChain()},
        {"init_burst_chain", &compiler_->initBurstChain()}, {"update_chain", &compiler_->updateChain()},
        {"term_chain", &compiler_->terminatorChain()},      {"construct_chain", &compiler_->constructChain()},
    };
    for (const auto& [name, chain] : chains) {
        Sl::SaverGroup group(name, saver, 0);
        writeChain(*chain);
    }

    const Emitter& emitter = compiler_->emitter();
    saver.writeBool("standalone", emitter.isStandalone());
    saver.writeUInt32("max_num_particles", emitter.maxNumParticles());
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
    if (material > std::numeric_limits<uint16_t>::max()) {
        failed_ = true;
    }
    saver.writeUInt16("resolved_mat_index", static_cast<uint16_t>(material));

    const auto& attached = compiler_->attachedEmitters();
    saver.writeUInt32("num_conn_emitters", static_cast<uint32_t>(attached.size()));
    for (const EmitterExportCompilerBase::AttachedEmitter& pair : attached) {
        Sl::SaverGroup group("conn_emitter", saver, 0);
        saver.writeUInt32("idx_of_conn_emitter", systemWriter_->emitterIndex(pair.second));
        saver.writeBool("draw_before", drawsBeforeParent(*pair.first));
    }
}

void EmitterExportWriter::beginRecord(uint8_t typeId)
{
    saver_->writeUInt8("factory", typeId);
    saver_->beginGroup("", 0);
    recordOpen_ = true;
}

void EmitterExportWriter::addOutput(int32_t connectorKey, unsigned int outputIndex)
{
    current_->outputs.emplace(static_cast<unsigned int>(connectorKey), outputIndex);
}

unsigned int EmitterExportWriter::operationIndex(const Block& block, unsigned int key) const
{
    const auto it = std::find_if(operations_.begin(), operations_.end(),
                                 [&](const Operation& op) { return op.block == &block && op.key == key; });
    return static_cast<unsigned int>(it - operations_.begin());
}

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
        failed_ = true;
        Sl::SaverGroup group(name, *saver_, 0);
        saver_->writeUInt8("oper", 0);
        saver_->writeUInt8("output", 0);
        return;
    }
    writeOutputRef(*source, sourceKey, name, false);
}

void EmitterExportWriter::writeInput(const Block& block, const char* name, bool external, float value,
                                     int32_t inputKey)
{
    if (!external) {
        writeConstantInput(*saver_, name, FloatCode, value);
        return;
    }
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool("ext", true);
    writeLinkedInput(block, "input", inputKey);
}

void EmitterExportWriter::writeInput(const Block& block, const char* name, bool external, const glm::vec2& value,
                                     int32_t inputKey)
{
    if (!external) {
        writeConstantInput(*saver_, name, Vec2Code, value);
        return;
    }
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool("ext", true);
    writeLinkedInput(block, "input", inputKey);
}

void EmitterExportWriter::writeInput(const Block& block, const char* name, bool external, const glm::vec3& value,
                                     int32_t inputKey)
{
    if (!external) {
        writeConstantInput(*saver_, name, Vec3Code, value);
        return;
    }
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool("ext", true);
    writeLinkedInput(block, "input", inputKey);
}

void EmitterExportWriter::writeInput(const Block& block, const char* name, bool external, const glm::quat& value,
                                     int32_t inputKey)
{
    if (!external) {
        writeConstantInput(*saver_, name, QuatCode, value);
        return;
    }
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool("ext", true);
    writeLinkedInput(block, "input", inputKey);
}

void EmitterExportWriter::writeChain(const ExportChainBuilder& chain)
{
    saver_->writeUInt8("length", toUInt8(static_cast<unsigned int>(chain.numUsedOutputs())));
    for (const ExportOperation& op : chain.usedOutputs()) {
        const unsigned int index = operationIndex(*op.first, op.second);
        if (index >= operations_.size()) {
            failed_ = true;
        }
        saver_->writeUInt8("op", toUInt8(index));
    }
}

void EmitterExportWriter::writeGlobal(uint8_t typeId)
{
    beginRecord(typeId);
    addOutput(0, 0);
}

void EmitterExportWriter::writeFixedSwitch(const char* name, bool enabled, float value)
{
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool(nullptr, enabled);
    if (enabled) {
        saver_->writeFloat(nullptr, finite(value));
    }
}

void EmitterExportWriter::writeFixedSwitch(const char* name, bool enabled, uint32_t value)
{
    Sl::SaverGroup group(name, *saver_, 0);
    saver_->writeBool(nullptr, enabled);
    if (enabled) {
        saver_->writeUInt32(nullptr, value);
    }
}

void EmitterExportWriter::writeBlock(const BlockPositioner& block, unsigned int /*key*/)
{
    beginRecord(ParameterPositionUpdater);
    writeInput(block, "position", block.isPositionExternal(), block.position(), BlockPositioner::PositionKey);
}

void EmitterExportWriter::writeBlock(const BlockGlobEmitterTraveledDist&, unsigned int)
{
    writeGlobal(GlobEmitterTraveledDist);
}

void EmitterExportWriter::writeBlock(const BlockGlobCameraDir&, unsigned int)
{
    writeGlobal(GlobCameraDir);
}

void EmitterExportWriter::writeBlock(const BlockGlobNumParticles&, unsigned int)
{
    writeGlobal(GlobNumParticles);
}

void EmitterExportWriter::writeBlock(const BlockGlobEmitterRot&, unsigned int)
{
    writeGlobal(GlobEmitterRot);
}

void EmitterExportWriter::writeBlock(const BlockGlobEmitterDir&, unsigned int)
{
    writeGlobal(GlobEmitterDir);
}

void EmitterExportWriter::writeBlock(const BlockGlobEmitterPos&, unsigned int)
{
    writeGlobal(GlobEmitterPos);
}

void EmitterExportWriter::writeBlock(const BlockGlobSystemTime&, unsigned int)
{
    writeGlobal(GlobSystemTime);
}

void EmitterExportWriter::writeBlock(const BlockGlobTime&, unsigned int)
{
    writeGlobal(GlobTime);
}

void EmitterExportWriter::writeBlock(const BlockGenEvenPeriodic& block, unsigned int /*key*/)
{
    beginRecord(GeneratorPeriodic);
    addOutput(BlockGenEvenPeriodic::BurstPositionKey, 0);
    addOutput(BlockGenEvenPeriodic::BurstSizeKey, 1);
    writeFixedSwitch("fixed_time", block.fixedTimeEnabled(), block.fixedTime());
    writeFixedSwitch("fixed_shots", block.fixedShotsEnabled(), truncatedCount(block.fixedShots()));
    const float capacity = static_cast<float>(compiler_->emitter().maxNumParticles());
    writeConstantInput(*saver_, "rate", FloatCode, block.fixedRate() * capacity / 100.0f);
    saver_->writeFloat("start_delay", finite(block.startDelay()));
    saver_->writeFloat("start_phase", finite(block.startPhase()));
    saver_->writeUInt32("burst", truncatedCount(block.burst()));
}

void EmitterExportWriter::writeBlock(const BlockGenPeriodic& block, unsigned int /*key*/)
{
    beginRecord(GeneratorPeriodic);
    addOutput(BlockGenPeriodic::BurstPositionKey, 0);
    addOutput(BlockGenPeriodic::BurstSizeKey, 1);
    writeFixedSwitch("fixed_time", block.fixedTimeEnabled(), block.fixedTime());
    writeFixedSwitch("fixed_shots", block.fixedShotsEnabled(), block.fixedShots());
    writeInput(block, "rate", block.isFixedRateExternal(), block.fixedRate(), BlockGenPeriodic::FixedRateKey);
    saver_->writeFloat("start_delay", finite(block.startDelay()));
    saver_->writeFloat("start_phase", finite(block.startPhase()));
    saver_->writeUInt32("burst", block.burst());
}

void EmitterExportWriter::writeBlock(const BlockGenDistance& block, unsigned int /*key*/)
{
    beginRecord(GeneratorDistance);
    addOutput(BlockGenDistance::BurstPositionKey, 0);
    addOutput(BlockGenDistance::BurstSizeKey, 1);
    writeInput(block, "distance", block.isDistanceExternal(), block.distance(), BlockGenDistance::DistanceKey);
    saver_->writeFloat("start_phase", finite(block.startPhase()));
    saver_->writeUInt32("burst", block.burst());
}

void EmitterExportWriter::writeBlock(const BlockGenApproxRate& block, unsigned int /*key*/)
{
    beginRecord(GeneratorApproxRate);
    addOutput(BlockGenApproxRate::BurstPositionKey, 0);
    addOutput(BlockGenApproxRate::BurstSizeKey, 1);
    writeFixedSwitch("fixed_time", block.fixedTimeEnabled(), block.fixedTime());
    writeInput(block, "rate", block.isFixedRateExternal(), block.fixedRate(), BlockGenApproxRate::FixedRateKey);
    saver_->writeFloat("start_delay", 0.0f);
    saver_->writeUInt32("burst", 1);
    saver_->writeUInt32("capacity", compiler_->emitter().maxNumParticles());
}

void EmitterExportWriter::writeBlock(const BlockGenApproxDistance& block, unsigned int /*key*/)
{
    beginRecord(GeneratorApproxDistance);
    writeInput(block, "distance", block.isDistanceExternal(), block.distance(), BlockGenApproxDistance::DistanceKey);
    saver_->writeUInt32("capacity", compiler_->emitter().maxNumParticles());
}

void EmitterExportWriter::writeBlock(const BlockGenApproxManual& block, unsigned int /*key*/)
{
    beginRecord(GeneratorApproxManual);
    Sl::Saver& saver = *saver_;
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

void EmitterExportWriter::writeBlock(const BlockParamLifetime& /*block*/, unsigned int /*key*/)
{
    beginRecord(ParameterLifetime);
    addOutput(BlockParamLifetime::OutputKey, 0);
}

void EmitterExportWriter::writeBlock(const BlockParamPosition& block, unsigned int /*key*/)
{
    beginRecord(ParameterPositionIniter);
    addOutput(BlockParamUser::OutputKey, 0);
    saver_->writeUInt32(nullptr, flag(block.applyRot()));
    writeInput(block, "init", block.isInitExternal(), block.init(), BlockParamUser::InitKey);
}

void EmitterExportWriter::writeBlock(const BlockParamVelocity& block, unsigned int /*key*/)
{
    beginRecord(ParameterVelocityIniter);
    addOutput(BlockParamUser::OutputKey, 0);
    writeInput(block, "init", block.isInitExternal(), block.init(), BlockParamUser::InitKey);
    saver_->writeUInt32(nullptr, flag(block.addVel()));
    saver_->writeUInt32(nullptr, flag(block.applyRot()));
}

template <typename T>
void EmitterExportWriter::writeParamUser(const BlockParamUserTyped<T>& block)
{
    beginRecord(Ps::operationTypeId<Ps::Parameter<T>>());
    addOutput(BlockParamUser::OutputKey, 0);
    writeInput(block, "init", block.isInitExternal(), block.init(), BlockParamUser::InitKey);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::quat>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec3>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<glm::vec2>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

void EmitterExportWriter::writeBlock(const BlockParamUserTyped<float>& block, unsigned int /*key*/)
{
    writeParamUser(block);
}

void EmitterExportWriter::writeBlock(const BlockParamUserUpdater& block, unsigned int /*key*/)
{
    beginRecord(typedId<Ps::ParameterUpdater>(block.type()));
    // The parameter is written earlier in the init chains; without it the updater has nothing to
    // write into.
    const BlockParamUser* target = block.targetParam();
    unsigned int parameter = target ? operationIndex(*target, 0) : static_cast<unsigned int>(operations_.size());
    if (parameter >= operationIndex(block, 0)) {
        failed_ = true;
        parameter = 0;
    }
    saver_->writeUInt8("parameter", toUInt8(parameter));
    writeLinkedInput(block, "input", BlockParamUserUpdater::InputKey);
}

template <typename T>
void EmitterExportWriter::writeGlobParam(const BlockGlobParamTyped<T>& block)
{
    beginRecord(Ps::operationTypeId<Ps::GlobParam<T>>());
    addOutput(BlockGlobParam::OutputKey, 0);
    writeValue(*saver_, block.defaultValue(), "default_value");
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::quat>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec3>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<glm::vec2>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

void EmitterExportWriter::writeBlock(const BlockGlobParamTyped<float>& block, unsigned int /*key*/)
{
    writeGlobParam(block);
}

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
        beginRecord(key == BlockParamEmitter::AttachOperation ? ParameterEmitterIniter : ParameterEmitter);
        saver_->writeUInt32("conn_emitter_index", connected);
        saver_->writeBool("on_term", block.onTerminate());
        return;
    }

    // Setting the attached emitter's global parameter of input i.
    const unsigned int input = key - BlockParamEmitter::FirstParamOperation;
    const bool known = key >= BlockParamEmitter::FirstParamOperation && input < block.numConnectors();
    const Connector connector = known ? block.connectorAt(input) : Connector{};
    beginRecord(typedId<Ps::ParameterEmitterParam>(connector.type));
    if (!known) {
        failed_ = true;
    }
    writeLinkedInput(block, "input", connector.index);

    unsigned int emitterIndex = systemWriter_->numEmitters();
    unsigned int globParamOp = std::numeric_limits<unsigned int>::max();
    if (pair != attached.end()) {
        emitterIndex = systemWriter_->emitterIndex(pair->second);
        const auto* target = emitterIndex < systemWriter_->numEmitters()
            ? dynamic_cast<const EmitterExportCompilerOld*>(systemWriter_->emitterCompiler(emitterIndex))
            : nullptr;
        if (target) {
            // Global operations come first in an emitter's description, so the compiled position
            // is the written one.
            const std::vector<ExportOperation>& ops = target->operations();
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
        failed_ = true;
        emitterIndex = 0;
    }
    if (globParamOp == std::numeric_limits<unsigned int>::max()) {
        failed_ = true;
        globParamOp = 0;
    }
    saver_->writeUInt8("glob_param_emitter_index", toUInt8(emitterIndex));
    saver_->writeUInt8("glob_param_op_index", toUInt8(globParamOp));
    saver_->writeUInt8("conn_emitter_index", toUInt8(connected));
}

void EmitterExportWriter::writeBlock(const BlockFuncTransform& block, unsigned int /*key*/)
{
    beginRecord(FuncTransform);
    addOutput(BlockFuncTransform::OutputKey, 0);
    writeLinkedInput(block, "input", BlockFuncTransform::InputKey);
    // An inverted transform of scale 0 has no finite matrix.
    glm::mat3 matrix = block.matrix();
    for (int column = 0; column < 3; ++column) {
        matrix[column] = finite(matrix[column]);
    }
    Sl::saveMat3("transform", *saver_, matrix);
}

} // namespace Plm::PSBin
