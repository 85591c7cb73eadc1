/*
 * Keeps an emitter in step with the emitters it reflects. Two sources can feed it: the
 * counterpart, found by system id in the source effect, and the direct source, whose blocks are
 * matched by emitter id. syncReflection compares their revisions, then takes over properties,
 * blocks, parameter order, block sources and links, with the direct source applied after the
 * counterpart. Blocks and links taken over are recorded in reflBlocks_ and reflLinks_, which tell
 * them from own content. separate and resolveReflection turn reflected content into own content,
 * the first without condition, the second depending on what the direct source still holds.
 */
#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/guide/core/emitter_guide.h"

#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include <algorithm>
#include <set>

namespace Plm {

namespace {

using Uuid = boost::uuids::uuid;

bool contains(const std::vector<Uuid>& ids, const Uuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Sets the flag for the scope, also when it ends by an exception.
class FlagScope {
public:
    // The end of the scope writes false, not the earlier value, so scopes on the same flag must
    // not be nested.
    explicit FlagScope(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~FlagScope() { flag_ = false; }
    // A copy would clear the flag at its own end, while the first scope is still running.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// The block with the id in the resource that holds the emitter; without a resource, in its
// effect, else in the emitter itself.
const Block* findBlockNear(const Emitter& emitter, const Uuid& id)
{
    // The widest holder present decides alone: a block not found there is not searched for again
    // in the effect or the emitter.
    if (const ProjectResource* holder = emitter.resource()) {
        return holder->findBlock(id);
    }
    if (const System* effect = emitter.system()) {
        return effect->findBlock(id);
    }
    return emitter.findBlock(id);
}

// A parameter updater whose value type is not float, as the reflection remaps them.
BlockParamUserUpdater* typedUpdater(Block& block)
{
    // Null stands both for a block that is no user updater and for a float updater, so callers
    // need a single test.
    BlockParamUserUpdater* updater = block.asParamUserUpdater();
    return updater && updater->type() != EnumConnectorType::Float ? updater : nullptr;
}

// Sets the block's reflection source unless it holds that one already.
void setReflSourceIfDifferent(Block& block, const boost::optional<ReflSource>& source)
{
    if (block.reflSource() != source) {
        block.setReflSource(source);
    }
}

// Ids of the blocks in "all_blocks" order, taken before a walk that may change the blocks.
std::vector<Uuid> blockIds(const Emitter& emitter)
{
    // Returned by value, so erasing or adding blocks does not disturb a walk over the ids. Walkers
    // look each id up again with findBlock.
    return emitter.allBlocks().ids();
}

} // namespace

// Cuts the reflection of own blocks that name the given block as their source. Blocks listed in
// reflBlocks_ are passed over, since syncBlockReflSources sets their source from the emitter they
// came from. Sources that hold a path and no id do not match.
void Emitter::clearReflectionsOf(const Uuid& blockId)
{
    for (const auto& [id, block] : blocks_) {
        const boost::optional<ReflSource>& source = block->reflSource();
        if (source && source->id && *source->id == blockId
            && std::find(reflBlocks_.begin(), reflBlocks_.end(), id) == reflBlocks_.end()) {
            block->setReflSource(boost::none);
        }
    }
}

void Emitter::setReflectionSource(const boost::optional<ReflSource>& source)
{
    // An empty source is stored as none, so that code finding reflSource_ set can count on a path
    // or an id; resolveReflection reads the id unchecked when there is no path.
    reflSource_ = source && !source->isEmpty() ? source : boost::none;
    renewRevisions();
    notify(false, false);
}

void Emitter::separate()
{
    reflSource_ = boost::none;
    // Reflected links go in front of the own ones, which changes the numbering of linkAt: own [a]
    // and reflected [r1, r2] become [r1, r2, a], so a moves from index 0 to 2. Indices held from
    // before the call no longer fit.
    links_.insert(links_.begin(), reflLinks_.begin(), reflLinks_.end());
    reflLinks_.clear();
    // The blocks themselves stay in blocks_; leaving this list is what makes them own blocks.
    reflBlocks_.clear();
    renewRevisions();
    notify(false, false);
}

bool Emitter::isReflected(const Block& block) const
{
    return std::find(reflBlocks_.begin(), reflBlocks_.end(), block.id()) != reflBlocks_.end();
}

// Tells whether the target emitter takes its content from this one, directly or through others. If
// B reflects this emitter and C reflects B, the answer for C is true. Sources given by path are
// not followed, and outside an effect the answer is false.
bool Emitter::isReflectedBy(const Uuid& target) const
{
    std::vector<Uuid> visited;
    return isReflectedBy(target, visited);
}

bool Emitter::isReflectedBy(const Uuid& target, std::vector<Uuid>& visited) const
{
    const System* effect = system();
    if (!effect) {
        return false;
    }
    // Recorded before the walk, so that a ring of emitters reflecting each other ends instead of
    // recursing without limit.
    visited.push_back(id_);
    const IdList<Emitter>& emitters = effect->emitters();
    for (const Emitter& other : emitters) {
        if (&other == this || !other.reflSource_ || !other.reflSource_->id || *other.reflSource_->id != id_) {
            continue;
        }
        // Tested before the visited check, so a target that was already walked is still
        // recognised. In a ring of A and B, asking A about A itself gives true.
        if (other.id_ == target) {
            return true;
        }
        if (std::find(visited.begin(), visited.end(), other.id_) == visited.end()
            && other.isReflectedBy(target, visited)) {
            return true;
        }
    }
    return false;
}

void Emitter::collectExternalPaths(std::vector<boost::filesystem::path>& paths) const
{
    // The list may already hold paths from earlier calls; a path present in it is not added again.
    if (reflSource_ && reflSource_->path && std::find(paths.begin(), paths.end(), *reflSource_->path) == paths.end()) {
        paths.push_back(*reflSource_->path);
    }
    for (Block& block : allBlocks()) {
        block.addReflSourcePath(paths);
    }
}

void Emitter::renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath)
{
    if (reflSource_ && reflSource_->path && *reflSource_->path == oldPath) {
        // The id stays unset because a source with a path is looked up by that path.
        reflSource_ = ReflSource{newPath, boost::none};
        renewRevisions();
        notify(false, false);
        return;
    }
    for (Block& block : allBlocks()) {
        block.replaceReflSourcePath(oldPath, newPath);
    }
}

std::unique_ptr<Emitter> Emitter::createReflection(const Emitter& source, const ReflSource& reflSource)
{
    auto reflection = std::make_unique<Emitter>(source);
    reflection->applyOverrides();
    // An empty source becomes none here as well, keeping the rule of setReflectionSource.
    reflection->reflSource_ = reflSource.isEmpty() ? boost::none : boost::optional<ReflSource>(reflSource);
    return reflection;
}

std::unique_ptr<Emitter> Emitter::cloneKeepingSystemId(const Emitter& source)
{
    auto clone = std::make_unique<Emitter>(source);
    clone->applyOverrides();
    // The system id is what syncReflection uses to find a counterpart, so with the same id the
    // clone can be matched with its source across effects.
    clone->systemId_ = source.systemId_;
    return clone;
}

// Adds a block that reflects the given one and returns it, or null when that is not possible. Both
// sides need a resource; if the resources differ, each also needs a handler, while inside one
// resource no handler is asked for. The emitter owns the new block, and the returned pointer is
// just a view of it.
Block* Emitter::addReflectionOf(const Block& source)
{
    const ProjectResource* holder = resource();
    const ProjectResource* sourceHolder = source.owner() ? source.ownerResource() : nullptr;
    if (!holder || !sourceHolder || (sourceHolder != holder && (!holder->handler() || !sourceHolder->handler()))) {
        return nullptr;
    }
    const ReflSource reflSource = holder->makeReflSource(source);
    if (reflSource.isEmpty() || (reflSource.path && reflSource.path->empty())) {
        return nullptr; // no relative path leads to the source's file
    }
    std::unique_ptr<Block> reflection = source.cloneWithReflSource(reflSource);
    // Taken before the move, which leaves the unique_ptr empty.
    Block* added = reflection.get();
    return addBlock(std::move(reflection)) ? added : nullptr;
}

// Brings this emitter up to date with its sources. The order matters: blocks must exist before
// their parameters are sorted, their sources set and links mirrored onto them, and syncBlockChains
// reads the sources that syncBlockReflSources has just set. The block chains run even if nothing
// changed in the two emitters, because a block can reflect one that lies outside both.
void Emitter::syncReflection(const System* sourceEffect, const Emitter* directSource, const ResourceMap& resources)
{
    FlagScope syncing(syncingReflection_);
    const Emitter* counterpart = sourceEffect ? sourceEffect->findEmitterBySystemId(systemId_) : nullptr;
    // An emitter is never its own source.
    if (counterpart == this) {
        counterpart = nullptr;
    }
    if (directSource == this) {
        directSource = nullptr;
    }

    // A pending sync forces the full pass even when both revisions match those seen last. A source
    // without a stored revision counts as changed, which covers the first sync.
    bool changed = reflSyncPending_;
    if (counterpart && (!sysReflRev_ || *sysReflRev_ != counterpart->revision())) {
        sysReflRev_ = counterpart->revision();
        changed = true;
    }
    if (directSource && (!dirReflRev_ || *dirReflRev_ != directSource->revision())) {
        dirReflRev_ = directSource->revision();
        changed = true;
    }

    EmitterReflectionSources sources;
    sources.target = this;
    sources.counterpart = counterpart;
    sources.direct = directSource;
    // Covers a source that is itself a reflection. Say effect S holds D and Q, where Q reflects D,
    // and effect T mirrors them as P and this emitter, which reflects P. Then Q is the
    // counterpart, P the direct source and D the reflected one, reached from here along both ways.
    if (counterpart && directSource && counterpart->reflSource_ && counterpart->reflSource_->id) {
        sources.reflected = sourceEffect->findEmitter(*counterpart->reflSource_->id);
    }
    if (changed) {
        syncReflectedProperties(sources);
        syncReflectedBlocks(sources);
        sortReflectedParams(sources);
        syncBlockReflSources(sources);
    }
    syncBlockChains(sourceEffect, directSource, resources);
    if (changed) {
        syncReflectedLinks(sources);
    }
    // The guide comes from one source, not from a mix: the direct source if there is one, else the
    // counterpart.
    syncGuideFrom(directSource ? directSource : counterpart);
    if (changed) {
        reflSyncPending_ = false;
        renewRevisions();
        notify(true, true);
    }
    updateUserParamIndices(*userParamIndices_, paramBlocks());
}

void Emitter::syncReflectedProperties(const EmitterReflectionSources& sources)
{
    const Emitter* counterpart = sources.counterpart;
    const Emitter* direct = sources.direct;
    // The counterpart gives the values, a direct source's overrides win over it, and the own
    // overrides (kept by assign) win over both.
    const auto take = [&](auto member) {
        auto& prop = this->*member;
        if (counterpart) {
            prop.assign(counterpart->*member);
            if (direct && (direct->*member).hasOverride()) {
                prop.assign(direct->*member);
            }
        } else if (direct) {
            prop.assign(direct->*member);
        }
    };
    take(&Emitter::globalsLayoutDispProp_);
    take(&Emitter::paramsLayoutDispProp_);
    take(&Emitter::constructsLayoutDispProp_);
    take(&Emitter::standaloneProp_);
    take(&Emitter::maxNumParticlesProp_);
    take(&Emitter::sortingOverrideProp_);
    take(&Emitter::sortingProp_);
    take(&Emitter::materialProp_);
    take(&Emitter::propagateBlendingProp_);
    take(&Emitter::maxAgeSortingProp_);
}

// Drops reflected blocks that lost their sources, then adds those missing here. A system id ties a
// block to its match in the counterpart, an emitter id to its match in the direct source. Updaters
// are remapped after the blocks are added, because the parameter they need may come later in the
// same pass.
void Emitter::syncReflectedBlocks(const EmitterReflectionSources& sources)
{
    pruneReflectedBlocks(sources);
    const Emitter* reflected = sources.reflected;
    const Emitter* counterpart = sources.counterpart;
    const Emitter* direct = sources.direct;
    // syncReflection sets the reflected emitter only when counterpart and direct source both
    // exist, so neither is tested in this branch.
    if (reflected) {
        for (Block& d : reflected->allBlocks()) {
            const Block* q = counterpart->findBlockByEmitterId(d.emitterId());
            const Block* p = direct->findBlockBySystemId(d.systemId());
            // A block d of the common origin appears as q in the counterpart and as p in the
            // direct source. It becomes one block here, with p's emitter id and q's system id, so
            // that later syncs match it on both sides. If either id is already present, nothing is
            // added.
            if (q && p && !findBlockByEmitterId(p->emitterId()) && !findBlockBySystemId(q->systemId())) {
                addReflectedBlock(d, p->emitterId(), q->systemId(), sources);
            }
        }
        // A cloned updater can still name a parameter of the common origin. The id is followed in
        // three steps: the parameter r there, its match d in the direct source by system id, and
        // the block e here by d's emitter id. If a step finds nothing, the updater keeps its
        // parameter.
        for (const Uuid& id : blockIds(*this)) {
            BlockParamUserUpdater* updater = typedUpdater(*findBlock(id));
            const Block* r = updater ? reflected->findBlock(updater->paramId()) : nullptr;
            const Block* d = r ? direct->findBlockBySystemId(r->systemId()) : nullptr;
            const Block* e = d ? findBlockByEmitterId(d->emitterId()) : nullptr;
            if (e) {
                updater->setParamId(e->id());
            }
        }
        for (Block& e : counterpart->allBlocks()) {
            // Blocks the counterpart took by reflection are left to the first pass, which gives
            // them both ids; this one adds the counterpart's own blocks.
            if (!contains(counterpart->reflBlocks_, e.id()) && !findBlockBySystemId(e.systemId())) {
                addReflectedBlock(e, boost::none, e.systemId(), sources);
            }
        }
        remapUpdatersBySystemId(*counterpart);
        for (Block& e : direct->allBlocks()) {
            if (!contains(direct->reflBlocks_, e.id()) && !findBlockByEmitterId(e.emitterId())) {
                addReflectedBlock(e, e.emitterId(), boost::none, sources);
            }
        }
        remapUpdatersByEmitterId(*direct);
    } else if (counterpart) {
        // With a single source its reflected blocks are not filtered out, so what it took over
        // itself is passed on as well.
        for (Block& d : counterpart->allBlocks()) {
            if (!findBlockBySystemId(d.systemId())) {
                addReflectedBlock(d, boost::none, d.systemId(), sources);
            }
        }
        remapUpdatersBySystemId(*counterpart);
    } else if (direct) {
        for (Block& d : direct->allBlocks()) {
            if (!findBlockByEmitterId(d.emitterId())) {
                addReflectedBlock(d, d.emitterId(), boost::none, sources);
            }
        }
        remapUpdatersByEmitterId(*direct);
    }
}

// A reflected block stays as long as one of the two sources still holds its match; losing just one
// of them does not remove it.
void Emitter::pruneReflectedBlocks(const EmitterReflectionSources& sources)
{
    for (size_t i = 0; i < reflBlocks_.size();) {
        // Copied, not referenced, since the entry is erased below and the id is still needed for
        // eraseBlock.
        const Uuid id = reflBlocks_[i];
        const Block* block = findBlock(id);
        const bool kept = block
                          && ((sources.counterpart && sources.counterpart->findBlockBySystemId(block->systemId()))
                              || (sources.direct && sources.direct->findBlockByEmitterId(block->emitterId())));
        if (kept) {
            ++i;
            continue;
        }
        // The index is not advanced here: the next entry moves into this place.
        reflBlocks_.erase(reflBlocks_.begin() + static_cast<std::ptrdiff_t>(i));
        if (block) {
            // Asked before eraseBlock, after which the block pointer must not be used.
            if (block->asGlobParam()) {
                globalParamsChanged_ = true;
            }
            // Takes the own updaters of a user parameter, the own reflections of the block and the
            // own links that end at it.
            eraseBlock(id);
        }
    }
}

void Emitter::addReflectedBlock(const Block& source, const boost::optional<Uuid>& emitterId,
                                const boost::optional<Uuid>& systemId, const EmitterReflectionSources& sources)
{
    std::unique_ptr<Block> reflection = source.cloneForReflection(emitterId, systemId);
    // An id already in use means the clone is dropped and nothing is changed.
    if (blocks_.count(reflection->id())) {
        return;
    }
    // The reference outlives the move below, because the map takes over the same heap object.
    Block& added = *reflection;
    blocks_.emplace(added.id(), std::move(reflection));
    reflBlocks_.push_back(added.id());
    addToCategories(added);
    added.setOwner(this);

    ReflectionSources blockSources;
    // The sources are looked up by the ids the clone has now, so that the revisions recorded next
    // belong to the blocks it will be matched with in later syncs.
    blockSources.target = &added;
    blockSources.systemSource =
        sources.counterpart ? sources.counterpart->findBlockBySystemId(added.systemId()) : nullptr;
    blockSources.emitterSource = sources.direct ? sources.direct->findBlockByEmitterId(added.emitterId()) : nullptr;
    // A fresh reflected block has no reflection source of its own yet.
    added.updateReflRevisions(blockSources);
    if (added.asGlobParam()) {
        globalParamsChanged_ = true;
    }
}

void Emitter::sortReflectedParams(const EmitterReflectionSources& sources)
{
    const auto sortBy = [this](const Emitter& source, bool bySystemId) {
        // The key is the place of the matching parameter in the source's list. If the source lists
        // B before A, the matches here get 0 for B and 1 for A. A parameter without a match has no
        // key.
        paramBlocks().sortByKey([this, &source, bySystemId](const Uuid& id) -> boost::optional<uint32_t> {
            const Block* block = findBlock(id);
            const Block* match = !block ? nullptr
                                 : bySystemId ? source.findBlockBySystemId(block->systemId())
                                              : source.findBlockByEmitterId(block->emitterId());
            return match ? source.paramBlocks().find(match->id()) : boost::none;
        });
    };
    if (sources.counterpart) {
        sortBy(*sources.counterpart, true);
    }
    // Sorted last, so the direct source has the final word on the order of the parameters it
    // holds.
    if (sources.direct) {
        sortBy(*sources.direct, false);
    }
}

void Emitter::syncBlockReflSources(const EmitterReflectionSources& sources)
{
    // Each block matched in the source takes the source block's reflection source, its block
    // named through resolve (none leaves the block as it is).
    const auto follow = [this](const Emitter& source, bool bySystemId, const auto& resolve) {
        for (Block& b : source.allBlocks()) {
            Block* target = bySystemId ? findBlockBySystemId(b.systemId()) : findBlockByEmitterId(b.emitterId());
            if (!target) {
                continue;
            }
            const boost::optional<ReflSource>& reflSource = b.reflSource();
            if (!reflSource) {
                // A source block that reflects nothing clears the source of its match, so a
                // reflection removed there ends here too.
                setReflSourceIfDifferent(*target, boost::none);
                continue;
            }
            if (!reflSource->id) {
                continue; // a path names a file relative to the source's resource: left as it is
            }
            // Searched beyond the source emitter, since a block may reflect one in another
            // emitter.
            const Block* named = findBlockNear(source, *reflSource->id);
            if (!named) {
                continue;
            }
            if (const boost::optional<Uuid> id = resolve(*named)) {
                setReflSourceIfDifferent(*target, ReflSource{boost::none, *id});
            }
        }
    };
    if (const Emitter* counterpart = sources.counterpart) {
        const System* effect = system();
        follow(*counterpart, true, [&](const Block& named) -> boost::optional<Uuid> {
            // The named block may belong to another emitter, so its match is sought in the whole
            // effect if there is one.
            const Block* mine = effect ? effect->findBlockBySystemId(named.systemId())
                                       : findBlockBySystemId(named.systemId());
            return mine ? boost::optional<Uuid>(mine->id()) : boost::none;
        });
    }
    if (const Emitter* direct = sources.direct) {
        follow(*direct, false, [&](const Block& named) -> boost::optional<Uuid> {
            const Block* mine = findBlockByEmitterId(named.emitterId());
            // Without a match here, the target names the very block the source names. A block that
            // reflects X in a third emitter thus gets a match that reflects X as well.
            return mine ? mine->id() : named.id();
        });
    }
}

// Rebuilds the reflected links from nothing, so links deleted in a source vanish here. Block ids
// are translated to the matching blocks and connectors are copied as they are; a link with an
// unmatched end is skipped.
void Emitter::syncReflectedLinks(const EmitterReflectionSources& sources)
{
    reflLinks_.clear();
    const auto follow = [this](const Emitter& source, bool bySystemId) {
        const auto counterpartOf = [&](const Uuid& sourceBlockId) -> const Block* {
            const Block* block = source.findBlock(sourceBlockId);
            if (!block) {
                return nullptr;
            }
            return bySystemId ? findBlockBySystemId(block->systemId()) : findBlockByEmitterId(block->emitterId());
        };
        for (uint32_t i = 0; i < source.numLinks(); ++i) {
            const Link& link = source.linkAt(i);
            const Block* output = counterpartOf(link.output.blockId);
            const Block* input = counterpartOf(link.input.blockId);
            if (!output || !input) {
                continue;
            }
            const Link mirrored{{output->id(), link.output.connector}, {input->id(), link.input.connector}};
            const auto atInput = [&mirrored](const Link& l) { return l.input == mirrored.input; };
            // A mirrored link takes over its input: own links ending there are removed for good,
            // not just hidden.
            links_.erase(std::remove_if(links_.begin(), links_.end(), atInput), links_.end());
            if (!bySystemId) {
                // Lets the direct source win over the counterpart. If the counterpart links a to x
                // and the direct source links b to x, just the link from b remains.
                reflLinks_.erase(std::remove_if(reflLinks_.begin(), reflLinks_.end(), atInput), reflLinks_.end());
            }
            reflLinks_.push_back(mirrored);
        }
    };
    if (sources.counterpart) {
        follow(*sources.counterpart, true);
    }
    if (sources.direct) {
        follow(*sources.direct, false);
    }
}

void Emitter::syncBlockChains(const System* sourceEffect, const Emitter* directSource, const ResourceMap& resources)
{
    // Who reflects whom, gathered once: a pass over the blocks for each block would make the sync
    // quadratic in the size of the emitter.
    ReflectedBy reflectedBy;
    for (const Uuid& id : blockIds(*this)) {
        const Block* block = findBlock(id);
        // A pointer avoids copying the source and is null if the block is gone; the three tests
        // below must keep their order.
        const boost::optional<ReflSource>* source = block ? &block->reflSource() : nullptr;
        if (source && *source && (*source)->id) {
            reflectedBy[*(*source)->id].push_back(id);
        }
    }
    // Shared by the chains started below, so a block is updated at most once in a sync.
    std::set<Uuid> visited;
    for (const Uuid& id : blockIds(*this)) {
        // Looked up again for each id, as updating earlier blocks may have changed the set.
        Block* block = findBlock(id);
        if (!block) {
            continue;
        }
        const boost::optional<ReflSource>& source = block->reflSource();
        if (source && source->id && findBlock(*source->id)) {
            continue; // reached through the chain of the block it names
        }
        syncBlockChain(*block, directSourceBlock(*block, resources), sourceEffect, directSource, reflectedBy, visited);
    }
}

// Updates a block and then, depth first, the blocks that reflect it, so a change runs through the
// whole chain in one sync. If B reflects A and C reflects B, the order is A, B, C, and B is given
// A as its direct source, C is given B.
void Emitter::syncBlockChain(Block& block, const Block* directSource, const System* sourceEffect,
                             const Emitter* emitterSource, const ReflectedBy& reflectedBy, std::set<Uuid>& visited)
{
    // A block already seen ends the walk, which also stops a chain that leads back to itself.
    if (!visited.insert(block.id()).second) {
        return;
    }
    block.updateReflection(sourceEffect, emitterSource, directSource);
    const auto reflections = reflectedBy.find(block.id());
    if (reflections == reflectedBy.end()) {
        return;
    }
    for (const Uuid& id : reflections->second) {
        if (Block* next = findBlock(id)) {
            syncBlockChain(*next, &block, sourceEffect, emitterSource, reflectedBy, visited);
        }
    }
}

// Finds the block that the given one reflects, or null if it has no source. A path goes first and
// is looked up among the resources; the id is read unchecked otherwise, so a source that is set
// must hold one of the two.
const Block* Emitter::directSourceBlock(const Block& block, const ResourceMap& resources) const
{
    const boost::optional<ReflSource>& source = block.reflSource();
    if (!source) {
        return nullptr;
    }
    if (source->path) {
        return findBlockAt(resources, *source->path);
    }
    return findBlockNear(*this, *source->id);
}

void Emitter::remapUpdatersByEmitterId(const Emitter& source)
{
    remapUpdaters(source, false);
}

void Emitter::remapUpdatersBySystemId(const Emitter& source)
{
    remapUpdaters(source, true);
}

// Points updaters at this emitter's parameters instead of the source's. An updater naming a source
// parameter with system id 7 is moved to the block here with system id 7, or by emitter id in the
// other mode. If no block here matches, the parameter stays.
void Emitter::remapUpdaters(const Emitter& source, bool bySystemId)
{
    // In id order; an updater whose parameter the source does not hold (already remapped, or
    // gone) keeps its parameter.
    for (const auto& [id, block] : blocks_) {
        BlockParamUserUpdater* updater = typedUpdater(*block);
        const Block* sourceParam = updater ? source.findBlock(updater->paramId()) : nullptr;
        if (!sourceParam) {
            continue;
        }
        const Block* mine = bySystemId ? findBlockBySystemId(sourceParam->systemId())
                                       : findBlockByEmitterId(sourceParam->emitterId());
        if (mine) {
            updater->setParamId(mine->id());
        }
    }
}

void Emitter::syncGuideFrom(const Emitter* source)
{
    // The guide was already taken over at the present deep revision of this emitter, so there is
    // no work to do.
    if (!source || (guideSyncedRevision_ && *guideSyncedRevision_ == deepRevision_)) {
        return;
    }
    // Without a guide on either side there is nothing to take over. A source guide that is itself
    // still bare (not yet synced) has nothing to give.
    if (!guide_ || !source->guide_ || !source->guide_->isComplete()) {
        return;
    }
    guide_->syncReflection(*source->guide_);
    guideSyncedRevision_ = deepRevision_;
}

// Cuts the tie to the source effect and keeps the one to the direct source, if that can be found.
// Reflected blocks the direct source does not hold become own blocks. With no direct source,
// everything reflected becomes own content.
void Emitter::resolveReflection(const System& effect, const ResourceMap& resources)
{
    const Emitter* source = nullptr;
    if (reflSource_) {
        source =
            reflSource_->path ? findEmitterAt(resources, *reflSource_->path) : effect.findEmitter(*reflSource_->id);
    }
    // An emitter that names itself is treated as having no source.
    if (source == this) {
        source = nullptr;
    }
    bool changed = false;
    if (source) {
        for (const Uuid& id : blockIds(*this)) {
            const auto it = std::find(reflBlocks_.begin(), reflBlocks_.end(), id);
            if (it != reflBlocks_.end() && !source->findBlockByEmitterId(findBlock(id)->emitterId())) {
                // Only the entry in the list goes; the block stays in the emitter as an own block.
                reflBlocks_.erase(it);
                changed = true;
            }
        }
    } else {
        reflBlocks_.clear();
        // Appended, unlike in separate, so the numbering of linkAt is kept: own [a] and reflected
        // [r] become [a, r], with r still at index 1.
        links_.insert(links_.end(), reflLinks_.begin(), reflLinks_.end());
        reflLinks_.clear();
        changed = true;
    }
    // With a new system id, syncReflection no longer finds the former counterpart for this
    // emitter.
    systemId_ = randomUuid();
    if (changed) {
        renewRevisions();
        notify(false, false);
    }
    for (Block& block : allBlocks()) {
        // The blocks get the same treatment as the emitter, as they too are matched with a
        // counterpart by system id.
        block.renewSystemId();
    }
}

} // namespace Plm
