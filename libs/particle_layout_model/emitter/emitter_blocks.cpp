/*
 * Keeps an emitter's block map and its category id lists in step as blocks are added and removed,
 * and answers block lookups and the attachment query. One constant table pairs each category with
 * a membership test and a list maker, and the code that creates, extends and rebuilds the lists
 * runs over that table. The lists hold only ids and resolve them through the block map, so they
 * must be created before the first block is added, and a block must be in the map before its id is
 * resolved. Adding and removing through the public methods also renews revisions and tells the
 * owner, while the inner erase step does neither itself.
 */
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
#include <iterator>
#include <map>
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

bool isUserParam(const Block& block)
{
    return block.asParam() && block.asParam()->asParamUser();
}

using Blocks = std::map<boost::uuids::uuid, std::unique_ptr<Block>>;

// One row per category list: which blocks it holds and how its list is made.
struct CategoryRow {
    // Selects the slot in categories_, so the position of a row in the table does not matter.
    Emitter::Category category;
    bool (*holds)(const Block&);
    std::unique_ptr<IdListBase> (*makeList)(std::vector<boost::uuids::uuid>* ids, const Blocks& blocks);
};

// The row of the category whose blocks are those for which Cast gives non-null.
template <Emitter::Category C, typename T, T* (*Cast)(Block&)>
constexpr CategoryRow categoryRow()
{
    // The cast functions take a mutable block, hence the const_cast; a cast must therefore only
    // query the block, never change it.
    return {C, [](const Block& block) { return Cast(const_cast<Block&>(block)) != nullptr; },
            [](std::vector<boost::uuids::uuid>* ids, const Blocks& blocks) -> std::unique_ptr<IdListBase> {
                // The resolver captures the map by reference and looks the id up on each call. An
                // id missing from the map throws std::out_of_range, and a block that no longer
                // passes the cast throws std::logic_error.
                return std::make_unique<IdList<T>>(
                    ids, [&blocks](const boost::uuids::uuid& id) -> T& { return checked(Cast(*blocks.at(id))); });
            }};
}

Block* anyBlock(Block& b) { return &b; }
BlockGlob* globOf(Block& b) { return b.asGlob(); }
BlockGenerator* generatorOf(Block& b) { return b.asGenerator(); }
BlockParam* paramOf(Block& b) { return b.asParam(); }
BlockFunc* funcOf(Block& b) { return b.asFunc(); }
BlockTerminator* terminatorOf(Block& b) { return b.asTerminator(); }
BlockPositioner* positionerOf(Block& b) { return b.asPositioner(); }
BlockConstruct* constructOf(Block& b) { return b.asConstruct(); }
BlockParamEmitter* paramEmitterOf(Block& b) { return b.asParam() ? b.asParam()->asParamEmitter() : nullptr; }
// Both tests must pass, so each block in the GlobParam list also belongs to Glob.
BlockGlobParam* globParamOf(Block& b) { return b.asGlob() ? b.asGlobParam() : nullptr; }

using C = Emitter::Category;
// Categories overlap: a block for which asParam and then asParamEmitter give non-null lands in
// All, Param and ParamEmitter.
constexpr CategoryRow CategoryRows[] = {
    categoryRow<C::All, Block, anyBlock>(),
    categoryRow<C::Glob, BlockGlob, globOf>(),
    categoryRow<C::Generator, BlockGenerator, generatorOf>(),
    categoryRow<C::Param, BlockParam, paramOf>(),
    categoryRow<C::Func, BlockFunc, funcOf>(),
    categoryRow<C::Terminator, BlockTerminator, terminatorOf>(),
    categoryRow<C::Positioner, BlockPositioner, positionerOf>(),
    categoryRow<C::Construct, BlockConstruct, constructOf>(),
    categoryRow<C::ParamEmitter, BlockParamEmitter, paramEmitterOf>(),
    categoryRow<C::GlobParam, BlockGlobParam, globParamOf>(),
};
// Compares the count only. A category entered twice in place of another would still compile and
// leave the other without a list.
static_assert(std::size(CategoryRows) == Emitter::NumCategories);

} // namespace

void Emitter::createIdLists()
{
    for (const CategoryRow& row : CategoryRows) {
        CategoryList& category = categories_[static_cast<size_t>(row.category)];
        // The list works on this emitter's own id vector and block map, so neither may be replaced
        // by another object while the list lives.
        category.list = row.makeList(&category.ids, blocks_);
    }
}

void Emitter::addToCategories(const Block& block)
{
    for (const CategoryRow& row : CategoryRows) {
        if (row.holds(block)) {
            categories_[static_cast<size_t>(row.category)].list->appendUnique(block.id());
        }
    }
    // Runs after the loop because the indices are derived from the Param list, which must already
    // contain the new block.
    updateUserParamIndices(*userParamIndices_, paramBlocks());
}

void Emitter::rebuildCategories()
{
    for (const CategoryRow& row : CategoryRows) {
        syncCategoryList(*categories_[static_cast<size_t>(row.category)].list, row.holds);
    }
    updateUserParamIndices(*userParamIndices_, paramBlocks());
}

void Emitter::syncCategoryList(IdListBase& list, bool (*holds)(const Block&))
{
    // The map iterates in id order, which fixes the order of appended ids. With blocks a, b and c
    // that all pass the test, a list [c, x, a] first becomes [c, x, a, b], and the filter below
    // then drops x to give [c, a, b].
    for (const auto& [id, block] : blocks_) {
        if (holds(*block)) {
            list.appendUnique(id);
        }
    }
    list.retainIf([this, holds](const Uuid& id) {
        // Looks in the map before testing, since the id may belong to a block that has already
        // been erased.
        const auto it = blocks_.find(id);
        return it != blocks_.end() && holds(*it->second);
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
    // A linear walk in block id order; if several blocks share the emitter id, the one with the
    // lowest block id is returned.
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
    // Throws std::out_of_range for an unknown id, unlike findBlock, which returns null.
    return *blocks_.at(id);
}

bool Emitter::addBlock(std::unique_ptr<Block> block)
{
    // A null pointer is refused in the same way as a duplicate id.
    if (!block || blocks_.count(block->id())) {
        return false;
    }
    // Taken before the move; the block itself stays at the same address when the map takes
    // ownership.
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
    // Must be asked before the erase, which deletes the block.
    if (it->second->asGlobParam()) {
        globalParamsChanged_ = true;
    }
    eraseBlock(id);
    // Done once here rather than in eraseBlock, which recurses for updaters.
    renewRevisions();
    notify(true, true);
}

void Emitter::eraseBlock(const Uuid& id)
{
    const auto it = blocks_.find(id);
    if (it == blocks_.end()) {
        return;
    }
    // Updaters go first, while the parameter is still in the map and the lists still resolve.
    if (isUserParam(*it->second)) {
        removeUpdatersOf(id);
    }
    clearReflectionsOf(id);
    reflBlocks_.erase(std::remove(reflBlocks_.begin(), reflBlocks_.end(), id), reflBlocks_.end());
    // Only own links are filtered; reflLinks_ is left as it is.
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
    // Walks backwards so that a removal shifts only entries already visited. The size is read
    // once: 3 entries give the indices 2, 1, 0, and an empty list skips the loop.
    for (uint32_t i = paramBlocks().size(); i-- > 0;) {
        if (i >= paramBlocks().size()) {
            continue; // an earlier removal shortened the list
        }
        // Copied by value, because eraseBlock changes the list the id comes from.
        const Uuid updaterId = paramBlocks().at(i);
        const Block& block = blockOf(updaterId);
        const BlockParamUserUpdater* updater = block.asParamUserUpdater();
        // Updaters listed in reflBlocks_ are kept even when they update the removed parameter.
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
    // Without an effect the answer is false even for a direct attachment, as the blocks are not
    // examined.
    if (!effect) {
        return false;
    }
    // Each emitter is walked once, so attachment cycles end the walk.
    visited.push_back(id_);
    for (BlockParamEmitter& block : paramEmitterBlocks()) {
        const boost::optional<Uuid> attached = attachedEmitterId(block);
        if (!attached) {
            continue;
        }
        // Compared before the visited check, so a cycle is still reported: if A attaches B and B
        // attaches A, asking A about A reaches B and returns true. The target need not exist in
        // the effect.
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
    // The visitor must not add or remove blocks, since the walk runs over the live list.
    for (Block& block : allBlocks()) {
        visit(block);
    }
}

void Emitter::forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    // The list yields mutable blocks even in a const method; the visitor's parameter type restores
    // the const.
    for (Block& block : allBlocks()) {
        visit(block);
    }
}

} // namespace Plm
