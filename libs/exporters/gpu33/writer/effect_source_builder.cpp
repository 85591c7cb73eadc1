/*
 * Works out the sizes and positions that an effect's shader text is written with: which chains of
 * attachments instantiate each emitter, how the particles are numbered, and how large the particle
 * data and activity images are. The constructor does this in one pass whose order matters. The
 * emitter writers come first, because they raise flags on the builder that the image layout reads;
 * the instance paths follow, then the particle counts made from them, then both images, sized by
 * those counts. Counts are multiplied in 64 bits and refused once they no longer fit 32. The
 * sorting mode is derived separately, on request.
 */
#include "exporters/gpu33/writer/effect_source_builder.h"

#include "exporters/gpu33/compile/emitter_export_compiler.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "gpu33/v1.0/runtime/renderer/source/glsl_minifier.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/system_export_compiler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Plm::GPU33 {

namespace {

// Activity texels count up to this many live particles each.
constexpr uint32_t ParticlesPerActivityCell = 1023;
// Words of the effect's own state block: position and flags, or position, rotation and flags.
constexpr uint32_t EffectStateWords = 4;
constexpr uint32_t WideEffectStateWords = 8;
// Word position of the flags, the last word of either block: 3 of 4, or 7 of 8.
constexpr uint32_t EffectFlagsDisp = 3;
constexpr uint32_t WideEffectFlagsDisp = 7;

// The value when it fits 32 bits; the effect cannot be laid out otherwise.
uint32_t checked32(uint64_t value)
{
    if (value > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("The effect has too many particles for the GPU33 renderer.");
    }
    return static_cast<uint32_t>(value);
}

// Whole rows of the width that the words take; exact where single precision would round.
uint32_t rowsOf(uint64_t words, uint32_t width)
{
    return checked32((words + width - 1) / width);
}

} // namespace

EffectSourceBuilder::EffectSourceBuilder(const Plm::SystemExportCompiler& compiler, bool noMinify, bool skipTextCleanup)
    : compiler_(&compiler)
    , noMinify_(noMinify ? 1 : 0)
    , skipTextCleanup_(skipTextCleanup ? 1 : 0)
    , minifier_(std::make_unique<GlslMinifier>())
{
    // The marker of the render fragment stage keeps its name through minification.
    minifier_->addReservedWord("makeFragColor");
    for (uint32_t i = 0; i < compiler.numEmitters(); ++i) {
        const auto* emitterCompiler = dynamic_cast<const EmitterExportCompiler*>(compiler.emitterCompiler(i));
        if (!emitterCompiler) {
            throw std::invalid_argument("The effect was not compiled for the GPU33 target.");
        }
        writers_.push_back(std::make_unique<EmitterExportWriter>(*this, *emitterCompiler, i));
    }
    layOutInstancePaths();
    layOutParticles();
    layOutImages();
    layOutActivity();
}

// Defaulted here, where the minifier and writer types are complete; the header only declares them,
// and unique_ptr needs the full type to delete.
EffectSourceBuilder::~EffectSourceBuilder() = default;

void EffectSourceBuilder::layOutInstancePaths()
{
    // Holds the chain being walked; each visit pops what it pushed, so it is empty again for the
    // next stand-alone emitter.
    std::vector<uint32_t> ancestors;
    for (uint32_t k = 0; k < numWriters(); ++k) {
        if (writers_[k]->isStandalone()) {
            visitInstancePath(k, ancestors);
        }
    }
    for (auto& [key, entry] : instancing_) {
        const auto k = key; // clang 14 captures no structured binding
        for (InstancePath& path : entry.paths) {
            if (path.ancestors.empty()) {
                path.onTerminate = false;
                continue;
            }
            const std::vector<AttachedEmitterRef>& attached = writers_[path.ancestors.back()]->attachedEmitters();
            const auto it = std::find_if(attached.begin(), attached.end(),
                                         [k](const AttachedEmitterRef& ref) { return ref.emitterIndex == k; });
            path.onTerminate = it != attached.end() && it->onTerminate;
        }
    }
}

// Records one path for the emitter, then walks depth first into its attachments. With stand-alone
// emitter 0 carrying 1, and 1 carrying 2, emitter 0 gets an empty chain, 1 gets {0} and 2 gets {0,
// 1}. An emitter reached through two parents gets a path for each.
void EffectSourceBuilder::visitInstancePath(uint32_t emitterIndex, std::vector<uint32_t>& ancestors)
{
    InstancePath path;
    path.ancestors = ancestors;
    instancing(emitterIndex).paths.push_back(std::move(path));
    ancestors.push_back(emitterIndex);
    for (const AttachedEmitterRef& attached : writers_[emitterIndex]->attachedEmitters()) {
        // A chain that came back to one of its emitters would never end.
        const bool onChain = std::find(ancestors.begin(), ancestors.end(), attached.emitterIndex) != ancestors.end();
        if (!onChain && attached.emitterIndex < numWriters()) {
            visitInstancePath(attached.emitterIndex, ancestors);
        }
    }
    ancestors.pop_back();
}

// Numbers the particles emitter by emitter and, within one, path by path. If emitter 0 holds 10
// particles and emitter 1, attached to it, holds 5, emitter 1 has 10 instances and 50 particles:
// its firstParticle and globalBase are 10, its localBase is 0, and the total is 60.
void EffectSourceBuilder::layOutParticles()
{
    uint64_t global = 0;
    for (uint32_t k = 0; k < numWriters(); ++k) {
        EmitterInstancing& entry = instancing(k);
        const uint64_t capacity = writers_[k]->maxNumParticles();
        entry.firstParticle = checked32(global);
        uint64_t local = 0;
        for (InstancePath& path : entry.paths) {
            uint64_t instances = 1;
            for (const uint32_t ancestor : path.ancestors) {
                // Checked after each factor: two 32-bit values multiply without overflow in 64
                // bits, three might not.
                instances = checked32(instances * writers_[ancestor]->maxNumParticles());
            }
            path.instanceCount = static_cast<uint32_t>(instances);
            path.globalBase = checked32(global);
            path.localBase = checked32(local);
            global = checked32(global + instances * capacity);
            local = checked32(local + instances * capacity);
        }
        entry.particleCount = checked32(local);
        totalParticleSlots_ = checked32(uint64_t{totalParticleSlots_} + local);
    }
}

void EffectSourceBuilder::layOutImages()
{
    uint64_t stateEnd = wideEffectState_ ? WideEffectStateWords : EffectStateWords;
    for (const std::unique_ptr<EmitterExportWriter>& writer : writers_) {
        // Each emitter gets an entry, to keep the index aligned, but only stand-alone ones reserve
        // words; another emitter's base is merely where the next block would start.
        emitterStateBases_.push_back(checked32(stateEnd));
        if (writer->isStandalone()) {
            stateEnd += writer->state().size;
        }
    }
    const uint32_t stateWords = checked32(stateEnd);

    uint64_t words = stateWords;
    uint32_t widest = stateWords;
    for (uint32_t k = 0; k < numWriters(); ++k) {
        words += uint64_t{writers_[k]->particleDataSize()} * instancing(k).particleCount;
        widest = std::max(widest, writers_[k]->particleDataSize());
    }
    // Near square, yet at least as wide as the state words and the longest record. Records of 12
    // words for 1000 particles after 4 state words make 12004 words: the root gives width 109, the
    // records take 111 rows and the height is 112.
    pdiWidth_ = std::max(widest, static_cast<uint32_t>(std::sqrt(static_cast<float>(words))));

    // The effect's and the stand-alone emitters' state blocks take the first rows; each emitter's
    // records start on a row of their own and take at least one row.
    uint64_t height = std::max(1u, rowsOf(stateWords, pdiWidth_));
    for (uint32_t k = 0; k < numWriters(); ++k) {
        EmitterInstancing& entry = instancing(k);
        entry.firstRow = checked32(height);
        const uint64_t records = uint64_t{writers_[k]->particleDataSize()} * entry.particleCount;
        height += std::max(1u, rowsOf(records, pdiWidth_));
    }
    pdiHeight_ = checked32(height);

    effectFlagsDisp_ = EffectFlagsDisp;
    for (const std::unique_ptr<EmitterExportWriter>& writer : writers_) {
        if (writer->isStandalone() && writer->state().usesEmitterState) {
            effectFlagsDisp_ = WideEffectFlagsDisp;
        }
    }
}

void EffectSourceBuilder::layOutActivity()
{
    uint64_t cells = 0;
    for (auto& [k, entry] : instancing_) {
        const uint32_t capacity = writers_[k]->maxNumParticles();
        // Rounds up: 1023 particles take 1 cell, 1024 take 2. Zero is handled apart because
        // capacity - 1 would wrap.
        entry.activityCellsPerInstance = capacity == 0 ? 0 : (capacity - 1) / ParticlesPerActivityCell + 1;
        for (InstancePath& path : entry.paths) {
            path.activityBase = checked32(cells);
            path.activityCells = checked32(uint64_t{path.instanceCount} * entry.activityCellsPerInstance);
            cells += path.activityCells;
        }
    }
    const uint32_t total = checked32(cells);
    // One more than the whole root, so the width is never 0 and the rows below cover the total: 10
    // cells give 4 by 3.
    activityWidth_ = std::max(1u, static_cast<uint32_t>(std::sqrt(static_cast<double>(total))) + 1);
    activityHeight_ = total == 0 ? 1 : (total - 1) / activityWidth_ + 1;
}

uint32_t EffectSourceBuilder::renderSortingMode() const
{
    const System& effect = compiler_->system();
    switch (effect.sorting()) {
    case SystemSorting::DepthCorrect:
        return effect.blending() == SystemBlending::PerEmitter ? DepthPerEmitterBlending : Depth;
    case SystemSorting::PerEmitter: {
        uint32_t ageMode = Unsorted;
        bool depth = false;
        // The inner breaks leave only the inner switch, so later emitters can still replace the
        // age mode: older first followed by younger first gives YoungerFirst.
        for (const Plm::SystemExportCompiler::EmitterEntry& entry : compiler_->emitterEntries()) {
            switch (entry.emitter->effectiveSorting()) {
            case ParticlesSorting::OlderFirst:
                ageMode = OlderFirst;
                break;
            case ParticlesSorting::YoungerFirst:
                ageMode = YoungerFirst;
                break;
            case ParticlesSorting::DepthCorrect:
                depth = true;
                break;
            case ParticlesSorting::None:
                break;
            }
        }
        if (ageMode != Unsorted) {
            return ageMode;
        }
        return depth ? DepthPerEmitterBlending : Unsorted;
    }
    case SystemSorting::None:
        break;
    }
    return Unsorted;
}

} // namespace Plm::GPU33
