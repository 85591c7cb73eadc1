#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm {

class Project;
class ProjectFolder;
class ProjectResource;

// One resource file of a project: the identity, type and revisions of its resource, the other
// resource files it reflects, the texture and media files it uses, and the resource while loaded.
// Always owned by a std::shared_ptr.
class ProjectResourceHandler : public std::enable_shared_from_this<ProjectResourceHandler> {
public:
    using Uuid = boost::uuids::uuid;

    // Thrown by the constructors when the file cannot be used; carries no text.
    struct Exception {};

    // A resource file this one reflects, with the revision it had at the last sync.
    struct Reference {
        boost::filesystem::path path;
        boost::optional<Uuid> revision;
    };

    // The files outside the project's resources that the resource uses.
    struct ExternalFiles {
        std::set<boost::filesystem::path> textures;
        std::set<boost::filesystem::path> media;
    };

    // The handler of a resource that has no file yet: loaded with it, fresh revisions, no saved
    // revision; takes the resource and becomes its handler.
    ProjectResourceHandler(Project* project, ProjectFolder* folder, boost::filesystem::path path,
                           std::unique_ptr<ProjectResource> resource);
    virtual ~ProjectResourceHandler();

    ProjectResourceHandler(const ProjectResourceHandler&) = delete;
    ProjectResourceHandler& operator=(const ProjectResourceHandler&) = delete;

    static const char* fileExtension() { return ".cved"; }
    static const char* autosaveExtension() { return ".autosave"; }

    Project* project() const { return project_; }
    ProjectFolder* folder() const { return folder_; }
    const boost::filesystem::path& path() const { return path_; }
    const Uuid& id() const { return id_; }
    int32_t type() const { return type_; }
    const Uuid& revision() const { return revision_; }
    const Uuid& exportRevision() const { return exportRevision_; }

    bool isLoaded() const { return loaded_.has_value(); }
    // The loaded resource, null when not loaded.
    ProjectResource* resource() const { return loaded_ ? loaded_->resource.get() : nullptr; }
    // While loaded: no saved revision, or one other than the current revision.
    bool isModified() const;
    void forgetSavedRevision();

    uint32_t referenceCount() const { return static_cast<uint32_t>(references_.size()); }
    const boost::filesystem::path& referencePath(uint32_t index) const { return references_[index].path; }
    const std::vector<Reference>& references() const { return references_; }
    const ExternalFiles& externals() const { return externals_; }

    // A change of the resource: a new revision, a new export revision when the change affects
    // the export, then the references and file lists are recomputed.
    void touch(bool affectsExport);
    // Recomputes references and file lists from the loaded resource; kept references keep their
    // order and revisions.
    void refreshExternals();

    // Group "externals", revision 2: the references, then the texture and media file sets.
    void saveExternals(Sl::Saver& saver) const;
    // Reads revisions 0 to 2; before 2 the file sets are kept and marked stale.
    void loadExternals(Sl::Loader& loader);
    // Group "handler", revision 2: externals, revision, export revision.
    void saveEmbedded(Sl::Saver& saver) const;
    void loadEmbedded(Sl::Loader& loader);
    // The stored externals held no file sets.
    bool externalsStale() const { return externalsStale_; }

private:
    struct Loaded {
        std::unique_ptr<ProjectResource> resource;
        boost::optional<Uuid> savedRevision;
    };

    Project* project_;
    ProjectFolder* folder_;
    boost::filesystem::path path_;
    Uuid id_{};
    int32_t type_ = 0;
    Uuid revision_{};
    Uuid exportRevision_{};
    std::vector<Reference> references_;
    ExternalFiles externals_;
    bool externalsStale_ = false;
    std::optional<Loaded> loaded_;
};

} // namespace Plm
