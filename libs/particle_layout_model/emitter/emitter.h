#pragma once

#include "particle_layout_model/graph/block_owner.h"
#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/graph/id_list.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/props_owner.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/emitter/user_param_indices.h"
#include "particle_layout_model/reflection/resource_map.h"

#include "particle_system/enums.h"

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Sl {
class RevisionLoader;
class RevisionSaver;
} // namespace Sl

namespace Plm {

class Block;
class BlockConstruct;
class BlockFunc;
class BlockGenerator;
class BlockGlob;
class BlockGlobParam;
class BlockParam;
class BlockParamEmitter;
class BlockPositioner;
class BlockTerminator;
class EmitterGuide;
class EmitterOwner;
struct EmitterReflectionSources;
class ExternalDependencyHolder;
class System;

// One emitter of an effect: the block graph that generates, moves, ends and draws one kind of
// particle. Owns its blocks and links, keeps the blocks' ids in ordered category lists and
// reports every change to its owner.
class Emitter : public PropsOwner, public BlockOwner, private boost::noncopyable {
public:
    using Uuid = boost::uuids::uuid;

    // A new emitter: fresh identities, the given name, default properties.
    explicit Emitter(const std::string& name);
    // A new identity shaped like the source: its name and properties (with overrides and external
    // flags), no blocks or links, the view flags of a new emitter; waits for a reflection sync.
    explicit Emitter(const Emitter& source);
    // An empty emitter for the loader: no identities, properties without value, no blocks.
    Emitter();
    ~Emitter() override;

    // The holder, set when it takes the emitter.
    EmitterOwner* owner() const { return owner_; }
    void setOwner(EmitterOwner* owner) { owner_ = owner; }

    const Uuid& id() const { return id_; }
    const Uuid& systemId() const { return systemId_; }
    const Uuid& revision() const { return revision_; }
    const Uuid& deepRevision() const { return deepRevision_; }
    Uuid& revisionRef() { return revision_; }
    Uuid& deepRevisionRef() { return deepRevision_; }
    Uuid& systemIdRef() { return systemId_; }
    const std::string& name() const { return name_; }
    const boost::optional<ReflSource>& reflectionSource() const { return reflSource_; }
    // True on a fresh copy until its first reflection sync; block changes are then swallowed.
    bool isReflSyncPending() const { return reflSyncPending_; }

    // Effective property values.
    glm::vec2 globalsLayoutDisp() const { return globalsLayoutDispProp_.value(); }
    glm::vec2 paramsLayoutDisp() const { return paramsLayoutDispProp_.value(); }
    glm::vec2 constructsLayoutDisp() const { return constructsLayoutDispProp_.value(); }
    bool isStandalone() const { return standaloneProp_.value(); }
    uint32_t maxNumParticles() const { return maxNumParticlesProp_.value(); }
    bool sortingOverride() const { return sortingOverrideProp_.value(); }
    ParticlesSorting sorting() const { return sortingProp_.value(); }
    Ps::EnumMaterial materialValue() const { return materialProp_.value(); }
    float maxAgeSorting() const { return maxAgeSortingProp_.value(); }
    bool propagateBlendingToAttached() const { return propagateBlendingProp_.value(); }

    // Setters of an optional value set the override, or clear it for none; then touch (deep).
    void setStandalone(const boost::optional<bool>& value);
    void setMaxNumParticles(const boost::optional<uint32_t>& value);
    void setSortingOverride(const boost::optional<bool>& value);
    void setSorting(const boost::optional<ParticlesSorting>& value);
    void setMaterial(const boost::optional<Ps::EnumMaterial>& value);
    void setMaxAgeSorting(const boost::optional<float>& value);
    void setPropagateBlending(const boost::optional<bool>& value);
    // The properties behind those setters, for editors that read overrides and flags.
    PropBaseTyped<bool>& standaloneProp() { return standaloneProp_; }
    PropBaseTyped<uint32_t>& maxNumParticlesProp() { return maxNumParticlesProp_; }
    PropBaseTyped<ParticlesSorting>& sortingProp() { return sortingProp_; }
    PropBaseTyped<Ps::EnumMaterial>& materialProp() { return materialProp_; }
    PropBaseTyped<float>& maxAgeSortingProp() { return maxAgeSortingProp_; }
    PropBaseTyped<bool>& propagateBlendingProp() { return propagateBlendingProp_; }
    // Layout offsets: set the override, renew the revisions and tell the owner (not deep).
    void setGlobalsLayoutDisp(const glm::vec2& value);
    void setParamsLayoutDisp(const glm::vec2& value);
    void setConstructsLayoutDisp(const glm::vec2& value);
    // Renews the revisions and tells the owner (not deep).
    void setName(const std::string& name);
    // A fresh system id; nothing else.
    void renewSystemId();

    // Whether the emitter takes part in compiles; the setter renews the revisions and tells the
    // owner (deep).
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Preview view flags; changing them renews nothing.
    bool geometryVisible() const { return geometryVisible_; }
    void setGeometryVisible(bool visible) { geometryVisible_ = visible; }
    bool wireframeVisible() const { return wireframeVisible_; }
    void setWireframeVisible(bool visible) { wireframeVisible_ = visible; }

    // Raised when a global-parameter block is added, removed or renamed; the effect clears it.
    bool globalParamsChangedFlag() const { return globalParamsChanged_; }
    void markGlobalParamsChanged() { globalParamsChanged_ = true; }
    void clearGlobalParamsChanged() { globalParamsChanged_ = false; }

    // The category lists, in list order: one row each of the category table.
    enum class Category : uint8_t {
        All, Glob, Generator, Param, Func, Terminator, Positioner, Construct, ParamEmitter, GlobParam
    };
    static constexpr size_t NumCategories = 10;

    IdList<Block>& allBlocks() { return list<Block>(Category::All); }
    const IdList<Block>& allBlocks() const { return list<Block>(Category::All); }
    const IdList<BlockGlob>& globBlocks() const { return list<BlockGlob>(Category::Glob); }
    const IdList<BlockGenerator>& generatorBlocks() const { return list<BlockGenerator>(Category::Generator); }
    IdList<BlockParam>& paramBlocks() { return list<BlockParam>(Category::Param); }
    const IdList<BlockParam>& paramBlocks() const { return list<BlockParam>(Category::Param); }
    const IdList<BlockFunc>& funcBlocks() const { return list<BlockFunc>(Category::Func); }
    const IdList<BlockTerminator>& terminatorBlocks() const { return list<BlockTerminator>(Category::Terminator); }
    const IdList<BlockPositioner>& positionerBlocks() const { return list<BlockPositioner>(Category::Positioner); }
    const IdList<BlockConstruct>& constructBlocks() const { return list<BlockConstruct>(Category::Construct); }
    const IdList<BlockParamEmitter>& paramEmitterBlocks() const
    {
        return list<BlockParamEmitter>(Category::ParamEmitter);
    }
    const IdList<BlockGlobParam>& globParamBlocks() const { return list<BlockGlobParam>(Category::GlobParam); }
    const UserParamIndices& userParamIndices() const { return *userParamIndices_; }

    // Appends missing blocks (in id order) and drops ids of removed blocks or of blocks that no
    // longer pass the test, in every category; the kept ids keep their order.
    void rebuildCategories();

    // Block lookups.
    Block* findBlock(const Uuid& id);
    const Block* findBlock(const Uuid& id) const;
    Block* findBlockByEmitterId(const Uuid& emitterId) const;
    Block* findBlockBySystemId(const Uuid& systemId) const;

    // Takes the block in: the categories it belongs to, the owner, its connectors; then touches
    // (deep unless it is a function block). A block whose id is already present is refused and
    // destroyed; returns whether it was added.
    bool addBlock(std::unique_ptr<Block> block);
    // Removes and deletes the block with its stored links and, for a user parameter, its
    // updaters; clears the reflection sources that name it. An unknown id does nothing.
    void removeBlock(const Uuid& id);

    // Adds a link unless an equal one is stored or its ends carry different value types; the
    // link replaces every stored link at its input. Returns whether it was added. Like a link
    // read from a file, the record may name blocks the emitter does not hold.
    bool addLink(const Link& link);
    // Link the blocks' connectors of the given keys (an all-zero end for a key a block lacks).
    // Throw std::invalid_argument, changing nothing, when a block or a given end's block is not
    // a block of the emitter.
    void connectBlocks(const Block& output, int32_t outputKey, const Block& input, int32_t inputKey);
    void connectToBlock(const ConnectorRef& output, const Block& input, int32_t inputKey);
    void connectFromBlock(const Block& output, int32_t outputKey, const ConnectorRef& input);
    // Whether a link may end at the connector: every connector may.
    bool canConnect(const ConnectorRef& /*target*/) const { return true; }
    // Removes every own link with an end at the connector.
    void removeLinksAt(const ConnectorRef& connector);
    // Removes the own links whose end on the block names a connector the block no longer has.
    void dropInvalidLinks(const Block& block);
    // Moves each link (own or reflected) that ends at an input of a parameter-emitter block to
    // the input that rekey gives for it (none leaves the link), unless a link of the same list
    // ends there already; renews the revisions and tells the owner when a link moved.
    void rekeyAttachedInputLinks(
        const std::function<boost::optional<Connector>(const BlockParamEmitter&, const Connector&)>& rekey);

    // Links, own first, then reflected, in one index space.
    uint32_t numLinks() const { return static_cast<uint32_t>(links_.size() + reflLinks_.size()); }
    const Link& linkAt(uint32_t index) const;
    bool isReflectedLinkIndex(uint32_t index) const { return index >= links_.size(); }
    boost::optional<uint32_t> findLink(const Link& link) const;
    // The first link with an end at the connector.
    boost::optional<uint32_t> findLinkIndex(const ConnectorRef& connector) const;
    boost::optional<uint32_t> findLinkIndexByEnds(const ConnectorRef& output, const Block& input,
                                                  int32_t inputKey) const;
    boost::optional<uint32_t> findLinkIndexBetween(const Block& output, int32_t outputKey, const Block& input,
                                                   int32_t inputKey) const;
    const std::vector<Link>& links() const { return links_; }
    const std::vector<Link>& reflLinks() const { return reflLinks_; }
    const std::vector<Uuid>& reflBlocks() const { return reflBlocks_; }
    // Sets or clears the emitter's own reflection source (a source that names nothing counts as
    // none); renews the revisions and tells the owner (not deep), also when nothing changes.
    void setReflectionSource(const boost::optional<ReflSource>& source);
    // Clears the reflection source of every own (not reflected) block that names the block by id.
    void clearReflectionsOf(const Uuid& blockId);
    // Drops the reflection source; the reflected links become own links placed before the
    // existing ones and the reflected blocks become own blocks. Renews the revisions and tells
    // the owner (not deep).
    void separate();

    // Reflection (the sync and its helpers live in emitter_reflection.cpp).
    // A new emitter shaped like the source (overrides folded into the defaults) that reflects it
    // through the given source; empty until its first sync.
    static std::unique_ptr<Emitter> createReflection(const Emitter& source, const ReflSource& reflSource);
    // A new emitter shaped like the source (overrides folded) that shares its system id: the
    // counterpart of the source in an effect that reflects the source's effect.
    static std::unique_ptr<Emitter> cloneKeepingSystemId(const Emitter& source);
    // Adds an own block that reflects the source block, named as the holding resource names it.
    // Needs a holding resource with a handler when the source lives in another resource.
    Block* addReflectionOf(const Block& source);
    // Brings the emitter in step with the counterpart in the source effect (when given) and the
    // direct source (when given); sources found missing are left out.
    void syncReflection(const System* sourceEffect, const Emitter* directSource, const ResourceMap& resources);
    // Leaves the source effect: keeps only what the own source still gives, or separates fully
    // when that source is gone; the emitter and its blocks get new system ids.
    void resolveReflection(const System& effect, const ResourceMap& resources);
    // Points the updaters at this emitter's counterparts of the parameters they update in the
    // source (matched by emitter id or system id); updaters whose parameter is not found stay.
    void remapUpdatersByEmitterId(const Emitter& source);
    void remapUpdatersBySystemId(const Emitter& source);
    // True while a reflection sync runs.
    bool isSyncingReflection() const { return syncingReflection_; }

    // Renews both revisions and tells the owner with the flag.
    void touch(bool deep) override;

    // The owner's resources; null without owner.
    ProjectResource* resource() const override;
    SystemResource* systemResource() const override;
    Emitter* emitter() const override { return const_cast<Emitter*>(this); }
    // A block changed: renews the deep revision and tells the owner, unless a fresh copy waits
    // for its reflection sync.
    void onBlockChanged(bool deep) override;
    // Whether the block came from the reflection source.
    bool isReflected(const Block& block) const override;

    // The effect that holds the emitter, or null.
    System* system() const;
    // The sorting and blend mode that apply: the effect's setting, or the emitter's own where
    // the effect leaves it to the emitters or there is no effect.
    ParticlesSorting effectiveSorting() const;
    Ps::EnumMaterial effectiveMaterial() const;
    // Whether the emitter attaches the target, directly or through attached emitters.
    bool attachesEmitter(const Uuid& target) const;
    // Whether the target reflects this emitter, directly or through reflections of it.
    bool isReflectedBy(const Uuid& target) const;

    // Storage. The "emitter" group: identities, the body once per (id, revision) in a revision
    // store, then the parameter indices. The blocks are stored by the holder of the emitter.
    void save(Sl::RevisionSaver& saver) const;
    // Fills an emitter made by the loading constructor from a group of revision 0 to 12; nothing
    // is renewed or notified.
    void load(Sl::RevisionLoader& loader);
    // The emitter guide, or null; the emitter re-reads it after every change of its blocks or links.
    const std::shared_ptr<EmitterGuide>& guide() const { return guide_; }
    void setGuide(std::shared_ptr<EmitterGuide> guide) { guide_ = std::move(guide); }

    // The guide group; the emitter is stored without a guide. The guide's body is stored once per
    // revision of it (EmitterGuide::bodyRevision) in a revision store; groups of revision 0 to 12
    // hold it in line.
    void saveGuide(Sl::RevisionSaver& saver) const;
    void loadGuide(Sl::RevisionLoader& loader);
    // Reads one stored block of the emitter and puts it in; nothing is renewed or notified. A
    // block id the emitter holds already fails the load.
    void insertLoadedBlock(Sl::RevisionLoader& loader);
    // The repairs that run once the resource holding the emitter is read.
    void afterLoad();
    // Data of revision 0: links the remembered constructor input to the first positioner and
    // moves the constructor's old position onto it.
    void addPositionerLink();
    // Revisions of the reflection sources at the last sync, and the guide's synced revision.
    const boost::optional<Uuid>& dirReflRev() const { return dirReflRev_; }
    const boost::optional<Uuid>& sysReflRev() const { return sysReflRev_; }
    const boost::optional<Uuid>& guideSyncedRevision() const { return guideSyncedRevision_; }
    // Kept and stored; nothing reads it.
    bool reservedFlag() const { return reservedFlag_; }
    // The output that fed the constructor's position in data of revision 0, until converted.
    const boost::optional<ConnectorRef>& pendingConstructInput() const { return pendingConstructInput_; }

    // The external-dependency part of each block, in "all_blocks" order.
    void forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit);
    void forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const;
    // The reflection source path, then every block's source path, each once.
    void collectExternalPaths(std::vector<boost::filesystem::path>& paths) const;
    // Renames a reflection source path: the emitter's own when it matches (and nothing else),
    // else the blocks'.
    void renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath);

private:
    // The ids of one category and the list over them.
    struct CategoryList {
        std::vector<Uuid> ids;
        std::unique_ptr<IdListBase> list;
    };

    template <typename T>
    IdList<T>& list(Category category) const
    {
        return static_cast<IdList<T>&>(*categories_[static_cast<size_t>(category)].list);
    }
    std::vector<Uuid>& categoryIds(Category category) { return categories_[static_cast<size_t>(category)].ids; }
    const std::vector<Uuid>& categoryIds(Category category) const
    {
        return categories_[static_cast<size_t>(category)].ids;
    }
    // The stored properties in stored order.
    static const auto& propList();
    void createIdLists();
    void addToCategories(const Block& block);
    void syncCategoryList(IdListBase& list, bool (*holds)(const Block&));
    void eraseBlock(const Uuid& id);
    void removeUpdatersOf(const Uuid& paramId);
    bool removeStoredLinksAt(const ConnectorRef& connector);
    void requireOwnEnd(const Uuid& blockId, const char* operation) const;
    void requireOwnBlock(const Block& block, const char* operation) const;
    void renewRevisions();
    // Tells the guide (when asked) and then the owner.
    void notify(bool refreshGuide, bool deep);
    const Block& blockOf(const Uuid& id) const;
    bool attachesEmitter(const Uuid& target, std::vector<Uuid>& visited) const;
    bool isReflectedBy(const Uuid& target, std::vector<Uuid>& visited) const;
    // Steps of the reflection sync.
    void syncReflectedProperties(const EmitterReflectionSources& sources);
    void syncReflectedBlocks(const EmitterReflectionSources& sources);
    void pruneReflectedBlocks(const EmitterReflectionSources& sources);
    void addReflectedBlock(const Block& source, const boost::optional<Uuid>& emitterId,
                           const boost::optional<Uuid>& systemId, const EmitterReflectionSources& sources);
    void sortReflectedParams(const EmitterReflectionSources& sources);
    void syncBlockReflSources(const EmitterReflectionSources& sources);
    void syncReflectedLinks(const EmitterReflectionSources& sources);
    void syncBlockChains(const System* sourceEffect, const Emitter* directSource, const ResourceMap& resources);
    // The blocks of this emitter that reflect a block by its id, in block order, by that id.
    using ReflectedBy = std::map<Uuid, std::vector<Uuid>>;
    void syncBlockChain(Block& block, const Block* directSource, const System* sourceEffect,
                        const Emitter* emitterSource, const ReflectedBy& reflectedBy, std::set<Uuid>& visited);
    const Block* directSourceBlock(const Block& block, const ResourceMap& resources) const;
    void remapUpdaters(const Emitter& source, bool bySystemId);
    void syncGuideFrom(const Emitter* source);

    EmitterOwner* owner_ = nullptr;
    boost::optional<ReflSource> reflSource_;
    Uuid id_{};
    Uuid systemId_{};
    Uuid revision_{};
    Uuid deepRevision_{};
    bool reflSyncPending_ = false;
    bool syncingReflection_ = false;
    std::string name_;
    std::map<Uuid, std::unique_ptr<Block>> blocks_;

    std::array<CategoryList, NumCategories> categories_;

    std::unique_ptr<UserParamIndices> userParamIndices_;
    std::vector<Link> links_;
    std::vector<Uuid> reflBlocks_;
    std::vector<Link> reflLinks_;
    bool globalParamsChanged_ = false;

    Prop<glm::vec2> globalsLayoutDispProp_{*this};
    Prop<glm::vec2> paramsLayoutDispProp_{*this};
    Prop<glm::vec2> constructsLayoutDispProp_{*this};
    Prop<bool> standaloneProp_{*this};
    Prop<uint32_t> maxNumParticlesProp_{*this};
    Prop<bool> sortingOverrideProp_{*this};
    Prop<ParticlesSorting> sortingProp_{*this};
    Prop<Ps::EnumMaterial> materialProp_{*this};
    Prop<float> maxAgeSortingProp_{*this};
    Prop<bool> propagateBlendingProp_{*this};

    bool enabled_ = true;
    bool geometryVisible_ = true;
    bool wireframeVisible_ = false;

    boost::optional<Uuid> dirReflRev_;
    boost::optional<Uuid> sysReflRev_;
    boost::optional<Uuid> guideSyncedRevision_;
    bool reservedFlag_ = false;
    boost::optional<ConnectorRef> pendingConstructInput_;
    bool materialFromConstructPending_ = false;
    // Shared with the editor; destroying it never touches the emitter.
    std::shared_ptr<EmitterGuide> guide_;
};

} // namespace Plm
