#pragma once

#include "particle_layout_model/graph/connector.h"
#include "particle_layout_model/graph/connector_ref.h"
#include "particle_layout_model/graph/external_dependency_holder.h"
#include "particle_layout_model/props/props_owner.h"
#include "particle_layout_model/graph/refl_source.h"

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Sl {
class Saver;
class Loader;
class RevisionSaver;
class RevisionLoader;
} // namespace Sl

namespace utils {
class HashedString;
}

namespace Plm {

class BlockConstruct;
class BlockFunc;
class BlockGenerator;
class BlockGlob;
class BlockGlobParam;
class BlockOwner;
class BlockParam;
class BlockParamUserUpdater;
class BlockPositioner;
class BlockTerminator;
class Emitter;
class EmitterExportValidityChecker;
class EmitterExportWriterBase;
class ExportChainBuilder;
class ProjectResource;
class System;
struct Link;
struct ReflectionSources;

// A node of an emitter's block graph: identities and revision, reflection source, connectors,
// owner, the saved header and the interface through which the editor, the reflection and the
// export compilers treat all kinds alike.
class Block : public PropsOwner, public ExternalDependencyHolder, private boost::noncopyable {
public:
    // Marker of the loading constructors: no identifiers drawn, every property empty.
    struct LoadTag {};

    // A compile request: the chain context that asks a block for its output through a link.
    using CompileRequest = void (Block::*)(ExportChainBuilder& builder, const Link& link) const;

    ~Block() override;

    // Rebuilds the connector list from which properties are external (through setConnectors).
    void updateConnectors() override = 0;
    // Renews the revision and tells the owner; deep is true when the change alters the export.
    void touch(bool deep) final;
    // A layout-only change.
    void touchUnchanged() { touch(false); }

    // Category queries: the block as that category, or null.
    virtual BlockFunc* asFunc() { return nullptr; }
    virtual BlockParam* asParam() { return nullptr; }
    virtual BlockGlob* asGlob() { return nullptr; }
    virtual BlockGlobParam* asGlobParam() { return nullptr; }
    virtual BlockParamUserUpdater* asParamUserUpdater() { return nullptr; }
    // A query slot kept in the interface's order; no kind answers it.
    virtual Block* asUnusedKind() { return nullptr; }
    virtual BlockPositioner* asPositioner() { return nullptr; }
    virtual BlockConstruct* asConstruct() { return nullptr; }
    virtual BlockGenerator* asGenerator() { return nullptr; }
    virtual BlockTerminator* asTerminator() { return nullptr; }
    const BlockFunc* asFunc() const { return const_cast<Block*>(this)->asFunc(); }
    const BlockParam* asParam() const { return const_cast<Block*>(this)->asParam(); }
    const BlockGlob* asGlob() const { return const_cast<Block*>(this)->asGlob(); }
    const BlockGlobParam* asGlobParam() const { return const_cast<Block*>(this)->asGlobParam(); }
    const BlockParamUserUpdater* asParamUserUpdater() const { return const_cast<Block*>(this)->asParamUserUpdater(); }
    const BlockPositioner* asPositioner() const { return const_cast<Block*>(this)->asPositioner(); }
    const BlockConstruct* asConstruct() const { return const_cast<Block*>(this)->asConstruct(); }
    const BlockGenerator* asGenerator() const { return const_cast<Block*>(this)->asGenerator(); }
    const BlockTerminator* asTerminator() const { return const_cast<Block*>(this)->asTerminator(); }

    // Compile requests of the chain contexts, reached through the link whose output end is on
    // this block. The base marks the block invalid for the chain.
    virtual void compileForGenerator(ExportChainBuilder& builder, const Link& link) const;
    virtual void compileForInit(ExportChainBuilder& builder, const Link& link) const;
    virtual void compileForUpdate(ExportChainBuilder& builder, const Link& link) const;
    virtual void compileForTerminator(ExportChainBuilder& builder, const Link& link) const;
    virtual void compileForConstructor(ExportChainBuilder& builder, const Link& link) const;

    // The target's answer for this block's kind.
    virtual bool checkExport(EmitterExportValidityChecker& checker) const = 0;
    // Hands the block to the target writer's overload for its kind, with the operation key.
    virtual void writeExport(EmitterExportWriterBase& writer, unsigned int key) const = 0;

    // Asks, for every input connector in list order, the block linked to it with the request.
    void compileInputs(ExportChainBuilder& builder, CompileRequest request) const;
    // Asks the block at the other end of the first link at the connector (own links, then
    // reflected ones); an input without a link, or whose source block is missing, is reported
    // as unconnected.
    void compileInput(ExportChainBuilder& builder, CompileRequest request, const Connector& connector) const;
    // Chain root of the globals: the block's operation when the target accepts it, else invalid.
    void compileAsGlobal(ExportChainBuilder& builder) const;
    // Chain root of the generator: its inputs in the generator context, then itself.
    void compileChainRoot(ExportChainBuilder& builder) const;
    // Reports the link as circular when (this block, key) is being compiled.
    void reportIfVisiting(ExportChainBuilder& builder, const Link& link, unsigned int key) const;

    // Called by setOwner before the connectors are built.
    virtual void onAttached(BlockOwner* owner);

    // The kind's saved factory name.
    virtual const utils::HashedString& factoryName() const = 0;
    // Merges every property from the reflection sources.
    virtual void syncReflection(const ReflectionSources& sources) = 0;
    // A new unattached block of the same kind: fresh identifiers, properties copied, no
    // reflection source or revisions, no connectors.
    virtual std::unique_ptr<Block> clone() const = 0;
    // The kind's stored body: its category section, when it has one, then its own group.
    virtual void saveBody(Sl::Saver& saver) const = 0;
    virtual void loadBody(Sl::Loader& loader) = 0;

    // Identities.
    const boost::uuids::uuid& id() const { return id_; }
    const boost::uuids::uuid& emitterId() const { return emitterId_; }
    const boost::uuids::uuid& systemId() const { return systemId_; }
    const boost::uuids::uuid& revision() const { return revision_; }
    const boost::optional<boost::uuids::uuid>& dirReflRev() const { return dirReflRev_; }
    const boost::optional<boost::uuids::uuid>& emtReflRev() const { return emtReflRev_; }
    const boost::optional<boost::uuids::uuid>& sysReflRev() const { return sysReflRev_; }
    // A fresh system id; nothing else changes.
    void renewSystemId();

    // Stores the owner, runs onAttached and rebuilds the connectors.
    void setOwner(BlockOwner* owner);
    BlockOwner* owner() const { return owner_; }
    // The owner's emitter, or null.
    Emitter* emitter() const;
    // The effect that holds the block: through the owner's effect resource, else through its
    // emitter; null outside an effect.
    System* system() const;
    // The owner's project resource; the block must be attached.
    ProjectResource* ownerResource() const;
    // Attached, and the owner lists the block as reflected.
    bool isReflected() const;

    // Replaces the connector list; the owning emitter then drops the links whose connector on
    // this block is gone.
    void setConnectors(std::vector<Connector> connectors);
    const std::vector<Connector>& connectors() const { return connectors_; }
    uint32_t numConnectors() const { return static_cast<uint32_t>(connectors_.size()); }
    const Connector& connectorAt(uint32_t index) const { return connectors_[index]; }
    boost::optional<uint32_t> indexOfConnector(const Connector& connector) const;
    ConnectorRef connectorRefAt(uint32_t index) const { return {id_, connectors_[index]}; }
    // The first connector with the key, or none.
    boost::optional<ConnectorRef> findConnectorRef(int32_t key) const;
    // The same, or the all-zero reference.
    ConnectorRef connectorRefByKey(int32_t key) const;

    // Reflection source. The setters renew the revision and tell the owner (not deep), also
    // when nothing changes; a source that names nothing counts as none.
    const boost::optional<ReflSource>& reflSource() const { return reflSource_; }
    void setReflSource(const boost::optional<ReflSource>& source);
    void clearReflSource();
    // Replaces a source path equal to oldPath; nothing otherwise.
    void replaceReflSourcePath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath);
    // Appends the source path unless an equal path is listed.
    void addReflSourcePath(std::vector<boost::filesystem::path>& paths) const;
    // A clone with its overrides folded into the defaults and the given reflection source.
    std::unique_ptr<Block> cloneWithReflSource(const ReflSource& source) const;
    // A clone with its overrides folded into the defaults and the given identities set.
    std::unique_ptr<Block> cloneForReflection(const boost::optional<boost::uuids::uuid>& emitterId,
                                              const boost::optional<boost::uuids::uuid>& systemId) const;
    // Syncs from the effect's block of the same system id, the emitter's block of the same
    // emitter id and the direct source (each when given) with updateReflRevisions.
    bool updateReflection(const System* effect, const Emitter* emitter, const Block* directSource);
    // Syncs from the sources when one of their revisions moved since the last sync: merges the
    // properties, takes the connectors of the most specific source, renews the revision and
    // tells the owner (deep). Returns whether it did.
    bool updateReflRevisions(const ReflectionSources& sources);

    // "factory_name", then the "block" group with the object state once per (id, revision).
    void save(Sl::RevisionSaver& saver) const;
    // Reads the "block" group; the factory name was read by loadBlock.
    void load(Sl::RevisionLoader& loader);

protected:
    // Fresh random identifiers.
    Block();
    // No identifiers: load sets them.
    explicit Block(LoadTag);

private:
    BlockOwner* owner_ = nullptr;
    boost::optional<ReflSource> reflSource_;
    boost::uuids::uuid id_{};
    boost::uuids::uuid emitterId_{};
    boost::uuids::uuid systemId_{};
    boost::uuids::uuid revision_{};
    boost::optional<boost::uuids::uuid> dirReflRev_;
    boost::optional<boost::uuids::uuid> emtReflRev_;
    boost::optional<boost::uuids::uuid> sysReflRev_;
    std::vector<Connector> connectors_;
};

// The block's stored record as bytes (untagged, host order, bodies inline), as drag data carries
// it; read back with loadBlockFromBytes.
std::vector<uint8_t> blockToBytes(const Block& block);

} // namespace Plm
