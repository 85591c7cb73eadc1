/*
 * Compiles one effect for the CPU runtime and for GPU33, steps both in lockstep and reads their
 * particles back in one common layout. The constructor does all the building and reports trouble
 * as non-fatal test failures, so a caller has to check ready() before stepping or reading. CPU
 * reads go from an emitter to its root index, then to an operation index and a byte offset in each
 * slot. GPU reads go from an attribute name to words of the data image, which are cached until the
 * next step.
 */
#include "differential/testing/simulations.h"

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/testing/particle_words.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_old.h"
#include "particle_layout_model/export/psbin/emitter_export_writer.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/graph/block.h"

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_inst_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/operation.h"
#include "particle_system/system_inst.h"

#include "serializer/saver_bin_flex.h"

#include "utils/hash/hashed_string.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"
#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace DiffTest {

// Unconnected inputs and circular links appear as counts, so both are printed even when they are
// 0.
std::string problems(const Plm::EmitterExportCompilerBase& compiler)
{
    std::string text = compiler.emitter().name() + ": " + testing::PrintToString(compiler.messages());
    for (const Plm::Block* block : compiler.invalidBlocks()) {
        text += " invalid " + block->factoryName().text();
    }
    text += " unconnected inputs " + std::to_string(compiler.unconnectedInputs().size());
    text += ", circular links " + std::to_string(compiler.circularLinks().size());
    return text;
}

namespace {

// The w component comes first, so this is no turn.
const glm::quat Identity(1.0f, 0.0f, 0.0f, 0.0f);

} // namespace

// Each early return leaves gpu_ empty, which is what makes ready() false. The accessors
// dereference cpu_ and gpu_ without a check of their own.
Simulations::Simulations(Plm::System& effect, const Camera& camera)
    : camera_(camera)
    , registry_(std::make_unique<Ps::MemManagedRegistryShell>())
{
    const auto writer = Plm::PSBin::SystemExportWriter::create(effect);
    if (!writer->canExport()) {
        ADD_FAILURE() << "the CPU runtime refuses the effect: " << testing::PrintToString(writer->errorMessages());
        for (const auto& failed : writer->failedEmitterCompilers()) {
            ADD_FAILURE() << "refused: " << problems(*failed);
        }
        return;
    }
    // An emitter refused on its own records a failure, and the construction goes on with the
    // others.
    for (const auto& failed : writer->failedEmitterCompilers()) {
        ADD_FAILURE() << "CPU refuses: " << problems(*failed);
    }
    // The position in roots_ and operationBlocks_ is later used as the runtime's root emitter
    // index, so both grow together and attached emitters take no place. With A stand-alone, B
    // attached and C stand-alone, C is root 1 although its writer index is 2.
    for (uint32_t i = 0; i < writer->numEmitters(); ++i) {
        const auto& compiler = dynamic_cast<const Plm::EmitterExportCompilerOld&>(*writer->emitterCompiler(i));
        if (!compiler.emitter().isStandalone()) {
            continue;
        }
        // Needed to construct the emitter writer, of which just the operation list is read; the
        // description itself goes to a separate saver below.
        Sl::SaverBinFlex unused(Sl::EnumByteOrder::Host, true);
        const Plm::PSBin::EmitterExportWriter emitterWriter(*writer, compiler, unused);
        std::vector<const void*> blocks;
        for (const auto& op : emitterWriter.operations()) {
            // An operation with another key still takes a place, as null, so that positions stay
            // equal to operation indices. Keys 0, 1, 0 for blocks X, X, Y give X, null, Y, and Y
            // is found at index 2.
            blocks.push_back(op.key == 0 ? op.block : nullptr);
        }
        operationBlocks_.push_back(std::move(blocks));
        roots_.push_back(&compiler.emitter());
    }
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    const std::vector<uint8_t> bytes = saver.bytes();
    system_ = std::make_unique<Ps::MemManagedSystemShell>(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                          registry_->registry());
    cpu_ = std::make_unique<Ps::MemManagedSystemInstShell>(system_->system(), glm::vec3(0.0f), Identity);
    // The runtime's updates read the camera of its last geometry build.
    cpu_->instance()->buildGeometry(camera_.viewDirection, camera_.up, camera_.right, nullptr);

    // Kept as a member because gpuCount() asks it for emitter indices later.
    gpuCompiler_ = Plm::GPU33::SystemExportCompiler::create(effect);
    for (const auto& failed : gpuCompiler_->failedEmitterCompilers()) {
        ADD_FAILURE() << "GPU33 refuses " << problems(*failed);
    }
    std::ostringstream out;
    Plm::GPU33::writeEffectSource(out, *gpuCompiler_, false, true);
    text_ = out.str();
    // The model is made from the written text read back, so the text writer is part of what the
    // tests exercise.
    const std::shared_ptr<GPU33::EffectSource> source = GPU33::EffectSource::fromText(text_);
    if (!source) {
        ADD_FAILURE() << "no effect source read from the GPU33 text";
        cpu_.reset();
        return;
    }
    GPU33::EffectModel::Created created = GPU33::EffectModel::create(GPU33::Testing::sharedGpuContext(), source);
    if (!created.model) {
        ADD_FAILURE() << created.error;
        cpu_.reset();
        return;
    }
    gpu_ = std::make_unique<GPU33::EffectInst>(created.model);
    gpu_->restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
}

// Defined here, where the types behind the unique_ptr members are complete. Members are destroyed
// in reverse order of declaration: the CPU instance, then its system, then the registry.
Simulations::~Simulations() = default;

Ps::SystemInst& Simulations::cpu() const
{
    return *cpu_->instance();
}

// The geometry build after the CPU update supplies the camera for the next update; the
// constructor's build serves the first one.
void Simulations::step(float frameTime, const glm::vec3& position, const glm::quat& rotation)
{
    cpu_->instance()->update(position, rotation, frameTime);
    cpu_->instance()->buildGeometry(camera_.viewDirection, camera_.up, camera_.right, nullptr);
    // The same camera for the GPU33 simulation, which reads the camera last set.
    GPU33::Context& context = *GPU33::Testing::sharedGpuContext();
    // Set again at every step because the context is shared, and another user of it may have left
    // its own camera or bindings.
    context.setCamera(glm::vec3(0.0f), camera_.viewDirection, camera_.up, camera_.right, glm::mat4(1.0f), 2, 2);
    context.bindContextBlock();
    context.bindTurbulenceTexture();
    gpu_->update(frameTime, position, rotation);
    // An empty cache makes the next read fetch the new image; otherwise the previous step's
    // particles would be returned.
    words_.clear();
}

// Reads the image on first use after a step, so several attribute reads cost one transfer. The
// next step() empties the vector behind the returned reference.
const std::vector<uint32_t>& Simulations::gpuWords() const
{
    if (words_.empty()) {
        words_ = GPU33::Testing::readDataImage(gpu_->latestDataImage(), gpu_->particleDataWidth(),
                                               gpu_->particleDataHeight());
    }
    return words_;
}

// Matches by address, so the emitter must be the one in the effect given to the constructor, not a
// copy. An unknown emitter records a failure and yields root 0.
uint32_t Simulations::cpuRootOf(const Plm::Emitter& emitter) const
{
    for (uint32_t i = 0; i < roots_.size(); ++i) {
        if (roots_[i] == &emitter) {
            return i;
        }
    }
    ADD_FAILURE() << "no CPU instance of " << emitter.name();
    return 0;
}

// The first emitter carrying the name wins, so parameter names must be unique across the effect's
// emitters.
uint32_t Simulations::gpuEmitterOf(const std::string& name) const
{
    const GPU33::EffectModel& model = gpu_->model();
    for (uint32_t e = 0; e < model.emitterCount(); ++e) {
        for (const GPU33::EffectDesc::ParticleAttribute& attribute : model.emitter(e).attributes()) {
            if (attribute.name == name) {
                return e;
            }
        }
    }
    return model.emitterCount();
}

uint32_t Simulations::cpuCount(const Plm::Emitter& emitter) const
{
    return cpu_->instance()->rootEmitterInst(cpuRootOf(emitter))->aliveCount();
}

uint32_t Simulations::gpuCount(const Plm::Emitter& emitter) const
{
    const uint32_t e = gpuCompiler_->emitterIndex(&emitter);
    if (e >= gpu_->model().emitterCount()) {
        ADD_FAILURE() << "no GPU33 emitter of " << emitter.name();
        return 0;
    }
    // Counted from the flags word of each slot, the same test of life that gpuValues() applies.
    return GPU33::Testing::liveCount(Gpu33Test::attributeWords(*gpu_, gpuWords(), e, "flags"));
}

// Finds the parameter's operation by block address, then reads its floats at that operation's
// offset in each live slot. When there is none, the result has its component count but no values.
ParticleValues Simulations::cpuValues(const Plm::Emitter& emitter, const Plm::Block& param, uint32_t components) const
{
    ParticleValues result;
    result.components = components;
    const uint32_t root = cpuRootOf(emitter);
    const std::vector<const void*>& blocks = operationBlocks_[root];
    uint32_t index = 0;
    while (index < blocks.size() && blocks[index] != static_cast<const void*>(&param)) {
        ++index;
    }
    if (index == blocks.size()) {
        ADD_FAILURE() << "no CPU operation of the parameter " << param.factoryName().text();
        return result;
    }
    const Ps::EmitterInst& inst = *cpu_->instance()->rootEmitterInst(root);
    const uint32_t offset = inst.description()->operation(index)->particleDataOffset();
    inst.forEachAlive([&](uint32_t slot) {
        const uint8_t* at = inst.slotData(slot) + offset;
        for (uint32_t c = 0; c < components; ++c) {
            float value = 0.0f;
            // Slot data is raw bytes, so each float is copied out rather than read through a cast
            // pointer. For 3 components at offset 16, the copies start at bytes 16, 20 and 24.
            std::memcpy(&value, at + c * sizeof(float), sizeof(float));
            result.values.push_back(value);
        }
    });
    return result;
}

// Fetches one array per component, then interleaves them to match cpuValues(). With 2 components
// and slots 0 and 2 live, the values are x0, y0, x2, y2.
ParticleValues Simulations::gpuValues(const std::string& name, uint32_t components) const
{
    ParticleValues result;
    result.components = components;
    const uint32_t e = gpuEmitterOf(name);
    if (e == gpu_->model().emitterCount()) {
        ADD_FAILURE() << "no GPU33 attribute " << name;
        return result;
    }
    const std::vector<uint32_t> flags = Gpu33Test::attributeWords(*gpu_, gpuWords(), e, "flags");
    std::vector<std::vector<uint32_t>> words;
    for (uint32_t c = 0; c < components; ++c) {
        words.push_back(Gpu33Test::attributeWords(*gpu_, gpuWords(), e, name, c));
    }
    for (size_t slot = 0; slot < flags.size(); ++slot) {
        if (!GPU33::Testing::isLive(flags[slot])) {
            continue;
        }
        for (uint32_t c = 0; c < components; ++c) {
            float value = 0.0f;
            // Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0,
            // not 1065353216.
            std::memcpy(&value, &words[c][slot], sizeof(float));
            result.values.push_back(value);
        }
    }
    return result;
}

} // namespace DiffTest
