#pragma once

#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/graph/id_list.h"
#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/props_owner.h"
#include "particle_layout_model/reflection/resource_map.h"

#include "particle_system/enums.h"

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Sl {
class RevisionLoader;
class RevisionSaver;
} // namespace Sl

namespace Plm {

class Block;
class Emitter;
class ExternalDependencyHolder;
class Project;
class ProjectResource;
class SystemResource;
class SystemResourceBlock;
class SystemResourceEmitter;

// One effect: the emitters that play together, the effect-level blocks and the settings of the
// whole effect. Owns its system resources, each holding one emitter or one block.
class System : public PropsOwner, private boost::noncopyable {
public:
    using Uuid = boost::uuids::uuid;

    // Copied or pasted emitters that would name something their effect does not hold; what()
    // names the emitter and the reference.
    class DanglingReference : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // A new effect: fresh identities, the given name, default settings, no content.
    explicit System(const std::string& name);
    // A new identity with the other's name and settings (overrides and external flags), and no
    // content.
    explicit System(const System& other);
    // An empty effect for the loader.
    System();
    virtual ~System();

    static std::unique_ptr<System> create(const std::string& name);

    const Uuid& id() const { return id_; }
    const Uuid& revision() const { return revision_; }
    const Uuid& deepRevision() const { return deepRevision_; }
    const std::string& name() const { return name_; }
    const boost::optional<boost::filesystem::path>& reflectionSourcePath() const { return reflSource_; }

    // The project resource that holds the effect; changes notify it once it is set.
    ProjectResource* resource() const { return resource_; }
    void setResource(ProjectResource* resource) { resource_ = resource; }
    // The project of the holding resource; needs the resource and its handler.
    Project* project() const;

    // Group "particle_system": the effect once per (id, revision) in a revision store, then its
    // emitters and blocks.
    void save(Sl::RevisionSaver& saver) const;
    // An effect read from a "particle_system" group; the caller owns it.
    static std::unique_ptr<System> createFromLoader(Sl::RevisionLoader& loader);
    // The repairs that run once the whole resource holding the effect is read.
    void afterLoad();
    // The source's revision at the last reflection sync.
    const boost::optional<Uuid>& syncedRevision() const { return syncedRevision_; }
    // Ids of the resources that reflection syncs created from the source effect.
    const std::vector<Uuid>& reflectedResources() const { return reflectedResources_; }

    // Reflection (system_reflection.cpp).
    // A new effect shaped like the source (overrides folded into the defaults, no content) that
    // reflects the source's resource file at the relative path; the caller owns it.
    static std::unique_ptr<System> createReflection(const System& source, const boost::filesystem::path& path);
    // Brings the effect (with the source, when given) and everything in it in step with their
    // sources; each item is synced before the items of the effect that reflect it.
    void syncReflections(const System* source, const ResourceMap& resources);
    // The effect-level part: properties, the reflected resources and their order when the
    // source's revision moved, then always the reflections between the source's items.
    void syncFromSource(const System& source);
    // Ends the reflection: the effect and what it holds stop matching the former source.
    void separate(const ResourceMap& resources);
    // Clears the reflection sources that point at the resource's block, or separates the own
    // emitters that reflect the resource's emitter by id.
    void unlinkReflectionsTo(const SystemResource& resource);
    // A new emitter at the end of the list that reflects the source emitter, named by id when it
    // lives in this effect's resource, else by the path of its file; null when no path leads
    // there (or the effect has no resource and the source is not its own).
    Emitter* addEmitterReflection(const Emitter& source);
    // Copies of the emitters with those ids (unknown and repeated ids are ignored) and of the
    // block resources, with fresh identities, in the emitter-copy form. Each reference a copied
    // block holds (the emitter it attaches, its links and inputs, its updated parameter, an item
    // it reflects by id) names the copy of what it named, or nothing when that was not copied.
    // Throws DanglingReference, writing nothing, when a copy would name what it does not hold.
    void saveEmitters(Sl::RevisionSaver& saver, const std::vector<Uuid>& ids) const;
    // Adds the emitters and block resources of an emitter-copy stream with new identities, each
    // reference bound to the pasted copies as saveEmitters binds them, and each emitter under a
    // name no other emitter of the effect has (its own when free, else the name with " (n)", n
    // the first free number from 1, in place of a trailing one). Throws DanglingReference,
    // changing nothing, when a pasted item would name what the effect does not hold; the
    // serializer's exceptions when the stream cannot be read.
    void pasteEmitters(Sl::RevisionLoader& loader);
    // What the items of the effect name that the effect does not hold, a line each (the
    // emitter's name, then the reference): parameter-emitter blocks attaching a missing emitter
    // or keeping inputs of parameters it lacks, links ending on a missing block or connector,
    // updaters of a missing parameter, reflection sources naming a missing item by id. Only the
    // listed emitters' lines (all emitters without a list), then those of the block resources.
    std::vector<std::string> danglingReferences() const;
    std::vector<std::string> danglingReferences(const std::vector<Uuid>& emitterIds) const;
    // The emitter-copy form of every emitter and block resource of the effect, and its reader,
    // which adds what it reads, gives the parameter-emitter blocks the inputs of the emitters
    // they attach and renews no revision of the effect.
    void writeEmitterCopy(Sl::RevisionSaver& saver) const;
    void loadEmitters(Sl::RevisionLoader& loader);

    // Effective settings.
    bool isFixedFps() const { return fixedFpsProp_.value(); }
    float fps() const { return fpsProp_.value(); }
    Ps::EnumSystemSeedType seedType() const { return seedTypeProp_.value(); }
    uint32_t fixedSeed() const { return fixedSeedProp_.value(); }
    float presimTime() const { return presimTimeProp_.value(); }
    float presimFps() const { return presimFpsProp_.value(); }
    SystemSorting sorting() const { return systemSortingProp_.value(); }
    SystemBlending blending() const { return systemBlendingProp_.value(); }
    float maxAgeSorting() const { return maxAgeSortingProp_.value(); }

    // Each sets the override, or clears it for none, then touches (deep).
    void setFixedFpsOverride(const boost::optional<bool>& value);
    void setFpsOverride(const boost::optional<float>& value);
    void setSeedTypeOverride(const boost::optional<Ps::EnumSystemSeedType>& value);
    void setFixedSeedOverride(const boost::optional<uint32_t>& value);
    void setPresimTimeOverride(const boost::optional<float>& value);
    void setPresimFpsOverride(const boost::optional<float>& value);
    void setSortingOverride(const boost::optional<SystemSorting>& value);
    void setBlendingOverride(const boost::optional<SystemBlending>& value);
    // The properties behind those settings, for editors that read overrides and flags.
    PropBaseTyped<bool>& fixedFpsProp() { return fixedFpsProp_; }
    PropBaseTyped<float>& fpsProp() { return fpsProp_; }
    PropBaseTyped<Ps::EnumSystemSeedType>& seedTypeProp() { return seedTypeProp_; }
    PropBaseTyped<uint32_t>& fixedSeedProp() { return fixedSeedProp_; }
    PropBaseTyped<float>& presimTimeProp() { return presimTimeProp_; }
    PropBaseTyped<float>& presimFpsProp() { return presimFpsProp_; }
    PropBaseTyped<SystemSorting>& sortingProp() { return systemSortingProp_; }
    PropBaseTyped<SystemBlending>& blendingProp() { return systemBlendingProp_; }

    // The emitters and the effect-level blocks, in the effect's order.
    IdList<Emitter>& emitters() { return *emitters_; }
    const IdList<Emitter>& emitters() const { return *emitters_; }
    const IdList<Emitter>& emitterList() const { return *emitters_; }
    const IdList<Block>& blockResources() const { return *blockResources_; }

    SystemResource* findSystemResource(const Uuid& id) const;
    // The emitter of the emitter resource with that id, or null.
    Emitter* findEmitter(const Uuid& id) const;
    // The block of the block resource with that id, else the first emitter's block with it.
    Block* findBlock(const Uuid& id) const;
    Emitter* findEmitterBySystemId(const Uuid& systemId) const;
    Block* findBlockResourceBySystemId(const Uuid& systemId) const;
    Block* findBlockBySystemId(const Uuid& systemId) const;
    bool isReflectedResource(const Uuid& id) const;

    // Takes the resource in; it goes to the end of its list. A resource whose id is already
    // present is refused and destroyed; returns whether it was added.
    bool addEmitterResource(std::unique_ptr<SystemResourceEmitter> resource);
    bool addBlockResource(std::unique_ptr<SystemResourceBlock> resource);
    // Deletes the resource; for an emitter, the parameter-emitter blocks that attached it attach
    // nothing afterwards. An unknown id does nothing.
    void removeResource(const Uuid& id);
    // Moves the emitter at index from to the place before target (counted before the move), or
    // to the end without target. A target equal to from changes nothing.
    void moveEmitter(uint32_t from, const boost::optional<uint32_t>& target);
    // For every emitter whose global parameters changed: clears its mark and rebuilds the inputs
    // of the parameter-emitter blocks of the other emitters that attach it.
    void refreshAttachedEmitterBlocks();

    // A change of the effect's own data: renews both revisions, then tells the resource.
    void touch(bool deep) override;
    // A change inside an emitter or block: renews the deep revision only, then tells the resource.
    void touchDeep(bool deep);

    // The external-dependency part of each block-resource block, then of each emitter's blocks.
    void forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit);
    void forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const;
    // The reflection source path, then those of the blocks and emitters, each once.
    void collectExternalPaths(std::vector<boost::filesystem::path>& paths) const;
    // Renames the effect's own reflection source when it matches (and nothing else), else
    // forwards to the blocks and the emitters.
    void renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath);

private:
    bool addResource(std::unique_ptr<SystemResource> resource);
    void syncIdLists();
    void syncIdList(std::vector<Uuid>& ids, int32_t type);
    void renewRevisions();
    void syncBlockChain(const System* source, const Block* sourceBlock, Block& block, std::vector<Uuid>& visited);
    void syncEmitterChain(const System* source, const Emitter* sourceEmitter, Emitter& emitter,
                          const ResourceMap& resources, std::vector<Uuid>& visited);
    void syncEmitterChains(const System* source, const ResourceMap& resources);
    void syncInternalReflections(const System& source);
    // The last step of a sync: every parameter-emitter block gets the inputs of the emitter it
    // attaches here. A link that fed an input of the block's source moves to the input of the
    // counterpart of that input's parameter; inputs of another emitter's parameters are rebuilt.
    void bindAttachedInputs(const System* source, const ResourceMap& resources);
    // Reads system resources and block entries into the effect (a repeated id fails the load).
    void readResources(Sl::RevisionLoader& loader, uint32_t numEmitters);
    void createIdLists();

    void load(Sl::RevisionLoader& loader);
    // The emitter count (under countName), each emitter after those it is attached to, then the
    // block resources and every written emitter's blocks.
    void writeEmittersAndBlocks(Sl::RevisionSaver& saver, const char* countName) const;
    // Stores the emitters that the emitter attaches first, then its own record; each once.
    void writeEmitterWithAttached(Sl::RevisionSaver& saver, const Emitter& emitter, std::vector<Uuid>& written,
                                  std::vector<Uuid>& visiting) const;
    // Emitter repairs: each emitter without a reflection source, then those reflecting it.
    void afterLoadEmitter(Emitter& emitter, std::vector<Uuid>& visited);
    bool makeSystemIdsUnique();
    // The sorting an emitter of older data used: its own when its switch is on, else the
    // effect's legacy sorting.
    ParticlesSorting oldSorting(const Emitter& emitter) const;
    void liftCommonSorting();
    void deriveSortingAndBlending();
    bool propagatesBlending(const Emitter& emitter) const;

    ProjectResource* resource_ = nullptr;
    boost::optional<Uuid> syncedRevision_;
    // Emitters that data older than revision 3 listed as disabled, until afterLoad.
    boost::optional<std::vector<Uuid>> legacyDisabledEmitters_;
    bool needsSystemIdRepair_ = false;
    bool needsSortingLift_ = false;
    bool needsSortingBlendingDerivation_ = false;
    boost::optional<boost::filesystem::path> reflSource_;
    Uuid id_{};
    Uuid revision_{};
    Uuid deepRevision_{};
    std::string name_;
    std::map<Uuid, std::unique_ptr<SystemResource>> resources_;
    std::vector<Uuid> emitterIds_;
    std::unique_ptr<IdList<Emitter>> emitters_;
    std::vector<Uuid> blockResourceIds_;
    std::unique_ptr<IdList<Block>> blockResources_;
    std::vector<Uuid> reflectedResources_;

    Prop<bool> fixedFpsProp_;
    Prop<float> fpsProp_;
    Prop<Ps::EnumSystemSeedType> seedTypeProp_;
    Prop<uint32_t> fixedSeedProp_;
    Prop<float> presimTimeProp_;
    Prop<float> presimFpsProp_;
    Prop<ParticlesSorting> legacySortingProp_;
    Prop<SystemSorting> systemSortingProp_;
    Prop<SystemBlending> systemBlendingProp_;
    Prop<float> maxAgeSortingProp_;
};

} // namespace Plm
