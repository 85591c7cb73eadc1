/*
 * Declares the project resource that owns one emitter or none. As a ProjectResource it answers the
 * project's requests for paths, dependencies, lookups and reflection, and as an EmitterOwner it
 * receives the emitter's change reports. A null emitter is a valid state that callers of emitter()
 * must expect.
 */
#pragma once

#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/project/project_resource.h"

#include <memory>

namespace Plm {

// A resource file holding one shared emitter.
class ProjectResourceEmitter : public ProjectResource, public EmitterOwner {
public:
    // Takes the emitter and becomes its owner.
    explicit ProjectResourceEmitter(std::unique_ptr<Emitter> emitter);
    // Reads the header and the body group "proj_res_emitter".
    explicit ProjectResourceEmitter(Sl::RevisionLoader& loader);
    // Defaulted in the source file, which includes the emitter's own header, because destroying
    // emitter_ needs the complete type.
    ~ProjectResourceEmitter() override;

    // The held emitter, or null.
    Emitter* emitter() const { return emitter_.get(); }

    void afterLoad() override;
    void collectExternalPaths(std::vector<boost::filesystem::path>& paths) const override;
    void renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath) override;
    void forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit) override;
    void forEachDependencyHolderConst(const std::function<void(const ExternalDependencyHolder&)>& visit) const override;
    ProjectResourceEmitter* asEmitterResource() override { return this; }
    Emitter* findEmitter(const Uuid& id) const override;
    Block* findBlock(const Uuid& id) const override;
    bool isReflection() const override;
    void syncReflection(const ResourceMap& resources) override;
    void separateFromReflection(const ResourceMap& resources) override;
    void load(Sl::RevisionLoader& loader) override;
    void saveBody(Sl::RevisionSaver& saver) const override;

    // Const in the owner interface yet returns a mutable resource, hence the const_cast.
    ProjectResource* resource() const override { return const_cast<ProjectResourceEmitter*>(this); }
    SystemResource* systemResource() const override { return nullptr; }
    void notifyChanged(int flag) override;
    bool isReflected(const Emitter& emitter) const override;

private:
    std::unique_ptr<Emitter> readBody(Sl::RevisionLoader& loader);

    // Null when the body read from the file held no emitter.
    std::unique_ptr<Emitter> emitter_;
};

} // namespace Plm
