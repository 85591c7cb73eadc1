/*
 * Keeps an effect in step with the effect it reflects, and copies emitters between effects by way
 * of the same machinery. Items of the two effects are paired by system id, while references inside
 * one effect go by item id, so a sync creates missing counterparts first, then points their
 * references at each other, then passes content down the chains of reflections. Saving and pasting
 * emitters build a scratch mirror, sync it, separate it and write it out. Both compare the
 * dangling references before and after, and throw before anything is written when the copying
 * broke one.
 */
#include "particle_layout_model/effect/system.h"

#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project_resource.h"

#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace Plm {

namespace {

using Uuid = boost::uuids::uuid;

bool contains(const std::vector<Uuid>& ids, const Uuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A source without an id, such as one that names a file, gives false.
bool namesById(const boost::optional<ReflSource>& source, const Uuid& id)
{
    return source && source->id && *source->id == id;
}

// A scratch copy of the effect whose content mirrors the source with fresh identities.
std::unique_ptr<System> mirrorOf(const System& source)
{
    // The path can stay empty: both callers separate the mirror, and that drops reflSource_.
    std::unique_ptr<System> mirror = System::createReflection(source, boost::filesystem::path());
    mirror->syncReflections(&source, ResourceMap());
    return mirror;
}

// The global parameter of the emitter that gives the input, or null.
const BlockGlobParam* paramOfInput(const Emitter& attached, const Connector& input)
{
    for (const BlockGlobParam& param : attached.globParamBlocks()) {
        // Number and value type must both agree, so a parameter whose type has changed no longer
        // answers for its old inputs.
        if (param.idWord() == static_cast<uint32_t>(input.index) && param.valueType() == input.type) {
            return &param;
        }
    }
    return nullptr;
}

// The input of the block that stands for the source block's input: the one of the counterpart
// (same system id, or same emitter id) of the source's parameter in the emitter the block
// attaches; none when there is none.
boost::optional<Connector> counterpartInput(const BlockParamEmitter& source, const Connector& input,
                                            const BlockParamEmitter& block)
{
    const Emitter* from = source.attachedEmitter();
    const Emitter* to = block.attachedEmitter();
    const BlockGlobParam* param = from ? paramOfInput(*from, input) : nullptr;
    if (!param || !to) {
        return boost::none;
    }
    for (const BlockGlobParam& candidate : to->globParamBlocks()) {
        // Either id is enough to pair the parameters, and the first match wins. The result carries
        // the candidate's own idWord: an input with index 3 in the source may come back with index
        // 7 here.
        if (candidate.valueType() == param->valueType()
            && (candidate.systemId() == param->systemId() || candidate.emitterId() == param->emitterId())) {
            return inputConnector(candidate.valueType(), static_cast<int32_t>(candidate.idWord()));
        }
    }
    return boost::none;
}

// The references of the emitter's blocks and links that lead nowhere in the effect.
void addDanglingReferences(const System& effect, const Emitter& emitter, std::vector<std::string>& lines)
{
    const std::string who = "\"" + emitter.name() + "\": ";
    for (const BlockParamEmitter& block : emitter.paramEmitterBlocks()) {
        const boost::optional<Uuid> attachedId = block.emitterId();
        const Emitter* attached = attachedId ? effect.findEmitter(*attachedId) : nullptr;
        if (attachedId && !attached) {
            lines.push_back(who + "a parameter-emitter block attaches an emitter that the effect does not hold.");
            // One line for the lost emitter is enough; without this step each input of the block
            // would add another.
            continue;
        }
        for (const Connector& input : block.connectors()) {
            // A block that attaches no emitter gets here too, and each input it still has is
            // reported, with an empty name in the quotes.
            if (!attached || !paramOfInput(*attached, input)) {
                lines.push_back(who + "a parameter-emitter block has an input for a parameter that \""
                                + (attached ? attached->name() : std::string()) + "\" does not have.");
            }
        }
    }
    for (uint32_t i = 0; i < emitter.numLinks(); ++i) {
        const Link& link = emitter.linkAt(i);
        const Block* output = emitter.findBlock(link.output.blockId);
        const Block* input = emitter.findBlock(link.input.blockId);
        // The checks stop at the first that fails, so one link adds at most one line even when
        // both its ends are wrong.
        if (!output || !input) {
            lines.push_back(who + "a link ends at a block that the emitter does not hold.");
        } else if (!output->indexOfConnector(link.output.connector)) {
            lines.push_back(who + "a link starts at an output that its block does not have.");
        } else if (!input->indexOfConnector(link.input.connector)) {
            lines.push_back(who + "a link ends at an input that its block does not have.");
        }
    }
    for (const Block& block : emitter.allBlocks()) {
        const BlockParamUserUpdater* updater = block.asParamUserUpdater();
        if (updater && !emitter.findBlock(updater->paramId())) {
            lines.push_back(who + "an updater updates a parameter that the emitter does not hold.");
        }
        const boost::optional<ReflSource>& source = block.reflSource();
        // The named block may sit in this emitter or elsewhere in the effect, so both lookups must
        // fail. Sources without an id are not checked.
        if (source && source->id && !emitter.findBlock(*source->id) && !effect.findBlock(*source->id)) {
            lines.push_back(who + "a block reflects a block that the effect does not hold.");
        }
    }
    const boost::optional<ReflSource>& source = emitter.reflectionSource();
    if (source && source->id && !effect.findEmitter(*source->id)) {
        lines.push_back(who + "it reflects an emitter that the effect does not hold.");
    }
}

// Refuses a copy with the first line of `after` that `before` does not hold as often: what the
// copying broke, as against what its source had broken already.
void refuseNewDanglingReferences(std::vector<std::string> before, const std::vector<std::string>& after)
{
    for (const std::string& line : after) {
        const auto known = std::find(before.begin(), before.end(), line);
        if (known == before.end()) {
            throw System::DanglingReference(line);
        }
        // A known line excuses one line only: with x once in before and twice in after, the first
        // x uses it up and the second throws.
        before.erase(known);
    }
}

// The name when it is not taken, else the name without a trailing " (n)" followed by " (k)",
// k the first number from 1 that gives a name not taken.
std::string freeName(const std::string& name, const std::set<std::string>& taken)
{
    if (taken.count(name) == 0) {
        return name;
    }
    std::string base = name;
    const size_t open = name.rfind(" (");
    // For "Smoke (2)" open is 5 and the size 9, which passes 9 > 8, and "2" is the part tested for
    // digits. "Smoke ()" has size 8 and stays whole. The cast is needed because isdigit is
    // undefined for negative char values.
    if (open != std::string::npos && name.size() > open + 3 && name.back() == ')'
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(open) + 2, name.end() - 1,
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        base = name.substr(0, open);
    }
    // Counting restarts at 1 whatever number was cut off: with "Smoke" and "Smoke (2)" taken, a
    // new "Smoke (2)" becomes "Smoke (1)".
    for (unsigned k = 1;; ++k) {
        std::string candidate = base + " (" + std::to_string(k) + ")";
        if (taken.count(candidate) == 0) {
            return candidate;
        }
    }
}

} // namespace

// Copies the source, marks the copy with the path it reflects and then applies the overrides.
// Syncing is a separate step, done by syncReflections.
std::unique_ptr<System> System::createReflection(const System& source, const boost::filesystem::path& path)
{
    auto reflection = std::make_unique<System>(source);
    reflection->reflSource_ = path;
    reflection->applyOverrides();
    return reflection;
}

// Works from the outside in: the source effect, then block resources, then emitters, then the
// inputs of parameter-emitter blocks. The source may be null; then only reflections of files and
// those within the effect are brought up to date.
void System::syncReflections(const System* source, const ResourceMap& resources)
{
    // Matched against itself, the effect would find each item as its own counterpart, so it counts
    // as having no source.
    if (source == this) {
        source = nullptr;
    }
    if (source) {
        syncFromSource(*source);
    }
    std::vector<Uuid> visited;
    // The loop walks a copy of the ids and looks each one up afresh, so it stays valid if a sync
    // changes the list.
    for (const Uuid& id : std::vector<Uuid>(blockResourceIds_)) {
        Block* block = blockResources_->findObject(id);
        if (!block) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = block->reflSource();
        if (reflSource && reflSource->id) {
            continue; // synced from the block it names
        }
        // Sources with an id have left the loop above, so one that gets here has to hold a path.
        const Block* sourceBlock = reflSource ? findBlockAt(resources, *reflSource->path) : nullptr;
        syncBlockChain(source, sourceBlock, *block, visited);
    }
    // The chains are walked once before and once after the attached-emitter blocks are refreshed.
    // Each call starts with an empty visited list, so the second pass does not skip what the first
    // one synced. Inputs are bound last, when the emitters have their content.
    syncEmitterChains(source, resources);
    refreshAttachedEmitterBlocks();
    syncEmitterChains(source, resources);
    bindAttachedInputs(source, resources);
}

// The same parameter can have a different number in an emitter and in its counterpart, so a link
// taken over from the source may name an input by the source's number. Such links are moved to the
// matching input here, then outdated inputs are rebuilt.
void System::bindAttachedInputs(const System* source, const ResourceMap& resources)
{
    for (Emitter& emitter : *emitters_) {
        const Emitter* counterpart = source ? source->findEmitterBySystemId(emitter.systemId()) : nullptr;
        const Emitter* direct = nullptr;
        // Besides its counterpart in the source effect, an emitter can have a direct origin: the
        // emitter it reflects, found by id in this effect or by path through the resources.
        if (const boost::optional<ReflSource>& reflSource = emitter.reflectionSource()) {
            direct = reflSource->id ? findEmitter(*reflSource->id) : findEmitterAt(resources, *reflSource->path);
        }
        // An emitter with no origin other than itself has no foreign numbers to translate.
        if ((counterpart && counterpart != &emitter) || (direct && direct != &emitter)) {
            emitter.rekeyAttachedInputLinks([&](const BlockParamEmitter& block, const Connector& input) {
                const std::vector<Connector> inputs = block.attachedInputs();
                // An input that is among the attached inputs already needs no new key.
                if (std::find(inputs.begin(), inputs.end(), input) != inputs.end()) {
                    return boost::optional<Connector>();
                }
                // The counterpart is asked first, by system id; the direct origin is only the
                // fallback and is matched by emitter id.
                const Block* from = counterpart ? counterpart->findBlockBySystemId(block.systemId()) : nullptr;
                if (!from && direct) {
                    // The cast picks the emitterId of Block, the block's own identity. The one of
                    // BlockParamEmitter gives the emitter that the block attaches.
                    from = direct->findBlockByEmitterId(static_cast<const Block&>(block).emitterId());
                }
                const BlockParam* param = from ? from->asParam() : nullptr;
                const BlockParamEmitter* sourceBlock = param ? param->asParamEmitter() : nullptr;
                return sourceBlock ? counterpartInput(*sourceBlock, input, block) : boost::none;
            });
        }
        // This runs after the rekeying, which goes by the inputs the links still name. The
        // comparison spares blocks that are up to date, so a sync with nothing new rebuilds
        // nothing.
        for (BlockParamEmitter& block : emitter.paramEmitterBlocks()) {
            if (block.connectors() != block.attachedInputs()) {
                block.rebuildInputs();
            }
        }
    }
}

void System::syncEmitterChains(const System* source, const ResourceMap& resources)
{
    // One list serves all chains of the pass, so an emitter is synced at most once in it.
    std::vector<Uuid> visited;
    for (const Uuid& id : std::vector<Uuid>(emitterIds_)) {
        Emitter* emitter = findEmitter(id);
        if (!emitter) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = emitter->reflectionSource();
        if (reflSource && reflSource->id) {
            continue; // synced from the emitter it names
        }
        const Emitter* sourceEmitter = reflSource ? findEmitterAt(resources, *reflSource->path) : nullptr;
        syncEmitterChain(source, sourceEmitter, *emitter, resources, visited);
    }
}

// Updates the block, then goes depth first into the block resources that name it by id. If B
// reflects A and C reflects B, the order is A, B, C, so each takes content that is already
// current. The visited list ends the recursion when the references form a ring.
void System::syncBlockChain(const System* source, const Block* sourceBlock, Block& block, std::vector<Uuid>& visited)
{
    if (contains(visited, block.id())) {
        return;
    }
    visited.push_back(block.id());
    block.updateReflection(source, nullptr, sourceBlock);
    for (const Uuid& id : std::vector<Uuid>(blockResourceIds_)) {
        Block* next = blockResources_->findObject(id);
        if (next && namesById(next->reflSource(), block.id())) {
            syncBlockChain(source, &block, *next, visited);
        }
    }
}

// The same walk as syncBlockChain, for emitters. At the head of a chain sourceEmitter comes from a
// file or is null; further down it is the emitter synced just before.
void System::syncEmitterChain(const System* source, const Emitter* sourceEmitter, Emitter& emitter,
                              const ResourceMap& resources, std::vector<Uuid>& visited)
{
    if (contains(visited, emitter.id())) {
        return;
    }
    visited.push_back(emitter.id());
    emitter.syncReflection(source, sourceEmitter, resources);
    for (const Uuid& id : std::vector<Uuid>(emitterIds_)) {
        Emitter* next = findEmitter(id);
        if (next && namesById(next->reflectionSource(), emitter.id())) {
            syncEmitterChain(source, &emitter, *next, resources, visited);
        }
    }
}

void System::syncFromSource(const System& source)
{
    // Content is copied only when the source's revision differs from the one seen last, or on the
    // first sync.
    if (!syncedRevision_ || *syncedRevision_ != source.revision()) {
        syncedRevision_ = source.revision();
        fixedFpsProp_.assign(source.fixedFpsProp_);
        fpsProp_.assign(source.fpsProp_);
        seedTypeProp_.assign(source.seedTypeProp_);
        fixedSeedProp_.assign(source.fixedSeedProp_);
        presimTimeProp_.assign(source.presimTimeProp_);
        presimFpsProp_.assign(source.presimFpsProp_);
        legacySortingProp_.assign(source.legacySortingProp_);
        systemSortingProp_.assign(source.systemSortingProp_);
        systemBlendingProp_.assign(source.systemBlendingProp_);
        maxAgeSortingProp_.assign(source.maxAgeSortingProp_);

        // Reflected resources whose counterpart left the source go.
        for (size_t i = 0; i < reflectedResources_.size();) {
            // The index advances only when an entry stays, because erasing moves the next one into
            // its place: dropping b from a, b, c at index 1 leaves c at index 1. An id that no
            // longer has a resource is dropped too.
            const Uuid id = reflectedResources_[i];
            SystemResource* resource = findSystemResource(id);
            bool stays = false;
            if (SystemResourceBlock* blockResource = resource ? resource->asBlockResource() : nullptr) {
                stays = source.findBlockResourceBySystemId(blockResource->block().systemId()) != nullptr;
            } else if (SystemResourceEmitter* emitterResource = resource ? resource->asEmitterResource() : nullptr) {
                stays = source.findEmitterBySystemId(emitterResource->emitter().systemId()) != nullptr;
            }
            if (stays) {
                ++i;
                continue;
            }
            // The references must be cut while the resource still exists, since its id is read
            // from the emitter or block it holds.
            if (resource) {
                unlinkReflectionsTo(*resource);
            }
            reflectedResources_.erase(reflectedResources_.begin() + static_cast<std::ptrdiff_t>(i));
            const auto it = resources_.find(id);
            if (it != resources_.end()) {
                // The entry leaves the map before the object is destroyed, so its destructor runs
                // when resources_ no longer lists it.
                std::unique_ptr<SystemResource> removed = std::move(it->second);
                resources_.erase(it);
                removed.reset();
            }
            syncIdLists();
        }

        for (const Uuid& id : source.blockResourceIds_) {
            const SystemResource* sourceResource = source.findSystemResource(id);
            const SystemResourceBlock* sourceBlock =
                sourceResource ? const_cast<SystemResource*>(sourceResource)->asBlockResource() : nullptr;
            // An item with this system id is here already, so a repeated sync adds no second
            // counterpart.
            if (!sourceBlock || findBlockResourceBySystemId(sourceBlock->block().systemId())) {
                continue;
            }
            const Block& original = sourceBlock->block();
            // The clone is given the original's system id, by which later syncs find it again.
            auto counterpart = std::make_unique<SystemResourceBlock>(
                original.cloneForReflection(boost::none, original.systemId()));
            counterpart->rename(sourceBlock->name());
            counterpart->setSystem(this);
            // The id is taken before the move, which leaves counterpart null, and is needed again
            // for reflectedResources_.
            const Uuid newId = counterpart->id();
            resources_.emplace(newId, std::move(counterpart));
            reflectedResources_.push_back(newId);
        }
        syncIdLists();

        for (const Uuid& id : source.emitterIds_) {
            const Emitter* original = source.findEmitter(id);
            if (!original || findEmitterBySystemId(original->systemId())) {
                continue;
            }
            auto counterpart = std::make_unique<SystemResourceEmitter>(Emitter::cloneKeepingSystemId(*original));
            counterpart->setSystem(this);
            const Uuid newId = counterpart->id();
            resources_.emplace(newId, std::move(counterpart));
            reflectedResources_.push_back(newId);
        }
        syncIdLists();

        // The key is the position of the counterpart in the source, so the order there carries
        // over. An item that only this effect has gets no key.
        emitters_->sortByKey([this, &source](const Uuid& id) -> boost::optional<uint32_t> {
            const Emitter* emitter = findEmitter(id);
            const Emitter* original = emitter ? source.findEmitterBySystemId(emitter->systemId()) : nullptr;
            return original ? source.emitters_->find(original->id()) : boost::none;
        });
        blockResources_->sortByKey([this, &source](const Uuid& id) -> boost::optional<uint32_t> {
            const Block* block = blockResources_->findObject(id);
            const Block* original = block ? source.findBlockResourceBySystemId(block->systemId()) : nullptr;
            return original ? source.blockResources_->find(original->id()) : boost::none;
        });
        touch(true);
    }
    // Runs even when the revision is unchanged, so references altered on this side are put right
    // as well.
    syncInternalReflections(source);
}

// Example: in the source, emitter B reflects A. Here the items with the system ids of B and A are
// B' and A', and B' is made to reflect the id of A', never that of A, which means nothing in this
// effect.
void System::syncInternalReflections(const System& source)
{
    // Each item of the source that reflects another item of the source by id: its counterpart
    // here reflects the counterpart of that item. A source that names a file is left as it is.
    // Sources that hold the right value already are not set again, so a sync with nothing new
    // changes nothing.
    for (const Uuid& id : source.blockResourceIds_) {
        const Block* original = source.blockResources_->findObject(id);
        Block* mine = original ? findBlockResourceBySystemId(original->systemId()) : nullptr;
        if (!mine) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = original->reflSource();
        if (!reflSource) {
            if (mine->reflSource()) {
                mine->setReflSource(boost::none);
            }
            continue;
        }
        if (!reflSource->id) {
            continue;
        }
        // A source that belongs to a project resource is searched through it, which can reach
        // blocks beyond the source effect.
        const ProjectResource* sourceHolder = source.resource();
        const Block* named =
            sourceHolder ? sourceHolder->findBlock(*reflSource->id) : source.findBlock(*reflSource->id);
        // The counterpart of the named block shares its system id.
        const Block* target = named ? findBlockBySystemId(named->systemId()) : nullptr;
        const boost::optional<ReflSource> wanted = target ? ReflSource{boost::none, target->id()} : ReflSource{};
        // Without a counterpart for the named block, the present reference stays as it is.
        if (target && mine->reflSource() != wanted) {
            mine->setReflSource(wanted);
        }
    }
    for (const Uuid& id : source.emitterIds_) {
        const Emitter* original = source.findEmitter(id);
        Emitter* mine = original ? findEmitterBySystemId(original->systemId()) : nullptr;
        if (!mine) {
            continue;
        }
        const boost::optional<ReflSource>& reflSource = original->reflectionSource();
        if (!reflSource) {
            if (mine->reflectionSource()) {
                mine->setReflectionSource(boost::none);
            }
            continue;
        }
        if (!reflSource->id) {
            continue;
        }
        const Emitter* named = source.findEmitter(*reflSource->id);
        const Emitter* target = named ? findEmitterBySystemId(named->systemId()) : nullptr;
        // Two emitters of the source that share a system id lead to the same counterpart, which
        // must not be made to reflect itself.
        if (target && target != mine) {
            const boost::optional<ReflSource> wanted = ReflSource{boost::none, target->id()};
            if (mine->reflectionSource() != wanted) {
                mine->setReflectionSource(wanted);
            }
        }
    }
}

// Turns the reflection into an effect of its own. Block resources get new system ids, so they no
// longer pair with those of the source, and the reflected emitters resolve their content before
// the list that names them is cleared.
void System::separate(const ResourceMap& resources)
{
    for (Block& block : *blockResources_) {
        block.renewSystemId();
    }
    for (const Uuid& id : std::vector<Uuid>(reflectedResources_)) {
        // The list holds block resources as well; findEmitter gives null for those and they are
        // passed over.
        if (Emitter* emitter = findEmitter(id)) {
            emitter->resolveReflection(*this, resources);
        }
    }
    reflSource_ = boost::none;
    reflectedResources_.clear();
    touch(false);
}

// Has to be called while the resource is still held. Emitters of this effect's own that reflect a
// leaving emitter are separated; reflected ones are skipped. For a leaving block the references
// are cleared instead, in other block resources and inside all emitters.
void System::unlinkReflectionsTo(const SystemResource& resource)
{
    // The cast is needed only because the as... methods are not const.
    SystemResource& held = const_cast<SystemResource&>(resource);
    if (SystemResourceEmitter* emitterResource = held.asEmitterResource()) {
        const Uuid emitterId = emitterResource->emitter().id();
        for (const Uuid& id : std::vector<Uuid>(emitterIds_)) {
            Emitter* emitter = findEmitter(id);
            if (emitter && id != emitterId && !isReflectedResource(id)
                && namesById(emitter->reflectionSource(), emitterId)) {
                emitter->separate();
            }
        }
        return;
    }
    const SystemResourceBlock* blockResource = held.asBlockResource();
    if (!blockResource) {
        return;
    }
    const Uuid blockId = blockResource->block().id();
    for (const auto& [id, other] : resources_) {
        SystemResourceBlock* otherBlock = other->asBlockResource();
        if (!otherBlock || isReflectedResource(id)) {
            continue;
        }
        if (namesById(otherBlock->block().reflSource(), blockId)) {
            otherBlock->block().setReflSource(boost::none);
        }
    }
    for (Emitter& emitter : *emitters_) {
        emitter.clearReflectionsOf(blockId);
    }
}

// Within the same effect or project resource the source is named by id, otherwise by a relative
// path, for which both sides need a resource with a handler. Returns null when no such path exists
// or the resource cannot be added.
Emitter* System::addEmitterReflection(const Emitter& source)
{
    ReflSource reflSource;
    const ProjectResource* sourceHolder = source.resource();
    if (source.system() == this || (resource_ && sourceHolder == resource_)) {
        reflSource.id = source.id();
    } else {
        if (!resource_ || !sourceHolder || !resource_->handler() || !sourceHolder->handler()) {
            return nullptr;
        }
        reflSource = resource_->makeReflSource(source);
        if (!reflSource.path || reflSource.path->empty()) {
            return nullptr; // no relative path leads to the source's file
        }
    }
    auto holder = std::make_unique<SystemResourceEmitter>(Emitter::createReflection(source, reflSource));
    // The pointer is taken before the holder is moved away; it is returned only when the effect
    // accepted the holder.
    Emitter* added = &holder->emitter();
    return addEmitterResource(std::move(holder)) ? added : nullptr;
}

// Unknown ids are skipped and repeated ones count once. The effect itself is left unchanged, as
// the work is done on the scratch mirror.
void System::saveEmitters(Sl::RevisionSaver& saver, const std::vector<Uuid>& ids) const
{
    std::unique_ptr<System> scratch = mirrorOf(*this);
    std::vector<Uuid> copied;
    for (const Uuid& id : ids) {
        const Emitter* emitter = findEmitter(id);
        const Emitter* counterpart = emitter ? scratch->findEmitterBySystemId(emitter->systemId()) : nullptr;
        if (counterpart && !contains(copied, counterpart->id())) {
            copied.push_back(counterpart->id());
        }
    }
    // The ids to keep are gathered first, while system ids still pair the mirror with this effect.
    // Emitters not asked for are removed only afterwards, so one that a chosen emitter reflects is
    // still there while the content is resolved.
    scratch->separate(ResourceMap());
    for (const Uuid& id : std::vector<Uuid>(scratch->emitterIds_)) {
        if (!contains(copied, id)) {
            scratch->removeResource(id);
        }
    }
    // The first list covers just the chosen emitters, plus all block resources, so a fault in an
    // emitter left out cannot excuse a new one.
    refuseNewDanglingReferences(danglingReferences(ids), scratch->danglingReferences());
    scratch->writeEmitterCopy(saver);
}

// Loads the copy into an effect of its own, cleans it through a mirror and only then adds it here.
// A refusal throws before this effect has been changed.
void System::pasteEmitters(Sl::RevisionLoader& loader)
{
    System pasted(name_);
    pasted.loadEmitters(loader);
    // The mirror matches items by system id: a copy that repeats one (damaged, or made by hand)
    // would lose all but the first of them.
    pasted.makeSystemIdsUnique();
    std::unique_ptr<System> scratch = mirrorOf(pasted);
    scratch->separate(ResourceMap());
    // This has to come before the renaming below: the lines contain emitter names, so an old fault
    // under a new name would look like a new one.
    refuseNewDanglingReferences(pasted.danglingReferences(), scratch->danglingReferences());

    std::set<std::string> taken;
    for (const Emitter& emitter : *emitters_) {
        taken.insert(emitter.name());
    }
    for (Emitter& emitter : *scratch->emitters_) {
        const std::string name = freeName(emitter.name(), taken);
        if (name != emitter.name()) {
            emitter.setName(name);
        }
        // Names given out count as taken too: pasting two emitters "Smoke" beside an existing one
        // gives "Smoke (1)" and "Smoke (2)".
        taken.insert(name);
    }

    std::vector<uint8_t> bytes;
    {
        // Objects hand out shared savers and loaders of themselves: both live in shared pointers.
        const auto saver = Sl::makeRevisionSaver(&bytes);
        scratch->writeEmitterCopy(*saver);
    }
    const auto copy = Sl::makeRevisionLoader(bytes.data(), bytes.size());
    loadEmitters(*copy);
    touch(true);
}

std::vector<std::string> System::danglingReferences() const
{
    return danglingReferences(emitterIds_);
}

// Lines follow the order of emitterIds_, not that of the argument. Block resources are checked
// whichever emitters are asked for.
std::vector<std::string> System::danglingReferences(const std::vector<Uuid>& emitterIds) const
{
    std::vector<std::string> lines;
    for (const Uuid& id : emitterIds_) {
        const Emitter* emitter = findEmitter(id);
        if (emitter && contains(emitterIds, id)) {
            addDanglingReferences(*this, *emitter, lines);
        }
    }
    for (const Block& block : *blockResources_) {
        const boost::optional<ReflSource>& source = block.reflSource();
        if (source && source->id && !findBlock(*source->id)) {
            lines.push_back("A block resource reflects a block that the effect does not hold.");
        }
    }
    return lines;
}

} // namespace Plm
