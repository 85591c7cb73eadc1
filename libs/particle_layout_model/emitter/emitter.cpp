#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/blocks/block_construct.h"
#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/block_generator.h"
#include "particle_layout_model/blocks/block_glob.h"
#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/block_terminator.h"
#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"

#include <algorithm>
#include <stdexcept>

namespace Plm {

namespace {

constexpr glm::vec2 DefaultGlobalsLayoutDisp{200.0f, 0.0f};
constexpr glm::vec2 DefaultParamsLayoutDisp{0.0f, 200.0f};
constexpr glm::vec2 DefaultConstructsLayoutDisp{200.0f, 500.0f};
constexpr uint32_t DefaultMaxNumParticles = 100;
constexpr float DefaultMaxAgeSorting = 10.0f;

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

Emitter::Emitter(const std::string& name)
    : id_(randomUuid())
    , systemId_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , name_(name)
    , userParamIndices_(std::make_unique<UserParamIndices>())
    , globalsLayoutDispProp_(*this, DefaultGlobalsLayoutDisp)
    , paramsLayoutDispProp_(*this, DefaultParamsLayoutDisp)
    , constructsLayoutDispProp_(*this, DefaultConstructsLayoutDisp)
    , standaloneProp_(*this, true)
    , maxNumParticlesProp_(*this, DefaultMaxNumParticles)
    , sortingOverrideProp_(*this, false)
    , sortingProp_(*this, ParticlesSorting::None)
    , materialProp_(*this, Ps::EnumMaterial::Normal)
    , maxAgeSortingProp_(*this, DefaultMaxAgeSorting)
    , propagateBlendingProp_(*this, true)
{
    createIdLists();
}

Emitter::Emitter(const Emitter& source)
    : id_(randomUuid())
    , systemId_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , reflSyncPending_(true)
    , name_(source.name_)
    , userParamIndices_(std::make_unique<UserParamIndices>())
    , globalsLayoutDispProp_(*this, source.globalsLayoutDispProp_)
    , paramsLayoutDispProp_(*this, source.paramsLayoutDispProp_)
    , constructsLayoutDispProp_(*this, source.constructsLayoutDispProp_)
    , standaloneProp_(*this, source.standaloneProp_)
    , maxNumParticlesProp_(*this, source.maxNumParticlesProp_)
    , sortingOverrideProp_(*this, source.sortingOverrideProp_)
    , sortingProp_(*this, source.sortingProp_)
    , materialProp_(*this, source.materialProp_)
    , maxAgeSortingProp_(*this, source.maxAgeSortingProp_)
    , propagateBlendingProp_(*this, source.propagateBlendingProp_)
{
    createIdLists();
}

Emitter::Emitter()
    : userParamIndices_(std::make_unique<UserParamIndices>())
    , globalsLayoutDispProp_(*this, ExternalMode::Internal)
    , paramsLayoutDispProp_(*this, ExternalMode::Internal)
    , constructsLayoutDispProp_(*this, ExternalMode::Internal)
    , standaloneProp_(*this, ExternalMode::Internal)
    , maxNumParticlesProp_(*this, ExternalMode::Internal)
    , sortingOverrideProp_(*this, ExternalMode::Internal)
    , sortingProp_(*this, ExternalMode::Internal)
    , materialProp_(*this, ExternalMode::Internal)
    , maxAgeSortingProp_(*this, ExternalMode::Internal)
    , propagateBlendingProp_(*this, ExternalMode::Internal)
{
    createIdLists();
}

Emitter::~Emitter()
{
    // Blocks go first, in id order, while the lists still name them.
    for (auto& entry : blocks_) {
        entry.second.reset();
    }
}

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
    reflSource_ = source && !source->isEmpty() ? source : boost::none;
    renewRevisions();
    notify(false, false);
}

void Emitter::separate()
{
    reflSource_ = boost::none;
    links_.insert(links_.begin(), reflLinks_.begin(), reflLinks_.end());
    reflLinks_.clear();
    reflBlocks_.clear();
    renewRevisions();
    notify(false, false);
}

bool Emitter::addLink(const Link& link)
{
    if (findLink(link) || link.output.connector.type != link.input.connector.type) {
        return false;
    }
    removeStoredLinksAt(link.input);
    links_.push_back(link);
    renewRevisions();
    notify(true, true);
    return true;
}

void Emitter::connectBlocks(const Block& output, int32_t outputKey, const Block& input, int32_t inputKey)
{
    addLink({output.connectorRefByKey(outputKey), input.connectorRefByKey(inputKey)});
}

void Emitter::connectToBlock(const ConnectorRef& output, const Block& input, int32_t inputKey)
{
    addLink({output, input.connectorRefByKey(inputKey)});
}

void Emitter::connectFromBlock(const Block& output, int32_t outputKey, const ConnectorRef& input)
{
    addLink({output.connectorRefByKey(outputKey), input});
}

bool Emitter::removeStoredLinksAt(const ConnectorRef& connector)
{
    bool removed = false;
    for (size_t i = links_.size(); i-- > 0;) {
        if (links_[i].hasEnd(connector)) {
            links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

void Emitter::removeLinksAt(const ConnectorRef& connector)
{
    if (removeStoredLinksAt(connector)) {
        renewRevisions();
        notify(true, true);
    }
}

void Emitter::dropInvalidLinks(const Block& block)
{
    const auto gone = [&block](const ConnectorRef& end) {
        return end.blockId == block.id() && !block.indexOfConnector(end.connector);
    };
    const auto oldSize = links_.size();
    links_.erase(std::remove_if(links_.begin(), links_.end(),
                                [&gone](const Link& l) { return gone(l.input) || gone(l.output); }),
                 links_.end());
    if (links_.size() != oldSize) {
        renewRevisions();
        notify(true, true);
    }
}

const Link& Emitter::linkAt(uint32_t index) const
{
    return index < links_.size() ? links_[index] : reflLinks_.at(index - links_.size());
}

boost::optional<uint32_t> Emitter::findLink(const Link& link) const
{
    for (uint32_t i = 0; i < numLinks(); ++i) {
        if (linkAt(i) == link) {
            return i;
        }
    }
    return boost::none;
}

boost::optional<uint32_t> Emitter::findLinkIndex(const ConnectorRef& connector) const
{
    for (uint32_t i = 0; i < numLinks(); ++i) {
        if (linkAt(i).hasEnd(connector)) {
            return i;
        }
    }
    return boost::none;
}

boost::optional<uint32_t> Emitter::findLinkIndexByEnds(const ConnectorRef& output, const Block& input,
                                                       int32_t inputKey) const
{
    const boost::optional<ConnectorRef> inputRef = input.findConnectorRef(inputKey);
    if (!inputRef) {
        return boost::none;
    }
    return findLink({output, *inputRef});
}

boost::optional<uint32_t> Emitter::findLinkIndexBetween(const Block& output, int32_t outputKey, const Block& input,
                                                        int32_t inputKey) const
{
    const boost::optional<ConnectorRef> outputRef = output.findConnectorRef(outputKey);
    if (!outputRef) {
        return boost::none;
    }
    return findLinkIndexByEnds(*outputRef, input, inputKey);
}

void Emitter::setStandalone(const boost::optional<bool>& value)
{
    standaloneProp_.setOverride(value);
    touch(true);
}

void Emitter::setMaxNumParticles(const boost::optional<uint32_t>& value)
{
    maxNumParticlesProp_.setOverride(value);
    touch(true);
}

void Emitter::setSortingOverride(const boost::optional<bool>& value)
{
    sortingOverrideProp_.setOverride(value);
    touch(true);
}

void Emitter::setSorting(const boost::optional<ParticlesSorting>& value)
{
    sortingProp_.setOverride(value);
    touch(true);
}

void Emitter::setMaterial(const boost::optional<Ps::EnumMaterial>& value)
{
    materialProp_.setOverride(value);
    touch(true);
}

void Emitter::setMaxAgeSorting(const boost::optional<float>& value)
{
    maxAgeSortingProp_.setOverride(value);
    touch(true);
}

void Emitter::setPropagateBlending(const boost::optional<bool>& value)
{
    propagateBlendingProp_.setOverride(value);
    touch(true);
}

void Emitter::setGlobalsLayoutDisp(const glm::vec2& value)
{
    globalsLayoutDispProp_.setOverride(value);
    renewRevisions();
    notify(false, false);
}

void Emitter::setParamsLayoutDisp(const glm::vec2& value)
{
    paramsLayoutDispProp_.setOverride(value);
    renewRevisions();
    notify(false, false);
}

void Emitter::setConstructsLayoutDisp(const glm::vec2& value)
{
    constructsLayoutDispProp_.setOverride(value);
    renewRevisions();
    notify(false, false);
}

void Emitter::setName(const std::string& name)
{
    name_ = name;
    renewRevisions();
    notify(false, false);
}

void Emitter::renewSystemId()
{
    systemId_ = randomUuid();
}

void Emitter::setEnabled(bool enabled)
{
    enabled_ = enabled;
    renewRevisions();
    notify(true, true);
}

void Emitter::touch(bool deep)
{
    renewRevisions();
    notify(deep, deep);
}

ProjectResource* Emitter::resource() const
{
    return owner_ ? owner_->resource() : nullptr;
}

SystemResource* Emitter::systemResource() const
{
    return owner_ ? owner_->systemResource() : nullptr;
}

void Emitter::onBlockChanged(bool deep)
{
    if (reflSyncPending_) {
        return;
    }
    deepRevision_ = randomUuid();
    notify(true, deep);
}

bool Emitter::isReflected(const Block& block) const
{
    return std::find(reflBlocks_.begin(), reflBlocks_.end(), block.id()) != reflBlocks_.end();
}

System* Emitter::system() const
{
    SystemResource* holder = systemResource();
    return holder ? holder->system() : nullptr;
}

ParticlesSorting Emitter::effectiveSorting() const
{
    const System* effect = system();
    if (!effect) {
        return sorting();
    }
    switch (effect->sorting()) {
    case SystemSorting::DepthCorrect:
        return ParticlesSorting::DepthCorrect;
    case SystemSorting::PerEmitter:
        return sorting();
    default:
        return ParticlesSorting::None;
    }
}

Ps::EnumMaterial Emitter::effectiveMaterial() const
{
    const System* effect = system();
    if (!effect) {
        return materialValue();
    }
    switch (effect->blending()) {
    case SystemBlending::Normal:
        return Ps::EnumMaterial::Normal;
    case SystemBlending::Add:
        return Ps::EnumMaterial::Add;
    case SystemBlending::Multiply:
        return Ps::EnumMaterial::Multiply;
    default:
        return materialValue();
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
    for (uint32_t i = 0; i < paramEmitterBlocks_->size(); ++i) {
        const boost::optional<Uuid> attached = attachedEmitterId(paramEmitterBlocks_->get(i));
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
    visited.push_back(id_);
    const IdList<Emitter>& emitters = effect->emitters();
    for (uint32_t i = 0; i < emitters.size(); ++i) {
        const Emitter& other = emitters.get(i);
        if (&other == this || !other.reflSource_ || !other.reflSource_->id || *other.reflSource_->id != id_) {
            continue;
        }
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

void Emitter::forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit)
{
    for (uint32_t i = 0; i < allBlocks_->size(); ++i) {
        visit(allBlocks_->get(i));
    }
}

void Emitter::forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    for (uint32_t i = 0; i < allBlocks_->size(); ++i) {
        visit(allBlocks_->get(i));
    }
}

void Emitter::collectExternalPaths(std::vector<boost::filesystem::path>& paths) const
{
    if (reflSource_ && reflSource_->path && std::find(paths.begin(), paths.end(), *reflSource_->path) == paths.end()) {
        paths.push_back(*reflSource_->path);
    }
    for (uint32_t i = 0; i < allBlocks_->size(); ++i) {
        allBlocks_->get(i).addReflSourcePath(paths);
    }
}

void Emitter::renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath)
{
    if (reflSource_ && reflSource_->path && *reflSource_->path == oldPath) {
        reflSource_ = ReflSource{newPath, boost::none};
        renewRevisions();
        notify(false, false);
        return;
    }
    for (uint32_t i = 0; i < allBlocks_->size(); ++i) {
        allBlocks_->get(i).replaceReflSourcePath(oldPath, newPath);
    }
}

void Emitter::renewRevisions()
{
    revision_ = randomUuid();
    deepRevision_ = randomUuid();
}

void Emitter::notify([[maybe_unused]] bool refreshGuide, bool deep)
{
    // The emitter guide re-reads the blocks here (before the owner is told) once emitters have one.
    if (owner_) {
        owner_->notifyChanged(deep ? 1 : 0);
    }
}

} // namespace Plm
