/*
 * Turns an effect into the lists an export draws on: compiled emitters with capacities, meshes,
 * materials, textures and render styles. compile() takes each enabled stand-alone emitter through
 * compileEmitter(), which follows attachments depth first, and then addMaxParticles(), which
 * follows them again to spread particle counts. Only then does it build the effect-wide lists from
 * the entries. Both walks use path_ to notice cycles and leave it empty when they return. Effect
 * errors gather in errors_, while an emitter whose own compiler has errors goes to
 * failedCompilers_ instead. The queries read these results, so compile() has to run first.
 */
#include "particle_layout_model/export/system_export_compiler.h"

#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/effect/system.h"

#include "utils/containers/index_of_or_append.h"

#include <algorithm>
#include <limits>

namespace Plm {

namespace {

ExportError effectError(EffectExportCode code, const char* message)
{
    ExportError error;
    error.code = static_cast<int32_t>(code);
    error.message = message;
    return error;
}

const ExportError& tooManyRenderStyles()
{
    static const ExportError error = effectError(
        EffectExportCode::TooManyRenderStyles, "Too many render style combinations (>256). Reduce the number of unique material/texture pairs.");
    return error;
}

const ExportError& attachmentCycle()
{
    static const ExportError error =
        effectError(EffectExportCode::AttachmentCycle, "Attached emitters form a cycle. Remove an attachment of the cycle.");
    return error;
}

const ExportError& capacityOverflow()
{
    static const ExportError error = effectError(
        EffectExportCode::CapacityOverflow,
        "Too many particles (>4294967295). Reduce the maximum number of particles of attached emitters.");
    return error;
}

// The emitters that the emitter's parameter-emitter blocks attach, in list order (those that name
// no emitter of the effect are left out).
std::vector<Emitter*> attachedEmitters(const Emitter& emitter, const System& effect)
{
    // Duplicates stay: two blocks naming the same emitter yield it twice, and addMaxParticles()
    // then counts its particles once for each.
    std::vector<Emitter*> result;
    const IdList<BlockParamEmitter>& blocks = emitter.paramEmitterBlocks();
    for (BlockParamEmitter& block : blocks) {
        const boost::optional<boost::uuids::uuid> id = attachedEmitterId(block);
        if (Emitter* attached = id ? effect.findEmitter(*id) : nullptr) {
            result.push_back(attached);
        }
    }
    return result;
}

// 4294967295 still fits, 4294967296 does not. Callers have to do the arithmetic in 64 bits before
// asking, since a 32-bit sum would already have wrapped.
bool fitsIn32Bits(uint64_t value)
{
    return value <= std::numeric_limits<uint32_t>::max();
}

} // namespace

// Keeps a pointer to the effect and to its emitters and blocks, so the effect must outlive this
// object.
SystemExportCompiler::SystemExportCompiler(System& system)
    : system_(&system)
{
}

SystemExportCompiler::~SystemExportCompiler() = default;

void SystemExportCompiler::compile()
{
    const IdList<Emitter>& emitters = system_->emitters();
    for (Emitter& emitter : emitters) {
        // An emitter already compiled as an attachment of an earlier one yields true here as well,
        // so its own stand-alone particles are still added.
        if (emitter.enabled() && emitter.isStandalone() && compileEmitter(emitter)) {
            addMaxParticles(emitter, 1);
        }
    }

    if (!emitters_.empty()) {
        for (const EmitterEntry& entry : emitters_) {
            const IdList<BlockConstruct>& constructs = entry.emitter->constructBlocks();
            for (const BlockConstruct& construct : constructs) {
                if (!construct.isExportable()) {
                    continue;
                }
                // An index equal to the size means that no mesh of this kind exists yet. Otherwise
                // the capacities add up: emitters of 10 and 50 particles with the same kind of
                // constructor share one mesh of 60.
                const uint32_t mesh = meshIndex(&construct);
                if (mesh == meshes_.size()) {
                    meshes_.push_back({&construct, entry.capacity});
                } else if (fitsIn32Bits(uint64_t{meshes_[mesh].capacity} + entry.capacity)) {
                    meshes_[mesh].capacity += entry.capacity;
                } else {
                    // The mesh keeps its previous capacity and the loop goes on; the error alone
                    // is what stops the export.
                    addError(capacityOverflow());
                }
                const uint16_t material = indexOfMaterial(static_cast<int32_t>(entry.emitter->effectiveMaterial()));
                const uint16_t texture = indexOfTexture(construct.texture());
                // Registering the pairs in real use first gives them the lowest style indices; the
                // combinations added for the tables below come after them.
                indexOfRenderStyle({material, 1, {texture}});
            }
        }
        // Picks up the materials of emitters without an exportable constructor, which the loop
        // above never reached. This has to be done before the materials are counted.
        for (const EmitterEntry& entry : emitters_) {
            indexOfMaterial(static_cast<int32_t>(entry.emitter->effectiveMaterial()));
        }
        // From here on the material list no longer grows, so all tables get the same length.
        const size_t numMaterials = materials_.size();
        for (const EmitterEntry& entry : emitters_) {
            const IdList<BlockConstruct>& constructs = entry.emitter->constructBlocks();
            for (const BlockConstruct& construct : constructs) {
                if (!construct.isExportable()) {
                    continue;
                }
                const uint16_t texture = indexOfTexture(construct.texture());
                std::vector<int32_t> table;
                // Entry k is the style that pairs material k with this block's texture, appended
                // if it is new. With 2 materials and 3 textures in use the list ends at 6 styles,
                // even if only 3 pairs occur in the effect.
                for (size_t k = 0; k < numMaterials; ++k) {
                    table.push_back(static_cast<int32_t>(indexOfRenderStyle({static_cast<uint16_t>(k), 1, {texture}})));
                }
                renderStyleTables_[{entry.emitter, &construct}] = std::move(table);
            }
        }
    }

    if (renderStyles_.size() > MaxRenderStyles) {
        addError(tooManyRenderStyles());
    }
}

// Appends entries in post-order: if A attaches B, B gets the lower index. A false result for an
// attached emitter is ignored, so A can compile although B failed or is disabled.
bool SystemExportCompiler::compileEmitter(Emitter& emitter)
{
    if (isEmitterCompiled(&emitter)) {
        return true;
    }
    // Meeting an emitter that is still being followed means that its attachments lead back to it;
    // without this test the recursion would not end.
    if (onPath(&emitter)) {
        addError(attachmentCycle());
        return false;
    }
    path_.push_back(&emitter);
    for (Emitter* attached : attachedEmitters(emitter, *system_)) {
        compileEmitter(*attached);
    }
    path_.pop_back();
    // Tested after the recursion, so the attachments of a disabled emitter are compiled even
    // though it gets no entry itself.
    if (!emitter.enabled()) {
        return false;
    }
    // Created after the attached emitters, whose entries can therefore already be found through
    // emitterIndex().
    std::shared_ptr<EmitterExportCompilerBase> compiler = createEmitterCompiler(emitter);
    if (compiler->hasErrors()) {
        // A failed emitter has no entry, so reaching it again over another path compiles it anew
        // and replaces the compiler kept here.
        failedCompilers_[emitter.id()] = std::move(compiler);
        return false;
    }
    // The capacity starts at 0 and is filled by addMaxParticles().
    emitters_.push_back({&emitter, emitter.id(), 0, std::move(compiler)});
    return true;
}

// Example: A holds at most 10 particles and attaches B with at most 5. Called with A and 1, this
// gives A a capacity of 10, then B 5 * 10 = 50, and the total grows by 60.
void SystemExportCompiler::addMaxParticles(const Emitter& emitter, uint32_t factor)
{
    // Emitters that are disabled or failed have no entry and end the walk here, so nothing is
    // passed on through them.
    EmitterEntry* entry = entryOf(&emitter);
    if (!entry) {
        return;
    }
    if (onPath(&emitter)) {
        addError(attachmentCycle());
        return;
    }
    const uint64_t contribution = uint64_t{emitter.maxNumParticles()} * factor;
    // The order matters: once the contribution is known to fit 32 bits, the two 64-bit sums after
    // it cannot wrap. On overflow neither the capacity nor the total changes, and the attached
    // emitters get nothing from this call.
    if (!fitsIn32Bits(contribution) || !fitsIn32Bits(entry->capacity + contribution)
        || !fitsIn32Bits(totalParticles_ + contribution)) {
        addError(capacityOverflow());
        return;
    }
    entry->capacity += static_cast<uint32_t>(contribution);
    totalParticles_ += static_cast<uint32_t>(contribution);
    path_.push_back(&emitter);
    for (const Emitter* attached : attachedEmitters(emitter, *system_)) {
        // The entry's capacity as it stands now, earlier contributions included.
        addMaxParticles(*attached, entryOf(&emitter)->capacity);
    }
    path_.pop_back();
}

uint32_t SystemExportCompiler::emitterIndex(const Emitter* emitter) const
{
    const auto it = std::find_if(emitters_.begin(), emitters_.end(),
                                 [emitter](const EmitterEntry& e) { return e.emitter == emitter; });
    return static_cast<uint32_t>(it - emitters_.begin());
}

// Null when no compiler failed for the id. The pointer stays owned by failedCompilers_.
EmitterExportCompilerBase* SystemExportCompiler::failedEmitterCompiler(const boost::uuids::uuid& emitterId) const
{
    const auto it = failedCompilers_.find(emitterId);
    return it == failedCompilers_.end() ? nullptr : it->second.get();
}

bool SystemExportCompiler::hasFailedEmitterCompiler(const boost::uuids::uuid& emitterId) const
{
    return failedCompilers_.count(emitterId) != 0;
}

std::vector<std::shared_ptr<EmitterExportCompilerBase>> SystemExportCompiler::failedEmitterCompilers() const
{
    std::vector<std::shared_ptr<EmitterExportCompilerBase>> result;
    for (const auto& entry : failedCompilers_) {
        result.push_back(entry.second);
    }
    return result;
}

std::vector<std::shared_ptr<EmitterExportCompilerBase>> SystemExportCompiler::notedEmitterCompilers() const
{
    std::vector<std::shared_ptr<EmitterExportCompilerBase>> result;
    for (const EmitterEntry& entry : emitters_) {
        if (entry.compiler && !entry.compiler->notes().empty()) {
            result.push_back(entry.compiler);
        }
    }
    return result;
}

std::vector<std::string> SystemExportCompiler::errorMessages() const
{
    std::vector<std::string> result;
    for (const ExportError& error : errors_) {
        result.push_back(error.message);
    }
    return result;
}

bool SystemExportCompiler::hasError(const ExportError& error) const
{
    return std::find(errors_.begin(), errors_.end(), error) != errors_.end();
}

// Entries may exist without a stand-alone one among them: if A fails but its attached B compiles,
// only B is listed and there is nothing to start the effect with.
bool SystemExportCompiler::hasStandaloneEmitter() const
{
    return std::any_of(emitters_.begin(), emitters_.end(),
                       [](const EmitterEntry& e) { return e.emitter->isStandalone(); });
}

// Failed emitters do not block the export by themselves, as they add nothing to errors_.
bool SystemExportCompiler::canExport() const
{
    return errors_.empty() && hasStandaloneEmitter();
}

uint32_t SystemExportCompiler::materialIndex(const Emitter* emitter) const
{
    const int32_t material = static_cast<int32_t>(emitter->effectiveMaterial());
    return static_cast<uint32_t>(std::find(materials_.begin(), materials_.end(), material) - materials_.begin());
}

uint32_t SystemExportCompiler::meshIndex(const BlockConstruct* construct) const
{
    const auto it = std::find_if(meshes_.begin(), meshes_.end(),
                                 [construct](const MeshEntry& m) { return m.construct->isSameKind(*construct); });
    return static_cast<uint32_t>(it - meshes_.begin());
}

const std::vector<int32_t>& SystemExportCompiler::renderStyleIndices(const Emitter* emitter,
                                                                     const BlockConstruct* construct) const
{
    static const std::vector<int32_t> none;
    // The key is the pair of addresses, so another block of the same kind does not match. An
    // unregistered pair gets the shared empty table, which keeps the returned reference valid.
    const auto it = renderStyleTables_.find({emitter, construct});
    return it == renderStyleTables_.end() ? none : it->second;
}

uint32_t SystemExportCompiler::renderStyleIndex(const Emitter* emitter, const BlockConstruct* construct) const
{
    const int32_t material = static_cast<int32_t>(emitter->effectiveMaterial());
    const std::string texture = construct->texture();
    // Compares the material and texture values behind the indices, so neither needs to be looked
    // up beforehand. The first match wins.
    const auto it = std::find_if(renderStyles_.begin(), renderStyles_.end(), [&](const RenderStyle& style) {
        return style.numTextures > 0 && materials_[style.material] == material
            && textures_[style.textures[0]] == texture;
    });
    return static_cast<uint32_t>(it - renderStyles_.begin());
}

// Each error is kept once, however many emitters or paths run into it.
void SystemExportCompiler::addError(const ExportError& error)
{
    if (!hasError(error)) {
        errors_.push_back(error);
    }
}

// Null for an emitter that is not compiled. The pointer goes into emitters_ and is invalid once an
// entry is appended.
SystemExportCompiler::EmitterEntry* SystemExportCompiler::entryOf(const Emitter* emitter)
{
    const uint32_t index = emitterIndex(emitter);
    return index < emitters_.size() ? &emitters_[index] : nullptr;
}

uint16_t SystemExportCompiler::indexOfMaterial(int32_t material)
{
    return static_cast<uint16_t>(utils::indexOfOrAppend(materials_, material));
}

uint16_t SystemExportCompiler::indexOfTexture(const std::string& texture)
{
    return static_cast<uint16_t>(utils::indexOfOrAppend(textures_, texture));
}

uint32_t SystemExportCompiler::indexOfRenderStyle(const RenderStyle& style)
{
    return static_cast<uint32_t>(utils::indexOfOrAppend(renderStyles_, style));
}

bool SystemExportCompiler::onPath(const Emitter* emitter) const
{
    return std::find(path_.begin(), path_.end(), emitter) != path_.end();
}

} // namespace Plm
