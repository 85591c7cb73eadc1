/*
 * Joins an effect, its preview scene and two texts into one project resource. Lookups, path
 * changes and reflection go to the effect alone, while dependency holders are visited in the
 * effect and then the scene. Reading builds new objects from the stream first, then swaps them in
 * and ties them back to this resource.
 */
#include "particle_layout_model/project/project_resource_system.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/value_helpers.h"

namespace Plm {

namespace {

constexpr uint32_t Revision = 1;
constexpr uint32_t Type = static_cast<uint32_t>(EnumResourceType::System);

} // namespace

// The base is initialized before system_, so system->id() is read while the parameter still holds
// the effect.
ProjectResourceSystem::ProjectResourceSystem(std::unique_ptr<System> system)
    : ProjectResource(Type, system->id())
    , system_(std::move(system))
    , scene_(std::make_unique<Preview2::Scene>())
{
    system_->setResource(this);
    scene_->addObject(std::make_unique<Preview2::SceneCurrentParticles>());
    scene_->setOwner(this);
}

ProjectResourceSystem::ProjectResourceSystem(Sl::RevisionLoader& loader)
    : ProjectResource(Type, loader)
{
    readBody(loader);
}

ProjectResourceSystem::~ProjectResourceSystem()
{
    // Both go while this object is still whole, so a call back to it during their destruction
    // would reach a live resource.
    scene_.reset();
    system_.reset();
}

bool ProjectResourceSystem::setComments(std::string text)
{
    if (text == comments_) {
        return false;
    }
    comments_ = std::move(text);
    onSceneChanged(0);
    return true;
}

bool ProjectResourceSystem::setVideoUrl(std::string url)
{
    if (url == videoUrl_) {
        return false;
    }
    videoUrl_ = std::move(url);
    onSceneChanged(0);
    return true;
}

void ProjectResourceSystem::afterLoad()
{
    system_->afterLoad();
}

void ProjectResourceSystem::collectExternalPaths(std::vector<boost::filesystem::path>& paths) const
{
    system_->collectExternalPaths(paths);
}

void ProjectResourceSystem::renameExternalPath(const boost::filesystem::path& oldPath,
                                               const boost::filesystem::path& newPath)
{
    system_->renameExternalPath(oldPath, newPath);
}

void ProjectResourceSystem::forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit)
{
    // An empty function is refused up front, so the call fails even when there is no holder to
    // visit.
    if (!visit) {
        throw std::bad_function_call();
    }
    system_->forEachDependencyHolder(visit);
    scene_->forEachDependencyHolder(visit);
}

void ProjectResourceSystem::forEachDependencyHolderConst(
    const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    if (!visit) {
        throw std::bad_function_call();
    }
    // unique_ptr does not pass constness on, so these references are needed to pick the const
    // overloads.
    const System& system = *system_;
    const Preview2::Scene& scene = *scene_;
    system.forEachDependencyHolder(visit);
    scene.forEachDependencyHolder(visit);
}

Emitter* ProjectResourceSystem::findEmitter(const Uuid& id) const
{
    return system_->findEmitter(id);
}

Block* ProjectResourceSystem::findBlock(const Uuid& id) const
{
    return system_->findBlock(id);
}

bool ProjectResourceSystem::isReflection() const
{
    return system_->reflectionSourcePath().has_value();
}

void ProjectResourceSystem::syncReflection(const ResourceMap& resources)
{
    const boost::optional<boost::filesystem::path>& path = system_->reflectionSourcePath();
    // The source is null when the effect has no source path; syncReflections is called in that
    // case too.
    const System* source = path ? findSystemAt(resources, *path) : nullptr;
    system_->syncReflections(source, resources);
}

void ProjectResourceSystem::separateFromReflection(const ResourceMap& resources)
{
    system_->separate(resources);
}

void ProjectResourceSystem::load(Sl::RevisionLoader& loader)
{
    readBody(loader);
}

void ProjectResourceSystem::saveBody(Sl::RevisionSaver& saver) const
{
    // The order effect, scene, comments, video address must match readBody.
    Sl::SaverGroup group("proj_res_system", saver, Revision);
    system_->save(saver);
    scene_->save(saver);
    Sl::saveString(nullptr, saver, comments_);
    Sl::saveString(nullptr, saver, videoUrl_);
}

void ProjectResourceSystem::onSceneChanged(int flags)
{
    // Nonzero flags become true; the text setters pass 0, so their changes are reported with
    // false.
    notifyChanged(flags != 0);
}

void ProjectResourceSystem::readBody(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, Revision);
    std::unique_ptr<System> system = System::createFromLoader(loader);
    auto scene = std::make_unique<Preview2::Scene>(loader);
    // Revision 0 ends after the scene, so the texts are read only from revision 1 on.
    if (group.version >= 1) {
        std::string comments = Sl::loadString(loader);
        std::string videoUrl = Sl::loadString(loader);
        comments_ = std::move(comments);
        videoUrl_ = std::move(videoUrl);
    }
    // Reading is finished here, so an exception thrown earlier leaves the old effect and scene in
    // place.
    scene_.reset();
    system_ = std::move(system);
    system_->setResource(this);
    scene_ = std::move(scene);
    scene_->setOwner(this);
}

} // namespace Plm
