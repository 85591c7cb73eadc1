/*
 * Implements the block that attaches another emitter of the same effect and feeds that emitter's
 * global parameters. The attached emitter is held by id and looked up in the effect on each use,
 * so it may vanish at any time and every lookup allows for null. The inputs are a snapshot of its
 * parameters, taken by rebuildInputs and compared with the live list by attachedEmitterEnabled.
 * Compiling emits the input chains first, then numbered operations that refer back to this block.
 * The free functions at the end serve callers that know the class just by a forward declaration.
 */
#include "particle_layout_model/blocks/param/block_param_emitter.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/reflection/reflection_sources.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include "serializer/loader.h"

namespace Plm {

namespace {

using Uuid = boost::uuids::uuid;
using OptionalUuid = boost::optional<Uuid>;

// Revision 1 stored the material and sorting modes after the draw order.
constexpr uint32_t ModesRevision = 1;

// The mode enums name no values, so the defaults are cast from their stored code.
constexpr auto DefaultMaterialMode = static_cast<BlockParamEmitter::AttachedMaterialMode>(1);
constexpr auto DefaultSortingMode = static_cast<BlockParamEmitter::AttachedSortingMode>(1);

// The emitter of the block's effect that stands for the emitter with the id in the source's
// effect (the one with the same system id); none when either is missing.
OptionalUuid translateEmitterId(const Block& source, const Uuid& sourceEmitterId, const Block& target)
{
    // Ids differ between effects, so the lookup goes from source id to emitter, to its system id,
    // to the counterpart in the target's effect. Any missing link yields none.
    const System* sourceEffect = source.system();
    const Emitter* sourceEmitter = sourceEffect ? sourceEffect->findEmitter(sourceEmitterId) : nullptr;
    const System* effect = target.system();
    const Emitter* counterpart = (sourceEmitter && effect) ? effect->findEmitterBySystemId(sourceEmitter->systemId())
                                                           : nullptr;
    return counterpart ? OptionalUuid(counterpart->id()) : OptionalUuid();
}

} // namespace

const auto& BlockParamEmitter::propList()
{
    using B = BlockParamEmitter;
    // The material and sorting modes are left out because only revision 1 bodies hold them; each
    // place that handles the list must treat them separately.
    static const PropList list(propField("emitter_id", &B::emitterId_, OptionalUuid()),
                               propField("on_terminate", &B::onTerminate_, false),
                               propField("draw_order", &B::drawOrder_, EnumDrawOrder::AfterParent));
    return list;
}

BlockParamEmitter::BlockParamEmitter()
{
    propList().initialise(*this);
    materialMode_.initialise(DefaultMaterialMode, ExternalMode::Internal);
    sortingMode_.initialise(DefaultSortingMode, ExternalMode::Internal);
}

// The base is default-built and just the properties are taken from the other block; the inputs are
// not rebuilt here.
BlockParamEmitter::BlockParamEmitter(const BlockParamEmitter& other)
    : BlockKind()
{
    propList().copy(*this, other);
    materialMode_.copyFrom(other.materialMode_);
    sortingMode_.copyFrom(other.sortingMode_);
}

void BlockParamEmitter::setEmitterId(const boost::optional<OptionalUuid>& id)
{
    // The argument has two levels: an empty outer optional clears the override, while a set outer
    // with an empty inner overrides with no emitter.
    emitterId_.setOverride(id);
    rebuildInputs();
}

Emitter* BlockParamEmitter::attachedEmitter() const
{
    const OptionalUuid id = emitterId();
    // Without an id the effect is not asked for at all, which also keeps the dereference below
    // valid.
    const System* effect = id ? system() : nullptr;
    return effect ? effect->findEmitter(*id) : nullptr;
}

std::vector<Connector> BlockParamEmitter::attachedInputs() const
{
    std::vector<Connector> inputs;
    if (const Emitter* attached = attachedEmitter()) {
        const IdList<BlockGlobParam>& params = attached->globParamBlocks();
        inputs.reserve(params.size());
        for (const BlockGlobParam& param : params) {
            // The key is the id word reinterpreted as signed, so a word of 0x80000000 or more
            // becomes a negative key.
            inputs.push_back(inputConnector(param.valueType(), static_cast<int32_t>(param.idWord())));
        }
    }
    return inputs;
}

void BlockParamEmitter::rebuildInputs()
{
    // The new connectors must be in place before the touch announces the change.
    setConnectors(attachedInputs());
    touch(true);
}

uint32_t BlockParamEmitter::attachedGlobalParamId(unsigned int index) const
{
    const Emitter* attached = attachedEmitter();
    // The index is checked against the live parameter list, which can be shorter than the inputs
    // built earlier.
    if (!attached || index >= attached->globParamBlocks().size()) {
        return 0;
    }
    return attached->globParamBlocks().get(index).idWord();
}

std::string BlockParamEmitter::attachedGlobalParamName(int32_t key) const
{
    if (const Emitter* attached = attachedEmitter()) {
        for (const BlockGlobParam& param : attached->globParamBlocks()) {
            // Casting the key back to unsigned undoes the cast made when the input was built, so
            // negative keys match too.
            if (param.idWord() == static_cast<uint32_t>(key)) {
                return param.name();
            }
        }
    }
    return {};
}

bool BlockParamEmitter::attachedEmitterEnabled() const
{
    const Emitter* attached = attachedEmitter();
    if (!attached || !attached->enabled()) {
        return false;
    }
    // Each input must still name the attached emitter's global parameter of its place: an input
    // beyond them, or of another parameter, would be written for a parameter that is gone.
    const IdList<BlockGlobParam>& params = attached->globParamBlocks();
    // Having fewer inputs than parameters passes: with 2 inputs and 3 parameters just the first
    // two are compared. This check also keeps params.get(i) in range below.
    if (numConnectors() > params.size()) {
        return false;
    }
    for (uint32_t i = 0; i < numConnectors(); ++i) {
        const BlockGlobParam& param = params.get(i);
        // The comparison is by position, so reordered parameters fail even when the same set is
        // present, until the inputs are rebuilt.
        if (connectorAt(i) != inputConnector(param.valueType(), static_cast<int32_t>(param.idWord()))) {
            return false;
        }
    }
    return true;
}

void BlockParamEmitter::compileInit(ExportChainBuilder& init, ExportChainBuilder& initBurst) const
{
    // The compiler of the first chain decides for both; without one, or if it refuses the block,
    // neither chain is changed.
    EmitterExportCompilerBase* compiler = init.compiler();
    if (!compiler || !checkExport(*compiler)) {
        return;
    }
    // Both chains forget their visited blocks first, so that this block's inputs are compiled
    // afresh for it.
    init.clearVisiting();
    initBurst.clearVisiting();
    compileInputs(init, &Block::compileForInit);
    compileInputs(initBurst, &Block::compileForInit);
    // The attachment comes before its parameters. With two inputs each chain receives operations
    // 0, 100 and 101, after the code of the inputs.
    init.addOperation(*this, AttachOperation);
    initBurst.addOperation(*this, AttachOperation);
    for (uint32_t i = 0; i < numConnectors(); ++i) {
        init.addOperation(*this, FirstParamOperation + i);
        initBurst.addOperation(*this, FirstParamOperation + i);
    }
}

void BlockParamEmitter::compileUpdate(ExportChainBuilder& update) const
{
    EmitterExportCompilerBase* compiler = update.compiler();
    if (!compiler || !checkExport(*compiler)) {
        return;
    }
    update.clearVisiting();
    compileInputs(update, &Block::compileForUpdate);
    for (uint32_t i = 0; i < numConnectors(); ++i) {
        // Parameters are written before the attachment is updated, the reverse of the init order:
        // two inputs give 100, 101 and then 1.
        update.addOperation(*this, FirstParamOperation + i);
    }
    update.addOperation(*this, UpdateOperation);
}

void BlockParamEmitter::updateConnectors() {}

void BlockParamEmitter::syncReflection(const ReflectionSources& sources)
{
    // Saved up front because the merge below may clear the override; it is put back at the end,
    // including an override that names no emitter.
    const boost::optional<OptionalUuid> ownOverride = emitterId_.overrideValue();
    const auto* systemSource = dynamic_cast<const BlockParamEmitter*>(sources.systemSource);
    const auto* emitterSource = dynamic_cast<const BlockParamEmitter*>(sources.emitterSource);
    if (systemSource) {
        if (const OptionalUuid attached = systemSource->emitterId()) {
            // The system source belongs to another effect, so its id means nothing here until
            // translated; with no counterpart the default becomes no emitter.
            emitterId_.setDefault(translateEmitterId(*systemSource, *attached, *this));
        } else {
            emitterId_.setOverride(boost::none);
        }
    }
    // The emitter source counts when there is no system source, or when it has an override of its
    // own, which then replaces the default set above. Its id is taken untranslated.
    if (emitterSource && (!systemSource || emitterSource->emitterId_.hasOverride())) {
        emitterId_.setDefault(emitterSource->emitterId());
    }
    if (ownOverride) {
        emitterId_.setOverride(ownOverride);
    }
    mergeReflectedProp(*this, sources, &BlockParamEmitter::onTerminate_);
    mergeReflectedProp(*this, sources, &BlockParamEmitter::drawOrder_);
    mergeReflectedProp(*this, sources, &BlockParamEmitter::materialMode_);
    mergeReflectedProp(*this, sources, &BlockParamEmitter::sortingMode_);
}

void BlockParamEmitter::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    propList().load(*this, loader);
    // Revision 1 bodies continue with the two modes, which must be read in this order straight
    // after the listed properties.
    if (group.version == ModesRevision) {
        materialMode_.load(loader);
        sortingMode_.load(loader);
        return;
    }
    // Other revisions carry no modes, so both return to their defaults. The external flag is read
    // back and passed on, since initialise would otherwise need a fixed choice and could lose it.
    materialMode_.initialise(DefaultMaterialMode,
                             materialMode_.isExternal() ? ExternalMode::External : ExternalMode::Internal);
    sortingMode_.initialise(DefaultSortingMode,
                            sortingMode_.isExternal() ? ExternalMode::External : ExternalMode::Internal);
}

boost::optional<boost::uuids::uuid> attachedEmitterId(const BlockParamEmitter& block)
{
    return block.emitterId();
}

void detachEmitter(BlockParamEmitter& block)
{
    // The outer optional is set and the inner empty, so this overrides with no emitter; passing a
    // plain none would instead bring back the default, which may name one.
    block.setEmitterId(boost::make_optional(OptionalUuid()));
}

void rebuildAttachedInputs(BlockParamEmitter& block)
{
    block.rebuildInputs();
}

int attachedMaterialMode(const BlockParamEmitter& block)
{
    return static_cast<int>(block.materialMode());
}

bool drawsBeforeParent(const BlockParamEmitter& block)
{
    return block.drawOrder() == BlockParamEmitter::EnumDrawOrder::BeforeParent;
}

// Instantiates the shared kind code here, where block_kind_impl.h and the property list are both
// visible.
template class BlockKind<BlockParamEmitter, BlockParam>;

} // namespace Plm
