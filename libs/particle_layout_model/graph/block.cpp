/*
 * Implements what graph blocks have in common: identity, connectors, compiling along links,
 * reflection and storage. Compiling runs backwards, from a chain's root through each input's link
 * to the block that feeds it, with the builder collecting operations and errors. Reflection
 * compares the revisions of up to three source blocks with those last seen and syncs only when one
 * has moved. Revisions tie these parts together: touch() draws a new one, which tells reflecting
 * blocks to update and also selects the stored body in save() and load().
 */
#include "particle_layout_model/graph/block.h"

#include "particle_layout_model/graph/block_owner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/reflection/reflection_sources.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"

#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/value_helpers.h"
#include "utils/hash/hashed_string.h"

#include <algorithm>

namespace Plm {

namespace {

// Renews a stored source revision; true when it moved.
bool takeRevision(boost::optional<boost::uuids::uuid>& stored, const Block* source)
{
    // Without a source the stored revision stays as it was. A source seen for the first time
    // counts as moved, since nothing is stored yet.
    if (!source || (stored && *stored == source->revision())) {
        return false;
    }
    stored = source->revision();
    return true;
}

boost::optional<ReflSource> normalized(const boost::optional<ReflSource>& source)
{
    // An empty source and no source mean the same, so only the latter is kept.
    if (source && source->isEmpty()) {
        return boost::none;
    }
    return source;
}

} // namespace

Block::Block()
    : id_(randomUuid())
    , emitterId_(randomUuid())
    , systemId_(randomUuid())
    , revision_(randomUuid())
{
}

// Draws no random ids, because load() fills all four from the stream.
Block::Block(LoadTag) {}

Block::~Block() = default;

void Block::touch(bool deep)
{
    // Renewed before the owner is told, so that the owner already sees the new revision.
    revision_ = randomUuid();
    if (owner_) {
        owner_->onBlockChanged(deep);
    }
}

// The default for this and the four requests below: a block that has no implementation for a stage
// marks itself invalid when a link asks for it there.
void Block::compileForGenerator(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.markInvalid(*this);
}

void Block::compileForInit(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.markInvalid(*this);
}

void Block::compileForUpdate(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.markInvalid(*this);
}

void Block::compileForTerminator(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.markInvalid(*this);
}

void Block::compileForConstructor(ExportChainBuilder& builder, const Link& /*link*/) const
{
    builder.markInvalid(*this);
}

// The request is a pointer to one of the compileFor functions and names the stage; it is called on
// the block at the far end of each input's link, not on this one.
void Block::compileInputs(ExportChainBuilder& builder, CompileRequest request) const
{
    for (const Connector& connector : connectors_) {
        if (connector.isInput()) {
            compileInput(builder, request, connector);
        }
    }
}

void Block::compileInput(ExportChainBuilder& builder, CompileRequest request, const Connector& connector) const
{
    const ConnectorRef ref{id_, connector};
    const Emitter* owningEmitter = emitter();
    // A block outside an emitter has no links, so its inputs are reported as unconnected too.
    const boost::optional<uint32_t> linkIndex = owningEmitter ? owningEmitter->findLinkIndex(ref) : boost::none;
    if (!linkIndex) {
        builder.reportUnconnectedInput(ref);
        return;
    }
    // A copy, so the reference handed to the source block does not depend on the emitter's link
    // storage.
    const Link link = owningEmitter->linkAt(*linkIndex);
    const Block* source = owningEmitter->findBlock(link.output.blockId);
    if (!source) {
        // A link from a block that is not there feeds nothing.
        builder.reportUnconnectedInput(ref);
        return;
    }
    (source->*request)(builder, link);
}

void Block::compileAsGlobal(ExportChainBuilder& builder) const
{
    EmitterExportCompilerBase* compiler = builder.compiler();
    // Without a compiler there is no target to check against, and the block counts as invalid.
    if (compiler && checkExport(*compiler)) {
        builder.addOperation(*this, 0);
    } else {
        builder.markInvalid(*this);
    }
}

void Block::compileChainRoot(ExportChainBuilder& builder) const
{
    // Starts from an empty visiting set and enters this block first, so that a link leading back
    // to the root is noticed. Push and pop must use the same key.
    builder.clearVisiting();
    builder.pushVisiting(*this, 0);
    compileInputs(builder, &Block::compileForGenerator);
    builder.popVisiting(*this, 0);
    // Added after the inputs, so the operations that feed the root have been requested before it.
    builder.addRootOperation(*this, 0);
}

// Only reports the link; it returns nothing, so the caller cannot learn from it whether a circle
// was found.
void Block::reportIfVisiting(ExportChainBuilder& builder, const Link& link, unsigned int key) const
{
    if (builder.isVisiting(*this, key)) {
        builder.reportCircularLink(link);
    }
}

void Block::onAttached(BlockOwner* /*owner*/) {}

void Block::renewSystemId()
{
    // From now on updateReflection() looks for an effect block with the new id. The revision is
    // left alone.
    systemId_ = randomUuid();
}

void Block::setOwner(BlockOwner* owner)
{
    // Set before the two calls below, so that emitter() and system() already answer for the new
    // owner in them. Null detaches the block.
    owner_ = owner;
    onAttached(owner);
    updateConnectors();
}

Emitter* Block::emitter() const
{
    return owner_ ? owner_->emitter() : nullptr;
}

System* Block::system() const
{
    if (!owner_) {
        return nullptr;
    }
    // A block held directly by an effect resource belongs to that effect; any other finds its
    // effect through its emitter, and gets null if it has none.
    if (SystemResource* resource = owner_->systemResource()) {
        return resource->system();
    }
    Emitter* owningEmitter = owner_->emitter();
    return owningEmitter ? owningEmitter->system() : nullptr;
}

ProjectResource* Block::ownerResource() const
{
    // Requires an owner, unlike emitter() and system(), which answer null without one.
    return owner_->resource();
}

bool Block::isReflected() const
{
    return owner_ && owner_->isReflected(*this);
}

void Block::setConnectors(std::vector<Connector> connectors)
{
    // Replaced before the links are checked, so that they are judged against the new connectors.
    connectors_ = std::move(connectors);
    if (Emitter* owningEmitter = emitter()) {
        owningEmitter->dropInvalidLinks(*this);
    }
}

// Gives the position in the list, whereas findConnectorRef() goes by the connector's own index.
// With connectors of index 3 and 7, key 7 finds the second one, whose position is 1.
boost::optional<uint32_t> Block::indexOfConnector(const Connector& connector) const
{
    const auto it = std::find(connectors_.begin(), connectors_.end(), connector);
    if (it == connectors_.end()) {
        return boost::none;
    }
    return static_cast<uint32_t>(it - connectors_.begin());
}

boost::optional<ConnectorRef> Block::findConnectorRef(int32_t key) const
{
    for (const Connector& connector : connectors_) {
        if (connector.index == key) {
            return ConnectorRef{id_, connector};
        }
    }
    return boost::none;
}

ConnectorRef Block::connectorRefByKey(int32_t key) const
{
    // A missing key gives a default reference; use findConnectorRef() where the difference
    // matters.
    return findConnectorRef(key).value_or(ConnectorRef{});
}

void Block::setReflSource(const boost::optional<ReflSource>& source)
{
    reflSource_ = normalized(source);
    touchUnchanged();
}

void Block::clearReflSource()
{
    setReflSource(boost::none);
}

void Block::replaceReflSourcePath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath)
{
    // Paths are compared as written, so another spelling of the same file does not match. Without
    // a match the block is not touched.
    if (reflSource_ && reflSource_->path && *reflSource_->path == oldPath) {
        reflSource_->path = newPath;
        touchUnchanged();
    }
}

void Block::addReflSourcePath(std::vector<boost::filesystem::path>& paths) const
{
    // Skips paths already listed, so one list can be passed through many blocks without collecting
    // duplicates.
    if (reflSource_ && reflSource_->path
        && std::find(paths.begin(), paths.end(), *reflSource_->path) == paths.end()) {
        paths.push_back(*reflSource_->path);
    }
}

std::unique_ptr<Block> Block::cloneWithReflSource(const ReflSource& source) const
{
    std::unique_ptr<Block> copy = clone();
    // Applied to the copy only; this block keeps its overrides as they are.
    copy->applyOverrides();
    copy->reflSource_ = normalized(source);
    return copy;
}

std::unique_ptr<Block> Block::cloneForReflection(const boost::optional<boost::uuids::uuid>& emitterId,
                                                 const boost::optional<boost::uuids::uuid>& systemId) const
{
    std::unique_ptr<Block> copy = clone();
    copy->applyOverrides();
    // The ids are those updateReflection() searches by, so passing one ties the copy to the block
    // that carries it. An id left out stays as clone() set it.
    if (emitterId) {
        copy->emitterId_ = *emitterId;
    }
    if (systemId) {
        copy->systemId_ = *systemId;
    }
    return copy;
}

bool Block::updateReflection(const System* effect, const Emitter* emitter, const Block* directSource)
{
    ReflectionSources sources;
    sources.target = this;
    // Each level without an effect or emitter simply has no source and cannot trigger an update.
    sources.systemSource = effect ? effect->findBlockBySystemId(systemId_) : nullptr;
    sources.emitterSource = emitter ? emitter->findBlockByEmitterId(emitterId_) : nullptr;
    sources.directSource = directSource;
    return updateReflRevisions(sources);
}

bool Block::updateReflRevisions(const ReflectionSources& sources)
{
    bool changed = takeRevision(sysReflRev_, sources.systemSource);
    // The call stands left of the || so that it runs even when an earlier source has moved.
    // Skipped, it would leave an old revision stored and cause a needless second sync at the next
    // call.
    changed = takeRevision(emtReflRev_, sources.emitterSource) || changed;
    changed = takeRevision(dirReflRev_, sources.directSource) || changed;
    if (!changed) {
        return false;
    }
    syncReflection(sources);
    const Block* specific = sources.mostSpecific();
    // There may be no source, or the most specific one may be this block itself; in both cases the
    // connectors stay.
    if (specific && specific != this) {
        connectors_ = specific->connectors_;
    }
    // The new revision lets blocks that reflect this one notice the change in turn.
    touch(true);
    return true;
}

void Block::save(Sl::RevisionSaver& saver) const
{
    // Written ahead of the group, while load() begins at the group: whoever creates the block must
    // have read the name already.
    Sl::saveHashedString("factory_name", saver, factoryName());
    Sl::SaverGroup group("block", saver, 0);
    Sl::saveUuid("id", saver, id_);
    {
        Sl::SaverGroup source("refl_source", saver, 0);
        const boost::optional<ReflSource> stored = normalized(reflSource_);
        saver.writeBool(nullptr, stored.has_value());
        if (stored) {
            saveReflSource(nullptr, saver, *stored);
        }
    }
    Sl::saveUuid("emitter_id", saver, emitterId_);
    Sl::saveUuid("system_id", saver, systemId_);
    Sl::saveUuid("revision", saver, revision_);
    // The body is stored under the id and revision, and is left out when the saver returns none
    // for that pair. A change to the body therefore needs a new revision.
    if (const std::shared_ptr<Sl::RevisionSaver> state = saver.objectSaver(id_, revision_)) {
        Sl::saveOptionalUuid("dir_refl_rev", *state, dirReflRev_);
        Sl::saveOptionalUuid("emt_refl_rev", *state, emtReflRev_);
        Sl::saveOptionalUuid("sys_refl_rev", *state, sysReflRev_);
        saveBody(*state);
    }
}

// Reads in exactly the order save() writes, so a change to one needs the same change in the other.
void Block::load(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    Sl::loadUuid(loader, id_);
    {
        Sl::LoaderGroup source(loader, 0);
        bool present = false;
        loader.readBool(&present);
        reflSource_ = boost::none;
        if (present) {
            ReflSource read;
            loadReflSource(loader, read);
            reflSource_ = read;
        }
    }
    Sl::loadUuid(loader, emitterId_);
    Sl::loadUuid(loader, systemId_);
    Sl::loadUuid(loader, revision_);
    // The id and revision have to be read by now, as together they select the stored body.
    const std::shared_ptr<Sl::RevisionLoader> state = loader.objectLoader(id_, revision_);
    dirReflRev_ = Sl::loadOptionalUuid(*state);
    emtReflRev_ = Sl::loadOptionalUuid(*state);
    sysReflRev_ = Sl::loadOptionalUuid(*state);
    loadBody(*state);
}

std::vector<uint8_t> blockToBytes(const Block& block)
{
    std::vector<uint8_t> bytes;
    {
        // The scope ends the saver, which writes into the vector through a pointer, before the
        // bytes are returned.
        const std::unique_ptr<Block> copy = block.clone();
        const auto saver = Sl::makeRevisionSaver(&bytes);
        copy->save(*saver);
    }
    return bytes;
}

} // namespace Plm
