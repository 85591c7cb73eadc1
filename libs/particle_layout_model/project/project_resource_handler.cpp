#include "particle_layout_model/project/project_resource_handler.h"

#include "particle_layout_model/graph/external_dependency_holder.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/project_resource.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>

namespace Plm {

namespace {

constexpr uint32_t ExternalsRevision = 2;
constexpr uint32_t EmbeddedRevision = 2;

void savePathSet(Sl::Saver& saver, const std::set<boost::filesystem::path>& paths)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(paths.size()));
    for (const boost::filesystem::path& path : paths) {
        Sl::saveWString(nullptr, saver, path);
    }
}

void loadPathSet(Sl::Loader& loader, std::set<boost::filesystem::path>& paths)
{
    Sl::LoaderGroup group(loader, 0);
    paths.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        boost::filesystem::path path;
        Sl::loadWString(loader, path);
        paths.insert(std::move(path));
    }
}

} // namespace

ProjectResourceHandler::ProjectResourceHandler(Project* project, ProjectFolder* folder, boost::filesystem::path path,
                                               std::unique_ptr<ProjectResource> resource)
    : project_(project)
    , folder_(folder)
    , path_(std::move(path))
    , id_(resource->id())
    , type_(static_cast<int32_t>(resource->type()))
    , revision_(randomUuid())
    , exportRevision_(randomUuid())
{
    loaded_.emplace();
    loaded_->resource = std::move(resource);
    loaded_->resource->setHandler(this);
    refreshExternals();
}

ProjectResourceHandler::~ProjectResourceHandler() = default;

bool ProjectResourceHandler::isModified() const
{
    return loaded_ && (!loaded_->savedRevision || *loaded_->savedRevision != revision_);
}

void ProjectResourceHandler::forgetSavedRevision()
{
    if (loaded_) {
        loaded_->savedRevision.reset();
    }
}

void ProjectResourceHandler::touch(bool affectsExport)
{
    revision_ = randomUuid();
    if (affectsExport) {
        exportRevision_ = randomUuid();
    }
    refreshExternals();
}

void ProjectResourceHandler::refreshExternals()
{
    const ProjectResource* loadedResource = resource();
    if (!loadedResource) {
        return;
    }
    std::vector<boost::filesystem::path> paths;
    loadedResource->collectExternalPaths(paths);
    references_.erase(std::remove_if(references_.begin(), references_.end(),
                                     [&paths](const Reference& reference) {
                                         return std::find(paths.begin(), paths.end(), reference.path) == paths.end();
                                     }),
                      references_.end());
    for (const boost::filesystem::path& path : paths) {
        const bool known = std::any_of(references_.begin(), references_.end(),
                                       [&path](const Reference& reference) { return reference.path == path; });
        if (!known) {
            references_.push_back({path, boost::none});
        }
    }
    externals_.textures.clear();
    externals_.media.clear();
    loadedResource->forEachDependencyHolderConst([this](const ExternalDependencyHolder& holder) {
        for (unsigned i = 0; i < holder.numTextures(); ++i) {
            externals_.textures.insert(boost::filesystem::path(holder.texture(i)));
        }
        for (unsigned i = 0; i < holder.numSceneFiles(); ++i) {
            externals_.media.insert(boost::filesystem::path(holder.sceneFile(i)));
        }
    });
}

void ProjectResourceHandler::saveExternals(Sl::Saver& saver) const
{
    Sl::SaverGroup group("externals", saver, ExternalsRevision);
    saver.writeUInt32("count", static_cast<uint32_t>(references_.size()));
    for (const Reference& reference : references_) {
        Sl::SaverGroup entry("external", saver, 0);
        Sl::saveWString("path", saver, reference.path);
        Sl::saveOptionalUuid("rev", saver, reference.revision);
    }
    savePathSet(saver, externals_.textures);
    savePathSet(saver, externals_.media);
}

void ProjectResourceHandler::loadExternals(Sl::Loader& loader)
{
    references_.clear();
    Sl::LoaderGroup group(loader, ExternalsRevision);
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Sl::LoaderGroup entry(loader, ExternalsRevision);
        Reference reference;
        Sl::loadWString(loader, reference.path);
        reference.revision = Sl::loadOptionalUuid(loader);
        references_.push_back(std::move(reference));
    }
    if (group.version >= 2) {
        loadPathSet(loader, externals_.textures);
        loadPathSet(loader, externals_.media);
    } else {
        externalsStale_ = true;
    }
}

void ProjectResourceHandler::saveEmbedded(Sl::Saver& saver) const
{
    Sl::SaverGroup group("handler", saver, EmbeddedRevision);
    saveExternals(saver);
    Sl::saveUuid("revision", saver, revision_);
    Sl::saveUuid("export_revision", saver, exportRevision_);
}

void ProjectResourceHandler::loadEmbedded(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, EmbeddedRevision);
    loadExternals(loader);
    if (group.version == 0) {
        loader.skipGroup();
    }
    Sl::loadUuid(loader, revision_);
    Sl::loadUuid(loader, exportRevision_);
}

} // namespace Plm
