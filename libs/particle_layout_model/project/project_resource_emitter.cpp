/*
 * Wraps one emitter as a project resource, where the emitter may be absent. The queries and
 * reflection methods therefore test emitter_ first and do nothing, or answer null or false,
 * without one. The loading constructor and load() both go through readBody(), which sets the owner
 * itself and returns null for a body that holds no emitter. saveBody() and readBody() share one
 * layout: a presence flag, the emitter, a block count, the blocks, then the guide.
 */
#include "particle_layout_model/project/project_resource_emitter.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/enum_resource_type.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"

namespace Plm {

namespace {

constexpr uint32_t Type = static_cast<uint32_t>(EnumResourceType::Emitter);
// Revision 0 stored nothing, so an emitter resource lost its emitter on every save; revision 1
// stores the emitter with its blocks.
constexpr uint32_t Revision = 1;

} // namespace

ProjectResourceEmitter::ProjectResourceEmitter(std::unique_ptr<Emitter> emitter)
    : ProjectResource(Type, emitter->id())
    , emitter_(std::move(emitter))
{
    emitter_->setOwner(this);
}

// The base reads the header, then readBody() carries on from the same loader. It runs while
// emitter_ is being initialised, so it must return the emitter and not use the member.
ProjectResourceEmitter::ProjectResourceEmitter(Sl::RevisionLoader& loader)
    : ProjectResource(Type, loader)
    , emitter_(readBody(loader))
{
}

ProjectResourceEmitter::~ProjectResourceEmitter() = default;

void ProjectResourceEmitter::afterLoad()
{
    if (emitter_) {
        emitter_->afterLoad();
    }
}

void ProjectResourceEmitter::collectExternalPaths(std::vector<boost::filesystem::path>& paths) const
{
    if (emitter_) {
        emitter_->collectExternalPaths(paths);
    }
}

void ProjectResourceEmitter::renameExternalPath(const boost::filesystem::path& oldPath,
                                                const boost::filesystem::path& newPath)
{
    if (emitter_) {
        emitter_->renameExternalPath(oldPath, newPath);
    }
}

void ProjectResourceEmitter::forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit)
{
    // Tested before emitter_, so an empty function throws even when there is no emitter to visit.
    if (!visit) {
        throw std::bad_function_call();
    }
    if (emitter_) {
        emitter_->forEachDependencyHolder(visit);
    }
}

void ProjectResourceEmitter::forEachDependencyHolderConst(
    const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    if (!visit) {
        throw std::bad_function_call();
    }
    if (emitter_) {
        // A const unique_ptr still gives a non-const Emitter; the const reference selects the
        // overload that takes a visitor of const holders.
        const Emitter& emitter = *emitter_;
        emitter.forEachDependencyHolder(visit);
    }
}

Emitter* ProjectResourceEmitter::findEmitter(const Uuid& id) const
{
    return emitter_ && emitter_->id() == id ? emitter_.get() : nullptr;
}

Block* ProjectResourceEmitter::findBlock(const Uuid& id) const
{
    return emitter_ ? emitter_->findBlock(id) : nullptr;
}

bool ProjectResourceEmitter::isReflection() const
{
    return emitter_ && emitter_->reflectionSource().has_value();
}

void ProjectResourceEmitter::syncReflection(const ResourceMap& resources)
{
    if (!emitter_) {
        return;
    }
    const boost::optional<ReflSource>& source = emitter_->reflectionSource();
    const Emitter* sourceEmitter = source && source->path ? findEmitterAt(resources, *source->path) : nullptr;
    emitter_->syncReflection(nullptr, sourceEmitter, resources);
}

void ProjectResourceEmitter::separateFromReflection(const ResourceMap& /*resources*/)
{
    if (emitter_) {
        emitter_->separate();
    }
}

void ProjectResourceEmitter::load(Sl::RevisionLoader& loader)
{
    // If readBody() throws, the assignment does not happen and the old emitter stays.
    emitter_ = readBody(loader);
}

void ProjectResourceEmitter::saveBody(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("proj_res_emitter", saver, Revision);
    saver.writeBool("has_emitter", emitter_ != nullptr);
    if (!emitter_) {
        return;
    }
    emitter_->save(saver);
    // The count goes ahead of the blocks because readBody() loops on it: with three blocks the
    // file holds 3, then the three blocks, then the guide.
    const IdList<Block>& blocks = emitter_->allBlocks();
    saver.writeUInt32("num_blocks", blocks.size());
    for (uint32_t i = 0; i < blocks.size(); ++i) {
        blocks.get(i).save(saver);
    }
    emitter_->saveGuide(saver);
}

void ProjectResourceEmitter::notifyChanged(int flag)
{
    // The base name is spelled out because a plain call would find this method again and recurse.
    // Flag 0 becomes false and any other value, such as 2, becomes true.
    ProjectResource::notifyChanged(flag != 0);
}

bool ProjectResourceEmitter::isReflected(const Emitter& /*emitter*/) const
{
    return false;
}

std::unique_ptr<Emitter> ProjectResourceEmitter::readBody(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, Revision);
    if (group.version == 0) {
        return nullptr;
    }
    bool hasEmitter = false;
    loader.readBool(&hasEmitter);
    if (!hasEmitter) {
        return nullptr;
    }
    auto emitter = std::make_unique<Emitter>();
    // Set before load(), so the emitter has its owner while it and its blocks are being read.
    emitter->setOwner(this);
    emitter->load(loader);
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        emitter->insertLoadedBlock(loader);
    }
    // Runs after the loop, once the loaded blocks are all in the emitter, and before the guide,
    // which saveBody() writes last.
    emitter->rebuildCategories();
    emitter->loadGuide(loader);
    return emitter;
}

} // namespace Plm
