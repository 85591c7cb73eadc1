#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/effect/system.h"

#include <algorithm>
#include <stdexcept>

namespace Plm {

namespace {

// The category of a resolved block; a block that fails the list's test is an error of the
// caller, reported instead of followed.
template <typename T>
T& checked(T* category)
{
    if (!category) {
        throw std::logic_error("block is not of the list's category");
    }
    return *category;
}

bool isParamEmitter(const Block& block)
{
    return block.asParam() && block.asParam()->asParamEmitter();
}

bool isUserParam(const Block& block)
{
    return block.asParam() && block.asParam()->asParamUser();
}

} // namespace

void Emitter::createIdLists()
{
    const auto resolver = [this](auto cast) {
        return [this, cast](const Uuid& id) -> decltype(auto) { return checked(cast(*blocks_.at(id))); };
    };
    allBlocks_ = std::make_unique<IdList<Block>>(&allBlockIds_, resolver([](Block& b) { return &b; }));
    globBlocks_ = std::make_unique<IdList<BlockGlob>>(&globBlockIds_, resolver([](Block& b) { return b.asGlob(); }));
    generatorBlocks_ = std::make_unique<IdList<BlockGenerator>>(
        &generatorBlockIds_, resolver([](Block& b) { return b.asGenerator(); }));
    paramBlocks_ = std::make_unique<IdList<BlockParam>>(&paramBlockIds_, resolver([](Block& b) { return b.asParam(); }));
    funcBlocks_ = std::make_unique<IdList<BlockFunc>>(&funcBlockIds_, resolver([](Block& b) { return b.asFunc(); }));
    terminatorBlocks_ = std::make_unique<IdList<BlockTerminator>>(
        &terminatorBlockIds_, resolver([](Block& b) { return b.asTerminator(); }));
    positionerBlocks_ = std::make_unique<IdList<BlockPositioner>>(
        &positionerBlockIds_, resolver([](Block& b) { return b.asPositioner(); }));
    constructBlocks_ = std::make_unique<IdList<BlockConstruct>>(
        &constructBlockIds_, resolver([](Block& b) { return b.asConstruct(); }));
    paramEmitterBlocks_ = std::make_unique<IdList<BlockParamEmitter>>(
        &paramEmitterBlockIds_,
        resolver([](Block& b) { return b.asParam() ? b.asParam()->asParamEmitter() : nullptr; }));
    globParamBlocks_ = std::make_unique<IdList<BlockGlobParam>>(&globParamBlockIds_,
                                                               resolver([](Block& b) { return b.asGlobParam(); }));
}

void Emitter::addToCategories(const Block& block)
{
    const Uuid& id = block.id();
    allBlocks_->appendUnique(id);
    if (block.asGlob()) {
        globBlocks_->appendUnique(id);
    }
    if (block.asGenerator()) {
        generatorBlocks_->appendUnique(id);
    }
    if (block.asParam()) {
        paramBlocks_->appendUnique(id);
    }
    if (block.asFunc()) {
        funcBlocks_->appendUnique(id);
    }
    if (block.asTerminator()) {
        terminatorBlocks_->appendUnique(id);
    }
    if (block.asPositioner()) {
        positionerBlocks_->appendUnique(id);
    }
    if (block.asConstruct()) {
        constructBlocks_->appendUnique(id);
    }
    if (isParamEmitter(block)) {
        paramEmitterBlocks_->appendUnique(id);
    }
    if (block.asGlob() && block.asGlobParam()) {
        globParamBlocks_->appendUnique(id);
    }
    updateUserParamIndices(*userParamIndices_, *paramBlocks_);
}

void Emitter::rebuildCategories()
{
    syncCategoryList(*allBlocks_, [](const Block&) { return true; });
    syncCategoryList(*globBlocks_, [](const Block& b) { return b.asGlob() != nullptr; });
    syncCategoryList(*generatorBlocks_, [](const Block& b) { return b.asGenerator() != nullptr; });
    syncCategoryList(*paramBlocks_, [](const Block& b) { return b.asParam() != nullptr; });
    syncCategoryList(*funcBlocks_, [](const Block& b) { return b.asFunc() != nullptr; });
    syncCategoryList(*terminatorBlocks_, [](const Block& b) { return b.asTerminator() != nullptr; });
    syncCategoryList(*positionerBlocks_, [](const Block& b) { return b.asPositioner() != nullptr; });
    syncCategoryList(*constructBlocks_, [](const Block& b) { return b.asConstruct() != nullptr; });
    syncCategoryList(*paramEmitterBlocks_, isParamEmitter);
    syncCategoryList(*globParamBlocks_, [](const Block& b) { return b.asGlob() && b.asGlobParam(); });
    updateUserParamIndices(*userParamIndices_, *paramBlocks_);
}

void Emitter::syncCategoryList(IdListBase& list, const std::function<bool(const Block&)>& test)
{
    for (const auto& [id, block] : blocks_) {
        if (test(*block)) {
            list.appendUnique(id);
        }
    }
    list.retainIf([this, &test](const Uuid& id) {
        const auto it = blocks_.find(id);
        return it != blocks_.end() && test(*it->second);
    });
}

Block* Emitter::findBlock(const Uuid& id)
{
    const auto it = blocks_.find(id);
    return it == blocks_.end() ? nullptr : it->second.get();
}

const Block* Emitter::findBlock(const Uuid& id) const
{
    const auto it = blocks_.find(id);
    return it == blocks_.end() ? nullptr : it->second.get();
}

Block* Emitter::findBlockByEmitterId(const Uuid& emitterId) const
{
    for (const auto& [id, block] : blocks_) {
        if (block->emitterId() == emitterId) {
            return block.get();
        }
    }
    return nullptr;
}

Block* Emitter::findBlockBySystemId(const Uuid& systemId) const
{
    for (const auto& [id, block] : blocks_) {
        if (block->systemId() == systemId) {
            return block.get();
        }
    }
    return nullptr;
}

const Block& Emitter::blockOf(const Uuid& id) const
{
    return *blocks_.at(id);
}

bool Emitter::addBlock(std::unique_ptr<Block> block)
{
    if (!block || blocks_.count(block->id())) {
        return false;
    }
    Block& added = *block;
    blocks_.emplace(added.id(), std::move(block));
    addToCategories(added);
    added.setOwner(this);
    if (added.asGlobParam()) {
        globalParamsChanged_ = true;
    }
    touch(added.asFunc() == nullptr);
    return true;
}

void Emitter::removeBlock(const Uuid& id)
{
    const auto it = blocks_.find(id);
    if (it == blocks_.end()) {
        return;
    }
    if (it->second->asGlobParam()) {
        globalParamsChanged_ = true;
    }
    eraseBlock(id);
    renewRevisions();
    notify(true, true);
}

void Emitter::eraseBlock(const Uuid& id)
{
    const auto it = blocks_.find(id);
    if (it == blocks_.end()) {
        return;
    }
    if (isUserParam(*it->second)) {
        removeUpdatersOf(id);
    }
    clearReflectionsOf(id);
    links_.erase(std::remove_if(links_.begin(), links_.end(), [&id](const Link& l) { return l.touchesBlock(id); }),
                 links_.end());
    // Taken out of the map before the lists are rebuilt, deleted after.
    const auto found = blocks_.find(id);
    std::unique_ptr<Block> removed = std::move(found->second);
    blocks_.erase(found);
    rebuildCategories();
    removed.reset();
}

void Emitter::removeUpdatersOf(const Uuid& paramId)
{
    for (uint32_t i = paramBlocks_->size(); i-- > 0;) {
        if (i >= paramBlocks_->size()) {
            continue; // an earlier removal shortened the list
        }
        const Uuid updaterId = paramBlocks_->at(i);
        const Block& block = blockOf(updaterId);
        const BlockParamUserUpdater* updater = block.asParamUserUpdater();
        if (updater && updatedParamId(*updater) == paramId
            && std::find(reflBlocks_.begin(), reflBlocks_.end(), updaterId) == reflBlocks_.end()) {
            eraseBlock(updaterId);
        }
    }
}

bool Emitter::attachesEmitter(const Uuid& target) const
{
    std::vector<Uuid> visited;
    return attachesEmitter(target, visited);
}

bool Emitter::attachesEmitter(const Uuid& target, std::vector<Uuid>& visited) const
{
    const System* effect = system();
    if (!effect) {
        return false;
    }
    // Each emitter is walked once, so attachment cycles end the walk.
    visited.push_back(id_);
    for (BlockParamEmitter& block : *paramEmitterBlocks_) {
        const boost::optional<Uuid> attached = attachedEmitterId(block);
        if (!attached) {
            continue;
        }
        if (*attached == target) {
            return true;
        }
        const Emitter* next = effect->findEmitter(*attached);
        if (next && std::find(visited.begin(), visited.end(), next->id()) == visited.end()
            && next->attachesEmitter(target, visited)) {
            return true;
        }
    }
    return false;
}

void Emitter::forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit)
{
    for (Block& block : *allBlocks_) {
        visit(block);
    }
}

void Emitter::forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    for (Block& block : *allBlocks_) {
        visit(block);
    }
}

} // namespace Plm
