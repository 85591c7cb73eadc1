#pragma once

#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/scene_owner.h"

#include <memory>
#include <string>

namespace Plm {

class System;

namespace Preview2 {
class Scene;
}

// A resource file holding an effect, its preview scene, its comments and a tutorial address.
class ProjectResourceSystem : public ProjectResource, public Preview2::SceneOwner {
public:
    // Takes a new effect; the scene starts with the object that stands for the effect.
    explicit ProjectResourceSystem(std::unique_ptr<System> system);
    // Reads the header and the body group "proj_res_system" of revision 0 or 1.
    explicit ProjectResourceSystem(Sl::RevisionLoader& loader);
    ~ProjectResourceSystem() override;

    System& system() const { return *system_; }
    Preview2::Scene& scene() const { return *scene_; }
    // Rich text (HTML, UTF-8).
    const std::string& comments() const { return comments_; }
    const std::string& videoUrl() const { return videoUrl_; }
    // Store a different text, report the change and answer true; an equal text answers false.
    bool setComments(std::string text);
    bool setVideoUrl(std::string url);

    void afterLoad() override;
    void collectExternalPaths(std::vector<boost::filesystem::path>& paths) const override;
    void renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath) override;
    // The effect's holders, then the scene's.
    void forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit) override;
    void forEachDependencyHolderConst(const std::function<void(const ExternalDependencyHolder&)>& visit) const override;
    ProjectResourceSystem* asSystemResource() override { return this; }
    Emitter* findEmitter(const Uuid& id) const override;
    // An effect-level block first, else the first emitter's block with that id.
    Block* findBlock(const Uuid& id) const override;
    bool isReflection() const override;
    void syncReflection(const ResourceMap& resources) override;
    void separateFromReflection(const ResourceMap& resources) override;
    void load(Sl::RevisionLoader& loader) override;
    void saveBody(Sl::RevisionSaver& saver) const override;

    ProjectResource* resource() const override { return const_cast<ProjectResourceSystem*>(this); }
    void onSceneChanged(int flags) override;

private:
    // The body into new objects, replacing the held ones only when all of it was read.
    void readBody(Sl::RevisionLoader& loader);

    std::unique_ptr<System> system_;
    std::unique_ptr<Preview2::Scene> scene_;
    std::string comments_;
    std::string videoUrl_;
};

} // namespace Plm
