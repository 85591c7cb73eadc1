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

} // namespace

ProjectResourceEmitter::ProjectResourceEmitter(std::unique_ptr<Emitter> emitter)
    : ProjectResource(Type, emitter->id())
    , emitter_(std::move(emitter))
{
    emitter_->setOwner(this);
}

ProjectResourceEmitter::ProjectResourceEmitter(Sl::RevisionLoader& loader)
    : ProjectResource(Type, loader)
    , emitter_(readBody(loader))
{
}

ProjectResourceEmitter::~ProjectResourceEmitter() = default;

void ProjectResourceEmitter::afterLoad() {}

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

void ProjectResourceEmitter::syncReflection(const ResourceMap& /*resources*/)
{
    // A stand-alone emitter follows its source through the emitter reflection sync, which
    // brings its own resolution of the source; nothing else is in step here.
}

void ProjectResourceEmitter::separateFromReflection(const ResourceMap& /*resources*/)
{
    if (emitter_) {
        emitter_->separate();
    }
}

void ProjectResourceEmitter::load(Sl::RevisionLoader& loader)
{
    emitter_ = readBody(loader);
}

void ProjectResourceEmitter::saveBody(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("proj_res_emitter", saver, 0);
}

void ProjectResourceEmitter::notifyChanged(int flag)
{
    ProjectResource::notifyChanged(flag != 0);
}

bool ProjectResourceEmitter::isReflected(const Emitter& /*emitter*/) const
{
    return false;
}

std::unique_ptr<Emitter> ProjectResourceEmitter::readBody(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    return nullptr;
}

} // namespace Plm
